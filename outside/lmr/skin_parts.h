// Pictures and fonts of the product skin that the host's windows share.
#pragma once

#include <string>

#include "veneer/tctrl.h"
#include "veneer/types.h"

namespace lmr {

constexpr COLORREF kTitleBand = RGB(0x2B, 0x6C, 0xB0);
constexpr COLORREF kBody = RGB(0xF4, 0xF7, 0xFB);
constexpr COLORREF kFrame = RGB(0xB8, 0xC8, 0xDA);
constexpr COLORREF kErrorText = RGB(0xC0, 0x20, 0x20);

// <program folder>/skins/<theme>/<file>, in code page 936.
std::string SkinFile(const char* file);
// A push button with the skin's message-box button pictures and a centred caption.
void MakeTextButton(veneer::TCtrl& button, const CRect& rect, veneer::TDialog* owner, const char* caption);
// A push button with the three pictures "<stem>_normal/_hover/_clicked.png".
void MakePictureButton(veneer::TCtrl& button, const CRect& rect, veneer::TDialog* owner, const char* stem);
// A passive caption.
void MakeLabel(veneer::TCtrl& label, const CRect& rect, veneer::TDialog* owner, const char* text,
               const veneer::TFont& font);

// The host's top-level windows draw their own chrome: a popup template of cx x cy dialog units,
// a type that drags by the body inside a drawn frame, and on opening the caption, the size in
// pixels and a centred place on the skin's body colour.
void RegisterSkinnedTemplate(UINT id, short cx, short cy, const char* caption);
void SetSkinnedType(veneer::TDialog* dialog);
void PlaceSkinnedWindow(veneer::TDialog* dialog, const char* caption, int width, int height);

}  // namespace lmr

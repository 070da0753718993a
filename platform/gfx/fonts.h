// Fonts: the one place where the suite's face names become installed fontconfig families.
#pragma once

#include <pango/pango.h>

#include <string>

#include "platform/base/export.h"
#include "platform/gfx/gdi.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

// The UTF-8 fontconfig family drawn for a face name given in code page 936 ("宋体", "Tahoma").
// Chinese faces and faces that are not installed map to the CJK font, so Chinese always shows;
// empty or null gives the default GUI family.
std::string FontFamilyFor(const char* gbkFace);

// True for the Song faces (宋体, 新宋体, SimSun, NSimSun; any letter case), given in code page 936.
// They are drawn with the CJK font, whose metrics are not theirs: a Song 9-point font is 12
// pixels high with Latin letters half an em wide, the CJK font's letters are wider and its line
// higher. Layouts made in Song units (dialog templates) take the Song metrics, not the drawn ones.
bool SongFace(const char* gbkFace);

// A pango description of a logical font: family from FontFamilyFor, absolute pixel size (a
// negative lfHeight is the character height, a positive one the cell height), weight, italic.
// Underline and strike-out are attributes of the text, not of the description. Caller frees
// with pango_font_description_free.
PangoFontDescription* NewFontDescription(const LOGFONTA& font);

// The logical font of a DC's default (GUI) font: 12-pixel CJK-capable sans.
LOGFONTA DefaultGuiLogFont();

}  // namespace platform::gfx

PLATFORM_PUBLIC_END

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

// A pango description of a logical font: family from FontFamilyFor, absolute pixel size (a
// negative lfHeight is the character height, a positive one the cell height), weight, italic.
// Underline and strike-out are attributes of the text, not of the description. Caller frees
// with pango_font_description_free.
PangoFontDescription* NewFontDescription(const LOGFONTA& font);

// The logical font of a DC's default (GUI) font: 12-pixel CJK-capable sans.
LOGFONTA DefaultGuiLogFont();

}  // namespace platform::gfx

PLATFORM_PUBLIC_END

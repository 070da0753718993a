// Text helpers of the marketing windows: cuts that keep double-byte characters whole, the
// skin folder of the current theme.
#pragma once

#include <string>

namespace promodesk {

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary of
// code page 936 (a lead byte 0x81..0xFE starts a two-byte character).
std::string CutAtCharacter(const std::string& text, size_t bytes);
// <program folder>/skins/<theme>
std::string SkinFolder();

}  // namespace promodesk

// Letter case of narrow text: case-blind comparison of code page 936 text, and lower-casing of
// code page 936 and of UTF-8 / ASCII text. The layer folds case only through these.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// ASCII letters compared without case; other bytes (GBK) as they are. The second byte of a
// double-byte character is never folded (it may fall in 'A'..'z'), and a prefix that ends
// inside a character of `text` does not match. A null `prefix` / `b` reads as "".
bool StartsWithNoCase(const std::string& text, const char* prefix);
bool EqualsNoCase(const std::string& a, const char* b);
int CompareNoCase(const std::string& a, const std::string& b);

// ASCII letters to lower case in code page 936 text; the second byte of a double-byte character
// stays as it is (folding it would name another character).
std::string LowerGbk(std::string_view text);
// Every ASCII letter to lower case, other bytes as they are: UTF-8 text (whose multi-byte
// sequences hold no ASCII bytes) and names that are ASCII by definition.
std::string LowerAscii(std::string_view text);

}  // namespace platform

PLATFORM_PUBLIC_END

// Case-blind comparison of narrow (GBK) text.
#pragma once

#include <string>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// ASCII letters compared without case; other bytes (GBK) as they are. The second byte of a
// double-byte character is never folded (it may fall in 'A'..'z'), and a prefix that ends
// inside a character of `text` does not match. A null `prefix` / `b` reads as "".
bool StartsWithNoCase(const std::string& text, const char* prefix);
bool EqualsNoCase(const std::string& a, const char* b);
int CompareNoCase(const std::string& a, const std::string& b);

}  // namespace platform

PLATFORM_PUBLIC_END

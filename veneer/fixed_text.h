// Cutting a code page 936 text to a byte limit without splitting a double-byte character, and
// copying a text into a fixed char array of a control that way.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"

namespace veneer {

// At most `limit` leading bytes of `text`, cut before the first character that would not fit
// whole; empty for a null text.
inline std::string CutGbkText(const char* text, size_t limit) {
    return text ? std::string(text, platform::GbkCutLength(text, limit)) : std::string();
}

// What does not fit (with the NUL) is cut as CutGbkText cuts; the rest of the array is zeroed.
template <size_t N>
void CopyFixedText(char (&to)[N], const char* from) {
    static_assert(N > 0);
    const size_t used = from ? platform::GbkCutLength(from, N - 1) : 0;
    if (used) std::memcpy(to, from, used);
    std::memset(to + used, 0, N - used);
}

}  // namespace veneer

// Cutting a code page 936 text to a byte limit without splitting a double-byte character, and
// copying a text into a fixed char array of a control that way.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/base/codepage.h"

namespace veneer {

// How many leading bytes of `text` fit in `limit` bytes: the cut falls before the first
// character that would not fit whole. 0 for a null text.
inline size_t GbkFitLength(const char* text, size_t limit) { return text ? platform::GbkCutLength(text, limit) : 0; }

// What does not fit (with the NUL) is cut as GbkFitLength says; the rest of the array is zeroed.
template <size_t N>
void CopyFixedText(char (&to)[N], const char* from) {
    static_assert(N > 0);
    const size_t used = GbkFitLength(from, N - 1);
    if (used) std::memcpy(to, from, used);
    std::memset(to + used, 0, N - used);
}

}  // namespace veneer

// The ASCII between the characters a text converter translates, copied eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// Copies the bytes of `text` from `at` up to the first one of 0x80 or more (or `size`) to
// `out`, which moves past them; returns where the copy stopped. `out` has room for them.
inline size_t CopyAscii(const unsigned char* text, size_t at, size_t size, char*& out) {
    while (at + 8 <= size) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, 8);
        if (word & 0x8080808080808080ull) break;
        std::memcpy(out, text + at, 8);
        out += 8;
        at += 8;
    }
    while (at < size && text[at] < 0x80) *out++ = static_cast<char>(text[at++]);
    return at;
}

}  // namespace platform

/*
 * Stamps the version and variant bits over 16 random bytes and prints them as text in a local
 * buffer. The caller's buffer is written last and in one copy, so a call that returns 0 leaves it
 * untouched.
 */
#include "corekit/identifiers.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

void RandomBytes(unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        // One call may deliver fewer bytes than asked for, so the loop goes on from got; an
        // interrupted call is repeated.
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < size) {
        // Without getrandom (old kernels, seccomp), the library's device still differs per call.
        std::random_device device;
        for (; got < size; ++got) out[got] = static_cast<unsigned char>(device());
    }
}

}  // namespace

int WINAPI TGenGUID(char* buffer, int size) {
    if (!buffer) return 0;
    unsigned char b[16];
    RandomBytes(b, sizeof(b));
    // Only the top four bits are replaced: 0xAB becomes 0x4B, so the third group starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    GUID g;
    g.Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
    g.Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
    std::memcpy(g.Data4, b + 8, 8);
    char text[40];
    const int n = std::snprintf(text, sizeof(text), "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    if (n < 0 || size <= n) return 0;
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return 1;
}

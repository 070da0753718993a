// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace corekit {

// Incremental MD5 for data that arrives in pieces.
class Md5 {
public:
    static constexpr size_t kDigestSize = 16;

    Md5();
    void Update(const void* data, size_t length);
    // Finishes the digest; the object must not be updated afterwards.
    void Final(BYTE digest[kDigestSize]);

private:
    void Transform(const BYTE block[64]);

    uint32_t state_[4];
    uint64_t bitCount_ = 0;
    BYTE buffer_[64];
};

class CMd5Gen {
public:
    CMd5Gen() {}
    ~CMd5Gen() {}
    CMd5Gen(const CMd5Gen&) {}
    CMd5Gen& operator=(const CMd5Gen&) { return *this; }

    // out receives the digest text and its NUL: at least 33 bytes.
    static void Gen(const BYTE* data, int length, char* out);
    // 0 with the digest of the whole file in out; -1 (out untouched) when the file cannot be
    // opened or read.
    static int GenMd5FromFile(const char* path, char* out);
};

}  // namespace corekit

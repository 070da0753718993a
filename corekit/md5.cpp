/*
 * Computes MD5 digests of a memory buffer or a whole file and writes them as lower-case
 * hexadecimal text. Both entry points drive the same incremental object: input goes through
 * Update, which passes each full 64-byte block to Transform, and Final pads the tail and reads out
 * the state. The bit count shared by Update and Final also tells how many bytes wait in the
 * buffer. Final changes the state, so one object yields one digest.
 */
#include "corekit/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"

namespace corekit {
namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// One row per round of 16 steps; each amount lies between 4 and 23, within what RotateLeft can
// take.
constexpr int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr size_t kFileBlock = 64 * 1024;

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Writes the high half of each byte first, so 0x3A becomes "3a"; out needs room for 32 digits and
// the NUL.
void WriteHex(const BYTE digest[Md5::kDigestSize], char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < Md5::kDigestSize; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    out[2 * Md5::kDigestSize] = '\0';
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void Md5::Transform(const BYTE block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembles words low byte first whatever the host's byte order: bytes 01 02 00 00 give
        // 0x00000201.
        m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round reads all 16 words once in its own order; here step 17 takes word (5 * 17
            // + 1) % 16 = 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + RotateLeft(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the previous state, not replacing it, chains this block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const void* data, size_t length) {
    const BYTE* p = static_cast<const BYTE*>(data);
    // Must be read before bitCount_ grows, as it is the fill level left by earlier calls.
    size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
    bitCount_ += static_cast<uint64_t>(length) * 8;
    // Tops up a partial block first: with 60 bytes waiting and 10 arriving, 4 complete the block
    // and the other 6 start the next one.
    if (used) {
        size_t take = std::min(length, 64 - used);
        std::memcpy(buffer_ + used, p, take);
        p += take;
        length -= take;
        if (used + take < 64) return;
        Transform(buffer_);
    }
    for (; length >= 64; p += 64, length -= 64) Transform(p);
    if (length) std::memcpy(buffer_, p, length);
}

void Md5::Final(BYTE digest[kDigestSize]) {
    BYTE length[8];
    // Taken before padding, because the Update calls below advance bitCount_ too.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<BYTE>(bitCount_ >> (8 * i));
    static const BYTE kPadding[64] = {0x80};
    size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used it adds 53; with 60
    // used the length no longer fits, so 60 more run into a second block. At least one byte, the
    // 0x80 marker, is added.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(length, sizeof(length));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<BYTE>(state_[i] >> (8 * j));
    }
}

void CMd5Gen::Gen(const BYTE* data, int length, char* out) {
    if (!out) return;
    Md5 md5;
    // Null data or a length of zero or less gives the digest of empty input.
    if (data && length > 0) md5.Update(data, static_cast<size_t>(length));
    BYTE digest[Md5::kDigestSize];
    md5.Final(digest);
    WriteHex(digest, out);
}

int CMd5Gen::GenMd5FromFile(const char* path, char* out) {
    if (!path || !out) return -1;
    std::string native = platform::ToNativePath(path);
    // A file the user or a peer names: a FIFO would hold the caller, a device never ends.
    platform::UniqueFd fd = platform::OpenRegularFile(native, O_RDONLY);
    if (!fd.Valid()) return -1;
    // Read in blocks so that a file of any size is digested in constant memory.
    std::vector<BYTE> block(kFileBlock);
    Md5 md5;
    while (true) {
        ssize_t n = ::read(fd.Get(), block.data(), block.size());
        if (n < 0) {
            // A read interrupted by a signal took no data, so it is simply repeated.
            if (errno == EINTR) continue;
            return -1;  // unreadable (e.g. a folder): no digest of a part of it
        }
        if (n == 0) break;
        md5.Update(block.data(), static_cast<size_t>(n));
    }
    BYTE digest[Md5::kDigestSize];
    md5.Final(digest);
    // out is first written here, after the whole file was read, so earlier failures leave it
    // untouched.
    WriteHex(digest, out);
    return 0;
}

}  // namespace corekit

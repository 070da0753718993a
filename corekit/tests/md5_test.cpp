/*
 * Checks the MD5 code against fixed digests by three routes: a whole buffer, a series of pieces,
 * and a file named by a code page 936 path. The piecewise test runs Update repeatedly and Final
 * once on a new object for each piece size, and expects the digest that the whole buffer gave. The
 * file tests also cover the return value and what happens to the output buffer on failure.
 */
#include "corekit/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/testing/temp_folder.h"

namespace {

using corekit::CMd5Gen;

std::string Digest(const std::string& bytes) {
    // 32 hex digits and the terminating zero, which the conversion to std::string relies on.
    char out[33];
    CMd5Gen::Gen(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out);
    return out;
}

TEST(Md5Test, Rfc1321Vectors) {
    const struct {
        const char* input;
        const char* digest;
    } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Digest(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5Test, PiecesGiveTheSameDigestAsOneBlock) {
    std::string bytes;
    // 768 bytes, exactly 12 blocks, with zero bytes among them, so only the given length can mark
    // the end.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    ASSERT_EQ(Digest(bytes), "e6899eaaf06fd702f3ed3f988eb19362");

    // Piece sizes that straddle the 64-byte block and the 56-byte padding boundary.
    for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 127u}) {
        corekit::Md5 md5;
        for (size_t at = 0; at < bytes.size(); at += piece)
            md5.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        BYTE digest[corekit::Md5::kDigestSize];
        md5.Final(digest);
        char hex[33];
        // Size 3 leaves room for two digits and a zero; each step overwrites the previous zero,
        // and the last one ends the string at hex[32].
        for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, "e6899eaaf06fd702f3ed3f988eb19362") << "piece " << piece;
    }
}

class Md5FileTest : public ::testing::Test {
protected:
    // Writes bytes to a file of the temporary folder; returns its code page 936 path.
    std::string Write(const std::string& cp936Name, const std::string& bytes) {
        std::string native = folder_.Path() + "/" + platform::Cp936ToUtf8(cp936Name);
        std::ofstream(native, std::ios::binary) << bytes;
        return platform::Utf8ToCp936(folder_.Path()) + "\\" + cp936Name;
    }

    platform::testing::ScopedTempFolder folder_;
};

TEST_F(Md5FileTest, FileLargerThanOneReadBlock) {
    std::string bytes;
    // The pattern repeats every 251 bytes, which does not line up with power-of-two block sizes,
    // so a repeated or swapped block would change the digest. The length leaves 3 bytes over after
    // 3125 full 64-byte blocks.
    for (int i = 0; i < 200003; ++i) bytes += static_cast<char>((i * 7 + 3) % 251);
    char out[33];
    ASSERT_EQ(CMd5Gen::GenMd5FromFile(Write("大文件.bin", bytes).c_str(), out), 0);
    EXPECT_STREQ(out, "4916881159a304c864a36b6969853deb");
}

TEST_F(Md5FileTest, EmptyFile) {
    char out[33];
    ASSERT_EQ(CMd5Gen::GenMd5FromFile(Write("empty", "").c_str(), out), 0);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Md5FileTest, UnopenableOrUnreadableLeavesOutputUntouched) {
    // The suffix is added to the path of a file that does exist, so the folder is valid and only
    // the name is missing.
    const std::string missing = Write("x", "") + "-missing";
    const std::string folder = platform::Utf8ToCp936(folder_.Path());
    for (const std::string& path : {missing, folder}) {
        char out[33];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(CMd5Gen::GenMd5FromFile(path.c_str(), out), -1) << path;
        // Compares all 33 bytes by explicit length, as the untouched buffer has no terminating
        // zero.
        EXPECT_EQ(std::string(out, sizeof(out)), std::string(33, '#')) << path;
    }
}

}  // namespace

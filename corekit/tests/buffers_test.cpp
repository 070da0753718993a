/*
 * Checks the zlib wrappers TCompress and TUncompress and the GUID text of TGenGUID, mainly at the
 * edges of the caller's buffers. The zlib calls take a length that holds the capacity going in and
 * the produced size coming out, so it has to be set again before each call.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "corekit/buffers.h"
#include "corekit/identifiers.h"

namespace {

std::vector<BYTE> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Buffers, CompressedTextComesBackWhole) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "网络繁忙，请稍后再试 " + std::to_string(i);
    const std::vector<BYTE> source = Bytes(text);
    // compressBound is the worst case for this input, so the first call cannot run out of room.
    std::vector<BYTE> packed(compressBound(static_cast<uLong>(source.size())));
    ULONG packedLength = static_cast<ULONG>(packed.size());
    ASSERT_EQ(TCompress(packed.data(), &packedLength, source.data(), static_cast<ULONG>(source.size())), Z_OK);
    EXPECT_LT(packedLength, source.size());

    // One spare byte makes capacity and text length differ, so a length left unchanged by the call
    // would be noticed.
    std::vector<BYTE> unpacked(source.size() + 1);
    ULONG unpackedLength = static_cast<ULONG>(unpacked.size());
    ASSERT_EQ(TUncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength), Z_OK);
    ASSERT_EQ(unpackedLength, source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), unpacked.begin()));

    // One byte short of the whole text: zlib's "does not fit".
    ULONG shortLength = static_cast<ULONG>(source.size() - 1);
    EXPECT_EQ(TUncompress(unpacked.data(), &shortLength, packed.data(), packedLength), Z_BUF_ERROR);
    // Four bytes cannot even hold the two-byte header and four-byte checksum of a zlib stream.
    // This call comes last because it may overwrite packed.
    ULONG tinyLength = 4;
    EXPECT_EQ(TCompress(packed.data(), &tinyLength, source.data(), static_cast<ULONG>(source.size())), Z_BUF_ERROR);
}

TEST(Buffers, DamagedOrMissingInputIsReportedByZlibCode) {
    // A zlib header must be a multiple of 31; "th" is 0x7468 = 29800, which leaves 9.
    const std::vector<BYTE> garbage = Bytes("this is not a zlib stream at all");
    std::vector<BYTE> out(256);
    ULONG length = static_cast<ULONG>(out.size());
    EXPECT_EQ(TUncompress(out.data(), &length, garbage.data(), static_cast<ULONG>(garbage.size())), Z_DATA_ERROR);

    length = static_cast<ULONG>(out.size());
    EXPECT_EQ(TCompress(out.data(), &length, nullptr, 10), Z_STREAM_ERROR);
    EXPECT_EQ(TCompress(nullptr, &length, garbage.data(), 4), Z_STREAM_ERROR);
    EXPECT_EQ(TUncompress(out.data(), nullptr, garbage.data(), 4), Z_STREAM_ERROR);
}

TEST(Identifiers, GuidTextHasTheSuitesFormAndFitsOnlyWithItsNul) {
    // The third group is matched in lower case, the others in upper case.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char buffer[128];
        ASSERT_EQ(TGenGUID(buffer, sizeof(buffer)), 1);
        EXPECT_TRUE(std::regex_match(buffer, form)) << buffer;
        seen.insert(buffer);
    }
    EXPECT_EQ(seen.size(), 20u);

    // 32 digits and 4 hyphens make 36 characters, 37 bytes with the NUL.
    char exact[37];
    std::memset(exact, 'x', sizeof(exact));
    EXPECT_EQ(TGenGUID(exact, 36), 0);
    EXPECT_EQ(exact[0], 'x');  // untouched
    EXPECT_EQ(TGenGUID(exact, 37), 1);
    EXPECT_EQ(std::strlen(exact), 36u);
    EXPECT_EQ(TGenGUID(nullptr, 128), 0);
}

}  // namespace

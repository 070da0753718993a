#include "platform/base/globalmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Frees a block when the test ends, pass or fail.
struct Block {
    HGLOBAL mem;
    ~Block() {
        if (mem) GlobalFree(mem);
    }
};

TEST(GlobalText, TextRoundTripsWithItsTerminator) {
    using namespace std::string_view_literals;
    // Text from a larger buffer: the view is not terminated, the block must be.
    Block b{platform::GlobalAllocText("abX"sv.substr(0, 2))};
    ASSERT_NE(b.mem, nullptr);
    EXPECT_EQ(GlobalSize(b.mem), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(b.mem), "ab", 3), 0);
    GlobalUnlock(b.mem);
    EXPECT_EQ(platform::GlobalReadText(b.mem), "ab");
    EXPECT_EQ(GlobalFlags(b.mem) & 0xFF, 0u);  // every lock released

    Block empty{platform::GlobalAllocText(std::string_view())};
    bool locked = false;
    EXPECT_EQ(platform::GlobalReadText(empty.mem, &locked), "");
    EXPECT_TRUE(locked);

    Block wide{platform::GlobalAllocText(u"中文"sv)};
    EXPECT_EQ(GlobalSize(wide.mem), 3 * sizeof(char16_t));
    EXPECT_EQ(platform::GlobalReadText16(wide.mem), u"中文");
}

TEST(GlobalText, ReadStopsAtTheEndOfAnUnterminatedBlock) {
    Block b{platform::GlobalAllocBytes("abc", 3)};
    ASSERT_NE(b.mem, nullptr);
    EXPECT_EQ(platform::GlobalReadText(b.mem), "abc");
    // An odd byte count holds one whole wide character and a stray byte.
    Block wide{platform::GlobalAllocBytes(u"xy", 3)};
    EXPECT_EQ(platform::GlobalReadText16(wide.mem), u"x");
    Block early{platform::GlobalAllocBytes("a\0b", 3)};
    EXPECT_EQ(platform::GlobalReadText(early.mem), "a");
}

TEST(GlobalText, BadHandleReadsAsNotThere) {
    Block b{platform::GlobalAllocText("x")};
    GlobalFree(b.mem);
    bool locked = true;
    EXPECT_EQ(platform::GlobalReadText(b.mem, &locked), "");
    EXPECT_FALSE(locked);
    EXPECT_EQ(platform::GlobalReadText16(nullptr, &locked), u"");
    EXPECT_FALSE(locked);
    b.mem = nullptr;
}

}  // namespace

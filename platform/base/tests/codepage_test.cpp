#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/cstring.h"
#include "platform/base/text_case.h"

namespace {

// Narrow literals are GBK at run time; u"" literals are UTF-16.
TEST(CodePage, Cp936RoundTripsThroughUtf8AndUtf16) {
    const std::string gbk = "网络繁忙，请稍后再试 abc";
    const std::string utf8 = platform::Cp936ToUtf8(gbk);
    EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"网络繁忙，请稍后再试 abc"));
    EXPECT_EQ(platform::Utf8ToCp936(utf8), gbk);
    EXPECT_EQ(platform::Cp936ToUtf16(gbk), u"网络繁忙，请稍后再试 abc");
    EXPECT_EQ(platform::Utf16ToCp936(u"网络繁忙，请稍后再试 abc"), gbk);
}

TEST(CodePage, InvalidInputIsReplacedOrRefused) {
    std::string out;
    EXPECT_FALSE(platform::TryCp936ToUtf8("ab\xFF", out));
    EXPECT_EQ(platform::Cp936ToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Invalid UTF-8 becomes '?'.
    EXPECT_FALSE(platform::TryUtf8ToCp936("a\xFF", out));
    EXPECT_EQ(platform::Utf8ToCp936("x\xFFy"), "x?y");
}

// What a user types or pastes reaches the suite's text whole: a character GBK lacks travels as
// its GB18030 four-byte sequence and converts back to itself; stored GBK text reads as before.
TEST(CodePage, TypedCharactersGbkLacksRoundTripAsGb18030) {
    struct Case {
        const char8_t* utf8;
        std::string narrow;
    };
    const Case cases[] = {
        {u8"x😀y", "x\x94\x39\xFC\x36y"},      // an emoji
        {u8"𠀀", "\x95\x32\x82\x36"},           // a CJK character beyond the BMP
        {u8"niño", "ni\x81\x30\x8A\x39o"},      // a Latin letter GBK lacks
        {u8"网络繁忙", "网络繁忙"},                // GBK, byte for byte as before
        {u8"€5", "\x80" "5"},                      // code page 936's own single byte
    };
    for (const Case& c : cases) {
        const std::string utf8 = reinterpret_cast<const char*>(c.utf8);
        SCOPED_TRACE(utf8);
        std::string strict;
        EXPECT_TRUE(platform::TryUtf8ToCp936(utf8, strict));
        EXPECT_EQ(strict, c.narrow);
        EXPECT_EQ(platform::Utf8ToCp936(utf8), c.narrow);
        EXPECT_EQ(platform::Cp936ToUtf8(c.narrow), utf8);
        EXPECT_EQ(platform::Utf16ToCp936(platform::Utf8ToUtf16(utf8)), c.narrow);
        EXPECT_EQ(platform::Cp936ToUtf16(c.narrow), platform::Utf8ToUtf16(utf8));
    }
    // The Windows functions agree.
    const char16_t smile[] = u"a\U0001F600b";
    char back[16];
    BOOL usedDefault = TRUE;
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(smile), 4, back, sizeof(back), "*",
                                      &usedDefault);
    EXPECT_EQ(std::string(back, static_cast<size_t>(n)), "a\x94\x39\xFC\x36" "b");
    EXPECT_FALSE(usedDefault);
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, back, n, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide, 4), u"a\U0001F600b");
}

// Cuts and steps treat a four-byte sequence as one character, wherever the limit falls.
// Long text goes through a table made from the converter; it must give what the converter
// gives piece by piece, and leave to the converter what the table does not hold.
TEST(CodePage, LongTextConvertsAsItsPiecesDo) {
    auto u8s = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    const std::string pieces[] = {
        u8s(u8"价格 12 元，"),      // ASCII and GBK
        u8s(u8"runs of ASCII of any length 中x文 1234567中12345678文"),  // copied eight bytes at a time
        u8s(u8"欧元 \u20AC 与 ·"),  // the euro sign keeps its single byte
        u8s(u8"\u0100\u20AD\uE5E5"),  // characters GBK lacks: four-byte sequences
        u8s(u8"笑\U0001F600"),        // another plane: the converter does it
        "a\xFF\xC0\x80" "b",       // invalid and overlong bytes: replaced by the converter
    };
    for (const std::string& piece : pieces) {
        SCOPED_TRACE(piece);
        std::string longText, expected;
        while (longText.size() < 300 * 1024) {
            longText += piece;
            expected += platform::Utf8ToCp936(piece);
        }
        EXPECT_EQ(platform::Utf8ToCp936(longText), expected);
        std::string strict;
        EXPECT_EQ(platform::TryUtf8ToCp936(longText, strict), platform::TryUtf8ToCp936(piece, strict));
    }
}

TEST(CodePage, CharacterBoundariesKeepFourByteSequencesWhole) {
    const std::string text = "a中\x94\x39\xFC\x36" "b";  // a, 2 bytes, 4 bytes, b
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 3, 7, 8, 8};
    for (size_t max = 0; max < std::size(expected); ++max)
        EXPECT_EQ(platform::GbkCutLength(text, max), expected[max]) << "max " << max;
    EXPECT_EQ(platform::GbkCharLength(text, 3), 4u);
    EXPECT_EQ(platform::GbkCharLength(text, 7), 1u);
    EXPECT_EQ(platform::GbkCharLength(text, 8), 0u);
    // A sequence cut off at the end of the text is no four-byte character, nor is its lead byte
    // a double-byte one: a digit is no trail byte.
    EXPECT_EQ(platform::GbkCharLength(text.substr(0, 6), 3), 1u);
    const char* p = text.c_str();
    EXPECT_EQ(CharNext(p + 3), p + 7);
    EXPECT_EQ(CharNext(p + 1), p + 3);
}

// A lead byte is a character with the byte after it only when that byte is a trail byte
// (0x40-0xFE but 0x7F); otherwise it stands alone and the next byte counts for itself, so a '/'
// behind a stray lead byte is still found. '\\' (0x5C) is a trail byte: behind a lead byte it is
// the second half of a character, as in GBK names.
TEST(CodePage, ALeadByteTakesOnlyATrailByteWithIt) {
    const struct {
        const char* bytes;
        std::vector<int> starts;  // where CharNext steps, from the first byte to the NUL
        int lastSlash;            // CString::ReverseFind('/')
        int lastBackslash;        // CString::ReverseFind('\\')
    } cases[] = {
        {"a\x81/b", {0, 1, 2, 3}, 2, -1},
        {"\x81/", {0, 1}, 1, -1},
        {"\x81\\x", {0, 2}, -1, -1},
        {"\x81\\/", {0, 2}, 2, -1},
        {"\x81", {0}, -1, -1},
        {"\x81\x7F/", {0, 1, 2}, 2, -1},
        {"\x81\x3F", {0, 1}, -1, -1},
        {"\x81\n\\", {0, 1, 2}, -1, 2},
        {"\x81\x40\xFE\xFE", {0, 2}, -1, -1},
        {"\xFE\xFF/", {0, 1, 2}, 2, -1},
        {"\x80/\xFF\\", {0, 1, 2, 3}, 1, 3},
        {"\x81\x30/", {0, 1, 2}, 2, -1},
        {"\x81\x30\x81\x30/", {0, 4}, 4, -1},
        {"中/文\\", {0, 2, 3, 5}, 2, 5},
    };
    for (const auto& c : cases) {
        std::vector<int> starts;
        for (const char* p = c.bytes; *p; p = CharNext(p)) starts.push_back(static_cast<int>(p - c.bytes));
        EXPECT_EQ(starts, c.starts) << ::testing::PrintToString(std::string(c.bytes));
        const CString text(c.bytes);
        EXPECT_EQ(text.ReverseFind('/'), c.lastSlash) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(text.ReverseFind('\\'), c.lastBackslash) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(CodePage, WindowsConversionFunctionsReportSizesAndNulls) {
    const char* gbk = "中文";  // 4 bytes, 2 characters
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, nullptr, 0), 3);  // with the NUL
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, 4, nullptr, 0), 2);
    WCHAR wide[3];
    ASSERT_EQ(MultiByteToWideChar(936, 0, gbk, -1, wide, 3), 3);
    EXPECT_EQ(std::u16string(wide), u"中文");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xFF", 1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    char back[8];
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, sizeof(back), nullptr, nullptr), 5);
    EXPECT_STREQ(back, gbk);
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, nullptr, 0, nullptr, nullptr), 6);
}

TEST(CodePage, CharNextStepsOverDoubleByteCharacters) {
    const char* s = "誠a";  // the trail byte of 誠 is 0x5C ('\\')
    ASSERT_EQ(static_cast<unsigned char>(s[1]), 0x5C);
    EXPECT_EQ(CharNext(s), s + 2);
    EXPECT_EQ(CharNext(s + 2), s + 3);
    EXPECT_EQ(CharNext(s + 3), s + 3);
}

// The caller decides what stands for input that does not convert, how much it covers, and
// whether to give up.
TEST(CodePage, ConvertCharsetHandsBadInputToTheCaller) {
    std::string out;
    std::vector<std::string> seen;
    auto mark = [&](std::string_view rest, std::string& o) {
        seen.emplace_back(rest);
        o += "<?>";
        return size_t{1};
    };
    EXPECT_TRUE(platform::ConvertCharset("UTF-8", "GB18030", "a\xFF" "bc", out, mark));
    EXPECT_EQ(out, "a<?>bc");
    EXPECT_EQ(seen, std::vector<std::string>{"\xFF" "bc"});
    out = "kept ";
    EXPECT_FALSE(platform::ConvertCharset("UTF-8", "GB18030", "x\xFFy", out, [](std::string_view, std::string&) {
        return size_t{0};
    }));
    EXPECT_EQ(out.rfind("kept x", 0), 0u);
    out.clear();
    EXPECT_FALSE(platform::ConvertCharset("UTF-8", "no-such-charset", "abc", out, mark));
    EXPECT_EQ(out, "");
}

// Typed bytes: a lead and its trail make one character; a lead without a trail is dropped
// and the byte that came instead still counts.
TEST(CodePage, GbkCharJoinerJoinsTypedDoubleByteCharacters) {
    const std::string zhong = "中";
    platform::GbkCharJoiner joiner;
    EXPECT_EQ(joiner.Feed('a'), "a");
    EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(zhong[0])), "");
    EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(zhong[1])), zhong);
    EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(zhong[0])), "");
    EXPECT_EQ(joiner.Feed('\r'), "\r");
    // 'A' could be a trail byte, but the lead before it was reset (focus went away).
    EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(zhong[0])), "");
    joiner.Reset();
    EXPECT_EQ(joiner.Feed('A'), "A");
    // A four-byte GB18030 sequence comes whole after its fourth byte.
    const std::string smile = "\x94\x39\xFC\x36";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(smile[i])), "") << i;
    EXPECT_EQ(joiner.Feed(static_cast<unsigned char>(smile[3])), smile);
    // One broken off after its third byte is dropped; the byte that came instead counts.
    for (size_t i = 0; i < 3; ++i) joiner.Feed(static_cast<unsigned char>(smile[i]));
    EXPECT_EQ(joiner.Feed('z'), "z");
    // A digit after a lead byte waits for the rest; a digit is text when no lead came first.
    EXPECT_EQ(joiner.Feed('7'), "7");
}

}  // namespace

// "稟" is B7 41 in code page 936: its trail byte reads as 'A' and must not be folded.
TEST(TextCase, LowerGbkFoldsLettersButNotTrailBytesLowerAsciiFoldsEveryLetter) {
    struct Case {
        std::string in, gbk, ascii;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Edit RichEdit20A", "edit richedit20a", "edit richedit20a"},
        {"\xb7\x41X", "\xb7\x41x", "\xb7\x61x"},
        {"\xb7", "\xb7", "\xb7"},                              // a lead byte at the end
        {"\xe4\xb8\xad" "A", "\xe4\xb8\xad" "A", "\xe4\xb8\xad" "a"},  // UTF-8 "中A": only the ASCII fold is right for UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::LowerGbk(c.in), c.gbk) << c.in;
        EXPECT_EQ(platform::LowerAscii(c.in), c.ascii) << c.in;
    }
}

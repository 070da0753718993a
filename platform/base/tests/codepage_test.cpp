#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"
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
    // A character outside code page 936 becomes '?'.
    EXPECT_FALSE(platform::TryUtf8ToCp936("\xF0\x9F\x98\x80", out));
    EXPECT_EQ(platform::Utf8ToCp936("x\xF0\x9F\x98\x80y"), "x?y");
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
    BOOL usedDefault = FALSE;
    const char16_t withEmoji[] = u"a\U0001F600b";
    int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(withEmoji), 4, back, sizeof(back), "*",
                                &usedDefault);
    EXPECT_EQ(std::string(back, n), "a*b");
    EXPECT_TRUE(usedDefault);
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

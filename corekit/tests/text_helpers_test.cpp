/*
 * Checks the text, path, file attribute, splitting and character helpers, whose narrow strings are
 * code page 936 bytes, so the Chinese literals here must be compiled to that code page. Many tests
 * are tables: a row holds the input, the expected result and the expected output, and a loop runs
 * the helper on it. Outputs are filled beforehand with "old", "kept", "stale" or '#', which tells
 * an output that was cleared from one that was never touched. The tests share only a constant, so
 * they can run in any order.
 */
#include "corekit/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

namespace {

// "誠" is D5 5C in code page 936: its trail byte is a backslash.
constexpr const char* kBackslashTrail = "誠";

TEST(TextHelpersTest, Cp936AndUtf8Conversion) {
    CString out("old");
    EXPECT_EQ(TStr2Utf8(out, "中文abc"), 0);
    // The literal breaks off before "abc" because a hex escape takes every hex digit that follows
    // it, and a, b and c are hex digits.
    EXPECT_EQ(out, "\xE4\xB8\xAD\xE6\x96\x87" "abc");
    EXPECT_EQ(TStr2Utf8(out, ""), 0);
    EXPECT_TRUE(out.IsEmpty());

    // The result is the byte length in code page 936, two characters of two bytes plus three
    // letters, whereas TStr2Utf8 gave 0 for the same text.
    EXPECT_EQ(TUtf82Str(out, "\xE4\xB8\xAD\xE6\x96\x87" "abc"), 7);
    EXPECT_EQ(out, "中文abc");
    // Not UTF-8: replaced, not dropped and not a failure.
    EXPECT_EQ(TUtf82Str(out, "a\xFF" "b"), 3);
    EXPECT_EQ(out, "a?b");

    // Empty and null input leave the old text in place here, while TStr2Utf8 empties its output
    // for an empty text.
    out = "kept";
    EXPECT_EQ(TUtf82Str(out, ""), 0);
    EXPECT_EQ(TUtf82Str(out, nullptr), 0);
    EXPECT_EQ(out, "kept");
}

TEST(TextHelpersTest, ConversionsKeepTextsBeyond64KCharacters) {
    std::string gbk;
    // 70000 characters are 140000 bytes in code page 936 and 210000 in UTF-8, so a length or
    // buffer limited to 65535 would cut the text in either direction.
    for (int i = 0; i < 70000; ++i) gbk += "中";
    CString utf8;
    TStr2Utf8(utf8, gbk.c_str());
    ASSERT_EQ(utf8.GetLength(), 70000 * 3);
    // The last character must be whole: a cut at a buffer boundary would show at the end first.
    EXPECT_EQ(utf8.Right(3), "\xE4\xB8\xAD");

    CString back;
    EXPECT_EQ(TUtf82Str(back, utf8), static_cast<int>(gbk.size()));
    EXPECT_EQ(back.StdString(), gbk);
}

TEST(TextHelpersTest, UrlEncodeAndDecode) {
    // Bytes are encoded one at a time, so the single character C4 E3 becomes two escapes with
    // capital hex digits. White space of every kind in the table turns into '+', and even "-_.~"
    // is escaped.
    const struct {
        const char* plain;
        const char* encoded;
    } kEncode[] = {
        {"a b&c", "a+b%26c"},
        {"\xC4\xE3", "%C4%E3"},
        {"\t\n\v\f\r", "+++++"},
        {"-_.~/+%", "%2D%5F%2E%7E%2F%2B%25"},
        {"Az09", "Az09"},
        {"", ""},
    };
    for (const auto& c : kEncode) {
        CString out("old");
        // The result is the length of the encoded text: "a b&c" has 5 bytes and gives 7 for
        // "a+b%26c".
        EXPECT_EQ(TStr2Url(out, c.plain), static_cast<int>(strlen(c.encoded)));
        EXPECT_EQ(out, c.encoded) << c.plain;
    }

    // An escape counts only when two hex digits, in either case, follow the '%'. Otherwise the '%'
    // is kept as text and reading goes on with the next byte: in "%%41" the first '%' stays and
    // "%41" becomes 'A'.
    const struct {
        const char* encoded;
        const char* plain;
    } kDecode[] = {
        {"a+b%26c", "a+b&c"},  // '+' stays: URL keys rely on it
        {"%C4%e3", "\xC4\xE3"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"50%off", "50%off"},
        {"%zz%41", "%zzA"},
        {"%%41", "%A"},
        {"", ""},
    };
    for (const auto& c : kDecode) {
        CString out("old");
        EXPECT_EQ(TUrl2Str(out, c.encoded), static_cast<int>(strlen(c.plain)));
        EXPECT_EQ(out, c.plain) << c.encoded;
    }

    // Without white space a text survives the round trip, "+" and Chinese included.
    CString encoded, decoded;
    // A plus sign survives because it is encoded as "%2B". A space would not: it is encoded as
    // '+', which decoding leaves alone.
    TStr2Url(encoded, "c++/中文?q=1&x=%");
    TUrl2Str(decoded, encoded);
    EXPECT_EQ(decoded, "c++/中文?q=1&x=%");
}

TEST(TextHelpersTest, ProgramFolder) {
    platform::testing::ScopedProgramFolder program;
    // The helper reports the folder in code page 936, so the expected text and its length must be
    // measured in those bytes, not in UTF-8.
    const std::string expected = platform::Utf8ToCp936(program.Path());
    ASSERT_FALSE(expected.empty());
    const int len = static_cast<int>(expected.size());

    char buffer[1024];
    ASSERT_EQ(GetCurModulePath(buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), expected);
    // The smallest size that works is the text plus its terminator; one byte less must fail.
    EXPECT_EQ(GetCurModulePath(buffer, len + 1), 1);

    // The buffer still holds the path from the calls above, so it is refilled to show that the
    // failing call writes nothing at its start.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetCurModulePath(buffer, len), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetCurModulePath(nullptr, 100), 0);
}

TEST(TextHelpersTest, NamesAfterTheLastSeparator) {
    using Fn = int(WINAPI*)(const char*, char*, int);
    // The name is far longer than the usual 260 byte path limit. It needs 2001 bytes with its
    // terminator, so a size of 2000 fails and 4096 succeeds.
    const std::string longName(2000, 'n');
    const std::string longPath = "dir\\" + longName;
    const std::string gbkPath = std::string("dir\\") + kBackslashTrail;
    // A missing separator gives 0 and leaves the buffer alone, but a separator at the very end
    // gives 1 and an empty text. The rows point into the strings declared above, which must
    // therefore outlive the table.
    const struct {
        const char* what;
        Fn fn;
        const char* input;
        // The size passed to the function; the real buffer below is larger in nearly every row, so
        // a wrong limit shows as a wrong result and not as an overrun.
        int size;
        int result;
        const char* text;  // the buffer afterwards; "#" when untouched
    } kCases[] = {
        {"ext", GetExtFromName, "a.b.jpg", 260, 1, "jpg"},
        {"ext", GetExtFromName, "noext", 260, 0, "#"},
        {"ext", GetExtFromName, "a.", 260, 1, ""},
        {"ext", GetExtFromName, "a.jpg", 3, 0, "#"},
        {"ext", GetExtFromName, "a.jpg", 4, 1, "jpg"},
        {"ext", GetExtFromName, "a.jpg", 0, 0, "#"},
        {"ext", GetExtFromName, nullptr, 260, 0, "#"},
        {"url", GetNameFromUrl, "http://h/p/pic.png?x=1", 260, 1, "pic.png?x=1"},
        {"url", GetNameFromUrl, "http://h/dir/", 260, 1, ""},
        {"url", GetNameFromUrl, "pic.png", 260, 0, "#"},
        {"path", GetNameFromPath, "C:\\dir\\file.txt", 260, 1, "file.txt"},
        {"path", GetNameFromPath, "/home/u/a.txt", 260, 1, "a.txt"},
        {"path", GetNameFromPath, "d:/x\\y/z", 260, 1, "z"},
        {"path", GetNameFromPath, gbkPath.c_str(), 260, 1, kBackslashTrail},
        {"path", GetNameFromPath, kBackslashTrail, 260, 0, "#"},
        {"path", GetNameFromPath, "file.txt", 260, 0, "#"},
        {"path", GetNameFromPath, "a\x81/b.txt", 260, 1, "b.txt"},  // a lead byte without its trail
        {"path", GetNameFromPath, longPath.c_str(), 4096, 1, longName.c_str()},
        {"path", GetNameFromPath, longPath.c_str(), 2000, 0, "#"},
    };
    for (const auto& c : kCases) {
        char buffer[4096];
        std::memset(buffer, '#', sizeof(buffer));
        // Ends the filler after one character, so an untouched buffer reads as "#" and can be
        // compared like any other text.
        buffer[1] = '\0';
        EXPECT_EQ(c.fn(c.input, buffer, c.size), c.result) << c.what << ' ' << (c.input ? c.input : "null");
        EXPECT_STREQ(buffer, c.text) << c.what << ' ' << (c.input ? c.input : "null");
    }
}

TEST(TextHelpersTest, AccessAndReleaseFileAttributes) {
    platform::testing::ScopedTempFolder folder;
    const std::string path = platform::Utf8ToCp936(folder.Path()) + "\\只读.xml";
    // The temporary stream closes at the end of the statement, so the file exists and is closed
    // before it is made read-only.
    std::ofstream(platform::ToNativePath(path.c_str())) << "<lmr/>";
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));

    // AccessFile clears the read-only bit and returns the attributes from before, which the caller
    // hands to ReleaseFile to put them back.
    const int saved = AccessFile(path.c_str());
    EXPECT_TRUE(saved & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(std::ofstream(platform::ToNativePath(path.c_str()), std::ios::app).good());

    EXPECT_TRUE(ReleaseFile(path.c_str(), saved) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);

    // A writable file is left as it is; a missing one reports -1 and stays missing.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(AccessFile(path.c_str()), static_cast<int>(FILE_ATTRIBUTE_NORMAL));
    const std::string missing = path + ".missing";
    EXPECT_EQ(AccessFile(missing.c_str()), -1);
    EXPECT_EQ(ReleaseFile(missing.c_str(), -1), -1);
    EXPECT_FALSE(PathFileExistsA(missing.c_str()));
}

TEST(TextHelpersTest, SplitCountsAndFills) {
    // A null array with count 0 only counts the parts. Empty and null text have none, but "a;" has
    // two, since a separator is always followed by a part, even an empty one.
    EXPECT_EQ(Split("1;2;3", ';', nullptr, 0, 1024), 3);
    EXPECT_EQ(Split("", ';', nullptr, 0, 1024), 0);
    EXPECT_EQ(Split(nullptr, ';', nullptr, 0, 1024), 0);
    EXPECT_EQ(Split("a;", ';', nullptr, 0, 1024), 2);

    CString three[3];
    EXPECT_EQ(Split("1;2;3", ';', three, 3, 1024), 3);
    EXPECT_EQ(three[0], "1");
    EXPECT_EQ(three[1], "2");
    EXPECT_EQ(three[2], "3");

    // A part before a separator that is too long keeps the old element; the last is stored
    // whatever its length.
    CString two[2] = {"old", "old"};
    EXPECT_EQ(Split("abc;d", ';', two, 2, 2), 2);
    EXPECT_EQ(two[0], "old");
    EXPECT_EQ(two[1], "d");
    // "ab" fits within the limit of 3; "cdef" does not, yet it is stored because no separator
    // follows it.
    EXPECT_EQ(Split("ab;cdef", ';', two, 2, 3), 2);
    EXPECT_EQ(two[0], "ab");
    EXPECT_EQ(two[1], "cdef");

    // A trail byte equal to the separator does not split.
    EXPECT_EQ(Split(kBackslashTrail, '\\', two, 2, 1024), 1);
    EXPECT_EQ(two[0], kBackslashTrail);
}

TEST(TextHelpersTest, SplitNeverWritesPastCount) {
    // The guard lies right behind the two parts, so a write to a third element would change it.
    struct {
        CString parts[2];
        CString guard{"guard"};
    } slots;
    // The result counts all five parts although only two are stored, so a caller can tell that its
    // array was too small.
    EXPECT_EQ(Split("a;b;c;d;e", ';', slots.parts, 2, 1024), 5);
    EXPECT_EQ(slots.parts[0], "a");
    EXPECT_EQ(slots.parts[1], "b");
    EXPECT_EQ(slots.guard, "guard");

    EXPECT_EQ(Split("a;b", ';', slots.parts, 0, 1024), 2);
    EXPECT_EQ(slots.parts[0], "a");
}

TEST(TextHelpersTest, SplitCString) {
    const std::string gbk = std::string(kBackslashTrail) + "\\x";
    const struct {
        const char* text;
        char separator;
        std::vector<std::string> parts;
    } kCases[] = {
        {"a;b;", ';', {"a", "b", ""}},
        {"", ';', {}},
        {"abc", ';', {"abc"}},
        {";", ';', {"", ""}},
        {"1#2", '#', {"1", "2"}},
        {gbk.c_str(), '\\', {kBackslashTrail, "x"}},
    };
    for (const auto& c : kCases) {
        CStringArray out;
        // The old element must be gone afterwards; for the empty text the array has to end up with
        // no elements at all.
        out.Add("stale");
        EXPECT_EQ(SplitCString(c.text, out, c.separator), static_cast<int>(c.parts.size())) << c.text;
        // Stops the test on a wrong size, since the loop below indexes the array by the expected
        // count.
        ASSERT_EQ(out.GetSize(), static_cast<INT_PTR>(c.parts.size())) << c.text;
        for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(out[i], c.parts[i].c_str()) << c.text;
    }
}

TEST(TextHelpersTest, CharacterClasses) {
    // The rows take both ends of each range and the characters just outside it: '/' and ':' around
    // the digits, '@' and '[' around the capitals, 80 and FF around the lead bytes 81 to FE. The
    // hex column is -1 for anything that is not a hex digit.
    const struct {
        char c;
        int digit, letter, chinese, hex;
    } kCases[] = {
        {'0', 1, 0, 0, 0},    {'9', 1, 0, 0, 9},    {'a', 0, 1, 0, 10},   {'f', 0, 1, 0, 15},
        {'g', 0, 1, 0, -1},   {'A', 0, 1, 0, 10},   {'F', 0, 1, 0, 15},   {'Z', 0, 1, 0, -1},
        {'z', 0, 1, 0, -1},   {'/', 0, 0, 0, -1},   {':', 0, 0, 0, -1},   {'@', 0, 0, 0, -1},
        {'[', 0, 0, 0, -1},   {'`', 0, 0, 0, -1},   {'{', 0, 0, 0, -1},   {'\0', 0, 0, 0, -1},
        {'\x80', 0, 0, 0, -1}, {'\x81', 0, 0, 1, -1}, {'\xB0', 0, 0, 1, -1}, {'\xFE', 0, 0, 1, -1},
        {'\xFF', 0, 0, 0, -1},
    };
    for (const auto& c : kCases) {
        const int code = static_cast<unsigned char>(c.c);
        EXPECT_EQ(IsDigital(c.c), c.digit) << code;
        EXPECT_EQ(IsEnChar(c.c), c.letter) << code;
        EXPECT_EQ(IsCnChar(c.c), c.chinese) << code;
        EXPECT_EQ(hexChar2dec(c.c), c.hex) << code;
    }
    EXPECT_EQ(IsCnChar("张三"[0]), 1);

    // The length is in UTF-16 units, not bytes, and null counts as empty.
    EXPECT_EQ(TGetLen(u"abc"), 3);
    EXPECT_EQ(TGetLen(u"中文"), 2);
    EXPECT_EQ(TGetLen(u""), 0);
    EXPECT_EQ(TGetLen(nullptr), 0);
}

TEST(TextHelpersTest, PinyinInitial) {
    // GB2312 orders its first level by pinyin but its second by radical, so neighbours in the
    // second level say nothing about a sound; hence rows at both ends of each level. Only the
    // first character matters, and text that is not a Chinese character returns its first byte
    // unchanged, so "abc" stays lower case.
    const struct {
        const char* text;
        char initial;
    } kCases[] = {
        {"啊", 'A'},          // B0A1, first of the first level
        {"薄荷", 'B'},        // B1A1
        {"哦", 'O'},          // C5B6, the single O
        {"张三", 'Z'},
        {"中文", 'Z'},
        {"座", 'Z'},          // D7F9, last of the first level
        {"亍", 'C'},          // D8A1, first of the second level
        {"丨", '['},          // a stroke without an initial
        {"匕首", 'B'},
        {"鲶", 'N'},
        {"齄", 'Z'},          // F7FE, last of the second level
        {"abc", 'a'},
        {"1中", '1'},
        {"", '\0'},
        {"（", '\xA3'},       // a symbol, not a character: its lead byte
        {"\xD7\xFA", '\xD7'},  // unassigned position after the first level
        {"\x81\x40", '\x81'},  // beyond GB2312
        {"\xB0", '\xB0'},      // a lone lead byte
    };
    for (const auto& c : kCases) EXPECT_EQ(GetCh1L(c.text), c.initial) << c.text;
}

}  // namespace

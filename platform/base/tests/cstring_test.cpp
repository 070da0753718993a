// CString and CStringArray. Narrow literals are GBK at run time (-fexec-charset=GBK).
// GBK characters used for their trail bytes:
//   淺 = 9C 5C ('\\'), 乗 = 81 5C ('\\'), 禱 = B6 5C ('\\'), 稟 = B7 41 ('A'), 碼 = B4 61 ('a'),
//   東 = 96 7C ('|'), 表 = B1 ED.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/base/cstring.h"
#include "platform/base/cstringarray.h"

namespace {

// Copies by length, so that bytes behind an embedded NUL are kept, and lets a test compare raw
// bytes without CString's own operators.
std::string Bytes(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// The GBK tests below depend on these exact bytes. Under another execution character set the
// literals would hold different ones and those tests would no longer reach the trail-byte cases.
TEST(CStringGbk, LiteralsAreGbk) {
    EXPECT_EQ(std::string("淺"), std::string("\x9c\x5c"));
    EXPECT_EQ(std::string("乗"), std::string("\x81\x5c"));
    EXPECT_EQ(std::string("禱"), std::string("\xb6\x5c"));
    EXPECT_EQ(std::string("稟"), std::string("\xb7\x41"));
    EXPECT_EQ(std::string("碼"), std::string("\xb4\x61"));
    EXPECT_EQ(std::string("東"), std::string("\x96\x7c"));
    EXPECT_EQ(std::string("表"), std::string("\xb1\xed"));
}

// ---- construction, assignment, access -------------------------------------------------------

TEST(CString, Construction) {
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_STREQ(empty, "");

    CString a("hello");
    EXPECT_EQ(a.GetLength(), 5);
    EXPECT_STREQ(a.GetString(), "hello");

    // A typed null pointer and a bare nullptr can pick different constructors, so both are tried.
    const char* nullText = nullptr;
    CString fromNull(nullText);
    EXPECT_TRUE(fromNull.IsEmpty());
    CString fromNullptr = nullptr;
    EXPECT_TRUE(fromNullptr.IsEmpty());

    CString part("hello world", 5);
    EXPECT_EQ(part, "hello");
    // The explicit length of 3 carries past the NUL at index 1, where the text would otherwise
    // end.
    CString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    EXPECT_EQ(CString("abc", -1), "");

    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_EQ(CString('x'), "x");
    EXPECT_EQ(CString('x', 0), "");
    EXPECT_EQ(CString(std::string("std")), "std");

    CString copy(a);
    CString moved(std::move(copy));
    EXPECT_EQ(moved, "hello");

    // UTF-16 input is converted to GBK, so the result equals the narrow literal.
    CString wide(u"中文abc");
    EXPECT_EQ(wide, "中文abc");
}

TEST(CString, AssignmentAndAccess) {
    CString s;
    s = "abc";
    EXPECT_EQ(s, "abc");
    s = 'z';
    EXPECT_EQ(s, "z");
    s = std::string("xyz");
    EXPECT_EQ(s.GetAt(0), 'x');
    EXPECT_EQ(s[2], 'z');
    s.SetAt(1, 'Y');
    EXPECT_EQ(s, "xYz");
    // The source "Yz" lies inside the text being replaced, so the assignment must not free or
    // overwrite it before it is copied.
    s = s.GetString() + 1;  // assigning from our own buffer
    EXPECT_EQ(s, "Yz");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    // Only the conversion is tried: the temporary dies at the end of this statement, so p must not
    // be read.
    const char* p = CString("conv");
    (void)p;
    CString t("abc");
    EXPECT_EQ(std::strlen(t), 3u);
}

TEST(CString, Concatenation) {
    CString a("ab");
    CString b("cd");
    EXPECT_EQ(a + b, "abcd");
    EXPECT_EQ(a + "x", "abx");
    EXPECT_EQ("x" + a, "xab");
    EXPECT_EQ(a + 'c', "abc");
    EXPECT_EQ('c' + a, "cab");
    EXPECT_EQ(CString("1") + "2" + '3' + b + "4", "123cd4");
    a += b;
    a += "e";
    a += 'f';
    a += std::string("g");
    EXPECT_EQ(a, "abcdefg");
    a.Append("hi");
    // The count limits the append to "j".
    a.Append("jkl", 1);
    a.AppendChar('!');
    a.Append(CString("?"));
    EXPECT_EQ(a, "abcdefghij!?");
    // The source is the string being grown: 12 characters must become 24, with nothing read from a
    // buffer already given up.
    a += a;
    EXPECT_EQ(a, "abcdefghij!?abcdefghij!?");
}

TEST(CString, Comparison) {
    CString a("apple"), b("banana");
    EXPECT_TRUE(a == "apple");
    EXPECT_TRUE("apple" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != "x");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= "apple");
    EXPECT_TRUE(a >= "apple");
    EXPECT_TRUE("aaa" < a);
    EXPECT_TRUE(CString("x") == 'x');
    EXPECT_LT(a.Compare("banana"), 0);
    EXPECT_GT(b.Compare(a), 0);
    EXPECT_EQ(a.Compare("apple"), 0);
    // Bytes compare unsigned: a GBK character sorts after ASCII.
    EXPECT_GT(CString("表").Compare("z"), 0);
    // 表 begins with byte B1, which as a signed char would be negative and sort before 'z'.
    EXPECT_TRUE(CString("z") < CString("表"));

    EXPECT_EQ(CString("HeLLo").CompareNoCase("hello"), 0);
    // Case has to be folded before ordering: unfolded, 'a' (61) is greater than 'A' (41) and the
    // sign would flip.
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
    // A trail byte 'A' is not folded: 稟 (B7 41) differs from B7 61 (碼 is B4 61, so build it).
    EXPECT_NE(CString("稟").CompareNoCase("\xb7\x61"), 0);
    EXPECT_EQ(CString("稟x").CompareNoCase("稟X"), 0);
    EXPECT_EQ(CString("b").Collate("b"), 0);
}

TEST(CString, MapKey) {
    std::map<CString, int> m;
    m["b"] = 2;
    m["a"] = 1;
    m[CString("表")] = 3;
    ASSERT_EQ(m.size(), 3u);
    // "b" went in first, so "a" at the front shows that the map orders by text.
    EXPECT_EQ(m.begin()->first, "a");
    EXPECT_EQ(m["表"], 3);
    std::unordered_map<CString, int> h;
    h["k"] = 1;
    EXPECT_EQ(h.count("k"), 1u);
}

// ---- Mid / Left / Right ---------------------------------------------------------------------

TEST(CString, MidLeftRightClamp) {
    CString s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 2), "cd");
    // A negative start becomes 0 and the count stays as given, so 2 characters come back.
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Mid(4, 100), "ef");
    EXPECT_EQ(s.Mid(6), "");
    EXPECT_EQ(s.Mid(100), "");
    EXPECT_EQ(s.Mid(100, 3), "");
    EXPECT_EQ(s.Mid(1, -1), "");
    EXPECT_EQ(s.Mid(0), "abcdef");
    // Start plus count would overflow an int here, so the count has to be limited by what is left
    // of the text.
    EXPECT_EQ(s.Mid(1, INT_MAX), "bcdef");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(0), "");
    EXPECT_EQ(s.Left(-5), "");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(-1), "");
    EXPECT_EQ(s.Right(99), "abcdef");
    EXPECT_EQ(CString().Left(3), "");
    EXPECT_EQ(CString().Right(3), "");
    EXPECT_EQ(CString().Mid(0, 3), "");
}

// ---- searching ------------------------------------------------------------------------------

TEST(CString, FindChar) {
    CString s("a,b,c");
    EXPECT_EQ(s.Find(','), 1);
    EXPECT_EQ(s.Find(',', 1), 1);
    EXPECT_EQ(s.Find(',', 2), 3);
    // The search begins at the start index itself: index 3 would still find the second comma, 4 is
    // past it.
    EXPECT_EQ(s.Find(',', 4), -1);
    EXPECT_EQ(s.Find('a', 0), 0);
    EXPECT_EQ(s.Find('c', 4), 4);
    EXPECT_EQ(s.Find('c', 5), -1);
    // A negative start finds nothing; it is not moved to 0 as in Mid.
    EXPECT_EQ(s.Find('a', -1), -1);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CStringGbk, FindCharSkipsTrailBytes) {
    CString s("淺\\x");  // 9C 5C 5C 78
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.Find('\\'), 2);
    // Character boundaries have to be worked out from before the start index: a scan beginning
    // blindly at byte 1 would take the trail byte 5C for a backslash.
    EXPECT_EQ(s.Find('\\', 1), 2);  // starting on the trail byte still skips it
    CString letters("稟A碼a");        // B7 41 41 B4 61 61
    // Byte 1 is also 41, but it is the trail byte of 稟; likewise byte 4 is the 61 inside 碼, so 'a'
    // is found at 5.
    EXPECT_EQ(letters.Find('A'), 2);
    EXPECT_EQ(letters.Find('a'), 5);
    EXPECT_EQ(CString("東").Find('|'), -1);
    EXPECT_EQ(CString("乗").Find('\\'), -1);
}

TEST(CString, FindString) {
    CString s("abcabc");
    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("bc", 5), -1);
    EXPECT_EQ(s.Find("abc", 3), 3);
    EXPECT_EQ(s.Find("abcabc"), 0);
    EXPECT_EQ(s.Find("abcabcd"), -1);
    // An empty pattern matches wherever the search starts, even at the end of the text (6 below);
    // a start of 7 lies outside and finds nothing.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find("", 6), 6);
    EXPECT_EQ(s.Find("a", 7), -1);
    EXPECT_EQ(s.Find("a", -1), -1);
    // The cast selects the string overload, and a null pattern is reported as not found.
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

TEST(CStringGbk, FindStringAtBoundariesOnly) {
    // "\\A" occurs as bytes across 淺 and 稟? Build: 淺 A  -> 9C 5C 41; "\\A" is at byte 1 but
    // byte 1 is a trail byte, so no match there.
    CString s("淺A\\A");  // 9C 5C 41 5C 41
    EXPECT_EQ(s.Find("\\A"), 3);
    // A pattern that starts at a boundary but ends inside a double-byte character.
    CString t("x表");   // 78 B1 ED
    EXPECT_EQ(t.Find("x\xb1"), -1);
    EXPECT_EQ(t.Find("x表"), 0);
    EXPECT_EQ(t.Find("表"), 1);
    // Trail byte + next byte look like a lead+trail pair of another character.
    CString u("\xb1\xb1\xed");  // B1 B1 (a character) then ED alone
    EXPECT_EQ(u.Find("表"), -1);
}

TEST(CStringGbk, ReverseFindOnPathWithBackslashTrailBytes) {
    CString path("C:\\数据\\淺乗\\禱.txt");
    // The last real separator is at byte 12. A plain byte search would stop at 14, the trail byte
    // of 禱, and leave ".txt" as the file name.
    int pos = path.ReverseFind('\\');
    ASSERT_GE(pos, 0);
    EXPECT_EQ(path.Mid(pos + 1), "禱.txt");
    EXPECT_EQ(path.Left(pos), "C:\\数据\\淺乗");
    CString dir("D:\\淺");  // ends with a trail byte 5C
    // Byte 4 is 5C too, but as the second half of 淺 it does not count.
    EXPECT_EQ(dir.ReverseFind('\\'), 2);
    EXPECT_EQ(CString("禱").ReverseFind('\\'), -1);
    EXPECT_EQ(CString("abc").ReverseFind('x'), -1);
    EXPECT_EQ(CString("a.b.c").ReverseFind('.'), 3);
}

TEST(CStringGbk, FindOneOf) {
    // The earliest position in the text wins, not the order of the set: 'o' at 4 comes before 'w'
    // at 6.
    EXPECT_EQ(CString("hello world").FindOneOf("ow"), 4);
    EXPECT_EQ(CString("hello").FindOneOf("xyz"), -1);
    EXPECT_EQ(CString("hello").FindOneOf(""), -1);
    EXPECT_EQ(CString("淺/").FindOneOf("\\/"), 2);
    // The set is read in whole characters, so 表 matches at 2, ahead of the 'c' at 4.
    EXPECT_EQ(CString("ab表c").FindOneOf("c表"), 2);
}

// ---- modification ---------------------------------------------------------------------------

TEST(CStringGbk, ReplaceCharKeepsTrailBytes) {
    CString path("C:\\淺\\乗\\a");
    // Five bytes of the path are 5C, but two of them are trail bytes, so 3 are replaced.
    EXPECT_EQ(path.Replace('\\', '/'), 3);
    EXPECT_EQ(path, "C:/淺/乗/a");
    CString same("aaa");
    // Replacing a character by itself counts as no replacement, though three match.
    EXPECT_EQ(same.Replace('a', 'a'), 0);
    CString letters("稟A");
    EXPECT_EQ(letters.Replace('A', 'B'), 1);
    EXPECT_EQ(letters, "稟B");
}

TEST(CString, ReplaceString) {
    CString s("one two one two");
    EXPECT_EQ(s.Replace("one", "1"), 2);
    EXPECT_EQ(s, "1 two 1 two");
    EXPECT_EQ(s.Replace("two", "three"), 2);
    EXPECT_EQ(s, "1 three 1 three");
    EXPECT_EQ(s.Replace("x", "y"), 0);
    // An empty pattern matches nothing here, unlike in Find.
    EXPECT_EQ(s.Replace("", "y"), 0);
    EXPECT_EQ(s.Replace(" ", ""), 3);
    EXPECT_EQ(s, "1three1three");
    CString aaa("aaaa");
    EXPECT_EQ(aaa.Replace("aa", "a"), 2);  // non-overlapping, left to right
    EXPECT_EQ(aaa, "aa");
    CString self("abc");
    // The replacement is the string's own text, so it must be kept intact until the result is
    // built: "a" + "abc" + "c".
    EXPECT_EQ(self.Replace("b", self.GetString()), 1);
    EXPECT_EQ(self, "aabcc");
    CString gbk("淺\\淺");
    EXPECT_EQ(gbk.Replace("\\", "/"), 1);
    EXPECT_EQ(gbk, "淺/淺");
    CString gbk2("表表");
    EXPECT_EQ(gbk2.Replace("表", "x"), 2);
    EXPECT_EQ(gbk2, "xx");
}

TEST(CStringGbk, Remove) {
    CString s("a\\淺\\b\\");
    EXPECT_EQ(s.Remove('\\'), 3);
    EXPECT_EQ(s, "a淺b");
    CString t("稟AA");
    // Both letters go, while the 41 inside 稟 stays; removing it would leave a lone lead byte.
    EXPECT_EQ(t.Remove('A'), 2);
    EXPECT_EQ(t, "稟");
    EXPECT_EQ(t.Remove('z'), 0);
}

TEST(CString, InsertDelete) {
    CString s("abc");
    EXPECT_EQ(s.Insert(1, 'X'), 4);
    EXPECT_EQ(s, "aXbc");
    // Insert returns the new length. A start below 0 means the front, and one past the end, as
    // with 100 below, means the end.
    EXPECT_EQ(s.Insert(-5, "<<"), 6);
    EXPECT_EQ(s, "<<aXbc");
    EXPECT_EQ(s.Insert(100, ">"), 7);
    EXPECT_EQ(s, "<<aXbc>");
    // Inserts the 7 characters into themselves at 2, giving 14; the source must be read before the
    // tail is shifted over it.
    EXPECT_EQ(s.Insert(2, s.GetString()), 14);
    EXPECT_EQ(s, "<<<<aXbc>aXbc>");
    CString d("abcdef");
    EXPECT_EQ(d.Delete(1), 5);
    EXPECT_EQ(d, "acdef");
    // The count is cut to the 3 characters left from index 2.
    EXPECT_EQ(d.Delete(2, 100), 2);
    EXPECT_EQ(d, "ac");
    // A start past the end deletes nothing and returns the length unchanged. The next call shows a
    // negative start treated as 0, and the last one a negative count that deletes nothing.
    EXPECT_EQ(d.Delete(5, 1), 2);
    EXPECT_EQ(d.Delete(-1, 1), 1);
    EXPECT_EQ(d, "c");
    EXPECT_EQ(d.Delete(0, -1), 1);
}

TEST(CString, Trim) {
    CString s(" \t\r\n abc \t\n");
    // Trimming changes the string it is called on, so the first two calls work on copies and leave
    // s whole for the third.
    EXPECT_EQ(CString(s).TrimLeft(), "abc \t\n");
    EXPECT_EQ(CString(s).TrimRight(), " \t\r\n abc");
    EXPECT_EQ(s.Trim(), "abc");
    EXPECT_EQ(CString("   ").Trim(), "");
    EXPECT_EQ(CString("").Trim(), "");
    EXPECT_EQ(CString("xxaxx").Trim('x'), "a");
    EXPECT_EQ(CString("xxaxx").TrimLeft('x'), "axx");
    EXPECT_EQ(CString("xxaxx").TrimRight('x'), "xxa");
    // The argument is a set of characters, not a sequence: '-' and '=' go in whatever order they
    // stand.
    EXPECT_EQ(CString("-=a=-").Trim("=-"), "a");
    EXPECT_EQ(CString("-=a=-").TrimLeft("=-"), "a=-");
    EXPECT_EQ(CString("-=a=-").TrimRight("=-"), "-=a");
    EXPECT_EQ(CString("abc").Trim(""), "abc");
}

TEST(CStringGbk, TrimKeepsTrailBytes) {
    // The bytes are 9C 5C 5C 5C. Trimming must stop after two of them; taking the third would
    // leave half a character.
    EXPECT_EQ(CString("淺\\\\").TrimRight('\\'), "淺");
    EXPECT_EQ(CString("\\淺").Trim('\\'), "淺");
    EXPECT_EQ(CString("稟AA").TrimRight('A'), "稟");
    EXPECT_EQ(CString("稟AA").TrimRight("A"), "稟");
    EXPECT_EQ(CString("碼 ").Trim(), "碼");
    // A double-byte character in the set is matched as a whole.
    EXPECT_EQ(CString("表表x表").Trim("表"), "x");
    EXPECT_EQ(CString("  表  ").Trim(), "表");
}

TEST(CStringGbk, MakeUpperLowerLeaveTrailBytes) {
    CString s("abc碼稟XyZ");  // 碼 = B4 61 ('a'), 稟 = B7 41 ('A')
    EXPECT_EQ(CString(s).MakeUpper(), "ABC碼稟XYZ");
    EXPECT_EQ(CString(s).MakeLower(), "abc碼稟xyz");
    // Folding the trail byte would turn B4 61 into B4 41, a different character, so the raw bytes
    // are compared.
    EXPECT_EQ(Bytes(CString("碼").MakeUpper()), "\xb4\x61");
    EXPECT_EQ(Bytes(CString("稟").MakeLower()), "\xb7\x41");
}

TEST(CStringGbk, MakeReverse) {
    EXPECT_EQ(CString("abc").MakeReverse(), "cba");
    EXPECT_EQ(CString("").MakeReverse(), "");
    // Characters are reversed, not bytes: each pair keeps its lead byte in front.
    EXPECT_EQ(CString("a表b淺").MakeReverse(), "淺b表a");
    EXPECT_EQ(CString("表").MakeReverse(), "表");
}

// ---- spans and tokens -----------------------------------------------------------------------

TEST(CString, Span) {
    EXPECT_EQ(CString("123abc").SpanIncluding("0123456789"), "123");
    EXPECT_EQ(CString("abc").SpanIncluding("0123456789"), "");
    EXPECT_EQ(CString("abc;def").SpanExcluding(";,"), "abc");
    EXPECT_EQ(CString("abc").SpanExcluding(";"), "abc");
    // The span ends at byte 2, the real backslash, not at the 5C inside 淺.
    EXPECT_EQ(CString("淺\\x").SpanExcluding("\\"), "淺");
    EXPECT_EQ(CString("表表x").SpanIncluding("表"), "表表");
}

TEST(CString, Tokenize) {
    CString s("%First Second#Third");
    int pos = 0;
    CString tok = s.Tokenize("% #", pos);
    EXPECT_EQ(tok, "First");
    // The position is left just behind the delimiter that ended the token: '%' at 0, "First" at 1
    // to 5, the space at 6, hence 7.
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(s.Tokenize("% #", pos), "Second");
    EXPECT_EQ(s.Tokenize("% #", pos), "Third");
    EXPECT_EQ(s.Tokenize("% #", pos), "");
    // The end is told by -1 in the position, not by the empty text alone.
    EXPECT_EQ(pos, -1);

    // Empty fields are skipped.
    CString csv(",,a,,b,");
    pos = 0;
    std::vector<std::string> parts;
    // The position turns -1 with the call that finds no token; "b" comes back with it still valid,
    // so the loop takes it before it stops.
    for (CString t = csv.Tokenize(",", pos); pos != -1; t = csv.Tokenize(",", pos)) parts.push_back(Bytes(t));
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));

    pos = 0;
    EXPECT_EQ(CString("").Tokenize(",", pos), "");
    EXPECT_EQ(pos, -1);
    pos = 0;
    // A text of nothing but delimiters ends like an empty one, with no token at all.
    EXPECT_EQ(CString(",,,").Tokenize(",", pos), "");
    EXPECT_EQ(pos, -1);

    // Delimiters that are trail bytes of a character do not split it.
    CString path("淺\\乗\\x");
    pos = 0;
    EXPECT_EQ(path.Tokenize("\\", pos), "淺");
    EXPECT_EQ(path.Tokenize("\\", pos), "乗");
    EXPECT_EQ(path.Tokenize("\\", pos), "x");
    EXPECT_EQ(path.Tokenize("\\", pos), "");
    EXPECT_EQ(pos, -1);
}

// ---- formatting -----------------------------------------------------------------------------

TEST(CString, Format) {
    CString s;
    s.Format("%d-%s-%c-%.2f", 42, "x", 'y', 1.5);
    EXPECT_EQ(s, "42-x-y-1.50");
    s.Format("%05d|%-3s|", 7, "a");
    EXPECT_EQ(s, "00007|a  |");
    s.Format("no args");
    EXPECT_EQ(s, "no args");
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
    // CString and std::string arguments go in as text.
    CString name("表格");
    s.Format("[%s][%s]", name, std::string("std"));
    EXPECT_EQ(s, "[表格][std]");
    // MSVC size prefixes.
    s.Format("%I64d %I64u %I64x %Id %I32d", static_cast<LONGLONG>(-5000000000LL), 5000000000ULL,
             0x123456789ULL, static_cast<INT_PTR>(-3), 7);
    // The first two values need more than 32 bits and would come out cut if the I64 prefix were
    // not honoured; the third is printed in hexadecimal.
    EXPECT_EQ(s, "-5000000000 5000000000 123456789 -3 7");
    s.Format("100%%");
    EXPECT_EQ(s, "100%");
}

TEST(CString, FormatLongOutput) {
    std::string big(5000, 'q');
    CString s;
    s.Format("<%s>%d", big.c_str(), 12345);
    // 1 + 5000 + 1 + 5 characters: long output must be neither cut nor miscounted.
    ASSERT_EQ(s.GetLength(), 5007);
    EXPECT_EQ(s.Left(3), "<qq");
    EXPECT_EQ(s.Right(6), ">12345");
    // Left-justified in a field of 20000, so the digit comes first and the bar at index 20000.
    s.Format("%-20000d|", 1);
    EXPECT_EQ(s.GetLength(), 20001);
    EXPECT_EQ(s[0], '1');
    EXPECT_EQ(s[20000], '|');
    s.AppendFormat("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 25001);
}

TEST(CString, FormatWithItselfAsArgument) {
    CString s("abc");
    // Both arguments refer to the text being replaced, so the result has to be finished before the
    // old buffer is let go.
    s.Format("%s-%s", s, s.GetString());
    EXPECT_EQ(s, "abc-abc");
    s.AppendFormat("+%s", s);
    EXPECT_EQ(s, "abc-abc+abc-abc");
    CString big(std::string(3000, 'z'));
    big.Format("%s!", big);
    EXPECT_EQ(big.GetLength(), 3001);
    EXPECT_EQ(big.Right(2), "z!");
}

TEST(CString, AppendFormatAndFormatV) {
    CString s("x=");
    s.AppendFormat("%d", 5);
    s.AppendFormat(", y=%s", "t");
    EXPECT_EQ(s, "x=5, y=t");
    // The variadic lambda is there to produce a real va_list, which FormatV takes in place of
    // arguments.
    auto viaV = [](const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        CString r;
        r.FormatV(fmt, args);
        va_end(args);
        return r;
    };
    EXPECT_EQ(viaV("%s:%d", "k", 9), "k:9");
}

// ---- buffers --------------------------------------------------------------------------------

TEST(CString, GetBufferReleaseBuffer) {
    CString s;
    char* p = s.GetBuffer(260);
    ASSERT_NE(p, nullptr);
    std::strcpy(p, "C:\\temp");
    // Text written through the pointer becomes the string's only here: with no length given, it is
    // measured up to the NUL.
    s.ReleaseBuffer();
    EXPECT_EQ(s, "C:\\temp");
    EXPECT_EQ(s.GetLength(), 7);

    // Keeps the current contents and honours an explicit length.
    p = s.GetBuffer(100);
    EXPECT_STREQ(p, "C:\\temp");
    p[2] = 'X';
    // The buffer holds "C:Xtemp" at this point; the explicit length cuts it to three characters
    // without needing a NUL.
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, "C:X");

    // A buffer of exactly the requested size plus the terminator.
    p = s.GetBuffer(4);
    // Five bytes: the four characters asked for and the literal's own terminator, for which the
    // buffer must have room.
    std::memcpy(p, "abcd", 5);
    s.ReleaseBuffer();
    EXPECT_EQ(s, "abcd");

    // GetBuffer() without size and in-place edits.
    p = s.GetBuffer();
    p[0] = 'A';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "Abcd");

    // A smaller request than the length keeps everything.
    p = s.GetBuffer(1);
    s.ReleaseBuffer();
    EXPECT_EQ(s, "Abcd");

    // Shortening through a NUL.
    p = s.GetBuffer(0);
    // The next release measures up to this NUL and so drops "cd" along with the overwritten 'b'.
    p[1] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "A");

    CString t;
    // The length is 3 at once, before anything is written and before the release.
    p = t.GetBufferSetLength(3);
    p[0] = 'x';
    p[1] = 'y';
    p[2] = 'z';
    EXPECT_EQ(t.GetLength(), 3);
    t.ReleaseBuffer();
    EXPECT_EQ(t, "xyz");
    t.Truncate(1);
    EXPECT_EQ(t, "x");
}

// ---- CStringArray ---------------------------------------------------------------------------

TEST(CStringArray, Basics) {
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add("a"), 0);
    EXPECT_EQ(a.Add(CString("b")), 1);
    CString c("c");
    EXPECT_EQ(a.Add(c), 2);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetUpperBound(), 2);
    EXPECT_EQ(a[1], "b");
    EXPECT_EQ(a.GetAt(2), "c");
    a.SetAt(0, "A");
    a.ElementAt(1) = "B";
    a[2] += "!";
    EXPECT_EQ(a[0], "A");
    EXPECT_EQ(a[1], "B");
    EXPECT_EQ(a[2], "c!");

    a.InsertAt(1, "x", 2);
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[1], "x");
    EXPECT_EQ(a[2], "x");
    EXPECT_EQ(a[3], "B");
    a.RemoveAt(1, 2);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[1], "B");
    a.RemoveAt(0);
    EXPECT_EQ(a[0], "B");
    // The array has 2 entries here, so inserting at 4 grows it to 5 and fills 2 and 3 with empty
    // strings.
    a.InsertAt(4, "far");
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[3], "");
    EXPECT_EQ(a[4], "far");

    CStringArray b;
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 5);
    // Append returns the index of the first entry added, which is the old size.
    EXPECT_EQ(b.Append(a), 5);
    EXPECT_EQ(b.GetSize(), 10);
    EXPECT_EQ(b[9], "far");
    // The source grows as it is read, so only the 10 entries it had at the start may be copied.
    EXPECT_EQ(b.Append(b), 10);
    EXPECT_EQ(b.GetSize(), 20);
    b.InsertAt(0, &a);
    EXPECT_EQ(b.GetSize(), 25);
    // Keeps the first two entries, "B" and "c!", which the insertion at 0 had put in front.
    b.SetSize(2);
    EXPECT_EQ(b.GetSize(), 2);
    b.SetSize(4);
    EXPECT_EQ(b[3], "");
    // Setting index 6 of a 4-entry array grows it to 7, with 4 and 5 left empty.
    b.SetAtGrow(6, "g");
    EXPECT_EQ(b.GetSize(), 7);
    int n = 0;
    for (const CString& s : b) n += s.GetLength();
    EXPECT_EQ(n, 4);  // "B" "c!" "" "" "" "" "g"
    b.RemoveAll();
    EXPECT_TRUE(b.IsEmpty());
}

}  // namespace

// The module's small helpers: MD5, the regular expressions, the list rule, encoding, and the
// HTTP client against the local services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/codepage.h"
#include "poster/http_get.h"
#include "poster/md5_string.h"
#include "poster/poster_text.h"
#include "poster/text_regexp.h"

namespace {

using poster::THttpGet;
using poster::TTextRegExp;
using services::ScriptedReply;

// Pins the exact output of the text helpers, mostly as tables of input and expected result, and
// then runs THttpGet against a local server whose replies are scripted by path and whose received
// requests are read back. Two of the classes carry state from call to call: TTextRegExp its last
// match and limit flag, THttpGet its cookies, settings and last status. The order of calls inside
// a test therefore matters. Chinese literals stand for their code page 936 bytes.
TEST(PosterMd5, UpperCaseHexOfTheBytes) {
    EXPECT_EQ(poster::MD5String(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(poster::MD5String("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(poster::MD5String("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(PosterRegExp, FirstMatchOnlyCaseBlindMultiLine) {
    TTextRegExp re;
    // Only the first match is replaced: the CR goes, both LFs stay.
    EXPECT_EQ(re.Replace("[\\n\\r]", "a\r\nb\nc", ""), "a\nb\nc");
    // The result is 1 although three numbers would match, as the search ends at the first.
    // Match(0) is the whole match, and a group the pattern does not have reads as empty.
    EXPECT_EQ(re.Execute("\\d+", "x 12 y 34 z 56"), 1);
    EXPECT_EQ(re.Match(0), "12");
    EXPECT_EQ(re.Match(1), "");
    EXPECT_TRUE(re.Test("<b>(.*?)</b>", "<B>bold</B>"));
    EXPECT_EQ(re.Replace("<b>(.*?)</b>", "x<B>bold</B>y", "[b]$1[/b]"), "x[b]bold[/b]y");
    // "^" and "$" at every line break; "." stops at CR and LF.
    EXPECT_EQ(re.ReplaceMatch("^ok id=(\\d+)$", "<html>\r\nok id=42\r\n</html>", "$1"), "42");
    EXPECT_FALSE(re.Test("a.b", "a\rb"));
    EXPECT_FALSE(re.Test("a.b", "a\nb"));
    // Code page 936 text in pattern and subject, group boundaries on whole characters.
    const std::string city = "北京(\\d+)号";
    EXPECT_EQ(re.ReplaceMatch(city, "地址：北京12号楼", "<$1>"), "<12>");
    // Each character is two bytes in code page 936; the match has to start on a character's first
    // byte, or 北 would be cut in half.
    EXPECT_EQ(re.Replace("(京)", "北京", "[$1]"), "北[京]");
}

TEST(PosterRegExp, ReplacementSyntax) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* expected;
    };
    // In "abcd" the match "bc" has "a" before it and "d" after it, which is what "$`" and "$'"
    // insert. A pattern that does not match returns the text unchanged.
    const Case cases[] = {
        {"(b)(c)", "abcd", "[$2$1]", "a[cb]d"},
        {"bc", "abcd", "<$&>", "a<bc>d"},
        {"bc", "abcd", "$$", "a$d"},
        {"bc", "abcd", "($`)", "a(a)d"},
        {"bc", "abcd", "($')", "a(d)d"},
        {"(b)", "abcd", "$10", "ab0cd"},   // one group: "$1" then "0"
        {"(b)", "abcd", "$2", "a$2cd"},    // no such group: as written
        {"(x)?b", "abcd", "[$1]", "a[]cd"},  // a group that took no part
        {"zz", "abcd", "$1", "abcd"},
    };
    TTextRegExp re;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        EXPECT_EQ(re.Replace(c.pattern, c.text, c.replacement), c.expected);
    }
}

TEST(PosterRegExp, LimitsStopRunawayPatternsAndBadPatternsRaise) {
    TTextRegExp re;
    re.SetLimits(10000, 1000);
    // The 40 letters can be divided among the repeats of (a+)+ in 2^39 ways, and the final "!"
    // makes every one of them fail, so plain backtracking would practically never end.
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_FALSE(re.Test("^(a+)+$", subject));
    // Test answers false both for no match and for giving up; only this flag tells the two apart.
    EXPECT_TRUE(re.LimitReached());
    EXPECT_TRUE(re.Test("a+", subject));
    // The flag describes the latest call only, so a search that stays within the limits clears it.
    EXPECT_FALSE(re.LimitReached());
    EXPECT_THROW(re.Test("(unclosed", "x"), poster::RegExpError);
}

TEST(PosterText, DelimitedListRule) {
    struct Case {
        const char* text;
        char delimiter;
        std::vector<std::string> items;
    };
    // Blanks and tabs separate items as the delimiter does, so "a,b c" gives three. Quotes keep
    // separators inside an item, a doubled quote is one quote, and a closing quote ends the item
    // even without a delimiter. A trailing delimiter adds an empty item, while an empty text gives
    // none.
    const Case cases[] = {
        {"a,b c", ',', {"a", "b", "c"}},
        {"  a , b", ',', {"a", "b"}},
        {"\"x, y\",z", ',', {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        {"\"q\"rest,z", ',', {"q", "rest", "z"}},
        {"a,", ',', {"a", ""}},
        {"a,,b", ',', {"a", "", "b"}},
        {"", ',', {}},
        {"1=北京&2=上海", '&', {"1=北京", "2=上海"}},
        {"x\ty", '$', {"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(poster::SplitDelimited(c.text, c.delimiter), c.items);
    }
}

TEST(PosterText, EncodingAndNumbers) {
    // A blank becomes "%20", not "+", and a real plus is escaped too, so the two cannot be
    // confused.
    EXPECT_EQ(poster::PercentEncode("a&b=c d%+"), "a%26b%3Dc%20d%25%2B");
    EXPECT_EQ(poster::PercentEncode("\xD6\xD0"), "%D6%D0");
    EXPECT_EQ(poster::ReplaceAllNoCase("x$URL$y$url$", "$url$", "U"), "xUyU");
    EXPECT_EQ(poster::ParseIntOr("12", 0), 12);
    // The whole text has to be a number: "12a" gives the fallback, not 12.
    EXPECT_EQ(poster::ParseIntOr("12a", -1), -1);
    EXPECT_EQ(poster::ParseIntOr("", -1), -1);
    // Each fallback is the opposite of the expected value, so a result that came from the fallback
    // would fail.
    EXPECT_TRUE(poster::ParseBool("TRUE", false));
    EXPECT_FALSE(poster::ParseBool("false", true));
    EXPECT_TRUE(poster::ParseBool("2", false));
    EXPECT_FALSE(poster::ParseBool("0", true));
    // Every line is a field, cut at its first "=": "b=x&y=z" is the field b with the value
    // "x&y=z", whose signs are then escaped. Empty lines are skipped, and "c" without "=" goes out
    // as a bare name.
    EXPECT_EQ(THttpGet::EncodeForm("a=1 2\r\nb=x&y=z\n\nc", false), "a=1%202&b=x%26y%3Dz&c");
    // A value's own line breaks stay inside its field.
    EXPECT_EQ(THttpGet::EncodeForm("body=l1" + THttpGet::ValueCr() + THttpGet::ValueLf() + "l2\r\nt=x", false),
              "body=l1%0D%0Al2&t=x");
    // The flag selects the bytes that are escaped: three for 中 in UTF-8, two in code page 936.
    EXPECT_EQ(THttpGet::EncodeForm("t=中", true), "t=%E4%B8%AD");
    EXPECT_EQ(THttpGet::EncodeForm("t=中", false), "t=%D6%D0");
}

class PosterHttpTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so no test talks to a server that did
    // not start.
    void SetUp() override { ASSERT_TRUE(services_.Started()); }
    std::string Url(const std::string& path) const { return services_.BaseUrl() + path; }
    services::TestControls& Controls() { return services_.server().Controls(); }

    services::testing::ScopedServices services_;
};

TEST_F(PosterHttpTest, CookiesAndRefererCarryAndRedirectsAreNotFollowed) {
    ScriptedReply login = ScriptedReply::Of(302, "moved");
    // One reply carries both the cookie and the redirect, so the cookie must be kept although Get
    // returns nothing for it.
    login.headers = {{"Set-Cookie", "sess=s1; Path=/"}, {"Location", "/elsewhere"}};
    Controls().Script("/login", login, 1);
    Controls().Script("/page", ScriptedReply::Of(200, "page"));

    THttpGet http;
    http.SetUserAgent("agent/1");
    http.SetReferer("http://from.example/");
    EXPECT_EQ(http.Get(Url("/login")), "");  // a 3xx is an error: Get gives nothing
    EXPECT_EQ(http.LastStatus(), 302);
    EXPECT_EQ(http.Get(Url("/page")), "page");
    // A second client shares nothing with the first: its request, seen[1], has no cookie and the
    // default agent.
    THttpGet other;
    other.Get(Url("/page"));

    const auto seen = Controls().Requests("/page");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("Cookie"), "sess=s1");
    EXPECT_EQ(seen[0].Header("Referer"), "http://from.example/");
    EXPECT_EQ(seen[0].Header("User-Agent"), "agent/1");
    EXPECT_EQ(seen[1].Header("Cookie"), "");
    EXPECT_EQ(seen[1].Header("User-Agent"), THttpGet::kDefaultUserAgent);
    EXPECT_EQ(Controls().Hits("/elsewhere"), 0);
}

TEST_F(PosterHttpTest, ErrorRepliesPostsAndStreams) {
    Controls().Script("/fail", ScriptedReply::Of(500, "error: maintenance"));
    THttpGet http;
    // An error reply's body is returned by Post and GetStream, while Get on the same address gives
    // an empty text.
    EXPECT_EQ(http.Post(Url("/fail"), "a=1\r\nb=2"), "error: maintenance");
    EXPECT_EQ(http.LastStatus(), 500);
    const auto posted = Controls().Requests("/fail");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].body, "a=1&b=2");
    EXPECT_EQ(posted[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(http.Get(Url("/fail")), "");
    std::string stream;
    http.GetStream(Url("/fail"), stream);
    EXPECT_EQ(stream, "error: maintenance");

    // UTF-8 mode: fields go out as UTF-8, the reply comes back as 936.
    Controls().Script("/utf8", ScriptedReply::Of(200, platform::Cp936ToUtf8("好")));
    // Switches the client already in use, so the mode applies to its later requests. The server
    // answers in UTF-8 and the expected literal is code page 936, so equality shows the
    // conversion.
    http.SetUtf8(true);
    EXPECT_EQ(http.Post(Url("/utf8"), "t=中"), "好");
    EXPECT_EQ(Controls().Requests("/utf8")[0].body, "t=%E4%B8%AD");
}

TEST_F(PosterHttpTest, AStalledServerGivesAnEmptyReply) {
    ScriptedReply stall = ScriptedReply::Of(200, "late");
    // Ten minutes, far beyond the read timeout set below, so only the timeout can end these calls.
    stall.delayBeforeHeadersMs = 600000;
    Controls().Script("/stall", stall);
    THttpGet http;
    http.SetReadTimeout(150);
    EXPECT_EQ(http.Get(Url("/stall")), "");
    EXPECT_EQ(http.Post(Url("/stall"), "a=1"), "");
    // No reply arrived, so the status is 0.
    EXPECT_EQ(http.LastStatus(), 0);
}

}  // namespace

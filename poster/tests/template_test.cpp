// Template expansion: variables, calls in rounds, markers, and texts that once never ended.
#include <gtest/gtest.h>

#include "poster/md5_string.h"
#include "poster/testing/site_fixture.h"

namespace {

using poster::testing::SiteOnScript;

const char* const kScript =
    "<?xml version=\"1.0\"?>\n"
    "<demo url=\"http://site.example\" encoding=\"GBK\">"
    "<var><greeting>hello $username$</greeting><digest>$md5{abc}$</digest><empty></empty></var>"
    "<function><pick type=\"pattern\" para=\"code=1234;\">\\d+</pick></function>"
    "</demo>";

TEST(PosterTemplate, ExpansionTable) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const std::string abc = poster::MD5String("abc");
    const Case cases[] = {
        {"plain text", "plain text"},
        {"$username$|$PASSWORD$|$email$", "aaaaaaaa|AAAAAAAA|aaaaaaaa@aaaaaa.com"},
        {"$url$/x?t=$unixtime$", "http://site.example/x?t=1700000000"},
        {"$randomchar$", "aaaaaaaa"},
        {"$md5{abc}$", abc},
        {"$md5{$lcase{ABC}$}$", abc},
        {"$LCASE{ABC}$ $ucase{abc}$", "abc ABC"},
        {"$random{a,b c}$", "a"},
        {"$var{greeting}$/$var{digest}$", "hello aaaaaaaa/" + abc},
        {"[$function{pick}$]", "[1234]"},
        {"a$b", "a$b"},
        {"a$$b", "a$$b"},
        {"price $5", "price $5"},
        {"x ^ y", "x ^ y"},
        {"$md5{abc}", "$md5{abc}"},
        {"$md5{abc", "^md5{abc"},
        {"x $5 {y", "x ^5 {y"},
        {"\"quoted\" rest", "quoted rest"},
        {"a\tb", "ab"},
        {"$sleep{x}$done", "done"},
        // These once went round for ever.
        {"$foo{x}$", "$foo{x}$"},
        {"$var{undefined}$", "$var{undefined}$"},
        {"$var{empty}$!", "$var{empty}$!"},
        {"a $x}b c", "a $x}b c"},
        {"$md5{}$", "$md5{}$"},
        {"x}$ and $y}z$", "x}$ and $y}z$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SiteOnScript s(kScript);
        EXPECT_EQ(s.site->ExpandVariables(c.text), c.expected);
    }
}

TEST(PosterTemplate, SleepsAreBoundedAndCounted) {
    SiteOnScript s(kScript);
    s.site->ExpandVariables("$sleep{x}$$sleep{5}$$sleep{99}$$sleep{0}$");
    EXPECT_EQ(s.sleeps, (std::vector<int>{1, 5, 20, 1}));
}

TEST(PosterTemplate, ANamelessBraceGroupAtTheEndIsAnError) {
    SiteOnScript s(kScript);
    EXPECT_THROW(s.site->ExpandVariables("x ${y}"), poster::SiteError);
    // The site object is still usable afterwards.
    EXPECT_EQ(s.site->ExpandVariables("$lcase{OK}$"), "ok");
}

TEST(PosterTemplate, DocumentAndUserValuesAreTextNotTemplate) {
    SiteOnScript s(kScript);
    poster::TUserInfo user;
    user.company = "Co $md5{x}$";
    user.phone = "555";
    user.name = "N^1";
    s.site->SetUserInfo(user);
    s.site->Documents().Add(7, "T $phone$ ^ $sleep{20}$", "\"Quoted\" first\tsecond $foo{x}$ } end");
    EXPECT_EQ(s.site->ExpandVariables("$title$"), "T $phone$ ^ $sleep{20}$");
    EXPECT_EQ(s.site->ExpandVariables("$body$"), "\"Quoted\" first\tsecond $foo{x}$ } end");
    EXPECT_EQ(s.site->ExpandVariables("$company$/$name$/$phone$/$id$"), "Co $md5{x}$/N^1/555/7");
    EXPECT_TRUE(s.sleeps.empty());
    // Without a document the guarded pair stands in.
    SiteOnScript empty(kScript);
    EXPECT_EQ(empty.site->ExpandVariables("$title$|$body$"), "Input title error.|Input body error.");
}

TEST(PosterTemplate, ValueLineBreaksCanStayMarked) {
    SiteOnScript s(kScript);
    s.site->Documents().Add(1, "t", "l1<br>l2");
    EXPECT_EQ(s.site->ExpandVariables("body=$body$"), "body=l1\r\nl2");
    EXPECT_EQ(s.site->ExpandVariables("body=$body$\nx=1", true),
              "body=l1" + poster::THttpGet::ValueCr() + poster::THttpGet::ValueLf() + "l2\nx=1");
}

TEST(PosterTemplate, DocumentConversionConvertsEveryOccurrence) {
    const std::string plain = std::string(kScript);
    SiteOnScript s(plain);
    EXPECT_EQ(s.site->ConvertDocumentText("a&nbsp;b&nbsp;c<br>d<BR/>e<p>f</p>AT&T <b>x</b><!-- c --> &lt;i&gt;"),
              "a b c\r\nd\r\ne\r\nfATT x ");
    SiteOnScript ubb("<?xml version=\"1.0\"?><d url=\"u\" encoding=\"x\" ubb=\"1\"/>");
    EXPECT_EQ(ubb.site->ConvertDocumentText("<b>one</b> and <B>two</B> <a href=\"http://h/\">h</a>"),
              "[b]one[/b] and [b]two[/b] [url=http://h/]h[/url]");
    SiteOnScript html("<?xml version=\"1.0\"?><d url=\"u\" encoding=\"x\" html=\"1\"/>");
    EXPECT_EQ(html.site->ConvertDocumentText("[b]one[/b] [i]two[/i] [url=http://h/]h[/url]"),
              "<b>one</b> <i>two</i> <a href=\"http://h/\" target=\"_blank\">h</a>");
}

}  // namespace

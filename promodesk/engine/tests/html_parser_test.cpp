// The page analyser's answers on fixture pages: texts, metas, the derived scores, links inside
// and outside a site, the result pages' numbers; GBK and UTF-8 pages alike.
#include <gtest/gtest.h>

#include <string>

#include "promodesk/engine/html_parser.h"

namespace promodesk {
namespace {

// The charset argument only labels the page; nothing here converts the bytes. Head and body must
// already be in the encoding named, so UTF-8 text goes in through U8 together with "utf-8".
std::string Page(const std::string& head, const std::string& body, const char* charset = "gb2312") {
    return std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset + "\">" +
           head + "</head><body>" + body + "</body></html>";
}
// A u8 literal has char8_t elements, which std::string does not accept, so the pointer is
// reinterpreted and the UTF-8 bytes are copied unchanged up to the first zero byte.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(HtmlParser, TextsAndMetasOfGbkAndUtf8Pages) {
    const std::string head = "<title>  中文 标题 </title><meta name=\"KEYWORDS\" content=\"营销,推广,网站\">"
                             "<meta name=\"description\" content=\"一个站点,其二\"><style>p{color:red}</style>";
    const std::string body = "<p>正文<script>var x = '脚本';</script>第二段</p>";
    const std::string u8head =
        U8(u8"<title>  中文 标题 </title><meta name=\"KEYWORDS\" content=\"营销,推广,网站\">"
           u8"<meta name=\"description\" content=\"一个站点,其二\"><style>p{color:red}</style>");
    const std::string u8body = U8(u8"<p>正文<script>var x = '脚本';</script>第二段</p>");
    // The same content three ways: the plain literals labelled gb2312, UTF-8 named by the
    // http-equiv meta, and UTF-8 named by the short charset meta. All are compared with the same
    // plain literals below, so the parser's answers must come out in one encoding whatever the
    // page used.
    const std::string pages[] = {
        Page(head, body),
        Page(u8head, u8body, "utf-8"),
        "<html><head><meta charset=\"UTF-8\">" + u8head + "</head><body>" + u8body + "</body></html>",
    };
    for (const std::string& page : pages) {
        THtmlParser parser(page);
        // Outer spaces go and the inner one stays, which gives the 9 bytes that the title score
        // below counts. That score, 4.4 + 4.5 = 8.9, is expected as 8: the fraction is dropped,
        // not rounded.
        EXPECT_EQ(parser.GetTitle(), "中文 标题");
        EXPECT_EQ(parser.GetMetaKeywords(1), "营销,推广,网站");
        EXPECT_EQ(parser.GetMetaKeywords(0), "营销");
        EXPECT_EQ(parser.GetMetaDescription(), "一个站点");
        EXPECT_EQ(parser.GetBodyText(), "正文第二段");  // scripts and styles add nothing
        // 4 bytes of first keyword per 10 bytes of body (code page 936), in ten-thousandths.
        EXPECT_EQ(parser.GetKeywordDensity(), 3636);
        // (description 8 + keywords 14) * 0.2 + title 9 * 0.5
        EXPECT_EQ(parser.GetTitleMetaScore(), 8);
    }
}

TEST(HtmlParser, MetasAndScoresAtTheirEdges) {
    struct Case {
        const char* name;
        std::string page;
        std::string first, whole;
        // Bytes of the first keyword * 10000 / (bytes of body text + 1), in whole numbers.
        // "single" over "abcd" gives 60000 / 5 = 12000, and the two-byte "ab" over an empty body
        // gives 20000 / 1, so the extra one avoids a division by zero and the result can pass
        // 10000. An overlong first keyword reads as empty and so scores 0, though the whole
        // content is still returned.
        int density;
    } cases[] = {
        {"no keywords", Page("", "<p>text</p>"), "", "", 0},
        {"no comma", Page("<meta name=keywords content=\"single\">", "<p>abcd</p>"), "single", "single", 6 * 10000 / 5},
        {"no body text", Page("<meta name=keywords content=\"ab,c\">", ""), "ab", "ab,c", 2 * 10000},
        {"first part too long", Page("<meta name=keywords content=\"" + std::string(1024, 'k') + ",b\">", ""), "",
         std::string(1024, 'k') + ",b", 0},
        {"empty content", Page("<meta name=keywords content=\"\">", ""), "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THtmlParser parser(c.page);
        EXPECT_EQ(parser.GetMetaKeywords(0), c.first);
        EXPECT_EQ(parser.GetMetaKeywords(1), c.whole);
        EXPECT_EQ(parser.GetKeywordDensity(), c.density);
    }
}

TEST(HtmlParser, CountsLinksInsideAndOutsideASite) {
    const std::string links =
        "<a href=\"HTTP://OTHER.cn/a\">o1</a>"         // outer: hrefs are read in lower case
        "<a href=\"https://other.cn/b\">o2</a>"        // outer only, though it holds "/" and "."
        "<a href=\"http://www.mysite.com/x\">i1</a>"   // names the site
        "<a href=\"http://mysite.com\">i2</a>"
        "<a href=\"news/1.html\">i3</a>"               // relative link to a file
        "<a href=\"/about\">none</a>"                  // relative, no dot
        "<a href=\"page.html\">none</a>"               // relative, no slash
        "<a name=\"anchor\">none</a>"                  // no href
        "<a href=\"javascript:void(0)\">none</a>";
    THtmlParser parser(Page("", links));
    for (const char* site : {"http://www.mysite.com", "https://mysite.com", "WWW.MySite.com", "mysite.com"}) {
        SCOPED_TRACE(site);
        EXPECT_EQ(parser.CountOuterLinks(site), 2);
        EXPECT_EQ(parser.CountInnerLinks(site), 3);
    }
}

// Lowering the case byte by byte would turn the second byte 0x41 into 0x61, a different character,
// and the inner link would be missed. The page is UTF-8 while the site is in code page 936, so the
// match also depends on the page's text being converted first.
TEST(HtmlParser, SiteWithTwoByteCharactersFindsItsLinks) {
    // The second byte of this character in code page 936 is an upper-case ASCII letter.
    const std::string site = "http://www.\x81\x41.cn";
    const std::string page = U8(u8"<html><head><meta charset=utf-8></head><body><a href=\"http://www.丄.cn/a.html\">a</a>"
                                u8"<a href=\"http://other.cn/\">b</a></body></html>");
    THtmlParser parser(page);
    EXPECT_EQ(parser.CountInnerLinks(site), 1);
    EXPECT_EQ(parser.CountOuterLinks(site), 1);
}

TEST(HtmlParser, ReadsTheNumbersResultPagesPrint) {
    struct Case {
        const char* name;
        std::string body;
        // The two baidu answers differ on purpose: a count marked 约 ("about") is read as 1234 by
        // the general count but as 0 for the URL, and a "not found" notice in strong text also
        // makes the URL answer 0 although the span says 3.
        int strong, baidu, baiduUrl;
    } cases[] = {
        {"about", "<span>百度为您找到相关结果约1,234个</span>", 0, 1234, 0},
        {"exact", "<span>百度为您找到相关结果56个</span><strong>找到相关结果数 7,890 篇</strong>", 7890, 56, 56},
        {"not found", "<strong>抱歉，没有找到该URL</strong><span>百度为您找到相关结果3个</span>", 0, 3, 0},
        {"prefix later in text", "<span>共 百度为您找到相关结果3个</span>", 0, 0, 0},
        {"no number", "<span>百度为您找到相关结果</span><strong>找到相关结果数</strong>", 0, 0, 0},
        {"empty page", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THtmlParser parser(Page("", c.body));
        EXPECT_EQ(parser.GetStrongResultCount(), c.strong);
        EXPECT_EQ(parser.GetBaiduResultCount(), c.baidu);
        EXPECT_EQ(parser.GetBaiduUrlInclusion("http://a.cn/"), c.baiduUrl);
    }
    // Leading blanks and a sign are accepted, commas are skipped, and reading stops at the first
    // other character. Text that does not start with a number gives 0, and a value too large for
    // an int is held at its maximum.
    struct Number {
        const char* text;
        int value;
    } numbers[] = {{" 1,234,567 条", 1234567}, {"-12", -12}, {"+3x", 3}, {"约 5", 0}, {"", 0}, {"99999999999", 0x7fffffff}};
    for (const auto& n : numbers) EXPECT_EQ(THtmlParser::PageNumber(n.text), n.value) << n.text;
}

TEST(HtmlParser, TextBesideABoldWord) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    } cases[] = {
        {"host and date", "<div><b>mysite.com</b> 2012-5-6 </div>", "2012-5-6"},
        {"no space", "<div><b>mysite.com</b></div>", "mysite.com"},
        {"not there", "<div><b>other</b> 1</div>", ""},
        {"first bold only", "<p><b>mysite.com/a</b> one</p><p><b>mysite.com/b</b> two</p>", "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(THtmlParser(Page("", c.body)).GetBoldParentText("mysite.com"), c.text);
    }
}

TEST(HtmlParser, MalformedPagesAnswerEmpty) {
    // In turn: an empty page, bytes that are no markup, a tag cut off inside an attribute, and a
    // title never closed.
    for (const std::string& page : {std::string(), std::string("\x01\x02\xff garbage"), std::string("<html><body><div><a href"),
                                   std::string("<title>x")}) {
        THtmlParser parser(page);
        EXPECT_EQ(parser.GetMetaKeywords(1), "");
        EXPECT_EQ(parser.CountOuterLinks("a.cn"), 0);
        EXPECT_EQ(parser.GetBaiduResultCount(), 0);
        // Here the answer is -1 where the other counts give 0, so callers must tell a negative
        // result apart from a number of pages.
        EXPECT_EQ(parser.GetGoogleUrlInclusion("a.cn"), -1);
        EXPECT_EQ(parser.GetBoldParentText("x"), "");
    }
}

}  // namespace
}  // namespace promodesk

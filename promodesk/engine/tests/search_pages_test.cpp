// The five engines' answer pages read for one URL: found, not found, not a result page.
#include <gtest/gtest.h>

#include <functional>

#include "promodesk/engine/search_pages.h"

namespace promodesk {
namespace {

// The one address the Google, Soso, Sogou and 360 readers are asked about. The link rows expect
// the number of results that point to it, so each page must be built from this constant or a
// variant of it.
const std::string kUrl = "http://a.cn/x/1.html";

// The charset is only written into the meta tag and nothing is converted here, so title and body
// must already hold bytes of that encoding. The utf-8 row therefore spells its text as byte
// escapes.
std::string Page(const std::string& title, const std::string& body, const char* charset = "gb2312") {
    return std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset +
           "\"><title>" + title + "</title></head><body>" + body + "</body></html>";
}
// The h3 wrapper matters: the Sogou row holds this link and the same address in a plain paragraph,
// and expects 1.
std::string Link(const std::string& href) { return "<h3><a href=\"" + href + "\">x</a></h3>"; }

TEST(SearchPages, EachEngineReadsItsPage) {
    using Reader = std::function<int(const std::string&)>;
    // Baidu's reader takes no URL, so the lambdas give all five the same signature for one table.
    const Reader baidu = [](const std::string& p) { return BaiduUrlInclusion(p); };
    const Reader google = [](const std::string& p) { return GoogleUrlInclusion(p, kUrl); };
    const Reader soso = [](const std::string& p) { return SosoUrlInclusion(p, kUrl); };
    const Reader sogou = [](const std::string& p) { return SogouUrlInclusion(p, kUrl); };
    const Reader so360 = [](const std::string& p) { return So360UrlInclusion(p, kUrl); };
    // A count of 0 means a page that was read without a usable result, -1 one refused by its
    // title. A number after 约 is only an estimate and gives 0, while "1,234" loses its comma and
    // gives 1234. Baidu's apology outweighs the 3 results named beside it.
    struct Case {
        const char* name;
        Reader read;
        std::string page;
        int count;
    } cases[] = {
        {"baidu found", baidu, Page("t", "<span>百度为您找到相关结果1,234个</span>"), 1234},
        {"baidu about", baidu, Page("t", "<span>百度为您找到相关结果约5个</span>"), 0},
        {"baidu not found", baidu, Page("t", "<strong>很抱歉，没有找到该URL。</strong><span>百度为您找到相关结果3个</span>"), 0},
        {"baidu utf-8", baidu, Page("t", "<span>\xe7\x99\xbe\xe5\xba\xa6\xe4\xb8\xba\xe6\x82\xa8\xe6\x89\xbe\xe5\x88\xb0"
                                         "\xe7\x9b\xb8\xe5\x85\xb3\xe7\xbb\x93\xe6\x9e\x9c" "7\xe4\xb8\xaa</span>", "utf-8"), 7},
        {"google count", google, Page(kUrl + " - 谷歌搜索", "<div>获得 1,230 条结果</div>"), 1230},
        {"google about", google, Page(kUrl + " - 谷歌搜索", "<div>获得约 1,230 条结果</div>"), 0},
        {"google links", google, Page("别的 - 谷歌搜索", Link(kUrl) + Link("HTTP://A.CN/x/1.html") + "<p><a href=\"" + kUrl + "\">p</a></p>"), 2},
        {"google not a result page", google, Page(kUrl + " - Google", Link(kUrl)), -1},
        {"soso links", soso, Page(kUrl + " - 搜搜", "<div><a href=\"" + kUrl + "\">a</a></div>" + Link("xxxxxxx" + kUrl)), 2},
        {"soso none", soso, Page(kUrl + " - 搜搜", "<h3>抱歉，找不到与“x”相关的网页。</h3>" + Link(kUrl)), 0},
        {"soso other title", soso, Page("搜搜", Link(kUrl)), -1},
        {"sogou links", sogou, Page("q - 搜狗搜索", Link(kUrl) + "<p><a href=\"" + kUrl + "\">a</a></p>"), 1},
        {"sogou captcha", sogou, Page("请您输入验证码", Link(kUrl)), -1},
        {"sogou time-out", sogou, Page("504 GATEWAY Time-out", ""), -1},
        {"360 links", so360, Page("q", "<div><a href=\"" + kUrl + "\">a</a></div>"), 1},
        {"360 none", so360, Page("q", "<h3>没有找到该URL，请换个词试试</h3>"), 0},
        {"not html", baidu, "\x01\x02 garbage", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.page), c.count);
    }
}

}  // namespace
}  // namespace promodesk

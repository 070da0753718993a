// The marketing engine's page analyser on a 1 MB page: parse plus every question it answers,
// beside gumbo's own parse of the same page called as the analyser's document calls it (its
// UTF-8 text, no parse errors recorded, every block from an arena of size classes that goes at
// once), and beside gumbo with its defaults (errors recorded, the C heap, the output freed) for
// reference. Goals: the analyser under 30 ms a page, and at most 10% over gumbo called its way.
// Built with everything, run by hand (a Release build for the figure):
//   build/<dir>/bench/html_parser_bench [pages]
#include <gumbo.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/timing.h"
#include "platform/base/codepage.h"
#include "platform/html/document/gumbo_arena.h"
#include "promodesk/engine/html_parser.h"

namespace {

// A news site's page of about 1 MB: metas, a script, a style, nested blocks of text and
// links inside and outside the site, a result count.
std::string BigPage() {
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>站点 新闻 搜索</title><meta name=\"keywords\" content=\"新闻,营销,推广\">"
        "<meta name=\"description\" content=\"一个新闻站点\"><style>p{margin:0}</style>"
        "<script>var a = 1;</script></head><body>"
        "<span>百度为您找到相关结果约1,234个</span><strong>找到相关结果数 99 篇</strong>";
    for (int i = 0; page.size() < 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"item\"><h3><a href=\"http://www.mysite.com/news/" + n + ".html\">标题 " + n +
                "</a></h3><p>这是第 " + n + " 条新闻的摘要，内容里有一些文字。<b>mysite.com</b> 2012-5-6</p>"
                "<a href=\"http://other" + n + ".cn/\">外链</a> <a href=\"list/" + n + ".html\">相关</a>"
                "<table><tr><td>" + n + "</td><td>cell</td></tr></table></div>\n";
    }
    return page + "</body></html>";
}


}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string page = BigPage();
    const std::string url = "http://www.mysite.com/news/7.html";
    long long sink = 0;

    // Gumbo alone, on the page as the analyser hands it over (UTF-8, made outside the timing),
    // and the analyser, a page each in turn: run one after the other, the later side met a heap
    // and caches the earlier one had shaped, and the ratio moved by a tenth from run to run.
    const std::string utf8 = platform::Cp936ToUtf8(page);
    std::vector<double> gumboWall, gumboCpu, plainCpu, ourWall, ourCpu, parseWall, ratios, plainRatios;
    for (int i = 0; i < pages; ++i) {
        // Gumbo as the document calls it.
        bench::Span gumboSpan;
        {
            GumboOptions options = kGumboDefaultOptions;
            options.max_errors = 0;
            platform::html::GumboArena arena;
            arena.Attach(options);
            GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
            sink += output->root->v.element.children.length;
        }
        gumboWall.push_back(gumboSpan.WallMs());
        gumboCpu.push_back(gumboSpan.CpuMs());

        bench::Span span;
        {
            bench::Span parseSpan;
            promodesk::THtmlParser parser(page);
            parseWall.push_back(parseSpan.WallMs());
            sink += parser.GetBodyText().size() + parser.GetTitle().size() + parser.GetMetaDescription().size();
            sink += parser.GetKeywordDensity() + parser.GetTitleMetaScore();
            sink += parser.CountOuterLinks("http://www.mysite.com") + parser.CountInnerLinks("http://www.mysite.com");
            sink += parser.GetStrongResultCount() + parser.GetBaiduResultCount() +
                    parser.GetBoldParentText("mysite").size();
            sink += parser.GetBaiduUrlInclusion(url) + parser.GetGoogleUrlInclusion(url) +
                    parser.GetSosoUrlInclusion(url) + parser.GetSogouUrlInclusion(url) + parser.Get360UrlInclusion(url);
        }
        ourWall.push_back(span.WallMs());
        ourCpu.push_back(span.CpuMs());
        ratios.push_back(ourCpu.back() / gumboCpu.back());

        // Gumbo with its defaults, for reference.
        bench::Span plainSpan;
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
        sink += output->root->v.element.children.length;
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        plainCpu.push_back(plainSpan.CpuMs());
        plainRatios.push_back(ourCpu.back() / plainCpu.back());
    }
    // Medians of the pages; the ratio is the median of each page's pair, processor time beside
    // the wall time (on a loaded machine the wall time mostly waits).
    const double ms = bench::Median(ourWall), cpuMs = bench::Median(ourCpu);
    const double gumboMs = bench::Median(gumboWall), gumboCpuMs = bench::Median(gumboCpu);
    const double ratio = bench::Median(ratios);
    std::printf("page analyser, %zu-byte page, parse and every question: %.1f ms per page (goal < 30 ms: %s), "
                "of which the parse %.1f ms; processor time %.1f ms per page (medians of %d pages)\n",
                page.size(), ms, bench::Verdict(ms < 30), bench::Median(parseWall), cpuMs, pages);
    std::printf("gumbo's own parse of the same page called as the analyser calls it (an arena, no errors recorded), "
                "in turn with it: %.1f ms, processor time %.1f ms; the analyser is %.2fx it in processor time, %.2fx "
                "in wall time (goal <= 1.10x: %s)\n",
                gumboMs, gumboCpuMs, ratio, ms / gumboMs, bench::Verdict(ratio <= 1.10));
    std::printf("for reference, gumbo with its defaults (errors recorded, the C heap): processor time %.1f ms; the "
                "analyser is %.2fx it [%lld]\n",
                bench::Median(plainCpu), bench::Median(plainRatios), sink);
    return 0;
}

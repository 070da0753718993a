// A 200 KB mixed Chinese and Latin page (paragraphs, links, bold runs, lists and a table)
// parsed, laid out 800 pixels wide and its first screen painted into an 800x600 memory DC.
// The first round measures each character once (cold font caches); the rounds after it show
// the steady cost. Also a relayout alone after a one-character change, and hostile shapes:
// innerText of wide table rows and the parse of deep nesting, each at three sizes (doubling
// the size should double the time). Prints milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/gfx/gdi.h"
#include "platform/html/document/dom.h"
#include "platform/html/layout/view.h"

namespace {

using bench::Clock;
using bench::Ms;
// Built from counters alone, so each run gets the same bytes. i numbers the words and is not reset
// per paragraph, so the places of links and bold runs shift from one paragraph to the next.
std::string Page() {
    const char8_t* words[] = {u8"网络", u8"营销", u8"online", u8"推广", u8"market", u8"客户", u8"desk", u8"信息",
                              u8"page", u8"发布", u8"report", u8"产品", u8"服务", u8"search", u8"企业", u8"mail"};
    std::string html = "<html><head><style>p.n { color: #333333 } .t td { padding: 2px }</style></head><body>";
    int i = 0;
    // Size is checked only between paragraphs, so the page ends a little over 204,800 bytes with
    // its last paragraph whole.
    while (html.size() < 200 * 1024) {
        html += "<p class=n>";
        for (int w = 0; w < 60; ++w, ++i) {
            const char* word = reinterpret_cast<const char*>(words[i % 16]);
            // The link test comes first: word 391, a multiple of both 23 and 17, becomes a link
            // and not bold.
            if (i % 23 == 0) html += std::string("<a href='http://example.com/") + std::to_string(i) + "'>" + word + "</a>";
            else if (i % 17 == 0) html += std::string("<b>") + word + "</b>";
            else html += word;
            // Words at multiples of 3 run into the next one: 0 and 1 join, 2 stands alone, 3 and 4
            // join.
            html += (i % 3) ? " " : "";
        }
        html += "</p>";
        // i is a multiple of 60 here, so this holds only when i % 600 is 0: after every tenth
        // paragraph, at 600, 1200 and so on.
        if (i % 600 < 60) {
            html += "<ul><li>one</li><li>two</li></ul><table class=t border=1><tr><td>a</td><td>";
            html += reinterpret_cast<const char*>(u8"表格内容");
            html += "</td></tr></table>";
        }
    }
    return html + "</body></html>";
}

std::string Repeat(const std::string& unit, int times) {
    std::string out;
    // times must not be negative, as the cast would make it huge. 50,000 cells of 10 bytes reserve
    // 500,000 bytes at once.
    out.reserve(unit.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// "Linear": four times the size within 1.25x of four times the time.
const char* LinearVerdict(const std::vector<double>& ms) {
    // Only the smallest and largest sizes are compared: 10 ms for the first allows 50 ms for the
    // third. The 0.01 ms floor keeps the limit at 0.05 ms or more when the first reading is near
    // zero.
    return bench::Verdict(ms.size() == 3 && ms[2] <= 1.25 * 4 * std::max(ms[0], 0.01));
}

void HostileShapes() {
    std::vector<double> text, parse;
    for (int cells : {12500, 25000, 50000}) {
        auto doc = platform::html::Document::Parse("<table><tr>" + Repeat("<td>c</td>", cells) + "</tr></table>");
        // Starts after the parse, so only the InnerText call is timed.
        const bench::Span span;
        const std::string inner = platform::html::InnerText(*doc->Body());
        text.push_back(span.WallMs());
        std::printf("innerText of a row of %d cells: %.1f ms, %s (goal: linear; was 9.6 s at 50,000)\n", cells,
                    text.back(), span.Text().c_str());
    }
    std::printf("innerText linear from 12,500 to 50,000 cells (4x the cells within 5x the time): %s\n",
                LinearVerdict(text));
    for (int depth : {12500, 25000, 50000}) {
        const std::string page = Repeat("<div>", depth) + "x";
        const bench::Span span;
        auto doc = platform::html::Document::Parse(page);
        // Read while doc is still alive, so freeing the deep tree is not in the figure.
        parse.push_back(span.WallMs());
        std::printf("parse of %d nested divs: %.1f ms, %s (goal: linear; was 4.2 s at 50,000)\n", depth,
                    parse.back(), span.Text().c_str());
    }
    std::printf("parse linear from 12,500 to 50,000 nested divs (4x the depth within 5x the time): %s\n",
                LinearVerdict(parse));
}

}  // namespace

int main() {
    HostileShapes();
    const std::string html = Page();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 800, 600);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<double> rounds, cpu;
    double relayout = 0;
    for (int round = 0; round < 6; ++round) {
        auto start = Clock::now();
        const double cpuStart = bench::CpuMs();
        auto doc = platform::html::Document::Parse(html);
        platform::html::View view;
        view.Layout(*doc, 800);
        view.Paint(dc, RECT{0, 0, 800, 600}, 0, 0, platform::html::View::PaintOptions{});
        // GDI may batch drawing calls; the flush has queued ones carried out before the clock is
        // read.
        GdiFlush();
        rounds.push_back(Ms(start));
        cpu.push_back(bench::CpuMs() - cpuStart);
        if (round == 5) {
            // Turns the first paragraph's class from n to m, so the p.n colour rule no longer
            // matches it. The change is made before the clock restarts: only the second Layout, on
            // the same view and width, is timed.
            doc->Body()->Child(0)->SetAttr("class", "m");
            start = Clock::now();
            view.Layout(*doc, 800);
            relayout = Ms(start);
            std::printf("page %zu bytes, %d px tall, %zu lines, %zu fragments\n", html.size(), view.ContentHeight(),
                        view.Tree().lines.size(), view.Tree().fragments.size());
        }
    }
    std::vector<double> warm(rounds.begin() + 1, rounds.end());
    const double median = bench::Median(warm);
    const bench::Span scan;
    // Run here on its own to get its separate cost. A page nested within the limit should come
    // back byte for byte, which the printed "unchanged" confirms.
    const std::string limited = platform::html::LimitNestingDepth(html, platform::html::kMaxTreeDepth);
    const double scanMs = scan.WallMs();
    std::printf("nesting scan before the parse: %.2f ms, %s (goal: a small part of the load, under a tenth: %s; "
                "page %s)\n",
                scanMs, scan.Text().c_str(), bench::Verdict(scanMs < median / 10), limited == html ? "unchanged" : "CHANGED");
    std::printf("load + layout + paint: median %.2f ms, processor time median %.2f ms (goal < 50 ms: %s); the first "
                "(fonts loaded) %.2f ms, processor time %.2f ms (within the goal: %s); relayout %.2f ms\n",
                median, bench::Median(std::vector<double>(cpu.begin() + 1, cpu.end())), bench::Verdict(median < 50),
                rounds[0], cpu[0], bench::Verdict(rounds[0] < 50), relayout);
    // GDI does not delete a bitmap properly while a DC holds it, so the old one is selected back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

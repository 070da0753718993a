// Per-character extents of one long line (every other character double-byte) of 10,000,
// 20,000 and 40,000 characters, measured with GetTextExtentExPointA in a memory DC with the
// default font. Prints the milliseconds per call (the median and the best of the runs) and the
// growth per doubling. Goal: linear, within 1.2x of twice the time per doubling.
// Run by hand on an optimised build: bench/gfx_text_extent_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/gfx/gdi.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string MixedLine(int chars) {
    std::string text;
    for (int i = 0; i < chars; ++i) text += (i % 2) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    HDC dc = CreateCompatibleDC(nullptr);
    const int lengths[] = {10000, 20000, 40000};
    std::vector<std::string> texts;
    for (int chars : lengths) texts.push_back(MixedLine(chars));
    // Rounds alternate the lengths, so that a busy moment of the machine hits each alike.
    std::vector<std::vector<double>> times(texts.size());
    std::vector<SIZE> sizes(texts.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t t = 0; t < texts.size(); ++t) {
            const std::string& text = texts[t];
            const int n = static_cast<int>(text.size());
            std::vector<int> dx(text.size());
            int fit = 0;
            auto start = Clock::now();
            GetTextExtentExPointA(dc, text.data(), n, 0x7FFFFFFF, &fit, dx.data(), &sizes[t]);
            times[t].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (fit != n || dx.back() != sizes[t].cx) std::fprintf(stderr, "inconsistent extents: fit %d of %d\n", fit, n);
        }
    }
    double worst = 0;
    double previous = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        std::sort(times[t].begin(), times[t].end());
        const double median = times[t][times[t].size() / 2];
        std::printf("GetTextExtentExPointA, %d characters (%zu bytes): median %.2f ms, best %.2f ms over %d runs; "
                    "width %ld",
                    lengths[t], texts[t].size(), median, times[t].front(), runs, static_cast<long>(sizes[t].cx));
        if (previous > 0) {
            const double growth = median / previous;
            worst = std::max(worst, growth / 2);
            std::printf("; %.2fx the half length", growth);
        }
        std::printf("\n");
        previous = median;
    }
    std::printf("GetTextExtentExPointA growth per doubling: worst %.2fx of linear (goal <= 1.2: %s)\n", worst,
                worst <= 1.2 ? "met" : "MISSED");
    DeleteDC(dc);
    return 0;
}

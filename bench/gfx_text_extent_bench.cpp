// Per-character extents of one long line: 10,000 characters, every other one double-byte,
// measured with GetTextExtentExPointA in a memory DC with the default font. Prints the
// milliseconds per call (the best and the mean of the runs).
// Run by hand on an optimised build: bench/gfx_text_extent_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChars = 10000;

std::string MixedLine() {
    std::string text;
    for (int i = 0; i < kChars; ++i) text += (i % 2) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    HDC dc = CreateCompatibleDC(nullptr);
    const std::string text = MixedLine();
    const int n = static_cast<int>(text.size());
    std::vector<int> dx(text.size());
    double best = 1e300, total = 0;
    int fit = 0;
    SIZE size{};
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        GetTextExtentExPointA(dc, text.data(), n, 0x7FFFFFFF, &fit, dx.data(), &size);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = std::min(best, ms);
        total += ms;
    }
    if (fit != n || dx.back() != size.cx) std::fprintf(stderr, "inconsistent extents: fit %d of %d\n", fit, n);
    std::printf("GetTextExtentExPointA, %d characters (%d bytes): best %.2f ms, mean %.2f ms over %d runs; width %ld\n",
                kChars, n, best, total / runs, runs, static_cast<long>(size.cx));
    DeleteDC(dc);
    return 0;
}

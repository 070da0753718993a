// What the benchmark drivers time with: the steady clock, milliseconds, the median of rounds,
// and the processor time beside the wall time (on a shared machine the wall time may mostly
// wait; the processor time says what the work itself cost, over every thread of the process).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Milliseconds from `since` to now.
inline double Ms(Clock::time_point since) { return Ms(Clock::now() - since); }

// The upper median of the rounds; 0 when there are none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time the process has used so far, every thread together, in milliseconds.
inline double CpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One timed stretch: wall and processor time from its start (or its last Restart).
class Span {
public:
    Span() { Restart(); }
    void Restart() {
        wall_ = Clock::now();
        cpu_ = bench::CpuMs();
    }
    double WallMs() const { return Ms(wall_); }
    double CpuMs() const { return bench::CpuMs() - cpu_; }
    // "processor time X ms of Y ms wall", each divided by `per` (rounds, items...).
    std::string Text(double per = 1) const {
        char line[96];
        std::snprintf(line, sizeof line, "processor time %.3f ms of %.3f ms wall", CpuMs() / per, WallMs() / per);
        return line;
    }

private:
    Clock::time_point wall_;
    double cpu_ = 0;
};

// The word every driver prints beside a figure and its goal.
inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace bench

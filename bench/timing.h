// What the benchmark drivers time with: the steady clock, milliseconds, the median of rounds,
// and the processor time beside the wall time (on a shared machine the wall time may mostly
// wait; the processor time says what the work itself cost, over every thread of the process).
#pragma once

#include <sys/resource.h>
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

// Processor time of the child processes waited for so far (user and system), in milliseconds.
inline double ChildrenCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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
        // Enough digits for a step of microseconds and no more than needed for seconds.
        auto digits = [](double ms) { return ms >= 100 ? 1 : ms >= 1 ? 3 : 5; };
        const double cpu = CpuMs() / per, wall = WallMs() / per;
        char line[96];
        std::snprintf(line, sizeof line, "processor time %.*f ms of %.*f ms wall", digits(cpu), cpu, digits(wall), wall);
        return line;
    }

private:
    Clock::time_point wall_;
    double cpu_ = 0;
};

// Prints, when the driver ends, the processor time of its whole run beside the wall time: for
// drivers whose figures are many small timed stretches, the one line that says how much of
// their wall time was the work itself. Made first thing in main.
class WholeRun {
public:
    WholeRun() = default;
    WholeRun(const WholeRun&) = delete;
    WholeRun& operator=(const WholeRun&) = delete;
    ~WholeRun() { std::printf("whole run: %s (every thread of this process)\n", span_.Text().c_str()); }

private:
    Span span_;
};

// The word every driver prints beside a figure and its goal.
inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace bench

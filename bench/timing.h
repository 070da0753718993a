// What the benchmark drivers time with: the steady clock, milliseconds and the median of rounds.
#pragma once

#include <algorithm>
#include <chrono>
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

}  // namespace bench

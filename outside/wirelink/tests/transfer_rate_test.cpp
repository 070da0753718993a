// The rule that fails a message, picture or object file the user does not watch when it would
// come too late (FinishJudge), on links of known pace: looked at every 100 ms of the link's own
// time, as the ticks and reads of either path look at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "outside/wirelink/transfer_internal.h"

namespace {

using wirelink::detail::FinishJudge;
using wirelink::detail::kSlowLimitMs;

constexpr long long kMiB = 1 << 20;

// The bytes a link has carried by `ms` after the stream began.
using Pace = std::function<long long(long long ms)>;

// A steady link of `perSecond` bytes after `stallMs` without a byte.
Pace Steady(long long perSecond, long long stallMs = 0) {
    return [=](long long ms) { return ms <= stallMs ? 0 : (ms - stallMs) * perSecond / 1000; };
}

// When the judge first calls the stream too slow, looked at every 100 ms until all of `size`
// came or `untilMs` passed; -1 when never.
long long FailsAt(long long size, const Pace& pace, long long untilMs = 400000) {
    const long long start = 5000000;  // any clock will do
    FinishJudge judge(size, kSlowLimitMs, start);
    for (long long ms = 0; ms <= untilMs; ms += 100) {
        const long long got = std::min(size, pace(ms));
        if (got >= size) return -1;
        if (judge.TooSlow(start + ms, got)) return ms;
    }
    return -1;
}

TEST(FinishJudge, AStreamIsJudgedOnItsRecentPaceAgainstTheBound) {
    const struct {
        const char* name;
        long long size;
        Pace pace;
        long long failsFrom, failsBy;  // -1 -1: never fails
    } cases[] = {
        // A steady link slower than the bound asks of the whole picture, ending within the bound
        // of the first look: it comes (131 s for 1 MiB at 8,000 bytes a second).
        {"1 MiB, steady 8 KB/s", kMiB, Steady(8000), -1, -1},
        {"615 KB, steady 4.8 KB/s", 615 * 1024, Steady(4800), -1, -1},
        // A stall at the start, then a pace that ends within the bound.
        {"1 MiB, 5 s stall, then done at 100 s", kMiB, Steady(kMiB / 95, 5000), -1, -1},
        {"1 MiB, 12 s stall, then done at 110 s", kMiB, Steady(kMiB / 98, 12000), -1, -1},
        // A pause of ten seconds in the middle of a link that ends in time.
        {"1 MiB, 20 KB/s with a 10 s pause",
         kMiB,
         [](long long ms) { return (ms < 20000 ? ms : ms < 30000 ? 20000 : ms - 10000) * 20; },
         -1,
         -1},
        {"1 MiB, fast", kMiB, Steady(10 * kMiB), -1, -1},
        // A trickle of 1 kbit/s, and a nearly dead link: told at the first look, 20 s in.
        {"615 KB, 1 kbit/s", 615 * 1024, Steady(125), 20000, 20000},
        {"615 KB, 64 bytes every 5 s", 615 * 1024, [](long long ms) { return ms / 5000 * 64; }, 20000, 20000},
        // A steady link on which the rest, at the first look, takes longer than the bound.
        {"1 MiB, steady 5 KB/s", kMiB, Steady(5000), 20000, 20000},
        // A link that stops after a good start: its rate falls with nothing coming.
        {"1 MiB, stops at 40 s",
         kMiB,
         [](long long ms) { return std::min(ms, 40000LL) * 10; },
         40000,
         62000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long at = FailsAt(c.size, c.pace);
        if (c.failsFrom < 0) {
            EXPECT_EQ(at, -1) << "failed a stream that ends within the bound";
        } else {
            EXPECT_GE(at, c.failsFrom);
            EXPECT_LE(at, c.failsBy);
        }
    }
}

// Ordinary files (a bound of 0) and streams with no byte at all are never judged by it.
TEST(FinishJudge, NoBoundOrNoByteNeverFails) {
    FinishJudge unbounded(kMiB, 0, 0);
    EXPECT_FALSE(unbounded.TooSlow(300000, 10));
    FinishJudge silent(kMiB, kSlowLimitMs, 0);
    for (long long ms = 0; ms <= 100000; ms += 1000) EXPECT_FALSE(silent.TooSlow(ms, 0)) << ms;
}

}  // namespace

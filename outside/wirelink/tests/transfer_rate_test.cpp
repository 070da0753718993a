// The pace a message, picture or object file must keep (FinishJudge, PaceBounds), at its real
// bounds on a clock of the test's own, over links of known pace: looked at every 100 ms of the
// link's time, as the reads and ticks of either path look at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "outside/wirelink/transfer_internal.h"

namespace {

using wirelink::detail::FinishJudge;
using wirelink::detail::PaceBounds;
using Verdict = FinishJudge::Verdict;

constexpr long long kMiB = 1 << 20;
constexpr long long kKB = 1000;  // links are paced in thousands of bytes a second

// The bytes a link has carried by `ms` after the stream began.
using Pace = std::function<long long(long long ms)>;

// A steady link of `perSecond` bytes, with no byte from `pauseAt` for `pauseMs`.
Pace Steady(long long perSecond, long long pauseAt = 0, long long pauseMs = 0) {
    return [=](long long ms) {
        const long long running = ms <= pauseAt ? ms : std::max(pauseAt, ms - pauseMs);
        return running * perSecond / 1000;
    };
}

struct Outcome {
    Verdict verdict;  // kGoing: it all came
    long long atMs;   // when it came or failed
};

Outcome RunStream(long long size, const Pace& pace, long long untilMs = 2000000) {
    const long long start = 5000000;  // any clock will do
    FinishJudge judge(size, PaceBounds(), start);
    for (long long ms = 0; ms <= untilMs; ms += 100) {
        const long long got = std::min(size, pace(ms));
        if (got >= size) return {Verdict::kGoing, ms};
        const Verdict v = judge.Judge(start + ms, got);
        if (v != Verdict::kGoing) return {v, ms};
    }
    return {Verdict::kGoing, -1};  // neither came nor failed: never allowed
}

const char* Name(Verdict v) {
    switch (v) {
    case Verdict::kGoing: return "arrives";
    case Verdict::kStalled: return "stalled";
    case Verdict::kTrickling: return "trickling";
    case Verdict::kTooLong: return "too long";
    }
    return "?";
}

TEST(FinishJudge, EachRuleFailsAStreamAtItsBoundAndNothingElseDoes) {
    const PaceBounds b;
    const long long pause = b.stallMs - 1000;  // a pause shorter than the stall bound
    const struct {
        std::string name;
        long long size;
        Pace pace;
        Verdict verdict;
        long long fromMs, byMs;  // when it comes or fails
    } cases[] = {
        // A steady link on which the whole picture ends within the total bound arrives, with a
        // pause shorter than the stall bound anywhere in it. 8 KB/s: 131 s; half of it, as
        // through a relay on one shared link: 262 s.
        {"1 MiB at 8 KB/s", kMiB, Steady(8 * kKB), Verdict::kGoing, 131000, 131100},
        {"1 MiB at 10 KB/s", kMiB, Steady(10 * kKB), Verdict::kGoing, 104800, 104900},
        {"1 MiB at 20 KB/s", kMiB, Steady(20 * kKB), Verdict::kGoing, 52400, 52500},
        {"1 MiB at 4 KB/s", kMiB, Steady(4 * kKB), Verdict::kGoing, 262100, 262200},
        {"1 MiB at 8 KB/s, 19 s pause at the start", kMiB, Steady(8 * kKB, 0, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 8 KB/s, 19 s pause at 7 s", kMiB, Steady(8 * kKB, 7000, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 8 KB/s, 19 s pause at 10 s", kMiB, Steady(8 * kKB, 10000, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 8 KB/s, 19 s pause at 30 s", kMiB, Steady(8 * kKB, 30000, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 8 KB/s, 19 s pause at 50 s", kMiB, Steady(8 * kKB, 50000, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 8 KB/s, 19 s pause at 125 s", kMiB, Steady(8 * kKB, 125000, pause), Verdict::kGoing, 150000, 150100},
        {"1 MiB at 10 KB/s, 19 s pause at 50 s", kMiB, Steady(10 * kKB, 50000, pause), Verdict::kGoing, 123800, 123900},
        {"1 MiB at 20 KB/s, 19 s pause at 10 s", kMiB, Steady(20 * kKB, 10000, pause), Verdict::kGoing, 71400, 71500},
        {"1 MiB at 20 KB/s, 19 s pause at 50 s", kMiB, Steady(20 * kKB, 50000, pause), Verdict::kGoing, 71400, 71500},
        {"1 MiB at 4 KB/s, 19 s pause at 100 s", kMiB, Steady(4 * kKB, 100000, pause), Verdict::kGoing, 281100, 281200},
        {"1 MiB, fast", kMiB, Steady(10 * kMiB), Verdict::kGoing, 0, 200},
        // A stall past its bound fails, wherever it comes: before the first byte too.
        {"no byte at all", kMiB, Steady(0), Verdict::kStalled, 20000, 20000},
        {"20 KB/s, stops at 40 s", kMiB, Steady(20 * kKB, 40000, 1000000), Verdict::kStalled, 60000, 60000},
        {"8 KB/s, a 20 s pause at 50 s", kMiB, Steady(8 * kKB, 50000, b.stallMs), Verdict::kStalled, 70000, 70000},
        // A trickle fails once the window has passed.
        {"1 kbit/s", kMiB, Steady(125), Verdict::kTrickling, 30000, 30000},
        {"615 KB at 1 kbit/s", 615 * 1024, Steady(125), Verdict::kTrickling, 30000, 30000},
        {"64 bytes every 5 s", kMiB, [](long long ms) { return ms / 5000 * 64; }, Verdict::kTrickling, 30000, 30000},
        {"1 MiB at 20 KB/s, then 1 kbit/s from 20 s", kMiB,
         [](long long ms) { return ms < 20000 ? ms * 20 : 400000 + (ms - 20000) / 8; }, Verdict::kTrickling, 35000, 50000},
        // A peer that always sends the rest divided by 120 s: its pace falls below the floor.
        {"the rest divided by 120 s, 1 MiB", kMiB,
         [](long long ms) {
             double got = 0;
             for (long long s = 0; s < ms / 1000; ++s) got += (kMiB - got) / 120;
             return static_cast<long long>(got);
         },
         Verdict::kTrickling, 60000, 300000},
        // The least that passes each rule: the floor's bytes at once after each stall-short
        // pause, or a steady pace just above the floor. The total bound ends it.
        {"bursts of the floor every 19 s", kMiB,
         [&](long long ms) { return (ms / pause + 1) * b.floorBytes; }, Verdict::kTooLong, b.totalMs, b.totalMs},
        {"just above the floor", kMiB, Steady(b.floorBytes * 1000 / b.windowMs + 30), Verdict::kTooLong, b.totalMs,
         b.totalMs},
        {"100 MiB just above the floor", 100 * kMiB, Steady(b.floorBytes * 1000 / b.windowMs + 30), Verdict::kTooLong,
         b.totalMs, b.totalMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunStream(c.size, c.pace);
        EXPECT_STREQ(Name(o.verdict), Name(c.verdict)) << "at " << o.atMs << " ms";
        EXPECT_GE(o.atMs, c.fromMs);
        EXPECT_LE(o.atMs, c.byMs);
    }
}

// Ordinary files (no bounds) are never judged by it.
TEST(FinishJudge, WithoutBoundsNothingFails) {
    FinishJudge unbounded(kMiB, std::nullopt, 0);
    EXPECT_FALSE(unbounded.TooSlow(1000000, 10));
    EXPECT_FALSE(unbounded.Bounded());
}

}  // namespace

/*
 * Checks the channel list parser, the one-time reading of LMR_TRACE, the trace macros and the
 * program's report lines. Each test that produces output holds a ScopedTraceCapture, which is
 * given the channel mask to start from and collects the lines for comparison. Expected trace lines
 * are built with Prefix, which has to run on the thread that does the tracing.
 */
#include "platform/base/trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/report.h"
#include "platform/base/thread.h"
#include "platform/testing/trace_capture.h"

namespace {

using platform::testing::ScopedTraceCapture;
using platform::trace::Bit;
using platform::trace::Channel;
using platform::trace::ChannelMask;
using platform::trace::kAllChannels;

// Builds the start of a trace line, such as "[msg 4] " on a thread whose id is 4. It uses the id
// of the calling thread, so a prefix made on one thread does not fit another's lines.
std::string Prefix(const char* channel) {
    std::string prefix = "[";
    prefix += channel;
    prefix += ' ';
    prefix += std::to_string(GetCurrentThreadId());
    prefix += "] ";
    return prefix;
}

TEST(TraceChannels, ParsesTheEnvironmentsList) {
    struct Case {
        const char* list;
        ChannelMask mask;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {"", 0, {}},
        {",, ,", 0, {}},
        {"msg", Bit(Channel::msg), {}},
        {"msg,paint,gdi,net", Bit(Channel::msg) | Bit(Channel::paint) | Bit(Channel::gdi) | Bit(Channel::net), {}},
        {" Paint , NET ", Bit(Channel::paint) | Bit(Channel::net), {}},
        {"unsupported,", Bit(Channel::unsupported), {}},
        {"all", kAllChannels, {}},
        {"gdi,ALL", kAllChannels, {}},
        {"msgs,pain", 0, {"msgs", "pain"}},  // no prefixes or plurals
        {"msg,bogus,net", Bit(Channel::msg) | Bit(Channel::net), {"bogus"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> unknown;
        EXPECT_EQ(platform::trace::ParseChannels(c.list, &unknown), c.mask) << '"' << c.list << '"';
        EXPECT_EQ(unknown, c.unknown) << '"' << c.list << '"';
    }
    // The marker for "not read yet" is bit 31, while the six channels fill bits 0 to 5 (mask 63).
    // If they overlapped, choosing "all" would look like an unread environment on each question.
    EXPECT_EQ(kAllChannels & platform::trace::kUnread, 0u);
}

// LMR_TRACE is read on the first question; a name it does not know is reported once.
TEST(TraceChannels, ReadsTheEnvironmentOnceAndReportsUnknownNames) {
    // Starting from kUnread makes the first On() below read the environment, whatever earlier
    // tests had chosen.
    ScopedTraceCapture capture(platform::trace::kUnread);
    ::setenv("LMR_TRACE", "paint,bogus", 1);
    EXPECT_TRUE(platform::trace::On(Channel::paint));
    ::setenv("LMR_TRACE", "msg", 1);  // too late: the list has been read
    EXPECT_FALSE(platform::trace::On(Channel::msg));
    EXPECT_TRUE(platform::trace::On(Channel::paint));
    ::unsetenv("LMR_TRACE");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // list of known names after it free to change.
    EXPECT_EQ(lines[0].rfind(std::string(program_invocation_short_name) + ": warning: LMR_TRACE: unknown channel \"bogus\"", 0), 0u)
        << lines[0];
}

TEST(Trace, AnOffChannelDoesNotEvaluateItsArguments) {
    ScopedTraceCapture capture(Bit(Channel::msg));
    int evaluated = 0;
    // The increment is a probe: `evaluated` stays 0 only if the macro skips its arguments
    // altogether.
    PLATFORM_TRACE(gdi, "n=%d", ++evaluated);
    PLATFORM_TRACE(unsupported, "n=%d", ++evaluated);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.Lines().empty());
    PLATFORM_TRACE(msg, "n=%d %s", ++evaluated, "x");
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{Prefix("msg") + "n=1 x"});
}

TEST(Trace, LinesOfManyThreadsStayWholeAndCarryTheirThread) {
    ScopedTraceCapture capture(Bit(Channel::net));
    constexpr int kThreads = 4, kLines = 200;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element without a lock.
    std::vector<std::string> prefixes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &prefixes] {
            prefixes[t] = Prefix("net");
            for (int i = 0; i < kLines; ++i) PLATFORM_TRACE(net, "thread %d line %d %s", t, i, std::string(100, 'x').c_str());
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds the line number expected next from each thread. Lines of different threads may
    // interleave freely, but those of one thread must arrive in the order written.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        const size_t at = line.find("] thread ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "] thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Comparing the whole line, including the 100 trailing letters, catches text cut short or
        // mixed with another thread's.
        EXPECT_EQ(line, prefixes[t] + "thread " + std::to_string(t) + " line " + std::to_string(next[t]) + " " +
                            std::string(100, 'x'));
        ++next[t];
    }
}

// The "already told" flag is a static inside the macro's expansion, so a place is one spot in the
// source. Calls to FirstGap from different tests or loops share one flag, and SecondGap has its
// own.
void FirstGap(int n) { PLATFORM_UNSUPPORTED_ONCE("first gap %d", n); }
void SecondGap() { PLATFORM_UNSUPPORTED_ONCE("second gap"); }

// Each place speaks once, the first time it is reached while the channel is on.
TEST(Trace, UnsupportedOncePrintsOncePerPlace) {
    {
        // Reaching the place while its channel is off must not use up its one message; that is why
        // the line captured later says "first gap 2" and not "first gap 1".
        ScopedTraceCapture quiet(Bit(Channel::msg));
        FirstGap(1);
        EXPECT_TRUE(quiet.Lines().empty());
    }
    ScopedTraceCapture capture(Bit(Channel::unsupported));
    for (int n = 2; n <= 4; ++n) FirstGap(n);
    SecondGap();
    SecondGap();
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Prefix("unsupported") + "first gap 2", Prefix("unsupported") + "second gap"}));
}

TEST(Report, WritesOneLineNamedAfterTheProgram) {
    // A mask of 0 turns all channels off, which shows that reports do not depend on them.
    ScopedTraceCapture capture(0);
    platform::Report(platform::ReportLevel::Info, "started on port %d", 80);
    platform::Report(platform::ReportLevel::Warning, "disk %s", "full");
    platform::Report(platform::ReportLevel::Error, "cannot open %s", "a.db");
    const std::string program = program_invocation_short_name;
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{program + ": started on port 80", program + ": warning: disk full",
                                                         program + ": error: cannot open a.db"}));
}

}  // namespace

// Each way the program can end leaves a line on stderr that says why, in a child process that
// watches its ends as LMR's main does.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "outside/lmr/end_notes.h"

namespace lmr {
namespace {

TEST(EndNotesDeathTest, EveryEndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*end)();
        ::testing::ExitedWithCode exited;  // unused when `signal` is set
        int signal;
        const char* line;
    };
    const Case cases[] = {
        {"main's return", [] { SetEndReason("its user quit"); SayEnd(0); std::exit(0); }, ::testing::ExitedWithCode(0), 0,
         "LMR: ends \\(code 0\\): its user quit"},
        {"exit() from a library", [] { SetEndReason("nothing yet"); std::exit(3); }, ::testing::ExitedWithCode(3), 0,
         "LMR: ends through exit\\(\\) before its session ended: nothing yet"},
        {"the session's SIGTERM", [] { raise(SIGTERM); }, ::testing::ExitedWithCode(0), SIGTERM, "LMR: ends: asked to by SIGTERM"},
        {"SIGHUP", [] { raise(SIGHUP); }, ::testing::ExitedWithCode(0), SIGHUP, "LMR: ends: its terminal or session went"},
        {"Ctrl-C", [] { raise(SIGINT); }, ::testing::ExitedWithCode(0), SIGINT, "LMR: ends: interrupted"},
        {"an abort", [] { std::abort(); }, ::testing::ExitedWithCode(0), SIGABRT, "LMR: ends: aborted"},
        // On a thread of its own, as a worker's: past every handler of the test's too.
        {"an uncaught exception", [] { std::thread([] { throw std::runtime_error("no more room"); }).join(); },
         ::testing::ExitedWithCode(0), SIGABRT, "LMR: ends: an uncaught exception: no more room"},
        // A write to a pipe whose reader has gone no longer ends the program without a word.
        {"a write to a gone reader", [] {
             int fds[2];
             if (pipe(fds) != 0) std::exit(9);
             close(fds[0]);
             const bool failed = write(fds[1], "x", 1) < 0;
             SetEndReason(failed ? "the write failed and it went on" : "the write went");
             SayEnd(0);
             std::exit(0);
         }, ::testing::ExitedWithCode(0), 0, "LMR: ends \\(code 0\\): the write failed and it went on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&] {
            WatchProgramEnds();
            c.end();
        };
        if (c.signal) EXPECT_EXIT(run(), ::testing::KilledBySignal(c.signal), c.line);
        else EXPECT_EXIT(run(), c.exited, c.line);
    }
}

}  // namespace
}  // namespace lmr

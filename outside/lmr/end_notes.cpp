#include "outside/lmr/end_notes.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace lmr {

namespace {

std::mutex g_lock;
std::string g_reason;
std::atomic<bool> g_said{false};

struct SignalLine {
    int signal;
    const char* line;
};
// Written from the handler: fixed texts only.
constexpr SignalLine kSignals[] = {
    {SIGTERM, "LMR: ends: asked to by SIGTERM (the session or another program)\n"},
    {SIGHUP, "LMR: ends: its terminal or session went (SIGHUP)\n"},
    {SIGINT, "LMR: ends: interrupted (SIGINT)\n"},
    {SIGQUIT, "LMR: ends: asked to quit (SIGQUIT)\n"},
    {SIGABRT, "LMR: ends: aborted (SIGABRT)\n"},
};

void OnEndingSignal(int signal) {
    for (const SignalLine& s : kSignals) {
        if (s.signal != signal) continue;
        if (!g_said.exchange(true)) (void)!write(STDERR_FILENO, s.line, std::strlen(s.line));
        break;
    }
    // The signal's own end (its status, a core) as before.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void SayExit() {
    if (g_said.exchange(true)) return;
    std::lock_guard<std::mutex> lock(g_lock);
    std::fprintf(stderr, "LMR: ends through exit() before its session ended%s%s\n", g_reason.empty() ? "" : ": ",
                 g_reason.c_str());
    std::fflush(stderr);
}

void SayUncaught() {
    std::string what = "an unknown exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = std::string("an uncaught exception: ") + e.what();
        } catch (...) {
            what = "an uncaught exception";
        }
    } else {
        what = "std::terminate without an exception";
    }
    if (!g_said.exchange(true)) {
        std::fprintf(stderr, "LMR: ends: %s\n", what.c_str());
        std::fflush(stderr);
    }
    // The abort that follows has been said.
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

void WatchProgramEnds() {
    // A reader gone (a pipe to a helper, the output's reader) fails the write, not the program.
    ::signal(SIGPIPE, SIG_IGN);
    for (const SignalLine& s : kSignals) {
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(s.signal, &action, nullptr);
    }
    std::set_terminate(SayUncaught);
    std::atexit(SayExit);
}

void SetEndReason(const std::string& why) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_reason = why;
}

void SayEnd(int code) {
    if (g_said.exchange(true)) return;
    std::lock_guard<std::mutex> lock(g_lock);
    std::fprintf(stderr, "LMR: ends (code %d): %s\n", code, g_reason.empty() ? "its run is over" : g_reason.c_str());
    std::fflush(stderr);
}

}  // namespace lmr

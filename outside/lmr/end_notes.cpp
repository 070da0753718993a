#include "outside/lmr/end_notes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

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

// SIGTERM's way to the program's own end: the handler writes one byte into the pipe, and the
// thread reading it asks the host (a handler may not post a message: that takes locks).
std::atomic<bool (*)()> g_terminateRequest{nullptr};
std::atomic<bool> g_terminateTaken{false};
int g_terminatePipe[2] = {-1, -1};
std::once_flag g_terminateReader;

void OnEndingSignal(int signal);

void InstallHandler(int signal) {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

void EndAsTheSignalDoes(int signal) {
    for (const SignalLine& s : kSignals) {
        if (s.signal != signal) continue;
        if (!g_said.exchange(true)) (void)!write(STDERR_FILENO, s.line, std::strlen(s.line));
        break;
    }
    // The signal's own end (its status, a core) as before.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnEndingSignal(int signal) {
    if (signal == SIGTERM && g_terminateRequest.load() && !g_terminateTaken.exchange(true)) {
        const int saved = errno;
        InstallHandler(SIGTERM);  // a second one ends the program at once, with its line
        const char wake = 1;
        if (write(g_terminatePipe[1], &wake, 1) == 1) {
            errno = saved;
            return;
        }
    }
    EndAsTheSignalDoes(signal);
}

void ReadTerminateRequests() {
    for (;;) {
        char wake = 0;
        const ssize_t got = read(g_terminatePipe[0], &wake, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        const auto request = g_terminateRequest.load();
        // Nobody takes it (the host has gone): the end SIGTERM always was.
        if (!request || !request()) EndAsTheSignalDoes(SIGTERM);
    }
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
    for (const SignalLine& s : kSignals) InstallHandler(s.signal);
    std::set_terminate(SayUncaught);
    std::atexit(SayExit);
}

void SetTerminateRequest(bool (*request)()) {
    std::call_once(g_terminateReader, [] {
        if (pipe2(g_terminatePipe, O_CLOEXEC) != 0) return;
        // It waits for the one SIGTERM the program turns into its end; it outlives main's return.
        std::thread(ReadTerminateRequests).detach();
    });
    if (g_terminatePipe[1] < 0) return;
    g_terminateRequest = request;
    // A new host takes the next SIGTERM as its end again (one host a program; tests make several).
    if (request) g_terminateTaken = false;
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

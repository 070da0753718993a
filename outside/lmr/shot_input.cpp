/*
 * Starts a helper program with a pipe as its standard input and sends it commands, one line each.
 * Click, Type and Press only build the line; Say writes it. The constructor and destructor own the
 * pipe's write end and the child. Nothing is read back, so true means that the whole line went
 * into the pipe, not that the command was carried out.
 */
#include "outside/lmr/shot_input.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/codepage.h"
#include "platform/base/report.h"

extern char** environ;

namespace lmr {

ShotInput::ShotInput(const std::string& path) {
    int ends[2];
    // Without O_CLOEXEC the child would inherit the write end of its own input and never see it
    // end. The copy that dup2 puts on standard input does not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int failed = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (failed) {
        platform::Report(platform::ReportLevel::Warning, "%s could not be started", path.c_str());
        ::close(ends[1]);
        // A failed spawn leaves the pid unspecified; -1 keeps the destructor from waiting on it.
        pid_ = -1;
        return;
    }
    to_ = ends[1];
}

ShotInput::~ShotInput() {
    // Closing comes first: the helper reads until its input ends, so waiting before that would
    // block for ever.
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ShotInput::Say(const std::string& line) {
    if (to_ < 0) return false;
    // A gone helper must not end the client with SIGPIPE.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const std::string text = line + "\n";
    size_t sent = 0;
    // A write may take only part of the line, so the rest is sent from where it stopped.
    while (sent < text.size()) {
        const ssize_t n = ::write(to_, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // A SIGPIPE raised meanwhile is taken before the mask is restored.
    timespec none{};
    // The zero timeout makes this a poll: it ends at once when no SIGPIPE is pending.
    while (sigtimedwait(&pipe, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return sent == text.size();
}

bool ShotInput::Click(POINT screen) {
    return Say("click " + std::to_string(screen.x) + " " + std::to_string(screen.y));
}

bool ShotInput::Type(const char* gbk) {
    // One line each: a line break would end the command.
    std::string utf8 = platform::Cp936ToUtf8(gbk);
    for (char& c : utf8)
        if (c == '\n' || c == '\r') c = ' ';
    return Say("type " + utf8);
}

bool ShotInput::Press(const char* chord) { return Say(std::string("press ") + chord); }

}  // namespace lmr

/*
 * Runs an Xvfb process for the object's lifetime and learns its display number through a pipe. The
 * constructor blocks until the number arrives, the pipe fails or 30 seconds pass. Failure, the
 * window manager's included, shows only as an empty name; a process already started stays in pid_
 * for the destructor to end. Kill and the destructor both drop the Desktop before ending its
 * server.
 */
#include "tests_journey/second_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>

#include "platform/base/process.h"
#include "platform/base/unique_fd.h"
#include "tests_journey/desktop.h"

namespace journey {

SecondDisplay::SecondDisplay(int width, int height) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    platform::UniqueFd read(ends[0]), write(ends[1]);
    platform::SpawnOptions options;
    options.nativeText = true;
    options.stdoutFd = write.Get();
    // The server picks a free number and writes it, then a line break, once it accepts clients.
    pid_ = platform::SpawnProcess("Xvfb", {"-displayfd", "1", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset",
                                   "-nolisten", "tcp"},
                                  options);
    // With the parent's write end closed, a server that dies early gives end of file instead of a
    // 30-second wait.
    write.Reset();
    if (pid_ <= 0) return;
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{read.Get(), POLLIN, 0};
        char c = 0;
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 || ::read(read.Get(), &c, 1) != 1) break;
        if (c == '\n') {
            // Digits count only once the line break arrives: 9, 9, break gives ":99"; a cut-off
            // number leaves the name empty.
            if (!number.empty()) name_ = ":" + number;
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) number += c;
    }
    if (!name_.empty()) {
        desktop_ = std::make_unique<Desktop>(name_);
        if (!desktop_->StartWindowManagerIfAsked()) name_.clear();
    }
}

bool SecondDisplay::Kill() {
    desktop_.reset();
    if (pid_ <= 0) return false;
    platform::TerminateProcessById(pid_);
    const bool ended = platform::WaitProcess(pid_, 10000);
    // Keeps the destructor from signalling a process id the system may have reused.
    pid_ = -1;
    return ended;
}

SecondDisplay::~SecondDisplay() {
    desktop_.reset();
    if (pid_ <= 0) return;
    platform::TerminateProcessById(pid_);
    platform::WaitProcess(pid_, 10000);
}

}  // namespace journey

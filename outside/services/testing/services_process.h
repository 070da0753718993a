// The services program as a process of its own, for a test that freezes it (SIGSTOP), resumes
// it or kills it (SIGKILL) by its process id in the middle of the client's work, as a user's
// `kill` does, and starts it again on the same ports and state file. The in-process host
// (ScopedServices) cannot be frozen without freezing the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/process.h"
#include "platform/base/unique_fd.h"

namespace services::testing {

class ServicesProcess {
public:
    // `program`: the built services program; `stateFile`: its state database (made when new).
    ServicesProcess(std::string program, std::string stateFile)
        : program_(std::move(program)), state_(std::move(stateFile)) {}
    ~ServicesProcess() { Stop(); }
    ServicesProcess(const ServicesProcess&) = delete;
    ServicesProcess& operator=(const ServicesProcess&) = delete;

    // Starts it (again on the ports of its first start) and waits for the line that names its
    // ports; true once it listens.
    bool Start() {
        if (pid_ > 0) return true;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        platform::UniqueFd read(fds[0]), write(fds[1]);
        std::vector<std::string> args = {"--state", state_};
        if (http_ > 0) {
            for (const auto& [flag, port] : {std::pair{"--port", http_}, std::pair{"--upload-port", upload_},
                                             std::pair{"--im-port", im_}, std::pair{"--relay-port", relay_}}) {
                args.push_back(flag);
                args.push_back(std::to_string(port));
            }
        }
        platform::SpawnOptions options;
        options.nativeText = true;
        options.stdoutFd = write.Get();
        pid_ = platform::SpawnProcess(program_, args, options);
        write.Reset();
        if (pid_ <= 0) return false;
        // Its first line: "http=%d upload=%d im=%d relay=%d" (a sanitized start takes seconds).
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{read.Get(), POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(read.Get(), buffer, sizeof(buffer));
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        int http = 0, upload = 0, im = 0, relay = 0;
        if (std::sscanf(line.c_str(), "http=%d upload=%d im=%d relay=%d", &http, &upload, &im, &relay) != 4) {
            Kill();
            return false;
        }
        http_ = http, upload_ = upload, im_ = im, relay_ = relay;
        out_ = std::move(read);
        return true;
    }
    int Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }
    int HttpPort() const { return http_; }
    int ImPort() const { return im_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(http_); }
    const std::string& StateFile() const { return state_; }

    // kill -STOP / kill -CONT by its process id.
    bool Freeze() { return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }
    bool Resume() { return pid_ > 0 && ::kill(pid_, SIGCONT) == 0; }
    // kill -9, and reaped: its ports are free for a new start once this returns.
    bool Kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        const bool ended = platform::WaitProcess(pid_, 30000);
        pid_ = -1;
        out_.Reset();
        return ended;
    }
    // Asked to end (SIGTERM, resumed first), killed when it does not within the bound.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        if (platform::WaitProcess(pid_, 30000)) {
            pid_ = -1;
            out_.Reset();
            return;
        }
        Kill();
    }

private:
    std::string program_;
    std::string state_;
    int pid_ = -1;
    int http_ = 0, upload_ = 0, im_ = 0, relay_ = 0;
    platform::UniqueFd out_;
};

}  // namespace services::testing

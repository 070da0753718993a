// The services program in a child process of the test, its test controls on, on a state file of
// the test's: a service the test can freeze (SIGSTOP) and resume (SIGCONT) or kill (SIGKILL) by
// its process id, as a user's machine stops or loses it, which an in-process host cannot be, and
// start again on the same state and ports, as a user starts it again.
#pragma once

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/base/process.h"

namespace services::testing {

class ServicesProcess {
public:
    // `program` is the services executable; `stateFile` its database (made when missing).
    ServicesProcess(std::string program, std::string stateFile)
        : program_(std::move(program)), state_(std::move(stateFile)) {
        Start();
    }
    ~ServicesProcess() { Stop(); }
    ServicesProcess(const ServicesProcess&) = delete;
    ServicesProcess& operator=(const ServicesProcess&) = delete;

    // Starts it when it is not running: again on the ports of its first start (the program takes
    // its state file's last ports when free, as the README's start does), and waits for the line
    // that names its ports; true once it serves.
    bool Start() {
        if (pid_ > 0) return started_;
        started_ = false;
        int out[2];
        if (pipe(out) != 0) return false;
        platform::SpawnOptions options;
        options.nativeText = true;
        options.stdoutFd = out[1];
        // The cheap hashing strength of the in-process hosts (services_fixture.h): the demo
        // accounts' passwords are most of the program's start.
        std::vector<std::string> args = {"--state", state_, "--test-controls", "--password-iterations",
                                         std::to_string(kTestPasswordIterations)};
        if (http_ > 0) {
            for (const auto& [flag, port] : {std::pair{"--port", http_}, std::pair{"--upload-port", upload_},
                                             std::pair{"--im-port", im_}, std::pair{"--relay-port", relay_}}) {
                args.push_back(flag);
                args.push_back(std::to_string(port));
            }
        }
        pid_ = platform::SpawnProcess(program_, args, options);
        close(out[1]);
        // The program prints its ports on one line once it serves.
        std::string line;
        // Real time: a test's platform clock may be a virtual one that stands still.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (pid_ > 0 && line.find('\n') == std::string::npos) {
            const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       until - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        int http = 0, upload = 0, im = 0, relay = 0;
        started_ = std::sscanf(line.c_str(), "http=%d upload=%d im=%d relay=%d", &http, &upload, &im, &relay) == 4;
        if (started_) http_ = http, upload_ = upload, im_ = im, relay_ = relay;
        return started_;
    }

    bool Started() const { return started_; }
    int Pid() const { return pid_; }
    int HttpPort() const { return http_; }
    int ImPort() const { return im_; }
    const std::string& StateFile() const { return state_; }

    // The process stops where it is: connections are still taken by the system, nothing is read
    // or answered until Resume.
    bool Freeze() { return pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
    bool Resume() { return pid_ > 0 && kill(pid_, SIGCONT) == 0; }
    // kill -9 and reaped: its ports are free for Start once this returns.
    bool Kill() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGKILL);
        const bool ended = platform::WaitProcess(pid_, kStopMs);
        pid_ = -1;
        started_ = false;
        return ended;
    }
    // Ended as its own program ends on TERM; killed when it does not within the time.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        if (platform::WaitProcess(pid_, kStopMs)) {
            pid_ = -1;
            started_ = false;
            return;
        }
        Kill();
    }

private:
    static constexpr DWORD kStartMs = 60000;
    static constexpr DWORD kStopMs = 20000;
    std::string program_;
    std::string state_;
    int pid_ = -1;
    int http_ = 0, upload_ = 0, im_ = 0, relay_ = 0;
    bool started_ = false;
};

}  // namespace services::testing

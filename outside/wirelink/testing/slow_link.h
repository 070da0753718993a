// A network link of a test's own: slow or dead between a sender and the receiver's listener
// (direct delivery) or the relay.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "outside/services/testing/loopback_client.h"
#include "outside/wirelink/tdlv_wire.h"

namespace wirelink::testing {

// A network link of the test's own between a sender and a receiver's listener: it carries the
// data at a fixed pace, stalls `holdFirstMs` after its first step (the stream's head: the
// direct path's token and its first bytes), and after `stallAfter` bytes carries nothing more (a
// link gone dead) while it holds both ends open. What it has not carried yet stays with the sender, unacknowledged,
// as on a real slow link: the link takes in little more than it passes on. The acknowledgement
// goes back as it comes.
class SlowLink {
public:
    SlowLink(size_t bytesPerStep, int stepMs, long long stallAfter = -1, int holdFirstMs = 0)
        : step_(bytesPerStep), stepMs_(stepMs), stallAfter_(stallAfter), holdFirstMs_(holdFirstMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;  // the kernel doubles it
        ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
            ADD_FAILURE() << "no listener for the slow link";
        port_ = ntohs(at.sin_port);
        if (::pipe2(stop_, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
        accept_ = std::thread([this] { Accept(); });
    }
    ~SlowLink() {
        (void)!::write(stop_[1], "x", 1);
        accept_.join();
        for (std::thread& t : carriers_) t.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    // Once `bytes` went, the link carries nothing for `ms` (a pause), once per connection.
    void PauseAfter(long long bytes, int ms) {
        pauseAfter_ = bytes;
        pauseMs_ = ms;
    }
    // The bytes carried towards the receiver so far, over every connection.
    long long Carried() const { return carriedAll_.load(); }
    // A relayed sender connects to Port(); the link goes on to the relay's port.
    int Port() const { return port_; }
    void CarryTo(int port) { target_ = port; }
    // A receiver's ready, pointed at this link; the link goes on to the port it named.
    std::string Rewrite(const std::string& payload) {
        std::map<std::string, std::string> fields;
        if (!wirelink::detail::DecodeFields(payload, &fields) || fields["op"] != "ready") return payload;
        target_ = std::stoi(fields["port"]);
        fields["port"] = std::to_string(port_);
        return wirelink::detail::EncodeFields({fields.begin(), fields.end()});
    }

private:
    bool Stopped(int waitMs) {
        pollfd p{stop_[0], POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }
    void Accept() {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
            const int in = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (in < 0) continue;
            carriers_.emplace_back([this, in] { Carry(in); });
        }
    }
    void Carry(int in) {
        const int out = services::testing::ConnectLoopback(target_.load());
        long long carried = 0;
        std::vector<char> chunk(step_);
        bool held = holdFirstMs_ <= 0;
        bool paused = pauseAfter_.load() < 0;
        while (out >= 0) {
            const bool dead = stallAfter_ >= 0 && carried >= stallAfter_;
            pollfd fds[3] = {{out, POLLIN, 0}, {stop_[0], POLLIN, 0}, {in, static_cast<short>(dead ? 0 : POLLIN), 0}};
            if (::poll(fds, 3, -1) <= 0 || (fds[1].revents & POLLIN)) break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char back[64];
                const ssize_t n = ::recv(out, back, sizeof back, 0);
                if (n <= 0) break;
                ::send(in, back, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                size_t want = step_;
                if (stallAfter_ >= 0) want = static_cast<size_t>(std::min<long long>(want, stallAfter_ - carried));
                const ssize_t n = ::recv(in, chunk.data(), want, 0);
                if (n <= 0) break;
                if (::send(out, chunk.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
                carried += n;
                carriedAll_ += n;
                if (!paused && carried >= pauseAfter_.load()) {
                    paused = true;
                    if (Stopped(pauseMs_.load())) break;  // the pause
                }
                if (!held) {
                    held = true;
                    if (Stopped(holdFirstMs_)) break;  // the stall at the start
                }
                if (Stopped(stepMs_)) break;  // the pace of the link
            }
        }
        // A dead link holds both ends until the test ends.
        if (stallAfter_ >= 0) Stopped(-1);
        if (out >= 0) ::close(out);
        ::close(in);
    }
    size_t step_;
    int stepMs_;
    long long stallAfter_;
    int holdFirstMs_;
    int listen_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> target_{0};
    std::atomic<long long> pauseAfter_{-1};
    std::atomic<int> pauseMs_{0};
    std::atomic<long long> carriedAll_{0};
    std::thread accept_;
    std::vector<std::thread> carriers_;
};

}  // namespace wirelink::testing

// A loopback UDP listener on a free port, standing in for the watchdog's screenshot tool.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace palbook::testing {

class Listener {
public:
    Listener() {
        s_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(local);
        if (s_ >= 0 && bind(s_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 &&
            getsockname(s_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            port_ = ntohs(local.sin_port);
    }
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    void Close() {
        if (s_ >= 0) close(s_);
        s_ = -1;
    }
    int Port() const { return port_; }
    // The next datagram, as received (blocking: the sender has sent it already).
    std::string Receive(int* senderPort = nullptr) {
        char buffer[64] = {};
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(s_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (senderPort) *senderPort = ntohs(from.sin_port);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

private:
    int s_ = -1;
    int port_ = 0;
};

}  // namespace palbook::testing

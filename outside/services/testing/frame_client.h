// A client of the IM server speaking frames directly, as the network library would, from
// 127.0.0.1 or another loopback source address (another peer, as far as the server can tell).
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "outside/improto/catalogue.h"
#include "outside/services/testing/loopback_client.h"

namespace services::testing {

// Connects to 127.0.0.1:port from the loopback address `source` (host byte order); reads give up
// after recvTimeoutSec, and with sendTimeoutSec > 0 writes after that long (a peer that stops
// reading leaves a writer blocked otherwise). The descriptor, or -1.
inline int ConnectFrom(int port, uint32_t source, int recvTimeoutSec = 10, int sendTimeoutSec = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const timeval timeout{recvTimeoutSec, 0}, sendTimeout{sendTimeoutSec, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (sendTimeoutSec > 0) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(platform::net::kLoopbackAddress);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class FrameClient {
public:
    explicit FrameClient(int port, uint32_t source = platform::net::kLoopbackAddress)
        : fd_(ConnectFrom(port, source)) {
        EXPECT_GE(fd_, 0);
    }
    ~FrameClient() { Close(); }
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    bool Send(const improto::Message& m) {
        std::string frame;
        return improto::EncodeFrame(m, &frame) && SendBytes(frame);
    }
    bool SendBytes(const std::string& bytes) {
        return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The next message of `type` (others are skipped, and kept in Skipped()); type 0 when the
    // connection ended first.
    improto::Message Next(uint16_t type) {
        improto::Message m;
        for (;;) {
            while (decoder_.Next(&m) == improto::FrameDecoder::Result::Message) {
                if (m.Type() == type) return m;
                skipped_.push_back(m);
            }
            char buf[65536];
            const ssize_t n = fd_ >= 0 ? recv(fd_, buf, sizeof(buf), 0) : -1;
            if (n <= 0) return improto::Message();
            decoder_.Feed(buf, static_cast<size_t>(n));
        }
    }
    improto::Message SignIn(const std::string& account, const std::string& password) {
        Send(improto::Message(improto::kSignIn).Add("account", account).Add("password", password));
        return Next(improto::kSignInReply);
    }
    // True once the server has closed the connection (whatever it sent before).
    bool Closed() { return Next(0xFFFF).Type() == 0; }
    // Everything Next passed over, in order; emptied.
    std::vector<improto::Message> TakeSkipped() { return std::exchange(skipped_, {}); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    improto::FrameDecoder decoder_;
    std::vector<improto::Message> skipped_;
};

}  // namespace services::testing

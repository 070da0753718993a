// A client of the IM server speaking frames directly, as the network library would.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "outside/improto/catalogue.h"
#include "outside/improto/frame.h"
#include "outside/services/testing/loopback_client.h"

namespace services::testing {

class FrameClient {
public:
    explicit FrameClient(int port) : fd_(ConnectLoopback(port, 10)) { EXPECT_GE(fd_, 0); }
    ~FrameClient() {
        if (fd_ >= 0) close(fd_);
    }
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    bool Send(const improto::Message& m) {
        std::string frame;
        return improto::EncodeFrame(m, &frame) &&
               send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // The next message of `type` (others are skipped); type 0 when the connection ended first.
    improto::Message Next(uint16_t type) {
        improto::Message m;
        for (;;) {
            while (decoder_.Next(&m) == improto::FrameDecoder::Result::Message)
                if (m.Type() == type) return m;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) return improto::Message();
            decoder_.Feed(buf, static_cast<size_t>(n));
        }
    }
    improto::Message SignIn(const std::string& account, const std::string& password) {
        Send(improto::Message(improto::kSignIn).Add("account", account).Add("password", password));
        return Next(improto::kSignInReply);
    }

private:
    int fd_;
    improto::FrameDecoder decoder_;
};

}  // namespace services::testing

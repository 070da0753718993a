// Signing in to the local IM server by hand, for benchmarks that need a session.
#pragma once

#include <sys/socket.h>

#include <string>

#include "outside/improto/catalogue.h"
#include "platform/net/posix_io.h"

namespace bench {

// Signs in on `fd` as the product's users do; the session id it issued, "" when refused. The
// session lasts while `fd` stays open.
inline std::string SignIn(int fd, const std::string& account, const std::string& password) {
    std::string frame;
    if (!improto::EncodeFrame(improto::Message(improto::kSignIn).Add("account", account).Add("password", password),
                              &frame) ||
        !platform::net::SendAll(fd, frame.data(), frame.size()))
        return {};
    improto::FrameDecoder decoder;
    improto::Message m;
    char buf[65536];
    for (;;) {
        while (decoder.Next(&m) == improto::FrameDecoder::Result::Message)
            if (m.Type() == improto::kSignInReply) return m.Text("session");
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return {};
        decoder.Feed(buf, static_cast<size_t>(n));
    }
}

}  // namespace bench

#include "corekit/tcp_upload.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/net/posix_io.h"
#include "platform/testing/temp_folder.h"

namespace {

using corekit::TUploadReplies;
using Step = TUploadReplies::Step;

// What the reader makes of pieces as they arrive: each piece is appended, then the reader is
// asked (with `final` when the peer is taken to have closed or paused).
TEST(UploadReplies, PiecesAsTheyArriveGiveWholeReplies) {
    struct Ask {
        const char* piece;
        bool final;
        Step step;
        int code = 0;
        int value = 0;
        const char* text = "";
    };
    struct Case {
        const char* name;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
        {"a code-1 reply is taken at once", {{"1;0;ready", false, Step::kReply, 1, 0, "ready"}}},
        {"a stored-file reply waits for the end",
         {{"2;77;http://files/a", false, Step::kWait},
          {".png", false, Step::kWait},
          {"", true, Step::kReply, 2, 77, "http://files/a.png"}}},
        {"bytes before a code are dropped", {{"junk;;1;0;ok", false, Step::kReply, 1, 0, "ok"}}},
        {"a reply cut in the code", {{"1", false, Step::kWait}, {"2;5;x", false, Step::kReply, 12, 5, "x"}}},
        {"two fields are dropped at the end, not joined to the next reply",
         {{"1;0", false, Step::kWait}, {"", true, Step::kNone}, {"3;0;refused", false, Step::kReply, 3, 0, "refused"}}},
        {"nothing waiting", {{"", false, Step::kNone}, {"", true, Step::kNone}}},
        {"an unknown code is still a reply", {{"7;5;what", false, Step::kReply, 7, 5, "what"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUploadReplies replies;
        for (const Ask& ask : c.asks) {
            SCOPED_TRACE(ask.piece);
            ASSERT_TRUE(replies.Append(ask.piece, std::strlen(ask.piece)));
            TUploadReplies::Reply reply;
            ASSERT_EQ(replies.Next(ask.final, &reply), ask.step);
            if (ask.step != Step::kReply) continue;
            EXPECT_EQ(reply.code, ask.code);
            EXPECT_EQ(reply.value, ask.value);
            EXPECT_EQ(std::string(reply.text.GetString()), ask.text);
        }
    }
}

TEST(UploadReplies, AppendRefusesBytesPastTheLimit) {
    TUploadReplies replies;
    const std::string block(TUploadReplies::kMaxPending - 1, 'x');
    EXPECT_TRUE(replies.Append(block.data(), block.size()));
    EXPECT_TRUE(replies.Append("y", 1));
    EXPECT_FALSE(replies.Append("z", 1)) << "one byte past the limit";
    replies.Clear();
    const std::string over(TUploadReplies::kMaxPending + 1, 'x');
    EXPECT_FALSE(replies.Append(over.data(), over.size())) << "in a single read";
    EXPECT_TRUE(replies.Empty());
}

// A peer that takes the uploader's header and then sends without end until the uploader
// closes; it counts what it managed to send.
class FloodingPeer {
public:
    FloodingPeer() {
        listen_ = platform::net::OpenLoopbackListener(0, 4, &port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~FloodingPeer() {
        stop_ = true;
        thread_.join();
        if (listen_ >= 0) close(listen_);
    }
    int Port() const { return port_; }
    // Every buffer on the way is full: the peer could not send for a while.
    bool Blocked() const { return blocked_; }
    bool PeerClosed() const { return closed_; }
    size_t Sent() const { return sent_; }

private:
    static bool Wait(int fd, short events) {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, 100) == 1;
    }
    void Run() {
        int peer = -1;
        while (!stop_ && peer < 0) {
            if (Wait(listen_, POLLIN)) peer = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (peer < 0) return;
        // Much in flight, so that a reader that drains before it looks has much to drain.
        int big = 1 << 20;
        setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
        char header[64];
        if (Wait(peer, POLLIN)) (void)!::recv(peer, header, sizeof(header), 0);
        // A code that never gets its fields, and then letters without end.
        const std::string flood = "2;" + std::string(64 * 1024, 'f');
        size_t offset = 0;
        while (!stop_) {
            if (!Wait(peer, POLLOUT)) {
                blocked_ = true;
                continue;
            }
            const ssize_t n = ::send(peer, flood.data() + offset, flood.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                closed_ = true;
                break;
            }
            sent_ += static_cast<size_t>(n);
            offset = (offset + static_cast<size_t>(n)) % flood.size();
            if (offset == 0) offset = 2;  // the code once only
        }
        close(peer);
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> blocked_{false};
    std::atomic<bool> closed_{false};
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

// Before, the reader drained the socket and only then looked at the limit: a peer that never
// stops made it read (and keep) without end.
TEST(TcpUpload, AReplyFloodFailsTheUploadAtTheLimit) {
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/flood.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'd');
    FloodingPeer peer;
    ASSERT_GT(peer.Port(), 0);

    corekit::testing::NotificationRecorder recorder;
    corekit::TTcpUpload up;
    up.Advise(&recorder);
    up.upload("127.0.0.1", peer.Port(), path.c_str());
    // The uploader reads on this thread, when it pumps: first let the flood fill every buffer.
    for (int i = 0; i < 200 && !peer.Blocked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer.Blocked());
    const size_t before = peer.Sent();

    ASSERT_TRUE(runtime.PumpUntil([&] { return recorder.First(TMSG_UPLOAD_COMPLETE) != nullptr; }, 20000));
    EXPECT_EQ(recorder.First(TMSG_UPLOAD_COMPLETE)->wParam, 0u);
    ASSERT_TRUE(runtime.PumpUntil([&] { return peer.PeerClosed(); }, 20000)) << "the uploader closed the connection";
    // Reading stops at the limit, so the peer got little more out (the room those reads made);
    // a reader that drains first takes in at least the megabytes that were waiting.
    EXPECT_LT(peer.Sent() - before, 256u * 1024) << "sent " << before << " before the reading began";
}

}  // namespace

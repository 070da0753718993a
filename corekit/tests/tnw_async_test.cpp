/*
 * Checks that socket events reach the object that registered for them, on the thread that pumps
 * messages, and that they stop when the registration passes on or its owner dies. The fixture
 * starts the runtime and opens two UDP sockets; a datagram to the receiver raises FD_READ, which
 * is queued for the hidden window and delivered when the test pumps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "corekit/tnw_async.h"
#include "platform/base/thread.h"
#include "platform/net/socket.h"
#include "platform/ui/message.h"

namespace {

using corekit::testing::ScopedRuntime;

struct Call {
    UINT socket;
    LONG event;
    ULONG error;
    DWORD thread;
};

class Owner : public corekit::TNWAsync {
public:
    int OnSocket(UINT socket, LONG event, ULONG error) override {
        // Keeps the calling thread as well, so a test can check where the delivery took place.
        calls.push_back({socket, event, error, GetCurrentThreadId()});
        return 0;
    }
    std::vector<Call> calls;
};

// Two UDP sockets on loopback: datagrams sent to `receiver` make FD_READ events.
class TNWAsyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sender_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(receiver_, INVALID_SOCKET);
        sockaddr_in a{};
        // The port stays zero, so bind picks a free one and getsockname below reads it back for
        // the sender.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        ASSERT_EQ(bind(receiver_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        int length = sizeof(to_);
        ASSERT_EQ(getsockname(receiver_, reinterpret_cast<sockaddr*>(&to_), &length), 0);
    }
    void TearDown() override {
        closesocket(receiver_);
        closesocket(sender_);
    }
    void SendDatagram() {
        ASSERT_EQ(sendto(sender_, "x", 1, 0, reinterpret_cast<sockaddr*>(&to_), sizeof(to_)), 1);
    }
    // Reads until recv fails for lack of data, which needs a non-blocking socket; on a blocking
    // one the last recv would wait.
    void Drain() {
        char buffer[8];
        while (recv(receiver_, buffer, sizeof(buffer), 0) > 0) {
        }
    }

    // As a member it is started before SetUp opens the sockets and stopped after TearDown closes
    // them.
    ScopedRuntime runtime_;
    SOCKET receiver_ = INVALID_SOCKET;
    SOCKET sender_ = INVALID_SOCKET;
    sockaddr_in to_{};
};

TEST_F(TNWAsyncTest, OwnerHearsItsSocketOnTheDeliveryThread) {
    Owner first, second;
    const UINT s = static_cast<UINT>(receiver_);
    ASSERT_EQ(first.TNWAsyncSelect(s, FD_READ | FD_CLOSE), 1);
    SendDatagram();
    ASSERT_TRUE(runtime_.PumpUntil([&] { return !first.calls.empty(); }));
    EXPECT_EQ(first.calls[0].socket, s);
    EXPECT_EQ(first.calls[0].event, FD_READ);
    EXPECT_EQ(first.calls[0].error, 0u);
    EXPECT_EQ(first.calls[0].thread, GetCurrentThreadId());
    Drain();

    // Registering again hands the socket to the new owner.
    ASSERT_EQ(second.TNWAsyncSelect(s, FD_READ), 1);
    SendDatagram();
    ASSERT_TRUE(runtime_.PumpUntil([&] { return !second.calls.empty(); }));
    EXPECT_EQ(first.calls.size(), 1u);
    Drain();

    // An event mask of 0 ends the registration; the result tells whether there was one to end.
    EXPECT_EQ(second.TNWAsyncSelect(s, 0), 1);
    EXPECT_EQ(second.TNWAsyncSelect(s, 0), 0) << "no longer registered";
    EXPECT_EQ(second.TNWAsyncSelect(static_cast<UINT>(INVALID_SOCKET), FD_READ), 0);
}

TEST_F(TNWAsyncTest, EventsQueuedForADeadOwnerAreDropped) {
    auto owner = std::make_unique<Owner>();
    ASSERT_EQ(owner->TNWAsyncSelect(static_cast<UINT>(receiver_), FD_READ), 1);
    SendDatagram();
    // The event reaches the queue, undelivered, before the owner goes.
    MSG m;
    // Waits at most 50 times 100 ms and only peeks, because removing the message would leave
    // nothing to deliver after the owner's death.
    for (int i = 0; i < 50 && !PeekMessageA(&m, corekit::HiddenWindow(), TWM_SOCKET, TWM_SOCKET, PM_NOREMOVE); ++i)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    ASSERT_TRUE(PeekMessageA(&m, corekit::HiddenWindow(), TWM_SOCKET, TWM_SOCKET, PM_NOREMOVE));
    owner.reset();
    runtime_.Pump();  // under the address sanitizer a call into the dead owner would show here
    Owner fresh;
    EXPECT_EQ(fresh.TNWAsyncSelect(static_cast<UINT>(receiver_), 0), 0) << "the dead owner's record went with it";
}

}  // namespace

/*
 * Drives the loopback connect, accept, send and wait helpers over real TCP sockets within one
 * process. The fixture supplies a listening descriptor, the port it landed on and an eventfd that
 * serves as the stop signal. The tests follow bytes and the end of the stream across a connection,
 * then the ways accepting and connecting end in -1.
 */
#include "platform/net/posix_io.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>

namespace {

using namespace platform::net;

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        listenFd_ = OpenLoopbackListener(0, 4, &port_);
        ASSERT_GE(listenFd_, 0);
        stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(stopFd_, 0);
    }
    void TearDown() override {
        if (listenFd_ >= 0) close(listenFd_);
        if (stopFd_ >= 0) close(stopFd_);
    }

    int listenFd_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
};

TEST_F(LoopbackTest, ConnectedBytesArriveAtTheAcceptedEnd) {
    const int client = ConnectLoopback(port_, 1000, 1000);
    ASSERT_GE(client, 0);
    const int served = AcceptNext(listenFd_, stopFd_);
    ASSERT_GE(served, 0);
    ASSERT_TRUE(SendAll(client, "ping", 4));
    ASSERT_TRUE(WaitReadable(served, stopFd_, 5000));
    char buffer[8] = {};
    EXPECT_EQ(recv(served, buffer, sizeof(buffer), 0), 4);
    EXPECT_STREQ(buffer, "ping");
    close(served);
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);  // the peer's close reads as the end
    close(client);
}

TEST_F(LoopbackTest, AcceptEndsWhenTheStopIsRaised) {
    auto accepted = std::async(std::launch::async, [&] { return AcceptNext(listenFd_, stopFd_); });
    // The raise may come before or after the other thread starts to wait. An eventfd keeps its
    // count until it is read, so either order ends the accept.
    RaiseEvent(stopFd_);
    EXPECT_EQ(accepted.get(), -1);
}

TEST_F(LoopbackTest, ConnectFailsOnAClosedPortOrAnAddressOffLoopback) {
    close(listenFd_);
    // Keeps TearDown from closing the same descriptor number twice.
    listenFd_ = -1;
    EXPECT_EQ(ConnectLoopback(port_), -1);
    EXPECT_EQ(ConnectLoopback(80, 0, 0, 0x0A000001), -1);  // 10.0.0.1
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ConnectLoopback(0), -1);
}

}  // namespace

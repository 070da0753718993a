/*
 * Sends chat texts and peer payloads between two client sessions through a test server on the
 * loopback address, then checks what the receiver, the server's store and a raw socket see. A
 * command acts for the client chosen by the enclosing ScopedCurrentClient; its effect arrives
 * later as an event, so the tests wait on an EventRecorder or poll the store before they compare.
 * Recorded events stay until Clear, which is why counts add up over a test. RawConnection goes
 * past the client library to write bytes it would not produce.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "interfaces/wirelink/im.h"
#include "outside/improto/catalogue.h"
#include "outside/services/testing/loopback_client.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/testing/im_testbed.h"

namespace wirelink {
namespace {

using detail::ScopedCurrentClient;
using testing::EventRecorder;
using testing::ImTestBed;

// Gives the tests two accounts that are already friends. Nobody is signed in yet, so a test
// decides who is online and when.
class ImChat : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = bed_.AddAccount("alice", "pw-alice");
        b_ = bed_.AddAccount("bob", "pw-bob");
        bed_.im().MakeFriends(a_, b_);
    }
    ImTestBed bed_;
    // Server-assigned ids, zero until SetUp has run; they address the commands and are compared
    // with the sender ids in events.
    int a_ = 0, b_ = 0;
};

TEST_F(ImChat, TextsBothWaysCarryTheAuthenticatedSender) {
    auto alice = bed_.SignIn("alice", "pw-alice");
    auto bob = bed_.SignIn("bob", "pw-bob");
    ASSERT_TRUE(alice && bob);
    // Declared after the clients they refer to, so they are destroyed first.
    EventRecorder aliceEvents(*alice), bobEvents(*bob);

    // Markup, quotes and CRLF line ends must come through byte for byte; the comparison below is
    // with this same string.
    const std::string mask =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>16</type>\r\n<param_msg>\r\n"
        "<mask_status>1</mask_status>\r\n</param_msg>\r\n</command>\r\n</lmr>";
    {
        // CMD_TextUp has no parameter for the sender. The inner block ends alice's turn as current
        // client before bob's begins.
        ScopedCurrentClient current(*alice);
        ASSERT_EQ(CMD_TextUp(b_, mask.c_str()), 1);
    }
    auto got = bobEvents.WaitFor(TNW_EVENT_CHAT);
    EXPECT_EQ(got.Int("senderid"), a_);
    EXPECT_EQ(got.Field("content"), mask);
    EXPECT_GT(got.Int("time"), 1600000000);

    {
        ScopedCurrentClient current(*bob);
        ASSERT_EQ(CMD_TextUp(a_, "你好，爱丽丝"), 1);
    }
    auto back = aliceEvents.WaitFor(TNW_EVENT_CHAT);
    EXPECT_EQ(back.Int("senderid"), b_);
    EXPECT_EQ(back.Field("content"), "你好，爱丽丝");

    // A frame naming another sender is still stamped with the connection's user.
    improto::Message forged(improto::kText);
    // Both fields that could name a sender are filled with a false id, so the event shows whether
    // either one is believed.
    forged.AddInt("from", 424242).AddInt("senderid", 424242).AddInt("to", b_).Add("text", "forged");
    // Without this the wait below would be satisfied by the first text, which also came from
    // alice, and prove nothing.
    bobEvents.Clear();
    ASSERT_TRUE(alice->Send(forged));
    EXPECT_EQ(bobEvents.WaitFor(TNW_EVENT_CHAT).Int("senderid"), a_);

    // Text larger than the limit is not sent at all.
    ScopedCurrentClient current(*alice);
    // One byte over the limit is refused by the call itself: 0 instead of the 1 returned for a
    // text that was sent.
    EXPECT_EQ(CMD_TextUp(b_, std::string(improto::kMaxChatBytes + 1, 'x').c_str()), 0);
}

TEST_F(ImChat, OfflineTextArrivesAtTheNextSignInOnceSomeoneListens) {
    {
        // The block destroys alice's client at its end; bob has not signed in during this test, so
        // the server has to hold both texts.
        auto alice = bed_.SignIn("alice", "pw-alice");
        ASSERT_NE(alice, nullptr);
        ScopedCurrentClient current(*alice);
        ASSERT_EQ(CMD_TextUp(b_, "留言一"), 1);
        ASSERT_EQ(CMD_TextUp(b_, "留言二"), 1);
    }
    // A result of 1 from CMD_TextUp does not say that the server has stored the text, so the store
    // is polled before bob signs in.
    ASSERT_TRUE(testing::WaitUntil([&] { return bed_.im().Store().OfflineCount(b_) == 2; }));

    // The engine listens from before the sign-in; the buddy list registers only afterwards and
    // must get the held texts too.
    detail::Client bob;
    // Built by hand rather than with SignIn, which returns a client already signed in and leaves
    // no moment to register a recorder before the texts arrive.
    bob.SetDataRoot(bed_.DataRoot());
    EventRecorder engine(bob);
    ASSERT_EQ(bob.Login("127.0.0.1", bed_.ImPort(), "bob", "pw-bob"), TNW_LOGIN_OK);
    ASSERT_TRUE(testing::WaitUntil([&] { return engine.Count(TNW_EVENT_CHAT) == 2; }));
    // Forgotten once the client has acknowledged them.
    EXPECT_TRUE(testing::WaitUntil([&] { return bed_.im().Store().OfflineCount(b_) == 0; }));
    EventRecorder buddyList(bob);
    // By now the server has forgotten the texts, so the late listener can only get them from the
    // client, which keeps them after acknowledging.
    ASSERT_TRUE(testing::WaitUntil([&] { return buddyList.Count(TNW_EVENT_CHAT) == 2; }));
    // Both listeners must have the same two texts, in the order sent and with alice as sender.
    for (const EventRecorder* recorder : {&engine, &buddyList}) {
        std::vector<std::string> texts;
        for (const auto& e : recorder->Events())
            if (e.type == TNW_EVENT_CHAT) {
                EXPECT_EQ(e.Int("senderid"), a_);
                texts.push_back(e.Field("content"));
            }
        EXPECT_EQ(texts, (std::vector<std::string>{"留言一", "留言二"}));
    }
}

TEST_F(ImChat, AHeldTextTheServerRepeatsIsShownOnce) {
    // Leaves two texts in the store of the given bed. ASSERT macros return from the function they
    // stand in, so a failure here ends only the lambda, not the test that called it.
    auto heldFor = [](ImTestBed& bed, int to) {
        auto alice = bed.SignIn("alice", "pw-alice");
        ASSERT_NE(alice, nullptr);
        ScopedCurrentClient current(*alice);
        ASSERT_EQ(CMD_TextUp(to, "留言一"), 1);
        ASSERT_EQ(CMD_TextUp(to, "留言二"), 1);
        ASSERT_TRUE(testing::WaitUntil([&] { return bed.im().Store().OfflineCount(to) == 2; }));
    };
    heldFor(bed_, b_);

    // The server goes down before it forgets what it delivered: the acknowledgements are lost.
    bed_.im().IgnoreTextAcks(true);
    detail::Client bob;
    bob.SetDataRoot(bed_.DataRoot());
    // One client and one recorder span all three sign-ins, so the count runs on: 2 after the
    // first, still 2 after the repeat, 4 after the other server.
    EventRecorder events(bob);
    ASSERT_EQ(bob.Login("127.0.0.1", bed_.ImPort(), "bob", "pw-bob"), TNW_LOGIN_OK);
    ASSERT_TRUE(testing::WaitUntil([&] { return events.Count(TNW_EVENT_CHAT) == 2; }));
    bob.Logout();
    // Logout may return before the server has noticed; signing in again too early would mix the
    // two sessions.
    ASSERT_TRUE(testing::WaitUntil([&] { return !bed_.im().IsOnline(b_); }));
    EXPECT_EQ(bed_.im().Store().OfflineCount(b_), 2);

    // Delivered again: acknowledged, forgotten, and not shown twice.
    bed_.im().IgnoreTextAcks(false);
    ASSERT_EQ(bob.Login("127.0.0.1", bed_.ImPort(), "bob", "pw-bob"), TNW_LOGIN_OK);
    // An empty store proves that the repeats arrived and were acknowledged, which gives the
    // unchanged count below its meaning.
    ASSERT_TRUE(testing::WaitUntil([&] { return bed_.im().Store().OfflineCount(b_) == 0; }));
    EXPECT_EQ(events.Count(TNW_EVENT_CHAT), 2);
    bob.Logout();

    // Another server's store numbers its texts afresh: the same numbers are other texts.
    ImTestBed other;
    // The ids must match those of the first bed, so that user ids cannot be what tells the two
    // servers' texts apart.
    ASSERT_EQ(other.AddAccount("alice", "pw-alice"), a_);
    const int otherBob = other.AddAccount("bob", "pw-bob");
    ASSERT_EQ(otherBob, b_);
    heldFor(other, otherBob);
    ASSERT_EQ(bob.Login("127.0.0.1", other.ImPort(), "bob", "pw-bob"), TNW_LOGIN_OK);
    EXPECT_TRUE(testing::WaitUntil([&] { return events.Count(TNW_EVENT_CHAT) == 4; }));
}

TEST_F(ImChat, PeerFramesAreForwardedWithTheSender) {
    auto alice = bed_.SignIn("alice", "pw-alice");
    auto bob = bed_.SignIn("bob", "pw-bob");
    ASSERT_TRUE(alice && bob);
    // The handler can run while the test is polling, so both take this lock around the vector.
    std::mutex lock;
    std::vector<std::pair<int, std::string>> received;
    {
        ScopedCurrentClient current(*bob);
        // Registers for bob, the current client, and only for payloads sent under this name.
        detail::SetPeerHandler("tdlv", [&](int from, const std::string& payload) {
            std::lock_guard<std::mutex> guard(lock);
            received.emplace_back(from, payload);
        });
    }
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end.
    const std::string payload("\x00\x01binary\xff", 9);
    {
        ScopedCurrentClient current(*alice);
        ASSERT_TRUE(detail::SendToPeer(b_, "tdlv", payload));
        ASSERT_TRUE(detail::SendToPeer(b_, "other", "dropped"));  // no handler on bob's side
        EXPECT_FALSE(detail::SendToPeer(b_, "tdlv", std::string(improto::kMaxPeerPayloadBytes + 1, 'x')));
        // Sent last on the same connection: finding it as the second entry shows that neither the
        // payload without a handler nor the oversized one was delivered before it.
        ASSERT_TRUE(detail::SendToPeer(b_, "tdlv", "second"));
    }
    ASSERT_TRUE(testing::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.size() == 2;
    }));
    EXPECT_EQ(received[0], std::make_pair(a_, payload));
    EXPECT_EQ(received[1].second, "second");
}

// A raw connection to the IM server.
class RawConnection {
public:
    // The connected_ initialiser reads fd_, which works because fd_ is declared first; members are
    // initialised in declaration order.
    explicit RawConnection(int port) : fd_(services::testing::ConnectLoopback(port, 10)), connected_(fd_ >= 0) {}
    ~RawConnection() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would kill the test process. A partial send counts as failure.
    bool Write(const std::string& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // Reads until the server closes (true) or the bound passes (false); what came is kept.
    bool ReadToClose() {
        char buf[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            if (n == 0) return true;
            // A reset counts as a close too: TCP may send one when the server closes with unread
            // input. Any other error, such as a timeout, is false.
            if (n < 0) return errno == ECONNRESET;
            decoder_.Feed(buf, static_cast<size_t>(n));
        }
    }
    // Drains the decoder and stops at the first result that is not a whole message. It reads
    // nothing from the socket, so call it after ReadToClose.
    std::vector<improto::Message> Messages() {
        std::vector<improto::Message> all;
        improto::Message m;
        while (decoder_.Next(&m) == improto::FrameDecoder::Result::Message) all.push_back(m);
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
    improto::FrameDecoder decoder_;
};

TEST_F(ImChat, MalformedOrOversizedFramesEndOnlyTheirConnection) {
    auto alice = bed_.SignIn("alice", "pw-alice");
    auto bob = bed_.SignIn("bob", "pw-bob");
    ASSERT_TRUE(alice && bob);
    EventRecorder bobEvents(*bob);

    const std::string oversized("\x7f\xff\xff\xff", 4);
    // Ten bytes given by length because of the zeros: the first four, read as a big-endian number,
    // are 6, which is exactly what follows.
    const std::string malformed("\x00\x00\x00\x06\x00\x0c\x00\x05zz", 10);
    for (const std::string& bad : {oversized, malformed}) {
        RawConnection raw(bed_.ImPort());
        ASSERT_TRUE(raw.Connected());
        ASSERT_TRUE(raw.Write(bad));
        EXPECT_TRUE(raw.ReadToClose());
        auto replies = raw.Messages();
        // One error and nothing else must come before the close.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Type(), improto::kError);
    }
    EXPECT_EQ(bed_.im().RefusedFrames(), 2);

    // Before sign-in nothing but signing in is served; unknown kinds are answered, not fatal.
    {
        RawConnection raw(bed_.ImPort());
        // Reused for each message; the reply count below holds only if EncodeFrame replaces the
        // old contents rather than appending.
        std::string frame;
        improto::EncodeFrame(improto::Message(improto::kText).AddInt("to", b_).Add("text", "anon"), &frame);
        ASSERT_TRUE(raw.Write(frame));
        improto::EncodeFrame(improto::Message(9999), &frame);
        ASSERT_TRUE(raw.Write(frame));
        improto::EncodeFrame(improto::Message(improto::kSignOut), &frame);
        ASSERT_TRUE(raw.Write(frame));  // not signed in: refused too, and the connection stays
        improto::EncodeFrame(improto::Message(improto::kSignIn).Add("account", "alice").Add("password", "x"), &frame);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(raw.Write(frame));
        EXPECT_TRUE(raw.ReadToClose());  // five wrong passwords end it
        auto replies = raw.Messages();
        // Three refusals plus five sign-in replies make eight; the replies come in the order the
        // frames were written.
        ASSERT_EQ(replies.size(), 8u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(replies[i].Type(), improto::kError);
            EXPECT_EQ(replies[i].Int("code"), improto::kNotSignedIn);
        }
        EXPECT_EQ(replies[3].Type(), improto::kSignInReply);
        EXPECT_EQ(replies[3].Int("result"), improto::kBadLogin);
    }

    // The signed-in clients did not notice.
    {
        ScopedCurrentClient current(*alice);
        ASSERT_EQ(CMD_TextUp(b_, "still here"), 1);
    }
    EXPECT_EQ(bobEvents.WaitFor(TNW_EVENT_CHAT).Field("content"), "still here");
    // Just one text in all: the one written without signing in was also addressed to bob and must
    // not have reached him.
    EXPECT_EQ(bobEvents.Count(TNW_EVENT_CHAT), 1);
    EXPECT_TRUE(alice->SignedIn());
}

}  // namespace
}  // namespace wirelink

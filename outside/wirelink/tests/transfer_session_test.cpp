// Transfers between two clients signed in to one IM server: direct delivery negotiated through
// the server, and a file through the relay the server announced at sign-in.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "interfaces/wirelink/wirelink.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/tdlv_engine.h"
#include "outside/wirelink/testing/im_testbed.h"

namespace wirelink {
namespace {

using corekit::testing::NotificationRecorder;
using corekit::testing::ScopedRuntime;
using detail::ScopedCurrentClient;
using testing::EventRecorder;
using testing::ImTestBed;

// Direct delivery over one signed-in client's session.
class ClientLink : public detail::PeerLink {
public:
    // Keeps only a reference, so the client must outlive the link. The tests declare each link
    // before the engine that uses it, so the engine is destroyed first.
    explicit ClientLink(detail::Client& client) : client_(client) {}
    // The tag "tdlv" is repeated in both handler registrations below and must be the same in all
    // three, since it is what ties a sent payload to the handler on the other client.
    bool Send(int peerId, const std::string& payload) override { return client_.SendToPeer(peerId, "tdlv", payload); }
    void SetHandler(Handler handler) override { client_.SetPeerHandler("tdlv", std::move(handler)); }
    void SetUnreachableHandler(UnreachableHandler handler) override {
        client_.SetPeerUnreachableHandler("tdlv", std::move(handler));
    }
    // Asked on the client's own thread, where the session's calls reach this client.
    bool IsFriend(int peerId) override { return detail::IsFriend(peerId); }

private:
    detail::Client& client_;
};

// Collects an engine's callbacks so that the test's thread can wait for one by code and id.
// Records are kept and never consumed, so an event that came before the wait is still found, and
// waiting twice for the same one matches the same record.
class Events {
public:
    // A static function, since the engine takes a plain function pointer; `user` must be the
    // Events given to SetCallback. The id is copied into a string and so must not be null.
    static void __stdcall On(int code, const char* id, int v2, int, void* user) {
        auto* self = static_cast<Events*>(user);
        std::lock_guard<std::mutex> g(self->lock_);
        self->seen_.push_back({code, std::string(id), v2});
        self->cv_.notify_all();
    }
    bool WaitFor(int code, const std::string& id, int* v2 = nullptr) {
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate is tested before blocking, so an event already recorded returns at once.
        // After ten seconds without a match the result is false.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& s : seen_)
                if (s.code == code && s.id == id) {
                    // Written only on a match; after a time-out the caller's initial value stands.
                    if (v2) *v2 = s.v2;
                    return true;
                }
            return false;
        });
    }

private:
    struct Seen {
        int code;
        std::string id;
        int v2;
    };
    // Guards seen_, which On fills while a test may be reading it in WaitFor.
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

class TransferSession : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = bed_.AddAccount("alice", "pw-alice", "爱丽丝");
        b_ = bed_.AddAccount("bob", "pw-bob", "鲍勃");
        // The friendship is in place before either client signs in.
        bed_.im().MakeFriends(a_, b_);
        alice_ = bed_.SignIn("alice", "pw-alice");
        bob_ = bed_.SignIn("bob", "pw-bob");
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // both clients unchecked.
        ASSERT_TRUE(alice_ && bob_);
    }
    // Members are destroyed in reverse order: the clients first, then the test bed they signed in
    // to, then the runtime.
    ScopedRuntime runtime_;
    ImTestBed bed_;
    int a_ = 0, b_ = 0;
    std::unique_ptr<detail::Client> alice_, bob_;
};

TEST_F(TransferSession, PictureAndObjectFileGoDirectly) {
    ClientLink aliceLink(*alice_), bobLink(*bob_);
    detail::DirectEngine alice(aliceLink), bob(bobLink, [&] {
        detail::DirectOptions o;
        // The folder is worked out once, when the options are built, and captured by value, so the
        // callback does not touch the client later.
        o.receiveFolder = [dir = bob_->UserDataDir()] { return dir + "/recv"; };
        return o;
    }());
    Events aliceEvents, bobEvents;
    alice.SetCallback(&Events::On, &aliceEvents);
    bob.SetCallback(&Events::On, &bobEvents);

    std::string picture = "{\\pict compressed}";
    ASSERT_EQ(alice.SendBuffer(b_, picture.data(), static_cast<int>(picture.size()), 40, "IMG-9", "2012-7-30 9:5:0",
                               3, -1, TDLV_KIND_PICTURE),
              1);
    int length = 0;
    ASSERT_TRUE(bobEvents.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "IMG-9", &length));
    ASSERT_TRUE(aliceEvents.WaitFor(TDLV_EVT_BUFFER_SENT, "IMG-9"));
    // One zeroed byte more than the payload ends the text for the string comparison below: 18
    // bytes of picture get a buffer of 19. This works because the payload holds no zero byte.
    std::vector<char> got(static_cast<size_t>(length) + 1);
    int orig = 0;
    tagTDLV_INFO info{};
    ASSERT_EQ(bob.GetReceivedBuffer("IMG-9", got.data(), length + 1, &orig, &info, sizeof(info)), length);
    EXPECT_EQ(std::string(got.data()), picture);
    EXPECT_EQ(info.friendId, a_);  // the sender as the server authenticated it

    std::string object = bed_.DataRoot() + "/smile.gif";
    // The temporary stream closes at the end of this statement, so the 6 bytes are on disk before
    // SendFile is given the path and that length.
    std::ofstream(object, std::ios::binary) << "GIF89a";
    alice.SendFile(b_, object, 6, "OBJ-9", "2012-7-30 9:5:0", 5, 0, TDLV_KIND_OBJECT, 1);
    ASSERT_TRUE(bobEvents.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-9"));
    char path[260];
    // Success is 0 here, not a length as from GetReceivedBuffer; an id that never arrived gives
    // -1, as the strangers' test checks.
    ASSERT_EQ(bob.GetReceivedFile("OBJ-9", path, sizeof(path), &info, sizeof(info)), 0);
    EXPECT_EQ(std::string(path), bob_->UserDataDir() + "/recv/smile.gif");

    // The recorders are declared after the engines and so are destroyed before them; the callbacks
    // are detached while the recorders still exist.
    alice.SetCallback(nullptr, &aliceEvents);
    bob.SetCallback(nullptr, &bobEvents);
}

// Object files go without asking: a friend's (from the signed-in user's friend list) arrive, a
// stranger's are refused, and the stranger hears the relay would not help.
TEST_F(TransferSession, ObjectFilesFromStrangersAreRefused) {
    bed_.AddAccount("carol", "pw-carol");
    // Carol is given no friendship with anyone, so Bob's IsFriend check is what tells her from
    // Alice.
    auto carolClient = bed_.SignIn("carol", "pw-carol");
    ASSERT_TRUE(carolClient);
    ClientLink aliceLink(*alice_), bobLink(*bob_), carolLink(*carolClient);
    detail::DirectEngine alice(aliceLink), carol(carolLink), bob(bobLink, [&] {
        detail::DirectOptions o;
        o.receiveFolder = [dir = bob_->UserDataDir()] { return dir + "/recv"; };
        return o;
    }());
    Events aliceEvents, bobEvents, carolEvents;
    alice.SetCallback(&Events::On, &aliceEvents);
    bob.SetCallback(&Events::On, &bobEvents);
    carol.SetCallback(&Events::On, &carolEvents);

    std::string object = bed_.DataRoot() + "/smile.gif";
    std::ofstream(object, std::ios::binary) << "GIF89a";
    carol.SendFile(b_, object, 6, "OBJ-C", "d", 5, 0, TDLV_KIND_OBJECT, 1);
    int reason = 0;
    ASSERT_TRUE(carolEvents.WaitFor(TDLV_EVT_SEND_FAILED, "OBJ-C", &reason));
    EXPECT_EQ(reason, TDLV_REASON_LOCAL);
    // The same file, kind and receiver as Carol's, so only the sender differs between the refusal
    // and the arrival.
    alice.SendFile(b_, object, 6, "OBJ-A", "d", 5, 0, TDLV_KIND_OBJECT, 1);
    EXPECT_TRUE(bobEvents.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-A"));
    EXPECT_TRUE(aliceEvents.WaitFor(TDLV_EVT_FILE_SENT, "OBJ-A"));
    char path[260];
    tagTDLV_INFO info{};
    EXPECT_EQ(bob.GetReceivedFile("OBJ-C", path, sizeof(path), &info, sizeof(info)), -1);

    alice.SetCallback(nullptr, &aliceEvents);
    bob.SetCallback(nullptr, &bobEvents);
    carol.SetCallback(nullptr, &carolEvents);
}

// The server's "not online" answer fails the offer at once (reason 2: the relay), long before
// the answer time-out, which is set out of reach here.
TEST_F(TransferSession, OfferToAFriendWhoIsAwayFailsAtOnceForTheRelay) {
    bob_->Logout();
    // Waits for the server's own view of Bob; an offer sent while it still counted him online
    // would not get the "not online" answer.
    ASSERT_TRUE(testing::WaitUntil([&] { return !bed_.im().IsOnline(b_); }));
    ClientLink aliceLink(*alice_);
    detail::DirectOptions options;
    // Ten minutes, against the ten seconds WaitFor allows: a failure seen in time cannot be the
    // answer time-out.
    options.answerTimeoutMs = 600000;
    detail::DirectEngine alice(aliceLink, options);
    Events events;
    alice.SetCallback(&Events::On, &events);

    std::string body = "compressed body";
    ASSERT_EQ(alice.SendBuffer(b_, body.data(), static_cast<int>(body.size()), 40, "MSG-1", "2012-7-30 9:5:0", -1, -1,
                               TDLV_KIND_BODY),
              1);
    std::string file = bed_.DataRoot() + "/plan.txt";
    std::ofstream(file, std::ios::binary) << "plan";
    ASSERT_EQ(alice.SendFile(b_, file, 4, "F-1", "2012-7-30 9:5:0", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_EQ(alice.SendBuffer(987654, body.data(), static_cast<int>(body.size()), 40, "MSG-2", "2012-7-30 9:5:0", -1,
                               -1, TDLV_KIND_BODY),
              1);  // nobody of that number
    // The three failures may come in any order, since WaitFor searches by id.
    for (const char* id : {"MSG-1", "F-1", "MSG-2"}) {
        int reason = 0;
        EXPECT_TRUE(events.WaitFor(TDLV_EVT_SEND_FAILED, id, &reason)) << id;
        EXPECT_EQ(reason, TDLV_REASON_RELAY) << id;
    }
    alice.SetCallback(nullptr, &events);
}

TEST_F(TransferSession, FileGoesThroughTheAnnouncedRelay) {
    ASSERT_EQ(alice_->RelayPort(), bed_.server().RelayPort());
    EventRecorder bobChat(*bob_), aliceChat(*alice_);
    std::string source = bed_.DataRoot() + "/report.txt";
    std::string data(100000, 'r');
    std::ofstream(source, std::ios::binary) << data;

    NotificationRecorder sendSide, recvSide;
    // Held by pointer because the transfer must be built while Alice is the current client, yet
    // live on after that scope ends.
    std::unique_ptr<TTransfer> senderPtr;
    {
        ScopedCurrentClient current(*alice_);
        senderPtr = std::make_unique<TTransfer>("", 0, 1);  // no address: the announced relay
        senderPtr->Advise(&sendSide);
        ASSERT_EQ(senderPtr->Transfer(b_, source.c_str(), 0, "F-9", 0), 1);
    }
    TTransfer& sender = *senderPtr;
    auto offerEvent = bobChat.WaitFor(
        [](const EventRecorder::Event& e) { return e.type == 10 && TPChat(e.Field("content").c_str()).GetTransferType() == 3; });
    ASSERT_EQ(offerEvent.type, 10);
    EXPECT_EQ(offerEvent.Int("senderid"), a_);
    TPChat offer(offerEvent.Field("content").c_str());

    std::string target = bed_.DataRoot() + "/received.txt";
    TTransfer receiver(bob_->RelayHost().c_str(), bob_->RelayPort(), 1);
    receiver.Advise(&recvSide);
    EventRecorder::Event readyEvent;
    {
        ScopedCurrentClient current(*bob_);
        ASSERT_EQ(receiver.OnOpsRequest(3, a_, offer.GetReserved(), offer.GetBufLen(), 0, target.c_str()), 1);
        // The wait with 0 only polls, so control returns to PumpUntil, which keeps the runtime
        // going; a blocking wait would hold up the work that brings the answer. Bob stays the
        // current client throughout.
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] {
            readyEvent = aliceChat.WaitFor(
                [](const EventRecorder::Event& e) {
                    return e.type == 10 && TPChat(e.Field("content").c_str()).GetTransferType() == 6;
                },
                0);
            return readyEvent.type == 10;
        }));
    }
    TPChat ready(readyEvent.Field("content").c_str());
    // Must come before OpsReady: the relay joins two ends by both handles, sender first, so
    // handles 7 and 9 meet as "7-9".
    sender.TSetInt("receiver", ready.GetReserved2());
    ASSERT_EQ(sender.OpsReady(ready.GetSocketHandle()), 1);
    // The done notice also reports failure, with 0, so its value is checked separately once both
    // ends have finished.
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return sendSide.Count(TMSG_RELAY_DONE) && recvSide.Count(TMSG_RELAY_DONE); }, 20000));
    EXPECT_EQ(sendSide.Last(TMSG_RELAY_DONE), 1u);
    EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), 1u);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), data);
    sender.Unadvise(&sendSide);
    receiver.Unadvise(&recvSide);
}

}  // namespace
}  // namespace wirelink

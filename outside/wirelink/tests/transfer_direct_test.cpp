// Direct delivery between two engines joined by an in-process stand-in for the IM server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "interfaces/wirelink/im.h"
#include "outside/services/testing/loopback_client.h"
#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/tdlv_engine.h"
#include "outside/wirelink/tdlv_wire.h"
#include "outside/wirelink/testing/slow_link.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/codepage.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace {

using wirelink::detail::DirectEngine;
using wirelink::detail::DirectOptions;
using wirelink::detail::PeerLink;
using wirelink::testing::SlowLink;

// Delivers messages between links on one thread of its own, in order, as the session's network
// thread would; a user without a link is offline. It also keeps who is whose friend.
class Hub {
public:
    Hub() : thread_([this] { Run(); }) {}
    ~Hub() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void Attach(int id, PeerLink::Handler handler) {
        std::lock_guard<std::mutex> g(lock_);
        handlers_[id] = std::make_shared<PeerLink::Handler>(std::move(handler));
    }
    // Waits for a delivery to `id` that is running, so its handler's owner may go.
    void Detach(int id) {
        std::unique_lock<std::mutex> lock(lock_);
        handlers_.erase(id);
        cv_.wait(lock, [&] { return delivering_ != id; });
    }
    void MakeFriends(int a, int b) {
        std::lock_guard<std::mutex> g(lock_);
        friends_.insert({std::min(a, b), std::max(a, b)});
    }
    bool AreFriends(int a, int b) {
        std::lock_guard<std::mutex> g(lock_);
        return friends_.count({std::min(a, b), std::max(a, b)}) != 0;
    }
    // Every message passes through it on its way (a ready may be pointed at a link of the test's own).
    void SetRewrite(std::function<std::string(const std::string&)> rewrite) {
        std::lock_guard<std::mutex> g(lock_);
        rewrite_ = std::move(rewrite);
    }
    bool Send(int from, int to, const std::string& payload) {
        std::lock_guard<std::mutex> g(lock_);
        if (!handlers_.count(to)) return false;
        queue_.push_back({from, to, rewrite_ ? rewrite_(payload) : payload});
        cv_.notify_all();
        return true;
    }

private:
    struct Item {
        int from, to;
        std::string payload;
    };
    void Run() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Item item = queue_.front();
            queue_.pop_front();
            auto it = handlers_.find(item.to);
            std::shared_ptr<PeerLink::Handler> h = it == handlers_.end() ? nullptr : it->second;
            delivering_ = item.to;
            lock.unlock();
            if (h && *h) (*h)(item.from, item.payload);
            lock.lock();
            delivering_ = 0;
            cv_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    std::map<int, std::shared_ptr<PeerLink::Handler>> handlers_;
    std::set<std::pair<int, int>> friends_;
    std::function<std::string(const std::string&)> rewrite_;
    int delivering_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

class HubLink : public PeerLink {
public:
    HubLink(Hub& hub, int self) : hub_(hub), self_(self) {}
    ~HubLink() override { hub_.Detach(self_); }
    bool Send(int peerId, const std::string& payload) override { return hub_.Send(self_, peerId, payload); }
    void SetHandler(Handler handler) override {
        if (handler) hub_.Attach(self_, std::move(handler));
        else hub_.Detach(self_);
    }
    bool IsFriend(int peerId) override { return hub_.AreFriends(self_, peerId); }

private:
    Hub& hub_;
    int self_;
};

struct Event {
    int code;
    std::string id;
    int v2, v3;
};

// Every direct-delivery event of one engine.
class Recorder {
public:
    static void __stdcall OnEvent(int code, const char* id, int v2, int v3, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> g(self->lock_);
        self->events_.push_back({code, id ? id : "", v2, v3});
        self->cv_.notify_all();
    }
    // The first event with that code and id, waiting a bounded time for it.
    bool WaitFor(int code, const std::string& id, Event* out = nullptr, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(lock_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Event& e : events_)
                if (e.code == code && e.id == id) {
                    if (out) *out = e;
                    return true;
                }
            return false;
        });
    }
    int Count(int code) {
        std::lock_guard<std::mutex> g(lock_);
        int n = 0;
        for (const Event& e : events_) n += e.code == code;
        return n;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// One client: its link, engine and receive folder.
struct Peer {
    Peer(Hub& hub, int id, const std::string& root, DirectOptions options = DirectOptions())
        : id(id), folder(root + "/recv" + std::to_string(id)), link(hub, id) {
        options.cancelGraceMs = 200;
        options.receiveFolder = [f = folder] { return f; };
        engine = std::make_unique<DirectEngine>(link, options);
        engine->SetCallback(&Recorder::OnEvent, &events);
    }
    ~Peer() { engine.reset(); }
    int id;
    std::string folder;
    HubLink link;
    Recorder events;
    std::unique_ptr<DirectEngine> engine;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
    return data;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The temporaries receives write into beside their targets (docs/wirelink-transfer.md).
size_t Temporaries(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().filename().string().rfind(".wlrecv-", 0) == 0;
    return n;
}

class DirectDelivery : public ::testing::Test {
protected:
    platform::testing::ScopedTempFolder temp;
    Hub hub;
};

TEST_F(DirectDelivery, PictureBufferArrivesAndIsConfirmed) {
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    std::string data = Pattern(200000);
    ASSERT_EQ(a.engine->SendBuffer(22, data.data(), static_cast<int>(data.size()), 400000, "IMG-1", "2012-7-30 9:5:0",
                                   17, -1, TDLV_KIND_PICTURE),
              1);

    Event in{}, sent{};
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "IMG-1", &in));
    EXPECT_EQ(in.v2, static_cast<int>(data.size()));
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_BUFFER_SENT, "IMG-1", &sent));
    EXPECT_EQ(sent.v2, TDLV_KIND_PICTURE);
    EXPECT_EQ(sent.v3, 1);

    std::vector<char> buffer(data.size() + 1);
    int orig = 0;
    tagTDLV_INFO info{};
    ASSERT_EQ(b.engine->GetReceivedBuffer("IMG-1", buffer.data(), static_cast<int>(buffer.size()), &orig, &info,
                                          sizeof(info)),
              static_cast<int>(data.size()));
    EXPECT_EQ(std::string(buffer.data(), data.size()), data);
    EXPECT_EQ(buffer[data.size()], '\0');
    EXPECT_EQ(orig, 400000);
    EXPECT_EQ(info.friendId, 11);
    EXPECT_EQ(info.first, 17);
    EXPECT_EQ(info.second, -1);
    EXPECT_EQ(info.kind, TDLV_KIND_PICTURE);
    EXPECT_STREQ(info.date, "2012-7-30 9:5:0");

    // A buffer too small, or a record size below 148, is refused rather than overrun.
    EXPECT_EQ(b.engine->GetReceivedBuffer("IMG-1", buffer.data(), 10, &orig, &info, sizeof(info)), -1);
    EXPECT_EQ(b.engine->GetReceivedBufferInfo("IMG-1", &info, 100), -1);

    // Visible until released, on both sides.
    EXPECT_EQ(a.engine->GetSendBufferInfo("IMG-1", &info, sizeof(info)), 0);
    EXPECT_EQ(info.friendId, 22);
    a.engine->ReleaseSendBuffer("IMG-1");
    b.engine->ReleaseReceiveBuffer("IMG-1");
    EXPECT_EQ(a.engine->GetSendBufferInfo("IMG-1", &info, sizeof(info)), -1);
    EXPECT_EQ(b.engine->GetReceivedBufferInfo("IMG-1", &info, sizeof(info)), -1);
}

TEST_F(DirectDelivery, OrdinaryFileIsOfferedAcceptedAndReceived) {
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    std::string name936 = "报告.doc";  // code page 936 bytes at run time
    std::string source = temp.Path() + "/" + platform::Cp936ToUtf8(name936);
    std::string data = Pattern(300000);
    WriteAll(source, data);
    // The library takes code page 936 paths.
    std::string source936 = platform::FromNativePath(source);
    ASSERT_EQ(a.engine->SendFile(22, source936, static_cast<int>(data.size()), "FILE-1", "2012-7-30 9:5:0", 0, 0,
                                 TDLV_KIND_FILE, 0),
              1);

    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, "FILE-1"));
    char path[260];
    tagTDLV_INFO info{};
    ASSERT_EQ(b.engine->GetReceivedFile("FILE-1", path, sizeof(path), &info, sizeof(info)), 0);
    EXPECT_EQ(std::string(path), name936);  // the name, while only offered
    EXPECT_EQ(info.kind, TDLV_KIND_FILE);
    EXPECT_EQ(info.silence, 0);
    EXPECT_EQ(info.friendId, 11);
    EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), 0);  // nothing moves before the user says so

    std::string target = temp.Path() + "/saved.doc";
    b.engine->SetReceivedFileName("FILE-1", target.c_str());
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "FILE-1"));
    Event sent{};
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, "FILE-1", &sent));
    EXPECT_EQ(sent.v2, TDLV_KIND_FILE);
    EXPECT_EQ(ReadAll(target), data);
    ASSERT_EQ(b.engine->GetReceivedFile("FILE-1", path, sizeof(path), &info, sizeof(info)), 0);
    EXPECT_EQ(std::string(path), target);

    // Progress ends at 100 on both sides.
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_PERCENT, "FILE-1"));
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_PERCENT, "FILE-1"));
    int lastSend = -1, lastRecv = -1;
    for (const Event& e : a.events.Events())
        if (e.code == TDLV_EVT_SEND_PERCENT) lastSend = e.v2;
    for (const Event& e : b.events.Events())
        if (e.code == TDLV_EVT_RECV_PERCENT) lastRecv = e.v2;
    EXPECT_EQ(lastSend, 100);
    EXPECT_EQ(lastRecv, 100);
    EXPECT_GE(a.events.Count(TDLV_EVT_SEND_SPEED), 1);

    ASSERT_EQ(a.engine->GetSendFile("FILE-1", path, sizeof(path), &info, sizeof(info)), 0);
    EXPECT_EQ(std::string(path), source936);
    a.engine->ReleaseSendFile("FILE-1");
    EXPECT_EQ(a.engine->GetSendFile("FILE-1", path, sizeof(path), &info, sizeof(info)), -1);
}

TEST_F(DirectDelivery, DeliveredBuffersThatAreNeverReleasedDoNotPileUp) {
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        std::string id = "B-" + std::to_string(i);
        a.engine->SendBuffer(22, "body", 4, 4, id, "d", -1, -1, TDLV_KIND_BODY);
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_BUFFER_SENT, id));
    }
    // One more pushes the oldest finished ones out; the newest stay.
    a.engine->SendBuffer(22, "body", 4, 4, "B-last", "d", -1, -1, TDLV_KIND_BODY);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "B-last"));
    tagTDLV_INFO info{};
    EXPECT_EQ(a.engine->GetSendBufferInfo("B-0", &info, sizeof(info)), -1);
    EXPECT_EQ(b.engine->GetReceivedBufferInfo("B-0", &info, sizeof(info)), -1);
    EXPECT_EQ(a.engine->GetSendBufferInfo(("B-" + std::to_string(count - 1)).c_str(), &info, sizeof(info)), 0);
    EXPECT_EQ(b.engine->GetReceivedBufferInfo(("B-" + std::to_string(count - 1)).c_str(), &info, sizeof(info)), 0);
}

TEST_F(DirectDelivery, ObjectFileIsAcceptedWithoutAsking) {
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    std::string source = temp.Path() + "/OBJ-7.gif";
    WriteAll(source, "GIF89a-data");
    ASSERT_EQ(a.engine->SendFile(22, source, 11, "OBJ-7", "2012-7-30 9:5:0", 4, 0, TDLV_KIND_OBJECT, 1), 1);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-7"));
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, "OBJ-7"));
    EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_OFFERED), 0);
    char path[260];
    tagTDLV_INFO info{};
    ASSERT_EQ(b.engine->GetReceivedFile("OBJ-7", path, sizeof(path), &info, sizeof(info)), 0);
    EXPECT_EQ(std::string(path), b.folder + "/OBJ-7.gif");
    EXPECT_EQ(ReadAll(path), "GIF89a-data");
    EXPECT_EQ(info.first, 4);
    EXPECT_EQ(info.silence, 1);
    EXPECT_EQ(info.kind, TDLV_KIND_OBJECT);

    // Objects of one name arriving together each keep their own file.
    std::string other = temp.Path() + "/other/OBJ-7.gif";
    std::filesystem::create_directories(temp.Path() + "/other");
    WriteAll(other, Pattern(300000));
    WriteAll(source, Pattern(200000));
    a.engine->SendFile(22, source, 0, "OBJ-8", "d", 5, 0, TDLV_KIND_OBJECT, 1);
    a.engine->SendFile(22, other, 0, "OBJ-9", "d", 6, 0, TDLV_KIND_OBJECT, 1);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-8"));
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-9"));
    char path8[260], path9[260];
    ASSERT_EQ(b.engine->GetReceivedFile("OBJ-8", path8, sizeof(path8), &info, sizeof(info)), 0);
    ASSERT_EQ(b.engine->GetReceivedFile("OBJ-9", path9, sizeof(path9), &info, sizeof(info)), 0);
    EXPECT_NE(std::string(path8), std::string(path9));
    EXPECT_EQ(ReadAll(path8), Pattern(200000));
    EXPECT_EQ(ReadAll(path9), Pattern(300000));
}

TEST_F(DirectDelivery, ReceiverRefusesOrSenderCancels) {
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    std::string source = temp.Path() + "/x.bin";
    WriteAll(source, Pattern(1000));

    // The receiver refuses an offer: the sender hears the friend stopped receiving.
    a.engine->SendFile(22, source, 1000, "F-REFUSED", "d", 0, 0, TDLV_KIND_FILE, 0);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, "F-REFUSED"));
    b.engine->CancelReceivedFile(11, "F-REFUSED");
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_CANCELLED, "F-REFUSED"));

    // The sender withdraws its offer: the receiver hears the friend cancelled.
    a.engine->SendFile(22, source, 1000, "F-WITHDRAWN", "d", 0, 0, TDLV_KIND_FILE, 0);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, "F-WITHDRAWN"));
    a.engine->CancelSendFile(22, "F-WITHDRAWN");
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_CANCELLED, "F-WITHDRAWN"));
    // Accepting what was withdrawn moves nothing.
    std::string target = temp.Path() + "/never.bin";
    b.engine->SetReceivedFileName("F-WITHDRAWN", target.c_str());

    // A cancel names the friend: another friend's id does not touch the transfer.
    a.engine->SendFile(22, source, 1000, "F-OTHER", "d", 0, 0, TDLV_KIND_FILE, 0);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, "F-OTHER"));
    b.engine->CancelReceivedFile(99, "F-OTHER");
    // Closing the chat ends the friend's ordinary files.
    b.engine->MbChatDestroy(11);
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_CANCELLED, "F-OTHER"));

    EXPECT_EQ(a.events.Count(TDLV_EVT_FILE_SENT), 0);
    EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A cancel in the middle of a stream (the sender stalled after half the file), from either end:
// the other end hears it, nothing is reported as sent or failed, no partial file is left.
TEST_F(DirectDelivery, ACancelInTheMiddleOfAStreamEndsBothSides) {
    using Fault = DirectEngine::StreamFault;
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const std::string source = temp.Path() + "/x.bin";
    WriteAll(source, Pattern(400000));
    a.engine->SetStreamFaultForTest(Fault::kStallHalfway);
    for (const bool receiverCancels : {true, false}) {
        const std::string id = receiverCancels ? "F-STOPPED" : "F-WITHDRAWN";
        SCOPED_TRACE(id);
        const std::string target = temp.Path() + "/" + id;
        ASSERT_EQ(a.engine->SendFile(22, source, 400000, id, "d", 0, 0, TDLV_KIND_FILE, 0), 1);
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, id));
        b.engine->SetReceivedFileName(id.c_str(), target.c_str());
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_PERCENT, id));
        // Under way, the bytes are under a temporary name: the target is named only complete.
        EXPECT_FALSE(std::filesystem::exists(target)) << "named under way";
        EXPECT_EQ(Temporaries(temp.Path()), 1u) << "under way";
        if (receiverCancels) {
            b.engine->CancelReceivedFile(11, id.c_str());
            ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_CANCELLED, id));
        } else {
            a.engine->CancelSendFile(22, id.c_str());
            ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_CANCELLED, id));
        }
        EXPECT_TRUE(platform::testing::WaitUntil([&] { return Temporaries(temp.Path()) == 0; })) << "no partial file";
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    for (Recorder* r : {&a.events, &b.events})
        for (int code : {TDLV_EVT_FILE_SENT, TDLV_EVT_FILE_RECEIVED, TDLV_EVT_SEND_FAILED, TDLV_EVT_RECV_FAILED})
            EXPECT_EQ(r->Count(code), 0) << code;
}

// A client of a program folder, with the program folder set for the test.
struct ProgramFolder {
    explicit ProgramFolder(const std::string& root) : program(root + "/program"), recv(program + "/users/image/recv") {
        std::filesystem::create_directories(recv);
        platform::SetProgramFolderOverride(program);
    }
    ~ProgramFolder() {
        // A start's sweep may still be at work in this folder.
        EXPECT_TRUE(wirelink::detail::WaitForStartSweepsForTest(std::chrono::seconds(30)));
        platform::SetProgramFolderOverride("");
    }
    std::string Ledger() const { return program + "/users/partial_receives"; }
    std::vector<std::string> Listed() const {
        std::vector<std::string> lines;
        std::ifstream in(Ledger());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string program, recv;
};

// A client killed while it received leaves its temporaries, each listed in the ledger; the next
// start (its engine) removes those and drops their lines, but leaves what a receive that still
// runs is writing, and any file it did not make: one of the same shape that a peer named so, or
// in a folder an earlier version listed whole.
TEST_F(DirectDelivery, TemporariesOfAKilledClientGoAtTheNextStart) {
    using Fault = DirectEngine::StreamFault;
    ProgramFolder program(temp.Path());
    const std::string saved = temp.Path() + "/saved";
    std::filesystem::create_directories(saved);
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const std::string source = temp.Path() + "/x.bin";
    WriteAll(source, Pattern(400000));
    a.engine->SetStreamFaultForTest(Fault::kStallHalfway);
    ASSERT_EQ(a.engine->SendFile(22, source, 400000, "F-LIVE", "d", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, "F-LIVE"));
    b.engine->SetReceivedFileName("F-LIVE", (saved + "/x.bin").c_str());
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_PERCENT, "F-LIVE"));
    ASSERT_EQ(Temporaries(saved), 1u);
    ASSERT_EQ(program.Listed().size(), 1u) << "the running receive's temporary is listed";
    const std::string live = program.Listed()[0];
    // What a killed client left: temporaries that no receive holds, listed.
    const std::string left1 = saved + "/.wlrecv-00000000000000aa.part", left2 = program.recv + "/.wlrecv-0123456789abcdef.part";
    const std::string named = saved + "/.wlrecv-00000000000000bb.part";  // gone meanwhile
    for (const std::string& left : {left1, left2}) WriteAll(left, "half a file");
    {
        std::ofstream ledger(program.Ledger(), std::ios::app);
        ledger << left1 << "\n" << left2 << "\n" << named << "\n" << saved << "\n";
    }
    // Files of the same shape that this client did not make.
    const std::string peers = program.recv + "/.wlrecv-fedcba9876543210.part", users = saved + "/.wlrecv-notes.part";
    WriteAll(peers, "a peer's file");
    WriteAll(users, "the user's own");
    Peer restarted(hub, 33, temp.Path());
    EXPECT_TRUE(wirelink::detail::WaitForStartSweepsForTest(std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(left1));
    EXPECT_FALSE(std::filesystem::exists(left2));
    EXPECT_TRUE(std::filesystem::exists(peers)) << "never made by this client";
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_EQ(program.Listed(), std::vector<std::string>{live}) << "only what may still be left stays listed";
    b.engine->CancelReceivedFile(11, "F-LIVE");
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return !std::filesystem::exists(live); }));
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return program.Listed().empty(); })) << "an ended receive is forgotten";
}

// The ledger is the user's data, private to its owner; a start does not wait on a folder that
// does not answer (a dead mount), and the sweep finishes on its own once it answers again.
TEST_F(DirectDelivery, TheLedgerIsPrivateAndTheStartSweepBounded) {
    ProgramFolder program(temp.Path());
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const std::string source = temp.Path() + "/p.gif";
    WriteAll(source, "GIF89a");
    ASSERT_EQ(a.engine->SendFile(22, source, 6, "OBJ-1", "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-1"));
    struct stat st;
    ASSERT_EQ(::stat(program.Ledger().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((program.program + "/users").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(program.Listed().empty()) << "a named temporary is forgotten";

    const std::string stuck = temp.Path() + "/mount/.wlrecv-00000000000000cc.part";
    std::filesystem::create_directories(temp.Path() + "/mount");
    WriteAll(stuck, "half");
    WriteAll(program.Ledger(), stuck + "\n");
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false, answer = false, gaveUp = false;
    wirelink::detail::SetSweepHookForTest([&](const std::string&) {
        std::unique_lock<std::mutex> g(lock);
        entered = true;
        cv.notify_all();
        gaveUp = !cv.wait_for(g, std::chrono::seconds(60), [&] { return answer; });
    });
    struct Unhook {
        ~Unhook() { wirelink::detail::SetSweepHookForTest({}); }
    } unhook;
    {
        Peer restarted(hub, 33, temp.Path());
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(entered);
        EXPECT_FALSE(gaveUp) << "the start waited for the folder that did not answer";
    }
    EXPECT_TRUE(std::filesystem::exists(stuck));
    {
        std::lock_guard<std::mutex> g(lock);
        answer = true;
    }
    cv.notify_all();
    ASSERT_TRUE(wirelink::detail::WaitForStartSweepsForTest(std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(stuck));
    EXPECT_TRUE(program.Listed().empty());
}

// A received file in the user's folders (the chat pictures of users/image/recv) is its owner's
// alone, while it arrives and once named, as every other file there; one the user saves
// elsewhere is made as any program makes a file there.
TEST_F(DirectDelivery, ReceivedFilesInTheUsersFoldersAreTheirOwnersAlone) {
    using Fault = DirectEngine::StreamFault;
    ProgramFolder program(temp.Path());
    hub.MakeFriends(11, 22);
    // The receiving engine's folder of objects: users/image/recv22.
    Peer a(hub, 11, temp.Path()), b(hub, 22, program.program + "/users/image");
    const std::string saved = temp.Path() + "/saved";
    std::filesystem::create_directories(saved);
    std::filesystem::create_directories(b.folder);
    const std::string source = temp.Path() + "/pic.gif";
    WriteAll(source, Pattern(400000));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        int kind;
        std::string folder;
        mode_t mode;
    } cases[] = {{TDLV_KIND_OBJECT, b.folder, 0600}, {TDLV_KIND_FILE, saved, 0644 & ~mask}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        for (Fault fault : {Fault::kStallHalfway, Fault::kNone}) {
            const std::string id = "P-" + std::to_string(++n);
            a.engine->SetStreamFaultForTest(fault);
            ASSERT_EQ(a.engine->SendFile(22, source, 400000, id, "d", 0, 0, c.kind, 1), 1);
            if (c.kind == TDLV_KIND_FILE) {
                ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, id));
                b.engine->SetReceivedFileName(id.c_str(), (saved + "/" + id + ".gif").c_str());
            }
            struct stat st;
            if (fault == Fault::kStallHalfway) {
                ASSERT_TRUE(platform::testing::WaitUntil([&] { return Temporaries(c.folder) == 1; }));
                for (const auto& entry : std::filesystem::directory_iterator(c.folder)) {
                    if (entry.path().filename().string().rfind(".wlrecv-", 0) == 0) {
                        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
                    }
                }
                EXPECT_EQ(st.st_mode & 0777, c.mode) << "the temporary";
                b.engine->CancelReceivedFile(11, id.c_str());
                ASSERT_TRUE(platform::testing::WaitUntil([&] { return Temporaries(c.folder) == 0; }));
                continue;
            }
            ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, id));
            char path[260];
            tagTDLV_INFO info{};
            ASSERT_EQ(b.engine->GetReceivedFile(id.c_str(), path, sizeof(path), &info, sizeof(info)), 0);
            ASSERT_EQ(::stat(path, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode) << path;
        }
    }
}

// The ledger is replaced whole: a disk that takes no more than a few bytes (or a crash in the
// middle) leaves every line it had, so the next start still removes what they name. Clients
// editing it at once lose none of each other's lines.
TEST_F(DirectDelivery, TheLedgerKeepsItsLinesWhenItCannotBeWrittenWhole) {
    ProgramFolder program(temp.Path());
    const std::vector<std::string> left = {program.recv + "/.wlrecv-00000000000000aa.part",
                                           program.recv + "/.wlrecv-00000000000000bb.part"};
    for (const std::string& path : left) WriteAll(path, "half a file");
    WriteAll(program.Ledger(), left[0] + "\n" + left[1] + "\n");
    {
        // A file may grow to 8 bytes: as a disk that is full after those.
        struct rlimit was;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = was;
        full.rlim_cur = 8;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        wirelink::detail::PartialReceive receive;
        const bool opened = receive.Open(program.recv + "/pic.gif");
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &was), 0);
        ::signal(SIGXFSZ, ignored);
        ASSERT_TRUE(opened);
    }
    EXPECT_EQ(program.Listed(), left);

    constexpr int kClients = 8;
    std::vector<std::unique_ptr<wirelink::detail::PartialReceive>> receives(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            receives[i] = std::make_unique<wirelink::detail::PartialReceive>();
            EXPECT_TRUE(receives[i]->Open(program.recv + "/pic" + std::to_string(i) + ".gif"));
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(program.Listed().size(), left.size() + kClients);
    clients.clear();
    for (int i = 0; i < kClients; ++i) clients.emplace_back([&, i] { receives[i].reset(); });
    for (auto& t : clients) t.join();
    EXPECT_EQ(program.Listed(), left);
    struct stat st;
    ASSERT_EQ(::stat(program.Ledger().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Vfat, exFAT and many network mounts have no hard links: an object is then named by a rename
// that never replaces (or, where the file system does not know that either, one after a look),
// and a name already taken still gets "(1)".
TEST_F(DirectDelivery, ObjectsAreNamedWhereTheFileSystemHasNoHardLinks) {
    struct Restore {
        ~Restore() { wirelink::detail::SetCommitFaultsForTest(0, 0); }
    } restore;
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    std::filesystem::create_directories(b.folder);
    WriteAll(b.folder + "/pic.gif", "the user's older picture");
    const std::string source = temp.Path() + "/pic.gif";
    WriteAll(source, "GIF89a-new");
    const struct {
        int noReplaceError;
        const char* how;
    } cases[] = {{0, "a rename that does not replace"}, {EINVAL, "a rename after a look"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        wirelink::detail::SetCommitFaultsForTest(EPERM, c.noReplaceError);
        const std::string id = "OBJ-" + std::to_string(++n);
        ASSERT_EQ(a.engine->SendFile(22, source, 10, id, "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, id));
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, id));
        char path[260];
        tagTDLV_INFO info{};
        ASSERT_EQ(b.engine->GetReceivedFile(id.c_str(), path, sizeof(path), &info, sizeof(info)), 0);
        EXPECT_EQ(std::string(path), b.folder + "/pic(" + std::to_string(n) + ").gif");
        EXPECT_EQ(ReadAll(path), "GIF89a-new");
    }
    EXPECT_EQ(ReadAll(b.folder + "/pic.gif"), "the user's older picture");
    EXPECT_EQ(Temporaries(b.folder), 0u);
}

// On a slow link a transfer may take far longer than the limit as long as it moves: the limit
// counts only time in which nothing moves. A link that stops moving fails on both sides.
TEST_F(DirectDelivery, ASlowLinkIsCutOnlyWhenItStopsMoving) {
    DirectOptions options;
    options.idleTimeoutMs = 1000;
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path(), options), b(hub, 22, temp.Path(), options);
    const std::string source = temp.Path() + "/picture.png";
    const std::string data = Pattern(250000);
    WriteAll(source, data);
    {
        // 50 KB a second: five seconds, five times the limit.
        SlowLink slow(2048, 40);
        hub.SetRewrite([&](const std::string& payload) { return slow.Rewrite(payload); });
        ASSERT_EQ(a.engine->SendFile(22, source, 250000, "OBJ-SLOW", "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, "OBJ-SLOW", nullptr, 60000));
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, "OBJ-SLOW", nullptr, 60000));
        EXPECT_EQ(a.events.Count(TDLV_EVT_SEND_FAILED), 0);
        EXPECT_EQ(b.events.Count(TDLV_EVT_RECV_FAILED), 0);
        EXPECT_EQ(ReadAll(b.folder + "/picture.png"), data);
        hub.SetRewrite({});
    }
    {
        SlowLink dead(2048, 40, 60000);
        hub.SetRewrite([&](const std::string& payload) { return dead.Rewrite(payload); });
        ASSERT_EQ(a.engine->SendFile(22, source, 250000, "OBJ-DEAD", "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
        Event sent{}, got{};
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "OBJ-DEAD", &sent, 60000));
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, "OBJ-DEAD", &got, 60000));
        EXPECT_EQ(sent.v2, TDLV_REASON_RELAY);
        EXPECT_EQ(got.v2, TDLV_REASON_RELAY);
        EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), 1);
        EXPECT_TRUE(platform::testing::WaitUntil([&] { return Temporaries(b.folder) == 0; })) << "no partial file";
        hub.SetRewrite({});
    }
}

// A picture or object file (nothing shows the user its progress) that moves too slowly to come
// within the total bound fails on both sides, where it trickled on unseen for minutes; the same
// over a fast link arrives, and an ordinary file, whose progress the user sees, goes on over the
// slow one. The bounds are short here (2 s in all); the link's rate is the test's own.
TEST_F(DirectDelivery, AnUnseenTransferTooSlowToFinishInTimeFailsOnBothSides) {
    DirectOptions options;
    options.pace = {1000, 20000, 1000, 2000};
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path(), options), b(hub, 22, temp.Path(), options);
    const std::string source = temp.Path() + "/picture.png";
    const std::string data = Pattern(250000);
    WriteAll(source, data);
    const std::string saved = temp.Path() + "/saved";
    std::filesystem::create_directories(saved);
    const struct {
        int kind;
        bool slow;  // 50 KB a second: five seconds, more than twice the bound
        bool arrives;
    } cases[] = {{TDLV_KIND_OBJECT, true, false}, {TDLV_KIND_OBJECT, false, true}, {TDLV_KIND_FILE, true, true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "SLOW-" + std::to_string(++n);
        SCOPED_TRACE(id);
        SlowLink slow(2048, 40);
        if (c.slow) hub.SetRewrite([&](const std::string& payload) { return slow.Rewrite(payload); });
        ASSERT_EQ(a.engine->SendFile(22, source, 250000, id, "d", 0, 0, c.kind, c.kind == TDLV_KIND_OBJECT), 1);
        if (c.kind == TDLV_KIND_FILE) {
            ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, id));
            b.engine->SetReceivedFileName(id.c_str(), (saved + "/" + id).c_str());
        }
        if (c.arrives) {
            EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, id, nullptr, 60000));
            EXPECT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, id, nullptr, 60000));
        } else {
            Event sent{}, got{};
            EXPECT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, id, &sent, 60000));
            EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, id, &got, 60000));
            EXPECT_EQ(sent.v2, TDLV_REASON_RELAY);
            EXPECT_EQ(got.v2, TDLV_REASON_RELAY);
            EXPECT_TRUE(platform::testing::WaitUntil([&] { return Temporaries(b.folder) == 0; })) << "no partial file";
        }
        hub.SetRewrite({});
    }
    for (const Event& e : b.events.Events())
        EXPECT_FALSE(e.code == TDLV_EVT_FILE_RECEIVED && e.id == "SLOW-1") << "the slow picture came after all";
}

// The pace bounds on the direct path, over links of the test's own, on the real clock at a tenth
// of the real bounds or less (a stall of 1 s, a floor of 8 KB a second over 1 s, 12 s in all;
// the real ones and their reasons: FinishJudge's own table): a steady link on which the whole
// ends within the bound arrives, with a pause shorter than the stall at its start or in its
// middle; a stall past its bound, a trickle, and a peer just above the floor all fail on both
// sides, the last by the total bound. Each side ends with the same outcome, and a stream that
// failed carries nothing more.
TEST_F(DirectDelivery, AnUnseenTransferIsJudgedByItsPaceBounds) {
    DirectOptions options;
    options.pace = {1000, 8192, 1000, 12000};
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path(), options), b(hub, 22, temp.Path(), options);
    const std::string source = temp.Path() + "/picture.png";
    const std::string data = Pattern(512 * 1024);
    WriteAll(source, data);
    const struct {
        const char* id;
        size_t perStep;  // every 40 ms
        int holdFirstMs;
        long long pauseAfter, stallAfter;
        int pauseMs;
        bool arrives;
        int byMs;  // failed on both sides by then
    } cases[] = {
        {"STEADY", 5120, 0, -1, -1, 0, true, 0},                     // 128 KB/s: 4 s
        {"PAUSE-AT-START", 5120, 800, -1, -1, 0, true, 0},
        {"PAUSE-IN-THE-MIDDLE", 5120, 0, 200000, -1, 800, true, 0},
        {"STALL", 5120, 0, -1, 128 * 1024, 0, false, 8000},          // dead after 128 KB
        {"TRICKLE", 64, 0, -1, -1, 0, false, 8000},                  // 1.6 KB/s
        {"JUST-ABOVE-THE-FLOOR", 400, 0, -1, -1, 0, false, 20000},   // 10 KB/s: 52 s for all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SlowLink link(c.perStep, 40, c.stallAfter, c.holdFirstMs);
        if (c.pauseAfter >= 0) link.PauseAfter(c.pauseAfter, c.pauseMs);
        hub.SetRewrite([&](const std::string& payload) { return link.Rewrite(payload); });
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(a.engine->SendFile(22, source, static_cast<int>(data.size()), c.id, "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
        if (c.arrives) {
            EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, c.id, nullptr, 60000));
            EXPECT_TRUE(a.events.WaitFor(TDLV_EVT_FILE_SENT, c.id, nullptr, 60000));
            EXPECT_TRUE(ReadAll(b.folder + "/picture.png") == data) << "not byte for byte";
            std::filesystem::remove(b.folder + "/picture.png");
        } else {
            Event sent{}, got{};
            EXPECT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, c.id, &sent, 60000));
            EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, c.id, &got, 60000));
            EXPECT_EQ(sent.v2, TDLV_REASON_RELAY);
            EXPECT_EQ(got.v2, TDLV_REASON_RELAY);
            EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), a.events.Count(TDLV_EVT_FILE_SENT)) << "outcomes differ";
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
            EXPECT_LE(took.count(), c.byMs) << "told late";
        }
        hub.SetRewrite({});
    }
    for (const Event& e : a.events.Events())
        EXPECT_FALSE(e.code == TDLV_EVT_SEND_FAILED && (e.id == "STEADY" || e.id.rfind("PAUSE", 0) == 0))
            << "failed a picture that came in time: " << e.id;
}

// A send that ends before its stream completed (released for the relay, cancelled, failed)
// leaves nothing flowing: what its end still queued is dropped. Before, the closed connection
// went on sending it, so a picture moved to the relay shared the link with its own abandoned
// copy. The receiver does not hear of the release here (its notice is lost on the way), so only
// the sending end can stop the bytes.
TEST_F(DirectDelivery, AStreamThatEndsCarriesNothingMore) {
    hub.MakeFriends(11, 22);
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const std::string source = temp.Path() + "/picture.png";
    const std::string data = Pattern(2 * 1024 * 1024);
    WriteAll(source, data);
    SlowLink link(4096, 40);  // 100 KB/s: 20 s for all
    hub.SetRewrite([&](const std::string& payload) {
        return payload.find("op=cancel") != std::string::npos ? std::string() : link.Rewrite(payload);
    });
    ASSERT_EQ(a.engine->SendFile(22, source, static_cast<int>(data.size()), "OBJ-MOVED", "d", 0, 0, TDLV_KIND_OBJECT, 1), 1);
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return link.Carried() >= 200000; }));
    a.engine->ReleaseSendFile("OBJ-MOVED");
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return a.engine->SendsUnderWayForTest() == 0; }));
    // The link ends once it meets the reset; until then a step or two may still go.
    long long before = -1;
    ASSERT_TRUE(platform::testing::WaitUntil([&] {
        const long long now = link.Carried();
        const bool still = now == before;
        before = now;
        if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return still;
    }));
    const long long settled = link.Carried();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(link.Carried(), settled) << "the released send still flows";
    EXPECT_LT(settled, static_cast<long long>(data.size()));
    hub.SetRewrite({});
}

TEST_F(DirectDelivery, FailuresAskForTheRelay) {
    Peer a(hub, 11, temp.Path());
    Event e{};

    // The friend is not reachable at all.
    a.engine->SendBuffer(33, "abc", 3, 10, "BODY-OFFLINE", "d", -1, -1, TDLV_KIND_BODY);
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "BODY-OFFLINE", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);

    // The friend has no listener.
    DirectOptions noListener;
    noListener.listen = false;
    Peer c(hub, 33, temp.Path(), noListener);
    a.engine->SendBuffer(33, "abc", 3, 10, "BODY-NOLISTEN", "d", -1, -1, TDLV_KIND_BODY);
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "BODY-NOLISTEN", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);

    // The friend answers, but its listener refuses the connection: both sides hear of it.
    Peer b(hub, 22, temp.Path());
    b.engine->CloseListenerForTest();
    a.engine->SendBuffer(22, "abc", 3, 10, "BODY-REFUSED", "d", -1, -1, TDLV_KIND_BODY);
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "BODY-REFUSED", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, "BODY-REFUSED", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);
    EXPECT_EQ(a.events.Count(TDLV_EVT_BUFFER_SENT), 0);

    // A local file that cannot be read is no case for the relay.
    a.engine->SendFile(22, temp.Path() + "/missing.bin", 5, "FILE-MISSING", "d", 0, 0, TDLV_KIND_FILE, 0);
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "FILE-MISSING", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_LOCAL);
}

// Scripted stream faults: both ends hear of each failure with the same reason, nothing is
// reported as delivered, and a broken file leaves no partial copy behind.
TEST_F(DirectDelivery, ScriptedStreamFaultsFailBothEnds) {
    using Fault = DirectEngine::StreamFault;
    struct Case {
        const char* id;
        Fault senderFault, receiverFault;
        bool file;
        int reason;
    };
    const Case cases[] = {
        {"BODY-DROPPED", Fault::kDropAfterToken, Fault::kNone, false, TDLV_REASON_RELAY},
        {"BODY-CUT", Fault::kCutHalfway, Fault::kNone, false, TDLV_REASON_RELAY},
        {"FILE-DROPPED", Fault::kDropAfterToken, Fault::kNone, true, TDLV_REASON_RELAY},
        {"FILE-CUT", Fault::kCutHalfway, Fault::kNone, true, TDLV_REASON_RELAY},
        {"FILE-NOT-STORED", Fault::kNone, Fault::kFailStore, true, TDLV_REASON_LOCAL},
    };
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path());
    const std::string data = Pattern(300000);
    const std::string source = temp.Path() + "/source.bin";
    WriteAll(source, data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        a.engine->SetStreamFaultForTest(c.senderFault);
        b.engine->SetStreamFaultForTest(c.receiverFault);
        const std::string target = temp.Path() + "/" + c.id;
        if (c.file) {
            ASSERT_EQ(a.engine->SendFile(22, source, static_cast<int>(data.size()), c.id, "d", 0, 0, TDLV_KIND_FILE, 0), 1);
            ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_OFFERED, c.id));
            b.engine->SetReceivedFileName(c.id, target.c_str());
        } else {
            ASSERT_EQ(a.engine->SendBuffer(22, data.data(), static_cast<int>(data.size()), 400000, c.id, "d", -1, -1,
                                           TDLV_KIND_BODY),
                      1);
        }
        Event sent{}, received{};
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, c.id, &sent));
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, c.id, &received));
        EXPECT_EQ(sent.v2, c.reason);
        EXPECT_EQ(received.v2, c.reason);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_EQ(a.events.Count(TDLV_EVT_BUFFER_SENT) + a.events.Count(TDLV_EVT_FILE_SENT), 0);
    EXPECT_EQ(b.events.Count(TDLV_EVT_BUFFER_RECEIVED) + b.events.Count(TDLV_EVT_FILE_RECEIVED), 0);
    // Without the fault the same engines deliver again.
    a.engine->SetStreamFaultForTest(Fault::kNone);
    b.engine->SetStreamFaultForTest(Fault::kNone);
    ASSERT_EQ(a.engine->SendBuffer(22, data.data(), static_cast<int>(data.size()), 400000, "BODY-AFTER", "d", -1, -1,
                                   TDLV_KIND_BODY),
              1);
    EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "BODY-AFTER"));
}

TEST_F(DirectDelivery, UnansweredOfferTimesOut) {
    // A peer whose link swallows the offer.
    class Silent : public PeerLink {
    public:
        bool Send(int, const std::string&) override { return true; }
        void SetHandler(Handler) override {}
    } silent;
    DirectOptions options;
    options.answerTimeoutMs = 50;
    DirectEngine engine(silent, options);
    Recorder events;
    engine.SetCallback(&Recorder::OnEvent, &events);
    engine.SendBuffer(5, "x", 1, 1, "LOST", "d", -1, -1, TDLV_KIND_BODY);
    Event e{};
    ASSERT_TRUE(events.WaitFor(TDLV_EVT_SEND_FAILED, "LOST", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);
    engine.SetCallback(nullptr, &events);
}

// A peer that speaks the protocol by hand: its offers carry what it likes.
class HostilePeer {
public:
    HostilePeer(Hub& hub, int id) : link_(hub, id) {
        link_.SetHandler([this](int, const std::string& payload) {
            std::map<std::string, std::string> fields;
            if (!wirelink::detail::DecodeFields(payload, &fields)) return;
            std::lock_guard<std::mutex> g(lock_);
            answers_.push_back(fields);
            cv_.notify_all();
        });
    }
    ~HostilePeer() { link_.SetHandler({}); }
    void Offer(int to, const std::string& id, int kind, long long size, const std::string& name) {
        link_.Send(to, wirelink::detail::EncodeFields({{"op", "offer"},
                                                       {"id", id},
                                                       {"kind", std::to_string(kind)},
                                                       {"size", std::to_string(size)},
                                                       {"orig", "0"},
                                                       {"date", "d"},
                                                       {"cp", "0"},
                                                       {"second", "0"},
                                                       {"silence", "1"},
                                                       {"name", name}}));
    }
    std::map<std::string, std::string> Answer(const std::string& id) {
        std::unique_lock<std::mutex> lock(lock_);
        std::map<std::string, std::string> found;
        cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto& a : answers_)
                if (a["id"] == id) {
                    found = a;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Connects to the port, presents the token and sends `data`; true when acknowledged.
    static bool Stream(const std::map<std::string, std::string>& ready, const std::string& data, bool waitAck = true) {
        const int fd = services::testing::ConnectLoopback(std::stoi(ready.at("port")));
        if (fd < 0) return false;
        std::string head = ready.at("token") + "\n" + data;
        bool ok = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
        char ack = 0;
        if (ok && waitAck) ok = ::recv(fd, &ack, 1, 0) == 1 && ack == 'K';
        ::close(fd);
        return ok;
    }

private:
    HubLink link_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::map<std::string, std::string>> answers_;
};

TEST_F(DirectDelivery, PeerFileNamesLandAsSafeBaseNamesInTheReceiveFolder) {
    Peer b(hub, 22, temp.Path());
    HostilePeer evil(hub, 66);
    hub.MakeFriends(22, 66);  // a friend whose client misbehaves
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"../../x", "x"}, {"/etc/passwd", "passwd"}, {"a\\..\\b", "b"}, {"..", "H-3"}, {".hidden", "hidden"}};
    int n = 0;
    for (const Case& c : cases) {
        std::string id = "H-" + std::to_string(n++);
        evil.Offer(22, id, TDLV_KIND_OBJECT, 4, c.name);
        auto ready = evil.Answer(id);
        ASSERT_EQ(ready["op"], "ready") << c.name;
        ASSERT_TRUE(HostilePeer::Stream(ready, "data")) << c.name;
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, id)) << c.name;
        char path[260];
        tagTDLV_INFO info{};
        ASSERT_EQ(b.engine->GetReceivedFile(id.c_str(), path, sizeof(path), &info, sizeof(info)), 0);
        EXPECT_EQ(std::string(path), b.folder + "/" + c.expected) << c.name;
        EXPECT_EQ(ReadAll(path), "data");
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/x"));
    // Nothing but the received files was written, and all of them inside the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 5);
}

TEST_F(DirectDelivery, PeerSizesAreBoundedAndChecked) {
    Peer b(hub, 22, temp.Path(), [] {
        DirectOptions o;
        o.maxObjectBytes = 64LL << 20;  // the bound of any file a peer offers is checked here
        return o;
    }());
    HostilePeer evil(hub, 66);
    hub.MakeFriends(22, 66);

    // Over the limit: refused before anything is kept.
    evil.Offer(22, "BIG", TDLV_KIND_OBJECT, (64LL << 20) + 1, "big.bin");
    EXPECT_EQ(evil.Answer("BIG")["op"], "fail");
    evil.Offer(22, "NEG", TDLV_KIND_OBJECT, -5, "neg.bin");
    EXPECT_EQ(evil.Answer("NEG")["op"], "fail");
    char path[260];
    tagTDLV_INFO info{};
    EXPECT_EQ(b.engine->GetReceivedFile("BIG", path, sizeof(path), &info, sizeof(info)), -1);

    // Fewer bytes than announced: a failure, and no partial file is left.
    evil.Offer(22, "SHORT", TDLV_KIND_OBJECT, 100, "short.bin");
    auto ready = evil.Answer("SHORT");
    ASSERT_EQ(ready["op"], "ready");
    HostilePeer::Stream(ready, "only ten b", false);
    Event e{};
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, "SHORT", &e));
    EXPECT_FALSE(std::filesystem::exists(b.folder + "/short.bin"));
    EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), 0);

    // A token is good for one connection only, and a wrong one gets nothing.
    evil.Offer(22, "ONCE", TDLV_KIND_PICTURE, 3, "");
    ready = evil.Answer("ONCE");
    auto forged = ready;
    forged["token"] = std::string(32, 'a');
    EXPECT_FALSE(HostilePeer::Stream(forged, "abc"));
    ASSERT_TRUE(HostilePeer::Stream(ready, "abc"));
    EXPECT_FALSE(HostilePeer::Stream(ready, "abc"));
    ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "ONCE"));
}

// Object files are taken without asking the user: only from friends and peers with an open chat,
// and within a bound per object and per peer. A refusal tells the sender the relay will not help.
TEST_F(DirectDelivery, ObjectFilesComeOnlyFromFriendsAndOpenChatsWithinBounds) {
    DirectOptions limits;
    limits.maxObjectBytes = 1000;
    limits.maxObjectBytesPerPeer = 2500;
    Peer b(hub, 22, temp.Path(), limits);
    HostilePeer buddy(hub, 77), stranger(hub, 66), addressed(hub, 55);
    hub.MakeFriends(22, 77);

    struct Step {
        const char* what;
        HostilePeer* from;
        long long size;
        bool admitted;
        std::function<void()> before;
    } steps[] = {
        {"a stranger's object", &stranger, 10, false, nullptr},
        {"a friend's object", &buddy, 10, true, nullptr},
        {"over the bound of one object", &buddy, 1001, false, nullptr},
        {"within the friend's bound", &buddy, 1000, true, nullptr},
        {"up to the friend's bound", &buddy, 1000, true, nullptr},
        {"past the friend's bound", &buddy, 1000, false, nullptr},
        {"a stranger whose message arrived", &stranger, 10, true,
         [&] {
             stranger.Offer(22, "BODY-66", TDLV_KIND_BODY, 4, "");
             auto ready = stranger.Answer("BODY-66");
             ASSERT_EQ(ready["op"], "ready");
             ASSERT_TRUE(HostilePeer::Stream(ready, "body"));
         }},
        {"the stranger once the chat closed", &stranger, 10, false, [&] { b.engine->MbChatDestroy(66); }},
        {"a stranger we wrote to", &addressed, 10, true,
         [&] { ASSERT_EQ(b.engine->SendBuffer(55, "hi", 2, 2, "TO-55", "d", -1, -1, TDLV_KIND_BODY), 1); }},
        {"the friend once the chat closed", &buddy, 1000, true, [&] { b.engine->MbChatDestroy(77); }},
    };
    int n = 0, admitted = 0;
    for (const Step& step : steps) {
        if (step.before) step.before();
        const std::string id = "OBJ-" + std::to_string(n++);
        step.from->Offer(22, id, TDLV_KIND_OBJECT, step.size, id + ".gif");
        auto answer = step.from->Answer(id);
        char path[260];
        tagTDLV_INFO info{};
        if (!step.admitted) {
            EXPECT_EQ(answer["op"], "fail") << step.what;
            EXPECT_EQ(answer["reason"], "1") << step.what;
            EXPECT_EQ(b.engine->GetReceivedFile(id.c_str(), path, sizeof(path), &info, sizeof(info)), -1) << step.what;
            continue;
        }
        ASSERT_EQ(answer["op"], "ready") << step.what;
        ASSERT_TRUE(HostilePeer::Stream(answer, Pattern(static_cast<size_t>(step.size)))) << step.what;
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_FILE_RECEIVED, id)) << step.what;
        ++admitted;
    }
    // The refused left nothing behind and raised nothing.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(b.folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, admitted);
    EXPECT_EQ(b.events.Count(TDLV_EVT_FILE_RECEIVED), admitted);
    EXPECT_EQ(b.events.Count(TDLV_EVT_RECV_FAILED), 0);
}

// Under a process limit a worker thread may not start: that one transfer fails over to the relay
// and the engine, its listener included, goes on.
TEST_F(DirectDelivery, AThreadThatCannotStartFailsOnlyItsTransfer) {
    struct Case {
        const char* what;
        bool onReceiver;  // the receiver's thread for the incoming connection, else the sender's stream
    } cases[] = {{"receiving connection", true}, {"sending stream", false}};
    int base = 100;
    for (const Case& c : cases) {
        std::atomic<bool> failNext{false};
        DirectOptions failing;
        failing.failThreadStart = [&failNext] { return failNext.exchange(false); };
        const int aId = ++base, bId = ++base;
        Peer a(hub, aId, temp.Path(), c.onReceiver ? DirectOptions() : failing);
        Peer b(hub, bId, temp.Path(), c.onReceiver ? failing : DirectOptions());
        failNext = true;
        a.engine->SendBuffer(bId, "abc", 3, 3, "LIMITED", "d", -1, -1, TDLV_KIND_BODY);
        Event e{};
        ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "LIMITED", &e)) << c.what;
        EXPECT_EQ(e.v2, TDLV_REASON_RELAY) << c.what;
        ASSERT_TRUE(b.events.WaitFor(TDLV_EVT_RECV_FAILED, "LIMITED", &e)) << c.what;
        EXPECT_EQ(e.v2, TDLV_REASON_RELAY) << c.what;

        a.engine->SendBuffer(bId, "abc", 3, 3, "AFTER", "d", -1, -1, TDLV_KIND_BODY);
        EXPECT_TRUE(b.events.WaitFor(TDLV_EVT_BUFFER_RECEIVED, "AFTER")) << c.what;
        EXPECT_TRUE(a.events.WaitFor(TDLV_EVT_BUFFER_SENT, "AFTER")) << c.what;
    }

    // No thread for the listener: the engine has none, and offers to it take the relay.
    DirectOptions noThreads;
    noThreads.failThreadStart = [] { return true; };
    Peer a(hub, 11, temp.Path()), b(hub, 22, temp.Path(), noThreads);
    EXPECT_EQ(b.engine->ListenPort(), 0);
    a.engine->SendBuffer(22, "abc", 3, 3, "NO-LISTENER", "d", -1, -1, TDLV_KIND_BODY);
    Event e{};
    ASSERT_TRUE(a.events.WaitFor(TDLV_EVT_SEND_FAILED, "NO-LISTENER", &e));
    EXPECT_EQ(e.v2, TDLV_REASON_RELAY);
}

// The chat removes its callback before the object behind its user data goes: an event being
// delivered to it must have returned by the time the removal does.
TEST_F(DirectDelivery, RemovingACallbackWaitsForItsRunningCall) {
    Peer a(hub, 11, temp.Path());
    auto until = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    };
    struct Listener {
        std::atomic<bool> entered{false}, release{false}, removing{false}, removed{false}, removedWhileRunning{false},
            returned{false};
        static void __stdcall On(int, const char*, int, int, void* user) {
            auto* self = static_cast<Listener*>(user);
            if (self->entered.exchange(true)) return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!self->release && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            self->removedWhileRunning = self->removed.load();
            self->returned = true;
        }
    } listener;
    a.engine->SetCallback(&Listener::On, &listener);
    // A file that cannot be read fails at once: an event without a peer.
    ASSERT_EQ(a.engine->SendFile(22, temp.Path() + "/missing.txt", 1, "F-0", "2012-7-30 9:5:0", 0, 0, TDLV_KIND_FILE,
                                 0),
              1);
    ASSERT_TRUE(until([&] { return listener.entered.load(); }));
    std::thread remover([&] {
        listener.removing = true;
        a.engine->SetCallback(nullptr, &listener);
        listener.removed = true;
    });
    EXPECT_TRUE(until([&] { return listener.removing.load(); }));
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // let a removal that does not wait finish
    listener.release = true;
    remover.join();
    ASSERT_TRUE(until([&] { return listener.returned.load(); }));
    EXPECT_FALSE(listener.removedWhileRunning);
}

// Signed out, the library's sends refuse by their result: nothing is started that could only
// fail later as an event after the caller was told it went.
TEST(DirectDeliverySignedOut, SendsAreRefusedAtOnce) {
    ASSERT_EQ(TNW_IsLoggedIn(), 0);
    platform::testing::ScopedTempFolder folder;
    const std::string file = folder.Path() + "/a.txt";
    std::ofstream(file) << "x";
    EXPECT_EQ(TDLV_SendBuffer(5, "x", 1, 1, "OUT-BODY", "d", -1, -1, TDLV_KIND_BODY), 0);
    EXPECT_EQ(TDLV_SendFile(5, file, 1, "OUT-FILE", "d", 0, 0, TDLV_KIND_FILE, 0), 0);
    tagTDLV_INFO info{};
    char path[260];
    EXPECT_EQ(TDLV_GetSendBufferInfo("OUT-BODY", &info, sizeof info), -1);
    EXPECT_EQ(TDLV_GetSendFile("OUT-FILE", path, sizeof path, &info, sizeof info), -1);
}

TEST(SafeBaseName, ReducesPeerNames) {
    using wirelink::detail::SafeBaseName;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"report.doc", "report.doc"},
        {"C:\\docs\\report.doc", "report.doc"},
        {"../../x", "x"},
        {"...", "fallback"},
        {"", "fallback"},
        {"a\x01" "b", "ab"},
        {" trailing. ", "trailing"},
        // 0x5C as the trail byte of a double-byte character is not a separator.
        {"\x95\x5c.txt", "\x95\x5c.txt"},
        // A lead byte with no valid trail byte hides no separator and is dropped.
        {"a\x81/b", "b"},
        {"x\x81/..\x81:evil.txt", "evil.txt"},
        {"cut\x81", "cut"},
        // At most 240 bytes as the file system stores the name (UTF-8), cut between
        // characters, the extension kept: 84 or more double-byte characters took more than 255.
        {std::string(300, 'n') + ".txt", std::string(236, 'n') + ".txt"},
        {Repeat("\xD6\xD0", 90) + ".txt", Repeat("\xD6\xD0", 78) + ".txt"},
        {"a" + Repeat("\xD6\xD0", 100), "a" + Repeat("\xD6\xD0", 79)},
    };
    platform::testing::ScopedTempFolder folder;
    for (const Case& c : cases) {
        const std::string name = SafeBaseName(c.in, "fallback");
        EXPECT_EQ(name, c.out) << c.in;
        // The file system takes it as one file of the folder.
        const std::string path = platform::FromNativePath(folder.Path()) + "/" + name;
        EXPECT_TRUE(platform::testing::WriteSuiteFile(path, "x")) << c.in;
        EXPECT_EQ(platform::FsPath(path).parent_path(), std::filesystem::path(folder.Path()));
    }
}

}  // namespace

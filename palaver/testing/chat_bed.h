// Two friends on the local services: the chat service of the process's client (the signed-in
// user), and the friend as a plain client with its own direct-delivery engine. The services'
// addresses reach the chat service through the configuration, as in the product.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/wirelink/client.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/tdlv_engine.h"
#include "palaver/palaver_service.h"
#include "palaver/testing/handled_work.h"
#include "palaver/testing/test_chat_window.h"
#include "palaver/wire_formats.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"

namespace palaver::testing {

// The chat service with its message boxes taken by the test.
class TestService : public PalaverService {
public:
    std::vector<std::string> boxes;
    bool showBoxes = false;  // the real skinned box as well, for a test that presses it
    std::vector<int> arrivedFor;  // TMSG_CHAT_MSGARRIVED, by friend
    int flashes = 0;
    // The chat windows the service opens (default: the product's).
    std::function<TDlgMbChat*()> makeWindow;

protected:
    void ShowMessageBox(const char* text) override {
        boxes.push_back(text ? text : "");
        if (showBoxes) PalaverService::ShowMessageBox(text);
    }
    TDlgMbChat* NewChatWindow() override { return makeWindow ? makeWindow() : PalaverService::NewChatWindow(); }
    void RaiseMessageArrived(int friendId) override {
        arrivedFor.push_back(friendId);
        PalaverService::RaiseMessageArrived(friendId);
    }
    void FlashChatWindow(HWND) override { ++flashes; }
};

// Direct delivery over the friend's own client.
class FriendLink : public wirelink::detail::PeerLink {
public:
    explicit FriendLink(wirelink::detail::Client& client) : client_(client) {}
    // Every message between the friend's engine and the chat's, both ways, passes through
    // rewrite (a slow link of the test's own points the receiver's ready at itself); empty
    // leaves them as they are.
    void SetRewrite(std::function<std::string(const std::string&)> rewrite) {
        std::lock_guard<std::mutex> g(rewriteLock_);
        rewrite_ = std::move(rewrite);
    }
    bool Send(int peerId, const std::string& payload) override {
        return client_.SendToPeer(peerId, "tdlv", Rewritten(payload));
    }
    void SetHandler(Handler handler) override {
        if (!handler) return client_.SetPeerHandler("tdlv", nullptr);
        client_.SetPeerHandler("tdlv", [this, handler = std::move(handler)](int fromId, const std::string& payload) {
            handler(fromId, Rewritten(payload));
        });
    }
    void SetUnreachableHandler(UnreachableHandler handler) override {
        client_.SetPeerUnreachableHandler("tdlv", std::move(handler));
    }
    bool IsFriend(int peerId) override { return wirelink::detail::IsFriend(peerId); }

private:
    std::string Rewritten(const std::string& payload) {
        std::lock_guard<std::mutex> g(rewriteLock_);
        return rewrite_ ? rewrite_(payload) : payload;
    }
    wirelink::detail::Client& client_;
    std::mutex rewriteLock_;
    std::function<std::string(const std::string&)> rewrite_;
};

// The direct-delivery events of one engine.
class DeliveryEvents {
public:
    struct Event {
        int code;
        std::string id;
        int v2, v3;
    };
    static void __stdcall On(int code, const char* id, int v2, int v3, void* user) {
        auto* self = static_cast<DeliveryEvents*>(user);
        std::lock_guard<std::mutex> g(self->lock_);
        self->seen_.push_back({code, id ? id : "", v2, v3});
        self->cv_.notify_all();
    }
    // An empty id takes the first event of that code, whatever it names.
    // Waits on the engine's own threads only: what the chat's window would do meanwhile stays
    // queued, for a test that looks at the chat's state before it runs.
    bool WaitFor(int code, const std::string& id, Event* out = nullptr) {
        std::unique_lock<std::mutex> lock(lock_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return FoundLocked(code, id, out); });
    }
    // Pumps the calling (window) thread's messages while it waits: for a test whose event comes
    // only after the chat did its part on that thread (a body's delivery sending its pictures, a
    // press's ask); a wait that held the thread failed under load.
    bool WaitPumping(int code, const std::string& id, Event* out = nullptr, DWORD ms = 60000) {
        return platform::ui::PumpUntil(
            [&] {
                std::lock_guard<std::mutex> g(lock_);
                return FoundLocked(code, id, out);
            },
            ms);
    }
    std::vector<Event> Seen() {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }

private:
    bool FoundLocked(int code, const std::string& id, Event* out) {
        for (const Event& e : seen_)
            if (e.code == code && (id.empty() || e.id == id)) {
                if (out) *out = e;
                return true;
            }
        return false;
    }
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Event> seen_;
};

class ChatBed : public ::testing::Test {
protected:
    void SetUp() override {
        ClearHandledWork();
        ASSERT_TRUE(services_.Started());
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(services_.server().HttpPort()));
        ASSERT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), corekit::CfgRefresh::kValuesStored);
        self_ = im().AddAccount("alice", "pw-alice", Profile("爱丽丝"));
        friend_ = im().AddAccount("bob", "pw-bob", Profile("鲍勃"));
        ASSERT_TRUE(im().MakeFriends(self_, friend_));
        wirelink::detail::ProcessClient().SetDataRoot(config_.File("data/users"));
        ASSERT_EQ(TNW_Login("127.0.0.1", services_.server().ImPort(), "alice", "pw-alice"), TNW_LOGIN_OK);
        bob_ = std::make_unique<wirelink::detail::Client>();
        bob_->SetDataRoot(config_.File("data/users"));
        ASSERT_EQ(bob_->Login("127.0.0.1", services_.server().ImPort(), "bob", "pw-bob"), TNW_LOGIN_OK);
        bobLink_ = std::make_unique<FriendLink>(*bob_);
        wirelink::detail::DirectOptions o;
        o.listen = true;
        o.receiveFolder = [dir = config_.File("bob_recv")] { return dir; };
        bobEngine_ = std::make_unique<wirelink::detail::DirectEngine>(*bobLink_, o);
        bobEngine_->SetCallback(&DeliveryEvents::On, &bobEvents_);
        service_ = std::make_unique<TestService>();
        ASSERT_TRUE(service_->CreateService());
    }
    void TearDown() override {
        if (service_) service_->StopService();
        service_.reset();
        bobEngine_.reset();
        bobLink_.reset();
        if (bob_) bob_->Logout();
        bob_.reset();
        TNW_Logout();
        platform::ui::PumpPending();
    }

    static improto::UserRecord Profile(const char* name) {
        improto::UserRecord r;
        r.name = name;
        return r;
    }
    services::ImServer& im() { return services_.server().Im(); }
    // A body the friend sends by direct delivery: its compressed document.
    std::string SendBody(const std::string& text, const std::string& imgList = std::string()) {
        // Long enough that the document compresses.
        const std::string doc = palaver::BuildBodyDocument("", imgList, text + " " + std::string(200, '.'));
        std::vector<unsigned char> data;
        EXPECT_TRUE(palaver::CompressText(doc, &data));
        const std::string id = palaver::NewId();
        EXPECT_EQ(bobEngine_->SendBuffer(self_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                                         static_cast<int>(doc.size()), id, "2013-5-7 9:3:2", -1, -1, TDLV_KIND_BODY),
                  1);
        return id;
    }
    static bool PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
        return platform::ui::PumpUntil(done, ms);
    }

    platform::testing::HeadlessDisplay display_;
    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    corekit::testing::ScopedConfigFolder config_;
    int self_ = 0, friend_ = 0;
    std::unique_ptr<wirelink::detail::Client> bob_;
    std::unique_ptr<FriendLink> bobLink_;
    std::unique_ptr<wirelink::detail::DirectEngine> bobEngine_;
    DeliveryEvents bobEvents_;
    std::unique_ptr<TestService> service_;
};

}  // namespace palaver::testing

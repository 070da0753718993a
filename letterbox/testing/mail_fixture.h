// A mail-service client against the in-process services host: corekit on the test's thread
// (the UI thread the test pumps), the endpoints from the host's configuration service, a mail
// user signed in to the IM server (its session id is the one the client sends), and every
// result recorded with the thread it arrived on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "corekit/testing/config_fixture.h"
#include "letterbox/mail_service.h"
#include "outside/services/mail_service.h"
#include "outside/services/im_server.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"

namespace letterbox::testing {

struct Result {
    int code;
    int value;
    std::thread::id thread;
};

class MailFixture : public ::testing::Test {
protected:
    static constexpr int kUser = 1001;
    // The IM session of kUser's sign-in (static: table rows of the tests call it without capture).
    static const std::string& Sid() { return sid_; }

    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(services_.server().HttpPort()));
        ASSERT_NE(corekit::testing::ScopedConfigFolder::InitAndRefresh(), corekit::CfgRefresh::kFailed);
        sid_ = SignIn("mailer", kUser, &im_);
        ASSERT_FALSE(sid_.empty());
        services::AddMailUser(server(), kUser, "mailer&1", "p@ss=w#rd", "mail.test", "news@mail.test");
    }
    void TearDown() override {
        client_.reset();
        sid_.clear();
    }

    // An IM account with that user id, signed in over `connection` (its session lives as long
    // as the connection); the session id.
    std::string SignIn(const std::string& account, int userId,
                       std::unique_ptr<services::testing::FrameClient>* connection) {
        improto::UserRecord profile;
        profile.id = userId;
        if (server().Im().AddAccount(account, "secret-pass", profile) != userId) return {};
        *connection = std::make_unique<services::testing::FrameClient>(server().ImPort());
        return (*connection)->SignIn(account, "secret-pass").Text("session");
    }

    services::Server& server() { return services_.server(); }
    services::TestControls& controls() { return server().Controls(); }

    TEmailService& Make(const MailRevision& revision, MailImHooks hooks = Hooks()) {
        client_ = std::make_unique<TEmailService>(revision, std::move(hooks));
        if (revision.subscribers)
            client_->Subscribe(&MailFixture::OnResult, reinterpret_cast<LPARAM>(this));
        else
            client_->SetCallback(&MailFixture::OnResult, reinterpret_cast<LPARAM>(this));
        return *client_;
    }
    // Signed in: the account read (kind 0).
    TEmailService& MakeSignedIn(const MailRevision& revision, MailImHooks hooks = Hooks()) {
        TEmailService& c = Make(revision, std::move(hooks));
        c.RequestUserInfo(Sid().c_str());
        EXPECT_EQ(WaitFor(MSR_USER_INFO), 1);
        results_.clear();
        return c;
    }
    static MailImHooks Hooks() {
        MailImHooks hooks;
        hooks.selfId = [] { return kUser; };
        hooks.groupName = [](int classId) { return "group " + std::to_string(classId) + "#3"; };
        return hooks;
    }

    // Pumps the UI loop until a result of that code arrives; its value (-999 on time-out).
    int WaitFor(int code, int nth = 1) {
        const Result* found = nullptr;
        corekit::testing::ScopedRuntime::PumpUntil([&] {
            int seen = 0;
            for (const Result& r : results_)
                if (r.code == code && ++seen == nth) return (found = &r) != nullptr;
            return false;
        }, 20000);
        return found ? found->value : -999;
    }
    // Pumps until no request is in flight.
    void Settle() {
        corekit::testing::ScopedRuntime::PumpUntil([&] { return client_->PendingRequests() == 0; }, 20000);
    }
    int Count(int code) const {
        int n = 0;
        for (const Result& r : results_) n += r.code == code;
        return n;
    }
    std::vector<services::RecordedRequest> Log(const std::string& path) { return controls().Requests(path); }
    static std::string Delivery() { return services::kMailDeliveryPath; }
    std::string BaseUrl() { return server().BaseUrl(); }

    static void CALLBACK OnResult(int code, int value, LPARAM userData) {
        reinterpret_cast<MailFixture*>(userData)->results_.push_back({code, value, std::this_thread::get_id()});
    }

    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    std::unique_ptr<services::testing::FrameClient> im_;
    corekit::testing::ScopedConfigFolder config_;
    std::unique_ptr<TEmailService> client_;
    std::vector<Result> results_;
    static inline std::string sid_;
};

}  // namespace letterbox::testing

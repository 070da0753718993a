// Test parts for the website diagnosis start page and the SEO form: a wirelink account with a
// chosen profile (name, telephone, company home page) signed in for the pages' DM_ calls, the
// engine on a service session, message boxes answered by a script and recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/wirelink/im.h"
#include "outside/services/product_service.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/msgbox.h"

namespace promodesk::testing {

class WebStartBed : public PageFixture {
protected:
    struct Box {
        HWND parent;
        std::string text;
        int type;
    };

    void SetUp() override {
        PageFixture::SetUp();
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back({r.parent, r.text, r.type});
            return VNR_MSGBOX_OK;
        });
    }
    void TearDown() override {
        DestroyPages();
        veneer::testing::ScriptVnrMessageBox(nullptr);
        if (signedIn_) TNW_Logout();
        engine.reset();
        PageFixture::TearDown();
    }
    // The pages a test made go before the engine and the sign-in.
    virtual void DestroyPages() {}

    // Signs `account` in to wirelink with this profile (signing the previous one out) and starts
    // the engine on a session of the services (user ServiceUser()) unless it runs.
    void SignIn(const std::string& name, const std::string& telephone, const std::string& homepage,
                const std::string& account = "owner") {
        improto::UserRecord profile;
        profile.name = name;
        profile.telephone = telephone;
        profile.homepage = homepage;
        env.Server().Im().AddAccount(account, "owner-pass", profile);
        if (signedIn_) TNW_Logout();
        signedIn_ = TNW_Login("127.0.0.1", env.Server().ImPort(), account.c_str(), "owner-pass") == TNW_LOGIN_OK;
        ASSERT_TRUE(signedIn_) << account;
        if (!engine) engine = std::make_unique<SignedInEngine>(env, 3);
    }
    int ServiceUser() { return env.Server().Im().UserOfSession(engine->Session()); }

    // The queries the service received at `key` (answered by it or by a script), oldest first.
    std::vector<std::string> Queries(const char* key) {
        std::vector<std::string> out;
        for (const auto& request : env.Controls().Requests(services::ProductPath(key))) out.push_back(request.query);
        return out;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }

    std::unique_ptr<SignedInEngine> engine;
    std::vector<Box> boxes;

private:
    bool signedIn_ = false;
};

}  // namespace promodesk::testing

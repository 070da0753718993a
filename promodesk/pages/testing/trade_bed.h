// Test parts for the trade compose page: the IM server's industry classes with the awkward
// names, a network-library client signed in as one of the demo accounts (the page's DM_ and SS_
// calls go to it on the test thread) and, when asked, the marketing engine on that client's
// session. The editor's pages are written into the program folder; the clear page holds a text so
// that a page counting it as content would be caught.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "interfaces/wirelink/im.h"
#include "outside/services/im_demo_classes.h"
#include "outside/services/im_server.h"
#include "outside/wirelink/client.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/engine/testing/engine_fixture.h"

namespace promodesk::testing {

constexpr const char* kClearPageText = "在此输入信息内容";

// Writes emptymd.html and clear.html into the program folder of `env`.
inline void WriteEditorPages(EngineEnvironment& env) {
    std::ofstream(env.Folder().File("emptymd.html"), std::ios::binary) << "<html><body><p></p></body></html>";
    std::ofstream(env.Folder().File("clear.html"), std::ios::binary)
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body><p>"
        << kClearPageText << "</p></body></html>";
}

class TradeBed {
public:
    // Signs `account` (password "demo1234") in; with `engine` the engine takes its session.
    TradeBed(EngineEnvironment& env, const std::string& account, bool engine) {
        services::AddDemoIndustryClasses(env.Server().Im().Store());
        client_ = std::make_unique<wirelink::detail::Client>();
        client_->SetDataRoot(env.Folder().File("im_users"));
        signedIn_ = client_->Login("127.0.0.1", env.Server().ImPort(), account, "demo1234") == TNW_LOGIN_OK;
        EXPECT_TRUE(signedIn_) << account;
        current_.emplace(*client_);
        if (!engine || !signedIn_) return;
        holder_ = std::make_unique<TMarketMgrHolder>();
        holder_->CreateManager(3);
        const int self = DM_GetSelfID();
        holder_->OnPropertyChangeInt("userid", self);
        char sid[128] = {};
        SS_GetSessionId(sid, sizeof(sid));
        holder_->OnPropertyChange("sessionid", sid);
        EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return Engine().LoadedUser() == self; }, 10000));
    }
    bool SignedIn() const { return signedIn_; }
    TMarketMgr& Engine() { return *holder_->GetManager(); }

private:
    std::unique_ptr<wirelink::detail::Client> client_;
    std::optional<wirelink::detail::ScopedCurrentClient> current_;
    std::unique_ptr<TMarketMgrHolder> holder_;
    bool signedIn_ = false;
};

}  // namespace promodesk::testing

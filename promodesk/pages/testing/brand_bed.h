// Test parts for the micro-blog and news pages: the page fixture with scripted message boxes
// (each box's text kept, the control that ends it chosen by the test), recorded browser opens,
// skin files written into the program folder, and the real engine of a wirelink session signed
// in to the local services (so the pages' wirelink calls answer too).
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/wirelink/im.h"
#include "outside/services/product_service.h"
#include "platform/afx/msgbox.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/msgbox.h"

namespace promodesk::testing {

// The engine of "seller" signed in through wirelink; signed out when it goes.
class WeiboSession {
public:
    explicit WeiboSession(EngineEnvironment& env, int srctype = 3) {
        env.Server().Im().AddAccount("seller", "secret-pass");
        EXPECT_EQ(TNW_Login("127.0.0.1", env.Server().ImPort(), "seller", "secret-pass"), TNW_LOGIN_OK);
        char sid[128] = {};
        SS_GetSessionId(sid, sizeof sid);
        session_ = sid;
        holder_.CreateManager(srctype);
        holder_.OnPropertyChangeInt("userid", DM_GetSelfID());
        holder_.OnPropertyChange("sessionid", sid);
        EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil(
            [&] { return holder_.GetManager()->LoadedUser() == DM_GetSelfID(); }, 10000));
    }
    ~WeiboSession() { TNW_Logout(); }
    WeiboSession(const WeiboSession&) = delete;
    WeiboSession& operator=(const WeiboSession&) = delete;
    TMarketMgr& Engine() { return *holder_.GetManager(); }
    const std::string& Session() const { return session_; }

private:
    std::string session_;
    TMarketMgrHolder holder_;
};

class BrandBed : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            if (answers.empty()) return VNR_MSGBOX_OK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
        // The platform's plain boxes: an address that cannot be opened is told in one.
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            plainBoxes.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override {
        platform::ui::testing::ScriptMessageBox(nullptr);
        platform::ui::testing::SetShellLaunchHook(nullptr);
        veneer::testing::ScriptVnrMessageBox(nullptr);
        PageFixture::TearDown();
    }
    // A file of the program folder's skin tree (blue), written as given.
    void WriteSkin(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = env.Folder().File("skins/blue/" + relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void RemoveSkin(const std::string& relative) { std::filesystem::remove(env.Folder().File("skins/blue/" + relative)); }
    static std::string Effect(const std::string& text) {
        return "<?xml version=\"1.0\" encoding=\"gb2312\"?><x><effect>" + text + "</effect></x>";
    }
    struct Item {
        std::string id, logo, url;
    };
    static std::string TileList(const std::vector<Item>& items) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?><list>";
        for (const Item& i : items) xml += "<item><id>" + i.id + "</id><logo>" + i.logo + "</logo><url>" + i.url + "</url></item>";
        return xml + "</list>";
    }
    bool Boxed(const std::string& part) const {
        for (const auto& b : boxes)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }
    static void Pump() { PumpUntil([] { return false; }, 30); }

    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::vector<std::string> opened;
    std::vector<std::string> plainBoxes;  // texts of the platform's message boxes
};

}  // namespace promodesk::testing

// The buddy list signed in on the IM server: client A is the buddy list on the process's
// wirelink client, B a plain client. The program folder is the test's own, with the product's
// skin tree linked in, so the login database and the faces stay the test's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/config_store.h"
#include "corekit/md5.h"
#include "corekit/runtime.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "palbook/tests/recording.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/testing/product_skins.h"

namespace palbook::testing {

// The lower-case hex MD5 of `data`, as the face service and the client compare it.
inline std::string Md5(const std::string& data) {
    char digest[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), digest);
    return digest;
}

// The product's skin tree linked into a program folder, read only; the users' faces get a
// folder of the test's own.
inline void LinkProductSkins(const std::string& programFolder) { veneer::testing::LinkProductSkins(programFolder); }

class PalbookClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        LinkSkins();
        ::Initialize(0);
        VnrInitialize(0);
        TDlgZOVA::RegisterTemplate(nullptr);
        a = bed.AddAccount("anna", "pw-anna", "安娜");
        b = bed.AddAccount("bert", "pw-bert", "伯特");
        c = bed.AddAccount("cora", "pw-cora", "科拉");
        ASSERT_TRUE(bed.im().MakeFriends(a, b));
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
        if (MakeAtStart()) Make();
    }
    void TearDown() override {
        plugin.reset();
        TNW_Logout();
        platform::ui::PumpPending();
        if (configStarted_) UnInitCfg();
        VnrUninitialize();
        ::Uninitialize();
    }

    // Whether SetUp makes the plug-in; a test that wants B online first makes it itself.
    virtual bool MakeAtStart() { return true; }
    // The plug-in with recording parts, or (`keelsonParts` true) with keelson and the
    // placeholders.
    void Make(bool keelsonParts = false) {
        plugin = std::make_unique<RecordingPlugin>(&handle, &calls, true, keelsonParts ? nullptr : &parts);
        calls.clear();
    }
    TDlgZOVA& Window() { return plugin->MainWindow(); }

    bool Heard(const std::string& call, DWORD timeoutMs = 10000) {
        return platform::ui::PumpUntil(
            [&] { return std::find(calls.begin(), calls.end(), call) != calls.end(); }, timeoutMs);
    }
    bool Logged(const std::string& line, DWORD timeoutMs = 10000) {
        return platform::ui::PumpUntil([&] { return parts.Has(line); }, timeoutMs);
    }
    bool ToHost(UINT message, WPARAM wParam, LPARAM lParam) {
        return platform::ui::PumpUntil([&] {
            for (const Sent& s : plugin->toHost)
                if (s.message == message && s.wParam == wParam && s.lParam == lParam) return true;
            return false;
        });
    }

    // `from` sends A a text, as a chat window would.
    static void SendText(wirelink::detail::Client& from, int to, const std::string& text) {
        wirelink::detail::ScopedCurrentClient current(from);
        ASSERT_EQ(CMD_TextUp(to, text.c_str()), 1);
    }
    // A chat message; transfer type 8 marks one the buddy list holds.
    static std::string ChatBody(const std::string& words, int transferType = 0) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>1</type>\r\n<param_msg>"
               "<transfer_type>" +
               std::to_string(transferType) + "</transfer_type><text>" + words +
               "</text></param_msg>\r\n</command>\r\n</lmr>";
    }
    // A packet event raised on A's client thread, as the server would cause it.
    static bool InjectPacket(int type, const std::vector<std::pair<std::string, std::string>>& fields) {
        auto& client = wirelink::detail::ProcessClient();
        return client.Post([&client, type, fields] {
            wirelink::tpacket packet;
            for (const auto& [name, value] : fields) packet.set(name.c_str(), value);
            client.Raise(type, &packet);
        });
    }

    // The settings the configuration service hands out, as the main program has them.
    void UseConfigService(const std::string& params = std::string()) {
        std::ofstream out(ProgramPath() + "/syscfg.xml", std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug>" << params << "</param><cfgsrv><host>"
            << "127.0.0.1:" << bed.server().HttpPort() << "</host><debughost></debughost></cfgsrv></lmr>\r\n";
        out.close();
        InitCfg();
        configStarted_ = true;
        platform::ui::PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; }, 30000);
    }

    // Runs the display's clock on and lets what it started run.
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        for (int i = 0; i < 8; ++i) platform::ui::PumpPending();
    }
    // A press and release through the display; a control reports its release 100 ms later.
    void Click(POINT at) {
        platform::ui::input::MouseMove(at);
        platform::ui::input::MouseButton(at, VK_LBUTTON, true);
        platform::ui::input::MouseButton(at, VK_LBUTTON, false);
        Advance(200);
    }
    // The screen point at the middle of `rect`, given in `window`'s client coordinates.
    static POINT OnScreen(CWnd& window, const CRect& rect) {
        POINT p = rect.CenterPoint();
        window.ClientToScreen(&p);
        return p;
    }

    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedProgramFolder folder;
    // With the services' test controls, for the tests that script a slow or failing reply.
    static services::ServerOptions BedOptions() {
        services::ServerOptions options = services::testing::TestOptions();
        options.testControls = true;
        return options;
    }
    wirelink::testing::ImTestBed bed{BedOptions()};
    int a = 0;
    int b = 0;
    int c = 0;
    _HPLUGIN handle;
    std::vector<std::string> calls;
    PartsLog parts;
    std::unique_ptr<RecordingPlugin> plugin;

private:
    void LinkSkins() { LinkProductSkins(ProgramPath()); }
    // The program folder, native; a test may put it elsewhere (the override set before SetUp).
    virtual std::string ProgramPath() const { return folder.Path(); }
    bool configStarted_ = false;
};

}  // namespace palbook::testing

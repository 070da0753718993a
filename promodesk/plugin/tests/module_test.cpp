// promodesk.so in a host window, as the main program shows it: the panel with the skin's icons
// in the host's plug-in area, and the main marketing window that a built-in call opens.
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/testing/host_fixture.h"

namespace promodesk {
namespace {

using services::ScriptedReply;

constexpr UINT kHostTemplate = 30971;
// Colours the product skin draws: the search icon's tile and the main window's body.
constexpr uint32_t kSearchTile = 0x2D7BD6;
constexpr uint32_t kMainBody = 0xF4F8FD;
// The main window's title band and the band of its upper application bar.
constexpr uint32_t kTitleBand = 0x2D7BD6;
constexpr uint32_t kBarBand = 0xE8F0FA;

int CountColour(HWND window, uint32_t rgb) {
    std::vector<uint32_t> argb;
    SIZE size{};
    if (!platform::ui::CaptureWindow(window, argb, &size)) return -1;
    int n = 0;
    for (uint32_t p : argb) n += (p & 0xFFFFFF) == rgb;
    return n;
}

class PromodeskModuleTest : public testing::PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 600;
        t.cy = 400;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        host = std::make_unique<CDialog>(kHostTemplate, nullptr);
        ASSERT_TRUE(host->Create(kHostTemplate, nullptr));
        // The word list is not replaced in the shared program folder.
        Env().Controls().Script(Path("maket_sensitive"), ScriptedReply::Of(404, ""));
    }
    void TearDown() override {
        PluginHost::TearDown();
        if (host && host->m_hWnd) host->DestroyWindow();
        host.reset();
        platform::ui::PumpPending();
    }
    platform::testing::HeadlessDisplay display;
    std::unique_ptr<CDialog> host;
};

TEST_F(PromodeskModuleTest, TheHostShowsThePanelAndABuiltinCallOpensTheMainWindow) {
    ASSERT_NE(Load(host->m_hWnd), nullptr);
    ASSERT_NE(h->hWnd, nullptr);
    EXPECT_EQ(::GetParent(h->hWnd), host->m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(h->hWnd));
    EXPECT_TRUE(Until([&] { return Env().Controls().Hits(Path("maket_sensitive")) >= 1; }));
    FrmCallPlugin(h, "onposition", "10;10");
    FrmCallPlugin(h, "onsize", "560;500");
    ::UpdateWindow(host->m_hWnd);
    platform::ui::PumpPending();
    EXPECT_GT(CountColour(host->m_hWnd, kSearchTile), 400) << "the search icon's tile";

    EXPECT_EQ(::FindWindowA(nullptr, "LumoraV6全网营销系统"), nullptr) << "made on first use";
    FrmCallPlugin(h, "biultincall_startup", "30000");
    const HWND main = ::FindWindowA(nullptr, "LumoraV6全网营销系统");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(::IsWindowVisible(main));
    EXPECT_EQ(::GetParent(main), nullptr);
    ::UpdateWindow(main);
    platform::ui::PumpPending();
    EXPECT_GT(CountColour(main, kMainBody), 10000);
    EXPECT_GT(CountColour(main, kTitleBand), 15000);
    EXPECT_GT(CountColour(main, kBarBand), 30000) << "the upper bar over the window's background";
    // Host tab 4 is the host's: asked for, nothing opened here.
    FrmCallPlugin(h, "biultincall_startup", "30004");
    EXPECT_TRUE(Until([&] {
        for (const auto& n : notes)
            if (n.msg == TMSG_HOST_REQUEST && n.wParam == 0 && n.lParam == 4) return true;
        return false;
    }));
    Release();
    EXPECT_FALSE(::IsWindow(main)) << "the panel's teardown destroys the main window";
}

TEST_F(PromodeskModuleTest, OnceTheEngineExistsThePanelAsksTheUnreadCount) {
    const struct {
        int status;
        const char* body;
        int unread;  // -1: the host hears no count
    } cases[] = {{200, "3", 3}, {200, "0", 0}, {404, "", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        notes.clear();
        Env().Controls().ClearAll();
        const int before = Env().Controls().Hits(Path("url_request_marketing_arc_pending"));
        Env().Controls().Script(Path("maket_sensitive"), ScriptedReply::Of(404, ""));
        Env().Controls().Script(Path("url_request_marketing_arc_pending"), ScriptedReply::Of(c.status, c.body));
        ASSERT_NE(Load(host->m_hWnd), nullptr);
        ASSERT_TRUE(Until([&] { return Env().Controls().Hits(Path("url_request_marketing_arc_pending")) > before; }));
        auto unread = [&] {
            for (const auto& n : notes)
                if (n.msg == TMSG_MKT_UNREAD) return static_cast<int>(n.wParam);
            return -1;
        };
        if (c.unread >= 0)
            EXPECT_TRUE(Until([&] { return unread() == c.unread; }));
        else
            corekit::testing::ScopedRuntime::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(unread(), c.unread);
        Release();
    }
}

}  // namespace
}  // namespace promodesk

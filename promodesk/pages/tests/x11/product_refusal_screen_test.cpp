// On a real X server: the search compose page opened from the marketing window and used through
// the server's own input (clicks, typing, each message box answered by a click in it), and the
// publish button read back from the screen once the box that refused a repeated title has gone;
// that screen is kept as a test artefact.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/testing/paint_due.h"
#include "platform/testing/x_input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/msgbox.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

namespace promodesk {
namespace {

using platform::testing::XInput;

// Presses OK in every skinned message box of this thread once the X server shows it, with a
// click through the server, as a user answers it. A timer of the hook's own keeps the box's
// loop taking messages (and the hook looking) until the box is on the screen; two boxes at the
// same place are not clicked within a double click's time.
class OkInEveryBox {
public:
    explicit OkInEveryBox(XInput& x) : x_(x) {
        Current() = this;
        hook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
        tick_ = ::SetTimer(nullptr, 0, 20, &Tick);
    }
    ~OkInEveryBox() {
        if (tick_) ::KillTimer(nullptr, tick_);
        if (hook_) ::UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    OkInEveryBox(const OkInEveryBox&) = delete;
    OkInEveryBox& operator=(const OkInEveryBox&) = delete;

    // The messages of the boxes answered (code page 936), in order.
    const std::vector<std::string>& Answered() const { return answered_; }

private:
    static OkInEveryBox*& Current() {
        static OkInEveryBox* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {}
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code >= 0 && Current()) Current()->Look();
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void Look() {
        TDlgMsgBox* box = nullptr;
        ::EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND h, LPARAM data) -> BOOL {
                auto* found = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(h));
                if (!found || !::IsWindowVisible(h)) return TRUE;
                *reinterpret_cast<TDlgMsgBox**>(data) = found;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (!box || box->m_hWnd == last_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastClick_ < std::chrono::milliseconds(GetDoubleClickTime() + 100)) return;
        CRect window;
        box->GetWindowRect(&window);
        CRect ok = box->m_btnOk.GetRect();
        box->ClientToScreen(&ok);
        const platform::testing::ScreenRect shown = x_.TopLevelAt(ok.CenterPoint().x, ok.CenterPoint().y);
        if (shown.left != window.left || shown.top != window.top || shown.right != window.right ||
            shown.bottom != window.bottom)
            return;  // not on the screen yet
        if (!x_.Click(ok.CenterPoint().x, ok.CenterPoint().y)) return;
        last_ = box->m_hWnd;
        lastClick_ = now;
        answered_.push_back(box->m_szText);
    }

    XInput& x_;
    HHOOK hook_ = nullptr;
    UINT_PTR tick_ = 0;
    HWND last_ = nullptr;  // a later box may be made where this one was
    std::chrono::steady_clock::time_point lastClick_{};
    std::vector<std::string> answered_;
};

// What the screen shows of a control inside its edge, where the button's rounded picture
// covers the ground whole.
std::vector<uint32_t> OnScreen(const veneer::TCtrl& ctrl) {
    CRect r = ctrl.GetRect();
    r.DeflateRect(3, 3);
    ctrl.GetParent()->ClientToScreen(&r);
    std::vector<uint32_t> pixels;
    platform::ui::CaptureScreen(r, pixels);
    return pixels;
}

bool ClickAt(XInput& x, CWnd& window, const CRect& client) {
    CRect r = client;
    window.ClientToScreen(&r);
    return x.Click(r.CenterPoint().x, r.CenterPoint().y);
}

TEST(ProductRefusalX11, ThePublishButtonShowsEnabledOnceTheRefusalBoxHasGone) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::WriteEditorPages(env);
    testing::SignedInEngine engine(env, 3);
    const int user = env.Server().Im().UserOfSession(engine.Session());
    ASSERT_GT(user, 0);
    services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "东莞五金冲压件", 2, 101, 1);
    XInput x;
    ASSERT_TRUE(x.Connected());
    testing::ScopedFakeAppMgr apps;
    {
        TDlgMarketing main;
        ASSERT_TRUE(main.CreateMain());
        main.ShowWindow(SW_SHOW);
        main.ShowPage(0);
        T1_sem_DlgStartup& search = main.SearchPage();
        platform::ui::testing::Settle();
        ASSERT_TRUE(ClickAt(x, search, search.PublishButton().GetRect()));
        TDlgProduct& page = search.Compose();
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return page.m_hWnd && page.IsWindowVisible() && page.Editor().editor.IsDesignMode() == 1; }, 20000))
            << "the compose page did not open";
        veneer::TCtrl& publish = page.PublishButton();
        CRect title;
        page.Field(4001).GetWindowRect(&title);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            const platform::testing::ScreenRect top = x.TopLevelAt(title.CenterPoint().x, title.CenterPoint().y);
            CRect window;
            page.GetWindowRect(&window);
            return top.left == window.left && top.top == window.top;
        })) << "the compose page never reached the screen";
        platform::ui::testing::Settle();
        const std::vector<uint32_t> normal = OnScreen(publish);
        ASSERT_FALSE(normal.empty());

        // The click gives the box the focus (its hint goes), then the keys come.
        ASSERT_TRUE(x.Click(title.CenterPoint().x, title.CenterPoint().y));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ::GetFocus() == page.Field(4001).m_hWnd; }, 20000));
        ASSERT_TRUE(x.Type(reinterpret_cast<const char*>(u8"东莞五金冲压件")));
        CString typed;
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] {
                page.Field(4001).GetWindowText(typed);
                return typed == "东莞五金冲压件";
            },
            20000))
            << "the title box holds " << typed.GetLength() << " bytes: " << static_cast<const char*>(typed);
        ASSERT_EQ(page.Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>"), S_OK);
        platform::ui::testing::Settle();

        OkInEveryBox boxes(x);
        ASSERT_TRUE(ClickAt(x, page, publish.GetRect()));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !page.InputsEnabled(); }, 20000))
            << "the click did not start the publication";
        platform::testing::PaintDue();
        const std::vector<uint32_t> faded = OnScreen(publish);
        EXPECT_NE(faded, normal) << "a disabled button is drawn faded";

        ASSERT_TRUE(platform::ui::PumpUntil([&] { return boxes.Answered().size() == 2 && page.InputsEnabled(); }, 20000));
        EXPECT_NE(boxes.Answered()[0].find("你确定要发布吗？"), std::string::npos) << boxes.Answered()[0];
        EXPECT_NE(boxes.Answered()[1].find("标题重复"), std::string::npos) << boxes.Answered()[1];
        platform::testing::PaintDue();
        const std::vector<uint32_t> after = OnScreen(publish);
        // The screen at this moment, kept as a test artefact (artifacts/product_refusal.png).
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/product_refusal.png";
        EXPECT_TRUE(platform::ui::testing::CaptureScreenArtefact(artefact).saved) << artefact;
        EXPECT_NE(after, faded) << "the enabled button is still drawn faded";
        page.Invalidate(FALSE);
        platform::testing::PaintDue();
        EXPECT_EQ(after, OnScreen(publish)) << "the button is not drawn as it is";

        main.DestroyWindow();
        platform::ui::testing::Settle();
    }
}

}  // namespace
}  // namespace promodesk

// On a real X server: a skinned dialog with picture buttons and the skinned message box over it,
// shown through the X11 backend. The screen is saved as a test artefact
// (artifacts/skinned_dialog.png in the build tree) and checked for the skin's main colours.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/controls/edit.h"
#include "platform/testing/app_loop.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "veneer/msgbox.h"
#include "veneer/tdialog.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/test_pictures.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the smoke test needs SUITE_ARTIFACTS_DIR"
#endif

namespace {

constexpr UINT kTemplate = 30951;
constexpr int kDialogX = 60, kDialogY = 80, kDialogWidth = 400, kDialogHeight = 300;
// Fixture colours (veneer/testing/skins/PICTURES.txt).
constexpr uint32_t kDialogBg = 0xFFDCE6F0;
constexpr uint32_t kButton = 0xFF00A000;
constexpr uint32_t kBoxBg = 0xFF336699;
constexpr uint32_t kClose = 0xFF808080;

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
    return true;
}

class SkinnedDialog : public veneer::TDialog {
public:
    explicit SkinnedDialog(const std::string& skins) : TDialog(kTemplate, nullptr), skins_(skins) {}

    BOOL OnInitDialog() override {
        TDialog::OnInitDialog();
        SetBkgnd((skins_ + "/blue/skintest_bg.png").c_str(), 255, 0, 0);
        veneer::TFont font;
        font.size = 12;
        std::strcpy(font.face, "宋体");
        veneer::TStrFormat centred{4100, 1, 3};
        const char* captions[] = {"确定", "取消"};
        for (int i = 0; i < 2; ++i) {
            buttons_[i].Create(CRect(60 + 160 * i, 240, 145 + 160 * i, 261), this, veneer::TCTRL_PUSH);
            buttons_[i].SetImage((skins_ + "/blue/msg_but_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
            buttons_[i].SetImage((skins_ + "/blue/msg_but_hover.png").c_str(), veneer::TIMG_HOVER, 0);
            buttons_[i].SetImage((skins_ + "/blue/msg_but_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
            buttons_[i].SetText(captions[i], &font, &centred);
        }
        close_.Create(CRect(356, 0, 400, 21), this, veneer::TCTRL_PUSH);
        close_.SetImage((skins_ + "/blue/window_close_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
        TDrawText("蒙皮对话框", CRect(20, 40, 380, 80), &font);
        return TRUE;
    }

private:
    std::string skins_;
    veneer::TCtrl buttons_[2];
    veneer::TCtrl close_;
};

// The script runs inside the message box's modal loop, from a thread timer.
std::function<void(TDlgMsgBox&)> g_script;
void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    HWND hwnd = FindWindowA(nullptr, "__lmr_module_dialog_windows_name__");
    auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(hwnd));
    if (box && g_script) {
        auto script = std::move(g_script);
        script(*box);
    }
}

bool ScreenShows(int x, int y, uint32_t colour) {
    std::vector<uint32_t> px;
    return platform::ui::CaptureScreen(RECT{x, y, x + 1, y + 1}, px) && Near(px[0], colour);
}

TEST(VeneerX11Smoke, SkinnedDialogAndMessageBoxShowTheirSkin) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    corekit::testing::ScopedRuntime runtime;
    veneer::testing::ScopedGdiplus gdiplus;
    veneer::testing::ScopedSkinTree tree;
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    t.cx = static_cast<short>(kDialogWidth * 4 / 6);
    t.cy = static_cast<short>(kDialogHeight * 8 / 13);
    platform::ui::RegisterDialogTemplate(kTemplate, t);

    SkinnedDialog dialog(tree.Skins());
    ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
    dialog.SetWindowPos(nullptr, kDialogX, kDialogY, kDialogWidth, kDialogHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    dialog.UpdateWindow();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(kDialogX + 200, kDialogY + 150, kDialogBg); }))
        << "the skinned dialog never reached the screen";

    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The dialog as it shows alone: the box, with its shadow, opens centred over it.
    std::vector<uint32_t> alone;
    ASSERT_TRUE(platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, alone));
    const int boxX = kDialogX + (kDialogWidth - 340) / 2, boxY = kDialogY + (kDialogHeight - 170) / 2;
    std::vector<uint32_t> shot;
    bool boxShown = false;
    std::string wmName, netWmName;
    g_script = [&](TDlgMsgBox& box) {
        box.UpdateWindow();
        boxShown = platform::ui::PumpUntil([&] { return ScreenShows(boxX + 10, boxY + 130, kBoxBg); });
        platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, shot);
        if (Display* probe = XOpenDisplay(nullptr)) {
            const Window xbox = platform::ui::testing::XWindowAt(probe, boxX + 10, boxY + 130);
            wmName = platform::ui::testing::XTitle(probe, xbox, "WM_NAME");
            netWmName = platform::ui::testing::XTitle(probe, xbox, "_NET_WM_NAME");
            XCloseDisplay(probe);
        }
        box.EndDialog(IDOK);
    };
    ::SetTimer(nullptr, 0, 50, &RunScript);
    int pressed = -1;
    EXPECT_EQ(VnrMessageBox("这是一个蒙皮消息框。", 1, &dialog, nullptr, nullptr, &pressed), IDOK);
    ASSERT_TRUE(boxShown) << "the message box never reached the screen";
    // The box's window text is the name it is found by; the display shows the box's title.
    EXPECT_EQ(wmName, reinterpret_cast<const char*>(u8"提示"));
    EXPECT_EQ(netWmName, reinterpret_cast<const char*>(u8"提示"));
    ASSERT_EQ(shot.size(), static_cast<size_t>(screen.cx) * screen.cy);

    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/skinned_dialog.png";
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(shot, screen.cx, screen.cy, artefact)) << artefact;

    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y) * screen.cx + x]; };
    auto dialogAt = [&](int x, int y) { return alone[static_cast<size_t>(y) * screen.cx + x]; };
    EXPECT_PRED2(Near, dialogAt(kDialogX + 200, kDialogY + 150), kDialogBg);
    EXPECT_PRED2(Near, dialogAt(kDialogX + 62, kDialogY + 242), kButton);
    EXPECT_PRED2(Near, at(kDialogX + 380, kDialogY + 10), kClose);
    EXPECT_PRED2(Near, at(boxX + 10, boxY + 130), kBoxBg);
    // (Inside the buttons, off the keyboard's dotted mark two pixels in from 确定's edges.)
    EXPECT_PRED2(Near, at(boxX + 80, boxY + 152), kButton);
    EXPECT_PRED2(Near, at(boxX + 205, boxY + 152), kButton);
    EXPECT_PRED2(Near, at(boxX + 338, boxY + 2), kClose);
    // Text was drawn: the dialog's overlay text and the box's white title.
    int dark = 0, white = 0;
    for (int y = kDialogY + 40; y < kDialogY + 80; ++y)
        for (int x = kDialogX + 20; x < kDialogX + 200; ++x)
            if (((dialogAt(x, y) >> 8) & 0xFF) < 100) ++dark;
    for (int y = boxY + 2; y < boxY + 30; ++y)
        for (int x = boxX + 4; x < boxX + 100; ++x)
            if (((at(x, y) >> 16) & 0xFF) > 0xC0 && ((at(x, y) >> 8) & 0xFF) > 0xC0) ++white;
    EXPECT_GT(dark, 30);
    EXPECT_GT(white, 10);

    dialog.DestroyWindow();
    platform::ui::PumpPending();
}

// A page with a page-number box whose Enter asks a box of its own, as the result list's 跳转
// does: a wrong number brings "请您输入正确的页数", and the box the number is typed in shows the
// current page again once the box is answered.
constexpr UINT kPageTemplate = 30952;
constexpr int kPageX = 200, kPageY = 150, kPageWidth = 500, kPageHeight = 400;
constexpr int kBoxX = kPageX + (kPageWidth - 340) / 2, kBoxY = kPageY + (kPageHeight - 170) / 2;

class PageDialog : public veneer::TDialog {
public:
    PageDialog() : TDialog(kPageTemplate, nullptr) {}
    BOOL OnInitDialog() override {
        TDialog::OnInitDialog();
        page_ = ::CreateWindowExA(0, "EDIT", "1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 40,
                                  300, 80, 22, m_hWnd, reinterpret_cast<HMENU>(100), nullptr, nullptr);
        return TRUE;
    }
    void OnOK() override {
        pressed = -1;
        result = VnrMessageBox("请您输入正确的页数", type, this, nullptr, nullptr, &pressed);
        ++answered;
        ::SetWindowTextA(page_, "1");
    }
    void OnCancel() override {}
    HWND Page() const { return page_; }

    int type = 0;
    int result = 0;
    int pressed = -1;
    int answered = 0;

private:
    HWND page_ = nullptr;
};

// The keyboard on a box and after it, through the server's own input (XTest) as a keyboard and a
// mouse drive it, bare and under an X window manager.
class BoxKeyboard : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        ASSERT_EQ(platform::ui::testing::XWindowManagerCheck(probe_), None) << "the case starts its own manager";
        if (GetParam()) {
            manager_ = std::make_unique<platform::ui::testing::ScopedWindowManager>();
            ASSERT_TRUE(manager_->Running()) << "openbox did not take the display";
        }
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
        platform::ui::RegisterDialogTemplate(kPageTemplate, t);
        ASSERT_TRUE(page_.Create(kPageTemplate, nullptr));
        page_.SetWindowPos(nullptr, kPageX, kPageY, kPageWidth, kPageHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
        page_.UpdateWindow();
    }
    void TearDown() override {
        if (page_.GetSafeHwnd()) page_.DestroyWindow();
        platform::ui::PumpPending();
        manager_.reset();
        if (probe_) XCloseDisplay(probe_);
    }
    // The display shows one of the program's windows at the point, and which.
    Window ShownAt(Display* dpy, int x, int y) {
        if (manager_) platform::ui::testing::XWindowManagerCaughtUp(dpy);
        return platform::ui::testing::XClientWindowAt(dpy, x, y);
    }

    corekit::testing::ScopedRuntime runtime_;
    veneer::testing::ScopedGdiplus gdiplus_;
    veneer::testing::ScopedSkinTree tree_;
    Display* probe_ = nullptr;
    std::unique_ptr<platform::ui::testing::ScopedWindowManager> manager_;
    PageDialog page_;
};

// However the box closes (Enter, Esc, a click on 确定, its close button), the box the wrong page
// number was typed into takes the next key: disabling the page for the box took the keyboard
// from the box before the page could remember it, and the page number took no key until clicked.
// And a box opens with the keyboard on a button that Enter presses: 确定, or 取消 where 确定
// gives something up.
TEST_P(BoxKeyboard, AfterABoxTheFieldBeneathTakesTheNextKeyAndEnterPressesTheMarkedButton) {
    struct Way {
        const char* name;
        int type;
        std::function<bool(platform::testing::XInput&)> answer;
        int result, pressed;
    };
    const Way ways[] = {
        {"Enter", 0, [](platform::testing::XInput& in) { return in.Press("Return"); }, IDOK, VNR_MSGBOX_OK},
        {"Esc", 0, [](platform::testing::XInput& in) { return in.Press("Escape"); }, IDCANCEL, VNR_MSGBOX_OK},
        {"确定", 0, [](platform::testing::XInput& in) { return in.Click(kBoxX + 180, kBoxY + 152); }, IDOK,
         VNR_MSGBOX_OK},
        {"close button", 0, [](platform::testing::XInput& in) { return in.Click(kBoxX + 318, kBoxY + 10); }, IDOK,
         VNR_MSGBOX_CLOSE},
        {"Enter on a question", 1, [](platform::testing::XInput& in) { return in.Press("Return"); }, IDOK,
         VNR_MSGBOX_OK},
        {"Enter on a question whose 确定 gives up", VNR_MSGBOX_OKCANCEL_KEEP,
         [](platform::testing::XInput& in) { return in.Press("Return"); }, IDCANCEL, VNR_MSGBOX_CANCEL},
    };
    const Window pageX = [&] {
        Window w = None;
        platform::ui::PumpUntil([&] { return (w = ShownAt(probe_, kPageX + 20, kPageY + 20)) != None; });
        return w;
    }();
    ASSERT_NE(pageX, None) << "the page does not show";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        page_.type = way.type;
        const int answeredBefore = page_.answered;
        ::SetFocus(page_.Page());
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(probe_, &focus, &revert);
            return ::GetFocus() == page_.Page() && focus == pageX;
        })) << "the page box has not the keyboard";
        // The user: a wrong page number and Enter, the box answered its way once it shows, then the
        // next key once it has gone.
        std::atomic<bool> done{false}, ok{true};
        std::string step;
        std::thread user([&] {
            platform::testing::XInput in;
            Display* look = XOpenDisplay(nullptr);
            auto until = [&](const std::function<bool()>& cond) {
                for (int i = 0; i < 1000; ++i) {
                    if (cond()) return true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return false;
            };
            auto fail = [&](const char* what) {
                step = what;
                ok = false;
            };
            if (!look || !in.ThroughServer()) fail("no XTest");
            else if (!in.Type("9") || !in.Press("Return")) fail("typing");
            else if (!until([&] {
                         const Window at = ShownAt(look, kBoxX + 10, kBoxY + 130);
                         return at != None && at != pageX;
                     }))
                fail("the box did not show");
            else if (!way.answer(in)) fail("answering");
            else if (!until([&] { return ShownAt(look, kBoxX + 10, kBoxY + 130) == pageX; })) fail("the box stayed");
            else if (!in.Type("5")) fail("typing after");
            if (look) XCloseDisplay(look);
            done = true;
        });
        // As the program's loop runs: the dialog manager's keys (Enter in the page box) first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            platform::testing::PumpThroughPreTranslate();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool finished = done;
        user.join();
        ASSERT_TRUE(finished && ok) << step;
        char text[32] = {};
        EXPECT_TRUE(platform::ui::PumpUntil([&] {
            ::GetWindowTextA(page_.Page(), text, sizeof text);
            return std::string(text).find('5') != std::string::npos;
        })) << "the page box holds '" << text << "' after the next key";
        EXPECT_EQ(::GetFocus(), page_.Page());
        EXPECT_EQ(page_.answered, answeredBefore + 1);
        EXPECT_EQ(page_.result, way.result);
        EXPECT_EQ(page_.pressed, way.pressed);
        ::SetWindowTextA(page_.Page(), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(BareAndUnderAWindowManager, BoxKeyboard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "openbox" : "bare"; });

}  // namespace

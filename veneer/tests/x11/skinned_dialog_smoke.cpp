// On a real X server: a skinned dialog with picture buttons and the skinned message box over it,
// shown through the X11 backend. The screen is saved as a test artefact
// (artifacts/skinned_dialog.png in the build tree) and checked for the skin's main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "veneer/msgbox.h"
#include "veneer/tdialog.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/test_pictures.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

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
    EXPECT_PRED2(Near, at(boxX + 72, boxY + 144), kButton);
    EXPECT_PRED2(Near, at(boxX + 197, boxY + 144), kButton);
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

}  // namespace

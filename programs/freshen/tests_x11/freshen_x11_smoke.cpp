// freshen's windows on a real X server: the progress dialog while downloading and the prompt,
// drawn and read back from the screen; the screenshot is kept as a test artefact
// (artifacts/freshen_dialogs.png in the build tree).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/controls/progress.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "programs/freshen/upgrade_dialogs.h"

#include <X11/Xlib.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace {

TEST(FreshenX11Smoke, ProgressDialogAndPromptReachTheScreen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    upgrade::CDlgUpgrade progress;
    ASSERT_TRUE(progress.Create(upgrade::IDD_UPG_PROGRESS));
    progress.SetState(upgrade::CDlgUpgrade::Downloading);
    progress.SetProgress(50);
    progress.SetSpeed(300 * 1024);
    progress.MoveWindow(20, 20, 460, 180);
    progress.ShowWindow(SW_SHOW);

    upgrade::TDlgIsUpgrade prompt;
    prompt.SetText("修复了登录问题\r\n新的群发功能\r\n");
    ASSERT_TRUE(prompt.Create(upgrade::IDD_UPG_PROMPT));
    CRect promptRect;
    prompt.GetWindowRect(&promptRect);
    prompt.MoveWindow(20, 220, promptRect.Width(), promptRect.Height());
    prompt.ShowWindow(SW_SHOW);

    // The bar's first half is drawn in the bar colour once both windows are on the screen.
    CRect bar;
    progress.GetDlgItem(upgrade::IDC_UPG_BAR)->GetWindowRect(&bar);
    const RECT probe = {bar.left + bar.Width() / 4, bar.top + bar.Height() / 2, bar.left + bar.Width() / 4 + 1,
                        bar.top + bar.Height() / 2 + 1};
    std::vector<uint32_t> px;
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        return platform::ui::CaptureScreen(probe, px) && px.size() == 1 && (px[0] & 0xFFFFFF) == 0x06B025u;
    }, 10000));

    const RECT shot = {0, 0, 640, 260 + promptRect.Height()};
    std::vector<uint32_t> screen;
    ASSERT_TRUE(platform::ui::CaptureScreen(shot, screen));
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(screen, shot.right, shot.bottom,
                                                     SUITE_ARTIFACTS_DIR "/freshen_dialogs.png"));
    prompt.DestroyWindow();
    progress.DestroyWindow();
}

}  // namespace

// The posting wizard on a real X server against the local services, on its posting page while
// the workers run; the picture is kept as a test artefact (artifacts/poster_wizard_posting.png
// in the build tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "outside/services/poster_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/controls/listview.h"
#include "platform/controls/tabctrl.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "poster/forms/list_rows.h"
#include "poster/forms/site_forms.h"
#include "poster/forms/wizard.h"

#include <X11/Xlib.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace {

using namespace poster::forms;

// Sends the WM_COMMAND that a real click on the button would produce. SendMessageA returns only
// after the handler has run, so a page change made inside the handler is in place for the next
// line of the test.
void Press(TFormMain& w, int id) {
    SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(w.Item(id)));
}

// Services and the temporary folder are declared before the wizard, so they outlive it. With no
// DISPLAY the test skips before it tries to use X, where the ASSERT would otherwise fail it.
TEST(PosterX11Smoke, TheWizardPostsOnTheScreen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    services::testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::PosterService::User user;
    user.id = 7;
    user.name = "张伟";
    // The same key is passed to the wizard's constructor below; the two must match for the wizard
    // to run as this user.
    services.server().Poster().AddSession("sess-7", user);
    // The sites answer slowly enough for the posting page to be seen with its workers.
    services.server().Poster().SetTargetDelayMs(300);
    platform::testing::ScopedTempFolder folder;
    TWizardSettings settings;
    settings.serviceBase = services.server().Poster().BaseUrl();
    settings.baseFolder = folder.Path() + "/";
    settings.keyFile = folder.Path() + "/poster.key";

    TFormMain wizard("sess-7", settings);
    // Becomes true only once the picture is written. An ASSERT inside the hook leaves just the
    // lambda, so the check after Run() also shows whether the steps got that far.
    bool saved = false;
    // The steps are driven from this hook because Run() does not return until the wizard is
    // closed.
    poster::forms::testing::SetFormShownHook([&](TForm& form) {
        if (&form != &wizard) return;
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return wizard.Page() == kPageWelcome; }, 30000));
        Press(wizard, kWizNext);
        LVITEMA check{};
        // State image 2 is the ticked box of a list view with check boxes, 1 the empty one. The
        // mask limits the change to the tick, here on row 0.
        check.state = INDEXTOSTATEIMAGEMASK(2);
        check.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(wizard.Item(kWizDocuments), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
        Press(wizard, kWizNext);
        LVITEMA select{};
        select.state = select.stateMask = LVIS_SELECTED;
        SendMessageA(wizard.Item(kWizPacks), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));  // twelve sites
        Press(wizard, kWizNext);
        ASSERT_EQ(wizard.Page(), kPageIng);
        HWND workers = wizard.Item(kWizWorkers);
        // Waits for ten worker rows with text in column 1 of the last, row 9, so the picture shows
        // a filled list.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return RowCount(workers) == 10 && !CellText(workers, 9, 1).empty(); }, 30000));
        // UpdateWindow paints what is already invalid, and the pump then handles messages still
        // queued, so the capture is not taken from a half-drawn window.
        UpdateWindow(wizard.Handle());
        platform::ui::PumpPending();
        std::vector<uint32_t> pixels;
        SIZE size{};
        ASSERT_TRUE(platform::ui::CaptureWindow(wizard.Handle(), pixels, &size));
        saved = platform::ui::testing::SaveScreenPng(pixels, size.cx, size.cy,
                                                      SUITE_ARTIFACTS_DIR "/poster_wizard_posting.png");
        // Closing waits for the report page, since the count after Run() expects a report from
        // each of the twelve sites.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return wizard.Page() == kPageReport; }, 60000));
        Press(wizard, kWizClose);
    });
    wizard.Run();
    // The hook holds references to this test's locals and must be cleared before they go out of
    // scope.
    poster::forms::testing::SetFormShownHook(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(services.server().Poster().Reports().size(), 12u);
}

// The site settings' account tab: the group box with its radio buttons, the account list and
// the buttons, drawn on the screen.
TEST(PosterX11Smoke, TheSiteSettingsDrawTheirGroupAndChoices) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedTempFolder folder;
    poster::TPosterAccounts accounts(folder.Path() + "/poster.key");
    accounts.AddByHand("站点1", "zhangwei", "pw");
    accounts.AddByHand("站点1", "lifang", "pw");
    accounts.SetRegType("站点1", 2);
    bool saved = false;
    poster::forms::testing::SetFormShownHook([&](TForm& form) {
        // TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE, so the notification is
        // sent by hand to make the form switch its page.
        SendMessageA(form.Item(kCfgTabs), TCM_SETCURSEL, 1, 0);
        NMHDR change{form.Item(kCfgTabs), static_cast<UINT_PTR>(kCfgTabs), TCN_SELCHANGE};
        SendMessageA(form.Handle(), WM_NOTIFY, kCfgTabs, reinterpret_cast<LPARAM>(&change));
        UpdateWindow(form.Handle());
        platform::ui::PumpPending();
        std::vector<uint32_t> pixels;
        SIZE size{};
        ASSERT_TRUE(platform::ui::CaptureWindow(form.Handle(), pixels, &size));
        // The checked radio button's dot: dark pixels in the middle of its circle.
        RECT radio{};
        GetWindowRect(form.Item(kCfgStored), &radio);
        // Six pixels in from the left edge, halfway down: a button with left 100, top 50 and
        // bottom 70 gives (106, 60), still in screen coordinates.
        POINT dot{radio.left + 6, (radio.top + radio.bottom) / 2};
        ScreenToClient(form.Handle(), &dot);
        // Pixels are stored row by row: in a picture 400 wide, the point (20, 30) is at 30 * 400 +
        // 20 = 12020. Only the lowest colour byte is compared, and below 0x80 counts as dark.
        EXPECT_LT(pixels[static_cast<size_t>(dot.y * size.cx + dot.x)] & 0xFF, 0x80u);
        saved = platform::ui::testing::SaveScreenPng(pixels, size.cx, size.cy,
                                                      SUITE_ARTIFACTS_DIR "/poster_site_settings.png");
        // Ends the dialog so that ShowSiteConfig returns; the cancel code is why false is expected
        // there.
        form.Close(IDCANCEL);
    });
    TSiteInfo info = {"站点1", "http://a.example/", "demo", "2020-01-02", "1.0.0.0", "All rights resaved (C) 2020"};
    EXPECT_FALSE(ShowSiteConfig(nullptr, info, accounts, "站点1"));
    poster::forms::testing::SetFormShownHook(nullptr);
    EXPECT_TRUE(saved);
}

}  // namespace

// The online-service page with the real webpane through keelson.
#include "promodesk/workspace/online_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "interfaces/keelson/keelson.h"
#include "platform/afx/afxwin.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Hosts the page as a child of a bare popup dialog and records what it posts. Members are
// destroyed in reverse order, so the display and the runtime outlive the page and its host.
class OnlineServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the page is created, and emptied again in TearDown so that later tests in the
        // process do not inherit it.
        platform::SetProgramFolderOverride(WORKSPACE_PROGRAM_DIR);
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 700;
        t.cy = 600;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        host = std::make_unique<CDialog>(kHostTemplate, nullptr);
        // A failed assertion here leaves SetUp early, yet TearDown still runs; that is why
        // TearDown checks page and host before using them.
        ASSERT_TRUE(host->Create(kHostTemplate, nullptr));
        page = std::make_unique<TDlgOnlineService>();
        ASSERT_TRUE(page->Create(IDD_ONLINE_SERVICE, host.get()));
        page->Advise(&recorder);
        page->ShowWindow(SW_SHOW);
        platform::ui::PumpPending();
    }
    void TearDown() override {
        if (page) page->Unadvise(&recorder);
        // The page is a child of the host, so it is released before the host's window is
        // destroyed.
        page.reset();
        if (host && host->GetSafeHwnd()) host->DestroyWindow();
        platform::ui::PumpPending();
        platform::SetProgramFolderOverride("");
    }
    static constexpr UINT kHostTemplate = 64057;
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    corekit::testing::NotificationRecorder recorder;
    std::unique_ptr<CDialog> host;
    std::unique_ptr<TDlgOnlineService> page;
};

TEST_F(OnlineServiceTest, WebpaneIsPlacedAndFollowsTheSize) {
    ASSERT_NE(page->Plugin(), nullptr);
    const HWND pane = page->Plugin()->hWnd;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(::GetParent(pane), page->GetSafeHwnd());
    // The flags make the call ignore the null window and the 0, 0 position; only the size changes.
    page->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOMOVE);
    platform::ui::PumpPending();
    CRect client;
    page->GetClientRect(&client);
    // The numbers below hold only for this width, so a different client size stops the test here.
    ASSERT_EQ(client.Width(), 500);
    CRect rc;
    ::GetWindowRect(pane, &rc);
    // GetWindowRect answers in screen coordinates; the margins are measured inside the page.
    page->ScreenToClient(&rc);
    // With left at 2 the pane ends at 498, which leaves 2 free on either side of the 500. Its
    // bottom at 292 keeps the rest of the height free below it.
    EXPECT_EQ(rc.Width(), 496);
    EXPECT_EQ(rc.Height(), 292);
    EXPECT_EQ(rc.left, 2);
    EXPECT_EQ(rc.top, 0);
}

TEST_F(OnlineServiceTest, KeyDownsGoToThePluginAndTheButtonPostsDetail) {
    MSG key{};
    key.hwnd = page->GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    EXPECT_TRUE(page->PreTranslateMessage(&key));
    // A copy that differs only in its message, so the message alone decides the two results.
    MSG other = key;
    other.message = WM_MOUSEMOVE;
    EXPECT_FALSE(page->PreTranslateMessage(&other));

    // As large as the marketing window shows it: the button sits under the web pane.
    page->SetWindowPos(nullptr, 0, 0, 700, 520, SWP_NOZORDER | SWP_NOMOVE);
    platform::ui::PumpPending();
    ASSERT_TRUE(veneer::testing::Press(page->CheckButton()));
    runtime.PumpUntil([&] { return recorder.Count(TMSG_MKT_DETAIL) > 0; }, 2000);
    // The wait ends at the first note or after two seconds, so this count catches both a missing
    // note and a doubled one.
    EXPECT_EQ(recorder.Count(TMSG_MKT_DETAIL), 1);

    // Destroying the window must drop the plugin at once, while the page object lives on until
    // TearDown.
    page->DestroyWindow();
    EXPECT_EQ(page->Plugin(), nullptr);
}

}  // namespace
}  // namespace promodesk

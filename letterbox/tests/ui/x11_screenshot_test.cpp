// The mail manager on a real X server (the virtual one of the test run): a sent-box page with
// its link cells reaches the window, and the window's picture is kept as a test artefact
// (artifacts/mail_manager.png in the build tree).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "letterbox/mail_flat.h"
#include "letterbox/testing/mail_fixture.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/plugin.h"
#include "platform/base/paths.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/screen_png.h"

namespace letterbox {
namespace {

// Drives the mail manager plug-in against an X display and checks what is painted. SetUp opens the
// display, the base fixture, the UI runtime and a host dialog; the test then scripts a reply of 28
// tasks, shows the plug-in, pumps messages until the list holds them and captures the window. The
// picture is saved first and then searched for link-coloured pixels, so it is there to look at
// when the colour check fails. TearDown releases the plug-in before the host window and the
// runtime it was created on.
class MailManagerX11 : public testing::MailFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (!platform::ui::UseX11Display()) GTEST_SKIP() << "no X display could be opened";
        MailFixture::SetUp();
        platform::SetProgramFolderOverride(LETTERBOX_PROGRAM_DIR);
        ui = std::make_unique<testing::UiRuntime>();
        ASSERT_TRUE(host.Create(testing::kHostTemplate, nullptr));
    }
    void TearDown() override {
        plugin.reset();
        // A skipped or failed SetUp reaches this point as well, with no host window created.
        if (host.m_hWnd) host.DestroyWindow();
        ui.reset();
        platform::SetProgramFolderOverride("");
        MailFixture::TearDown();
    }
    std::unique_ptr<testing::UiRuntime> ui;
    testing::HostDialog host;
    _HPLUGIN handle;
    std::unique_ptr<TLetterboxPlugin> plugin;
};

TEST_F(MailManagerX11, ASentBoxPageWithItsLinkCellsReachesTheWindow) {
    std::string page = "<lmr><tasklist>";
    for (int i = 1; i <= 28; ++i)
        page += "<taskinfo taskid=\"" + std::to_string(i) + "\" eid=\"" + std::to_string(1000 + i) +
                "\" tpl_name=\"春季新品 " + std::to_string(i) + "\" cid=\"700001\" cname=\"客户\" send_time=\"1765000000\" "
                "time_end=\"1765003600\" send_status=\"3\"/>";
    page += "</tasklist></lmr>";
    controls().Script("/request_email_tasklist.php", services::ScriptedReply::Of(200, page));
    plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
    plugin->TSet("sessionid", Sid().c_str());
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    TDlgMail& w = plugin->MainWindow();
    // The rows come from a scripted reply that is handled while messages are pumped, so the count
    // is waited for, not read once.
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return w.List().GetItemCount() == 28; }, 20000));
    // Rows can be present while requests are still open; the capture waits for those too, though
    // this wait is not asserted.
    corekit::testing::ScopedRuntime::PumpUntil([&] { return plugin->Client()->PendingRequests() == 0; }, 20000);
    w.UpdateWindow();
    platform::ui::PumpPending();

    std::vector<uint32_t> pixels;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(w.m_hWnd, pixels, &size));
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/mail_manager.png";
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(pixels, size.cx, size.cy, artefact)) << artefact;

    // The first row's "刷新" cell shows blue link text on the list's white.
    THyperLink* cell = w.List().CellAt(0, 5);
    ASSERT_NE(cell, nullptr);
    CRect rc;
    cell->GetWindowRect(&rc);
    w.ScreenToClient(&rc);
    int blue = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            // Rows lie one after another, size.cx pixels each: at width 800, x 10 and y 2 give
            // index 1610.
            const uint32_t p = pixels[static_cast<size_t>(y) * size.cx + x];
            // Blue is the low byte, green the next and red the third, so 0x0000FF counts while
            // white, 0xFFFFFF, fails on red and green.
            blue += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60;
        }
    EXPECT_GT(blue, 5) << "the link cell's text";
    controls().Clear("/request_email_tasklist.php");
}

}  // namespace
}  // namespace letterbox

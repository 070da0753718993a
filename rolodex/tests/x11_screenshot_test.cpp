// The address book on a real X server (the virtual one of the test run), in picker mode with
// both trees and a page of a friend group's contacts; its picture is kept as a test artefact
// (artifacts/address_book.png in the build tree).
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "rolodex/plugin.h"
#include "rolodex/testing/book_fixture.h"

namespace rolodex {
namespace {

// Drives a TRolodexPlugin built directly in the test process through a full load of the address
// book, then captures its window to a PNG. SetUp builds the environment from the display up to the
// host dialog, and the test adds the plugin on top. From there showplugin opens the window, the
// session id starts the requests, and each wait pumps messages until the scripted replies show in
// the controls.
class RolodexX11 : public letterbox::testing::MailFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (!platform::ui::UseX11Display()) GTEST_SKIP() << "no X display could be opened";
        MailFixture::SetUp();
        // The product's skins, and a group cache of the test's own.
        program = std::make_unique<platform::testing::ScopedProgramFolder>();
        ASSERT_EQ(::symlink(ROLODEX_PROGRAM_DIR "/skins", (program->Path() + "/skins").c_str()), 0);
        ui = std::make_unique<letterbox::testing::UiRuntime>();
        letterbox::RegisterShownAddrBookTemplates(nullptr);
        ASSERT_TRUE(host.Create(letterbox::testing::kHostTemplate, nullptr));
    }
    void TearDown() override {
        // The plugin goes first because it was given the addresses of handle and host; the rest
        // follows in reverse order of SetUp.
        plugin.reset();
        // TearDown also runs after a skipped SetUp, when no host window was created.
        if (host.m_hWnd) host.DestroyWindow();
        ui.reset();
        program.reset();
        MailFixture::TearDown();
    }
    std::unique_ptr<platform::testing::ScopedProgramFolder> program;
    std::unique_ptr<letterbox::testing::UiRuntime> ui;
    letterbox::testing::HostDialog host;
    _HPLUGIN handle{};
    std::unique_ptr<TRolodexPlugin> plugin;
};

TEST_F(RolodexX11, ThePickerWithBothTreesAndAPageOfContacts) {
    // Both replies are scripted before the plugin exists, so no request can get ahead of them.
    controls().Script(testing::Path("url_request_email_ueaglist"), services::ScriptedReply::Of(200, testing::kGroups), 1);
    controls().Script(testing::Path("url_request_email_userctn"), services::ScriptedReply::Of(200, testing::Contacts(1, 28)), 1);
    plugin = std::make_unique<TRolodexPlugin>(
        &handle, "TPlgUserMgr", &host,
        std::make_unique<letterbox::TEmailService>(letterbox::MailRevision::Rolodex(), Hooks()), testing::FakeIm());
    plugin->PluginOnCallPlugin("showplugin", "1", &handle);
    letterbox::TDlgAddrBook& book = plugin->AddrBook();
    ASSERT_NE(handle.hWnd, nullptr);
    // The session id leads to the group request; the two groups in the tree show that its reply
    // has arrived.
    plugin->TSet("sessionid", Sid().c_str());
    auto until = [](const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 20000); };
    ASSERT_TRUE(until([&] { return book.GroupTree().GetCount() == 2; }));
    CTreeCtrl& friends = book.FriendTree();
    // Selecting the first friend group is what asks for its contacts: Contacts(1, 28) must end up
    // as 28 rows.
    friends.SelectItem(friends.GetRootItem());
    ASSERT_TRUE(until([&] { return book.List().GetItemCount() == 28; }));
    // Lets remaining requests finish before the picture is taken. The result is ignored, so
    // running out of time here does not fail the test.
    until([&] { return plugin->Client()->PendingRequests() == 0; });
    EXPECT_EQ(book.PickerMode(), 1);
    // Painting has to be done before the capture, which reads the pixels as they stand.
    book.UpdateWindow();
    platform::ui::PumpPending();

    std::vector<uint32_t> pixels;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(book.m_hWnd, pixels, &size));
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/address_book.png";
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(pixels, size.cx, size.cy, artefact)) << artefact;
}

}  // namespace
}  // namespace rolodex

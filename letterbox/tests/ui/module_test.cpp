// letterbox.so loaded by keelson from the program folder, as the main program creates it: its
// own templates, its own client, the session set as a property, the first showplugin.
#include <string>

#include "letterbox/testing/manager_fixture.h"
#include "platform/base/paths.h"

namespace letterbox {
namespace {

// Each test creates the plugin into h itself. TearDown also runs after a failed ASSERT, so h may
// still be null there.
class LetterboxModuleTest : public testing::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        platform::SetProgramFolderOverride(LETTERBOX_PROGRAM_DIR);
    }
    void TearDown() override {
        if (h) FrmReleasePlugin(h);
        // Messages left by the release are handled here, while the module's code is still loaded;
        // unloading comes after.
        platform::ui::PumpPending();
        FrmUnloadModules();
        platform::SetProgramFolderOverride("");
        ManagerFixture::TearDown();
    }
    // Needs a created h. Gives -1 when the list control is absent, so a missing list is not
    // mistaken for an empty one (0).
    int Rows() {
        HWND list = ::GetDlgItem(h->hWnd, IDC_MAIL_LIST);
        return list ? static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
    }
    _HPLUGIN* h = nullptr;
};

TEST_F(LetterboxModuleTest, TheHostsLetterboxShowsTheSentBoxOnItsFirstShowplugin) {
    ScriptTaskPage(1, 28);
    h = FrmCreatePlugin("letterbox", "TLetterboxPlugin", nullptr, host.m_hWnd);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->hWnd, nullptr) << "no window before showplugin";
    FrmSet(h, "sessionid", Sid().c_str());
    // Waits for the one user-info request before showplugin, so it cannot have come from showing
    // the window.
    ASSERT_TRUE(Until([&] { return controls().Hits(Path("url_request_email_userinfo")) == 1; }));
    FrmCallPlugin(h, "showplugin", "");
    ASSERT_NE(h->hWnd, nullptr);
    EXPECT_TRUE(::IsWindowVisible(h->hWnd));
    char caption[64] = {};
    ::GetWindowTextA(h->hWnd, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Lumora 邮件管理");
    ASSERT_TRUE(Until([&] { return Rows() == 28; }));
    const HWND first = h->hWnd;
    FrmCallPlugin(h, "showplugin", "");
    EXPECT_EQ(h->hWnd, first);
    // The result is ignored: this only gives the 28 rows' delivery requests time to be logged
    // before teardown, and a timeout fails nothing.
    Until([&] { return Log(Delivery()).size() >= 28; });
}

TEST_F(LetterboxModuleTest, ReleasedBeforeAnyShowpluginMakesNoWindow) {
    h = FrmCreatePlugin("letterbox", "TLetterboxPlugin", nullptr, host.m_hWnd);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FrmReleasePlugin(h), 1);
    // Cleared so that TearDown does not release the same handle twice.
    h = nullptr;
    platform::ui::PumpPending();
}

}  // namespace
}  // namespace letterbox

// The buddy list's window on a real X server, signed in on the IM server with the status
// picker beside it: drawn, read back and kept as a test artefact
// (artifacts/buddy_list.png in the build tree), with its main colours checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "outside/services/im_demo_friends.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/screen_png.h"

namespace {

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST(BuddyListX11Smoke, TheSignedInWindowShowsItsHeaderSearchPanelAndButtons) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    std::error_code ignored;
    std::filesystem::create_symlink(std::filesystem::path(PALBOOK_PROGRAM_DIR) / "presence.so",
                                    std::filesystem::path(folder.Path()) / "presence.so", ignored);
    ::Initialize(0);
    VnrInitialize(0);
    palbook::TDlgZOVA::RegisterTemplate(nullptr);
    palbook::listwnd::RegisterListTemplates(nullptr);
    {
        wirelink::testing::ImTestBed bed;
        bed.AddAccount("zhangwei", "demo1234", "张伟", "深圳华信电子有限公司");
        services::AddDemoFriendCircle(bed.im().Store());
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "zhangwei", "demo1234"), TNW_LOGIN_OK);
        _HPLUGIN handle;
        {
            palbook::TPalbookPlugin plugin(&handle, palbook::listwnd::MakeFriendPanel(), true,
                                           std::make_unique<palbook::listwnd::TListParts>());
            ASSERT_NE(handle.hWnd, nullptr);
            EXPECT_NE(plugin.MainWindow().Presence(), nullptr);
            // presence reports the status it shows; the label follows.
            EXPECT_TRUE(platform::ui::PumpUntil([&] { return plugin.MainWindow().StatusName() != "用户状态"; }, 10000));
            std::vector<uint32_t> px;
            SIZE size{};
            // Once the window and the status picker have painted: neither is black any more.
            ASSERT_TRUE(platform::ui::PumpUntil([&] {
                return platform::ui::CaptureWindow(handle.hWnd, px, &size) && size.cx == palbook::kZovaWidth &&
                       size.cy == palbook::kZovaHeight && (px[300 * size.cx + 150] & 0xFFFFFF) != 0 &&
                       (px[72 * size.cx + 130] & 0xFFFFFF) != 0;
            }, 10000));
            // The default group loads half a second after the panel is made; then its rows show.
            auto* panel = dynamic_cast<palbook::listwnd::TFriendPanel*>(plugin.Panel());
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(platform::ui::PumpUntil([&] {
                return panel->Container() && panel->Container()->List() &&
                       panel->Container()->List()->Displayed().size() > 30;
            }, 10000));
            // A friend coming online moves up with its full look and badge.
            auto lina = bed.SignIn("lina", "demo1234");
            ASSERT_NE(lina, nullptr);
            EXPECT_TRUE(platform::ui::PumpUntil([&] {
                auto* row = panel->Container()->List()->FriendRow(10002);
                return row && row->status == 0;
            }, 10000));
            platform::ui::PumpUntil([] { return false; }, 1500);
            ASSERT_TRUE(platform::ui::CaptureWindow(handle.hWnd, px, &size));
            ASSERT_EQ(size.cx, palbook::kZovaWidth);
            ASSERT_EQ(size.cy, palbook::kZovaHeight);
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/buddy_list.png"));
            auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * size.cx + x]; };
            const uint32_t header = at(4, 70), search = at(200, 96), list = at(262, 300), band = at(250, 520);
            EXPECT_GT(Channel(header, 0), Channel(header, 16) + 60) << std::hex << header;  // blue header
            for (uint32_t light : {search, list}) {
                EXPECT_GT(Channel(light, 16), 0xE0) << std::hex << light;  // white field and list
                EXPECT_GT(Channel(light, 0), 0xE0) << std::hex << light;
            }
            EXPECT_GT(Channel(band, 0), Channel(band, 16)) << std::hex << band;  // the light blue-grey band
            EXPECT_GT(Channel(band, 16), 0xC0) << std::hex << band;
            // The default group's button, light blue, over rows of dark captions.
            const uint32_t group = at(150, 120);
            EXPECT_GT(Channel(group, 0), Channel(group, 16)) << std::hex << group;
            int dark = 0;
            for (int y = 140; y < 400; ++y)
                for (int x = 40; x < 220; ++x) dark += Channel(at(x, y), 16) < 0x60 && Channel(at(x, y), 8) < 0x60;
            EXPECT_GT(dark, 200);
        }
        TNW_Logout();
        platform::ui::PumpPending();
    }
    FrmUnloadModules();
    VnrUninitialize();
    ::Uninitialize();
}

}  // namespace

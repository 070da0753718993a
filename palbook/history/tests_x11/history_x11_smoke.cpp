// The history viewer and the notifier on a real X server: the viewer with its contact pane (the
// default section loaded) and a page with pictures and emoticons, and the notifier with two
// friends; both read back, kept as test artefacts (artifacts/history.png, artifacts/notifier.png
// in the build tree), with their main colours checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "palbook/history/history_viewer.h"
#include "palbook/history/notifier.h"
#include "palbook/history/testing/history_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/screen_png.h"

namespace {

// Takes one 8-bit channel out of a pixel: for 0xFF2D7BD6, shift 16 gives red 0x2D and shift 0
// gives blue 0xD6.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Retries for up to 10 seconds until the window reads back at exactly w by h with something drawn.
// The sign of drawing is the centre pixel: for 230 by 170 that is index 85 * 230 + 115. The mask
// drops alpha, so an opaque black centre still counts as undrawn. The pixels of the last try stay
// in px.
bool Capture(HWND hwnd, int w, int h, std::vector<uint32_t>& px) {
    SIZE size{};
    return platform::ui::PumpUntil([&] {
        return platform::ui::CaptureWindow(hwnd, px, &size) && size.cx == w && size.cy == h &&
               (px[static_cast<size_t>(h / 2) * w + w / 2] & 0xFFFFFF) != 0;
    }, 10000);
}

TEST(HistoryX11Smoke, TheViewerShowsAPageWithPicturesAndTheNotifierItsFriends) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    // A window manager may move, resize or frame top-level windows, and the captures below need
    // exact sizes.
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    ::Initialize(0);
    VnrInitialize(0);
    using namespace palbook::history;
    RegisterHistoryTemplates(nullptr);
    RegisterNotifierTemplate(nullptr);
    {
        // This block holds the server, the session and both windows, so they are gone before the
        // libraries are shut down at the end.
        wirelink::testing::ImTestBed bed;
        const int a = bed.AddAccount("xu", "pw-xu", "徐明", "深圳华信电子有限公司");
        const int b = bed.AddAccount("he", "pw-he", "何丽", "北京远航科技");
        const int c = bed.AddAccount("qin", "pw-qin", "秦芳", "上海东方贸易");
        // The signed-in account is a friend of both others, which gives the two rows the viewer's
        // section is waited on for.
        ASSERT_TRUE(bed.im().MakeFriends(a, b));
        ASSERT_TRUE(bed.im().MakeFriends(a, c));
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "xu", "pw-xu"), TNW_LOGIN_OK);
        // Only this friend signs in; the third account stays offline.
        auto lina = bed.SignIn("he", "pw-he");
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return DM_IsFriendOnline(b) != 0; }));
        {
            // The store has a block of its own, so it is closed before the viewer is created.
            TMsgHistory store;
            // The ids swap on each turn and the last argument changes with them: even turns pass
            // b, a and 1, odd turns a, b and 0. Each message gets a different sysid, 1 to 6, and
            // turns 0 and 3 carry a picture as well.
            for (int i = 0; i < 6; ++i) {
                palaver::ObjItem smile;
                smile.cp = 6;
                smile.sysflag = 1;
                smile.sysid = 1 + i;
                palbook::history::testing::StoredMessage m{"你好 " + std::to_string(i) + " 明天见", {smile}};
                if (i % 3 == 0) m.pictures.push_back({9, palbook::history::testing::PictureGroup(40, 24, 0xFF2D7BD6)});
                palbook::history::testing::WriteMessage(store, i % 2 ? a : b, i % 2 ? b : a, m, i % 2 ? 0 : 1);
            }
        }
        {
            TDlgHistory viewer;
            viewer.TSetInt("initgroupid", DM_GetDefaultGroup());
            ASSERT_TRUE(viewer.Create(IDD_DLG_HISTORY, nullptr));
            viewer.SetWindowText("聊天记录");
            viewer.ShowWindow(SW_SHOW);
            // The section fills while messages are pumped, so the pane, the section or its rows
            // may not be there yet; the wait ends when both friends are listed and nothing is
            // loading.
            ASSERT_TRUE(platform::ui::PumpUntil([&] {
                TDlgGroup* s = viewer.Pane() ? viewer.Pane()->Section(DM_GetDefaultGroup()) : nullptr;
                return s && s->RowFriends().size() == 2 && !s->Busy();
            }, 10000));
            viewer.ShowConversation(b);
            std::vector<uint32_t> px;
            ASSERT_TRUE(Capture(viewer.m_hWnd, kHistoryWidth, kHistoryHeight, px));
            // The first capture proves only that the centre is drawn; pumping what is pending and
            // capturing again lets late painting into the picture that is saved and checked.
            platform::ui::PumpPending();
            ASSERT_TRUE(Capture(viewer.m_hWnd, kHistoryWidth, kHistoryHeight, px));
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, kHistoryWidth, kHistoryHeight,
                                                             SUITE_ARTIFACTS_DIR "/history.png"));
            auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kHistoryWidth + x]; };
            const uint32_t band = at(300, 10), view = at(300, 75), pane = at(20, 555);
            // Blue must exceed red by more than 60, which leaves room for shades: 0xD6 against
            // 0x2D, or 214 against 45, would pass.
            EXPECT_GT(Channel(band, 0), Channel(band, 16) + 60) << std::hex << band;  // the blue title band
            for (uint32_t light : {view, pane}) {  // the light grey frames
                EXPECT_GT(Channel(light, 16), 0xE0) << std::hex << light;
                EXPECT_GT(Channel(light, 0), 0xE0) << std::hex << light;
            }
        }
        {
            NotifierPart notifier;
            notifier.Create(nullptr);
            ASSERT_TRUE(notifier.HasWindow());
            notifier.AddPending(b);
            notifier.AddPending(b);
            notifier.AddPending(c);
            const int h = std::min(notifier.GetListHeight() + 70, 300);
            // The rectangle is 230 wide (330 - 100) and h high, the very size Capture waits for.
            notifier.ShowAt(RECT{100, 100, 330, 100 + h});
            std::vector<uint32_t> px;
            ASSERT_TRUE(Capture(notifier.Window()->m_hWnd, 230, h, px));
            platform::ui::PumpPending();
            ASSERT_TRUE(Capture(notifier.Window()->m_hWnd, 230, h, px));
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, 230, h, SUITE_ARTIFACTS_DIR "/notifier.png"));
            // This pixel is 35 rows above the bottom and ten columns in from the right edge of the
            // 230.
            const uint32_t body = px[static_cast<size_t>(h - 35) * 230 + 220];
            EXPECT_GT(Channel(body, 16), 0xF0) << std::hex << body;  // white
        }
        // The friend leaves first, then this client logs out, and what that posted is pumped while
        // the test server still runs.
        lina.reset();
        TNW_Logout();
        platform::ui::PumpPending();
    }
    VnrUninitialize();
    ::Uninitialize();
}

}  // namespace

// The own user's details window and the hover card on a real X server, signed in on the IM
// server: drawn, read back and kept as test artefacts (artifacts/user_info.png and
// artifacts/user_card.png in the build tree), with their main colours checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/plugin.h"
#include "palbook/tests/client_fixture.h"
#include "platform/controls/button.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/screen_png.h"

namespace {

// Shift 16 gives red, 8 green and 0 blue. The result is a signed int, so sums and differences of
// channels can't wrap: 0xFF3C78D8 gives 216 at shift 0 and 60 at shift 16.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Captures the window once it has painted (no probe point is black any more).
bool Capture(HWND hwnd, std::vector<POINT> probes, std::vector<uint32_t>& px, SIZE& size) {
    // Each try refills px and size, so on success they hold the very frame whose probes passed. A
    // probe must lie where the finished window is not pure black, or the wait runs out and the
    // result is false.
    return platform::ui::PumpUntil([&] {
        if (!platform::ui::CaptureWindow(hwnd, px, &size)) return false;
        // The bounds test comes before the index, as a capture may be smaller than a probe
        // expects. Pixels lie row by row: in a window 250 wide, the point (125, 140) is at 140 *
        // 250 + 125 = 35125. The mask drops alpha, so that opaque black, 0xFF000000, still counts
        // as black.
        for (const POINT& p : probes)
            if (size.cx <= p.x || size.cy <= p.y || (px[static_cast<size_t>(p.y) * size.cx + p.x] & 0xFFFFFF) == 0) return false;
        return true;
    }, 10000);
}

TEST(ContactsX11Screenshot, TheOwnDetailsWindowAndTheCard) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    // Both skips leave before Initialize has run, so they owe no teardown.
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    // Declared outside the inner block, so the folder and its skins are there before Initialize
    // and last until after Uninitialize.
    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    ::Initialize(0);
    VnrInitialize(0);
    palbook::RegisterContactTemplates(nullptr);
    {
        // The block ends the server bed and the windows before the libraries are shut down below
        // it.
        wirelink::testing::ImTestBed bed;
        bed.AddAccount("zhangwei", "demo1234", "张伟", "深圳华信电子有限公司");
        // Set ahead of the login, so that the signed-in client works under the bed's own data
        // folder.
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "zhangwei", "demo1234"), TNW_LOGIN_OK);
        const int self = DM_GetSelfID();
        wirelink::userinfo own;
        // A successful login doesn't mean the user's own record is there yet, so it is polled
        // until the call returns 1. The windows are opened only afterwards, with the company name
        // known.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return DM_GetSelfInfo(&own, static_cast<int>(sizeof(own))) == 1; }, 10000));
        ASSERT_STREQ(own.companyName, "深圳华信电子有限公司");
        {
            palbook::UserInfoDialog details;
            details.Open(self, "张伟的资料");
            ASSERT_TRUE(details.HasWindow());
            details.Show(SW_SHOW);
            std::vector<uint32_t> px;
            SIZE size{};
            // Every box (a native child) has painted too: the right ends of the first and last.
            ASSERT_TRUE(Capture(details.Window()->GetSafeHwnd(), {{480, 100}, {480, 264}, {480, 352}}, px, size));
            EXPECT_EQ(size.cx, palbook::kUserInfoWidth);
            EXPECT_EQ(size.cy, palbook::kUserInfoHeight);
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/user_info.png"));
            // Holds px and size by reference, so after the second capture the same lambda reads
            // the card's pixels, with the card's width as the row length.
            auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * size.cx + x]; };
            const uint32_t title = at(400, 10), body = at(30, 300), box = at(480, 100);
            // Compares blue with red and not with a fixed colour, so the exact shade may change:
            // red 60 needs a blue of at least 101.
            EXPECT_GT(Channel(title, 0), Channel(title, 16) + 40) << std::hex << title;  // the blue title band
            for (uint32_t pale : {body, box})
                for (int shift : {0, 8, 16}) EXPECT_GT(Channel(pale, shift), 0xF0) << std::hex << pale;  // the pale fill
            EXPECT_EQ(details.Window()->BoxText(palbook::TDlgUserInfoWnd::kCompany), "深圳华信电子有限公司");

            // The card is filled before it is shown, so its first painted frame already has the
            // user's data. SW_SHOWNOACTIVATE leaves the activation where it was.
            auto card = palbook::TDlgUserCard::Make(nullptr, nullptr);
            ASSERT_NE(card, nullptr);
            card->Fill(self);
            card->ShowWindow(SW_SHOWNOACTIVATE);
            ASSERT_TRUE(Capture(card->GetSafeHwnd(), {{125, 140}}, px, size));
            EXPECT_EQ(size.cx, 250);
            EXPECT_EQ(size.cy, 150);
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/user_card.png"));
            const uint32_t white = at(245, 140);
            for (int shift : {0, 8, 16}) EXPECT_GT(Channel(white, shift), 0xF0) << std::hex << white;  // the white card
            EXPECT_EQ(card->Text(palbook::TDlgUserCard::kName), "姓名：张伟");
            // The face (the default one, grey-blue around a white figure) is centred in its button.
            const CRect logo = card->Logo()->GetRect();
            // Starts inside out, so that the first matching pixel sets all four sides. With a
            // button from 10 to 50, left starts at 50 and right at 9; if nothing matches, the
            // width stays at -41 and the check below fails.
            CRect face(logo.right, logo.bottom, logo.left - 1, logo.top - 1);
            for (int y = logo.top; y < logo.bottom; ++y)
                for (int x = logo.left; x < logo.right; ++x) {
                    const uint32_t p = at(x, y);
                    // White and grey have equal channels and fail the first test. A pixel with red
                    // 144 and blue 176 passes, as 176 is over 156 and under 240.
                    if (Channel(p, 0) > Channel(p, 16) + 12 && Channel(p, 0) < 0xF0) {  // bluish, not white
                        face.left = std::min<LONG>(face.left, x), face.top = std::min<LONG>(face.top, y);
                        // Right and bottom are exclusive, as in other rectangles, hence the + 1: a
                        // single matching pixel gives a width of 1.
                        face.right = std::max<LONG>(face.right, x + 1), face.bottom = std::max<LONG>(face.bottom, y + 1);
                    }
                }
            ASSERT_GT(face.Width(), 0) << "no face in the button";
            // Only the horizontal centre is compared, with two pixels allowed for rounding and
            // soft edges.
            EXPECT_NEAR(face.CenterPoint().x, logo.CenterPoint().x, 2) << face.left << ".." << face.right;
            card.reset();
        }
        // Comes after both windows are gone and while the server still runs; the pump then handles
        // what the logout has queued.
        TNW_Logout();
        platform::ui::PumpPending();
    }
    VnrUninitialize();
    ::Uninitialize();
}

// The remark-name window as the window manager and a task bar list it: its X window carries
// the name the window's band shows, not an empty title.
TEST(ContactsX11Screenshot, TheRemarkNameWindowHasItsTitle) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    ::Initialize(0);
    VnrInitialize(0);
    palbook::RegisterContactTemplates(nullptr);
    // A connection of the test's own, so the titles are read back from the X server as another
    // program would see them.
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    {
        palbook::TDlgEditNameWnd remark(nullptr);
        ASSERT_TRUE(remark.Create(palbook::IDD_DLG_EDITNAME, nullptr));
        remark.ShowWindow(SW_SHOW);
        std::vector<uint32_t> px;
        SIZE size{};
        // The edit (a native child) has painted too.
        ASSERT_TRUE(Capture(remark.GetSafeHwnd(), {{150, 10}, {150, 100}}, px, size));
        EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/edit_name.png"));
        CRect at;
        remark.GetWindowRect(&at);
        // The lookup takes screen coordinates, so the window's corner is added to a point inside
        // it.
        const Window xwin = platform::ui::testing::XClientWindowAt(probe, at.left + 150, at.top + 60);
        ASSERT_NE(xwin, None);
        // The cast keeps the UTF-8 bytes and lets the literal compile where u8 strings are made of
        // char8_t.
        const std::string want = reinterpret_cast<const char*>(u8"修改备注姓名");
        std::string shown;
        // The title is set over another connection and may arrive late, so both properties are
        // read again on each try. The failure message shows _NET_WM_NAME only; WM_NAME can be the
        // one that differs.
        EXPECT_TRUE(platform::ui::PumpUntil([&] {
            XSync(probe, False);
            shown = platform::ui::testing::XTitle(probe, xwin, "_NET_WM_NAME");
            return shown == want && platform::ui::testing::XTitle(probe, xwin, "WM_NAME") == want;
        }, 10000)) << "the window manager lists it as \"" << shown << "\"";
        // The window is destroyed and its last messages are handled before the libraries shut
        // down.
        remark.DestroyWindow();
        platform::ui::PumpPending();
    }
    XCloseDisplay(probe);
    VnrUninitialize();
    ::Uninitialize();
}

// The find window with a page of results from the IM server's directory.
TEST(ContactsX11Screenshot, TheFindWindowWithAPageOfResults) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    std::error_code ignored;
    // The error code overload doesn't throw, so a link that can't be made, for instance because it
    // exists, doesn't stop the test here.
    std::filesystem::create_symlink(std::filesystem::path(PALBOOK_PROGRAM_DIR) / "skins/user/0_mo.bmp",
                                    std::filesystem::path(folder.Path()) / "skins/user/0_mo.bmp", ignored);
    ::Initialize(0);
    VnrInitialize(0);
    palbook::TDlgZOVA::RegisterTemplate(nullptr);
    palbook::RegisterContactTemplates(nullptr);
    {
        wirelink::testing::ImTestBed bed;
        bed.AddAccount("zhangwei", "demo1234", "张伟", "深圳华信电子有限公司");
        // With the user signed in below that makes thirteen accounts, more than the ten rows of
        // one page.
        for (int i = 0; i < 12; ++i)
            bed.AddAccount("trader" + std::to_string(i), "pw", "商人" + std::to_string(i), "华信贸易" + std::to_string(i));
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "zhangwei", "demo1234"), TNW_LOGIN_OK);
        _HPLUGIN handle;
        {
            // The plugin owns the main window that opens the find dialog, so its block closes
            // before the logout and the unloading of modules.
            palbook::TPalbookPlugin plugin(&handle);
            plugin.MainWindow().ShowFindDialog(0);
            auto* dialog = dynamic_cast<palbook::FindContactsDialog*>(plugin.MainWindow().FindDialog());
            ASSERT_NE(dialog, nullptr);
            palbook::TDlgFindFrdWnd* find = dialog->FindWindow();
            ::CheckDlgButton(find->m_hWnd, palbook::IDC_FIND_MODE[0], BST_UNCHECKED);
            ::CheckDlgButton(find->m_hWnd, palbook::IDC_FIND_MODE[3], BST_CHECKED);
            // CheckDlgButton changes only the mark and sends no click, nor does it clear the other
            // radio buttons. The mode is therefore cleared and set by hand, and the command is
            // sent as a click would send it, with 0 (BN_CLICKED) in the high word.
            find->SendMessage(WM_COMMAND, palbook::IDC_FIND_MODE[3], 0);
            find->Search();
            // The directory answers later, through messages, so the capture waits for a full page;
            // an empty list would pass the colour checks as well.
            ASSERT_TRUE(platform::ui::PumpUntil([&] { return find->Rows().size() == 10; }, 10000));
            EXPECT_EQ(find->RowPictureCount(), 1);
            std::vector<uint32_t> px;
            SIZE size{};
            // The native boxes, edits and lists have painted too.
            ASSERT_TRUE(Capture(find->GetSafeHwnd(), {{500, 300}, {100, 300}, {196, 88}, {300, 80}, {300, 140}, {150, 160}, {400, 160}},
                                px, size));
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/find_contacts.png"));
            auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * size.cx + x]; };
            const uint32_t title = at(450, 10), list = at(480, 380);
            EXPECT_GT(Channel(title, 0), Channel(title, 16) + 40) << std::hex << title;  // the blue band
            for (int shift : {0, 8, 16}) EXPECT_GT(Channel(list, shift), 0xF0) << std::hex << list;  // the white list
        }
        TNW_Logout();
        platform::ui::PumpPending();
    }
    // Runs once the plugin is destroyed and before the libraries that its windows used are shut
    // down.
    FrmUnloadModules();
    VnrUninitialize();
    ::Uninitialize();
}

}  // namespace

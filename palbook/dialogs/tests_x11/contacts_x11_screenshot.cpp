// The own user's details window and the hover card on a real X server, signed in on the IM
// server: drawn, read back and kept as test artefacts (artifacts/user_info.png and
// artifacts/user_card.png in the build tree), with their main colours checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/screen_png.h"

namespace {

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Captures the window once it has painted (no probe point is black any more).
bool Capture(HWND hwnd, std::vector<POINT> probes, std::vector<uint32_t>& px, SIZE& size) {
    return platform::ui::PumpUntil([&] {
        if (!platform::ui::CaptureWindow(hwnd, px, &size)) return false;
        for (const POINT& p : probes)
            if (size.cx <= p.x || size.cy <= p.y || (px[static_cast<size_t>(p.y) * size.cx + p.x] & 0xFFFFFF) == 0) return false;
        return true;
    }, 10000);
}

TEST(ContactsX11Screenshot, TheOwnDetailsWindowAndTheCard) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    platform::testing::ScopedProgramFolder folder;
    palbook::testing::LinkProductSkins(folder.Path());
    ::Initialize(0);
    VnrInitialize(0);
    palbook::RegisterContactTemplates(nullptr);
    {
        wirelink::testing::ImTestBed bed;
        bed.AddAccount("zhangwei", "demo1234", "张伟", "深圳华信电子有限公司");
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "zhangwei", "demo1234"), TNW_LOGIN_OK);
        const int self = DM_GetSelfID();
        wirelink::userinfo own;
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return DM_GetSelfInfo(&own, static_cast<int>(sizeof(own))) == 1; }, 10000));
        ASSERT_STREQ(own.companyName, "深圳华信电子有限公司");
        {
            palbook::UserInfoDialog details;
            details.Open(self, "张伟的资料");
            ASSERT_TRUE(details.HasWindow());
            details.Show();
            std::vector<uint32_t> px;
            SIZE size{};
            // Every box (a native child) has painted too: the right ends of the first and last.
            ASSERT_TRUE(Capture(details.Window()->GetSafeHwnd(), {{480, 100}, {480, 264}, {480, 352}}, px, size));
            EXPECT_EQ(size.cx, palbook::kUserInfoWidth);
            EXPECT_EQ(size.cy, palbook::kUserInfoHeight);
            EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, size.cx, size.cy, SUITE_ARTIFACTS_DIR "/user_info.png"));
            auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * size.cx + x]; };
            const uint32_t title = at(400, 10), body = at(30, 300), box = at(480, 100);
            EXPECT_GT(Channel(title, 0), Channel(title, 16) + 40) << std::hex << title;  // the blue title band
            for (uint32_t pale : {body, box})
                for (int shift : {0, 8, 16}) EXPECT_GT(Channel(pale, shift), 0xF0) << std::hex << pale;  // the pale fill
            EXPECT_EQ(details.Window()->BoxText(palbook::TDlgUserInfoWnd::kCompany), "深圳华信电子有限公司");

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
            card.reset();
        }
        TNW_Logout();
        platform::ui::PumpPending();
    }
    VnrUninitialize();
    ::Uninitialize();
}

}  // namespace

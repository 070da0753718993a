/*
 * Runs popup menus through their real modal loop on the headless display and checks placement,
 * highlighting, choice, dismissal and item state. TrackPopupMenu does not return until the menu
 * ends, so a test first installs a callback with OnShow; it runs once the menu window is up and
 * drives it with simulated mouse and keys. Each callback must therefore choose an item or dismiss
 * the menu. Results are read after the call returns, and posted commands reach the owner once the
 * queue is pumped.
 */
#include <functional>

#include "framework_test_support.h"
#include "platform/testing/placement.h"
#include "platform/ui/headless.h"

namespace {

using fwtest::FrameworkTest;
using fwtest::OwnerWnd;
namespace headless = platform::ui::headless;

class MenuTest : public FrameworkTest {
protected:
    // The tests address items by position as well as id: 0 is 1001, 1 the separator, 2 is 1003 and
    // 3 the greyed 1004. Changing the order here breaks them.
    void SetUp() override {
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 1001, "撤销(&U)");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, 1003, "复制(&O)");
        menu.AppendMenu(MF_STRING | MF_GRAYED, 1004, "粘贴(&P)");
    }
    // The hook is global and the callbacks capture locals of the test by reference, so it must not
    // outlive the test.
    void TearDown() override { platform::ui::testing::SetMenuTrackHook(nullptr); }

    // Runs `act` with the menu window once it shows.
    void OnShow(std::function<void(HWND)> act) { platform::ui::testing::SetMenuTrackHook(std::move(act)); }

    // The item's rectangle comes in screen coordinates, while the simulated mouse calls take
    // client ones, hence the conversion.
    static POINT ItemCenter(HWND menuWnd, int index) {
        RECT rc{};
        EXPECT_TRUE(platform::ui::testing::MenuItemScreenRect(menuWnd, index, &rc));
        POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ScreenToClient(menuWnd, &pt);
        return pt;
    }

    CMenu menu;
};

TEST_F(MenuTest, ClickingAnItemPostsItsCommandToTheOwner) {
    OwnerWnd owner;
    HWND shown = nullptr;
    OnShow([&](HWND m) {
        shown = m;
        POINT pt = ItemCenter(m, 2);
        headless::Click(m, pt.x, pt.y);
    });
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 150, 160, &owner));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(::IsWindow(shown)) << "the menu window goes when the menu ends";
    // This check has to come before the pump: the command is still in the queue, and pumping
    // delivers it to OnCommand.
    EXPECT_TRUE(owner.commands.empty()) << "posted, not sent";
    platform::ui::PumpPending();
    EXPECT_EQ(owner.commands, std::vector<UINT>({1003}));
}

TEST_F(MenuTest, MenuWindowIsATopmostToolPopupAtThePoint) {
    OwnerWnd owner;
    DWORD style = 0, exStyle = 0;
    RECT rc{};
    OnShow([&](HWND m) {
        style = static_cast<DWORD>(GetWindowLongPtrA(m, GWL_STYLE));
        exStyle = static_cast<DWORD>(GetWindowLongPtrA(m, GWL_EXSTYLE));
        GetWindowRect(m, &rc);
        // Ends the modal loop; the style and rectangle had to be read before this, while the
        // window exists.
        headless::KeyPress(VK_ESCAPE);
    });
    menu.TrackPopupMenu(0, 150, 160, &owner);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_EQ(rc.left, 150);
    EXPECT_EQ(rc.top, 160);
}

TEST_F(MenuTest, AMenuNearTheScreensEdgesOpensInsideTheWorkArea) {
    OwnerWnd owner;
    const RECT work = platform::testing::WorkArea();
    struct Case {
        POINT at;
        UINT flags;
    } cases[] = {
        {{work.right - 5, work.bottom - 5}, 0},            // flipped to the point's other side
        {{work.right - 5, work.bottom + 20}, 0},           // a point on the task bar
        {{work.left + 5, work.top + 5}, TPM_BOTTOMALIGN},  // would open above the screen
        {{-40, 300}, TPM_RIGHTALIGN},                      // would open left of it
    };
    for (const auto& c : cases) {
        // Starts false so that a menu which never showed, and so never ran the callback, fails the
        // check after the call.
        bool inside = false;
        OnShow([&](HWND m) {
            inside = platform::testing::InsideWorkArea(m);
            EXPECT_TRUE(platform::testing::InsideWorkArea(m)) << c.at.x << "," << c.at.y;
            headless::KeyPress(VK_ESCAPE);
        });
        menu.TrackPopupMenu(c.flags, c.at.x, c.at.y, &owner);
        EXPECT_TRUE(inside) << c.at.x << "," << c.at.y;
    }
}

TEST_F(MenuTest, HoverHighlightsTheItemUnderThePointer) {
    OwnerWnd owner;
    uint32_t hovered = 0, plain = 0;
    OnShow([&](HWND m) {
        POINT pt = ItemCenter(m, 2);
        headless::MoveMouse(m, pt.x, pt.y);
        // The move has to be processed before the repaint, or the sampled pixels would still show
        // the old highlight.
        platform::ui::PumpPending();
        UpdateWindow(m);
        hovered = headless::PixelAt(m, 6, pt.y);
        POINT first = ItemCenter(m, 0);
        // Sampled at the same x as the hovered item, so just the row differs between the two
        // pixels.
        plain = headless::PixelAt(m, 6, first.y);
        headless::KeyPress(VK_ESCAPE);
    });
    menu.TrackPopupMenu(0, 100, 100, &owner);
    EXPECT_EQ(hovered, 0xFF3399FFu);
    EXPECT_EQ(plain, 0xFFF5F5F5u);
}

// With TPM_RETURNCMD a result of 0 means nothing was chosen. The greyed item and the separator
// must ignore the click and leave the menu open, so those cases still need Esc to end it.
TEST_F(MenuTest, DismissalsChooseNothing) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
    } cases[] = {
        {"Esc", [](HWND) { headless::KeyPress(VK_ESCAPE); }},
        {"click outside", [](HWND m) { headless::Click(m, -50, -50); }},
        {"greyed item, then Esc",
         [](HWND m) {
             POINT pt = ItemCenter(m, 3);
             headless::Click(m, pt.x, pt.y);
             headless::KeyPress(VK_ESCAPE);
         }},
        {"separator, then Esc",
         [](HWND m) {
             POINT pt = ItemCenter(m, 1);
             headless::Click(m, pt.x, pt.y);
             headless::KeyPress(VK_ESCAPE);
         }},
        // The release of the right click that opened the menu does not pick the item under it.
        {"opening release, then Esc",
         [](HWND m) {
             headless::MouseUp(m, 0, 0, VK_RBUTTON);
             headless::KeyPress(VK_ESCAPE);
         }},
    };
    for (auto& c : cases) {
        // A new owner for each case keeps one case's commands from counting against the next.
        OwnerWnd owner;
        OnShow(c.act);
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, 200, 200, &owner), 0) << c.name;
        platform::ui::PumpPending();
        EXPECT_TRUE(owner.commands.empty()) << c.name;
    }
}

TEST_F(MenuTest, ReturnCmdGivesTheIdWithoutPosting) {
    OwnerWnd owner;
    OnShow([&](HWND) {
        // The first Down selects 1001 at position 0; the second passes the separator at 1 and
        // lands on 1003 at 2, which Enter picks.
        headless::KeyPress(VK_DOWN);
        headless::KeyPress(VK_DOWN);
        headless::KeyPress(VK_RETURN);
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 1003) << "keys skip the separator";
    platform::ui::PumpPending();
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(MenuTest, ItemStateFunctions) {
    EXPECT_EQ(menu.GetMenuItemCount(), 4u);
    // The return value is the previous state, so enabling the greyed item reports MF_GRAYED; the
    // next line reads the new state.
    EXPECT_EQ(menu.EnableMenuItem(1004, MF_BYCOMMAND | MF_ENABLED), UINT(MF_GRAYED));
    EXPECT_EQ(menu.GetMenuState(1004, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(menu.CheckMenuItem(1003, MF_CHECKED), UINT(MF_UNCHECKED));
    // Position 2 is the item just checked by its id 1003, so both ways of addressing must reach
    // the same item.
    EXPECT_EQ(menu.GetMenuState(2, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
    // An unknown id gives -1, which differs from every previous state.
    EXPECT_EQ(menu.EnableMenuItem(4242, MF_GRAYED), UINT(-1));
    EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 1000, "first"));
    EXPECT_EQ(menu.GetMenuItemID(0), 1000u);
    // The insertion at 0 moved everything down by one, so the separator is now at 2.
    EXPECT_EQ(menu.GetMenuItemID(2), 0u) << "a separator";
    CString text;
    menu.GetMenuString(1003, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "复制(&O)");
    // Kept because the raw handle is needed after DestroyMenu, to check that the plain functions
    // reject it.
    HMENU handle = menu.m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_FALSE(::IsMenu(handle));
    EXPECT_EQ(::GetMenuItemCount(handle), -1);
    EXPECT_FALSE(::TrackPopupMenu(handle, 0, 0, 0, 0, nullptr, nullptr));
}

}  // namespace

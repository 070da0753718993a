/*
 * Sends a table of WM_SETICON steps to a top-level window and its child and reads back the three
 * icon kinds after each one. The steps build on what earlier ones left in the windows, so their
 * order matters. The test makes the icons itself and frees them only after the windows are gone.
 */
#include "platform/gfx/icons.h"
#include "platform/testing/icon_pictures.h"
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

class WindowIconTest : public WindowFixture {};

TEST_F(WindowIconTest, SetIconKeepsBigAndSmallApartAndAnswersThePreviousOne) {
    HWND top = Popup({10, 10, 110, 110}, WS_VISIBLE);
    HWND child = Child(top, {0, 0, 10, 10}, WS_VISIBLE);
    HICON big = platform::testing::TwoToneIcon(32, 32);
    HICON small = platform::testing::TwoToneIcon(16, 16);
    HICON other = platform::testing::TwoToneIcon(4, 2);
    struct Step {
        const char* what;
        HWND hwnd;
        WPARAM which;
        HICON set;
        HICON previous;
        // What each kind answers after the step. ICON_SMALL2 gives the small icon if there is one
        // and the big one otherwise: once the small icon is cleared it answers `other`, the big
        // icon of that moment.
        HICON bigAfter, smallAfter, small2After;
    } steps[] = {
        {"big first", top, ICON_BIG, big, nullptr, big, nullptr, big},
        {"small beside it", top, ICON_SMALL, small, nullptr, big, small, small},
        {"big replaced", top, ICON_BIG, other, big, other, small, small},
        {"small cleared", top, ICON_SMALL, nullptr, small, other, nullptr, other},
        {"no such kind", top, 7, big, nullptr, other, nullptr, other},
        {"a child keeps its own", child, ICON_BIG, small, nullptr, small, nullptr, small},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(s.hwnd, WM_SETICON, s.which, reinterpret_cast<LPARAM>(s.set))),
                  s.previous)
            << s.what;
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(s.hwnd, WM_GETICON, ICON_BIG, 0)), s.bigAfter) << s.what;
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(s.hwnd, WM_GETICON, ICON_SMALL, 0)), s.smallAfter) << s.what;
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(s.hwnd, WM_GETICON, ICON_SMALL2, 0)), s.small2After) << s.what;
    }
    // The window does not own its icons: destroying it leaves them alive.
    DestroyWindow(top);
    // DestroyIcon succeeds only for a live icon, so this also covers `big`, which the window had
    // let go of when it was replaced.
    for (HICON icon : {big, small, other}) EXPECT_TRUE(DestroyIcon(icon));
}

}  // namespace
}  // namespace uitest

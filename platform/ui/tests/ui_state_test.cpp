// The window manager's shared state: what a window takes with it when it goes, and what the
// one reset of tests puts back.
#include <memory>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

class UiStateTest : public WindowFixture {};

TEST_F(UiStateTest, ADestroyedWindowTakesItsCaptureFocusAndMouseTrackingAlong) {
    HWND owner = Popup({0, 0, 200, 200}, WS_VISIBLE);
    // Made without WS_VISIBLE and never shown, which is the case the capture check below needs.
    HWND hidden = Popup({0, 0, 50, 50}, 0, 0, owner);
    HWND tracked = Child(owner, {0, 0, 100, 100});
    Pump();

    // A hidden window is not hidden again on its way out: destroying it still releases.
    SetCapture(hidden);
    DestroyWindow(hidden);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Of(hidden, WM_CAPTURECHANGED).size(), 1u);

    // The pointer has to be over the window first: asking for a leave message elsewhere would be
    // answered with one at once, and the tracking would be over.
    hl::MoveMouse(tracked, 10, 10);
    Pump();
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, tracked, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    TrackMouseEvent(&query);
    ASSERT_EQ(query.hwndTrack, tracked);
    SetFocus(tracked);
    ASSERT_EQ(GetFocus(), tracked);

    DestroyWindow(tracked);
    EXPECT_EQ(GetFocus(), nullptr);
    query = TRACKMOUSEEVENT{sizeof query, TME_QUERY, nullptr, 0};
    TrackMouseEvent(&query);
    // The field went in as TME_QUERY, so reading 0 shows that the query wrote its answer: nothing
    // is tracked.
    EXPECT_EQ(query.dwFlags, 0u);
    EXPECT_EQ(query.hwndTrack, nullptr);
}

TEST_F(UiStateTest, ALayeredWindowThatStopsBeingLayeredShowsWhatItPainted) {
    HWND h = Popup({0, 0, 40, 40}, WS_VISIBLE, WS_EX_LAYERED);
    Pump();
    ASSERT_EQ(hl::PresentCount(h), 0) << "layered without attributes: not shown yet";
    // Clears WS_EX_LAYERED. No pump runs before the check, so the picture must be presented within
    // this call.
    SetWindowLong(h, GWL_EXSTYLE, 0);
    EXPECT_EQ(hl::PresentCount(h), 1);
}

// Acts as if another program had put text on the clipboard: it offers one form with fixed bytes
// and ignores what is published to it.
class ElsewhereBridge : public platform::ui::ClipboardBridge {
public:
    void Publish(const platform::ui::SharedClipboard&) override {}
    bool OutsideForms(std::vector<platform::ui::SharedForm>* forms) override {
        *forms = {platform::ui::SharedForm::kText};
        return true;
    }
    bool OutsideData(platform::ui::SharedForm, std::string* bytes) override {
        *bytes = "copied elsewhere";
        return true;
    }
};

TEST_F(UiStateTest, OneResetPutsBackWhatATestChanged) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    Pump();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptied so that the CF_TEXT found below can come only from the bridge and not from an
    // earlier copy.
    EmptyClipboard();
    CloseClipboard();

    hl::SetScreenSize(800, 600);
    hl::MoveMouse(h, 10, 20);
    SetCapture(h);
    hl::KeyDown(VK_SHIFT);
    Pump();
    SetDoubleClickTime(900);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ShowCursor(FALSE);
    platform::ui::SetClipboardBridge(std::make_shared<ElsewhereBridge>());
    // Negative means the key is down. GetKeyState follows the messages this thread has taken from
    // its queue, hence the Pump after KeyDown, while GetAsyncKeyState follows the key itself.
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    ASSERT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    hl::ResetScreen();

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.bottom, 984);
    // Starts off the screen, so the zeros below must have been written by GetCursorPos.
    POINT cursor{-1, -1};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 0);
    EXPECT_EQ(cursor.y, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(hl::CursorShape(), nullptr);
    // ShowCursor answers the counter after its change: from a reset 0 it goes to 1. Had the
    // earlier hide survived as -1, the answer would be 0.
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the headless display has no bridge";
}

}  // namespace
}  // namespace uitest

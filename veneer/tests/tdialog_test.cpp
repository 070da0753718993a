// The skinned dialog's dispatch: hover, leave, press, capture, focus, the scan, the move and
// size bands with their cursors, minimising, the tray message and teardown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "veneer/shadow.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/veneer_app.h"

namespace veneer {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::CursorShape;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using platform::ui::headless::MoveMouse;
using platform::ui::headless::MoveMouseScreen;
using testing::DialogFixture;
using testing::LoggingCtrl;
using Log = std::vector<std::string>;

class TDialogTest : public DialogFixture {
protected:
    // The structure is zeroed first, so whatever the caller does not name, such as round or
    // shadow, is off.
    static tagTDLG_TYPE Type(int move, int resize, int child = 0) {
        tagTDLG_TYPE t{};
        t.move = move;
        t.resize = resize;
        t.child = child;
        return t;
    }
    static CRect WindowRect(CWnd* w) {
        CRect rc;
        w->GetWindowRect(&rc);
        return rc;
    }
};

TEST_F(TDialogTest, RegistryRefusesDuplicatesAndNull) {
    auto dlg = MakeDialog();
    TCtrl c;
    ASSERT_EQ(c.Create(CRect(0, 0, 10, 10), dlg.get(), TCTRL_PUSH), 1);
    // Create has already registered the control, so this is a duplicate. The registry keeps three
    // answers apart: 1 for done, 0 for nothing to change, -1 for null.
    EXPECT_EQ(dlg->AddCtrl(&c), 0);
    EXPECT_EQ(dlg->AddCtrl(nullptr), -1);
    EXPECT_EQ(dlg->RemoveCtrl(nullptr), -1);
    EXPECT_EQ(dlg->RemoveCtrl(&c), 1);
    EXPECT_EQ(dlg->RemoveCtrl(&c), 0);
}

TEST_F(TDialogTest, PressMovesFocusAndCapturesTheMouseUntilRelease) {
    auto dlg = MakeDialog();
    Log log;
    LoggingCtrl a("a", &log), b("b", &log), label("label", &log);
    ASSERT_EQ(a.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(b.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_LATCH), 1);
    ASSERT_EQ(label.Create(CRect(10, 100, 60, 140), dlg.get(), TCTRL_PASSIVE), 1);
    log.clear();

    MoveMouse(dlg->m_hWnd, 20, 20);
    MouseDown(dlg->m_hWnd, 20, 20);
    Settle();
    // The dialog holds the capture, not the control, which has no window of its own; it lasts
    // until the release below.
    EXPECT_EQ(CWnd::GetCapture(), dlg.get());
    EXPECT_EQ(dlg->GetFocus(), &a);
    MouseUp(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    Click(dlg->m_hWnd, 120, 20);
    Settle();
    EXPECT_EQ(dlg->GetFocus(), &b);
    EXPECT_EQ(a.GetFocusFlag(), 0);

    // A passive control takes no focus; the press there still takes b's.
    Click(dlg->m_hWnd, 20, 120);
    Settle();
    EXPECT_EQ(dlg->GetFocus(), nullptr);
    // SetFocus(1) clears every other control (each hears OnFocus(0)), then the pressed one
    // hears OnFocus(1) twice; a focused control pressed outside hears OnFocus(0) twice.
    EXPECT_EQ(log, (Log{"focus0:b", "focus0:label", "focus1:a", "focus1:a",    // press a
                        "focus0:a", "focus0:a", "focus0:a", "focus0:label",  // press b
                        "focus1:b", "focus1:b", "focus0:b", "focus0:b"}));   // press label
    EXPECT_TRUE(dlg->Only("down").size() == 2u);
}

TEST_F(TDialogTest, SelectableControlReturnsToNormalOnPressElsewhere) {
    auto dlg = MakeDialog();
    TCtrl select, latch;
    ASSERT_EQ(select.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_SELECT), 1);
    ASSERT_EQ(latch.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_LATCH), 1);
    Click(dlg->m_hWnd, 20, 20);
    // For select this is the press elsewhere that returns it to normal; the 100 ms after it let
    // both release timers run, so the status read is the final one.
    Click(dlg->m_hWnd, 120, 20);
    Settle();
    Advance(100);
    EXPECT_EQ(select.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(latch.GetStatus(), TSTATUS_PRESSED);
    // No control lies at (250, 150), so the press finds nothing, and latch keeps its status even
    // so.
    Click(dlg->m_hWnd, 250, 150);
    Settle();
    EXPECT_EQ(latch.GetStatus(), TSTATUS_PRESSED);  // latching: only the program releases it
}

TEST_F(TDialogTest, OverlappingControlsAreAllPressedAndClicked) {
    auto dlg = MakeDialog();
    Log log;
    LoggingCtrl under("under", &log), over("over", &log);
    ASSERT_EQ(under.Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(over.Create(CRect(20, 20, 50, 40), dlg.get(), TCTRL_PUSH), 1);
    Click(dlg->m_hWnd, 30, 30);
    Settle();
    // (30, 30) lies in both rectangles. The topmost does not win: each control under the point is
    // called, in creation order.
    EXPECT_EQ(dlg->Only("click"), (Log{"click:under", "click:over"}));
}

TEST_F(TDialogTest, HandlerThatClosesTheDialogStopsTheWalk) {
    auto dlg = MakeDialog();
    Log log;
    LoggingCtrl first("first", &log), second("second", &log);
    ASSERT_EQ(first.Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(second.Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    testing::HookDialog* raw = dlg.get();
    // The window goes while the dialog is still walking its controls for this click. second has
    // the same rectangle, so it would be called next if the walk went on.
    dlg->onClick = [raw](LONG_PTR) { raw->DestroyWindow(); };
    Click(dlg->m_hWnd, 30, 30);
    Settle();
    EXPECT_EQ(dlg->Only("click"), (Log{"click:first"}));
    EXPECT_EQ(dlg->IsQuitting(), 1);
    EXPECT_EQ(dlg->RemoveCtrl(&second), 0);  // the registry was emptied
    // The scan timer died with the window.
    const size_t before = dlg->log.size();
    // Three scan periods. A scan that still ran would add lines to the log, as a scan does even on
    // a hidden dialog.
    Advance(3000);
    EXPECT_EQ(dlg->log.size(), before);
}

TEST_F(TDialogTest, HandlerThatDeletesAnotherControlIsSafe) {
    auto dlg = MakeDialog();
    Log log;
    LoggingCtrl first("first", &log);
    auto second = std::make_unique<LoggingCtrl>("second", &log);
    auto third = std::make_unique<LoggingCtrl>("third", &log);
    ASSERT_EQ(first.Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(second->Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(third->Create(CRect(10, 10, 100, 60), dlg.get(), TCTRL_PUSH), 1);
    // Runs inside the walk, for first and again for third. The first call deletes second, the very
    // control the walk would reach next; in the later call the pointer is already empty and reset
    // does nothing.
    dlg->onClick = [&](LONG_PTR) { second.reset(); };
    Click(dlg->m_hWnd, 30, 30);
    Settle();
    Advance(100);
    EXPECT_EQ(dlg->Only("click"), (Log{"click:first", "click:third"}));
}

TEST_F(TDialogTest, LeavingTheDialogAndTheScanResetOnlyLatchesAndPushButtons) {
    auto dlg = MakeDialog();
    TCtrl passive, select, latchHover, latchPressed, push;
    ASSERT_EQ(passive.Create(CRect(0, 50, 40, 90), dlg.get(), TCTRL_PASSIVE), 1);
    ASSERT_EQ(select.Create(CRect(50, 50, 90, 90), dlg.get(), TCTRL_SELECT), 1);
    ASSERT_EQ(latchHover.Create(CRect(100, 50, 140, 90), dlg.get(), TCTRL_LATCH), 1);
    ASSERT_EQ(latchPressed.Create(CRect(150, 50, 190, 90), dlg.get(), TCTRL_LATCH), 1);
    ASSERT_EQ(push.Create(CRect(200, 50, 240, 90), dlg.get(), TCTRL_PUSH), 1);
    for (TCtrl* c : {&passive, &select, &latchHover, &push}) ASSERT_EQ(c->SetStatus(TSTATUS_HOVER), 1);
    ASSERT_EQ(latchPressed.SetStatus(TSTATUS_PRESSED), 1);

    MoveMouseScreen(POINT{900, 900});
    Settle();
    Advance(10);
    EXPECT_EQ(push.GetStatus(), TSTATUS_HOVER);  // the dialog's own leave touches no control

    dlg->log.clear();
    // One scan. With the cursor outside, hover ends for the latch and the push button; passive and
    // select are not reset, and a latch keeps a press.
    Advance(1000);
    EXPECT_EQ(passive.GetStatus(), TSTATUS_HOVER);
    EXPECT_EQ(select.GetStatus(), TSTATUS_HOVER);
    EXPECT_EQ(latchHover.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(latchPressed.GetStatus(), TSTATUS_PRESSED);
    EXPECT_EQ(push.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(dlg->log, (Log{"leave:0", "tips0:0"}));

    // The scan runs every second.
    Advance(1000);
    EXPECT_EQ(dlg->log.size(), 4u);
}

TEST_F(TDialogTest, ScanKeepsTipsWhileTheCursorRestsOnATippedControl) {
    auto dlg = MakeDialog();
    TCtrl tipped, push;
    ASSERT_EQ(tipped.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PASSIVE), 1);
    ASSERT_EQ(push.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_PUSH), 1);
    tipped.SetTips("tip");
    // Set by code while the cursor goes to the other control: it gives the scan something to
    // reset, which shows that the scan ran although it logged nothing.
    ASSERT_EQ(push.SetStatus(TSTATUS_HOVER), 1);
    MoveMouse(dlg->m_hWnd, 20, 20);
    Settle();
    dlg->log.clear();
    Advance(1000);
    // Push button reset (the cursor is elsewhere), tips kept.
    EXPECT_EQ(push.GetStatus(), TSTATUS_NORMAL);
    EXPECT_TRUE(dlg->Only("leave").empty());
    EXPECT_TRUE(dlg->Only("tips0").empty());
}

// The scan visits only controls it was told of; whatever way a status or tips came, the scan
// resets and keeps as it would by walking every control.
TEST_F(TDialogTest, ScanResetsStatusesHoweverTheyCameAndForgetsControlsThatWent) {
    // Writes the field directly and goes round SetStatus; the scan must learn of such a status
    // too.
    struct Direct : TCtrl {
        void Put(int status) { m_nStatus = status; }  // as subclasses write it
    };
    auto dlg = MakeDialog();
    auto other = MakeDialog();
    Direct beforeCreate, written, moved, underCursor, pressedTwice;
    // The status exists before there is an owner, so Create has to bring it to the dialog's
    // notice.
    beforeCreate.Put(TSTATUS_PRESSED);
    ASSERT_EQ(beforeCreate.Create(CRect(0, 50, 40, 90), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(written.Create(CRect(50, 50, 90, 90), dlg.get(), TCTRL_PUSH), 1);
    written.Put(TSTATUS_HOVER);
    // Gets its status on the other dialog and is then created again on this one; the status must
    // count for the scan of the new owner.
    ASSERT_EQ(moved.Create(CRect(100, 50, 140, 90), other.get(), TCTRL_PUSH), 1);
    moved.Put(TSTATUS_HOVER);
    ASSERT_EQ(moved.Create(CRect(100, 50, 140, 90), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(underCursor.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    underCursor.Put(TSTATUS_HOVER);
    ASSERT_EQ(pressedTwice.Create(CRect(150, 50, 190, 90), dlg.get(), TCTRL_LATCH), 1);
    pressedTwice.Put(TSTATUS_PRESSED);  // a latch keeps a press through the scan
    auto gone = std::make_unique<Direct>();
    ASSERT_EQ(gone->Create(CRect(200, 50, 240, 90), dlg.get(), TCTRL_PUSH), 1);
    gone->Put(TSTATUS_HOVER);
    // Deleted with a status the scan would have reset; the next scan must not reach for the dead
    // control.
    gone.reset();
    Direct tipped;
    tipped.SetTips("tip");  // before it has an owner
    ASSERT_EQ(tipped.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PASSIVE), 1);
    MoveMouse(dlg->m_hWnd, 20, 20);
    Settle();
    underCursor.Put(TSTATUS_HOVER);
    dlg->log.clear();
    Advance(1000);
    EXPECT_EQ(beforeCreate.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(written.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(moved.GetStatus(), TSTATUS_NORMAL);
    // underCursor and tipped share one rectangle with the cursor in it. underCursor keeps its
    // hover for that reason, while the push buttons away from the cursor are reset.
    EXPECT_EQ(underCursor.GetStatus(), TSTATUS_HOVER);
    EXPECT_EQ(pressedTwice.GetStatus(), TSTATUS_PRESSED);
    EXPECT_TRUE(dlg->Only("tips0").empty());  // the cursor rests on the tipped control
    // Still noted at the next scan; and reset once the cursor has left the dialog.
    written.Put(TSTATUS_PRESSED);
    Advance(1000);
    EXPECT_EQ(written.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(pressedTwice.GetStatus(), TSTATUS_PRESSED);
    MoveMouseScreen(POINT{900, 900});
    Settle();
    underCursor.Put(TSTATUS_HOVER);
    Advance(1000);
    EXPECT_EQ(underCursor.GetStatus(), TSTATUS_NORMAL);
    // A tipped control the cursor rests on, hidden: the scan hides the tips.
    MoveMouse(dlg->m_hWnd, 20, 20);
    Settle();
    // With tipped hidden, the control left under the cursor has no tips, so there is nothing to
    // keep them for.
    tipped.Visible(0);
    dlg->log.clear();
    Advance(1000);
    EXPECT_FALSE(dlg->Only("tips0").empty());
}

TEST_F(TDialogTest, ScanOfAHiddenDialogOnlyHidesTips) {
    auto dlg = MakeDialog();
    TCtrl push;
    ASSERT_EQ(push.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(push.SetStatus(TSTATUS_HOVER), 1);
    dlg->ShowWindow(SW_HIDE);
    Settle();
    dlg->log.clear();
    Advance(1000);
    // With the dialog visible and the cursor outside, a scan logs leave:0 as well; hidden, it
    // stops short of the controls, so the push button keeps its hover.
    EXPECT_EQ(dlg->log, (Log{"tips0:0"}));
    EXPECT_EQ(push.GetStatus(), TSTATUS_HOVER);
    dlg->ScanfCtrlsDirect();
    EXPECT_EQ(dlg->log, (Log{"tips0:0", "tips0:0"}));
}

TEST_F(TDialogTest, MoveBandMovesTheWindowExceptAtTheWindowButtons) {
    auto dlg = MakeDialog(Type(1, 0));
    TCtrl close;
    CRect client;
    dlg->GetClientRect(&client);
    // Right-aligned, 40 wide and in the top 20 pixels: at the height of the move band but within
    // the 149 pixels at its right end that are left to controls.
    ASSERT_EQ(close.Create(CRect(client.right - 40, 0, client.right, 20), dlg.get(), TCTRL_PUSH), 1);
    const CRect start = WindowRect(dlg.get());

    // From (30, 10) to (80, 40) is 50 right and 30 down, the shift the window must show.
    MouseDown(dlg->m_hWnd, 30, 10);
    MoveMouse(dlg->m_hWnd, 80, 40);
    MouseUp(dlg->m_hWnd, 80, 40);
    Settle();
    CRect moved = WindowRect(dlg.get());
    EXPECT_EQ(moved.left - start.left, 50);
    EXPECT_EQ(moved.top - start.top, 30);
    EXPECT_TRUE(dlg->Only("down").empty());

    // Below the band and in its right-most 149 pixels the controls get the press.
    Click(dlg->m_hWnd, client.right - 20, 10);
    Settle();
    EXPECT_EQ(dlg->Only("click").size(), 1u);
    EXPECT_EQ(WindowRect(dlg.get()), moved);
}

TEST_F(TDialogTest, GripsResizeAndTheMoveBandWinsOverTopGrips) {
    auto dlg = MakeDialog(Type(1, 1));
    const CRect start = WindowRect(dlg.get());
    CRect client;
    dlg->GetClientRect(&client);

    // Input is aimed when injected: the drag stays inside the window.
    MouseDown(dlg->m_hWnd, client.right - 1, client.bottom - 1);
    MoveMouse(dlg->m_hWnd, client.right - 21, client.bottom - 11);
    MouseUp(dlg->m_hWnd, client.right - 21, client.bottom - 11);
    Settle();
    CRect sized = WindowRect(dlg.get());
    // The drag goes 20 left and 10 up from the bottom-right corner, so the opposite corner stays
    // put and just width and height shrink.
    EXPECT_EQ(sized.TopLeft(), start.TopLeft());
    EXPECT_EQ(sized.Width(), start.Width() - 20);
    EXPECT_EQ(sized.Height(), start.Height() - 10);

    // The top grip lies in the move band: the window moves, keeping its size.
    MouseDown(dlg->m_hWnd, 50, 0);
    MoveMouse(dlg->m_hWnd, 60, 5);
    MouseUp(dlg->m_hWnd, 60, 5);
    Settle();
    CRect moved = WindowRect(dlg.get());
    EXPECT_EQ(moved.Size(), sized.Size());
    // From x = 50 to x = 60 the window moves by 10. The press at y = 0 would also fit the top
    // grip, but then the height would have changed.
    EXPECT_EQ(moved.left - sized.left, 10);
}

TEST_F(TDialogTest, CursorShowsTheGripUnderTheMouse) {
    struct Case {
        int child;
        int dx, dy;  // from the bottom-right corner of the client area
        // The IDC_ constants are numbers cast to string pointers, so they are compared as pointers
        // and must not be read as text.
        LPCSTR cursor;
    } cases[] = {
        {0, -1, -1, IDC_SIZENWSE}, {0, -100, -1, IDC_SIZENS}, {0, 0, -50, IDC_SIZEWE},
        {0, 0, -1, IDC_SIZENESW},  {0, -100, -50, IDC_ARROW}, {1, -1, -1, IDC_ARROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // move is off here, so the band cannot get in the way of a grip. The last case repeats the
        // first point with child = 1: a child dialog shows no grip.
        auto dlg = MakeDialog(Type(0, 1, c.child));
        CRect client;
        dlg->GetClientRect(&client);
        const int x = c.dx == 0 ? 0 : client.right + c.dx;  // dx 0: the left grip
        // The cursor is set before the move is handled: it follows the move before.
        MoveMouse(dlg->m_hWnd, x, client.bottom + c.dy);
        MoveMouse(dlg->m_hWnd, x, client.bottom + c.dy);
        Settle();
        EXPECT_EQ(CursorShape(), c.cursor);
    }
}

TEST_F(TDialogTest, SizeChangeReachesEveryControlAndMovesGripsAndRoundCorners) {
    tagTDLG_TYPE type = Type(0, 1);
    type.round = 1;
    auto dlg = MakeDialog(type);
    Log log;
    LoggingCtrl a("a", &log), b("b", &log);
    ASSERT_EQ(a.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(b.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_PASSIVE), 1);
    log.clear();
    const CRect start = WindowRect(dlg.get());
    dlg->SetWindowPos(nullptr, start.left, start.top, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    EXPECT_EQ(log, (Log{"parentsize200x150:a", "parentsize200x150:b"}));

    // The bottom-right grip and the 3-pixel corner cut follow the new size.
    MoveMouse(dlg->m_hWnd, 197, 147);  // inside the cut corner
    MoveMouse(dlg->m_hWnd, 197, 147);
    Settle();
    EXPECT_EQ(CursorShape(), IDC_SIZENWSE);
    // The shape is a list of rectangles whose right and bottom edges lie outside, hence the <
    // there. A point is in the shape if one of them holds it.
    auto inShape = [&](int x, int y) {
        for (const RECT& r : platform::ui::headless::Shape(dlg->m_hWnd))
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    // At 200 x 150 the last pixel is (199, 149) and is cut off; three pixels left of it, or three
    // above it, the shape is whole again.
    EXPECT_FALSE(inShape(199, 149));
    EXPECT_TRUE(inShape(196, 149));
    EXPECT_TRUE(inShape(199, 146));
}

TEST_F(TDialogTest, MinimiseAndRestoreKeepThePlace) {
    auto dlg = MakeDialog();
    const CRect start = WindowRect(dlg.get());
    dlg->OnMinimize();  // no shadow: nothing happens
    EXPECT_FALSE(dlg->IsIconic());
    dlg->ShowWindow(SW_MINIMIZE);
    Settle();
    EXPECT_TRUE(dlg->IsIconic());
    dlg->ShowWindow(SW_RESTORE);
    Settle();
    EXPECT_EQ(WindowRect(dlg.get()), start);
}

TEST_F(TDialogTest, ShadowFollowsTheDialogAndGoesWithIt) {
    tagTDLG_TYPE type{};
    type.shadow = 1;
    auto dlg = std::make_unique<testing::HookDialog>(type);
    // Set before Create, which makes the shadow; the theme read from the shadow below must be this
    // one.
    dlg->TSet("theme", "blue");
    ASSERT_TRUE(dlg->Create(testing::kTestDialogTemplate, nullptr));
    Settle();
    TDlgShadow* shadow = dlg->GetShadow();
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->GetSafeHwnd(), nullptr);
    // Created hidden, the dialog shows no shadow of its own alone on the screen.
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_FALSE(shadow->IsWindowVisible());
    dlg->ShowWindow(SW_SHOW);
    Settle();
    // Kept as a plain handle, because after the teardown GetShadow returns null and there is no
    // object left to ask.
    const HWND shadowWnd = shadow->m_hWnd;
    char theme[32] = {};
    EXPECT_EQ(shadow->TGet("theme", theme, sizeof(theme)), 1);
    EXPECT_STREQ(theme, "blue");
    EXPECT_TRUE(shadow->IsWindowVisible());

    // The dialog gave 18 pixels on every side to its new shadow, which then keeps 16 around it.
    CRect d = WindowRect(dlg.get());
    EXPECT_EQ(d.Width(), 300 - 36);
    auto expectAround = [&] {
        CRect dr = WindowRect(dlg.get());
        dr.InflateRect(16, 16);
        EXPECT_EQ(WindowRect(shadow), dr);
    };
    expectAround();
    // The dialog now spans (100, 80) to (300, 230), so the shadow must span (84, 64) to (316,
    // 246).
    dlg->MoveWindow(100, 80, 200, 150);
    Settle();
    expectAround();

    dlg->ShowWindow(SW_MINIMIZE);
    Settle();
    // Left and right are equal, as are top and bottom: the shadow is shrunk to nothing and put
    // left of and below the screen.
    EXPECT_EQ(WindowRect(shadow), CRect(-GetSystemMetrics(SM_CXFULLSCREEN), 2 * GetSystemMetrics(SM_CYFULLSCREEN),
                                        -GetSystemMetrics(SM_CXFULLSCREEN), 2 * GetSystemMetrics(SM_CYFULLSCREEN)));
    dlg->ShowWindow(SW_RESTORE);
    Settle();
    expectAround();

    dlg->DestroyWindow();
    Settle();
    EXPECT_EQ(dlg->GetShadow(), nullptr);
    EXPECT_FALSE(::IsWindow(shadowWnd));
}

TEST_F(TDialogTest, ShadowTakesTheTopmostPropertyAndFollowsActivation) {
    tagTDLG_TYPE type{};
    type.shadow = 1;
    testing::HookDialog dlg(type);
    dlg.TSetInt("topmost", 1);
    ASSERT_TRUE(dlg.Create(testing::kTestDialogTemplate, nullptr));
    TDlgShadow* shadow = dlg.GetShadow();
    ASSERT_NE(shadow, nullptr);
    int topmost = 0;
    EXPECT_EQ(shadow->TGetInt("topmost", &topmost), 1);
    EXPECT_EQ(topmost, 1);
    // Filled beforehand, so that an empty theme written by TGet can be told from a buffer left
    // untouched.
    char theme[8] = "keep";
    EXPECT_EQ(shadow->TGet("theme", theme, sizeof(theme)), 1);
    EXPECT_STREQ(theme, "") << "no theme on the dialog: an empty one";

    const CRect before = WindowRect(shadow);
    // Going active makes the shadow topmost and returns 1; going inactive takes that away again
    // and returns 0. Neither may move the shadow or change its size.
    EXPECT_EQ(dlg.ProActive(), 1);
    EXPECT_TRUE(shadow->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(dlg.ProInactive(), 0);
    EXPECT_FALSE(shadow->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(WindowRect(shadow), before);
    dlg.DestroyWindow();
}

TEST_F(TDialogTest, IndependentDialogOwnsItsShadow) {
    tagTDLG_TYPE type{};
    type.shadow = 1;
    testing::HookDialog dlg(type);
    dlg.TSetInt("independence", 1);
    ASSERT_TRUE(dlg.Create(testing::kTestDialogTemplate, nullptr));
    ASSERT_NE(dlg.GetShadow(), nullptr);
    // As an owned window the shadow stays above its owner in the stacking order and is destroyed
    // with it.
    EXPECT_EQ(::GetWindow(dlg.GetShadow()->m_hWnd, GW_OWNER), dlg.m_hWnd);
    dlg.DestroyWindow();
}

TEST_F(TDialogTest, TrayMessageHidesAndRestores) {
    auto dlg = MakeDialog();
    // The mouse message travels in lParam. SendMessage returns after the handler has run, so the
    // results can be read without Settle.
    dlg->SendMessage(WM_TDLG_NOTIFYICON, 0, WM_LBUTTONDOWN);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_TRUE(dlg->IsIconic());
    dlg->SendMessage(WM_TDLG_NOTIFYICON, 0, WM_LBUTTONDOWN);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->IsIconic());
    dlg->SendMessage(WM_TDLG_NOTIFYICON, 0, WM_RBUTTONDOWN);
    EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST_F(TDialogTest, DeletingAnOpenDialogTearsItDown) {
    Log log;
    LoggingCtrl c("c", &log);
    {
        auto dlg = MakeDialog();
        ASSERT_EQ(c.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
        Observe(dlg.get());
    }
    // No DestroyWindow was called: deleting the dialog object had to close the window and let go
    // of the control.
    EXPECT_EQ(c.GetParent(), nullptr);
    Advance(2000);
    EXPECT_TRUE(recorder.notes.empty());
}

TEST_F(TDialogTest, DialogObjectMadeAgainAfterItsWindowWasDestroyedHandlesInput) {
    testing::HookDialog dlg(testing::PlainType());
    // Outlives both windows and is created a second time on the same dialog object, after its
    // first window and registry entry are gone.
    TCtrl button;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(dlg.Create(testing::kTestDialogTemplate, nullptr));
        dlg.ShowWindow(SW_SHOW);
        Settle();
        // DestroyWindow set this flag in the round before; the second Create must clear it, or the
        // new window would still count as quitting.
        EXPECT_EQ(dlg.IsQuitting(), 0);
        ASSERT_EQ(button.Create(CRect(10, 10, 60, 40), &dlg, TCTRL_PUSH), 1);
        dlg.log.clear();
        Click(dlg.m_hWnd, 20, 20);
        Settle();
        EXPECT_EQ(dlg.Only("click").size(), 1u);
        Advance(600);  // the next round's click is no double click
        dlg.DestroyWindow();
        Settle();
        EXPECT_EQ(dlg.IsQuitting(), 1);
    }
}

TEST(VeneerAppTest, LibraryStartRunsTheObserverRuntimeAndCarriesTheTemplates) {
    // A plain TEST without the dialog fixture: the next line needs a process in which the runtime
    // is not running.
    platform::testing::HeadlessDisplay display;
    ASSERT_FALSE(corekit::IsInitialized());
    ASSERT_TRUE(platform::ui::StartModuleApps(LibraryInstance()));
    EXPECT_TRUE(corekit::IsInitialized());
    platform::ui::StopModuleApps(LibraryInstance());
    EXPECT_FALSE(corekit::IsInitialized());

    for (UINT id : {IDD_VNR_TIPS, IDD_VNR_SHADOW, IDD_VNR_MSGBOX}) {
        platform::ui::DialogTemplate t;
        EXPECT_TRUE(platform::ui::FindDialogTemplate(id, LibraryInstance(), &t)) << id;
        // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so a result of 0 rules out a
        // plain border or dialog frame as well as a title bar.
        EXPECT_EQ(t.style & WS_CAPTION, 0u) << id;
    }
}

}  // namespace
}  // namespace veneer

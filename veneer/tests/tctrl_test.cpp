// The windowless control: creation and registration, its status machine and messages, the
// release and tips timers, and what happens when it or its owner goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "veneer/draw.h"
#include "veneer/testing/tdialog_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::DoubleClick;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using platform::ui::headless::MoveMouse;
using platform::ui::headless::RightClick;
using testing::DialogFixture;
using testing::LoggingCtrl;

using Messages = std::vector<UINT>;

class TCtrlTest : public DialogFixture {};

TEST_F(TCtrlTest, ConstructedControlHasTheDocumentedDefaults) {
    TCtrl c;
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_EQ(c.IsEnable(), 1);
    EXPECT_EQ(c.IsVisible(), 1);
    EXPECT_EQ(c.GetCtrlId(), 0);
    EXPECT_EQ(c.GetParent(), nullptr);
    // Without an owner window nothing that needs one works.
    EXPECT_EQ(c.SetStatus(2), 0);
    // The refused SetStatus(2) must leave the old status in place, so 0 is read back and not 2.
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_EQ(c.OnLButtonDown(0, CPoint(1, 1)), 0);
    EXPECT_EQ(c.OnLButtonClick(0, CPoint(1, 1)), 0);
    EXPECT_EQ(c.OnRButtonDown(0, CPoint(1, 1)), 0);
    EXPECT_EQ(c.OnLButtonDblClk(0, CPoint(1, 1)), 0);
}

TEST_F(TCtrlTest, CreateNeedsAnOwnerWithAWindow) {
    TCtrl c;
    EXPECT_EQ(c.Create(CRect(0, 0, 10, 10), nullptr, 3), 0);
    // This dialog object exists but Create was never called on it, so the pointer is good and its
    // window handle is not. It tests the second refusal apart from the null owner.
    testing::HookDialog unmade(testing::PlainType());
    EXPECT_EQ(c.Create(CRect(0, 0, 10, 10), &unmade, 3), 0);
    // A refused Create must not keep the owner it was given; had it stored the pointer before
    // checking for a window, this would return &unmade.
    EXPECT_EQ(c.GetParent(), nullptr);
}

// SetComOrder changes what Create does around registration: left alone, the create hook logs
// before the precreate hook; 1 turns them round; 2 runs neither hook and registers nothing, yet
// Create still returns 1.
TEST_F(TCtrlTest, CreationOrderDecidesHookOrderAndRegistration) {
    auto dlg = MakeDialog();
    std::vector<std::string> log;

    LoggingCtrl first("a", &log);
    EXPECT_EQ(first.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 1);
    LoggingCtrl second("b", &log);
    second.SetComOrder(1);
    EXPECT_EQ(second.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 1);
    LoggingCtrl never("c", &log);
    never.SetComOrder(2);
    EXPECT_EQ(never.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 1);

    // The controls share this log, so it shows the order within each and between them; "c" is
    // absent because order 2 calls no hook.
    EXPECT_EQ(log, (std::vector<std::string>{"create:a", "precreate:a", "precreate:b", "create:b"}));
    EXPECT_GE(first.GetCtrlId(), 100001);
    EXPECT_GT(second.GetCtrlId(), first.GetCtrlId());
    EXPECT_EQ(never.GetCtrlId(), 0);
    // Only registered controls are ever pressed.
    EXPECT_EQ(dlg->RemoveCtrl(&first), 1);
    // RemoveCtrl returns 1 when it took a control out and 0 when the control was not registered,
    // so the return values show who was in the registry.
    EXPECT_EQ(dlg->RemoveCtrl(&second), 1);
    EXPECT_EQ(dlg->RemoveCtrl(&never), 0);
}

TEST_F(TCtrlTest, ControlWithoutAnIdFailsVisiblyAndFreedIdsComeBack) {
    auto dlg = MakeDialog();
    // Take every id that is left, as a very long session would.
    std::vector<int> taken;
    // GenTCtrlId returns -1 once the range is used up. The ids are kept in a list because they
    // must be handed back at the end.
    for (int id = GenTCtrlId(); id != -1; id = GenTCtrlId()) taken.push_back(id);

    TCtrl late;
    EXPECT_EQ(late.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 0);
    TCtrl lateFirst;
    lateFirst.SetComOrder(1);
    EXPECT_EQ(lateFirst.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 0);

    int reused = 0;
    {
        TCtrl dying;
        // Exactly one id becomes free. It is popped from the list too, or the loop at the end
        // would release it a second time.
        ReleaseTCtrlId(taken.back());
        taken.pop_back();
        ASSERT_EQ(dying.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 1);
        reused = dying.GetCtrlId();
    }
    // The dead control gave its id back.
    TCtrl next;
    // The other ids are still taken, so this Create can succeed only with the id that the
    // destructor returned.
    EXPECT_EQ(next.Create(CRect(0, 0, 10, 10), dlg.get(), 3), 1);
    EXPECT_EQ(next.GetCtrlId(), reused);
    // The ids come from free functions, not from the dialog, so they outlast it; kept, they would
    // make Create fail in later tests of the same process.
    for (int id : taken) ReleaseTCtrlId(id);
}

TEST_F(TCtrlTest, ClickOnPushButtonPostsDownClickThenUpAndEndsInHover) {
    auto dlg = MakeDialog();
    TCtrl button;
    ASSERT_EQ(button.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&button);

    Click(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK}));
    // The release message is held back by a 100 ms timer, so the button still counts as pressed
    // after the mouse button went up and turns to hover when the timer fires.
    EXPECT_EQ(button.GetStatus(), TSTATUS_PRESSED);

    // 99 ms and then 1 ms bracket the delay: nothing new at 99, the LBUTTONUP at exactly 100.
    Advance(99);
    EXPECT_EQ(recorder.MessagesOf(&button).size(), 2u);
    Advance(1);
    EXPECT_EQ(recorder.MessagesOf(&button),
              (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_EQ(button.GetStatus(), TSTATUS_HOVER);
    // The dialog's own hook ran once as well. A plain TCtrl has no name to log, so "?" stands
    // where a LoggingCtrl would put its name.
    EXPECT_EQ(dlg->Only("up"), (std::vector<std::string>{"up:?"}));

    // The release timer is one-shot.
    Advance(1000);
    EXPECT_EQ(recorder.MessagesOf(&button).size(), 3u);
}

TEST_F(TCtrlTest, StatusAfterReleaseFollowsTheType) {
    struct Case {
        int type;
        int statusAfterUp;
    } cases[] = {{TCTRL_SELECT, TSTATUS_PRESSED}, {TCTRL_LATCH, TSTATUS_PRESSED}, {TCTRL_PUSH, TSTATUS_HOVER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto dlg = MakeDialog();
        TCtrl ctrl;
        ASSERT_EQ(ctrl.Create(CRect(10, 10, 60, 40), dlg.get(), c.type), 1);
        Click(dlg->m_hWnd, 20, 20);
        Settle();
        // Lets the 100 ms release timer fire; read sooner, the push button would still be pressed
        // and look like the other two.
        Advance(100);
        EXPECT_EQ(ctrl.GetStatus(), c.statusAfterUp);
    }
}

TEST_F(TCtrlTest, PressedThenReleasedOutsidePostsOnlyDownAndReturnsToNormal) {
    auto dlg = MakeDialog();
    TCtrl a, b;
    ASSERT_EQ(a.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(b.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&a);
    Observe(&b);

    // The press lands on a and the release on b, in one drag. A click needs both on the same
    // control, so neither gets one.
    MoveMouse(dlg->m_hWnd, 20, 20);
    MouseDown(dlg->m_hWnd, 20, 20);
    MoveMouse(dlg->m_hWnd, 120, 20);
    MouseUp(dlg->m_hWnd, 120, 20);
    Settle();
    Advance(100);

    EXPECT_EQ(recorder.MessagesOf(&a), (Messages{TMSG_CTRL_LBUTTONDOWN}));
    // The status goes to normal and not to hover, because the cursor is over b when the button
    // comes up.
    EXPECT_EQ(a.GetStatus(), TSTATUS_NORMAL);
    // The control under the release only gets its delayed release message.
    EXPECT_EQ(recorder.MessagesOf(&b), (Messages{TMSG_CTRL_LBUTTONUP}));
    EXPECT_TRUE(dlg->Only("click").empty());
}

TEST_F(TCtrlTest, DoubleClickOnPushButtonPostsOneClickAndOneRelease) {
    auto dlg = MakeDialog();
    TCtrl button;
    ASSERT_EQ(button.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&button);

    DoubleClick(dlg->m_hWnd, 20, 20);
    Settle();
    Advance(100);
    // The second press arrives as a double click, so it adds no second down or click, and the
    // sequence ends in a single LBUTTONUP.
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK,
                                                      TMSG_CTRL_LBUTTONDBLCLK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_EQ(dlg->Only("click").size(), 1u);
    EXPECT_EQ(dlg->Only("dblclk").size(), 1u);
}

TEST_F(TCtrlTest, PassiveControlIsNeverPressedButHearsRightAndDoubleClicks) {
    auto dlg = MakeDialog();
    TCtrl label;
    ASSERT_EQ(label.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PASSIVE), 1);
    Observe(&label);

    Click(dlg->m_hWnd, 20, 20);
    RightClick(dlg->m_hWnd, 20, 20);
    Settle();
    Advance(600);
    DoubleClick(dlg->m_hWnd, 20, 20);
    Settle();
    Advance(100);

    Messages got = recorder.MessagesOf(&label);
    auto count = [&](UINT m) { return std::count(got.begin(), got.end(), m); };
    EXPECT_EQ(count(TMSG_CTRL_LBUTTONDOWN), 0);
    EXPECT_EQ(count(TMSG_CTRL_CLICK), 0);
    EXPECT_EQ(count(TMSG_CTRL_RBUTTONDOWN), 1);
    EXPECT_EQ(count(TMSG_CTRL_LBUTTONDBLCLK), 1);
    EXPECT_NE(label.GetStatus(), TSTATUS_PRESSED);
}

TEST_F(TCtrlTest, HoverAndLeaveButNoLeaveWhilePressed) {
    auto dlg = MakeDialog();
    TCtrl button;
    ASSERT_EQ(button.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&button);

    MoveMouse(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(button.GetStatus(), TSTATUS_HOVER);
    MoveMouse(dlg->m_hWnd, 200, 100);
    Settle();
    EXPECT_EQ(button.GetStatus(), TSTATUS_NORMAL);
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_MOUSELEAVE}));

    MoveMouse(dlg->m_hWnd, 20, 20);
    MouseDown(dlg->m_hWnd, 20, 20);
    MoveMouse(dlg->m_hWnd, 200, 100);
    // The drag goes out of the button and back in with no release. A leave on the way out would
    // show as a second MOUSELEAVE in the list below.
    MoveMouse(dlg->m_hWnd, 21, 21);
    Settle();
    EXPECT_EQ(button.GetStatus(), TSTATUS_PRESSED);
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_MOUSELEAVE, TMSG_CTRL_LBUTTONDOWN}));
    EXPECT_EQ(dlg->Only("hover").size(), 2u);  // no hover on re-entry while pressed
    MouseUp(dlg->m_hWnd, 21, 21);
    Settle();
}

TEST_F(TCtrlTest, TipsTimerCallsOwnerOnlyForControlsWithTips) {
    auto dlg = MakeDialog();
    TCtrl tipped, silent;
    ASSERT_EQ(tipped.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(silent.Create(CRect(100, 10, 150, 40), dlg.get(), TCTRL_PUSH), 1);
    tipped.SetTips("提示");
    tipped.SetTips("");  // an empty text keeps the earlier one

    MoveMouse(dlg->m_hWnd, 20, 20);
    Settle();
    // 499 ms and then 1 ms bracket the 500 ms tips delay.
    Advance(499);
    EXPECT_TRUE(dlg->Only("tips5").empty());
    Advance(1);
    ASSERT_EQ(dlg->Only("tips5").size(), 1u);

    MoveMouse(dlg->m_hWnd, 120, 20);
    Settle();
    Advance(600);
    EXPECT_EQ(dlg->Only("tips5").size(), 1u);
    // Leaving the tipped control hid its tips.
    EXPECT_FALSE(dlg->Only("tips0").empty());

    // ShowTips without a text does nothing; ProcMouseHover asks whatever the text.
    silent.ShowTips();
    Advance(600);
    EXPECT_EQ(dlg->Only("tips5").size(), 1u);
    silent.ProcMouseHover();
    EXPECT_EQ(dlg->Only("tips5").size(), 2u);
}

TEST_F(TCtrlTest, RepeatedShowTipsLeavesOneTimer) {
    auto dlg = MakeDialog();
    TCtrl c;
    ASSERT_EQ(c.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    c.SetTips("tip");
    ASSERT_EQ(c.SetStatus(TSTATUS_HOVER), 1);
    c.ShowTips();
    c.ShowTips();
    // Three steps of 500 ms give a second timer, or one that repeats, time to fire; either would
    // log another tips5.
    Advance(500);
    Advance(500);
    Advance(500);
    EXPECT_EQ(dlg->Only("tips5").size(), 1u);
}

TEST_F(TCtrlTest, HiddenControlStaysDisabledWhenShownAgain) {
    auto dlg = MakeDialog();
    TCtrl c;
    ASSERT_EQ(c.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&c);
    // Hiding clears the enabled flag too, and showing does not set it again. Code that hides a
    // control must call Enable(1) after showing it, as below, before it takes clicks.
    c.Visible(0);
    c.Visible(1);
    EXPECT_EQ(c.IsVisible(), 1);
    EXPECT_EQ(c.IsEnable(), 0);
    Click(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_TRUE(recorder.MessagesOf(&c).empty());
    c.Enable(1);
    Advance(600);  // not a double click
    Click(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(recorder.MessagesOf(&c), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK}));
}

TEST_F(TCtrlTest, DeletedControlReachesNoObserverAndLeavesTheRegistry) {
    auto dlg = MakeDialog();
    auto c = std::make_unique<TCtrl>();
    ASSERT_EQ(c->Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(c.get());
    // A press and a release whose notifications and release timer are still pending.
    c->OnLButtonDown(0, CPoint(20, 20));
    c->OnLButtonUp(0, CPoint(20, 20));
    c.reset();
    Settle();
    Advance(200);
    EXPECT_TRUE(recorder.notes.empty());
    EXPECT_TRUE(dlg->Only("up").empty());
    // Further input finds nothing registered.
    Click(dlg->m_hWnd, 20, 20);
    Settle();
    Advance(200);
    EXPECT_TRUE(dlg->Only("click").empty());
}

TEST_F(TCtrlTest, ControlCreatedAgainOnAnotherDialogAnswersThereOnly) {
    auto first = MakeDialog();
    auto second = MakeDialog();
    CRect place;
    first->GetWindowRect(&place);
    // Without the move the windows could overlap, and clicks aimed at the first could land on the
    // second.
    second->MoveWindow(place.right + 20, place.top, place.Width(), place.Height());  // side by side
    Settle();
    std::vector<std::string> log;
    // Neighbours on both sides of its id in the first dialog's registry.
    LoggingCtrl before("before", &log), moved("moved", &log), after("after", &log);
    ASSERT_EQ(before.Create(CRect(0, 0, 8, 8), first.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(moved.Create(CRect(10, 10, 60, 40), first.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(after.Create(CRect(70, 10, 90, 40), first.get(), TCTRL_PUSH), 1);
    // No RemoveCtrl comes first: Create itself must take the control out of the first dialog's
    // registry when it joins the second's.
    ASSERT_EQ(moved.Create(CRect(10, 10, 60, 40), second.get(), TCTRL_PUSH), 1);
    EXPECT_EQ(moved.GetParent(), second.get());
    Advance(600);
    // (20, 20) is where moved used to be and must log nothing; (80, 20) lies in 70..90 and must
    // still find after, which was registered behind the removed entry.
    Click(first->m_hWnd, 20, 20);
    Click(first->m_hWnd, 80, 20);
    Advance(600);
    Click(second->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(first->Only("click"), (std::vector<std::string>{"click:after"}));
    EXPECT_EQ(second->Only("click"), (std::vector<std::string>{"click:moved"}));
}

TEST_F(TCtrlTest, ControlsDeletedInAnyOrderLeaveTheRegistryOfTheOthersWhole) {
    auto dlg = MakeDialog();
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingCtrl>> ctrls;
    for (int i = 0; i < 6; ++i) {
        ctrls.push_back(std::make_unique<LoggingCtrl>("c" + std::to_string(i), &log));
        // Each control is 15 wide with a gap of 5: c2 spans x 40 to 55, and the click at 2 * 20 +
        // 5 = 45 falls on its place.
        ASSERT_EQ(ctrls.back()->Create(CRect(i * 20, 10, i * 20 + 15, 40), dlg.get(), TCTRL_PUSH), 1);
    }
    // The middle, the last and the first go; the others still answer where they are.
    for (int gone : {2, 5, 0}) ctrls[static_cast<size_t>(gone)].reset();
    for (int i = 0; i < 6; ++i) {
        Advance(600);
        Click(dlg->m_hWnd, i * 20 + 5, 20);
    }
    Settle();
    // The clicks at 5, 45 and 105 hit the places of the deleted c0, c2 and c5 and log nothing.
    EXPECT_EQ(dlg->Only("click"), (std::vector<std::string>{"click:c1", "click:c3", "click:c4"}));
}

TEST_F(TCtrlTest, ControlOutlivingItsDialogIsSafe) {
    auto c = std::make_unique<TCtrl>();
    // Created on the dialog but never registered: it still keeps the owner pointer.
    auto unregistered = std::make_unique<TCtrl>();
    unregistered->SetComOrder(2);
    {
        auto dlg = MakeDialog();
        ASSERT_EQ(c->Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
        ASSERT_EQ(unregistered->Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
        EXPECT_EQ(unregistered->GetParent(), dlg.get());
        // Destroying the window is not deleting the dialog: the object still lives, so GetParent
        // still returns it, but SetStatus is refused for lack of a window.
        dlg->DestroyWindow();
        Settle();
        EXPECT_EQ(c->SetStatus(1), 0);
        EXPECT_EQ(c->GetParent(), dlg.get());
    }
    // The end of the dialog object cleared the pointer in both controls, also in the one its
    // registry never held.
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(unregistered->GetParent(), nullptr);
    EXPECT_EQ(c->SetFocus(1), 1);
    EXPECT_EQ(unregistered->SetStatus(1), 0);
    c.reset();
    unregistered.reset();
}

}  // namespace
}  // namespace veneer

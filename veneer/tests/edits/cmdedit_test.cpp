// The command edit: its box opening over the caption, settled typing, the command icon, leaving
// the box, long texts and the icon's hover state per control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "veneer/tcmdedit.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using platform::ui::headless::Type;

// Reads which icon file the control shows.
class ProbeCmdEdit : public TCmdEdit {
public:
    std::string IconPath() const { return static_cast<const char*>(m_strImagePath[TIMG_ICON]); }
    CRect IconRect() const { return m_rcIconPlace; }
};

class TCmdEditTest : public testing::EditsDialogFixture {
protected:
    void SetUp() override {
        EditsDialogFixture::SetUp();
        ThemePicture("cmd_normal.png", 16, 16, 0xFF0000FF);
        ThemePicture("cmd_hover.png", 16, 16, 0xFF00FF00);
        ThemePicture("cmd_pressed.png", 16, 16, 0xFFFF0000);
    }

    // A command edit at `rect` with its icon at the right end.
    void Make(ProbeCmdEdit& cmd, CRect rect, bool observed = true) {
        cmd.SetIcon3("cmd_normal.png", "cmd_hover.png", "cmd_pressed.png");
        ASSERT_EQ(cmd.Create(rect, dlg.get(), TCTRL_PUSH), 1);
        cmd.SetIconType(3);
        cmd.ResetRect();
        if (observed) Observe(&cmd);
    }
    HWND EditOf(ProbeCmdEdit& cmd) { return cmd.GetEdit()->GetSafeHwnd(); }
    CPoint IconCentre(const ProbeCmdEdit& cmd) { return cmd.IconRect().CenterPoint(); }
    void PressIcon(const ProbeCmdEdit& cmd) {
        CPoint p = IconCentre(cmd);
        MouseDown(dlg->GetSafeHwnd(), p.x, p.y);
        MouseUp(dlg->GetSafeHwnd(), p.x, p.y);
        Settle();
    }
    // A click on the body of the command edit at (10, 10, 210, 40).
    void OpenBox() {
        Click(dlg->GetSafeHwnd(), 40, 25);
        Settle();
    }
    // Two steps, so that a periodic timer ticks at each.
    void WaitFirstSettle() {
        Advance(500);
        Advance(500);
    }

};

TEST_F(TCmdEditTest, BoxIsMadeHiddenOverTheControlAndFollowsItsSize) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    HWND edit = EditOf(cmd);
    ASSERT_TRUE(IsWindow(edit));
    EXPECT_FALSE(Shown(edit));
    EXPECT_EQ(GetParent(edit), dlg->GetSafeHwnd());
    EXPECT_GE(GetDlgCtrlID(edit), 100001);
    const int hi = cmd.IconRect().Height();
    ASSERT_EQ(hi, 16);
    EXPECT_EQ(ChildRect(edit), CRect(20, 18, 210 - hi - 28, 37));
    EXPECT_EQ(cmd.IconPath(), tree.Path("blue/cmd_normal.png"));

    // Widening the control widens the box with it.
    cmd.ReSize(40, 0);
    EXPECT_EQ(ChildRect(edit), CRect(20, 18, 250 - hi - 28, 37));
}

TEST_F(TCmdEditTest, PressOnTheBodyOpensTheBoxWithTheCaptionSelected) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    cmd.SetText("[搜索好友]");
    OpenBox();
    Settle();

    HWND edit = EditOf(cmd);
    EXPECT_TRUE(Shown(edit));
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(WindowText(edit), "[搜索好友]");
    int start = -1, end = -1;
    cmd.GetEdit()->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<int>(std::string("[搜索好友]").size()));
    EXPECT_EQ(cmd.IconPath(), tree.Path("blue/cmd_normal.png"));
    EXPECT_EQ(recorder.MessagesOf(&cmd).front(), static_cast<UINT>(TMSG_CTRL_LBUTTONDOWN));
}

TEST_F(TCmdEditTest, TypingSettlesIntoOneTextMessageWithTheWholeText) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    OpenBox();
    Type("张三");
    Type("a");
    Settle();
    Advance(100);
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
    // The first settle of the process takes one tick more; a later one takes a single tick.
    WaitFirstSettle();
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd), std::vector<std::string>{"张三a"});
    EXPECT_EQ(GetFocus(), EditOf(cmd));
    int start = -1, end = -1;
    cmd.GetEdit()->GetSel(start, end);  // the caret at the end
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 5);

    Type("b");
    Settle();
    Advance(300);
    Type("c");  // restarts the wait
    Settle();
    Advance(499);
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
    Advance(1);
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd), std::vector<std::string>{"张三abc"});
    Advance(2000);  // the timer stopped with the report
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
}

TEST_F(TCmdEditTest, CaptionSetFromCodeDropsTheNextSettleOnly) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    cmd.SetText("code");
    EXPECT_EQ(WindowText(EditOf(cmd)), "code");
    OpenBox();
    Type("x");
    Settle();
    WaitFirstSettle();
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
    Type("y");
    Settle();
    WaitFirstSettle();
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd), std::vector<std::string>{"xy"});
}

TEST_F(TCmdEditTest, EmptyBoxReportsNoSettle) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    OpenBox();
    Type("q");
    platform::ui::headless::KeyPress(VK_BACK);
    Settle();
    WaitFirstSettle();
    EXPECT_EQ(WindowText(EditOf(cmd)), "");
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
}

TEST_F(TCmdEditTest, IconPressPostsTheCommandWithTheTextAndClosesTheBox) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    OpenBox();
    Type("王五(42)");
    Settle();

    CPoint p = IconCentre(cmd);
    MouseDown(dlg->GetSafeHwnd(), p.x, p.y);
    Settle();
    EXPECT_EQ(cmd.IconPath(), tree.Path("blue/cmd_pressed.png"));
    EXPECT_FALSE(Shown(EditOf(cmd)));
    EXPECT_EQ(Caption(cmd), "王五(42)");
    MouseUp(dlg->GetSafeHwnd(), p.x, p.y);
    Settle();

    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_COMMAND, &cmd), std::vector<std::string>{"王五(42)"});
    EXPECT_FALSE(Shown(EditOf(cmd)));
    EXPECT_FALSE(IsWindowEnabled(EditOf(cmd)));
    EXPECT_EQ(cmd.IconPath(), tree.Path("blue/cmd_normal.png"));
}

TEST_F(TCmdEditTest, LongTextsArriveWhole) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    for (int length : {4095, 4096, 10000}) {
        SCOPED_TRACE(length);
        // One line, double-byte characters among the ASCII, and one at the very end.
        const size_t size = static_cast<size_t>(length);
        std::string text;
        while (text.size() + 2 < size)
            text += (text.size() % 10 == 0 && text.size() + 4 <= size) ? std::string("中") : std::string(1, 'x');
        text += "中";
        ASSERT_EQ(text.size(), size);
        // A click into the open box with text in it starts a settle too.
        OpenBox();
        cmd.GetEdit()->SetWindowText(text.c_str());
        Click(EditOf(cmd), 5, 5);
        Settle();
        WaitFirstSettle();
        EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd) == std::vector<std::string>{text});

        PressIcon(cmd);
        EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_COMMAND, &cmd) == std::vector<std::string>{text});
        Click(dlg->GetSafeHwnd(), 250, 150);  // leaves the box
        Settle();
    }
}

TEST_F(TCmdEditTest, TextsPostedToNobodyMakeNoCopies) {
    // A copy only a receiver frees must not be made for nobody: the leak checker of the test
    // run sees it otherwise.
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40), false);
    OpenBox();
    Type("abc");
    Settle();
    WaitFirstSettle();
    PressIcon(cmd);
    EXPECT_EQ(Caption(cmd), "abc");
    Click(dlg->GetSafeHwnd(), 250, 150);  // leaves the box
    Settle();

    // An observer that comes later gets what is posted from then on, nothing from before.
    Observe(&cmd);
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());
    OpenBox();
    Type("d");  // replaces the selected caption
    Settle();
    Advance(500);
    PressIcon(cmd);
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd), std::vector<std::string>{"d"});
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_COMMAND, &cmd), std::vector<std::string>{"d"});
}

TEST_F(TCmdEditTest, ACopyPostedToAnObserverThatLeavesBeforeTheDeliveryIsFreed) {
    // The observer is there when the edit makes the copy and gone when it would arrive; the
    // leak checker of the test run sees the copy if nobody frees it.
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    OpenBox();
    Type("abc");
    Settle();
    // What the edit box's settle timer tells the control, without the pump that follows it.
    cmd.OnMessage(TMSG_CMDEDIT_TEXT, 0, reinterpret_cast<LPARAM>(cmd.GetEdit()), cmd.GetEdit());
    cmd.Unadvise(&recorder);
    Settle();
    EXPECT_TRUE(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd).empty());

    // A receiver that stays still gets the copy (and frees it).
    Observe(&cmd);
    cmd.OnMessage(TMSG_CMDEDIT_TEXT, 0, reinterpret_cast<LPARAM>(cmd.GetEdit()), cmd.GetEdit());
    Settle();
    EXPECT_EQ(TakeTexts(TMSG_CMDEDIT_TEXT, &cmd), std::vector<std::string>{"abc"});
}

TEST_F(TCmdEditTest, LeavingTheBoxKeepsTheTypedTextAsCaptionAndTellsTheObservers) {
    ProbeCmdEdit cmd;
    Make(cmd, CRect(10, 10, 210, 40));
    OpenBox();
    Type("abc");
    Settle();
    Click(dlg->GetSafeHwnd(), 250, 150);  // nothing there
    Settle();
    EXPECT_FALSE(Shown(EditOf(cmd)));
    EXPECT_EQ(Caption(cmd), "abc");
    EXPECT_EQ(cmd.GetStatus(), TSTATUS_NORMAL);
    EXPECT_GE(recorder.Count(TMSG_CMDEDIT_LEAVE), 1);
    EXPECT_EQ(recorder.First(TMSG_CMDEDIT_LEAVE)->wParam, 0u);
}

TEST_F(TCmdEditTest, IconHoverFollowsEachControlsOwnPreviousPoint) {
    ProbeCmdEdit a, b;
    Make(a, CRect(10, 10, 210, 40));
    Make(b, CRect(10, 60, 210, 90));
    const std::string normal = tree.Path("blue/cmd_normal.png");
    const std::string hover = tree.Path("blue/cmd_hover.png");

    b.OnMouseMove(0, CPoint(40, 75));
    b.OnMouseMove(0, IconCentre(b));
    EXPECT_EQ(b.IconPath(), hover);
    // Moves over another command edit say nothing about where the cursor was over this one.
    a.OnMouseMove(0, CPoint(40, 25));
    a.OnMouseMove(0, CPoint(50, 25));
    b.OnMouseMove(0, CPoint(40, 75));
    EXPECT_EQ(b.IconPath(), normal);
    EXPECT_EQ(a.IconPath(), normal);

    // Hover over the icon and leaving the control.
    CPoint onIcon = IconCentre(a), onBody(40, 25);
    a.OnMouseHover(0, reinterpret_cast<LONG_PTR>(&onBody));
    EXPECT_EQ(a.IconPath(), normal);
    a.OnMouseHover(0, reinterpret_cast<LONG_PTR>(&onIcon));
    EXPECT_EQ(a.IconPath(), hover);
    a.OnMouseLeave(0, 0);
    EXPECT_EQ(a.IconPath(), normal);
}

TEST_F(TCmdEditTest, BoxFontComesFromTheCaptionFont) {
    struct Case {
        int size, bold;
        LONG height, weight;
    };
    for (const Case& c : {Case{12, 0, 16, FW_NORMAL}, Case{9, 1, 12, FW_BOLD}}) {
        SCOPED_TRACE(c.size);
        ProbeCmdEdit cmd;
        TFont font = FontOf(cmd);
        font.size = c.size;
        font.bold = c.bold;
        std::strcpy(font.face, "黑体");
        cmd.SelectFont(&font);
        Make(cmd, CRect(10, 10, 210, 40));
        auto hfont = reinterpret_cast<HFONT>(SendMessageA(EditOf(cmd), WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        ASSERT_NE(GetObjectA(hfont, sizeof(lf), &lf), 0);
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_STREQ(lf.lfFaceName, "黑体");
        EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    }
    // An edit made without a font record.
    CEditEx plain;
    ASSERT_TRUE(plain.Create(WS_CHILD, CRect(0, 0, 50, 20), dlg.get(), 4002));
    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(reinterpret_cast<HFONT>(plain.SendMessage(WM_GETFONT)), sizeof(lf), &lf), 0);
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
}

}  // namespace
}  // namespace veneer

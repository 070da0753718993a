#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "palbook/friend_panel.h"
#include "palbook/login_database.h"
#include "palbook/mask_status.h"
#include "palbook/tests/client_fixture.h"
#include "palbook/tests/udp_listener.h"
#include "platform/ui/input.h"

namespace palbook {
namespace {

using testing::PalbookClientTest;

// Gives a rectangle as "left,top,right,bottom", so the last two numbers are edges; the numbers
// after SetPanelPos are a width and a height instead.
std::string Rect(const CRect& rc) { return RecordingPanel::Rect(RECT{rc.left, rc.top, rc.right, rc.bottom}); }

using MainWindowTest = PalbookClientTest;

TEST_F(MainWindowTest, TheHeaderAndButtonsComeFromTheClientLayout) {
    TDlgZOVA& w = Window();
    EXPECT_EQ(w.TitleText(), "企业通讯(" + std::to_string(a) + ")");
    EXPECT_EQ(w.StatusName(), "用户状态");  // until presence reports the status
    // rfind with position 0 is a starts-with test: the text after the label is left open.
    EXPECT_EQ(w.IndustryText().rfind("我的行业：", 0), 0u);
    // Both buttons are 43 wide and are placed from the right edge: 300 - 43 = 257 for close, 257 -
    // 43 = 214 for minimise.
    EXPECT_EQ(Rect(w.MinimizeButton().GetRect()), "214,0,257,21");
    EXPECT_EQ(Rect(w.CloseButton().GetRect()), "257,0,300,21");
    EXPECT_EQ(Rect(w.TopMask().GetRect()), "0,0,1600,111");
    EXPECT_EQ(Rect(w.BottomMask().GetRect()), "0,488,1600,530");
    // Fills the gap between the other two masks: from the top mask's lower edge at 111 to the
    // bottom mask's upper edge at 488.
    EXPECT_EQ(Rect(w.MiddleMask().GetRect()), "0,111,1200,488");
    // The bottom buttons start 34 above the bottom; the search edit reaches the right edge.
    EXPECT_EQ(w.HistoryButton().GetRect().top, 496);
    EXPECT_EQ(w.FindButton().GetRect().top, 496);
    EXPECT_EQ(w.SearchEdit().GetRect().right, 300);
}

TEST_F(MainWindowTest, TheLayoutFollowsTheWidthAndIgnoresMinimising) {
    TDlgZOVA& w = Window();
    // 100 wider and 70 higher than the initial 300 x 530, so right-aligned edges move by 100 and
    // bottom-aligned ones by 70.
    w.MoveWindow(0, 0, 400, 600, TRUE);
    platform::ui::PumpPending();
    EXPECT_EQ(Rect(w.MinimizeButton().GetRect()), "314,0,357,21");
    EXPECT_EQ(Rect(w.CloseButton().GetRect()), "357,0,400,21");
    EXPECT_EQ(Rect(w.BottomMask().GetRect()), "0,558,1600,600");
    EXPECT_EQ(w.FindButton().GetRect().bottom, 595);  // 5 above the bottom
    EXPECT_EQ(w.SearchEdit().GetRect().right, 400);
    // Searches from the newest call backwards, because other calls such as RepaintPanel may follow
    // the last placement.
    auto lastPlace = [&] {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("SetPanelPos", 0) == 0) return *it;
        return std::string();
    };
    // The panel takes the width less 2 and the height less 151: 400 - 2 = 398 and 600 - 151 = 449.
    EXPECT_EQ(lastPlace(), "SetPanelPos 1,111,398,449");
    EXPECT_EQ(calls.back(), "RepaintPanel");  // the panel paints before the window
    // Minimising must not run the layout with the minimised size, so the close button and the
    // panel keep the places they had at 400 x 600.
    w.ShowWindow(SW_MINIMIZE);
    platform::ui::PumpPending();
    EXPECT_EQ(Rect(w.CloseButton().GetRect()), "357,0,400,21");
    EXPECT_EQ(lastPlace(), "SetPanelPos 1,111,398,449");
}

TEST_F(MainWindowTest, TheCaptionAreasDragTheWindow) {
    TDlgZOVA& w = Window();
    struct Case {
        int x, y;
        bool caption;
    };
    // WM_NCHITTEST carries screen coordinates, while the cases are written in client coordinates;
    // the origin converts between them.
    CPoint origin(0, 0);
    w.ClientToScreen(&origin);
    // The point 250,10 lies on the minimise button, which spans 214 to 257, so it must not count
    // as caption.
    for (const Case& c : std::vector<Case>{{20, 10, true}, {250, 10, false}, {60, 50, true}, {40, 50, false}, {60, 95, false}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Cleared for each case, since the check below also expects the onhidelist command to be
        // absent where the hit is no caption.
        parts.lines.clear();
        const LRESULT hit = w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(origin.x + c.x, origin.y + c.y));
        EXPECT_EQ(hit == HTCAPTION, c.caption);
        EXPECT_EQ(parts.Has("presence onhidelist (null)"), c.caption);
    }
}

TEST_F(MainWindowTest, TheChildrenAreMadeInTurnAndReleasedPresenceFirst) {
    const std::vector<std::string> made(parts.lines.begin(), parts.lines.begin() + 11);
    std::vector<std::string> expected = {"create presence", "advise presence", "presence onposition 122;67"};
    ASSERT_GE(parts.lines.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 3), expected);
    // Only the start is compared; the value that follows is not fixed by the test.
    EXPECT_EQ(made[3].rfind("presence set parentbg ", 0), 0u);
    EXPECT_EQ(made[4], "presence transparent ");
    EXPECT_EQ(made[5], "presence setstatus -1");  // nothing stored for the account yet
    expected = {"create palaver", "palaver set theme blue", "palaver set lang chs", "advise palaver",
                "palaver creatembservice (null)"};
    EXPECT_EQ(std::vector<std::string>(made.begin() + 6, made.end()), expected);

    // Destroying the plugin appends the release lines to the same log that holds the creation
    // lines.
    plugin.reset();
    const size_t presence = parts.IndexOf("release presence"), palaver = parts.IndexOf("release palaver");
    // A missing line would give an index past the end. Once palaver's release is known to be
    // found, the chain of comparisons below proves that the three earlier lines were found too.
    ASSERT_LT(palaver, parts.lines.size());
    EXPECT_LT(parts.IndexOf("unadvise presence"), presence);
    EXPECT_LT(presence, parts.IndexOf("unadvise palaver"));
    EXPECT_LT(parts.IndexOf("unadvise palaver"), palaver);
}

// presence reports the chosen status: shown, stored for the account, told to online friends.
TEST_F(MainWindowTest, TheChosenStatusIsShownStoredAndToldToOnlineFriends) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    // The status goes to online friends only, so the window must have heard that Bert is online
    // before the status is chosen.
    ASSERT_TRUE(Heard("list 11027 " + std::to_string(b) + " 0"));
    wirelink::testing::EventRecorder bertHears(*bert);
    // The text is passed as a pointer inside the WPARAM: the status number, a semicolon, then the
    // name to show. The test does not free it after the call.
    char* text = new char[1024];
    std::strcpy(text, "3;忙碌");
    TDlgZOVA::ChildNotifyProc(332800, reinterpret_cast<WPARAM>(text), 0, Window().Presence(), &Window());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().OwnMaskStatus() == 3; }));
    EXPECT_EQ(Window().StatusName(), "忙碌");
    // A fresh TLoginDatabase reads the value, which shows that it reached the file and not just
    // the window's memory.
    EXPECT_EQ(TLoginDatabase().ReadStoredMaskStatus(a), 3);
    // Other events may reach Bert as well, so the wait picks out a chat whose content is a mask
    // answer.
    auto told = bertHears.WaitFor([](const wirelink::testing::EventRecorder::Event& e) {
        return e.type == TNW_EVENT_CHAT && TPChat(e.Field("content").c_str()).GetType() == kMaskAnswer;
    });
    int status = -1;
    ASSERT_TRUE(ParseMaskStatus(told.Field("content"), &status));
    EXPECT_EQ(status, 3);
}

TEST_F(MainWindowTest, ChildNotificationsOutsideTheTableChangeNothing) {
    // The log already holds the creation lines, so its length is compared instead of expecting it
    // to be empty.
    const size_t logged = parts.lines.size();
    for (UINT message : {611331u, 336901u, 5125u})
        TDlgZOVA::ChildNotifyProc(message, static_cast<WPARAM>(b), 0, Window().Palaver(), &Window());
    // Without pumping, a message wrongly posted by one of the three codes would still be in the
    // queue and go unnoticed.
    platform::ui::PumpPending();
    EXPECT_EQ(parts.lines.size(), logged);
    EXPECT_TRUE(plugin->toHost.empty());
    EXPECT_EQ(Window().PendingCount(), 0u);
}

// The hand-over, end to end: B's chats reach palaver at once, held ones wait until the chat
// is opened and are then handed over in arrival order.
TEST_F(MainWindowTest, HeldChatsWaitForTheOpenedChatAndGoOverInOrder) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_NE(cora, nullptr);
    SendText(*bert, a, ChatBody("你好"));
    // The first chat is awaited before the held ones are sent, so exactly one hand-over is in the
    // log when they arrive.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !parts.Starting("palaver promsgchatcome ").empty(); }));
    const std::string now = parts.Starting("palaver promsgchatcome ")[0];
    EXPECT_EQ(now.rfind("palaver promsgchatcome " + std::to_string(b) + "|", 0), 0u);
    EXPECT_NE(now.find(ChatBody("你好")), std::string::npos);

    SendText(*bert, a, ChatBody("first", 8));
    // Cora's chat comes between Bert's two, so the hand-over has to pick by sender and still keep
    // the order of arrival.
    SendText(*cora, a, ChatBody("other", 8));
    SendText(*bert, a, ChatBody("second", 8));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().PendingCount() == 3; }));
    EXPECT_EQ(parts.Starting("palaver promsgchatcome ").size(), 1u);
    EXPECT_TRUE(parts.Has("notifier add " + std::to_string(b)));
    EXPECT_TRUE(ToHost(TMSG_PENDING_ADDED, static_cast<WPARAM>(b), reinterpret_cast<LPARAM>(&Window())));

    // Drops the chat handed over at once; the three palaver lines counted below then belong to the
    // opening alone.
    parts.lines.clear();
    plugin->Panel()->PostMsg(TMSG_FRD_DBLCLK, static_cast<WPARAM>(b), 0);
    ASSERT_TRUE(ToHost(TMSG_CHAT_SHOWN, static_cast<WPARAM>(b), 0));
    const std::vector<std::string> handed = parts.Starting("palaver ");
    ASSERT_EQ(handed.size(), 3u);
    // The chat must be shown before its messages follow.
    EXPECT_EQ(handed[0], "palaver promsgshowmbChat " + std::to_string(b) + ",0,0");
    EXPECT_NE(handed[1].find("first"), std::string::npos);
    EXPECT_NE(handed[2].find("second"), std::string::npos);
    EXPECT_TRUE(parts.Has("notifier remove " + std::to_string(b)));
    EXPECT_TRUE(Heard("GetFriendStatus " + std::to_string(b)));
    // Three were held and Bert's two are gone, which leaves Cora's one.
    EXPECT_EQ(Window().PendingCount(), 1u);
    EXPECT_EQ(Window().PendingOf(c), 1u);
}

TEST_F(MainWindowTest, AMarkerHandsNothingOverAndTheOwnRowShowsTheOwnDetails) {
    // This code leaves a pending entry for B that has no message text; the host is told of it as
    // well.
    TDlgZOVA::ChildNotifyProc(590853, static_cast<WPARAM>(b), 0, Window().Palaver(), &Window());
    ASSERT_TRUE(ToHost(590853, static_cast<WPARAM>(b), 0));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().PendingOf(b) == 1; }));
    parts.lines.clear();
    Window().PostMessage(WM_ZOVA_OPEN_CHAT, 0, b);
    ASSERT_TRUE(ToHost(TMSG_CHAT_SHOWN, static_cast<WPARAM>(b), 0));
    EXPECT_TRUE(parts.Starting("palaver promsgchatcome").empty());
    // Opening the chat uses up the marker although nothing was handed to palaver.
    EXPECT_EQ(Window().PendingCount(), 0u);

    parts.lines.clear();
    // The account's own id opens the details window, and palaver gets no command.
    Window().PostMessage(WM_ZOVA_OPEN_CHAT, 0, a);
    ASSERT_TRUE(Logged("details show " + std::to_string(SW_SHOW)));
    EXPECT_TRUE(parts.Has("details open " + std::to_string(a) + " 安娜的资料"));
    EXPECT_TRUE(parts.Starting("palaver").empty());
}

// The host's show request places the notifier; its release hides it on the second tick of
// the 500 ms timer unless the pointer is over it.
TEST_F(MainWindowTest, TheNotifierShowsOnRequestAndHidesOnTheSecondTick) {
    TDlgZOVA::ChildNotifyProc(590853, static_cast<WPARAM>(b), 0, Window().Palaver(), &Window());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().PendingCount() == 1; }));
    // The notifier's lower edge is the top of the taskbar, 1024 - 40 = 984. With y at 1000 the
    // pointer is below it and cannot hold the notifier open.
    SetCursorPos(1250, 1000);
    Window().PostMessage(WM_ZOVA_APMCALL_SHOW, 0, 0);  // the host's code 328721
    // The headless screen: 1280 x 1024 with a 40-pixel taskbar at the bottom.
    ASSERT_TRUE(Logged("notifier show 1032,878,1262,984"));

    // Moves the test clock one timer period at a time and pumps after each step, so the ticks are
    // handled singly and no real time passes.
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            display.clock.Advance(kNotifierHideMs);
            platform::ui::PumpPending();
        }
    };
    Window().PostMessage(WM_ZOVA_APMCALL_HIDE, 0, 0);
    platform::ui::PumpPending();
    // The hide request only starts the timer; the notifier itself goes later, on a tick.
    ASSERT_TRUE(Window().HideTimerRunning());
    ticks(1);
    EXPECT_FALSE(parts.Has("notifier hide"));
    ticks(1);
    EXPECT_TRUE(parts.Has("notifier hide"));
    EXPECT_FALSE(Window().HideTimerRunning());

    // Afterwards the first tick hides; the pointer over the notifier keeps it.
    parts.lines.clear();
    // The LPARAM names the window the pointer entered, by its Sender pointer.
    Window().PostMessage(WM_ZOVA_POPUP_ENTER, 0, reinterpret_cast<LPARAM>(Window().Notifier()->Sender()));
    Window().PostMessage(WM_ZOVA_APMCALL_HIDE, 0, 0);
    platform::ui::PumpPending();
    // One tick more than the two that were enough to hide it above.
    ticks(3);
    EXPECT_FALSE(parts.Has("notifier hide"));
    Window().PostMessage(WM_ZOVA_POPUP_LEAVE, 0, reinterpret_cast<LPARAM>(Window().Notifier()->Sender()));
    Window().PostMessage(WM_ZOVA_APMCALL_HIDE, 0, 0);
    platform::ui::PumpPending();
    ticks(1);
    EXPECT_FALSE(parts.Has("notifier hide"));  // the counter started again while hovered
    ticks(1);
    EXPECT_TRUE(parts.Has("notifier hide"));
}

// palaver's capture button and a child's end of the capture reach the watchdog's port.
TEST_F(MainWindowTest, TheCaptureCommandsGoToTheConfiguredPort) {
    testing::Listener watchdog;
    ASSERT_NE(watchdog.Port(), 0);
    // The port is taken from the configuration, so it has to be set before the first capture
    // command.
    UseConfigService("<scrnshot_port>" + std::to_string(watchdog.Port()) + "</scrnshot_port>");
    TDlgZOVA::ChildNotifyProc(611329, 0, 0, Window().Palaver(), &Window());
    platform::ui::PumpPending();
    // The datagram includes the closing zero: 12 characters and the zero make 13. The explicit
    // length keeps std::string from stopping short of it.
    EXPECT_EQ(watchdog.Receive(), std::string("ctrl_shift_a\0", 13));
    TDlgZOVA::ChildNotifyProc(611330, 0, 0, Window().Presence(), &Window());
    platform::ui::PumpPending();
    EXPECT_EQ(watchdog.Receive(), std::string("esc\0", 4));
}

}  // namespace
}  // namespace palbook

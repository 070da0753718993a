/*
 * Checks what the notifier lists and what it tells its observer, first alone and then inside the
 * main window. NotifierTest creates a TDlgNtf itself and advises a recorder on it; each test acts
 * on the window, then calls Heard, which settles the queue, turns the recorded notes into short
 * strings and empties the recorder for the next step. NotifierInWindowTest builds a whole plugin
 * with the real notifier, so messages from signed-in buddies reach the list through the main
 * window.
 */
#include "palbook/history/notifier.h"

#include <gtest/gtest.h>

#include "palbook/history/history_rules.h"
#include "palbook/history/testing/history_fixture.h"
#include "palbook/main_window.h"
#include "palbook/plugin.h"
#include "palbook/tests/recording.h"
#include "platform/ui/headless.h"
#include "veneer/testing/press.h"

namespace palbook::history {
namespace {

using Note = corekit::testing::NotificationRecorder::Note;

class NotifierTest : public testing::SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        RegisterNotifierTemplate(nullptr);
        ntf = std::make_unique<TDlgNtf>();
        ASSERT_TRUE(ntf->Create(IDD_DLG_NTF, nullptr));
        ntf->ShowWindow(SW_SHOW);
        ntf->Self()->Advise(&recorder);
        Settle();
    }
    void TearDown() override {
        // The notifier goes first, while what the base fixture set up still stands.
        ntf.reset();
        SignedInTest::TearDown();
    }
    // The notifier's messages since the last call, as "name:wParam".
    std::vector<std::string> Heard() {
        // Settling comes first so that notes still on their way are counted with the step that
        // caused them.
        Settle();
        std::vector<std::string> out;
        for (const Note& n : recorder.notes) {
            const char* name = n.message == TMSG_PENDING_CLEARED   ? "cleared"
                               : n.message == TMSG_PENDING_OPEN    ? "open"
                               : n.message == TMSG_PENDING_IGNORED ? "ignored"
                               : n.message == TMSG_POPUP_ENTER     ? "enter"
                               : n.message == TMSG_POPUP_LEAVE     ? "leave"
                                                                   : nullptr;
            // Notes of other kinds are skipped, so the expected lists name just these five.
            if (!name) continue;
            EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(ntf->Self()));
            out.push_back(std::string(name) + ":" + std::to_string(n.wParam));
        }
        recorder.notes.clear();
        return out;
    }
    std::string Id(int id) { return std::to_string(id); }

    corekit::testing::NotificationRecorder recorder;
    std::unique_ptr<TDlgNtf> ntf;
};

TEST_F(NotifierTest, MessagesOfOneFriendMakeOneLineAndNamesKeepTheirSpaces) {
    for (int i = 0; i < 3; ++i) ntf->AddPending(b);
    EXPECT_EQ(std::string(ntf->LineOf(b)), " (3条) " + Id(b) + "(伯特)");
    EXPECT_EQ(std::string(ntf->Caption()), "待处理消息：(1)人");
    // The count is of friends, not messages: three messages from one friend give 1.
    EXPECT_EQ(ntf->GetPendingCount(), 1);

    ntf->AddPending(c);
    ntf->AddPending(c);
    ntf->AddPending(c);
    EXPECT_EQ(std::string(ntf->LineOf(c)), " (3条) " + Id(c) + "(Cora Lee)");
    EXPECT_EQ(std::string(ntf->Caption()), "待处理消息：(2)人");
    EXPECT_GT(ntf->GetListHeight(), 0);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(NotifierTest, RemovingAndClearingPostWhatLeftTheList) {
    ntf->AddPending(b);
    ntf->RemovePending(9999);  // not listed: nothing changes
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(ntf->GetPendingCount(), 1);

    ntf->RemovePending(b);
    // The removed friend was the last one listed, so its "ignored" is followed by "cleared".
    EXPECT_EQ(Heard(), (std::vector<std::string>{"ignored:" + Id(b), "cleared:0"}));
    EXPECT_EQ(std::string(ntf->Caption()), "待处理消息：(0)人");

    ntf->RemovePending(9999);  // the list is empty: it still says so
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cleared:0"}));

    // Ignoring all with nothing listed posts no "ignored", just the closing "cleared".
    ASSERT_TRUE(veneer::testing::Press(ntf->IgnoreAllLink()));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cleared:0"}));
}

TEST_F(NotifierTest, OpenAllPostsClearedThenEveryOpenByIdThenTheIgnores) {
    // The larger id goes in first, so the expected 5 before 12 shows id order rather than order of
    // arrival.
    ntf->AddPending(12);
    ntf->AddPending(5);
    Heard();
    ASSERT_TRUE(veneer::testing::Press(ntf->OpenAllLink()));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cleared:0", "open:5", "open:12", "ignored:5", "ignored:12"}));
    EXPECT_EQ(ntf->GetPendingCount(), 0);
}

TEST_F(NotifierTest, ClickingAFriendOpensItsChatAndDropsIt) {
    ntf->AddPending(b);
    veneer::TCtrl* line = ntf->List().GetTCtrl(b);
    ASSERT_NE(line, nullptr);
    const CRect rc = line->GetRect();
    platform::ui::headless::Click(ntf->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    Advance(200);
    // A single click tells "open" first and "cleared" last, the reverse of opening all, where
    // "cleared" leads.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"open:" + Id(b), "ignored:" + Id(b), "cleared:0"}));
    EXPECT_EQ(ntf->GetPendingCount(), 0);
}

TEST_F(NotifierTest, LeavingIsToldOnlyWhenTheOnceASecondTestFindsTheCursorOutside) {
    CRect window;
    ntf->GetWindowRect(&window);
    // The cursor is really put inside the window, because the later test looks at its position and
    // not just at the mouse messages.
    platform::ui::headless::MoveMouseScreen({window.left + 50, window.top + 50});
    ntf->SendMessage(WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"enter:0"}));

    ntf->SendMessage(WM_MOUSELEAVE, 0, 0);
    Advance(1000);  // the cursor is still inside
    EXPECT_TRUE(Heard().empty());
    platform::ui::headless::MoveMouseScreen({window.right + 40, window.bottom + 40});
    // Moving out posts nothing by itself: the previous test came at 1000, so the next is due at
    // 2000, and 999 is still one short.
    Advance(999);
    EXPECT_TRUE(Heard().empty());
    Advance(1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"leave:0"}));
    Advance(3000);  // once
    EXPECT_TRUE(Heard().empty());
}

// The main window with the real notifier and recording everything else.
class RealNotifierParts : public RecordingParts {
public:
    using RecordingParts::RecordingParts;
    // The qualified call goes straight to the TPalbookParts version, past whatever RecordingParts
    // would make.
    std::unique_ptr<palbook::TDlgNtf> MakeNotifier() override { return TPalbookParts::MakeNotifier(); }
};

class NotifierInWindowTest : public palbook::testing::PalbookClientTest {
protected:
    // The test builds its own window with other parts, so none is made at the start.
    bool MakeAtStart() override { return false; }
};

TEST_F(NotifierInWindowTest, HeldMessagesListBothFriendsAndOpeningOneChatRemovesItsLine) {
    plugin = nullptr;
    auto window = std::make_unique<TPalbookPlugin>(&handle, std::make_unique<RecordingPanel>(&calls), true,
                                                   std::make_unique<RealNotifierParts>(&parts));
    auto bert = bed.SignIn("bert", "pw-bert");
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_TRUE(bert && cora);
    TDlgZOVA& main = window->MainWindow();
    auto* part = dynamic_cast<NotifierPart*>(main.Notifier());
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->HasWindow());
    EXPECT_FALSE(part->Window()->IsWindowVisible());

    SendText(*bert, a, ChatBody("first", 8));
    SendText(*cora, a, ChatBody("other", 8));
    SendText(*bert, a, ChatBody("second", 8));
    // The main window counts the three messages held, while the notifier below counts the two
    // friends who sent them.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return main.PendingCount() == 3; }));
    EXPECT_EQ(part->GetPendingCount(), 2);
    EXPECT_EQ(std::string(part->Window()->LineOf(b)), " (2条) " + std::to_string(b) + "(伯特)");
    // Not a friend: the user record has no name for it.
    EXPECT_EQ(std::string(part->Window()->LineOf(c)), " (1条) " + std::to_string(c) + "()");

    main.PlaceNotifier();
    ASSERT_TRUE(part->Window()->IsWindowVisible());
    CRect placed;
    part->Window()->GetWindowRect(&placed);
    EXPECT_EQ(placed.Width(), 230);
    // The height is the list plus 70, at most 300: a list of 100 gives 170, one of 250 gives 300
    // rather than 320.
    EXPECT_EQ(placed.Height(), std::min(part->GetListHeight() + 70, 300));

    // The message is posted, so the line goes only once the queue is pumped.
    main.PostMessage(WM_ZOVA_OPEN_CHAT, 0, b);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return part->GetPendingCount() == 1; }));
    EXPECT_TRUE(std::string(part->Window()->LineOf(b)).empty());
    EXPECT_FALSE(std::string(part->Window()->LineOf(c)).empty());
    // Left to scope end, the window would outlive both buddies, which are declared after it; the
    // reset ends it while they are still signed in.
    window.reset();
}

}  // namespace
}  // namespace palbook::history

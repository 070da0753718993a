/*
 * Drives the find dialog through its real window, with a recording link in place of the service.
 * Commands go to the window, the queries and messages they cause land in a shared log, and replies
 * are handed back through OnQueryReply to fill the list. A second window acts as the parent and
 * notes the add requests it receives. The tests clear the log before the step they examine, so its
 * content can be compared as a whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/testing/colour_answer.h"
#include "palbook/main_window.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/listview.h"
#include "veneer/testing/tdialog_fixture.h"

namespace palbook {
namespace {

// Kept apart from the link because the dialog takes ownership of the link; the test goes on
// reading the calls here.
struct FindLog {
    std::vector<std::string> calls;
};

// Writes each query as kind, key, offset, count and online: "query 3 0 10 11 0" is kind 3 with key
// 0, from offset 10, eleven users, online or not. Messages to the user go into the same list, so
// their order relative to the queries is tested too.
class RecordingFindLink : public FindLink {
public:
    explicit RecordingFindLink(FindLog* log) : log_(log) {}
    void Query(const FindQuery& q) override {
        log_->calls.push_back("query " + std::to_string(q.kind) + " " + (q.kind == 1 ? q.textKey : std::to_string(q.numberKey)) + " " +
                              std::to_string(q.offset) + " " + std::to_string(q.count) + " " + std::to_string(q.online));
    }
    // Group 0 gives the industries and an industry's id gives its sub-classes. The entry with an
    // empty name and the industry without sub-classes are there for the edge cases at the end of
    // the mode test.
    std::vector<std::pair<int, std::string>> Classes(int group) override {
        if (group == 0) return {{30, "机械#1"}, {31, ""}, {40, "电子"}};
        if (group == 30) return {{301, "轴承"}, {302, "阀门"}};
        return {};  // 电子 has no sub-classes
    }
    void Say(const char* text, CWnd*) override { log_->calls.push_back(std::string("say ") + text); }

private:
    FindLog* log_;
};

// The dialog's parent in these tests. It notes the user id carried in wParam and still hands the
// message on to CWnd.
class NotifyWindow : public CWnd {
public:
    NotifyWindow() { CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr); }
    std::vector<WPARAM> adds;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ZOVA_ADD_FRIEND) adds.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Unlike a fixed first id, the parameter lets a second page continue where the first ended. The
// total does not follow the number of users.
std::string Reply(int first, int users) {
    std::string doc = "<r><row><userinfo offset=\"0\" ret=\"1\" total=\"40\">";
    for (int i = 0; i < users; ++i)
        doc += "<user userid=\"" + std::to_string(first + i) + "\" companyname=\"c\" product=\"p\"/>";
    return doc + "</userinfo></row></r>";
}

class FindContactsTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
        dialog = std::make_unique<FindContactsDialog>(std::make_unique<RecordingFindLink>(&log));
        dialog->SetParent(&main);
        // Without a window the pointer fetched next would be of no use, so the set-up stops here.
        ASSERT_TRUE(dialog->HasWindow());
        window = dialog->FindWindow();
    }
    // CheckDlgButton changes the mark but sends no notification. The command a click would cause
    // is therefore sent by hand, so that the window reacts to the new mode.
    void Choose(int mode) {
        ::CheckDlgButton(window->m_hWnd, IDC_FIND_MODE[mode], BST_CHECKED);
        window->SendMessage(WM_COMMAND, IDC_FIND_MODE[mode], 0);
    }
    bool Enabled(int id) { return window->GetDlgItem(id)->IsWindowEnabled(); }

    // Members are destroyed in reverse order: the dialog goes before the parent window and the log
    // that it and its link point to. The window pointer is borrowed from the dialog and must not
    // be deleted.
    FindLog log;
    NotifyWindow main;
    std::unique_ptr<FindContactsDialog> dialog;
    TDlgFindFrdWnd* window = nullptr;
};

// The number and keyword edits and the statics are drawn in black.
TEST_F(FindContactsTest, EditsAndStaticsAreBlack) {
    // Windows sends WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT for a disabled edit. These edits
    // are enabled and disabled by the mode, so both messages have to give black.
    for (int id : {IDC_FIND_NUMBER, IDC_FIND_KEYWORD})
        for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
            const testing::ColourAnswer answer = testing::AskColours(*window, id, message);
            EXPECT_EQ(answer.text, RGB(0, 0, 0)) << id << " " << message;
        }
}

TEST_F(FindContactsTest, EachModeEnablesItsControlsAndSendsItsQuery) {
    struct Case {
        int mode;
        std::vector<int> enabled;
        const char* sent;
    };
    // The test picks no industry, yet mode 2 sends 301, the first sub-class of the first industry,
    // so the first entries are preselected. Just the keyword mode's online box is ticked, so modes
    // 2 and 3 send online 0: each mode reads its own box.
    const std::vector<Case> cases = {
        {0, {IDC_FIND_NUMBER}, "query 0 20002 0 0 0"},
        {1, {IDC_FIND_KEYWORD, IDC_FIND_ONLINE[0]}, "query 1 机械 0 11 1"},
        {2, {IDC_FIND_ONLINE[1], IDC_FIND_INDUSTRY, IDC_FIND_SUBCLASS}, "query 2 301 0 11 0"},
        {3, {IDC_FIND_ONLINE[2]}, "query 3 0 0 11 0"},
    };
    dialog->PrefillNumber(20002);
    window->SetDlgItemText(IDC_FIND_KEYWORD, "机械");
    ::CheckDlgButton(window->m_hWnd, IDC_FIND_ONLINE[0], BST_CHECKED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Choose(c.mode);
        // Goes through the controls of every mode, so one left enabled from the previous mode
        // fails as well as one not enabled.
        for (int id : {IDC_FIND_NUMBER, IDC_FIND_KEYWORD, IDC_FIND_ONLINE[0], IDC_FIND_ONLINE[1], IDC_FIND_ONLINE[2], IDC_FIND_INDUSTRY,
                       IDC_FIND_SUBCLASS})
            EXPECT_EQ(Enabled(id), std::count(c.enabled.begin(), c.enabled.end(), id) > 0) << id;
        log.calls.clear();
        window->SendMessage(WM_COMMAND, IDC_FIND_SEARCH, 0);
        EXPECT_EQ(log.calls, std::vector<std::string>{c.sent});
    }
    // An industry without sub-classes sends -1; the empty class name is no class.
    const HWND industry = window->GetDlgItem(IDC_FIND_INDUSTRY)->m_hWnd;
    // Classes gives three industries, but the one with the empty name is left out, which makes 电子
    // entry 1.
    EXPECT_EQ(::SendMessageA(industry, CB_GETCOUNT, 0, 0), 2);
    ::SendMessageA(industry, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification is sent by hand to have the
    // sub-classes follow the new industry.
    window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIND_INDUSTRY, CBN_SELCHANGE), 0);
    // The loop above ended in mode 3.
    Choose(2);
    log.calls.clear();
    window->SendMessage(WM_COMMAND, IDC_FIND_SEARCH, 0);
    EXPECT_EQ(log.calls, std::vector<std::string>{"query 2 -1 0 11 0"});
}

TEST_F(FindContactsTest, PagesThroughTheAnswers) {
    Choose(3);
    window->Search();
    // Eleven users, 20001 to 20011: the last is not shown but allows Next. The list then runs from
    // 20010 at the top down to 20001.
    dialog->OnQueryReply(Reply(20001, 11));
    std::vector<std::string> firstPage;
    for (int id = 20010; id >= 20001; --id) firstPage.push_back(std::to_string(id));
    EXPECT_EQ(window->Rows(), firstPage);
    log.calls.clear();
    window->Next();
    // Ten users without an eleventh make this the last page, so the second Next gives a message
    // instead of a query, and Previous goes from offset 10 back to 0.
    dialog->OnQueryReply(Reply(20011, 10));
    EXPECT_EQ(window->Rows().size(), 10u);
    window->Next();
    window->Previous();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"query 3 0 10 11 0", "say 已经是最后一页", "query 3 0 0 11 0"}));
    // An answer that does not parse leaves the list; one without rows empties it.
    dialog->OnQueryReply("<r><row>");
    // These are still the rows of the second page, as the query sent by Previous has not been
    // answered.
    EXPECT_EQ(window->Rows().size(), 10u);
    dialog->OnQueryReply("<r/>");
    EXPECT_TRUE(window->Rows().empty());
}

TEST_F(FindContactsTest, DetailsAndAddNeedAChosenUser) {
    window->Details();
    window->Add();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"say 请选择一个用户！", "say 请选择一个用户！"}));
    // Shown in reverse, the rows are 20007, 20006 and 20005, so item 1, selected below, is user
    // 20006.
    dialog->OnQueryReply(Reply(20005, 3));
    CWnd* list = window->GetDlgItem(IDC_FIND_LIST);
    LVITEMA state{};
    // stateMask names the bits to change; without it the selected bit in state would be ignored.
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    ::SendMessageA(list->m_hWnd, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    // Drops what was noted during set-up, so that a match found below comes from Details or Add.
    recorder.notes.clear();
    Observe(window);
    window->Details();
    window->Add();
    Settle();
    EXPECT_EQ(main.adds, std::vector<WPARAM>{20006});
    bool asked = false;
    // Other notes may be recorded too; one with the right message and id is enough.
    for (const auto& note : recorder.notes) asked |= note.message == TMSG_SHOW_USERINFO && note.wParam == 20006;
    EXPECT_TRUE(asked);
}

// The skin draws the boxes' captions beside the native boxes, level with them (their glyphs
// start below the top of their place).
TEST_F(FindContactsTest, CaptionsStandBesideTheBoxes) {
    const char* modes[4] = {"按Lumora号查找", "按关键字查找", "按行业查找", "查找所有"};
    const int modeTop[4] = {37, 77, 125, 172};
    for (int mode = 0; mode < 4; ++mode) {
        CString text;
        window->ModeCaption(mode).GetText(text);
        EXPECT_STREQ(text, modes[mode]);
        EXPECT_EQ(window->ModeCaption(mode).GetRect(), CRect(60, modeTop[mode], 160, modeTop[mode] + 15)) << mode;
    }
    for (int i = 0; i < 3; ++i) {
        CString text;
        window->OnlineCaption(i).GetText(text);
        EXPECT_STREQ(text, "在线");
        // Number search has no online box, so caption i belongs to mode i + 1: the first stands at
        // top 77, level with the keyword mode, and ends at 92.
        EXPECT_EQ(window->OnlineCaption(i).GetRect(), CRect(205, modeTop[i + 1], 250, modeTop[i + 1] + 15)) << i;
    }
}

}  // namespace
}  // namespace palbook

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/testing/colour_answer.h"
#include "palbook/main_window.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

// The service as the dialog sees it: a friend count, records that arrive when the test says,
// and every call written down.
struct ServiceLog {
    size_t friends = 3;
    bool known = false;  // whether the asker's record is there
    std::vector<std::string> calls;
};

class RecordingLink : public FriendRequestLink {
public:
    explicit RecordingLink(ServiceLog* log) : log_(log) {}
    size_t FriendCount() override { return log_->friends; }
    void AskDetails(int id) override { log_->calls.push_back("ask " + std::to_string(id)); }
    bool ReadDetails(int, std::string* name, std::string* email) override {
        if (!log_->known) return false;
        *name = "科拉";
        *email = "cora@example.com";
        return true;
    }
    bool Accept(int id, int no) override {
        log_->calls.push_back("accept " + std::to_string(id) + " " + std::to_string(no));
        return true;
    }
    void Refuse(int id) override { log_->calls.push_back("refuse " + std::to_string(id)); }

private:
    ServiceLog* log_;
};

// The main window's stand-in: it records the answers it is posted.
class AnswerWindow : public CWnd {
public:
    AnswerWindow() { CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 300, 530, nullptr, nullptr); }
    std::vector<LPARAM> answers;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_FRDREQUEST_DONE) answers.push_back(lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class FriendRequestTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
    }
    std::unique_ptr<FriendRequestDialog> Open(int requestNo = 9) {
        auto dialog = std::make_unique<FriendRequestDialog>(std::make_unique<RecordingLink>(&service));
        dialog->SetParent(&main);
        dialog->Open(20003, "加个好友", requestNo);
        Settle();
        return dialog;
    }
    ServiceLog service;
    AnswerWindow main;
};

// The request shows at once with the id and the message; the name and e-mail follow the
// details, and without them the dialog stops waiting after a while.
TEST_F(FriendRequestTest, ShowsAtOnceAndFillsInTheAskerLater) {
    auto dialog = Open();
    ASSERT_NE(dialog->Window(), nullptr);
    EXPECT_EQ(dialog->RequestLine(), "20003 () 请求将你加入联系人列表");
    CString message;
    dialog->Window()->GetDlgItemText(IDC_REQUEST_TEXT, message);
    EXPECT_STREQ(message, "加个好友");
    EXPECT_EQ(service.calls, std::vector<std::string>{"ask 20003"});
    EXPECT_TRUE(dialog->Waiting());

    dialog->OnDetails(20004);  // someone else's
    EXPECT_TRUE(dialog->Waiting());
    service.known = true;
    dialog->OnDetails(20003);
    EXPECT_FALSE(dialog->Waiting());
    EXPECT_EQ(dialog->RequestLine(), "科拉 (cora@example.com) 请求将你加入联系人列表");

    // A record that never comes: the wait ends on the clock, and the request still answers.
    service.known = false;
    auto silent = Open();
    Advance(kRequestDetailsWaitMs - 1);
    EXPECT_TRUE(silent->Waiting());
    Advance(1);
    EXPECT_FALSE(silent->Waiting());
    service.known = true;
    silent->OnDetails(20003);
    EXPECT_EQ(silent->RequestLine(), "20003 () 请求将你加入联系人列表");
    silent->Answer(true);
    Settle();
    EXPECT_EQ(main.answers, std::vector<LPARAM>{1});
}

// The request's message is drawn in the dialog's grey.
TEST_F(FriendRequestTest, TheMessageIsGrey) {
    auto dialog = Open();
    ASSERT_NE(dialog->Window(), nullptr);
    for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC})
        EXPECT_EQ(testing::AskColours(*dialog->Window(), IDC_REQUEST_TEXT, message).text, COLORREF(0x606061)) << message;
}

// A known asker is named without asking the service.
TEST_F(FriendRequestTest, AKnownAskerIsNamedAtOnce) {
    service.known = true;
    auto dialog = Open();
    EXPECT_EQ(dialog->RequestLine(), "科拉 (cora@example.com) 请求将你加入联系人列表");
    EXPECT_FALSE(dialog->Waiting());
    EXPECT_TRUE(service.calls.empty());
}

// The request never takes the focus; Enter and Escape answer only after the user activated it.
TEST_F(FriendRequestTest, KeysAnswerOnlyAfterActivation) {
    struct Case {
        const char* what;
        UINT command;
        const char* sent;
        LPARAM answer;
    };
    const std::vector<Case> cases = {
        {"Enter accepts", IDOK, "accept 20003 9", 1},
        {"Escape refuses", IDCANCEL, "refuse 20003", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.answers.clear();
        CWnd typing;
        ASSERT_TRUE(typing.CreateEx(0, nullptr, "typing", WS_POPUP | WS_VISIBLE, 400, 0, 200, 100, nullptr, nullptr));
        typing.SetActiveWindow();
        typing.SetFocus();
        auto dialog = Open();
        service.calls.clear();
        EXPECT_TRUE(dialog->Window()->IsWindowVisible());
        EXPECT_EQ(::GetActiveWindow(), typing.m_hWnd);
        EXPECT_EQ(::GetFocus(), typing.m_hWnd);
        dialog->Window()->SendMessage(WM_COMMAND, c.command, 0);  // a stray key
        Settle();
        EXPECT_TRUE(main.answers.empty());
        dialog->Window()->SetActiveWindow();
        EXPECT_TRUE(dialog->Window()->Activated());
        dialog->Window()->SendMessage(WM_COMMAND, c.command, 0);
        dialog->Window()->SendMessage(WM_COMMAND, c.command, 0);  // answered once
        Settle();
        EXPECT_EQ(service.calls, std::vector<std::string>{c.sent});
        EXPECT_EQ(main.answers, std::vector<LPARAM>{c.answer});
        typing.DestroyWindow();
    }
}

// The buttons answer without activation: a click is the user's; an unset number goes out as 0.
TEST_F(FriendRequestTest, ButtonsAnswer) {
    struct Case {
        const char* what;
        veneer::TCtrl& (TDlgFrdRequestWnd::*button)();
        const char* sent;
        LPARAM answer;
    };
    const std::vector<Case> cases = {
        {"accept", &TDlgFrdRequestWnd::AcceptButton, "accept 20003 0", 1},
        {"refuse", &TDlgFrdRequestWnd::RefuseButton, "refuse 20003", 0},
        {"close refuses", &TDlgFrdRequestWnd::CloseButton, "refuse 20003", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.calls.clear();
        main.answers.clear();
        service.known = true;
        auto dialog = Open(0);
        TDlgFrdRequestWnd* window = dialog->Window();
        ASSERT_TRUE(veneer::testing::Press((window->*c.button)()));
        Settle();
        EXPECT_EQ(service.calls, std::vector<std::string>{c.sent});
        EXPECT_EQ(main.answers, std::vector<LPARAM>{c.answer});
    }
}

// At the friend limit a request is refused at once, without a window; one below it still shows.
TEST_F(FriendRequestTest, AFullListRefusesAtOnce) {
    service.friends = 120;
    auto full = Open();
    EXPECT_EQ(full->Window(), nullptr);
    EXPECT_EQ(service.calls, std::vector<std::string>{"refuse 20003"});
    EXPECT_EQ(main.answers, std::vector<LPARAM>{0});

    service.friends = 119;
    service.calls.clear();
    auto room = Open();
    ASSERT_NE(room->Window(), nullptr);
    EXPECT_EQ(service.calls, std::vector<std::string>{"ask 20003"});
}

}  // namespace
}  // namespace palbook

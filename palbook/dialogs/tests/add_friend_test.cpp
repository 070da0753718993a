#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/testing/colour_answer.h"
#include "veneer/testing/press.h"
#include "veneer/testing/tdialog_fixture.h"

namespace palbook {
namespace {

class RecordingAddLink : public AddFriendLink {
public:
    explicit RecordingAddLink(std::vector<std::string>* sent) : sent_(sent) {}
    void ReadUser(int, std::string* name, std::string* email) override {
        *name = "伯特";
        *email = "";
    }
    void Send(int id, const std::string& text) override { sent_->push_back(std::to_string(id) + " " + text); }

private:
    std::vector<std::string>* sent_;
};

// The modal run: the message is typed, then one way out is taken.
class TypedAddFriend : public TDlgAddFrdWnd {
public:
    TypedAddFriend(std::vector<std::string>* sent, const char* typed, std::function<void(TypedAddFriend&)> leave)
        : TDlgAddFrdWnd(20002, nullptr, std::make_unique<RecordingAddLink>(sent)), typed_(typed), leave_(std::move(leave)) {}
    BOOL OnInitDialog() override {
        const BOOL result = TDlgAddFrdWnd::OnInitDialog();
        SetDlgItemText(IDC_VERIFY_TEXT, typed_);
        PostMessage(WM_APP + 1);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 1) {
            leave_(*this);
            return 0;
        }
        return TDlgAddFrdWnd::WindowProc(message, wParam, lParam);
    }

private:
    const char* typed_;
    std::function<void(TypedAddFriend&)> leave_;
};

class AddFriendTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
    }
};

// The message edit and the statics are black on white with the white brush.
TEST_F(AddFriendTest, TheMessageIsBlackOnWhite) {
    std::vector<std::string> sent;
    TDlgAddFrdWnd dialog(20002, nullptr, std::make_unique<RecordingAddLink>(&sent));
    ASSERT_TRUE(dialog.Create(IDD_DLG_ADDFRIEND, nullptr));
    for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
        const testing::ColourAnswer answer = testing::AskColours(dialog, IDC_VERIFY_TEXT, message);
        EXPECT_EQ(answer.text, RGB(0, 0, 0)) << message;
        EXPECT_EQ(answer.background, RGB(255, 255, 255)) << message;
        EXPECT_EQ(answer.brush, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) << message;
    }
    dialog.DestroyWindow();
}

TEST_F(AddFriendTest, OnlyOkSendsTheRequest) {
    auto click = [](veneer::TCtrl& (TDlgAddFrdWnd::*button)()) {
        return [button](TypedAddFriend& d) { EXPECT_TRUE(veneer::testing::Press((d.*button)())); };
    };
    struct Case {
        const char* what;
        const char* typed;
        std::function<void(TypedAddFriend&)> leave;
        INT_PTR result;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"OK sends the message as typed", "我是安娜\r\n东方机械", click(&TDlgAddFrdWnd::OkButton), IDOK, {"20002 我是安娜\r\n东方机械"}},
        {"an empty message", "", click(&TDlgAddFrdWnd::OkButton), IDOK, {"20002 添加好友请求:"}},
        {"the hidden OK, as Enter would", "你好", [](TypedAddFriend& d) { d.SendMessage(WM_COMMAND, IDOK, 0); }, IDOK, {"20002 你好"}},
        {"cancel", "你好", click(&TDlgAddFrdWnd::CancelButton), IDCANCEL, {}},
        {"close", "你好", click(&TDlgAddFrdWnd::CloseButton), IDCANCEL, {}},
        {"Escape", "你好", [](TypedAddFriend& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); }, IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> sent;
        TypedAddFriend dialog(&sent, c.typed, c.leave);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(sent, c.sent);
        // Who is asked, with the e-mail in parentheses (empty here); no claim that it was sent.
        EXPECT_EQ(dialog.RequestText(), "你将ID:20002 姓名:伯特 ()");
    }
}

}  // namespace
}  // namespace palbook

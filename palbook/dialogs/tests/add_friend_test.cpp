#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/testing/colour_answer.h"
#include "platform/testing/placement.h"
#include "platform/ui/headless.h"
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

// The dialog with its shown windowless controls in reach of the test.
class ShownAddFriend : public TDlgAddFrdWnd {
public:
    using TDlgAddFrdWnd::TDlgAddFrdWnd;
    std::vector<veneer::TCtrl*> ShownControls() {
        std::vector<veneer::TCtrl*> shown;
        for (const auto& [id, ctrl] : m_mapShown) shown.push_back(ctrl);
        return shown;
    }
};

// What a user sees lies inside the window and apart: the message edit keeps its template place,
// (22, 80) 205 x 50 dialog units of 宋体 9, between the label and the buttons, and no control
// covers another (the title band alone runs under the close button, as the skin draws it, its
// text far left of it). On the display no pixel of the edit's white shows in OK's or Cancel's
// place, and each, pressed there, answers.
TEST_F(AddFriendTest, TheControlsLieApartAndTheButtonsAnswer) {
    struct Case {
        const char* what;
        veneer::TCtrl& (TDlgAddFrdWnd::*button)();
        std::vector<std::string> sent;
    };
    const Case cases[] = {{"OK", &TDlgAddFrdWnd::OkButton, {"20002 你好"}},
                          {"cancel", &TDlgAddFrdWnd::CancelButton, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> sent;
        ShownAddFriend dialog(20002, nullptr, std::make_unique<RecordingAddLink>(&sent));
        ASSERT_TRUE(dialog.Create(IDD_DLG_ADDFRIEND, nullptr));
        dialog.SetDlgItemText(IDC_VERIFY_TEXT, "你好");
        dialog.ShowWindow(SW_SHOW);
        platform::ui::PumpPending();
        CRect client;
        dialog.GetClientRect(&client);
        const RECT edit = platform::testing::PlaceInParent(dialog.GetDlgItem(IDC_VERIFY_TEXT)->GetSafeHwnd());
        EXPECT_TRUE(platform::testing::SameRect(edit, RECT{33, 120, 341, 195}));

        std::vector<std::pair<std::string, RECT>> controls = {{"the message edit", edit}};
        for (veneer::TCtrl* ctrl : dialog.ShownControls()) {
            CString text;
            ctrl->GetText(text);
            if (std::string(text) != "添加好友") controls.emplace_back(std::string("control \"") + text.GetString() + "\"", ctrl->GetRect());
        }
        ASSERT_EQ(controls.size(), 6u);  // the edit, close, OK, cancel, the request text and its label
        for (size_t i = 0; i < controls.size(); ++i) {
            const auto& [name, rect] = controls[i];
            EXPECT_TRUE(platform::testing::Within(rect, client)) << name;
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_TRUE(platform::testing::Apart(rect, controls[j].second)) << name << " and " << controls[j].first;
        }

        const HWND window = dialog.GetSafeHwnd();
        const uint32_t editWhite =
            platform::ui::headless::PixelAt(window, (edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2);
        for (veneer::TCtrl* button : {&dialog.OkButton(), &dialog.CancelButton()}) {
            const RECT r = button->GetRect();
            int white = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) white += platform::ui::headless::PixelAt(window, x, y) == editWhite;
            EXPECT_EQ(white, 0) << "the edit shows in a button's place";
        }

        ASSERT_TRUE(veneer::testing::Press((dialog.*c.button)()));
        EXPECT_FALSE(dialog.IsWindowVisible());
        EXPECT_EQ(sent, c.sent);
        dialog.DestroyWindow();
    }
}

}  // namespace
}  // namespace palbook

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/parts.h"
#include "platform/testing/placement.h"
#include "platform/ui/headless.h"
#include "veneer/testing/press.h"
#include "veneer/testing/tdialog_fixture.h"

namespace palbook {
namespace {

class EditNameTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
    }
};

// The edit holds what the user typed, then one of the dialog's ways out is taken.
TEST_F(EditNameTest, OnlyOkKeepsTheTypedName) {
    struct Case {
        const char* what;
        const char* typed;
        std::function<veneer::TCtrl&(TDlgEditNameWnd&)> press;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"OK keeps the text as typed", "  老王 (东方) ", [](TDlgEditNameWnd& d) -> veneer::TCtrl& { return d.OkButton(); }, "  老王 (东方) "},
        {"OK with nothing typed", "", [](TDlgEditNameWnd& d) -> veneer::TCtrl& { return d.OkButton(); }, ""},
        {"cancel after typing", "老王", [](TDlgEditNameWnd& d) -> veneer::TCtrl& { return d.CancelButton(); }, ""},
        {"close after typing", "老王", [](TDlgEditNameWnd& d) -> veneer::TCtrl& { return d.CloseButton(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDlgEditNameWnd dialog(nullptr);
        ASSERT_TRUE(dialog.Create(IDD_DLG_EDITNAME, nullptr));
        CWnd* edit = dialog.GetDlgItem(IDC_EDIT_REMARK);
        ASSERT_NE(edit, nullptr);
        CRect client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(client.Width(), 300);
        CRect placed;
        edit->GetWindowRect(&placed);
        dialog.ScreenToClient(&placed);
        EXPECT_EQ(placed.TopLeft(), CPoint(24, 90));
        dialog.SetDlgItemText(IDC_EDIT_REMARK, c.typed);
        // Shown, as the user has it in front of them: a hidden window takes no press.
        dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(dialog.IsWindowVisible());
        EXPECT_TRUE(veneer::testing::Press(c.press(dialog)));
        EXPECT_EQ(dialog.GetName(), c.name);
        EXPECT_FALSE(dialog.IsWindowVisible());
        dialog.DestroyWindow();
    }
}

// The name edit, 167 x 14 dialog units of 宋体 9 moved to (24, 90), lies inside the 300-pixel
// window: its whole frame shows, the right side in the colour of the left.
TEST_F(EditNameTest, TheNameEditLiesInsideTheWindow) {
    TDlgEditNameWnd dialog(nullptr);
    ASSERT_TRUE(dialog.Create(IDD_DLG_EDITNAME, nullptr));
    dialog.ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    CRect client;
    dialog.GetClientRect(&client);
    const RECT edit = platform::testing::PlaceInParent(dialog.GetDlgItem(IDC_EDIT_REMARK)->GetSafeHwnd());
    EXPECT_TRUE(platform::testing::SameRect(edit, RECT{24, 90, 275, 111}));
    EXPECT_TRUE(platform::testing::Within(edit, client));
    EXPECT_LT(edit.bottom, dialog.OkButton().GetRect().top);
    const HWND window = dialog.GetSafeHwnd();
    const int centre = (edit.left + edit.right) / 2, middle = (edit.top + edit.bottom) / 2;
    const uint32_t frame = platform::ui::headless::PixelAt(window, edit.left, middle);
    EXPECT_NE(frame, platform::ui::headless::PixelAt(window, centre, middle));
    EXPECT_EQ(platform::ui::headless::PixelAt(window, edit.right - 1, middle), frame);
    EXPECT_EQ(platform::ui::headless::PixelAt(window, centre, edit.bottom - 1), frame);
    dialog.DestroyWindow();
}

// The modal run as the main window makes it: Enter in the edit ends it with the name, Escape
// with none.
class KeyedEditName : public TDlgEditNameWnd {
public:
    KeyedEditName(const char* typed, UINT command) : TDlgEditNameWnd(nullptr), typed_(typed), command_(command) {}
    BOOL OnInitDialog() override {
        const BOOL result = TDlgEditNameWnd::OnInitDialog();
        SetDlgItemText(IDC_EDIT_REMARK, typed_);
        PostMessage(WM_COMMAND, command_, 0);
        return result;
    }

private:
    const char* typed_;
    UINT command_;
};

TEST_F(EditNameTest, TheModalRunEndsWithTheName) {
    KeyedEditName accepted("阿凯", IDOK);
    EXPECT_EQ(accepted.DoModal(), IDOK);
    EXPECT_EQ(accepted.GetName(), "阿凯");
    KeyedEditName dropped("阿凯", IDCANCEL);
    EXPECT_EQ(dropped.DoModal(), IDCANCEL);
    EXPECT_EQ(dropped.GetName(), "");
}

}  // namespace
}  // namespace palbook

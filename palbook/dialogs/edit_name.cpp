/*
 * Registers the contact dialogs' templates and runs the modal editor for a friend's remark name.
 * TPalbookParts hands out an EditNameDialog, whose RunModal builds the window, waits for it to end
 * and copies the name out after OK. The skin buttons arrive in OnTLButtonClick and lead to OnOK or
 * OnCancel, which set name_ before the dialog ends. The templates must be registered before a
 * dialog that uses them is created.
 */
#include "palbook/dialogs/edit_name.h"

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/parts.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// Window size in pixels. The template's 232 x 146 is in dialog units, which vary with the font, so
// OnInitDialog sets this size itself.
constexpr int kWidth = 300;
constexpr int kHeight = 170;
// The band's text and the window's own: one name wherever the window is listed.
constexpr char kTitle[] = "修改备注姓名";

}  // namespace

void RegisterContactTemplates(HINSTANCE module) {
    platform::ui::DialogTemplate edit = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT, 232, 146);
    edit.items.push_back({static_cast<WORD>(IDC_EDIT_REMARK), "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0,
                          14, 56, 167, 14});
    platform::ui::RegisterDialogTemplate(IDD_DLG_EDITNAME, edit, module);
    RegisterRequestTemplate(module);
    RegisterAddFriendTemplate(module);
    RegisterFindTemplate(module);
    RegisterUserCardTemplate(module);
    RegisterUserInfoTemplate(module);
}

BEGIN_MESSAGE_MAP(TDlgEditNameWnd, veneer::TDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgEditNameWnd::TDlgEditNameWnd(CWnd* parent) : veneer::TDialog(IDD_DLG_EDITNAME, parent) {
    char theme[1024] = {};
    // The theme is stored under "theme" here and read back in OnInitDialog, where the pictures are
    // chosen.
    GetTheme(theme, sizeof(theme));
    TSet("theme", theme);
    tagTDLG_TYPE type{};
    type.shadow = 0;
    type.resize = 0;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    type.child = 0;
    SetType(&type);
}

void TDlgEditNameWnd::OnDestroy() { veneer::TDialog::OnDestroy(); }

BOOL TDlgEditNameWnd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The band's title is drawn by the skin; the window's own text is what the task bar and
    // the window manager's lists name it by.
    SetWindowText(kTitle);
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kWidth, kHeight, FALSE);

    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    m_nMode = BG_PICTURE;
    SetBkgnd(veneer::SkinPicturePath("msgbox_bg.png", theme), 255, 0, 0);

    veneer::TStrFormat format{4100, 0, 3};
    close_.Create(CRect(257, 0, 300, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    title_.Create(CRect(0, 1, 270, 28), this, veneer::TCTRL_PASSIVE);
    title_.SetText(kTitle, &titleFont, &format);
    veneer::TFont promptFont = veneer::SongFont(9, 0x606061);
    prompt_.Create(CRect(20, 40, 200, 104), this, veneer::TCTRL_PASSIVE);
    prompt_.SetText("请输入备注姓名", &promptFont, &format);
    ok_.Create(CRect(40, 141, 115, 162), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(ok_, "market\\btn_second_ok", theme);
    cancel_.Create(CRect(180, 141, 255, 162), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(cancel_, "market\\btn_second_cancel", theme);

    // The edit is the one native control; SWP_NOSIZE keeps its template size and moves it to pixel
    // position (24, 90). Returning FALSE tells the dialog manager that the focus is already set,
    // otherwise it would set the focus itself.
    if (CWnd* edit = GetDlgItem(IDC_EDIT_REMARK)) {
        edit->SetWindowPos(nullptr, 24, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        edit->SetFocus();
        return FALSE;
    }
    return TRUE;
}

int TDlgEditNameWnd::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // The click carries the address of the pressed control, so comparing it with the members tells
    // which button it was.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &ok_) OnOK();
    else if (ctrl == &cancel_ || ctrl == &close_) OnCancel();
    return 1;
}

void TDlgEditNameWnd::OnOK() {
    // The text is copied into a member because the edit is gone by the time DoModal returns, while
    // name_ lives as long as the dialog object.
    CString text;
    GetDlgItemText(IDC_EDIT_REMARK, text);
    name_ = static_cast<const char*>(text);
    veneer::TDialog::OnOK();
}

void TDlgEditNameWnd::OnCancel() {
    // Cleared so that a cancelled dialog leaves no name behind, whatever the edit holds.
    name_.clear();
    veneer::TDialog::OnCancel();
}

namespace {

class EditNameDialog : public TDlgEditName {
public:
    bool RunModal(int, std::string* name) override {
        TDlgEditNameWnd dialog(nullptr);
        // Any result but IDOK, a failed creation included, returns false and leaves *name as it
        // was. An empty name after OK still returns true, so the caller can tell it from a cancel.
        if (dialog.DoModal() != IDOK) return false;
        if (name) *name = dialog.GetName();
        return true;
    }
};

}  // namespace

std::unique_ptr<TDlgEditName> TPalbookParts::MakeEditName() { return std::make_unique<EditNameDialog>(); }

}  // namespace palbook

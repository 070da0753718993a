// The add-friend sequence: the checks, then the request dialog.
#include "palbook/dialogs/add_friend.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <set>

#include "interfaces/wirelink/im.h"
#include "palbook/dialogs/contact_rules.h"
#include "palbook/parts.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/ctl_color.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// Width and height given to the window in OnInitDialog, in pixels. The control rectangles there
// are fixed numbers laid out for this size: the close button ends at x = 380, the window's right
// edge, so a new width means moving it too.
constexpr int kWidth = 380;
constexpr int kHeight = 240;

}  // namespace

// The refusal check sees only the friends in the default group, together with the own id and the
// asked one. A null refusal means the request may go on to the dialog.
void TPalbookParts::RequestAddFriend(int userId, CWnd* owner) {
    std::set<int> friends;
    DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
    if (const char* refusal = AddFriendRefusal(friends, DM_GetSelfID(), userId)) {
        ShowMessageBox(refusal, 0, owner, nullptr);
        return;
    }
    RunAddFriendDialog(userId);
}

// Notes the working directory before the modal loop and goes back to it after IDOK. When getcwd
// fails, saved holds no usable path, so haveDirectory keeps chdir from being tried.
void TPalbookParts::RunAddFriendDialog(int userId) {
    char saved[PATH_MAX] = {};
    const bool haveDirectory = ::getcwd(saved, sizeof(saved)) != nullptr;
    TDlgAddFrdWnd dialog(userId, nullptr);
    if (dialog.DoModal() == IDOK && haveDirectory && ::chdir(saved) != 0) {
        // The folder went away meanwhile: the process keeps the one it has.
    }
}

// ---- the service ------------------------------------------------------------------------------

void AddFriendLink::ReadUser(int userId, std::string* name, std::string* email) {
    wirelink::userinfo record;
    DM_GetFriendInfo(&record, static_cast<int>(sizeof(record)), userId);
    *name = record.name;
    *email = record.email;
}

void AddFriendLink::Send(int userId, const std::string& text) {
    // The third argument is the present time in whole seconds, narrowed to int.
    CMD_JoinUp(userId, text.c_str(), static_cast<int>(std::time(nullptr)));
}

// ---- the dialog -------------------------------------------------------------------------------

void RegisterAddFriendTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT, 247, 165);
    t.items.push_back({IDOK, "Button", "确定", BS_PUSHBUTTON, 0, 50, 140, 50, 14});
    t.items.push_back({IDCANCEL, "Button", "取消", BS_PUSHBUTTON, 0, 140, 140, 50, 14});
    // Places are in dialog units, which come out at 1.5 pixels each here: left 22 gives 33, top 80
    // gives 120, and the bottom 80 + 50 = 130 gives 195. OnInitDialog sets its labels and buttons
    // around that result.
    t.items.push_back({static_cast<WORD>(IDC_VERIFY_TEXT), "Edit", "",
                       ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 22, 80, 205, 50});
    t.items.push_back({static_cast<WORD>(IDC_ADD_LINE), "Static", "", WS_VISIBLE, 0, 22, 30, 205, 20});
    t.items.push_back({static_cast<WORD>(0xFFFF), "Static", "", WS_VISIBLE, 0, 22, 60, 60, 10});
    platform::ui::RegisterDialogTemplate(IDD_DLG_ADDFRIEND, t, module);
}

BEGIN_MESSAGE_MAP(TDlgAddFrdWnd, veneer::TDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH TDlgAddFrdWnd::OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind) { return CtlColor(dc, ctrl, kind); }

// The message map handler only forwards to this virtual method, so a derived class can change the
// colours without a message map of its own.
HBRUSH TDlgAddFrdWnd::CtlColor(CDC* dc, CWnd* ctrl, UINT kind) {
    return veneer::OnCtlColorWhite(*this, dc, ctrl, kind, veneer::WhiteCtlColor::kEditsAndStatics);
}

// Without a link the dialog makes the default AddFriendLink, so link_ is never null afterwards.
// The theme is stored under "theme" here because OnInitDialog reads it back from there for its
// pictures.
TDlgAddFrdWnd::TDlgAddFrdWnd(int userId, CWnd* parent, std::unique_ptr<AddFriendLink> link)
    : veneer::TDialog(IDD_DLG_ADDFRIEND, parent), userId_(userId), link_(link ? std::move(link) : std::make_unique<AddFriendLink>()) {
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    TSet("theme", theme);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    SetSizeBand(4, 4, 31, 4);
    SetShadowBg("bg_shadow_frame.png");
}

BOOL TDlgAddFrdWnd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The native buttons and statics stay hidden, since skinned controls created below take their
    // place; only the edit remains in use.
    for (int id : {IDOK, IDCANCEL, IDC_ADD_LINE})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    if (CWnd* unnamed = GetDlgItem(0xFFFF)) unnamed->ShowWindow(SW_HIDE);
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kWidth, kHeight, FALSE);
    // Centring comes after the resize, as it depends on the final size.
    MkCenter(m_hWnd);

    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    SetBkgnd(veneer::SkinPicturePath("bk_seo_req.png", theme), 255, 0, 0);
    veneer::TStrFormat format{4100, 0, 3};
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    title_.Create(CRect(0, 0, 344, 31), this, veneer::TCTRL_PASSIVE);
    title_.SetText("添加好友", &titleFont, &format);
    close_.Create(CRect(337, 0, 380, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    ok_.Create(CRect(76, 209, 151, 230), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(ok_, "market\\btn_second_ok", theme);
    // Placed from the OK button: its right edge 151 plus 76 gives 227, and 151 + 151 gives 302, so
    // both buttons are 75 wide.
    cancel_.Create(CRect(ok_.GetRect().right + 76, 209, ok_.GetRect().right + 151, 230), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(cancel_, "market\\btn_second_cancel", theme);

    // Who is asked; nothing is claimed as sent until it is.
    std::string name, email;
    link_->ReadUser(userId_, &name, &email);
    char line[1024] = {};
    // Text beyond 1023 bytes is cut. The same line goes to RequestText, the hidden native static
    // and the visible text_.
    std::snprintf(line, sizeof(line), "你将ID:%d 姓名:%s (%s)", userId_, name.c_str(), email.c_str());
    requestText_ = line;
    SetDlgItemText(IDC_ADD_LINE, line);
    veneer::TFont textFont = veneer::SongFont(9, 0x606061);
    text_.Create(CRect(28, 45, 378, 80), this, veneer::TCTRL_PASSIVE);
    text_.SetText(line, &textFont, &format);
    label_.Create(CRect(28, 90, 378, 110), this, veneer::TCTRL_PASSIVE);
    label_.SetText("验证信息：", &textFont, &format);
    // The message edit keeps its template place: (33, 120)-(341, 195), between the label and the
    // buttons.
    if (CWnd* edit = GetDlgItem(IDC_VERIFY_TEXT)) {
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to its own default control.
        edit->SetFocus();
        return FALSE;
    }
    return TRUE;
}

// lParam carries the address of the pressed control, which is compared with the members. OK and
// cancel go through the virtual handlers, so a press of the skinned OK button also reaches the
// sending in OnOK.
int TDlgAddFrdWnd::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &ok_) OnOK();
    else if (ctrl == &cancel_ || ctrl == &close_) OnCancel();
    return 1;
}

void TDlgAddFrdWnd::OnOK() {
    CString typed;
    GetDlgItemText(IDC_VERIFY_TEXT, typed);
    // The typed text is read and sent before the base class ends the dialog, while the edit still
    // exists.
    link_->Send(userId_, VerificationText(static_cast<const char*>(typed)));
    veneer::TDialog::OnOK();
}

}  // namespace palbook

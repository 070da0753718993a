/*
 * Takes a contact or a group name typed by the user, checks it, and hands it on. The contact
 * window fills its fields from a record when editing, and on submit it checks them one after
 * another, builds a fresh record and passes it to the mail service as an add or an update. It then
 * hides and posts a message to its owner, because it does not destroy itself. The two group name
 * dialogs share one form that holds the name and the rename mode, and end with IDOK or IDCANCEL.
 * The skinned one refuses an empty or repeated name before it ends, while the plain one ends with
 * whatever was typed.
 */
#include "letterbox/ui/contact_dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/window_kit.h"
#include "veneer/ctl_color.h"

namespace letterbox {

namespace {
constexpr COLORREF kPanelColor = RGB(0xEB, 0xEF, 0xF2);  // 0xF2EFEB
constexpr const char* kAmpMessage = "联系人信息中包含非法字符‘&’";

// A byte search is enough for GBK text too: the second byte of a two-byte character starts at
// 0x40, so it can never be '&' (0x26).
bool HasAmp(const std::string& s) { return s.find('&') != std::string::npos; }
}  // namespace

BEGIN_MESSAGE_MAP(TDlgAddUser, veneer::TDialog)
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_AU_SUBMIT, OnSubmit)
    ON_BN_CLICKED(IDC_AU_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

TDlgAddUser::TDlgAddUser(AddrBookVariant variant) : veneer::TDialog(IDD_ADD_USER, nullptr), variant_(variant) {}
TDlgAddUser::~TDlgAddUser() = default;

void TDlgAddUser::DoDataExchange(CDataExchange* dx) {
    // The base call comes first, then sex_ is bound to its combo box. The other fields have no
    // member and are reached by their ids.
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_AU_SEX, sex_);
}

BOOL TDlgAddUser::OnInitDialog() {
    // The base has to run first: it is what leads to DoDataExchange, and sex_ has no window to add
    // strings to before that.
    veneer::TDialog::OnInitDialog();
    const bool rolodex = variant_ == AddrBookVariant::kRolodex;
    if (rolodex)
        SetBkgnd(SkinFile("result_bg.png").c_str(), 255, 0, 0);
    else
        DrawRectangle(CRect(0, 30, 600, 600), RGB(255, 255, 255), 1, RGB(255, 255, 255));
    SetWindowText("Lumora 联系人资料");
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    // Both layouts count from the right edge. With a client width of 600 the skinned buttons span
    // 557-600 and 514-557, edge to edge; the plain ones span 576-600 and 550-574, with two pixels
    // between.
    if (rolodex) {
        MakeTitle(title_, CRect(0, 0, 400, 32), this, "Lumora 联系人资料", 11, RGB(255, 255, 255));
        MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
        MakeSkinButton(minimize_, CRect(w - 86, 0, w - 43, 21), this, "window_minimize");
    } else {
        MakeTitle(title_, CRect(0, 0, 400, 32), this, "Lumora 联系人资料", 9, RGB(0, 0, 0));
        MakeSkinButton(close_, CRect(w - 24, 0, w, 24), this, "window_close");
        MakeSkinButton(minimize_, CRect(w - 50, 0, w - 26, 24), this, "window_minimize");
    }
    // The list index is the stored value: Submit writes it into the record and FillFromContact
    // selects by it. Swapping these two lines would flip the meaning of saved contacts.
    sex_.AddString("女");
    sex_.AddString("男");
    sex_.SetCurSel(1);
    // Each edit holds what its field of the contact record holds.
    const struct {
        UINT id;
        size_t width;
    } limits[] = {{IDC_AU_NAME, sizeof(MAIL_CONTACT::name)},       {IDC_AU_EMAIL, sizeof(MAIL_CONTACT::email)},
                  {IDC_AU_POSTADDR, sizeof(MAIL_CONTACT::postAddr)}, {IDC_AU_LMRNUM, sizeof(MAIL_CONTACT::lmrNum)},
                  {IDC_AU_DESC, sizeof(MAIL_CONTACT::desc)},         {IDC_AU_PHONE, sizeof(MAIL_CONTACT::phone)},
                  {IDC_AU_IMNUM, sizeof(MAIL_CONTACT::imNum)}};
    // One byte of each field is left for the terminator. The limit holds back typing but not text
    // set by the program, so Submit measures each entry again.
    for (const auto& l : limits)
        if (CWnd* edit = GetDlgItem(static_cast<int>(l.id))) edit->SendMessage(EM_LIMITTEXT, l.width - 1);
    // The book's own build keeps its picture: a wallpaper would cover its title band and panel.
    if (!rolodex) ChangeBkgnd();
    return TRUE;
}

HBRUSH TDlgAddUser::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    if (variant_ != AddrBookVariant::kRolodex || kind != CTLCOLOR_STATIC || !dc)
        return veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kEditsAndStatics);
    // Labels on the skin's panel colour; the marks of the required fields stand out.
    HBRUSH brush = veneer::TDialog::OnCtlColor(dc, wnd, kind);
    // The base has already set up the device context, so the colours below must come after that
    // call to have the last word.
    CString text;
    if (wnd) wnd->GetWindowText(text);
    // Only a label whose whole text is "*" counts as a mark. As a COLORREF (0x00BBGGRR), 0xFF0000
    // is blue.
    dc->SetTextColor(text == "*" ? 0xFF0000 : RGB(0, 0, 0));
    dc->SetBkColor(kPanelColor);
    return brush;
}

std::string TDlgAddUser::Field(UINT id) const {
    CString text;
    // A control that does not exist reads as an empty string, the same as one left blank.
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->GetWindowText(text);
    return static_cast<const char*>(text);
}

int TDlgAddUser::FillFromContact(const MAIL_CONTACT& c) {
    // Does nothing and answers 0 in add mode or before the window exists, so the mode has to be
    // set and the window created first.
    if (addMode_ || !m_hWnd) return 0;
    SetDlgItemText(IDC_AU_NAME, c.name);
    // An empty or non-numeric value counts as 0 and selects 女; any other number selects 男.
    sex_.SetCurSel(std::atoi(c.sex) ? 1 : 0);
    SetDlgItemText(IDC_AU_EMAIL, c.email);
    SetDlgItemText(IDC_AU_PHONE, c.phone);
    SetDlgItemText(IDC_AU_POSTADDR, c.postAddr);
    SetDlgItemText(IDC_AU_LMRNUM, c.lmrNum);
    SetDlgItemText(IDC_AU_IMNUM, c.imNum);
    SetDlgItemText(IDC_AU_DESC, c.desc);
    // Submit updates the contact under this id, and also passes it to taken_ so that the contact
    // being edited can be told from the others in its group.
    addrId_ = c.addrId;
    return 1;
}

// The first check that fails tells the user and returns 0, leaving the window and its text as they
// are. 1 is returned only after the add or update call was made and the window began to close.
int TDlgAddUser::Submit() {
    // Once closing has begun the window is only hidden, so a late click or key could still arrive
    // here and send the contact twice.
    if (closing_) return 0;
    MAIL_CONTACT c{};
    // An entry longer than its field is refused, never cut or written past the field.
    auto put = [&](char* field, size_t width, const std::string& value) {
        // The width includes the terminator: a 16-byte field takes 15 bytes and refuses 16.
        if (value.size() >= width) return false;
        SetField(field, width, value.c_str());
        return true;
    };
    auto tooLong = [&] {
        PlainMessageBox(this, "联系人信息过长");
        return 0;
    };
    const std::string name = Field(IDC_AU_NAME);
    if (HasAmp(name)) return PlainMessageBox(this, kAmpMessage), 0;
    if (!put(c.name, sizeof(c.name), name)) return tooLong();
    std::snprintf(c.sex, sizeof(c.sex), "%d", sex_.m_hWnd ? sex_.GetCurSel() : 1);
    const std::string email = Field(IDC_AU_EMAIL);
    if (HasAmp(email)) return PlainMessageBox(this, kAmpMessage), 0;
    if (email.empty()) return PlainMessageBox(this, "邮件地址不能为空"), 0;
    if (!IsMailAddress(email)) return PlainMessageBox(this, "邮件地址格式不正确"), 0;
    if (!put(c.email, sizeof(c.email), email)) return tooLong();
    const std::string phone = Field(IDC_AU_PHONE);
    if (phone.empty()) return PlainMessageBox(this, "手机号码必须填写"), 0;
    if (!put(c.phone, sizeof(c.phone), phone)) return tooLong();
    const std::string post = Field(IDC_AU_POSTADDR);
    if (HasAmp(post)) return PlainMessageBox(this, kAmpMessage), 0;
    if (!put(c.postAddr, sizeof(c.postAddr), post)) return tooLong();
    if (!put(c.lmrNum, sizeof(c.lmrNum), Field(IDC_AU_LMRNUM))) return tooLong();
    if (!put(c.imNum, sizeof(c.imNum), Field(IDC_AU_IMNUM))) return tooLong();
    const std::string desc = Field(IDC_AU_DESC);
    if (HasAmp(desc)) return PlainMessageBox(this, kAmpMessage), 0;
    if (!put(c.desc, sizeof(c.desc), desc)) return tooLong();
    // A group holds an address once: the delivery pool answers a second one with the first's id,
    // and the contact typed here would be lost without a word.
    if (taken_ && taken_(email, addMode_ ? 0 : addrId_)) return PlainMessageBox(this, "该邮件地址已在本组中"), 0;
    if (addMode_) {
        // 0 marks a contact that has no id yet; an update carries the id FillFromContact took from
        // the record.
        c.addrId = 0;
        MailSvcAddContact(groupId_, c);
    } else {
        c.addrId = addrId_;
        MailSvcUpdateContact(c);
    }
    Close();
    return 1;
}

bool TDlgAddUser::IsMailAddress(const std::string& text) {
    const size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos) return false;
    for (size_t i = 0; i < at; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // The test for control characters has to stand before strchr, which would otherwise find a
        // zero byte as the end of its own list.
        if (ch <= ' ' || ch >= 0x7F || std::strchr("\"(),:;<>[\\]", ch)) return false;
    }
    const std::string host = text.substr(at + 1);
    size_t labels = 0;
    std::string last;
    // The break skips the increment, so labels ends up as the number of dots: for "b.cn" it is 1,
    // with "cn" left in last. A host that is empty or ends in a dot yields an empty label and is
    // refused.
    for (size_t from = 0;; ++labels) {
        const size_t dot = host.find('.', from);
        last = host.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (last.empty() || last.front() == '-' || last.back() == '-') return false;
        for (char ch : last)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return false;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (labels < 1 || last.size() < 2) return false;
    for (char ch : last)
        if (!std::isalpha(static_cast<unsigned char>(ch))) return false;
    return true;
}

// The book destroys the window once told; it leaves the screen at once, so that no key pressed
// meanwhile lands in it.
void TDlgAddUser::Close() {
    // Makes the close happen once: a second message would carry the pointer of a window the book
    // may already have destroyed.
    if (closing_) return;
    closing_ = true;
    if (m_hWnd) ShowWindow(SW_HIDE);
    PostMsg(TMSG_WINDOW_CLOSED, 0, reinterpret_cast<LPARAM>(this));
}
void TDlgAddUser::OnSubmit() { Submit(); }
void TDlgAddUser::OnCancelButton() { Close(); }
// Enter and Esc follow the same paths as the two buttons. The base versions are not called, as
// they would end the dialog themselves, even after a refused entry.
void TDlgAddUser::OnOK() { Submit(); }
void TDlgAddUser::OnCancel() { Close(); }

int TDlgAddUser::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // The pointer is only compared with the window's own buttons, never followed.
    if (ctrl == &close_) {
        Close();
    } else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    }
    return 1;
}

void TGroupNameForm::Take(const std::string& typed) {
    // A name that is too long is cut without a message, unlike a contact's fields, which are
    // refused.
    name_ = typed.substr(0, FitGbk(typed, sizeof(MAIL_GROUP::name) - 1));
}

// Null means the name can be used; otherwise the answer is a literal the caller need not free.
const char* GroupNameRefusal(const std::string& typed) {
    const size_t first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "组名不能为空！";
    const size_t last = typed.find_last_not_of(" \t\r\n");
    // The service is asked about the name without its outer blanks: "  ab " has first 2 and last
    // 3, so "ab" is looked up. Only the answer 1 counts as a repeat.
    if (MailSvcGroupNameExists(CString(typed.substr(first, last - first + 1).c_str())) == 1)
        return "组名重复，请重新输入！";
    return nullptr;
}

TDlgUpdateName::TDlgUpdateName() : CDialog(IDD_UPDATE_NAME, nullptr) {}

BOOL TDlgUpdateName::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* edit = GetDlgItem(IDC_UN_NAME)) edit->SendMessage(EM_LIMITTEXT, sizeof(MAIL_GROUP::name) - 1);
    SetDlgItemText(IDC_UN_LABEL, Label());
    SetWindowText(Title());
    if (renameMode_) SetDlgItemText(IDC_UN_NAME, name_.c_str());
    // The keyboard starts in the name, its old text chosen: the first typing is the new name.
    // Left to the dialog manager it went to 确定, the first stop, and the typing was lost.
    if (CWnd* edit = GetDlgItem(IDC_UN_NAME)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to the first stop.
        return FALSE;
    }
    return TRUE;
}

void TDlgUpdateName::OnOK() {
    CString text;
    GetDlgItemText(IDC_UN_NAME, text);
    // The name is copied out before the dialog ends, because callers read it from name_ and not
    // from the edit.
    Take(static_cast<const char*>(text));
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(TDlgSkinUpdateName, veneer::TDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TDlgSkinUpdateName::TDlgSkinUpdateName() : veneer::TDialog(IDD_UPDATE_NAME, nullptr) {}

void TDlgSkinUpdateName::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_UN_NAME, edit_);
    DDX_Control(dx, IDC_UN_LABEL, label_);
}

BOOL TDlgSkinUpdateName::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(SkinFile("bg_user_mgr.png").c_str(), 255, 0, 0);
    MakeTitle(title_, CRect(0, 0, 400, 32), this, Title(), 11, RGB(255, 255, 255));
    SetWindowText(Title());
    // label_ and edit_ have their windows only after the base call above has run the data
    // exchange.
    label_.SetWindowText(Label());
    // The edit holds what a group record holds (terminator excluded).
    edit_.SendMessage(EM_LIMITTEXT, sizeof(MAIL_GROUP::name) - 1);
    if (renameMode_) edit_.SetWindowText(name_.c_str());
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
    // The keyboard starts in the name (its old text chosen), not on 确定, the first stop.
    edit_.SetFocus();
    edit_.SetSel(0, -1);
    return FALSE;
}

void TDlgSkinUpdateName::OnOK() {
    CString text;
    edit_.GetWindowText(text);
    const std::string typed = static_cast<const char*>(text);
    // The name is taken before it is checked, so name_ can hold a refused text; it counts only
    // when the dialog ends with IDOK.
    Take(typed);
    if (const char* refusal = GroupNameRefusal(typed)) {
        // Tells the two refusals apart by their words, so this literal must stay identical to the
        // one in GroupNameRefusal. A repeated name is selected for overtyping; an empty one gets
        // just the focus.
        const bool repeat = std::string(refusal) != "组名不能为空！";
        MailMessageBox(refusal, 1, this);
        // The window may have gone while the message was showing.
        if (edit_.m_hWnd) {
            edit_.SetFocus();
            if (repeat) edit_.SetSel(0, -1);  // selects the whole text and scrolls it into view
        }
        return;
    }
    EndDialog(IDOK);
}

int TDlgSkinUpdateName::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // Closing by the skin's button counts as a cancel, so the name is not read from the edit.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &close_) EndDialog(IDCANCEL);
    return 1;
}

int TDlgSkinUpdateName::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

int TDlgSkinUpdateName::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

HBRUSH TDlgSkinUpdateName::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    // The base goes first here as well, so that its colours do not replace the label colours set
    // below.
    HBRUSH brush = veneer::TDialog::OnCtlColor(dc, wnd, kind);
    if (kind == CTLCOLOR_STATIC && dc) {
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(kPanelColor);
    }
    return brush;
}

}  // namespace letterbox

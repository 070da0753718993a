/*
 * Shows a friend request to the user and carries the answer to the IM service. Opening a request
 * either refuses it at once when the friend list is full, or creates a skinned window that first
 * names the asker by number and fills in name and e-mail when the details are known. Buttons,
 * Enter and Escape all end in one answer method, which acts once, tells the service and posts the
 * outcome to the parent window. Service calls go through a link object that the constructor can be
 * given.
 */
#include "palbook/dialogs/friend_request.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "interfaces/wirelink/im.h"
#include "palbook/dialogs/contact_rules.h"
#include "palbook/main_window.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/ctl_color.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook {

namespace {

constexpr UINT_PTR kWaitTimer = 1;
// Pixel size of the window. The control rectangles in OnInitDialog are laid out for it, so they
// change together.
constexpr int kWidth = 375;
constexpr int kHeight = 321;

int Now() { return static_cast<int>(std::time(nullptr)); }

}  // namespace

// ---- the service ------------------------------------------------------------------------------

size_t FriendRequestLink::FriendCount() {
    // Collected in a set, so a contact met twice counts once; only the default group is asked.
    std::set<int> friends;
    DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
    return friends.size();
}

void FriendRequestLink::AskDetails(int userId) { DM_GetUserID(userId); }

bool FriendRequestLink::ReadDetails(int userId, std::string* name, std::string* email) {
    wirelink::userinfo record;
    DM_GetFriendInfo(&record, static_cast<int>(sizeof(record)), userId);
    // A userId of 0 means the details are not known yet; name and email are then left untouched.
    if (record.userId == 0) return false;
    *name = record.name;
    *email = record.email;
    return true;
}

bool FriendRequestLink::Accept(int userId, int requestNo) { return CMD_JoinBack(userId, requestNo, 12, 0, Now()) != 0; }

void FriendRequestLink::Refuse(int userId) { CMD_DisJoin(userId, Now()); }

// ---- the request -----------------------------------------------------------------------------

FriendRequestDialog::FriendRequestDialog(std::unique_ptr<FriendRequestLink> link)
    : link_(link ? std::move(link) : std::make_unique<FriendRequestLink>()) {}

FriendRequestDialog::~FriendRequestDialog() {
    // The observer is detached before the window is destroyed. Destroying it here also keeps the
    // window, which holds a plain pointer to this object, from outliving its owner.
    if (!window_) return;
    if (observer_) window_->Unadvise(observer_);
    if (window_->GetSafeHwnd()) window_->DestroyWindow();
}

void FriendRequestDialog::Open(int userId, const std::string& text, int requestNo) {
    TDlgFrdRequest::Open(userId, text, requestNo);
    // Kept until the user accepts, when Accept hands it back to the service.
    requestNo_ = requestNo;
    // A full list refuses without asking the user.
    if (link_->FriendCount() >= kMaxFriends) {
        // No window exists yet; Answer allows for that and still posts the outcome and sends the
        // refusal.
        Answer(false);
        return;
    }
    window_ = std::make_unique<TDlgFrdRequestWnd>(this, userId, text);
    if (!window_->Create(IDD_DLG_FRDREQUEST, parent_)) {
        // Reset so that the checks of window_ in the other methods see that there is no window.
        window_.reset();
        return;
    }
    // The details button asks the parent, which shows the asker's details.
    observer_ = dynamic_cast<corekit::TObject*>(parent_);
    // The cast gives null without a parent or when the parent is no TObject; the destructor then
    // has nothing to detach.
    if (observer_) window_->Advise(observer_);
    std::string name, email;
    // This comes after Create, because ShowAsker writes to controls that OnInitDialog makes.
    // Details already at hand end the wait at once; otherwise they are requested and OnDetails
    // fills them in.
    if (link_->ReadDetails(userId, &name, &email)) {
        window_->ShowAsker(name, email);
    } else {
        link_->AskDetails(userId);
    }
    // Shown where the user sees it, without taking the keyboard from the window in use.
    window_->ShowWindow(SW_SHOWNOACTIVATE);
}

void FriendRequestDialog::OnDetails(int userId) {
    // Drops details of other users, and those that come after the wait has ended by timeout,
    // answer or earlier details.
    if (userId != requester || !window_ || !window_->Waiting()) return;
    std::string name, email;
    if (link_->ReadDetails(userId, &name, &email)) window_->ShowAsker(name, email);
}

std::string FriendRequestDialog::RequestLine() const { return window_ ? window_->RequestLine() : std::string(); }

bool FriendRequestDialog::Waiting() const { return window_ && window_->Waiting(); }

void FriendRequestDialog::Answer(bool accept) {
    // The first answer wins: a second click, or Escape after Enter, sends nothing more.
    if (answered_) return;
    answered_ = true;
    if (window_) window_->StopWaiting();
    // Without a live parent window the notice is skipped, but the service still gets the answer.
    const bool toParent = parent_ && parent_->GetSafeHwnd();
    if (!accept) {
        // The refusal is queued before the service hears it, so the main window knows of it
        // before the server's reply to it arrives.
        if (toParent) parent_->PostMessage(WM_FRDREQUEST_DONE, reinterpret_cast<WPARAM>(Sender()), 0);
        link_->Refuse(requester);
        return;
    }
    // The main window shows the friendship once the server answers (its roster gains the
    // requester), and tells the user when it does not within its bound or could not be asked.
    const bool sent = link_->Accept(requester, requestNo_);
    // Posted, so the parent does not handle it inside this call. The last argument tells the
    // outcomes apart: 0 refused, 1 acceptance sent, kAcceptNotSent when the service call returned
    // zero.
    if (toParent) parent_->PostMessage(WM_FRDREQUEST_DONE, reinterpret_cast<WPARAM>(Sender()), sent ? 1 : kAcceptNotSent);
}

void FriendRequestDialog::ShowDetails() {
    // Leaves the request open: the user can look at the details and still accept or refuse.
    if (window_) window_->PostMsg(TMSG_SHOW_USERINFO, static_cast<WPARAM>(requester), reinterpret_cast<LPARAM>(window_.get()));
}

// ---- the window -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgFrdRequestWnd, veneer::TDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

HBRUSH TDlgFrdRequestWnd::OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind) { return CtlColor(dc, ctrl, kind); }

HBRUSH TDlgFrdRequestWnd::CtlColor(CDC* dc, CWnd* ctrl, UINT kind) {
    return veneer::OnCtlColorText(*this, dc, ctrl, kind, 0x606061);
}

TDlgFrdRequestWnd::TDlgFrdRequestWnd(FriendRequestDialog* owner, int userId, std::string text)
    : veneer::TDialog(IDD_DLG_FRDREQUEST, nullptr), owner_(owner), userId_(userId), text_(std::move(text)) {
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    // Stored as a property here and read back by OnInitDialog, which picks the skin pictures by
    // it.
    TSet("theme", theme);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    SetSizeBand(4, 4, 31, 4);
    SetShadowBg("bg_shadow_frame.png");
}

BOOL TDlgFrdRequestWnd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kWidth, kHeight, FALSE);
    // Centred only after the resize, since the centre position depends on the final size.
    MkCenter(m_hWnd);

    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    SetBkgnd(veneer::SkinPicturePath("bk_seo_req.png", theme), 255, 0, 0);
    // The skinned controls below stand in for these native items.
    for (int id : {IDOK, IDCANCEL, IDC_REQUEST_LINE, IDC_REQUEST_DETAILS})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    if (CWnd* unnamed = GetDlgItem(0xFFFF)) unnamed->ShowWindow(SW_HIDE);

    veneer::TStrFormat format{4100, 0, 3};
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    title_.Create(CRect(0, 0, 341, 32), this, veneer::TCTRL_PASSIVE);
    title_.SetText("好友请求", &titleFont, &format);
    // The display's title too: a task list and the window manager name the window by it.
    SetWindowText("好友请求");
    close_.Create(CRect(332, 0, 375, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    veneer::TFont textFont = veneer::SongFont(9, 0x606061);
    lineCtrl_.Create(CRect(11, 63, 355, 96), this, veneer::TCTRL_PASSIVE);
    label_.Create(CRect(11, 110, 90, 130), this, veneer::TCTRL_PASSIVE);
    label_.SetText("对方留言：", &textFont, nullptr);
    details_.Create(CRect(37, 295, 112, 316), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(details_, "market\\v6_detial", theme);
    // Each button starts 37 pixels after the previous one and is 75 wide: details spans 37 to 112,
    // accept 149 to 224, refuse 261 to 336.
    accept_.Create(CRect(details_.GetRect().right + 37, 295, details_.GetRect().right + 112, 316), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(accept_, "market\\v6_accept", theme);
    refuse_.Create(CRect(accept_.GetRect().right + 37, 295, accept_.GetRect().right + 112, 316), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(refuse_, "market\\v6_refuse", theme);
    // Enter accepts and Esc refuses, as the hidden 同意 and 拒绝 do; the keyboard's focus comes to
    // 同意 when the user turns to the window, so what Enter does is marked.
    SetDefaultCtrl(&accept_);
    SetCancelCtrl(&refuse_);

    // The id and the message are known from the start; the name and e-mail follow.
    SetLine(std::to_string(userId_), "");
    SetDlgItemText(IDC_REQUEST_TEXT, text_.c_str());
    waiting_ = true;
    // Bounds the wait for the details; when it runs out, the line keeps the bare number.
    SetTimer(kWaitTimer, kRequestDetailsWaitMs, nullptr);
    // FALSE tells the dialog manager not to set the focus itself, in keeping with showing the
    // window unactivated.
    return FALSE;
}

void TDlgFrdRequestWnd::SetLine(const std::string& name, const std::string& email) {
    char line[1024] = {};
    // Before the details arrive the number stands in for the name and the e-mail is empty, so user
    // 1234 reads "1234 ()" before the fixed text. Text beyond the buffer is cut off.
    std::snprintf(line, sizeof(line), "%s (%s) 请求将你加入联系人列表", name.c_str(), email.c_str());
    line_ = line;
    veneer::TFont textFont = veneer::SongFont(9, 0x606061);
    lineCtrl_.SetText(line, &textFont, nullptr);
    SetDlgItemText(IDC_REQUEST_LINE, line);
}

void TDlgFrdRequestWnd::ShowAsker(const std::string& name, const std::string& email) {
    SetLine(name, email);
    StopWaiting();
    Invalidate(FALSE);
}

// Can be called repeatedly: details, timeout, answer and destruction all come here, and only the
// first has an effect.
void TDlgFrdRequestWnd::StopWaiting() {
    if (!waiting_) return;
    waiting_ = false;
    if (m_hWnd) KillTimer(kWaitTimer);
}

void TDlgFrdRequestWnd::OnTimer(UINT_PTR id) {
    // A window timer repeats until killed, so the first tick ends it.
    if (id == kWaitTimer) StopWaiting();
}

void TDlgFrdRequestWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    veneer::TDialog::OnActivate(state, other, minimized);
    // Set by the first activation and kept when the window loses focus again. OnOK and OnCancel do
    // nothing before that.
    if (state != WA_INACTIVE) activated_ = true;
}

void TDlgFrdRequestWnd::OnDestroy() {
    // Runs while the window handle is still valid, so the timer can be killed.
    StopWaiting();
    veneer::TDialog::OnDestroy();
}

int TDlgFrdRequestWnd::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // The click carries the control's address, which is compared with the window's own controls.
    // The close button counts as a refusal.
    if (ctrl == &accept_) owner_->Answer(true);
    else if (ctrl == &refuse_ || ctrl == &close_) owner_->Answer(false);
    else if (ctrl == &details_) owner_->ShowDetails();
    return 1;
}

// Enter and Escape: a keystroke meant for another window never answers a request.
void TDlgFrdRequestWnd::OnOK() {
    // The base handler is not called, so Enter does not end the dialog; the window stays until its
    // owner destroys it.
    if (activated_) owner_->Answer(true);
}

void TDlgFrdRequestWnd::OnCancel() {
    if (activated_) owner_->Answer(false);
}

void RegisterRequestTemplate(HINSTANCE module) {
    // Sizes here are dialog units; OnInitDialog replaces the window's size with pixels. Register
    // this before a request is opened, as Create looks the template up by its id.
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT, 251, 170);
    t.items.push_back({IDOK, "Button", "同意", BS_PUSHBUTTON, 0, 40, 150, 50, 14});
    t.items.push_back({IDCANCEL, "Button", "拒绝", BS_PUSHBUTTON, 0, 100, 150, 50, 14});
    t.items.push_back({static_cast<WORD>(IDC_REQUEST_LINE), "Static", "", WS_VISIBLE, 0, 8, 40, 231, 20});
    t.items.push_back({static_cast<WORD>(0xFFFF), "Static", "", WS_VISIBLE, 0, 8, 75, 60, 10});
    t.items.push_back({static_cast<WORD>(IDC_REQUEST_DETAILS), "Button", "详细信息", BS_PUSHBUTTON, 0, 160, 150, 50, 14});
    // The one native item OnInitDialog leaves visible. It is disabled, so the asker's message can
    // be seen but not edited.
    t.items.push_back({static_cast<WORD>(IDC_REQUEST_TEXT), "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED | WS_VISIBLE, 0,
                       8, 87, 231, 40});
    platform::ui::RegisterDialogTemplate(IDD_DLG_FRDREQUEST, t, module);
}

std::unique_ptr<TDlgFrdRequest> TPalbookParts::MakeFriendRequest() { return std::make_unique<FriendRequestDialog>(); }

}  // namespace palbook

/*
 * Runs the details window of one user and the avatar dialog it can open. UserInfoDialog is the
 * holder: Open creates a TDlgUserInfoWnd, sets the attributes that OnInitDialog reads, creates the
 * window and then has LoadUser fill it. The window owns the avatar dialog and passes face results
 * on to it. A press on the close button only posts a message to the observers; the teardown itself
 * goes through Shutdown, which ends the avatar dialog before the window.
 */
#include "palbook/dialogs/user_info.h"

#include <algorithm>
#include <cstdio>

#include "palbook/main_window.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, so this is blue 0x99, green 0x55 and no red.
constexpr COLORREF kLabelColour = 0x995500;

}  // namespace

void RegisterUserInfoTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT, 200, 150);
    platform::ui::RegisterDialogTemplate(IDD_DLG_USERINFO, t, module);
}

BEGIN_MESSAGE_MAP(TDlgUserInfoWnd, veneer::TDialog)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgUserInfoWnd::TDlgUserInfoWnd(CWnd* parent, std::shared_ptr<UserLookup> users)
    : veneer::TDialog(IDD_DLG_USERINFO, parent), users_(users ? std::move(users) : DefaultUserLookup()) {}

// The avatar dialog goes first: its updater captures this window, which is also its observer, so
// it must not outlive it.
TDlgUserInfoWnd::~TDlgUserInfoWnd() {
    CloseAvatarDialog();
    if (GetSafeHwnd()) DestroyWindow();
}

// Needs "theme" and "friendid" set before Create, since both are read once here. An empty theme
// falls back to the current one.
BOOL TDlgUserInfoWnd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // A member, not a local: OnCtlColor hands out this brush's handle and the system paints with
    // it after the handler has returned.
    fill_.CreateSolidBrush(kUserInfoFill);
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kUserInfoWidth, kUserInfoHeight, FALSE);
    MkCenter(m_hWnd);
    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    if (!theme[0]) GetTheme(theme, sizeof(theme));
    SetBkgnd(veneer::SkinPicturePath("bg_seo_req.png", theme), 255, 0, 0);
    // The shared background is a small popup's picture: its title band is carried across the
    // window, over the popup's own caption.
    DrawRectangle(CRect(0, 0, 536, 36), kDialogBand, 0, kDialogBand);
    DrawRectangle(CRect(0, 36, 536, 380), kUserInfoFill, 0, kUserInfoFill);

    veneer::TFont white = veneer::SongFont(9, 0xFFFFFF);
    veneer::TFont labelFont = veneer::SongFont(9, kLabelColour);
    veneer::TStrFormat labelFormat{4100, 2, 3};
    veneer::TStrFormat headerFormat{4100, 0, 3};
    veneer::TStrFormat buttonFormat{4100, 1, 3};
    title_ = "详细资料";
    title_ctrl_.Create(CRect(0, 0, 500, 31), this, veneer::TCTRL_PASSIVE);
    title_ctrl_.SetText(title_.c_str(), &white, &headerFormat);
    close_.Create(CRect(452, 0, 495, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    // Esc closes as the close button does (the owner forgets the window), not only hides it.
    SetCancelCtrl(&close_);
    minimize_.Create(CRect(409, 0, 452, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimize_, "window_minimize", theme);
    // Passive: a press on the face does nothing, so it is no Tab stop either. Its three state
    // pictures are one picture, so hover and press never showed it to be a button.
    faceCtrl_.Create(CRect(44, 44, 86, 86), this, veneer::TCTRL_PASSIVE);
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        faceCtrl_.SetImage(veneer::SkinPicturePath("bg_userface_normal.png", theme), state, 0);
    faceCtrl_.SetImage(veneer::SkinPicturePath("icon_com_info.png", theme), veneer::TIMG_ICON, 0);
    faceCtrl_.SetIconType(2);

    int friendId = 0;
    TGetInt("friendid", &friendId);
    // friendId stays 0 when the attribute is missing. The test for 0 keeps the avatar button away
    // then, even if SelfId also returns 0.
    if (friendId != 0 && friendId == users_->SelfId()) {
        avatar_ = std::make_unique<veneer::TCtrl>();
        avatar_->Create(CRect(13, 97, 113, 132), this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*avatar_, "userinfo_button", theme);
        avatar_->SetText("修改头像", &labelFont, &buttonFormat);
    }
    auto header = [&](veneer::TCtrl& c, CRect rect, const char* text) {
        c.Create(rect, this, veneer::TCTRL_PASSIVE);
        c.SetImage(veneer::SkinPicturePath("userinfo_title_bg.png", theme), veneer::TIMG_ICON, 0);
        c.SetText(text, &labelFont, &headerFormat);
    };
    header(personalHeader_, CRect(110, 64, 460, 84), "个人资料");
    header(companyHeader_, CRect(110, 174, 460, 194), "企业资料");
    const char* personal[3] = {"姓名：", "性别：", "积分："};
    for (int i = 0; i < 3; ++i) {
        // Rows are 28 apart and 25 high: the third label (i = 2) runs from 143 to 168.
        personal_[i].Create(CRect(106, 87 + 28 * i, 156, 112 + 28 * i), this, veneer::TCTRL_PASSIVE);
        personal_[i].SetText(personal[i], &labelFont, &labelFormat);
    }
    const char* company[6] = {"公司名称：", "行    业：", "邮    箱：", "手机号码：", "公司首页：", "地    址："};
    for (int i = 0; i < 6; ++i) {
        // All six labels are push controls, but OnTLButtonClick acts only on 0 (company name) and
        // 4 (home page).
        company_[i].Create(CRect(110, 197 + 28 * i, 184, 222 + 28 * i), this, veneer::TCTRL_PUSH);
        company_[i].SetText(company[i], &labelFont, &labelFormat);
    }
    // The two labels that open the home page are reached from the keyboard as a click reaches them.
    AddLinkCtrl(&company_[0]);
    AddLinkCtrl(&company_[4]);

    CRect client;
    GetClientRect(&client);
    HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Each box is at least a line of its font high, or its values lose their lowest rows
    // (the descenders of g, j, p, q, y).
    int lineHeight = 0;
    // Without a DC lineHeight stays 0 and the boxes keep the height derived from their labels.
    if (HDC dc = ::GetDC(m_hWnd)) {
        // The former font is selected back before the DC is released, as GDI requires.
        HGDIOBJ old = ::SelectObject(dc, gui);
        TEXTMETRICA tm{};
        if (::GetTextMetricsA(dc, &tm)) lineHeight = tm.tmHeight;
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
    }
    for (int b = 0; b < kBoxCount; ++b) {
        // Box order follows the labels: boxes 0 to 2 sit beside personal_, the rest beside
        // company_, so kCompany (3) takes company_[0] and kAddress (8) takes company_[5].
        const CRect label = b < 3 ? personal_[b].GetRect() : company_[b - 3].GetRect();
        const bool narrow = b == kScore || b == kEmail || b == kMobile;
        // Both trims leave 12 rows of a 25-row label (25 - 5 - 8 and 25 - 7 - 6); the narrow ones
        // just start two rows higher. kScore, with its label at 143 to 168, gets 148 to 160, and a
        // line height of 14 then moves the bottom to 162.
        CRect rect(label.right, label.top + (narrow ? 5 : 7), client.right - 2, label.bottom - (narrow ? 8 : 6));
        rect.bottom = std::max<LONG>(rect.bottom, rect.top + lineHeight);
        // Created without WS_VISIBLE, so a box stays hidden until LoadUser has given it a value
        // and shows it.
        boxes_[b].Create(ES_READONLY | ES_MULTILINE | ES_WANTRETURN | WS_CHILD, rect, this, 1100 + b);
        boxes_[b].SetFont(CFont::FromHandle(gui));
    }
    return TRUE;
}

// Title and face path are stored even without a window, but controls and boxes are written only
// when one exists, so a useful call comes after Create.
void TDlgUserInfoWnd::LoadUser(int userId) {
    const UserRecord user = users_->Read(userId);
    // Takes the id from the record, not the argument: with the default lookup it becomes 0 when no
    // record was found. Face and industry are still asked for with the requested id.
    userId_ = user.id;
    char title[1024] = {};
    // A very long name is cut so that the title fits the buffer with its NUL.
    std::snprintf(title, sizeof(title), "%s的详细资料", user.name.c_str());
    title_ = title;
    if (GetSafeHwnd()) {
        veneer::TFont font = veneer::SongFont(11, 0xFFFFFF);
        veneer::TStrFormat format{4100, 0, 3};
        title_ctrl_.SetText(title, &font, &format);
    }
    face_ = users_->Face(userId);
    // An empty path leaves the current picture, which after creation is the icon set in
    // OnInitDialog.
    if (GetSafeHwnd() && !face_.empty()) faceCtrl_.SetImage(face_.c_str(), veneer::TIMG_ICON, 0);
    std::string industry, subclass;
    users_->Industry(userId, &industry, &subclass);
    const UserTexts texts = UserDetailTexts(user, industry, subclass);
    // Must follow the order of Box. The pointers refer to the local `texts`, which lives until the
    // loop below is done.
    const std::string* values[kBoxCount] = {&texts.name,     &texts.sex,    &texts.score,    &texts.company, &texts.industry,
                                            &texts.email,    &texts.mobile, &texts.homePage, &texts.address};
    if (!GetSafeHwnd()) return;
    for (int b = 0; b < kBoxCount; ++b) {
        boxes_[b].SetWindowText(values[b]->c_str());
        boxes_[b].ShowWindow(SW_SHOW);
    }
    Invalidate(FALSE);
}

std::string TDlgUserInfoWnd::BoxText(Box box) {
    if (!boxes_[box].GetSafeHwnd()) return std::string();
    CString text;
    boxes_[box].GetWindowText(text);
    return text.GetString();
}

// Tests the box's own style bit, so it is true for a shown box even while the parent window is
// hidden; IsWindowVisible would also ask the parents.
bool TDlgUserInfoWnd::BoxShown(Box box) { return boxes_[box].GetSafeHwnd() && (boxes_[box].GetStyle() & WS_VISIBLE); }

void TDlgUserInfoWnd::SetFace(const char* path) {
    // A std::string cannot be assigned from null, so null is stored as "". The avatar dialog below
    // receives the pointer as it came, null included.
    face_ = path ? path : "";
    if (GetSafeHwnd()) faceCtrl_.SetImage(face_.c_str(), veneer::TIMG_ICON, 0);
    if (avatarDialog_ && avatarDialog_->GetSafeHwnd()) avatarDialog_->SetCurrentFace(path);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

// The result of an update can arrive after the avatar dialog was closed; it is then dropped.
void TDlgUserInfoWnd::OnFaceUpdateFailed() {
    if (avatarDialog_ && avatarDialog_->GetSafeHwnd()) avatarDialog_->EnableTabs();
}

void TDlgUserInfoWnd::OnFaceUpdated(int ok) {
    if (avatarDialog_ && avatarDialog_->GetSafeHwnd()) avatarDialog_->ResetAfterUpdate(ok);
}

void TDlgUserInfoWnd::Shutdown() {
    // Hidden first because CloseAvatarDialog can wait for the loader, and the dialog should not
    // stay on screen meanwhile.
    if (avatarDialog_) avatarDialog_->HideWnd();
    CloseAvatarDialog();
}

int TDlgUserInfoWnd::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        // Nothing is destroyed here, as the click is still being handled by this window. The
        // window's address in lParam tells the receiver which child wants to close.
        PostMsg(TMSG_CHILD_CLOSE, static_cast<WPARAM>(userId_), reinterpret_cast<LPARAM>(this));
    } else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (ctrl == &company_[0] || ctrl == &company_[4]) {
        // The record is read afresh at each click, by the id LoadUser stored; the window keeps no
        // copy of the page.
        users_->OpenHomePage(users_->Read(userId_).homePage);
    } else if (ctrl && ctrl == avatar_.get()) {
        OpenAvatarDialog();
    }
    return 1;
}

void TDlgUserInfoWnd::OpenAvatarDialog() {
    // At most one avatar dialog exists: an open one is shown again, while one that has lost its
    // window is replaced at the end.
    if (avatarDialog_ && avatarDialog_->GetSafeHwnd()) {
        avatarDialog_->ShowWindow(SW_SHOW);
        return;
    }
    auto dialog = std::make_unique<TDlgUf>(nullptr);
    // Lets the dialog's close message reach OnMessage below.
    dialog->Advise(this);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.move = 1;
    type.frame = 1;
    dialog->SetType(&type);
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    dialog->TSet("theme", theme);
    dialog->SetSizeBand(16, 16, 16, 16);
    dialog->SetShadowBg("bg_shadow_frame.png");
    // The callback holds a bare `this`. CloseAvatarDialog, run from both OnDestroy and the
    // destructor, keeps the dialog from outliving it.
    dialog->SetUpdater([this](int face, const std::string& url, const std::string& local) {
        return UpdateSelfImg(face, url, local);
    });
    // The dialog reuses this window's template. It stays in a local until Create succeeds, so a
    // failure leaves avatarDialog_ unchanged.
    if (!dialog->Create(IDD_DLG_USERINFO, this)) {
        dialog->Unadvise(this);
        return;
    }
    dialog->SetWindowText("修改头像");
    dialog->ShowWindow(SW_SHOW);
    avatarDialog_ = std::move(dialog);
}

bool TDlgUserInfoWnd::UpdateSelfImg(int face, const std::string& url, const std::string& local) {
    // A set updater takes precedence. Otherwise the owner must be a TDlgZOVA with a live window; a
    // null owner makes the cast null and the result false. Empty strings are passed on as null.
    if (updater_) return updater_(face, url, local);
    auto* main = dynamic_cast<TDlgZOVA*>(owner_);
    if (!main || !main->GetSafeHwnd()) return false;
    main->UpdateSelfImg(face, url.empty() ? nullptr : url.c_str(), local.empty() ? nullptr : local.c_str());
    return true;
}

void TDlgUserInfoWnd::CloseAvatarDialog() {
    if (!avatarDialog_) return;
    // The order matters: unadvising first keeps the dialog's messages from re-entering OnMessage
    // during the teardown, and the loader stops before the window and the object go. The final
    // reset makes further calls return at once, which Shutdown, OnDestroy and the destructor rely
    // on.
    avatarDialog_->Unadvise(this);
    // The loader never touches a window, so this wait is one face step at most.
    avatarDialog_->StopLoader();
    avatarDialog_->Shutdown();
    if (avatarDialog_->GetSafeHwnd()) avatarDialog_->DestroyWindow();
    avatarDialog_.reset();
}

int TDlgUserInfoWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // lParam must name the current avatar dialog, so another child's close message does not end
    // it. The base class sees the message either way.
    if (message == TMSG_CHILD_CLOSE && avatarDialog_ && lParam == reinterpret_cast<LPARAM>(avatarDialog_.get()))
        CloseAvatarDialog();
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

void TDlgUserInfoWnd::OnBkgndChange() { title_ctrl_.OnBkgndChange(); }

HBRUSH TDlgUserInfoWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Read-only edit controls ask for colours with CTLCOLOR_STATIC, not CTLCOLOR_EDIT, so both are
    // accepted. Until OnInitDialog has made the brush the base class answers.
    if ((ctlColor == CTLCOLOR_EDIT || ctlColor == CTLCOLOR_STATIC) && dc && fill_.m_hObject) {
        dc->SetTextColor(kUserInfoText);
        dc->SetBkColor(kUserInfoFill);
        return static_cast<HBRUSH>(fill_.m_hObject);
    }
    return veneer::TDialog::OnCtlColor(dc, wnd, ctlColor);
}

void TDlgUserInfoWnd::OnDestroy() {
    CloseAvatarDialog();
    veneer::TDialog::OnDestroy();
}

// ---- as the main window holds it ---------------------------------------------------------------

UserInfoDialog::UserInfoDialog(std::shared_ptr<UserLookup> users) : users_(std::move(users)) {}

UserInfoDialog::~UserInfoDialog() { Shutdown(); }

// The object can exist without a window, so the calls below test both and do nothing without one.
bool UserInfoDialog::HasWindow() const { return window_ && window_->GetSafeHwnd(); }

// Call SetOwner first: the owner becomes observer and window owner here. Any earlier window is
// replaced.
void UserInfoDialog::Open(int userId, const std::string& title) {
    window_ = std::make_unique<TDlgUserInfoWnd>(nullptr, users_);
    // Null when the owner is not also a TObject; the window then has no observer. Kept in
    // observer_ so that Shutdown withdraws the same object even if SetOwner has changed owner_
    // since.
    observer_ = dynamic_cast<corekit::TObject*>(owner_);
    if (observer_) window_->Advise(observer_);
    window_->TSetInt("independence", 1);
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    window_->TSet("theme", theme);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.move = 1;
    type.frame = 1;
    window_->SetType(&type);
    window_->SetSizeBand(4, 4, 31, 4);
    window_->SetShadowBg("bg_shadow_frame.png");
    // Set before Create, since OnInitDialog uses it to decide whether the avatar button exists.
    window_->TSetInt("friendid", userId);
    if (!window_->Create(IDD_DLG_USERINFO, CWnd::GetDesktopWindow())) {
        if (observer_) window_->Unadvise(observer_);
        window_.reset();
        return;
    }
    window_->SetOwner(owner_);
    window_->SetWindowText(title.c_str());
    // Comes after Create because the boxes must exist to take their values.
    window_->LoadUser(userId);
}

void UserInfoDialog::Show(int how) {
    if (!HasWindow()) return;
    window_->ShowWindow(how);
    window_->SetForegroundWindow();
}

void UserInfoDialog::SetFace(const char* path) {
    if (HasWindow()) window_->SetFace(path);
}

void UserInfoDialog::OnFaceUpdated(bool ok) {
    if (HasWindow()) window_->OnFaceUpdated(ok ? 1 : 0);
}

void UserInfoDialog::OnFaceUpdateFailed() {
    if (HasWindow()) window_->OnFaceUpdateFailed();
}

void UserInfoDialog::Shutdown() {
    if (!window_) return;
    // The avatar dialog closes first, then the observer is withdrawn so that destroying the window
    // no longer notifies it. With window_ reset, a second call, such as the destructor's, does
    // nothing.
    window_->Shutdown();
    if (observer_) window_->Unadvise(observer_);
    if (window_->GetSafeHwnd()) window_->DestroyWindow();
    window_.reset();
}

std::unique_ptr<TDlgUserInfo> TPalbookParts::MakeUserInfo() { return std::make_unique<UserInfoDialog>(); }

}  // namespace palbook

/*
 * Shows one user's details in a small skinned popup that hides itself. Make prepares the
 * attributes, creates the window and hides it; during creation OnInitDialog places the controls
 * that the "userinfo" layout knows and stores their captions. Fill comes after that: it reads the
 * user through users_ and joins each caption with its value. From then on events drive the card: a
 * click opens the home page or notifies the observers, and a leaving pointer starts the timer
 * whose tick hides the card.
 */
#include "palbook/dialogs/user_card.h"

#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// Indexed by Line, so the order must match that enum and the fields array in Fill; otherwise a
// value lands behind another line's caption.
constexpr const char* kLineNames[TDlgUserCard::kLineCount] = {"lbl_company", "lbl_name", "lbl_email", "lbl_tel",
                                                              "lbl_site"};

// The result of GetCtrlText is not tested: the zeroed buffer gives an empty caption when nothing
// is written.
std::string Caption(const char* ctrl, const char* theme) {
    char text[1024] = {};
    GetCtrlText(kUserCardLayout, ctrl, text, sizeof(text), theme);
    return text;
}

// The control's place in the layout; false when the layout lacks it.
bool SkinRect(const char* ctrl, const char* theme, CRect* rect) {
    POINT pos{0, 0};
    SIZE size{0, 0};
    // Position and size become corners: a control at (10, 20) measuring 30 by 40 gives CRect(10,
    // 20, 40, 60). On false *rect keeps its old value, so callers must test the result first.
    if (!GetCtrlPos(kUserCardLayout, ctrl, &pos, theme) || !GetCtrlSize(kUserCardLayout, ctrl, &size, theme))
        return false;
    *rect = CRect(pos.x, pos.y, pos.x + size.cx, pos.y + size.cy);
    return true;
}

void SkinPictures(veneer::TCtrl& ctrl, const char* name, const char* theme) {
    char path[1024] = {};
    if (GetCtrlNormal1(kUserCardLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_NORMAL, 0);
    // Cleared between the calls so that one state's path cannot carry over into the next.
    path[0] = '\0';
    if (GetCtrlHover1(kUserCardLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_HOVER, 0);
    path[0] = '\0';
    if (GetCtrlClicked1(kUserCardLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_CLICKED, 0);
}

}  // namespace

void RegisterUserCardTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT, 10, 10);
    platform::ui::RegisterDialogTemplate(IDD_DLG_USERCARD, t, module);
}

BEGIN_MESSAGE_MAP(TDlgUserCard, veneer::TDialog)
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TDlgUserCard::TDlgUserCard(CWnd* parent, std::shared_ptr<UserLookup> users)
    : veneer::TDialog(IDD_DLG_USERCARD, parent), users_(users ? std::move(users) : DefaultUserLookup()) {}

// The window goes while the object is still a TDlgUserCard, so its handlers and controls exist
// during the teardown.
TDlgUserCard::~TDlgUserCard() {
    StopHideTimer();
    if (GetSafeHwnd()) DestroyWindow();
}

std::unique_ptr<TDlgUserCard> TDlgUserCard::Make(CWnd* parent, corekit::TObject* observer,
                                                  std::shared_ptr<UserLookup> users) {
    platform::ui::DialogTemplate existing;
    // Only whether the template is found matters here; `existing` is not used further.
    if (!platform::ui::FindDialogTemplate(IDD_DLG_USERCARD, nullptr, &existing)) RegisterUserCardTemplate(nullptr);
    auto card = std::make_unique<TDlgUserCard>(parent, std::move(users));
    if (observer) card->Advise(observer);
    // Theme and dialog type are set before Create, because OnInitDialog runs inside Create and
    // reads "theme" to find the layout.
    card->TSet("theme", "blue");
    tagTDLG_TYPE type{};
    GetDlgType(kUserCardLayout, &type, "blue");
    card->SetType(&type);
    card->SetSizeBand(8, 8, 8, 8);
    card->SetShadowBg("bg_shadow_frame.png");
    if (!card->Create(IDD_DLG_USERCARD, parent)) {
        // The observer is withdrawn before the card is deleted on return.
        if (observer) card->Unadvise(observer);
        return nullptr;
    }
    card->HideWnd();
    return card;
}

BOOL TDlgUserCard::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    if (!theme[0]) GetTheme(theme, sizeof(theme));

    SIZE size{0, 0};
    // A missing or zero size leaves the template's 10 by 10 in place. The corner is kept here;
    // centring comes last, once the size is final.
    if (GetDlgSize(kUserCardLayout, &size, theme) && size.cx > 0 && size.cy > 0) {
        CRect window;
        GetWindowRect(&window);
        MoveWindow(window.left, window.top, size.cx, size.cy, FALSE);
    }
    PaintRectangle(CRect(0, 0, 250, 150), veneer::SkinPicturePath("bg_rect_white.png", theme), 255);

    CRect rect;
    if (SkinRect("lbl_logo", theme, &rect)) {
        logo_ = std::make_unique<veneer::TCtrl>();
        logo_->Create(rect, this, veneer::TCTRL_PUSH);
        SkinPictures(*logo_, "lbl_logo", theme);
        logo_->SetIconType(2);
    }
    veneer::TStrFormat format{4100, 0, 3};
    for (int i = 0; i < kLineCount; ++i) {
        // Stored before the layout test, so Fill can build texts_ for every line, even one without
        // a control.
        captions_[i] = Caption(kLineNames[i], theme);
        if (!SkinRect(kLineNames[i], theme, &rect)) continue;
        lines_[i] = std::make_unique<veneer::TCtrl>();
        lines_[i]->Create(rect, this, veneer::TCTRL_PASSIVE);
        // Starting values for GetCtrlFont, which gets the font to fill from the layout.
        veneer::TFont font = veneer::SongFont(9, 0x606061);
        GetCtrlFont(kUserCardLayout, kLineNames[i], &font, 0, theme);
        lines_[i]->SetText(captions_[i].c_str(), &font, &format);
    }
    if (SkinRect("btn_site", theme, &rect)) {
        site_ = std::make_unique<veneer::TCtrl>();
        site_->Create(rect, this, veneer::TCTRL_PUSH);
        SkinPictures(*site_, "btn_site", theme);
    }
    siteCaption_ = Caption("lbl_site_text", theme);

    ChangeBkgnd();
    MkCenter(m_hWnd);
    return TRUE;
}

// Can be called again for another user. The texts are rebuilt from captions_, not from the last
// text, so captions do not pile up: "Tel: " and "555" give "Tel: 555" each time.
void TDlgUserCard::Fill(int userId) {
    userId_ = userId;
    const UserRecord user = users_->Read(userId);
    homePage_ = user.homePage;
    const std::string* fields[kLineCount] = {&user.company, &user.name, &user.email, &user.mobile, &user.homePage};
    for (int i = 0; i < kLineCount; ++i) {
        texts_[i] = captions_[i] + *fields[i];
        if (!lines_[i]) continue;
        veneer::TFont font;
        veneer::TStrFormat format{};
        // Font and format are read back from the control, so a new text keeps the look
        // OnInitDialog gave it.
        lines_[i]->GetFont(&font, sizeof(font));
        lines_[i]->GetStrFormat(&format, sizeof(format));
        lines_[i]->SetText(texts_[i].c_str(), &font, &format);
    }
    face_ = users_->Face(userId);
    if (logo_ && !face_.empty()) {
        logo_->SetImage(face_.c_str(), veneer::TIMG_ICON, 0);
        logo_->SetIconType(2);
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

std::string TDlgUserCard::Text(Line line) const { return lines_[line] ? texts_[line] : std::string(); }

BOOL TDlgUserCard::IsShown() { return GetSafeHwnd() && IsWindowVisible(); }

int TDlgUserCard::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // The null test matters: site_ and logo_ are null when the skin lacks them, and a null lParam
    // would otherwise match.
    if (ctrl && ctrl == site_.get()) users_->OpenHomePage(homePage_);
    else if (ctrl && ctrl == logo_.get()) PostMsg(TMSG_FRIEND_PROFILE, static_cast<WPARAM>(userId_), 0);
    return 1;
}

int TDlgUserCard::OnDlgMouseHover(UINT_PTR, LONG_PTR) {
    hovered_ = TRUE;
    return 1;
}

int TDlgUserCard::OnDlgMouseLeave(UINT_PTR, LONG_PTR) {
    hovered_ = FALSE;
    // A second leave before the first timer fired replaces it: a periodic timer left behind
    // would tick for ever.
    StopHideTimer();
    hideTimer_ = SetTTimer(kCardHideMs, 0, 0);
    return 1;
}

int TDlgUserCard::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // hideTimer_ is 0 while no timer runs, so id 0 is excluded before comparing. Other timers
    // belong to the base class.
    if (timerId != 0 && timerId == hideTimer_) {
        // The timer is periodic; stopping it at the first tick makes it fire once.
        StopHideTimer();
        HideWnd();
        return 0;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

// Zeroing the id makes repeated calls harmless, as from OnDestroy and then the destructor.
void TDlgUserCard::StopHideTimer() {
    if (!hideTimer_) return;
    KillTTimer(hideTimer_);
    hideTimer_ = 0;
}

void TDlgUserCard::OnDestroy() {
    StopHideTimer();
    veneer::TDialog::OnDestroy();
}

void TDlgUserCard::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    if (show) ChangeBkgnd();
}

}  // namespace palbook

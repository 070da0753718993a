/*
 * Keeps two bars of application icons in step with the application manager. The shared base holds
 * the icons in a multimap ordered by sortid, registers for the manager's events while its window
 * exists and launches the application whose icon is clicked. An event goes through OnAppEvent to
 * the bar's own OnEvent, which deals with what is special to that bar and leaves the rest to
 * OnMembershipEvent. Adding or removing an icon does not move the others, so FreshIcons has to
 * follow. One bar shows captioned tiles and marks the current page's; the other shows small icons
 * with a tip window.
 */
#include "promodesk/plugin/app_bars.h"

#include <cstring>

#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/text_cut.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "veneer/veneer_app.h"
#include "platform/base/trace.h"

namespace promodesk {
namespace {

constexpr int kTileHeight = 86;
constexpr int kTileStep = 102;
constexpr int kIconSide = 32;
constexpr int kIconStep = 52;

std::string Cut1023(const char* text) { return std::string(text).substr(0, 1023); }

// Data of events 5, 6 and 10 is an integer in the pointer slot.
int IntOf(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

void Move(veneer::TCtrl& ctrl, CRect rect) {
    ctrl.Clip(rect);
    ctrl.ResetRect();
}

// Applications announced before the bars existed show the first added pressed: a process-wide
// mark, as the upper bar's first tile of the whole run.
bool g_firstIconPending = true;

// The id of the default application of a page; -1 for none.
int DefaultAppOf(int page) {
    auto app = std::make_unique<tagAPP_INFO>();
    return APM_GetDefaultApp(page, app.get(), sizeof(tagAPP_INFO)) ? app->id : -1;
}

}  // namespace

// ---- TAppIcon ---------------------------------------------------------------------------

void TAppIcon::SetAttr(const char* iconFile, int iconWidth, int iconHeight, const char* caption,
                       const veneer::TFont* font, const veneer::TStrFormat* format) {
    // A null pointer leaves the earlier value in place, while the icon size is overwritten by each
    // call. Call this before Create, because OnPreCreate builds the caption and picture from these
    // fields.
    if (iconFile) iconFile_ = Cut1023(iconFile);
    iconWidth_ = iconWidth;
    iconHeight_ = iconHeight;
    if (caption) captionText_ = Cut1023(caption);
    if (font) font_ = *font;
    if (format) format_ = *format;
}

CRect TAppIcon::PictureRect() const {
    // Centres the picture in the tile, less 20 pixels at the bottom for the caption. The upper
    // bar's first tile spans 4 to 102 and is 86 high, so a 40 by 40 icon gets left 4 + (98 - 40) /
    // 2 = 33 and top (86 - 40 - 20) / 2 = 13.
    const int left = m_rcCtrl.left + (m_rcCtrl.Width() - iconWidth_) / 2;
    const int top = m_rcCtrl.top + (m_rcCtrl.Height() - iconHeight_ - 20) / 2;
    return CRect(left, top, left + iconWidth_, top + iconHeight_);
}

int TAppIcon::OnPreCreate(UINT_PTR wParam, LONG_PTR lParam) {
    veneer::TCtrl::OnPreCreate(wParam, lParam);
    auto* owner = reinterpret_cast<veneer::TDialog*>(wParam);
    // Caption and picture are controls of the owner dialog, not of the tile, so they do not follow
    // when the tile moves; Relayout has to place them again.
    caption_.Create(CRect(m_rcCtrl.left, m_rcCtrl.bottom - 30, m_rcCtrl.right, m_rcCtrl.bottom), owner, 0);
    caption_.SetText(captionText_.c_str(), &font_, &format_);
    picture_.Create(PictureRect(), owner, 0);
    if (!iconFile_.empty()) picture_.SetImage(iconFile_.c_str(), veneer::TIMG_ICON, 1);
    return 1;
}

void TAppIcon::SetIcon(const char* iconFile) {
    iconFile_ = Cut1023(iconFile);
    picture_.SetImage(iconFile_.c_str(), veneer::TIMG_ICON, 1);
}

void TAppIcon::Relayout() {
    Move(picture_, PictureRect());
    Move(caption_, CRect(m_rcCtrl.left, m_rcCtrl.bottom - 20, m_rcCtrl.right, m_rcCtrl.bottom));
    caption_.SetText(captionText_.c_str(), &font_, &format_);
}

int TAppIcon::FollowBackground() {
    if (!caption_.OnBkgndChange()) return 0;
    // The caption's adapted font is copied back, because Relayout sets the text with font_ and
    // would otherwise bring the old look back.
    caption_.GetFont(&font_, static_cast<int>(sizeof(font_)));
    return 1;
}

// ---- TAppBar ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TAppBar, veneer::TDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TAppBar::TAppBar() : veneer::TDialog(IDD_MARKETING_CLASS, nullptr) {
    skin_ = SkinFolder();
}

TAppBar::~TAppBar() {
    if (m_hWnd) DestroyWindow();
    items_.clear();
}

bool TAppBar::CreateBar(CWnd* parent) {
    tagTDLG_TYPE type{};
    type.child = 1;
    SetType(&type);
    return Create(IDD_MARKETING_CLASS, parent) && m_hWnd;
}

BOOL TAppBar::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The pointer is cast to TAppBar* because OnAppEvent casts the void* back to that very type.
    // OnDestroy passes the same value when it takes the callback away.
    APM_SetCallback(&TAppBar::OnAppEvent, static_cast<TAppBar*>(this));
    return TRUE;
}

void TAppBar::OnDestroy() {
    // The callback goes first, so that events do not reach a bar that is being emptied. The icons
    // and the derived bar's own windows follow while this window still exists.
    APM_SetCallback(nullptr, static_cast<TAppBar*>(this));
    ClearIcons();
    OnBarDestroy();
    veneer::TDialog::OnDestroy();
}

int TAppBar::OnAppEvent(int event, int value, void* data, void* user) {
    auto* bar = static_cast<TAppBar*>(user);
    if (bar && bar->m_hWnd) bar->OnEvent(event, value, data);
    return 0;
}

// The events both bars answer alike: an application leaving, changing or moving on or off the
// panel; which applications belong on a bar is its `Holds`.
void TAppBar::OnMembershipEvent(int event, int id, void* data) {
    switch (event) {
        case APM_EV_REMOVED:
            RemoveIcon(id);
            FreshIcons();
            break;
        case APM_EV_CHANGED:
        case APM_EV_INFO_CHANGED:
            // The icon is made anew instead of edited, which picks up a changed name, picture and
            // sortid together. Removal must come first, as AddIcon does not look for an icon with
            // the same id.
            if (Holds(APM_IsDefault(id))) {
                RemoveIcon(id);
                AddIcon(id);
                FreshIcons();
            }
            break;
        case APM_EV_PANEL_ADDED:
            // Here the event's data says whether the application is a default one, so the manager
            // is not asked. Shows keeps a repeated event from adding a second icon.
            if (Holds(IntOf(data)) && !Shows(id)) {
                AddIcon(id);
                FreshIcons();
            }
            break;
        case APM_EV_PANEL_REMOVED:
            RemoveIcon(id);
            FreshIcons();
            Repaint();
            break;
        default:
            break;
    }
}

TAppBar::Items::const_iterator TAppBar::Find(int id) const {
    // The map is keyed by sortid, which several applications may share, so an id has to be
    // searched for one by one.
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->second.id == id) return it;
    return items_.end();
}

TAppBar::Items::iterator TAppBar::Find(int id) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->second.id == id) return it;
    return items_.end();
}

std::vector<int> TAppBar::Ids() const {
    std::vector<int> ids;
    for (const auto& [sortid, item] : items_) ids.push_back(item.id);
    return ids;
}

veneer::TCtrl* TAppBar::IconOf(int id) const {
    const auto it = Find(id);
    return it == items_.end() ? nullptr : it->second.ctrl.get();
}

int TAppBar::AddIcon(int id) {
    if (!m_hWnd) return 0;
    auto app = std::make_unique<tagAPP_INFO>();
    if (!APM_GetApp(id, app.get(), sizeof(tagAPP_INFO))) return 0;
    Item item;
    item.id = app->id;
    item.name = app->app_name;
    item.desc = app->app_desc;
    item.sortid = app->sortid;
    // The new icon is created at the end of the row whatever its sortid. With sortids 10 and 30
    // shown, a new 20 starts at index 2; FreshIcons then moves it to index 1 and the 30 to index
    // 2.
    item.ctrl = MakeIcon(*app, PlaceOf(static_cast<int>(items_.size())));
    if (!item.ctrl) return 0;
    item.ctrl->Advise(this);
    InvalidateRect(item.ctrl->GetRect(), TRUE);
    // A multimap keeps equal keys in the order they were inserted.
    items_.emplace(item.sortid, std::move(item));
    return 1;
}

int TAppBar::RemoveIcon(int id) {
    const auto it = Find(id);
    if (it == items_.end()) return 0;
    // The bar stops listening before erase destroys the control. The gap stays until the caller
    // runs FreshIcons.
    if (it->second.ctrl) it->second.ctrl->Unadvise(this);
    items_.erase(it);
    return 1;
}

int TAppBar::ClearIcons() {
    for (auto& [sortid, item] : items_)
        if (item.ctrl) item.ctrl->Unadvise(this);
    items_.clear();
    if (m_hWnd) Invalidate(TRUE);
    return 1;
}

int TAppBar::FreshIcons() {
    PLATFORM_TRACE(diag, "FreshIcons:");
    int index = 0;
    for (auto& [sortid, item] : items_) {
        PLATFORM_TRACE(diag, "sorted plugin id=%d,sortid=%d", item.id, sortid);
        const CRect place = PlaceOf(index++);
        Move(*item.ctrl, place);
        OnPlaced(*item.ctrl);
    }
    Repaint();
    return index;
}

void TAppBar::Repaint() {
    if (!m_hWnd) return;
    Invalidate(TRUE);
    // Paints at once instead of leaving the invalid area to a later WM_PAINT.
    UpdateWindow();
}

// Puts a default page or web application on the panel unless it is there already. No icon is added
// here; that is left to the APM_EV_PANEL_ADDED case.
void TAppBar::AutoPanel(int id) {
    const int type = APM_GetAppType(id);
    if (APM_IsDefault(id) && APM_GetStatus(id) != APP_STATUS_ONPANEL && (type == APP_TYPE_PAGE || type == APP_TYPE_WEB))
        APM_AddToPanel(id);
}

int TAppBar::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    int id = -1;
    // The id is taken and the loop finished before APM_Launch, so an event that changes items_
    // during the launch cannot upset a running iteration.
    for (const auto& [sortid, item] : items_)
        if (reinterpret_cast<LONG_PTR>(item.ctrl.get()) == lParam) id = item.id;
    APM_Launch(id, 0, 0, 0, 0, 0);
    // An application that opens a window of its own takes the mark from every other icon of the
    // bar; the clicked one keeps the state its click gave it.
    if (id != -1 && APM_GetWindowsType(id) == 1)
        for (auto& [sortid, item] : items_)
            if (item.ctrl && reinterpret_cast<LONG_PTR>(item.ctrl.get()) != lParam)
                item.ctrl->SetStatus(veneer::TSTATUS_NORMAL);
    Repaint();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TAppBar::OnBkgndChange() {
    for (auto& [sortid, item] : items_)
        if (item.ctrl) item.ctrl->OnBkgndChange();
}

// ---- tdlgappmgr -------------------------------------------------------------------------

void tdlgappmgr::ForgetFirstIcon() { g_firstIconPending = true; }

CRect tdlgappmgr::PlaceOf(int index) const {
    // Index 0 spans 4 to 102 and index 1 spans 106 to 204: tiles 98 wide with 4 pixels between
    // them.
    return CRect(4 + kTileStep * index, 0, kTileStep + kTileStep * index, kTileHeight);
}

std::unique_ptr<veneer::TCtrl> tdlgappmgr::MakeIcon(const tagAPP_INFO& app, CRect rect) {
    auto tile = std::make_unique<TAppIcon>();
    // Starts as an empty string, so with no path written the tile is created without a picture.
    // APM_EV_ICON_READY supplies it later through SetIcon.
    char icon[1024] = {};
    APM_GetIconPath(app.id, icon, sizeof(icon));
    veneer::TFont font = veneer::SongFont(9, RGB(255, 255, 255));
    font.shadow = 1;
    veneer::TStrFormat format{4100, 1, 0};
    tile->SetAttr(icon, 40, 40, app.app_name, &font, &format);
    // A page's tile is the window's tab for that page: it latches, as a pushed control's pressed
    // state is let go by its dialog's scan within a second, and the page's mark went with it.
    const int type = app.windows_type == 1 || app.app_type == APP_TYPE_PAGE ? veneer::TCTRL_LATCH : veneer::TCTRL_PUSH;
    if (!tile->Create(rect, this, type)) return nullptr;
    // White with its dark halo is for a dark background; the bar's own decides.
    tile->FollowBackground();
    tile->SetImage((skin_ + "/comctrl_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    tile->SetImage((skin_ + "/comctrl_hover.png").c_str(), veneer::TIMG_CLICKED, 0);
    if (page_ >= 0) {
        // The window shows a page already: its tiles came after it (a new account's list and
        // icons arrive after a panel icon opened the window; a changed record makes its tile
        // again), and the marked one is that page's, not whichever came first.
        g_firstIconPending = false;
        if (app.id == DefaultAppOf(page_)) tile->SetStatus(veneer::TSTATUS_PRESSED);
    } else if (g_firstIconPending) {
        g_firstIconPending = false;
        tile->SetStatus(veneer::TSTATUS_PRESSED);
    }
    return tile;
}

int tdlgappmgr::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // A latched tile clicked again would let go: the tile of a window application stays marked.
    for (auto& [sortid, item] : items_)
        if (reinterpret_cast<LONG_PTR>(item.ctrl.get()) == lParam && APM_GetWindowsType(item.id) == 1)
            item.ctrl->SetStatus(veneer::TSTATUS_PRESSED);
    // The base clears the marks of the other tiles but skips the clicked one, so the pressed state
    // set above stays.
    return TAppBar::OnTLButtonClick(wParam, lParam);
}

void tdlgappmgr::OnBkgndChange() {
    // The cast holds because this bar's MakeIcon creates nothing but TAppIcon.
    for (auto& [sortid, item] : items_)
        if (item.ctrl) static_cast<TAppIcon*>(item.ctrl.get())->FollowBackground();
    Repaint();
}

void tdlgappmgr::MarkPage(int page) {
    // The page is remembered so that MakeIcon can mark a tile created after this call. If the page
    // has no default application, marked is -1 and all tiles go back to normal.
    page_ = page;
    const int marked = DefaultAppOf(page);
    for (auto& [sortid, item] : items_)
        item.ctrl->SetStatus(marked != -1 && item.id == marked ? veneer::TSTATUS_PRESSED : veneer::TSTATUS_NORMAL);
    Repaint();
}

void tdlgappmgr::OnEvent(int event, int value, void* data) {
    const int id = value;
    switch (event) {
        case APM_EV_ICON_READY:
            if (veneer::TCtrl* ctrl = IconOf(id)) {
                char icon[1024] = {};
                if (APM_GetIconPath(id, icon, sizeof(icon))) static_cast<TAppIcon*>(ctrl)->SetIcon(icon);
                Repaint();
            }
            // Done even when the bar has no tile for the application, since one that is not yet on
            // the panel is just what AutoPanel looks for.
            AutoPanel(id);
            break;
        case APM_EV_SHOW_PAGE:
            // The manager puts the page code in the event's value.
            MarkPage(value);
            break;
        case APM_EV_ICON_CHANGED:
            FreshIcons();
            break;
        default:
            OnMembershipEvent(event, id, data);
            break;
    }
}

// ---- tdlgstartup ------------------------------------------------------------------------

BOOL tdlgstartup::OnInitDialog() {
    TAppBar::OnInitDialog();
    if (!tips_) {
        tips_ = std::make_unique<TDlgTips>(nullptr);
        tips_->Advise(this);
        char theme[256] = {};
        GetTheme(theme, sizeof(theme));
        tips_->CreateThemed(theme, this);
    }
    PaintRectangle(CRect(0, 0, 1600, 35), (skin_ + "/bottom_mask.png").c_str(), 255);
    return TRUE;
}

void tdlgstartup::OnBarDestroy() {
    // Called from TAppBar::OnDestroy. The tip window is destroyed before its object is released,
    // and tips_ is then null, which OnTTips tests.
    if (!tips_) return;
    tips_->Unadvise(this);
    if (tips_->GetSafeHwnd()) tips_->DestroyWindow();
    tips_.reset();
}

CRect tdlgstartup::PlaceOf(int index) const {
    // Index 0 spans 20 to 52 and index 1 spans 72 to 104: icons 32 wide with 20 pixels between
    // them.
    return CRect(20 + kIconStep * index, 2, kIconStep + kIconStep * index, 2 + kIconSide);
}

std::unique_ptr<veneer::TCtrl> tdlgstartup::MakeIcon(const tagAPP_INFO& app, CRect rect) {
    auto icon = std::make_unique<veneer::TCtrl>();
    if (!icon->Create(rect, this, veneer::TCTRL_PUSH)) return nullptr;
    char path[1024] = {};
    // Without a path the icon keeps only its hover and clicked pictures until APM_EV_ICON_CHANGED
    // brings one.
    if (APM_GetIconPath(app.id, path, sizeof(path))) icon->SetImage(path, veneer::TIMG_ICON, 1);
    icon->SetImage((skin_ + "/app_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    icon->SetImage((skin_ + "/app_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    icon->SetTips(app.app_name);
    return icon;
}

void tdlgstartup::OnEvent(int event, int value, void* data) {
    const int id = value;
    switch (event) {
        case APM_EV_ICON_READY:
            AutoPanel(id);
            break;
        case APM_EV_ICON_CHANGED:
            if (veneer::TCtrl* ctrl = IconOf(id)) {
                char icon[1024] = {};
                if (APM_GetIconPath(id, icon, sizeof(icon))) ctrl->SetImage(icon, veneer::TIMG_ICON, 1);
                Repaint();
            }
            break;
        default:
            OnMembershipEvent(event, id, data);
            break;
    }
}

int tdlgstartup::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!tips_ || !tips_->GetSafeHwnd()) return 1;
    if (show == 0) {
        tips_->ShowWindow(SW_HIDE);
        return 1;
    }
    if (show != 5 || !ctrl) return 1;
    const auto* c = reinterpret_cast<const veneer::TCtrl*>(ctrl);
    // Stays empty if the control is not one of the bar's icons. The pointer is compared with those
    // the bar owns to find the name.
    std::string text;
    for (const auto& [sortid, item] : items_)
        if (item.ctrl.get() == c) text = item.name;
    tips_->SetTips(text.c_str());
    CRect place = c->GetRect();
    // The icon's rectangle is in the bar's client coordinates, while the tip is placed in screen
    // coordinates. An icon ends at 34, so the tip starts 42 pixels below the top of the bar's
    // client area.
    ClientToScreen(&place);
    tips_->SetWindowPos(nullptr, place.left, place.bottom + 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shown without activation, so that pointing at an icon does not take the focus from the
    // window in use.
    tips_->ShowWindow(SW_SHOWNOACTIVATE);
    return 1;
}

}  // namespace promodesk

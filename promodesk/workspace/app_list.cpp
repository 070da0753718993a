/*
 * Shows the application manager page as nested dialogs: TDlgPluginMgr holds TDlgAppFresh, which
 * holds the scrolling TDlgAppListPnl, which holds TDlgAppList and its tiles. Clicks travel from
 * the list to APM_ calls, and a tile changes its look only when the manager's event comes back
 * through OnAppEvent. Tiles are kept in order of sortid, and a tile's controls are created only
 * once the tile comes into view; until then its fields record what to show. When the number of
 * tiles changes, the list posts TMSG_APP_TILE_ADDED so that the panel fits the list height and
 * scroll range to it.
 */
#include "promodesk/workspace/app_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/msgbox.h"
#include "veneer/part_picture.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

constexpr COLORREF kTextGrey = RGB(97, 96, 96);
// Posted to the list itself: a failed installation is told after the manager's event returned,
// outside the download's completion.
constexpr UINT WM_APP_INSTALL_FAILED = WM_APP + 0x41;
constexpr COLORREF kListFill = RGB(255, 255, 255);

// Registers the templates during static initialisation, so they are there before a dialog created
// at run time looks up its id. RegisterDialogTemplate therefore runs at that early stage too.
struct TemplatesAtLoad {
    TemplatesAtLoad() { RegisterAppListTemplates(); }
} g_templatesAtLoad;

// Copies `text` into a field of `size` bytes, cut at a character boundary.
void CopyField(char* field, size_t size, const char* text) {
    // A null text is stored as an empty string.
    const std::string_view value(text ? text : "");
    // One byte is held back for the terminator, so size must be at least 1; with 0 the subtraction
    // would wrap around. Cutting with GbkCutLength keeps a two-byte character from being split in
    // half.
    const size_t n = platform::GbkCutLength(value, size - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// True when the part moved.
bool MovePart(veneer::TCtrl& part, const CRect& rect) {
    // The false result matters to TAppTile::Place, which leaves the caption of an unmoved part
    // alone.
    if (part.GetRect() == rect) return false;
    part.Clip(rect);
    part.ResetRect();
    return true;
}

// Type for a dialog embedded in another one. It has to be set before Create, as the callers do.
tagTDLG_TYPE ChildType(bool round = false) {
    tagTDLG_TYPE type{};
    type.child = 1;
    type.round = round ? 1 : 0;
    return type;
}

std::string Theme(const char* name) {
    return ThemeFolder() + "/" + name;
}

}  // namespace

// Three dialogs share an empty body, because their contents are made in code; the list panel alone
// gets an item, its scroll bar. Sizes are dialog units and only a start: each parent moves its
// child to pixel sizes after creating it.
void RegisterAppListTemplates() {
    platform::ui::DialogTemplate empty;
    empty.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    empty.cx = 100;
    empty.cy = 60;
    for (UINT id : {IDD_PLUGIN_MGR, IDD_APP_LIST, IDD_APP_FRESH}) platform::ui::RegisterDialogTemplate(id, empty);
    platform::ui::DialogTemplate panel = empty;
    platform::ui::DialogItem bar;
    bar.id = IDC_APP_LIST_VSCROLL;
    bar.className = "SCROLLBAR";
    bar.style = SBS_VERT;
    // 89 + 11 = 100, so the bar touches the right edge of the template, over its full height of
    // 60.
    bar.x = 89;
    bar.y = 0;
    bar.cx = 11;
    bar.cy = 60;
    panel.items = {bar};
    platform::ui::RegisterDialogTemplate(IDD_APP_LIST_PNL, panel);
}

// Takes an amount in KB and cuts to whole units: 1024 gives "1024KB", 1025 gives "1MB" and 2047
// still gives "1MB". Zero or less is an empty text for a size but "0 K/S" for a speed, so a
// stalled download still shows something.
std::string AppAmountText(int value, bool speed) {
    char text[64] = {};
    if (value <= 0) return speed ? "0 K/S" : "";
    if (value <= 1024)
        std::snprintf(text, sizeof(text), "%d%s", value, speed ? "KB/S" : "KB");
    else
        std::snprintf(text, sizeof(text), "%d%s", value / 1024, speed ? "MB/S" : "MB");
    return text;
}

// Copies what a tile shows out of the manager's record. Returns false and leaves the tile
// untouched when the manager has no application with this id.
bool FillAppTile(int id, tagAPP_TILE& tile) {
    auto app = std::make_unique<tagAPP_INFO>();
    if (APM_GetApp(id, app.get(), static_cast<int>(sizeof(tagAPP_INFO))) == 0) return false;
    tile.id = app->id;
    // Zeroed first, so that a call which writes nothing leaves an empty path.
    char icon[1024] = {};
    APM_GetIconPath(id, icon, sizeof(icon));
    // A longer path would name another file: no icon rather than a wrong one.
    if (std::strlen(icon) < sizeof(tile.icon)) CopyField(tile.icon, sizeof(tile.icon), icon);
    else tile.icon[0] = '\0';
    // Name and description may be shortened to fit, unlike the icon path, because a cut text is
    // still readable.
    CopyField(tile.name, sizeof(tile.name), app->app_name);
    CopyField(tile.desc, sizeof(tile.desc), app->app_desc);
    tile.size = app->module_size;
    tile.state = app->app_status;
    tile.isdefault = app->isdefault;
    tile.sortid = app->sortid;
    return true;
}

// ---- TAppTile ---------------------------------------------------------------------------------

TAppTile::TAppTile(const tagAPP_TILE& info) : info_(info) {
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
}

TAppTile::~TAppTile() = default;

std::string TAppTile::Skin(const char* name) const {
    return std::string(folder_) + "/skins/" + theme_ + "/" + name;
}

// Font and format go along with every text, so all captions of a tile must be set through here to
// look alike; only the action button asks for centring.
void TAppTile::SetCaption(veneer::TCtrl& part, const char* text, bool centred) {
    veneer::TFont font = veneer::SongFont(9, kTextGrey);
    veneer::TStrFormat format{4100, centred ? 1 : 0, 3};
    part.SetText(text, &font, &format);
}

// Runs before the controls exist, so ShowState only records texts and flags here. MakeParts later
// applies them.
int TAppTile::OnCreate(UINT_PTR, LONG_PTR) {
    sizeText_ = AppAmountText(info_.size, false);
    ShowState(info_.state);
    // The icon is disabled for a tile made below state 5; ShowState enables it from 5 on.
    iconEnabled_ = info_.state >= APP_STATUS_INSTALLED;
    return 1;
}

// Creates the controls on the list dialog, in list coordinates, and then replays everything
// recorded so far. Does nothing on a second call or while the owner has no window, so
// MakeTilesInView can call it on every scroll step.
void TAppTile::MakeParts() {
    if (made_ || !OwnerHasWindow()) return;
    // Set before the controls are filled, because ShowIcon, ShowState and ShowCheck return early
    // while it is false.
    made_ = true;
    p_ = std::make_unique<Parts>();
    veneer::TDialog* list = GetParent();
    const CRect r = GetRect();
    const int l = r.left, t = r.top, b = r.bottom;
    // These offsets are repeated in Place and must stay equal to them, or the first layout would
    // shift the parts. For a tile at left 4 the icon spans x 56 to 88.
    p_->check.Create(CRect(l + 24, t + 16, l + 42, t + 34), list, veneer::TCTRL_PASSIVE);
    p_->icon.Create(CRect(l + 52, t + 9, l + 84, t + 41), list, veneer::TCTRL_PUSH);
    p_->name.Create(CRect(l + 94, t + 4, l + 354, t + 24), list, veneer::TCTRL_PUSH);
    p_->desc.Create(CRect(l + 94, t + 24, l + 354, t + 44), list, veneer::TCTRL_PASSIVE);
    p_->size.Create(CRect(l + 364, t + 21, l + 424, t + 45), list, veneer::TCTRL_PASSIVE);
    p_->state.Create(CRect(l + 434, t + 21, l + 534, t + 45), list, veneer::TCTRL_PASSIVE);
    p_->progress.Create(CRect(l + 434, t + 32, l + 534, t + 48), list, veneer::TCTRL_PASSIVE);
    p_->action.Create(CRect(l + 544, t + 12, l + 644, t + 47), list, veneer::TCTRL_PUSH);
    p_->sep.Create(CRect(l, b - 2, 580, b - 1), list, veneer::TCTRL_PASSIVE);

    ShowIcon(nullptr);
    p_->icon.SetImage(Skin("app_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    p_->icon.SetImage(Skin("app_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    SetCaption(p_->name, info_.name);
    SetCaption(p_->desc, info_.desc);
    p_->desc.SetTips(info_.desc);
    p_->progress.SetDescType(0);
    veneer::SetButtonImages(p_->action, "msgbox_button", theme_);
    p_->sep.SetImage(Skin("sep_h.png").c_str(), veneer::TIMG_NORMAL, 0);
    // Set explicitly, because ShowState writes the size control only for the two added states. A
    // speed recorded while the tile was out of view appears this way too.
    SetCaption(p_->size, sizeText_.c_str());
    const bool iconEnabled = iconEnabled_;
    ShowState(shown_);
    iconEnabled_ = iconEnabled;
    // ShowState can only enable the icon, so the disabled look of an application that is not
    // installed has to be applied here.
    p_->icon.Enable(iconEnabled_ ? 1 : 0);
    // Progress that arrived while the tile had no controls is caught up here; 0 needs no call.
    if (progressPos_) p_->progress.SetPos(progressPos_);
}

// A null path shows the icon already stored in info_; another path replaces it first, so it is
// remembered even while the tile has no controls.
void TAppTile::ShowIcon(const char* path) {
    if (path) CopyField(info_.icon, sizeof(info_.icon), path);
    if (!made_) return;
    p_->icon.SetImage(info_.icon, veneer::TIMG_ICON, 0);
    p_->icon.SetIconType(2);
}

// The box only displays whether the application is added. It is a passive control and PartOf does
// not report it, so clicking it does nothing.
void TAppTile::ShowCheck(bool on) {
    checked_ = on;
    if (!made_) return;
    p_->check.SetImage(Skin(on ? "login_check_clicked.png" : "login_check_normal.png").c_str(), veneer::TIMG_ICON, 0);
    p_->check.SetIconType(2);
}

// Translates a status into state text, button caption, check mark and icon state. The caption
// names the step TDlgAppList::OnAction takes for the same status, so the two switches must be
// changed together. Values are recorded first and reach the controls only if those exist.
void TAppTile::ShowState(int state) {
    const char* stateText = nullptr;
    const char* button = nullptr;
    switch (state) {
        case APP_STATUS_ONPANEL:
        case APP_STATUS_OPENED:
            stateText = "已添加应用";
            button = "从应用面板移除";
            sizeText_ = AppAmountText(info_.size, false);
            break;
        case APP_STATUS_INSTALLED:
            stateText = "未添加应用";
            button = "添加到应用面板";
            break;
        case APP_STATUS_NOTINSTALLED:
            stateText = "未安装";
            button = "一键安装";
            break;
        case APP_STATUS_DOWNLOADING:
            stateText = "";
            button = "取消";
            break;
        default:
            // An unknown status leaves the tile as it was, including shown_.
            return;
    }
    shown_ = state;
    stateText_ = stateText;
    buttonText_ = button;
    ShowCheck(state == APP_STATUS_ONPANEL || state == APP_STATUS_OPENED);
    // Raised here but never lowered, so an icon once enabled stays clickable. OnOpen asks the
    // manager for the current status before it launches anything.
    if (state >= APP_STATUS_INSTALLED) iconEnabled_ = true;
    if (!made_) return;
    if (state == APP_STATUS_DOWNLOADING && !progressSkinned_) {
        // Pictures only for a bar that shows: most tiles never download.
        const std::string progress = Skin("progress/");
        p_->progress.SetBgs((progress + "pro_bg_left.png").c_str(), (progress + "pro_bg_mid.png").c_str(),
                         (progress + "pro_bg_right.png").c_str(), (progress + "pro_thm_left.png").c_str(),
                         (progress + "pro_thm_mid.png").c_str(), (progress + "pro_thm_right.png").c_str());
        // Sets the bar's own position again now that the pictures are in place, so progress
        // reported earlier is kept.
        p_->progress.SetPos(p_->progress.GetPos());
        progressSkinned_ = true;
    }
    // The bar and the state text share the column from 434 to 534, so exactly one of them is
    // visible.
    p_->progress.Visible(state == APP_STATUS_DOWNLOADING ? 1 : 0);
    p_->state.Visible(state == APP_STATUS_DOWNLOADING ? 0 : 1);
    if (state >= APP_STATUS_INSTALLED) p_->state.Enable(1);
    SetCaption(p_->state, stateText);
    SetCaption(p_->action, button, true);
    if (state == APP_STATUS_ONPANEL || state == APP_STATUS_OPENED) ShowSize();
    if (iconEnabled_) p_->icon.Enable(1);
    GetParent()->Invalidate(FALSE);
}

// Puts the module size back into the control that ShowSpeed uses for the download speed. The
// events that end a download call it for that reason.
void TAppTile::ShowSize() {
    sizeText_ = AppAmountText(info_.size, false);
    if (!made_) return;
    p_->size.Visible(1);
    SetCaption(p_->size, sizeText_.c_str());
}

// Borrows the size control during a download, so the size is not shown until ShowSize runs again.
void TAppTile::ShowSpeed(int kbPerSecond) {
    sizeText_ = AppAmountText(kbPerSecond, true);
    if (made_) SetCaption(p_->size, sizeText_.c_str());
}

// Clamped to 0..100 and recorded even without controls, so that MakeParts can start the bar at the
// right place.
void TAppTile::ShowProgress(int percent) {
    progressPos_ = std::clamp(percent, 0, 100);
    if (made_) p_->progress.SetPos(progressPos_);
}

// Moves the tile and, if they exist, its controls. For a tile not yet made only the rectangle
// changes, and MakeParts derives the positions from it later.
void TAppTile::Place(const CRect& rect) {
    Clip(rect);
    ResetRect();
    if (!made_) return;
    const int l = rect.left, t = rect.top, b = rect.bottom;
    MovePart(p_->check, CRect(l + 24, t + 16, l + 42, t + 34));
    MovePart(p_->icon, CRect(l + 52, t + 9, l + 84, t + 41));
    p_->icon.SetIconType(2);
    p_->check.SetIconType(2);
    const struct {
        veneer::TCtrl* part;
        CRect rect;
    } texts[] = {{&p_->name, CRect(l + 94, t + 4, l + 354, t + 24)},
                 {&p_->desc, CRect(l + 94, t + 24, l + 354, t + 44)},
                 {&p_->size, CRect(l + 364, t + 21, l + 424, t + 45)},
                 {&p_->state, CRect(l + 434, t + 21, l + 534, t + 45)},
                 {&p_->action, CRect(l + 544, t + 12, l + 644, t + 47)}};
    for (const auto& text : texts) {
        // A text moved takes its font again; one left where it was keeps its rendered caption.
        if (!MovePart(*text.part, text.rect)) continue;
        // The caption is read back from the control, so the text last shown survives the move, a
        // speed in the size column included.
        CString caption;
        text.part->GetText(caption);
        SetCaption(*text.part, caption, text.part == &p_->action);
    }
    const CRect bar(l + 434, t + 32, l + 534, t + 48);
    // The bar is made of controls of its own, which it hands out in CollectCtrls, so it is moved
    // through SetRect and not by MovePart.
    if (!(p_->progress.GetRect() == bar)) p_->progress.SetRect(bar);
    MovePart(p_->sep, CRect(l, b - 2, 580, b - 1));
}

// Adds nothing for a tile without controls. The order does not matter, since OnPaint sorts the
// collected controls.
void TAppTile::CollectCtrls(std::vector<veneer::TCtrl*>& out) {
    if (!made_) return;
    for (veneer::TCtrl* part : {&p_->check, &p_->icon, &p_->name, &p_->desc, &p_->size, &p_->state}) out.push_back(part);
    p_->progress.CollectCtrls(out);
    out.push_back(&p_->action);
    out.push_back(&p_->sep);
}

// Answers 1 for the icon, 2 for the name, 3 for the action button, and 0 for a passive part or a
// control of another tile. The list runs the action on 3 and opens the application on 1 and 2.
int TAppTile::PartOf(const veneer::TCtrl* ctrl) const {
    if (!p_) return 0;
    if (ctrl == &p_->icon) return 1;
    if (ctrl == &p_->name) return 2;
    if (ctrl == &p_->action) return 3;
    return 0;
}

// Reads the recorded texts, so it works for tiles without controls. These indexes are not the
// numbers PartOf returns.
std::string TAppTile::Text(int part) const {
    switch (part) {
        case 0: return info_.name;
        case 1: return info_.desc;
        case 2: return sizeText_;
        case 3: return stateText_;
        case 4: return buttonText_;
        default: return {};
    }
}

// ---- TDlgAppList ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgAppList, veneer::TDialog)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_SETCURSOR()
    ON_MESSAGE(WM_APP_INSTALL_FAILED, OnInstallFailed)
END_MESSAGE_MAP()

TDlgAppList::TDlgAppList() : veneer::TDialog(IDD_APP_LIST, nullptr) {}

// Covers a list whose OnDestroy did not run; after OnDestroy the flag is false and there are no
// tiles left.
TDlgAppList::~TDlgAppList() {
    if (callback_) APM_SetCallback(nullptr, this);
    DestroyTiles();
}

BOOL TDlgAppList::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(Theme("gb_sub.png").c_str(), 255, 0, 0);
    // Registered before the applications are read, so one whose icon becomes ready in between is
    // still announced. AddTile refuses an id that already has a tile, so it cannot appear twice.
    APM_SetCallback(&TDlgAppList::OnAppEvent, this);
    callback_ = true;
    std::vector<tagAPP_INFO*> apps;
    APM_GetApps(apps);
    // Only the ids are kept from the records; AddTile asks the manager for each application again.
    std::vector<int> ids;
    for (const tagAPP_INFO* a : apps)
        if (a && a->isdefault == 0 && a->app_status > 2) ids.push_back(a->id);
    // One resize for all of them: each resize of the round-cornered list makes its window
    // region again, whose cost grows with the height.
    for (int id : ids)
        if (AddTile(id, false)) PostMsg(TMSG_APP_TILE_ADDED, 0, reinterpret_cast<LPARAM>(this));
    CRect client;
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, client.Width(), TileCount() * kAppTileStep,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Needed because AddTile places tiles in the order they are made, while the list shows them by
    // sortid.
    LayoutTiles();
    return TRUE;
}

void TDlgAppList::OnDestroy() {
    // The callback goes first, so that no event can look for a tile while the tiles are being
    // destroyed.
    if (callback_) APM_SetCallback(nullptr, this);
    callback_ = false;
    DestroyTiles();
    veneer::TDialog::OnDestroy();
}

// The registries are emptied before order_.clear() destroys the controls, and the lock is released
// in between. A control placed on the list without belonging to a tile would lose its registration
// here as well.
void TDlgAppList::DestroyTiles() {
    for (auto& [sortid, tile] : order_) tile->Unadvise(this);
    {
        // Every control of the list belongs to a tile: unregistered in one pass, their
        // destructors find nothing to look through (one registry walk per control otherwise).
        CSingleLock lock(&m_csCtrls, TRUE);
        m_mapCtrls.clear();
        m_mapShown.clear();
        m_setPressed.clear();
    }
    order_.clear();
}

// A linear search, because order_ is keyed by sortid and not by id.
TAppTile* TDlgAppList::Tile(int id) const {
    for (const auto& [sortid, tile] : order_)
        if (tile->Info().id == id) return tile.get();
    return nullptr;
}

std::vector<TAppTile*> TDlgAppList::Tiles() const {
    std::vector<TAppTile*> out;
    for (const auto& [sortid, tile] : order_) out.push_back(tile.get());
    return out;
}

// Returns false for an id that is not positive, already has a tile or is unknown to the manager,
// and while there is no window. The new tile goes below the existing ones whatever its sortid, so
// the caller must run LayoutTiles. With grow false the caller must also set the list's height.
bool TDlgAppList::AddTile(int id, bool grow) {
    if (id <= 0 || Tile(id) || !m_hWnd) return false;
    tagAPP_TILE info;
    if (!FillAppTile(id, info)) return false;
    CRect client;
    GetClientRect(&client);
    const int n = TileCount();
    // The list grows with its tiles.
    if (grow)
        SetWindowPos(nullptr, 0, 0, client.Width(), (n + 1) * kAppTileStep,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    auto tile = std::make_unique<TAppTile>(info);
    tile->Advise(this);
    // The plain pointer is needed because ownership moves into order_ before Create is called.
    TAppTile* made = tile.get();
    order_.emplace(info.sortid, std::move(tile));
    // The dialog's registration makes the tile's parts (OnCreate).
    made->Create(CRect(4, kAppTileStep * n, client.Width() - 8, kAppTileStep * n + kAppTileStep), this,
                 veneer::TCTRL_PASSIVE);
    return true;
}

// Destroys the tile, so pointers to it are invalid afterwards. The tiles below keep their places
// until the caller runs LayoutTiles.
void TDlgAppList::RemoveTile(int id) {
    for (auto it = order_.begin(); it != order_.end(); ++it) {
        if (it->second->Info().id != id) continue;
        it->second->Unadvise(this);
        order_.erase(it);
        return;
    }
}

// Gives each tile the slot of its rank in sortid order: the first at 0, the third at twice
// kAppTileStep. Controls for tiles that thereby come into view are created at the end, when the
// positions are final.
void TDlgAppList::LayoutTiles() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Remembered so that OnSize can tell a change of width from a mere change of height.
    laidWidth_ = client.Width();
    int i = 0;
    for (auto& [sortid, tile] : order_) {
        tile->Place(CRect(4, kAppTileStep * i, client.Width() - 8, kAppTileStep * i + kAppTileHeight));
        ++i;
    }
    MakeTilesInView();
    Repaint();
}

// Must run after each scroll, resize or layout, or tiles entering the view would stay blank.
// Controls once created are kept when their tile scrolls out again.
void TDlgAppList::MakeTilesInView() {
    if (!m_hWnd) return;
    CWnd* panel = GetParent();
    CRect rc;
    GetWindowRect(&rc);
    CRect view;
    if (panel) {
        panel->ScreenToClient(&rc);
        panel->GetClientRect(&view);
    }
    // The band of the list the panel shows, in the list's coordinates.
    const int top = -rc.top, bottom = -rc.top + view.Height();
    for (auto& [sortid, tile] : order_) {
        // One shared pixel row is enough; a tile that merely touches the edge of the band is
        // skipped.
        const CRect r = tile->GetRect();
        if (r.bottom > top && r.top < bottom) tile->MakeParts();
    }
}

void TDlgAppList::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // Tiles span the width; the height changes with every tile and needs no new layout.
    if (cx != laidWidth_ && !order_.empty()) LayoutTiles();
}

void TDlgAppList::Repaint() {
    if (m_hWnd) Invalidate(FALSE);
}

// Called by the manager with the application id in value and the list in user. An event for an
// application without a tile is ignored, except that a ready icon may create the tile, which is
// why that case comes before the lookup.
int TDlgAppList::OnAppEvent(int event, int value, void* data, void* user) {
    auto* self = static_cast<TDlgAppList*>(user);
    if (!self || !self->m_hWnd) return 0;
    if (event == APM_EV_ICON_READY) {
        if (APM_IsDefault(value) == 0 && APM_GetStatus(value) >= APP_STATUS_NOTINSTALLED && self->AddTile(value)) {
            self->PostMsg(TMSG_APP_TILE_ADDED, 0, reinterpret_cast<LPARAM>(self));
            self->LayoutTiles();
        }
        return 0;
    }
    TAppTile* tile = self->Tile(value);
    if (!tile) return 0;
    // For speed and progress the pointer carries a plain number and is not an address.
    const int amount = static_cast<int>(reinterpret_cast<intptr_t>(data));
    switch (event) {
        case APM_EV_DOWNLOAD_BEGIN: tile->ShowState(APP_STATUS_DOWNLOADING); break;
        case APM_EV_NOT_INSTALLED:
            tile->ShowState(APP_STATUS_NOTINSTALLED);
            tile->ShowSize();
            // A download the user started ended without an installation: say so, or the
            // button only comes back as if nothing had been pressed.
            if (self->installing_.erase(value)) self->PostMessage(WM_APP_INSTALL_FAILED, static_cast<WPARAM>(value), 0);
            break;
        // Bytes per second become KB: 2097152 / 1024 = 2048, which the tile shows as "2MB/S".
        case APM_EV_SPEED: tile->ShowSpeed(amount / 1024); break;
        // Progress arrives in thousandths, so 755 becomes 75 percent.
        case APM_EV_PROGRESS: tile->ShowProgress(amount / 10); break;
        case APM_EV_REMOVED:
            self->RemoveTile(value);
            self->LayoutTiles();
            // The scroll range follows the shorter list at once.
            self->PostMsg(TMSG_APP_TILE_ADDED, 0, reinterpret_cast<LPARAM>(self));
            break;
        // A changed sortid means a new key, so the tile is taken out and inserted again. An
        // application that is gone or has become a default one leaves the order as it is.
        case APM_EV_CHANGED: {
            tagAPP_TILE info;
            if (!FillAppTile(value, info) || info.isdefault) break;
            for (auto it = self->order_.begin(); it != self->order_.end(); ++it) {
                if (it->second.get() != tile) continue;
                // Ownership is moved out before the erase, which would otherwise destroy the tile.
                // The erase also invalidates the iterator, so the loop has to end right after the
                // insertion.
                std::unique_ptr<TAppTile> moved = std::move(it->second);
                self->order_.erase(it);
                moved->Info().sortid = info.sortid;
                self->order_.emplace(info.sortid, std::move(moved));
                break;
            }
            self->LayoutTiles();
            break;
        }
        case APM_EV_INSTALLED:
            // Forgotten on success, so a later "not installed" event for this id brings no failure
            // message.
            self->installing_.erase(value);
            tile->ShowState(APP_STATUS_INSTALLED);
            tile->ShowSize();
            break;
        case APM_EV_PANEL_ADDED:
            tile->ShowState(APP_STATUS_ONPANEL);
            tile->ShowSize();
            break;
        case APM_EV_PANEL_REMOVED: tile->ShowState(APP_STATUS_INSTALLED); break;
        case APM_EV_ICON_CHANGED: {
            char icon[1024] = {};
            APM_GetIconPath(value, icon, sizeof(icon));
            // A path that does not fit with its terminator is ignored and the tile keeps its
            // present icon.
            if (std::strlen(icon) < sizeof(tile->Info().icon)) tile->ShowIcon(icon);
            break;
        }
        default: break;
    }
    self->Repaint();
    return 0;
}

// Decides by the manager's present status, not by the caption on the button, and does not touch
// the tile; the event that follows does.
void TDlgAppList::OnAction(int id) {
    if (id <= 0) return;
    switch (APM_GetStatus(id)) {
        case APP_STATUS_NOTINSTALLED:
            // Marked before the download starts, so that an event raised during the call already
            // finds the id.
            installing_.insert(id);
            APM_DownloadModule(id);
            break;
        case APP_STATUS_DOWNLOADING:
            installing_.erase(id);  // a cancel is the user's own doing: nothing to tell
            APM_CancelDownload(id);
            break;
        case APP_STATUS_INSTALLED:
            // At the limit nothing is added, and the user is asked to remove an application first.
            if (APM_GetPanelCount() < kAppPanelLimit)
                APM_AddToPanel(id);
            else
                VnrMessageBox("应用面板已满\r\n请移除部分应用后再添加该应用", 0, this, nullptr, nullptr, nullptr);
            break;
        // An opened application shows as added and counts toward the limit: its button removes it.
        case APP_STATUS_ONPANEL:
        case APP_STATUS_OPENED: APM_RemoveFromPanel(id); break;
        default: break;
    }
}

LRESULT TDlgAppList::OnInstallFailed(WPARAM wParam, LPARAM) {
    // Looked up again by id, because the tile may have been removed between the posting and now;
    // the message then says "应用" in place of the name.
    const TAppTile* tile = Tile(static_cast<int>(wParam));
    std::string text = tile ? std::string("“") + tile->Info().name + "”" : std::string("应用");
    text += "安装失败\r\n请检查网络连接后重新安装";
    VnrMessageBox(text.c_str(), 0, this, nullptr, nullptr, nullptr);
    return 0;
}

// Ignores applications below the installed status, so a click on the name of one not yet installed
// has no effect.
void TDlgAppList::OnOpen(int id) {
    if (id <= 0 || APM_GetStatus(id) < APP_STATUS_INSTALLED) return;
    APM_Launch(id, 0, 0, 0, 0, 0);
    APM_SetStatus(id, APP_STATUS_OPENED);
}

int TDlgAppList::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // Used only to compare addresses with the tiles' parts.
    const auto* ctrl = reinterpret_cast<const veneer::TCtrl*>(lParam);
    for (const auto& [sortid, tile] : order_) {
        const int part = tile->PartOf(ctrl);
        if (part == 0) continue;
        // Copied before the call, since the action can raise events that remove or reorder tiles.
        // For the same reason the loop must stop after it and not advance the iterator.
        const int id = tile->Info().id;
        if (part == 3)
            OnAction(id);
        else
            OnOpen(id);
        break;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

int TDlgAppList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

BOOL TDlgAppList::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    for (const auto& [sortid, tile] : order_) {
        if (tile->NamePart().GetRect().PtInRect(cursor)) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
            // TRUE ends the handling; passing on to the base class could replace the hand with the
            // default cursor.
            return TRUE;
        }
    }
    return veneer::TDialog::OnSetCursor(wnd, hitTest, message);
}

void TDlgAppList::OnPaint() {
    // Constructed before the early returns, because it is what validates the update region;
    // without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    // The list is as tall as its tiles (40,000 pixels for 500), past the side a picture of the
    // whole client may have: only the part the panel shows is composed, in a picture its size.
    CRect box;
    dc.GetClipBox(&box);
    if (box.IsRectEmpty()) return;
    CSingleLock lock(&m_csPaint, TRUE);
    int pictureHeight = 0;
    if (!veneer::EnsurePartPicture(dc, m_dcMem, m_bmpMem, m_hOldBmp, box.Width(), box.Height(), &pictureHeight)) return;
    lastPaintHeight_ = pictureHeight;
    const int saved = m_dcMem.SaveDC();
    // Shifts the origin so that controls can draw in list coordinates: with box.top at 300, list
    // row 320 lands on picture row 20. The clip rectangle is given in the same coordinates and so
    // has to follow this shift.
    m_dcMem.SetViewportOrg(-box.left, -box.top);
    m_dcMem.IntersectClipRect(&box);
    m_dcMem.FillSolidRect(&box, kListFill);
    if (m_pCurDC && m_pCurDC->m_hDC) {
        CRect picture(0, 0, m_szPicture.cx, m_szPicture.cy);
        CRect part;
        // Only the overlap is copied; below or beside the background picture the plain fill
        // remains.
        if (part.IntersectRect(&picture, &box))
            m_dcMem.BitBlt(part.left, part.top, part.Width(), part.Height(), m_pCurDC, part.left, part.top, SRCCOPY);
    }
    std::vector<veneer::TCtrl*> ctrls;
    for (const auto& [sortid, tile] : order_) {
        const CRect r = tile->GetRect();
        if (r.bottom > box.top && r.top < box.bottom) tile->CollectCtrls(ctrls);
    }
    // Drawn by ascending control id, so where two controls overlap the one with the higher id ends
    // on top.
    std::sort(ctrls.begin(), ctrls.end(),
              [](const veneer::TCtrl* a, const veneer::TCtrl* b) { return a->GetCtrlId() < b->GetCtrlId(); });
    for (veneer::TCtrl* ctrl : ctrls)
        if (ctrl->IsVisible()) ctrl->DrawCtrl(&m_dcMem);
    // Undoes the shifted origin before the copy, whose source point 0,0 must mean the corner of
    // the picture.
    m_dcMem.RestoreDC(saved);
    dc.BitBlt(box.left, box.top, box.Width(), box.Height(), &m_dcMem, 0, 0, SRCCOPY);
}

// ---- TDlgAppListPnl ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgAppListPnl, veneer::TDialog)
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
END_MESSAGE_MAP()

TDlgAppListPnl::TDlgAppListPnl() : veneer::TDialog(IDD_APP_LIST_PNL, nullptr) {}

TDlgAppListPnl::~TDlgAppListPnl() { list_.Unadvise(this); }

void TDlgAppListPnl::DoDataExchange(CDataExchange* dx) {
    // DDX_Control attaches bar_ to the template's scroll bar during the base OnInitDialog, so bar_
    // has no window before that.
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_APP_LIST_VSCROLL, bar_);
}

BOOL TDlgAppListPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 680, 488), Theme("gb_sub.png").c_str(), 255);
    // Subscribed before Create, because the list posts TMSG_APP_TILE_ADDED from its own
    // OnInitDialog.
    list_.Advise(this);
    tagTDLG_TYPE type = ChildType(true);
    list_.SetType(&type);
    list_.SetSizeBand(2, 2, 2, 2);
    CRect client;
    GetClientRect(&client);
    CRect bar(0, 0, 0, 0);
    if (bar_.GetSafeHwnd()) bar_.GetWindowRect(&bar);
    if (list_.Create(IDD_APP_LIST, this)) {
        list_.MoveWindow(0, 0, client.Width() - bar.Width() - 1, client.Height(), TRUE);
        list_.ShowWindow(SW_SHOW);
    }
    // Replaces the provisional height set above with the height of all tiles.
    UpdateScrollRange();
    return TRUE;
}

void TDlgAppListPnl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before the scroll bar is attached.
    if (!bar_.GetSafeHwnd()) return;
    CRect bar;
    bar_.GetWindowRect(&bar);
    // With cx 680 and a bar 17 wide, the bar starts at 662 and the list below gets a width of 662,
    // so they meet without overlapping.
    bar_.MoveWindow(cx - bar.Width() - 1, 0, bar.Width(), cy, TRUE);
    if (list_.GetSafeHwnd()) {
        CRect rc;
        list_.GetWindowRect(&rc);
        ScreenToClient(&rc);
        // Position and height stay as they are here; UpdateScrollRange at the end corrects both.
        list_.MoveWindow(rc.left, rc.top, cx - bar.Width() - 1, std::max(rc.Height(), 0), TRUE);
        list_.LayoutTiles();
    }
    UpdateScrollRange();
}

int TDlgAppListPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Also arrives after a tile was removed; it stands for any change in the number of tiles.
    if (message == TMSG_APP_TILE_ADDED) {
        UpdateScrollRange();
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

// Fits the list's height and the bar to the number of tiles and returns both to the top, so a
// change in the number of tiles also resets the user's scroll position. The list has to be moved
// before MakeTilesInView, which reads its place in the panel.
void TDlgAppListPnl::UpdateScrollRange() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    page_ = client.Height();
    const int height = list_.TileCount() * kAppTileStep;
    if (list_.GetSafeHwnd()) {
        CRect rc;
        list_.GetWindowRect(&rc);
        ScreenToClient(&rc);
        // A tile added per message: an unchanged list is not resized again (each resize makes
        // the round-cornered list's region again).
        if (rc.left != 0 || rc.top != 0 || rc.Height() != height)
            list_.SetWindowPos(nullptr, 0, 0, rc.Width(), height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The list is back at the top: so is the bar.
    moved_ = 0;
    // No position matches -1, so the next scroll request is not mistaken for a repeat of the last
    // one.
    requested_ = -1;
    if (!bar_.GetSafeHwnd()) return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The maximum is inclusive. With a height of 800 and a page of 461 it is 799, and the last
    // reachable position is 799 - 461 + 1 = 339, where the list's lower edge meets the panel's.
    info.nMax = std::max(height - 1, 0);
    info.nPage = static_cast<UINT>(std::max(page_, 0));
    info.nPos = 0;
    bar_.SetScrollInfo(&info, TRUE);
    bar_.ShowWindow(page_ < info.nMax ? SW_SHOW : SW_HIDE);
    list_.MakeTilesInView();
    Invalidate(FALSE);
}

// Moves the bar and then the list by the difference to moved_, the position the list currently
// stands at. From 40 to 100, the list's top goes from -40 to -100.
void TDlgAppListPnl::Apply(int position) {
    if (!bar_.GetSafeHwnd()) return;
    bar_.SetScrollPos(position, TRUE);
    // Read back because Windows limits the position to the range, so callers may pass values
    // beyond either end.
    const int n = bar_.GetScrollPos();
    int minPos = 0, maxPos = 0;
    bar_.GetScrollRange(&minPos, &maxPos);
    const int bottom = maxPos - page_ + 1;
    const DWORD now = ::GetTickCount();
    // Moves the list at most once per tick value, except that both ends always take effect. moved_
    // stays unchanged when a step is skipped, so the next move covers the whole distance.
    if (!hasMoved_ || now != lastMove_ || n == minPos || n == bottom) {
        if (list_.GetSafeHwnd() && n != moved_) {
            CRect rc;
            list_.GetWindowRect(&rc);
            ScreenToClient(&rc);
            list_.SetWindowPos(nullptr, rc.left, rc.top - (n - moved_), 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            list_.MakeTilesInView();
            list_.Invalidate(FALSE);
        }
        moved_ = n;
        lastMove_ = now;
        hasMoved_ = true;
    }
    bar_.SetFocus();
    // The focus ends on the panel, because Windows sends wheel messages to the focused window.
    SetFocus();
}

void TDlgAppListPnl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar_.GetSafeHwnd()) {
        int q = 0;
        const bool act = ScrollTarget(bar_, code, pos, kAppLineStep, page_, &q);
        const bool line = code == SB_LINEUP || code == SB_LINEDOWN;
        // A line step always counts, even if its target equals the last one. Other requests are
        // dropped when the target repeats, as it does while a dragged thumb rests.
        if (act && (line || q != requested_)) {
            if (!line) requested_ = q;
            Apply(q);
        }
    }
    veneer::TDialog::OnVScroll(code, pos, bar);
}

BOOL TDlgAppListPnl::OnMouseWheel(UINT flags, short delta, CPoint point) {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    // The real cursor position decides, so the wheel works only over the panel. Each message
    // scrolls one line step whatever the size of delta, and a positive delta scrolls up.
    if (delta != 0 && window.PtInRect(cursor) && bar_.GetSafeHwnd())
        Apply(bar_.GetScrollPos() + (delta > 0 ? -kAppLineStep : kAppLineStep));
    return veneer::TDialog::OnMouseWheel(flags, delta, point);
}

// ---- TDlgAppFresh -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgAppFresh, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgAppFresh::TDlgAppFresh() : veneer::TDialog(IDD_APP_FRESH, nullptr) {}

TDlgAppFresh::~TDlgAppFresh() {
    if (callback_) APM_SetCallback(nullptr, this);
}

std::string TDlgAppFresh::Skin(const char* name) const { return Theme(name); }

BOOL TDlgAppFresh::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 680, 488), Skin("gb_sub.png").c_str(), 255);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    strip_.Create(CRect(2, 0, 678, 26), this, veneer::TCTRL_PASSIVE);
    strip_.SetImage(Skin("bg_webtoolbar.png").c_str(), veneer::TIMG_NORMAL, 0);
    refresh_.Create(CRect(w - 148, 1, w - 20, 24), this, veneer::TCTRL_PUSH);
    refresh_.SetImage(Skin("icon_btn_fresh.png").c_str(), veneer::TIMG_ICON, 0);
    refresh_.SetImage(Skin("btn_fresh_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    refresh_.SetImage(Skin("btn_fresh_hover.png").c_str(), veneer::TIMG_CLICKED, 0);
    refresh_.SetIconType(1);
    veneer::TFont font = veneer::SongFont(9, kTextGrey);
    veneer::TStrFormat format{4100, 0, 3};
    refresh_.SetText("获取更多应用", &font, &format);
    refresh_.SetTextType(1);
    waiting_.Create(CRect(200, 4, 300, 20), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm(Skin("anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    waiting_.SetAnmText("正在获取");
    // Idle until Refresh starts it.
    waiting_.Stop();
    APM_SetCallback(&TDlgAppFresh::OnAppEvent, this);
    callback_ = true;
    // Advise, type and size band all come before Create, which already builds the panel and the
    // list inside it.
    panel_.Advise(this);
    tagTDLG_TYPE type = ChildType();
    panel_.SetType(&type);
    panel_.SetSizeBand(2, 2, 2, 2);
    if (panel_.Create(IDD_APP_LIST_PNL, this)) {
        // Starts at the top; the next OnSize moves it to y 26, below the strip, which is 26 high.
        panel_.MoveWindow(0, 0, 680, 461, TRUE);
        panel_.ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void TDlgAppFresh::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // WM_SIZE can come before OnInitDialog has created the button.
    if (refresh_.GetParent()) {
        MovePart(refresh_, CRect(cx - 170, 1, cx - 40, 24));
        refresh_.SetIconType(1);
        refresh_.SetTextType(1);
    }
    if (panel_.GetSafeHwnd()) panel_.MoveWindow(0, 26, 680, 461, TRUE);
}

// Unhooks from the manager and from the panel first, then destroys the panel while this window
// still exists, so neither can call into a dialog that is going away.
void TDlgAppFresh::OnDestroy() {
    if (callback_) APM_SetCallback(nullptr, this);
    callback_ = false;
    panel_.Unadvise(this);
    if (panel_.GetSafeHwnd()) panel_.DestroyWindow();
    veneer::TDialog::OnDestroy();
}

void TDlgAppFresh::Refresh() {
    // Started before the request, so that an end event raised during the call still stops the
    // animation.
    waiting_.Start(5);
    APM_RequestList();
}

int TDlgAppFresh::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &refresh_) Refresh();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// Reacts only to the end of the list request; the application events are handled by the list,
// which registers a callback of its own.
int TDlgAppFresh::OnAppEvent(int event, int, void*, void* user) {
    auto* self = static_cast<TDlgAppFresh*>(user);
    if (event != APM_EV_LIST_DONE || !self || !self->m_hWnd) return 0;
    self->waiting_.Stop();
    // Must match the rectangle given to waiting_ in OnInitDialog, so that the last frame is
    // cleared.
    CRect waiting(200, 4, 300, 20);
    self->InvalidateRect(&waiting, FALSE);
    return 0;
}

// ---- TDlgPluginMgr ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgPluginMgr, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgPluginMgr::TDlgPluginMgr(CWnd* parent) : veneer::TDialog(IDD_PLUGIN_MGR, parent) {
    // Folder and theme are read once here, and both skin paths below are built from these copies.
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
}

TDlgPluginMgr::~TDlgPluginMgr() { fresh_.Unadvise(this); }

BOOL TDlgPluginMgr::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string skin = std::string(folder_) + "/skins/" + theme_ + "/";
    PaintRectangle(CRect(0, 0, 680, 488), (skin + "gb_sub.png").c_str(), 255);
    fresh_.Advise(this);
    tagTDLG_TYPE type = ChildType();
    fresh_.SetType(&type);
    fresh_.SetSizeBand(2, 2, 2, 2);
    // Creates the whole chain: each OnInitDialog creates the next dialog within it, so the tiles
    // have been added by the time this returns.
    if (fresh_.Create(IDD_APP_FRESH, this)) {
        fresh_.MoveWindow(0, 0, 678, 488, TRUE);
        fresh_.ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void TDlgPluginMgr::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    const std::string skin = std::string(folder_) + "/skins/" + theme_ + "/";
    PaintRectangle(CRect(0, 0, 680, 488), (skin + "bg_sub.png").c_str(), 255);
    if (fresh_.GetSafeHwnd()) fresh_.MoveWindow(0, 0, 678, 486, TRUE);
}

// Destroys the child before the base class handles the message; the destructor's Unadvise covers a
// dialog that never had a window.
void TDlgPluginMgr::OnDestroy() {
    fresh_.Unadvise(this);
    if (fresh_.GetSafeHwnd()) fresh_.DestroyWindow();
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk

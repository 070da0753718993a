/*
 * Shows the trade platforms as a tree of classes with a paged list, lets the user add, remove,
 * edit and open them, and hosts that page in a tabbed window. The page works by request and
 * answer: RequestClasses and RequestPage ask, TPlatformEngineLink turns engine callbacks into
 * posted messages, and OnEngineEvent fills the tree or the list. A class answer leads through
 * FillTree to a page request unless one was already made. cid_, mode_, start_, pending_ and
 * pageAsked_ carry that state between messages. T2_Mgr_Child receives captions and addresses the
 * page posts to its parent.
 */
#include "promodesk/pages/platform_mgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>

#include "platform/afx/shell_open.h"
#include "platform/base/codepage.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/ui/menu.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/skin_misses.h"
#include "veneer/types.h"
#include "platform/base/path_open.h"

namespace promodesk {
namespace {

// The order is the image index that FillTree uses: 0 and 1 for the two roots, 2 to 5 for the
// classes.
constexpr const char* kTreeImages[6] = {"T2_platform_manager_system.png",  "T2_platform_manager_custom.png",
                                        "T2_platform_manager_categery.png", "T2_platform_manager_B2B.png",
                                        "T2_platform_manager_blog.png",     "T2_platform_manager_forum.png"};
constexpr const char* kRootNames[2] = {"我的平台", "平台资源"};  // by branch

std::function<void(UINT, UINT)>& MenuHook() {
    static std::function<void(UINT, UINT)> hook;
    return hook;
}

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix fails at its terminating zero, which ends the walk before it can run past the end.
bool StartsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

// True for a regular file that can be opened; an empty path, a folder or a missing file gives
// false, and FillRow then uses the default icon. The error_code form keeps a bad path from
// throwing.
bool Readable(const char* path) {
    if (!path || !path[0]) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::FsPath(path), error)) return false;
    return std::ifstream(platform::FsPath(path), std::ios::binary).good();
}

// A 16 x 16 picture as a bitmap for the image list (black is its mask).
HBITMAP LoadTreePicture(const std::string& path) {
    // GDI+ takes UTF-16 names, while the theme paths are strings in code page 936.
    const std::u16string name = platform::Cp936ToUtf16(path);
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(reinterpret_cast<const WCHAR*>(name.c_str())));
    // FromFile can hand back an object whose load failed, so the status and the width are tested
    // as well as the pointer.
    const bool loaded = picture && picture->GetLastStatus() == Gdiplus::Ok && picture->GetWidth() != 0;
    veneer::NoteSkinPictureLoad(path.c_str(), loaded);
    if (!loaded) return nullptr;
    HBITMAP bitmap = nullptr;
    // Drawing onto opaque black turns clear pixels black, the colour that ImageList_AddMasked then
    // masks out. The caller owns the returned bitmap and has to delete it.
    if (picture->GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &bitmap) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

}  // namespace

// ---- engine link ----

int TPlatformEngineLink::Register(HWND page) {
    // Set before the callback is registered, so that a call arriving right afterwards already
    // finds its page.
    page_ = page;
    // The object's address goes along as the user value: Callback gets its object back from it,
    // and Remove names the same registration with it.
    const int answer = MKT_SetEventCallback(&TPlatformEngineLink::Callback, reinterpret_cast<LONG_PTR>(this));
    registered_ = answer >= 0;
    return answer;
}

// Runs from OnDestroy and again from the destructor; the second call finds registered_ false and
// does nothing. With page_ null, a callback still on its way returns without posting.
void TPlatformEngineLink::Remove() {
    if (registered_) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    registered_ = false;
    page_ = nullptr;
}

// Swapping keeps the lock short and empties the store in one step. Several messages may stand for
// several items: the first one handled takes everything, and the later ones find an empty list.
std::vector<TPlatformEngineLink::SeoItem> TPlatformEngineLink::TakeSeoItems() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SeoItem> out;
    out.swap(items_);
    return out;
}

// Passes engine events on to the page as posted messages, so the page's work is done in its own
// message loop. page_ is read once into a local and items_ is locked, which lets the callback come
// from another thread than the page's.
void CALLBACK TPlatformEngineLink::Callback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TPlatformEngineLink*>(user);
    if (!self || module != MKT_MODULE_TRADE || value == MKT_EV_SESSIONINVALID) return;
    const HWND page = self->page_.load();
    if (!page) return;
    // This event's value is a pointer to a record. Its fields are copied here and the message
    // carries 0, so the page does not depend on the record after the callback returns.
    if (event == MKT_EV_SEOITEM) {
        const auto* record = reinterpret_cast<const tagMKT_SEODATA*>(value);
        if (!record) return;
        {
            std::lock_guard<std::mutex> guard(self->lock_);
            // strnlen bounds the read for a site that fills its array without a terminating zero.
            self->items_.push_back({std::string(record->site, strnlen(record->site, sizeof record->site)),
                                    record->seoid, record->intvalue});
        }
        ::PostMessage(page, WM_MKT_EVENT, static_cast<WPARAM>(event), 0);
        return;
    }
    ::PostMessage(page, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

// ---- platform manager ----

BEGIN_MESSAGE_MAP(T2_bsm_DlgSync, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_BSM_EDITACCOUNT, OnEditAccount)
    ON_MESSAGE(WM_BSM_PLATFORMADDED, OnPlatformAdded)
    ON_NOTIFY(TVN_SELCHANGEDA, IDC_PLATFORM_TREE, OnTreeSelChanged)
    ON_NOTIFY(NM_RCLICK, IDC_PLATFORM_TREE, OnTreeRClick)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

const std::vector<T2_bsm_DlgSync::MenuEntry>& T2_bsm_DlgSync::Menus() {
    // Positions matter: RightClick takes entries 4 to 7 for the user's own classes 0 to 3. The
    // last number of an entry is the class that OnCommand falls back on when no class was
    // right-clicked.
    static const std::vector<MenuEntry> menus = {
        {4067, "IDR_MENU_DOCMNG", 32780, 0},   {4068, "ID_T2_ADD_1", 32785, 1},
        {4069, "IDR_MENU_T2_ADD2", 32787, 2},  {4070, "IDR_MENU_T2_ADD3", 32789, 3},
        {4071, "IDR_MENU_T2_ADD4", 32790, 4},  {4072, "IDR_MENU_T2_ADD5", 32792, 5},
        {4073, "IDR_MENU_T2_ADD6", 32794, 6},  {4074, "IDR_MENU_T2_ADD7", 32796, 7},
    };
    return menus;
}

void T2_bsm_DlgSync::SetMenuHook(std::function<void(UINT, UINT)> hook) { MenuHook() = std::move(hook); }

T2_bsm_DlgSync::T2_bsm_DlgSync() : veneer::TDialog(IDD_T2_BSM_SYNC, nullptr) { RegisterPlatformTemplates(); }

// The window is destroyed here, while this class's message map still applies, so that OnDestroy
// can detach the list and the add dialog.
T2_bsm_DlgSync::~T2_bsm_DlgSync() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

std::string T2_bsm_DlgSync::ShownSite(const char* psite) {
    if (!psite) return {};
    std::string site = StartsNoCase(psite, "http://") ? std::string(psite + 7) : std::string(psite);
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

void T2_bsm_DlgSync::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PLATFORM_TREE, tree_);
}

void T2_bsm_DlgSync::SetButtonText(veneer::TCtrl& button, const char* text) {
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat centred{4100, 1, 3};
    // These controls are 21 pixels high, hardly more than the caption's measured line: the
    // centred placement's extra 2 pixels put the text on the bottom edge, while the top inset
    // leaves it as much room above as below.
    button.TSetTextAlignVertical(veneer::AlignVertical::Top);
    button.SetText(text, &font, &centred);
}

BOOL T2_bsm_DlgSync::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    defaultIcon_ = theme_ + "/market/default_html_icon.png";
    MKT_SyncSiteList(MKT_MODULE_TRADE);
    // Registered before any request is made, so that the first answer has a window to go to.
    link_.Register(m_hWnd);
    browser_.Create(nullptr, "", WS_CHILD, CRect(0, 0, 0, 0), this, 4078);
    SetBkgnd((theme_ + "/mid_mask.png").c_str(), 255, 0, 0);
    DrawRectangle(CRect(167, 0, 888, 478), 0xB0B0B1, 1, 0xFFFFFF);

    const std::string market = theme_ + "/market/T2_platform_manager_addremove_";
    for (veneer::TButton* b : {&add_, &remove_}) {
        b->Create(CRect(0, 0, 105, 21), this, veneer::TCTRL_PUSH);
        b->SetImage((market + "normal.png").c_str(), veneer::TIMG_NORMAL, 0);
        b->SetImage((market + "hover.png").c_str(), veneer::TIMG_HOVER, 0);
        b->SetImage((market + "clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    }
    SetButtonText(add_, "添加到我的平台");
    SetButtonText(remove_, "从我的平台删除");
    showButton_.Create(CRect(0, 0, 75, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(showButton_, "msg_but");
    SetButtonText(showButton_, "显示密码");
    for (veneer::TButton* b : {&prev_, &next_}) {
        b->Create(CRect(0, 0, 75, 21), this, veneer::TCTRL_PUSH);
        // One picture for the three states, so these two buttons do not change under the pointer.
        for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
            b->SetImage((theme_ + "/msg_but_normal.png").c_str(), state, 0);
    }
    SetButtonText(prev_, "上一页");
    SetButtonText(next_, "下一页");
    pageLabel_.Create(CRect(0, 0, 50, 21), this, veneer::TCTRL_PASSIVE);
    SetButtonText(pageLabel_, pageText_.c_str());
    // Nothing is listed or selected yet. FillList later sets the paging buttons and
    // EnableAddRemove the other two.
    for (veneer::TCtrl* b : {static_cast<veneer::TCtrl*>(&add_), static_cast<veneer::TCtrl*>(&remove_),
                             static_cast<veneer::TCtrl*>(&prev_), static_cast<veneer::TCtrl*>(&next_)})
        b->Enable(0);

    // Makes the list report its ticks and button presses to OnMessage; OnDestroy undoes it.
    list_.Advise(this);
    tagTDLG_TYPE child{};
    child.shadow = 1;
    list_.SetType(&child);
    list_.SetSizeBand(2, 2, 2, 2);
    if (list_.Create(IDD_LIST_EMPTY, this)) {
        list_.SetHeaderBkImage((theme_ + "/list_ctrl_title_bk.png").c_str());
        list_.SetItemBkImage((theme_ + "/market/listItem_bk.png").c_str());
        list_.MoveWindow(170, 2, 715, 448, TRUE);
        list_.ShowWindow(SW_SHOW);
        // The order has to agree with the COL_ indexes by which the cells are written. The first
        // nine widths add up to 712 of the list's 715 pixels, so the last column, which has no
        // caption, begins almost at the right edge.
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[] = {{"序号", 50, 2}, {"选择", 50, 2},     {"平台名称", 108, 1}, {"帐号名", 80, 1}, {"密码", 80, 1},
                       {"修改帐号", 92, 2}, {"PR", 80, 2}, {"权重", 80, 2},     {"发布信息", 92, 2}, {"", 170, 2}};
        for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
            list_.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
    }

    images_.Create(16, 16, ILC_COLOR32 | ILC_MASK, 6, 6);
    for (const char* name : kTreeImages) {
        HBITMAP bitmap = LoadTreePicture(theme_ + "/market/" + name);
        if (bitmap) {
            // The image list copies the picture, so the bitmap can be deleted straight after.
            ImageList_AddMasked(images_.GetSafeHandle(), bitmap, RGB(0, 0, 0));
            DeleteObject(bitmap);
        }
    }
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    // Asked last, because the answer runs FillTree, which needs the image list and the controls
    // made above.
    RequestClasses();
    return TRUE;
}

void T2_bsm_DlgSync::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A size message that comes before OnInitDialog has made the buttons is ignored; OnInitDialog
    // calls this function itself at the end.
    if (!add_.GetParent()) return;
    const int b = cy;
    if (tree_.m_hWnd) tree_.MoveWindow(0, 0, 160, 478, FALSE);
    auto place = [](veneer::TCtrl& c, int l, int t, int r, int bottom) {
        c.Clip(CRect(l, t, r, bottom));
        c.ResetRect();
    };
    // The row hangs from the bottom edge: in a page 478 pixels high the buttons span 452 to 473,
    // just under the list, which ends at 450.
    place(add_, 180, b - 26, 285, b - 5);
    place(remove_, 305, b - 26, 410, b - 5);
    place(showButton_, 420, b - 26, 495, b - 5);
    place(prev_, 545, b - 26, 620, b - 5);
    place(pageLabel_, 625, b - 26, 675, b - 5);
    place(next_, 680, b - 26, 755, b - 5);
    // A caption is laid out in its control's rectangle: set again where the control now lies.
    SetButtonText(add_, "添加到我的平台");
    SetButtonText(remove_, "从我的平台删除");
    SetButtonText(showButton_, showPwd_ ? "隐藏密码" : "显示密码");
    SetButtonText(prev_, "上一页");
    SetButtonText(next_, "下一页");
    SetButtonText(pageLabel_, pageText_.c_str());
    Invalidate(FALSE);
}

// Searches the entries rather than the tree. An index of -1 finds the root of the branch, and
// nullptr means that there is no such item.
HTREEITEM T2_bsm_DlgSync::ClassItem(int branch, int index) const {
    for (const auto& [item, entry] : items_)
        if (entry.branch == branch && entry.index == index) return item;
    return nullptr;
}

// The message carries the address of the member and not of the parameter, because the parent reads
// it after this call has returned. Two quick changes therefore make both messages show the later
// text, and the page has to exist until they are handled.
void T2_bsm_DlgSync::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_BSM_SETCAPTION, reinterpret_cast<WPARAM>(&caption_), 0);
}

// Clearing pageAsked_ lets the FillTree that follows ask for the chosen page again, unless a page
// request is still under way.
int T2_bsm_DlgSync::RequestClasses() {
    pageAsked_ = false;
    return BSM_RequestPlatformClasses();
}

// Kind 1 asks for offered platforms and kind 2 for the user's own; mode_ keeps this as 1 and 0. A
// negative start is raised to 0, so paging back from the first page stays there. The selection
// belongs to the page being left and is dropped before the request.
void T2_bsm_DlgSync::RequestPage(int cid, int kind, int start) {
    pageAsked_ = true;
    cid_ = cid;
    start_ = start < 0 ? 0 : start;
    mode_ = kind == 1 ? 1 : 0;
    selection_.clear();
    EnableAddRemove();
    // Set before the call and taken back when it fails, as no list answer would come to clear it.
    pending_ = true;
    if (BSM_RequestPlatforms(cid, kind, start_, kPageSize) < 0) pending_ = false;
}

// Rebuilds both branches from the engine's classes, then settles on the class to highlight: one
// whose page was already asked for, the one chosen before, or the first. Where no page was asked
// for yet it sends that request itself, and so a refresh of the classes also refreshes the list.
void T2_bsm_DlgSync::FillTree() {
    items_.clear();
    tree_.EnableWindow(TRUE);
    std::list<tagBSM_CLASS> classes;
    BSM_GetPlatformClasses(&classes);
    classes_.assign(classes.begin(), classes.end());
    // Painting is off until the items are in, which avoids flicker; it has to be switched on again
    // below.
    tree_.SendMessage(WM_SETREDRAW, FALSE);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    // Deleting and selecting items make the tree report selection changes. While this flag is set
    // OnTreeSelChanged ignores them, so they are not taken for the user's choice and answered with
    // another page request.
    selecting_ = true;
    tree_.DeleteAllItems();
    roots_[BRANCH_RESOURCES] = tree_.InsertItem(kRootNames[BRANCH_RESOURCES], 0, 0, TVI_ROOT, TVI_LAST);
    roots_[BRANCH_MINE] = tree_.InsertItem(kRootNames[BRANCH_MINE], 1, 1, TVI_ROOT, TVI_LAST);
    // Index -1 marks a root, for which ChooseItem and RightClick do nothing.
    items_[roots_[BRANCH_RESOURCES]] = {BRANCH_RESOURCES, -1};
    items_[roots_[BRANCH_MINE]] = {BRANCH_MINE, -1};
    HTREEITEM toSelect = nullptr;
    for (size_t i = 0; i < classes_.size(); ++i) {
        const tagBSM_CLASS& c = classes_[i];
        // Classes from the fourth on share the last picture: i = 0 gives image 2, i = 3 gives 5
        // and i = 7 gives 5 as well.
        const int image = 2 + static_cast<int>(std::min<size_t>(i, 3));
        char text[96];
        // The two branches list the same classes and differ in the count: num1 here, num2 for the
        // user's own platforms.
        std::snprintf(text, sizeof text, "%s(%d)", c.cname, c.num1);
        HTREEITEM offered = tree_.InsertItem(text, image, image, roots_[BRANCH_RESOURCES], TVI_LAST);
        std::snprintf(text, sizeof text, "%s(%d)", c.cname, c.num2);
        HTREEITEM mine = tree_.InsertItem(text, image, image, roots_[BRANCH_MINE], TVI_LAST);
        items_[offered] = {BRANCH_RESOURCES, static_cast<int>(i)};
        items_[mine] = {BRANCH_MINE, static_cast<int>(i)};
        // The first match wins. This test must stand before the one on pending_, since the
        // RequestPage calls below set that flag themselves.
        if (toSelect) continue;
        // A page already asked for (on its way, or asked since the classes were) is the one
        // chosen: its item keeps the highlight, and it is not asked again.
        if (pending_ || pageAsked_) {
            // Picks the item in the branch that mode_ names, because the same class stands in
            // both.
            if (c.cid == cid_) toSelect = mode_ == 1 ? offered : mine;
            continue;
        }
        // A cid_ of -1 means that no class has been chosen yet, and the first class of the offered
        // platforms is opened.
        if ((cid_ == -1 && i == 0) || (c.cid == cid_ && mode_ == 1)) {
            RequestPage(c.cid, 1, 0);
            SetCaption(std::string("平台资源-") + c.cname);
            toSelect = offered;
        } else if (c.cid == cid_ && mode_ == 0) {
            RequestPage(c.cid, 2, 0);
            SetCaption(std::string("我的平台-") + c.cname);
            toSelect = mine;
        }
    }
    tree_.SendMessage(WM_SETREDRAW, TRUE);
    tree_.Expand(roots_[BRANCH_RESOURCES], TVE_EXPAND);
    tree_.Expand(roots_[BRANCH_MINE], TVE_EXPAND);
    // The highlight is set while selecting_ is still true, because the page was requested in the
    // loop already.
    if (toSelect) tree_.SelectItem(toSelect);
    selecting_ = false;
    tree_.Invalidate(FALSE);
}

void T2_bsm_DlgSync::ChooseItem(HTREEITEM item) {
    // The branch and the class come from the item's own entry, never from its place or text.
    const auto found = items_.find(item);
    // A root, with its index of -1, and an item without an entry are no class, so nothing is
    // requested.
    if (found == items_.end() || found->second.index < 0) return;
    const TreeEntry entry = found->second;
    // The entry holds a position in classes_, which is checked before it is used.
    if (entry.index >= static_cast<int>(classes_.size())) return;
    const tagBSM_CLASS& c = classes_[static_cast<size_t>(entry.index)];
    if (entry.branch == BRANCH_RESOURCES) {
        if (pending_) return;
        RequestPage(c.cid, 1, 0);
        SetCaption(std::string("平台资源-") + c.cname);
    } else {
        RequestPage(c.cid, 2, 0);
        SetCaption(std::string("我的平台-") + c.cname);
    }
}

void T2_bsm_DlgSync::OnTreeSelChanged(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    // Set while FillTree rebuilds the tree; a change reported then does not come from the user.
    if (selecting_) return;
    const auto* tv = reinterpret_cast<const NMTREEVIEWA*>(hdr);
    ChooseItem(tv->itemNew.hItem);
}

void T2_bsm_DlgSync::OnTreeRClick(NMHDR*, LRESULT* result) {
    *result = 1;
    CPoint screen;
    // The notification carries no position, so the pointer's is taken. The menu needs it in screen
    // coordinates, the hit test in those of the tree.
    GetCursorPos(&screen);
    CPoint local = screen;
    tree_.ScreenToClient(&local);
    RightClick(tree_.HitTest(local), screen);
}

// Returns the id of the menu offered, or 0 when the item has none. The hook, when set, receives
// the menu and the command in place of a popup, which would block until the user answers it.
UINT T2_bsm_DlgSync::RightClick(HTREEITEM item, CPoint screen) {
    const auto found = items_.find(item);
    // Only a class of the user's own platforms offers "添加平台".
    if (found == items_.end() || found->second.branch != BRANCH_MINE || found->second.index < 0) return 0;
    const int index = found->second.index;
    // Own class 0 takes entry 4, class 2 entry 6, and classes from 3 on share entry 7.
    const MenuEntry& menu = Menus()[static_cast<size_t>(4 + std::min(index, 3))];
    // Because several classes can share a menu, the command alone does not tell the class;
    // OnCommand reads it from here.
    menuClass_ = index;
    if (MenuHook()) {
        MenuHook()(menu.menu, menu.command);
        return menu.menu;
    }
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, menu.command, "添加平台");
    // Without TPM_RETURNCMD the choice arrives later as a WM_COMMAND, which OnCommand handles.
    // That message holds just the command id, so the menu can be destroyed at once.
    TrackPopupMenu(popup, TPM_VERTICAL | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    DestroyMenu(popup);
    return menu.menu;
}

BOOL T2_bsm_DlgSync::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT command = LOWORD(wParam);
    for (const MenuEntry& m : Menus()) {
        if (m.command != command) continue;
        // The class that was right-clicked, whichever of the menus carried it.
        OpenAddDialog(menuClass_ >= 0 ? menuClass_ : m.type);
        return TRUE;
    }
    // A zero lParam and high word mark a menu command. One numbered 32768 or above that no entry
    // claimed ends here and does not reach the base class.
    if (lParam == 0 && HIWORD(wParam) == 0 && command >= 32768) return TRUE;
    return veneer::TDialog::OnCommand(wParam, lParam);
}

// The dialog object and its window are kept between uses: closing hides the window, and the next
// call shows it again. A new window is made only when there is none.
void T2_bsm_DlgSync::OpenAddDialog(int classIndex) {
    if (!addDlg_) addDlg_ = std::make_unique<T2_Mgr_Add>();
    if (!addDlg_->m_hWnd) {
        // Given before Create, since the dialog's OnInitDialog fills its type list from them.
        addDlg_->SetClasses(classes_);
        tagTDLG_TYPE type{};
        type.resize = 1;
        type.round = 1;
        type.move = 1;
        type.frame = 1;
        addDlg_->SetType(&type);
        addDlg_->SetOwnerWnd(m_hWnd);
        addDlg_->Advise(this);
        if (!addDlg_->Create(IDD_T2_MGR_ADD, nullptr) || !addDlg_->m_hWnd) {
            // A failed creation drops the object, so the next call starts with a fresh one.
            addDlg_->Unadvise(this);
            addDlg_.reset();
            return;
        }
    }
    // Sets the size in pixels, as the template's dialog units depend on the font.
    addDlg_->SetWindowPos(nullptr, 0, 0, T2_Mgr_Add::kWidth, T2_Mgr_Add::kHeight,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(addDlg_->m_hWnd);
    // Called on each opening, after the window exists, so that a reused dialog also preselects the
    // class that was right-clicked.
    addDlg_->SetPlatformType(classIndex);
    addDlg_->ShowWindow(SW_SHOW);
}

// The new platform changes the class counts, so the classes are loaded again. The tree takes no
// input until the answer: FillTree enables it, or OnEngineEvent does when the answer is a failure.
LRESULT T2_bsm_DlgSync::OnPlatformAdded(WPARAM, LPARAM) {
    tree_.EnableWindow(FALSE);
    RequestClasses();
    ShowWindow(SW_SHOWNORMAL);
    return 0;
}

LRESULT T2_bsm_DlgSync::OnEngineEvent(WPARAM event, LPARAM value) {
    const auto v = static_cast<MKT_EVENT_VALUE>(value);
    switch (static_cast<int>(event)) {
        case MKT_EV_PLATFORMCLASSES:
            // Either way the tree becomes usable again: FillTree enables it itself, and a failed
            // answer leaves the old items in place.
            if (v >= 0) FillTree();
            else tree_.EnableWindow(TRUE);
            break;
        case MKT_EV_PLATFORMLIST:
            // Cleared for a failure too, otherwise ChooseItem would go on refusing the offered
            // classes.
            pending_ = false;
            // A page that got no list is asked again by the next tree.
            if (v < 0) pageAsked_ = false;
            // One value carries two numbers: the high part is the total over all pages and the low
            // part the kind that was asked for.
            if (v >= 0) FillList(MKT_EvHigh(v), MKT_EvLow(v));
            tree_.EnableWindow(TRUE);
            break;
        case MKT_EV_PLATFORMADDED: OnAddRemoveAnswer(true, v); break;
        case MKT_EV_PLATFORMREMOVED: OnAddRemoveAnswer(false, v); break;
        case MKT_EV_SEOITEM: ShowSeoItems(); break;
        default: break;
    }
    return 0;
}

// Replaces the list with the page that has just arrived. rows_ becomes the page's own copy of the
// records, which the later clicks, the password switch and the account dialog work on.
void T2_bsm_DlgSync::FillList(int total, int kind) {
    total_ = total > 0 ? total : 0;
    // Rounds up: with a page size of 20, say, 41 platforms give (41 + 19) / 20 = 3 pages, and a
    // start_ of 20 shows as 2/3. With no platforms the label is 0/0.
    const int pages = (total_ + kPageSize - 1) / kPageSize;
    char text[32];
    if (pages > 0) std::snprintf(text, sizeof text, "%d/%d", start_ / kPageSize + 1, pages);
    else std::snprintf(text, sizeof text, "%d/%d", 0, 0);
    pageText_ = text;
    SetButtonText(pageLabel_, pageText_.c_str());
    std::list<tagBSM_PLATFORM> platforms;
    BSM_GetPlatforms(&platforms);
    list_.DeleteAllItems();
    rows_.clear();
    selection_.clear();
    EnableAddRemove();
    // An answer of another kind leaves the list empty, and the paging buttons are still set below.
    if (kind == 1 || kind == 2) {
        // OnMessage uses a list row as an index into rows_, so both are filled in the same order.
        rows_.assign(platforms.begin(), platforms.end());
        for (size_t i = 0; i < rows_.size(); ++i) FillRow(rows_[i], static_cast<int>(i));
    }
    if (start_ <= 0) start_ = 0;
    prev_.Enable(start_ > 0 ? 1 : 0);
    // More follows while the rows up to here are fewer than the total: start 20 with 20 rows of 41
    // gives 40 < 41, and start 40 with 1 row gives 41 < 41, so the last page disables it.
    next_.Enable(start_ + static_cast<int>(rows_.size()) < total_ ? 1 : 0);
    Invalidate(FALSE);
    tree_.EnableWindow(TRUE);
}

void T2_bsm_DlgSync::FillRow(const tagBSM_PLATFORM& p, int i) {
    // The count before AddItem is the index the new row will have.
    const int item = list_.GetItemCount();
    if (!list_.AddItem()) return;
    // Numbers run on across pages: with start_ at 20, the first row shows 21.
    list_.SetItemText(item, COL_NO, std::to_string(start_ + i + 1).c_str(), FALSE);
    // The item data is the pid itself dressed as a pointer, not an address. RowOfPid and OnMessage
    // cast it back, and there is nothing to free.
    list_.SetItemData(item, reinterpret_cast<void*>(static_cast<intptr_t>(p.pid)));
    list_.SetItemString(item, p.purl);
    tagTLIST_CHECK check{};
    // A platform with hid 3 gets a disabled box; OnMessage tests the same value before it changes
    // the selection.
    check.enabled = p.hid == 3 ? 0 : 1;
    list_.SetItemCheck(item, COL_SELECT, &check);
    list_.SetItemIcon(item, COL_NAME, Readable(p.icon) ? p.icon : defaultIcon_.c_str());
    list_.SetItemText(item, COL_NAME, p.pname, FALSE);
    // The length is in bytes, so a name of more than three double-byte characters gets a tip with
    // its full text.
    if (std::strlen(p.pname) > 6) list_.SetItemTips(item, COL_NAME, p.pname);
    AccountCells(item, p);
    const std::string msg = theme_ + "/msg_but_";
    tagTLIST_BUTTON edit{};
    edit.cmd = i;
    edit.index = COL_EDIT;
    std::snprintf(edit.normal, sizeof edit.normal, "%snormal.png", msg.c_str());
    std::snprintf(edit.hover, sizeof edit.hover, "%shover.png", msg.c_str());
    std::snprintf(edit.pressed, sizeof edit.pressed, "%sclicked.png", msg.c_str());
    std::snprintf(edit.caption, sizeof edit.caption, "%s", "修改账号");
    list_.AddItemTextButton(item, COL_EDIT, &edit);
    // Placeholders until the site's figures arrive and ShowSeoItems overwrites them; a row without
    // a site keeps them.
    list_.SetItemText(item, COL_PR, "-", FALSE);
    list_.SetItemText(item, COL_WEIGHT, "-", FALSE);
    tagTLIST_BUTTON post{};
    post.cmd = i;
    post.index = COL_POST;
    std::snprintf(post.normal, sizeof post.normal, "%snormal.png", msg.c_str());
    std::snprintf(post.hover, sizeof post.hover, "%snormal.png", msg.c_str());
    std::snprintf(post.pressed, sizeof post.pressed, "%snormal.png", msg.c_str());
    std::snprintf(post.caption, sizeof post.caption, "%s", "立即发布");
    std::snprintf(post.data, sizeof post.data, "%s", p.purl);
    list_.AddItemTextButton(item, COL_POST, &post);
    const std::string site = ShownSite(p.psite);
    list_.SetItemText(item, COL_SITE, site.c_str(), FALSE);
    if (!site.empty()) {
        // Item 4 is shown under PR and item 5 under the weight. The answers come later, one event
        // per item, and are matched by this site text.
        CHK_CheckSiteItem(site.c_str(), 4, MKT_MODULE_TRADE);
        CHK_CheckSiteItem(site.c_str(), 5, MKT_MODULE_TRADE);
    }
}

// Writes both cells from the record alone, so the same function serves a new row, the password
// switch and a stored account. The stars are always six, whatever the password's length.
void T2_bsm_DlgSync::AccountCells(int row, const tagBSM_PLATFORM& p) {
    if (!p.username[0]) {
        list_.SetItemText(row, COL_ACCOUNT, "未添加", TRUE);
        list_.SetItemText(row, COL_PASSWORD, "未添加", TRUE);
        return;
    }
    list_.SetItemText(row, COL_ACCOUNT, p.username, FALSE);
    // An account is stored with its password (the account dialog takes none without one), and the
    // service never hands a password back: a stored password shows as stored, the password itself
    // only where the page holds it (typed here), and only on request.
    list_.SetItemText(row, COL_PASSWORD, showPwd_ && p.pwd[0] ? p.pwd : "******", FALSE);
}

// Figures are matched by site text and not by row, since the list may have changed since the
// request. One for a site no longer listed falls away, and two rows with the same site both
// receive it.
void T2_bsm_DlgSync::ShowSeoItems() {
    bool changed = false;
    for (const auto& seo : link_.TakeSeoItems()) {
        if (seo.item != 4 && seo.item != 5) continue;
        const int col = seo.item == 4 ? COL_PR : COL_WEIGHT;
        for (int row = 0; row < list_.GetItemCount(); ++row) {
            CString site;
            list_.GetItemText(row, COL_SITE, site);
            if (seo.site != static_cast<const char*>(site)) continue;
            list_.SetItemText(row, col, std::to_string(seo.value).c_str(), FALSE);
            changed = true;
        }
    }
    if (changed) Invalidate(FALSE);
}

// Adding applies to offered platforms and removing to the user's own, so at most one of the two
// buttons is enabled, and neither without a selection.
void T2_bsm_DlgSync::EnableAddRemove() {
    add_.Enable(mode_ == 1 && !selection_.empty() ? 1 : 0);
    remove_.Enable(mode_ == 0 && !selection_.empty() ? 1 : 0);
}

// Redraws the account cells from rows_ without asking the engine. Each row finds its record by
// pid, and a row without one keeps its cells.
void T2_bsm_DlgSync::TogglePasswords() {
    showPwd_ = showPwd_ ? 0 : 1;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const int pid = static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(row)));
        const int at = [&] {
            for (size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].pid == pid) return static_cast<int>(i);
            return -1;
        }();
        if (at >= 0) AccountCells(row, rows_[static_cast<size_t>(at)]);
    }
    SetButtonText(showButton_, showPwd_ ? "隐藏密码" : "显示密码");
    Invalidate(FALSE);
}

void T2_bsm_DlgSync::Page(int delta) {
    // Turns mode_ back into the request's kind: 1 stays 1, and 0 becomes 2. RequestPage raises a
    // start below 0.
    RequestPage(cid_, mode_ == 1 ? 1 : 2, start_ + delta);
}

void T2_bsm_DlgSync::OnAddRemoveAnswer(bool add, MKT_EVENT_VALUE value) {
    // The button takes presses again while there is a selection to send.
    EnableAddRemove();
    // Success changes the class counts and the shown page. Asking for the classes covers both,
    // because FillTree then requests the page again. On failure the list and the selection stay as
    // they are, ready for another try.
    if (value > 0) {
        tree_.EnableWindow(FALSE);
        RequestClasses();
        return;
    }
    VnrMessageBox(add ? "添加到我的平台失败，请您稍后再试" : "从我的平台删除失败，请您稍后再试", 0, this, nullptr,
                  nullptr, nullptr);
}

// Gives the list row whose item data is this pid, or -1 when the page no longer shows it.
int T2_bsm_DlgSync::RowOfPid(int pid) const {
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(row))) == pid) return row;
    return -1;
}

int T2_bsm_DlgSync::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    const auto* ctrl = reinterpret_cast<const veneer::TCtrl*>(lParam);
    if (!ctrl) return veneer::TDialog::OnTLButtonClick(wParam, lParam);
    if (ctrl == &add_) {
        if (mode_ == 1 && add_.IsEnable() && !selection_.empty()) {
            // Disabled until OnAddRemoveAnswer, so that a second press does not send the same
            // selection twice.
            add_.Enable(0);
            const std::list<int> ids(selection_.begin(), selection_.end());
            BSM_AddUserPlatforms(&ids);
        }
        return 1;
    }
    if (ctrl == &remove_) {
        if (mode_ == 0 && remove_.IsEnable() && !selection_.empty()) {
            remove_.Enable(0);
            const std::list<int> ids(selection_.begin(), selection_.end());
            BSM_RemoveUserPlatforms(&ids);
        }
        return 1;
    }
    if (ctrl == &showButton_) {
        TogglePasswords();
        return 1;
    }
    if (ctrl == &prev_ || ctrl == &next_) {
        // A press on a disabled button is still reported as handled; it just does nothing.
        if (!ctrl->IsEnable()) return 1;
        // ctrl is const merely for the comparisons, and prev_ and next_ are ordinary members. The
        // button stays off until FillList decides anew whether there is a page in that direction.
        const_cast<veneer::TCtrl*>(ctrl)->Enable(0);
        Page(ctrl == &prev_ ? -kPageSize : kPageSize);
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

int T2_bsm_DlgSync::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // lParam is a list row only for the two list messages; the default branch hands it on
    // untouched.
    auto* row = reinterpret_cast<TListRow*>(lParam);
    switch (message) {
        case TLM_CHECKCHANGE: {
            if (!row) return 1;
            const int pid = static_cast<int>(reinterpret_cast<intptr_t>(row->GetData()));
            // The row is looked up again by pid, so a message about a platform that is no longer
            // listed ends here.
            const int at = RowOfPid(pid);
            if (at < 0) return 1;
            // A platform the service marks cannot be selected.
            if (rows_[static_cast<size_t>(at)].hid == 3) return 1;
            // A nonzero low word means ticked. The search before the insert keeps each pid in the
            // selection once, even if a tick is reported twice.
            if (LOWORD(wParam)) {
                if (std::find(selection_.begin(), selection_.end(), pid) == selection_.end()) selection_.push_back(pid);
            } else {
                selection_.erase(std::remove(selection_.begin(), selection_.end(), pid), selection_.end());
            }
            EnableAddRemove();
            return 1;
        }
        case TLM_BTNCLICK: {
            if (!row) return 1;
            const int button = static_cast<int>(LOWORD(wParam));
            const int pid = static_cast<int>(reinterpret_cast<intptr_t>(row->GetData()));
            const int at = RowOfPid(pid);
            if (at < 0) return 1;
            if (button == COL_POST) {
                // Each click its own buffers: a second click before the window read the first
                // must not change the first's address.
                PostTexts& texts = postTexts_[nextPostText_++ % postTexts_.size()];
                list_.GetItemString(at, texts.url, sizeof texts.url);
                CString name;
                list_.GetItemText(at, COL_NAME, name);
                std::snprintf(texts.name, sizeof texts.name, "%s", static_cast<const char*>(name));
                if (CWnd* parent = GetParent())
                    parent->PostMessage(WM_BSM_OPENURL, reinterpret_cast<WPARAM>(texts.url),
                                        reinterpret_cast<LPARAM>(texts.name));
            } else if (button == COL_EDIT) {
                // Posted, so that the modal dialog opens after the list has finished with this
                // click. It carries the pid and not the row, which may have moved by then.
                PostMessage(WM_BSM_EDITACCOUNT, static_cast<WPARAM>(pid), 5);
            }
            return 1;
        }
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

LRESULT T2_bsm_DlgSync::OnEditAccount(WPARAM wParam, LPARAM) {
    const int pid = static_cast<int>(wParam);
    // The page's own copy of the rows it shows, by pid: never the engine's latest list.
    const auto found = std::find_if(rows_.begin(), rows_.end(), [pid](const tagBSM_PLATFORM& p) { return p.pid == pid; });
    if (found == rows_.end()) return 0;
    // A copy, because the modal dialog runs a message loop in which a new list may arrive and
    // replace rows_, leaving found invalid. For the same reason the record is searched again by
    // pid afterwards.
    const tagBSM_PLATFORM platform = *found;
    TDlgPlaformAccount dialog(nullptr);
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    dialog.SetType(&type);
    dialog.SetSizeBand(2, 2, 2, 2);
    dialog.showPassword = showPwd_;
    dialog.account = platform.username;
    dialog.password = platform.pwd;
    dialog.platformName = platform.pname;
    dialog.pid = platform.pid;
    // Cancelling ends here with nothing changed in the page.
    if (dialog.DoModal() != IDOK) return 0;
    // The service stored it (the dialog waited for its answer).
    for (auto& p : rows_) {
        if (p.pid != pid) continue;
        // snprintf cuts an overlong text to the field and always ends it with a zero.
        std::snprintf(p.username, sizeof p.username, "%s", dialog.account.c_str());
        std::snprintf(p.pwd, sizeof p.pwd, "%s", dialog.password.c_str());
        const int row = RowOfPid(pid);
        if (row >= 0) AccountCells(row, p);
    }
    Invalidate(FALSE);
    // An account stored on an offered platform makes it one of the user's own: the counts change.
    // The refilled tree asks for the chosen page again (FillTree), once: asked here as well, or
    // by both trees the engine tells (the classes it keeps, then the service's), the list was
    // loaded twice.
    tree_.EnableWindow(FALSE);
    // Without a class request no FillTree will follow, so the tree is enabled here and the current
    // page is asked for directly, unless a request is under way or no class was ever chosen.
    if (RequestClasses() < 0) {
        tree_.EnableWindow(TRUE);
        if (cid_ >= 0 && !pending_) RequestPage(cid_, mode_ == 1 ? 1 : 2, start_);
    }
    return 0;
}

void T2_bsm_DlgSync::OnDestroy() {
    // The link goes first, so that no further engine event is posted to a window that is being
    // torn down.
    link_.Remove();
    if (addDlg_) {
        // The add dialog was created without this page as its parent, so it does not go with the
        // page's window and is destroyed by hand.
        addDlg_->Unadvise(this);
        if (addDlg_->m_hWnd) addDlg_->DestroyWindow();
    }
    items_.clear();
    list_.DeleteAllItems();
    list_.Unadvise(this);
    veneer::TDialog::OnDestroy();
}

// ---- management window ----

BEGIN_MESSAGE_MAP(T2_Mgr_Child, veneer::TDialog)
    ON_MESSAGE(WM_BSM_OPENURL, OnOpenUrl)
    ON_MESSAGE(WM_BSM_SETCAPTION, OnSetCaption)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

T2_Mgr_Child::T2_Mgr_Child() : veneer::TDialog(IDD_T2_MGR_CHILD, nullptr) { RegisterPlatformTemplates(); }

// The window goes before the tabs, because OnDestroy still walks tabs_ to detach and destroy their
// pages.
T2_Mgr_Child::~T2_Mgr_Child() {
    if (m_hWnd) DestroyWindow();
    tabs_.clear();
}

// Something must follow the scheme: the bare 7 characters of an http one fail, and an eighth makes
// it pass. A null text is no address.
bool T2_Mgr_Child::IsWebAddress(const char* text) {
    if (!text) return false;
    const size_t n = std::strlen(text);
    return (StartsNoCase(text, "http://") && n > 7) || (StartsNoCase(text, "https://") && n > 8);
}

// The window is created, sized and centred on the first call; later calls show the same window
// again, since closing it only hides it. False means that it could not be created.
bool T2_Mgr_Child::CreateManager(HWND) {
    if (!m_hWnd) {
        tagTDLG_TYPE type{};
        type.move = 1;
        type.frame = 1;
        SetType(&type);
        if (!Create(IDD_T2_MGR_CHILD, nullptr) || !m_hWnd) return false;
        SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MkCenter(m_hWnd);
    }
    ShowWindow(SW_SHOW);
    return true;
}

BOOL T2_Mgr_Child::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    SetBkgnd((theme_ + "/result_bg.png").c_str(), 255, 0, 0);
    band_.Create(CRect(1, 36, 901, 66), this, veneer::TCTRL_PASSIVE);
    band_.SetImage((theme_ + "/market/t2_plat_firstmask.png").c_str(), veneer::TIMG_ICON, 0);
    title_.Create(this, "商贸营销 平台管理", CRect(0, 0, 300, 32));
    title_.EnableMaximise(false);
    captionLabel_.Create(CRect(210, 40, 510, 70), this, veneer::TCTRL_PASSIVE);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, 0, 3};
    captionLabel_.SetText(captionText_.c_str(), &font, &format);
    // Creates the page, which requests its classes at once. Its caption comes later as a posted
    // message, so the label keeps the present text until then.
    AddTab("平台管理");
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    return TRUE;
}

// The page is created first; if that fails, the local Tab is discarded and the window has no new
// tab.
void T2_Mgr_Child::AddTab(const char* key) {
    Tab tab;
    tab.key = key;
    tab.page = std::make_unique<T2_bsm_DlgSync>();
    tab.page->Advise(this);
    tagTDLG_TYPE child{};
    child.child = 1;
    tab.page->SetType(&child);
    if (!tab.page->Create(IDD_T2_BSM_SYNC, this)) {
        tab.page->Unadvise(this);
        return;
    }
    // Hidden until Activate has placed it.
    tab.page->ShowWindow(SW_HIDE);
    int highest = 0;
    for (const Tab& t : tabs_) highest = std::max(highest, t.counter);
    tab.counter = highest + 1;
    tab.ctrl = std::make_unique<veneer::TCmbCfrl>();
    // Tabs are 160 pixels wide and start at 8: the first spans 8 to 168, the second 168 to 328.
    const int x = 8 + 160 * static_cast<int>(tabs_.size());
    tab.ctrl->Create(CRect(x, 36, x + 160, 66), this, 2);
    const std::string mask = theme_ + "/market/t2_plat_second_mask.png";
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        tab.ctrl->SetImage(mask.c_str(), state, 0);
    veneer::TFont font = veneer::SongFont(9);
    font.italic = 0;
    veneer::TStrFormat format{4100, 0, 3};
    tab.ctrl->SetText(key, &font, &format);
    // Activated through the stored element, as the local one has been emptied by the move. The
    // page and the control are held by pointer, so their addresses survive when the vector grows.
    tabs_.push_back(std::move(tab));
    Activate(tabs_.back());
}

// The tab must be an element of tabs_, since it is told from the others by address. It gets a
// counter above the highest, so counters 2 and 4 lead to 5, and the most recently used tab always
// has the largest one.
void T2_Mgr_Child::Activate(Tab& tab) {
    int highest = 0;
    for (const Tab& t : tabs_) highest = std::max(highest, t.counter);
    tab.counter = highest + 1;
    for (Tab& t : tabs_) {
        if (&t == &tab) continue;
        if (t.ctrl) t.ctrl->SetStatus(0);
        if (t.page && t.page->m_hWnd) t.page->ShowWindow(SW_HIDE);
    }
    if (tab.ctrl) tab.ctrl->SetStatus(2);
    if (tab.page && tab.page->m_hWnd) {
        // Placed on every activation, below the tab strip that ends at 66.
        tab.page->MoveWindow(8, 72, 893, 478, TRUE);
        tab.page->ShowWindow(SW_SHOW);
    }
    Invalidate(FALSE);
}

void T2_Mgr_Child::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (!band_.GetParent()) return;
    title_.Layout(cx);
    Invalidate(FALSE);
}

BOOL T2_Mgr_Child::PreTranslateMessage(MSG* msg) {
    // A tab page that took the message has dispatched it: it must not be handled again.
    for (Tab& t : tabs_)
        if (t.page && t.page->m_hWnd && t.page->PreTranslateMessage(msg)) return TRUE;
    return veneer::TDialog::PreTranslateMessage(msg);
}

// A tab reacts when the button goes down. The click that follows activates it again in
// OnTLButtonClick, which leaves it in front and merely raises its counter.
int T2_Mgr_Child::OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) {
    for (Tab& t : tabs_)
        if (reinterpret_cast<LONG_PTR>(static_cast<veneer::TCtrl*>(t.ctrl.get())) == lParam) {
            Activate(t);
            return 1;
        }
    return veneer::TDialog::OnTLButtonDown(wParam, lParam);
}

int T2_Mgr_Child::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    switch (title_.Which(lParam)) {
        case TTitleBar::CLOSE: HideWnd(); return 1;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); return 1;
        default: break;
    }
    for (Tab& t : tabs_)
        if (reinterpret_cast<LONG_PTR>(static_cast<veneer::TCtrl*>(t.ctrl.get())) == lParam) {
            Activate(t);
            return 1;
        }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

int T2_Mgr_Child::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

LRESULT T2_Mgr_Child::OnOpenUrl(WPARAM url, LPARAM) {
    // Points into one of the page's postTexts_ buffers, filled when the button was pressed.
    const auto* address = reinterpret_cast<const char*>(url);
    // The address is the service's text: only a web page is opened, never a program or file.
    if (!IsWebAddress(address)) return 0;
    platform::afx::ShellOpenForUser(m_hWnd, address);
    return 0;
}

LRESULT T2_Mgr_Child::OnSetCaption(WPARAM caption, LPARAM) {
    const auto* text = reinterpret_cast<const std::string*>(caption);
    if (!text) return 0;
    // Copied at once, because the pointer leads to the page's caption_, which the next choice
    // overwrites. The text is kept even when the label does not exist yet, and OnInitDialog then
    // shows it.
    captionText_ = *text;
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, 0, 3};
    if (captionLabel_.GetParent()) captionLabel_.SetText(captionText_.c_str(), &font, &format);
    Invalidate(FALSE);
    return 0;
}

void T2_Mgr_Child::OnDestroy() {
    for (Tab& t : tabs_) {
        if (!t.page) continue;
        // Detached before its window is destroyed, so that the page no longer reports to this one
        // on its way out. The Tab objects stay in tabs_ until the destructor clears them.
        t.page->Unadvise(this);
        if (t.page->m_hWnd) t.page->DestroyWindow();
    }
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk

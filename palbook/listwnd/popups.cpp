/*
 * Runs two popups, a menu read from a skin file and a list of search hits, that report choices to
 * their owner by notification. Open creates the hidden window, and OnInitDialog sizes it and
 * builds its row panel; the owner then shows and hides it. Clicks and scrolling in the panel come
 * back through OnMessage, which scrolls it or posts the choice with Sender(), so the owner can
 * tell which popup spoke. The panel's rows and the containers beside it must change together;
 * OnDestroy empties both, so that a later Open starts from nothing.
 */
#include "palbook/listwnd/popups.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palbook/listwnd/skin_paths.h"
#include "palbook/listwnd/templates.h"
#include "platform/ui/input.h"
#include "veneer/shadow.h"
#include "veneer/skin.h"

namespace palbook::listwnd {

namespace {

constexpr int kMenuWidth = 120;
constexpr int kMenuHeight = 600;
constexpr int kSysMenuHeight = 282;
constexpr int kDropDownWidth = 260;
constexpr int kDropDownHeight = 300;

// Cuts text that is too long to size - 1 bytes and still ends it with a zero. The fixed "%s" keeps
// a percent sign in a caption or path from being read as a format.
void CopyText(char* to, size_t size, const std::string& from) { std::snprintf(to, size, "%s", from.c_str()); }

// Makes `dialog` a hidden popup of `owner` (template 302) observed by the owner.
corekit::TObject* OpenPopup(veneer::TDialog& dialog, CWnd* owner, bool frame, bool round) {
    // Null when the owner is not a TObject; the popup then works without an observer. The result
    // is returned because the destructor needs the same pointer for Unadvise.
    auto* observer = dynamic_cast<corekit::TObject*>(owner);
    if (observer) dialog.Advise(observer);
    tagTDLG_TYPE type;
    type.shadow = 1;
    type.round = round ? 1 : 0;
    type.frame = frame ? 1 : 0;
    dialog.SetType(&type);
    dialog.TSet("theme", ThemeName().c_str());
    dialog.SetSizeBand(4, 4, 4, 4);
    // Create runs OnInitDialog before it returns, so the type, theme and size band have to be set
    // above.
    if (dialog.Create(IDD_DLG_POPUP, owner)) dialog.ShowWindow(SW_HIDE);
    return observer;
}

// The popup's vertical row panel: rows of `cx` x `cy` with the given hover and pressed pictures,
// observed by the popup and observing it, in `rect` of the popup.
void MakeRows(veneer::TDialog& popup, veneer::TPanel& rows, int cx, int cy, const char* hover, const char* pressed,
              const CRect& rect) {
    rows.SetScrButtonVisible(0);
    veneer::tagTCtrl_Attr attr;
    attr.cx = cx;
    attr.cy = cy;
    attr.type = 3;
    attr.iconAlign = 0;
    CopyText(attr.hover, sizeof(attr.hover), SkinPicture(hover));
    CopyText(attr.pressed, sizeof(attr.pressed), SkinPicture(pressed));
    rows.SetTCtrlAttr(&attr);
    rows.Advise(&popup);
    popup.Advise(&rows);
    rows.SetStyle(1);
    rows.Create(rect, &popup, veneer::TPANEL_VERTICAL);
}

}  // namespace

// ---- the menu ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgMenu, veneer::TDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMenu::TDlgMenu(std::string name) : veneer::TDialog(IDD_DLG_POPUP, nullptr), name_(std::move(name)) {
    TSet("name", name_.c_str());
}

TDlgMenu::~TDlgMenu() {
    // The owner's link is undone first, then the window is destroyed here, while rows_ and items_
    // still exist for OnDestroy to use.
    if (observer_) Unadvise(observer_);
    if (GetSafeHwnd()) DestroyWindow();
}

void TDlgMenu::Open(CWnd* owner) {
    // A second call keeps the existing window and its first owner. The system menu goes without a
    // frame, as OnInitDialog paints a background picture for it.
    if (GetSafeHwnd()) return;
    observer_ = OpenPopup(*this, owner, name_ != "sysmenu", true);
}

BOOL TDlgMenu::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(rc.left, rc.top, kMenuWidth, kMenuHeight, FALSE);
    SetBkgnd(RGB(255, 255, 255));
    if (name_ == "sysmenu")
        PaintRectangle(CRect(0, 0, kMenuWidth, kSysMenuHeight), SkinPicture("sys_menu_bg.png").c_str(), 255);
    CRect client;
    GetClientRect(&client);
    // The panel has to exist before LoadItems adds rows to it. With a client width of 120 it spans
    // x from 3 to 112.
    MakeRows(*this, rows_, 175, 25, "main_menu_hover_bg.png", "main_menu_hover_bg.png",
             CRect(3, 4, client.Width() - 8, kMenuHeight));
    LoadItems();
    Invalidate(TRUE);
    return TRUE;
}

// Reads <name>.xml from the skins folder and adds a row for each item element. Returns 0 when the
// file can't be loaded or has no root element, and 1 otherwise, even if no item was found.
int TDlgMenu::LoadItems() {
    const std::string folder = ProgramFolder();
    char lang[260] = {};
    GetLang(lang, sizeof(lang));
    corekit::CMarkup doc;
    if (!doc.Load((folder + "/skins/" + name_ + ".xml").c_str())) return 0;
    const std::string langFile = folder + "/skins/lang.xml";
    const std::string icons = ThemeFolder() + "/" + name_ + "/";
    doc.ResetPos();
    if (!doc.FindElem()) return 0;
    doc.IntoElem();
    // The child position is reset before each search, so id, name and logo may stand in any order
    // within an item. A missing child gives an empty string, which makes the id 0.
    auto child = [&doc](const char* name) {
        doc.ResetChildPos();
        return doc.FindChildElem(name) ? std::string(static_cast<const char*>(doc.GetChildData())) : std::string();
    };
    while (doc.FindElem("item")) {
        const int id = std::atoi(child("id").c_str());
        const std::string key = child("name").substr(0, 1023), logo = child("logo").substr(0, 1023);
        char text[1024] = {};
        // The name in the menu file is a key, looked up in lang.xml for the current language;
        // without a key the row's text stays empty.
        if (!key.empty()) MkGetF(langFile.c_str(), lang, key.c_str(), text, sizeof(text));
        AddItem(id, (icons + logo).c_str(), text);
    }
    Invalidate(TRUE);
    return 1;
}

int TDlgMenu::AddItem(int id, const char* icon, const char* text) {
    // A second row with an id already shown is dropped.
    if (!list::AddMenuItem(items_, list::MenuItem{id, text ? text : "", icon ? icon : ""})) return 0;
    veneer::TCtrl_Wrap wrap;
    wrap.id = id;
    // The item is already in items_, so the first row gets order 1, the second 2, and so on in
    // file order.
    wrap.order = static_cast<int>(items_.size());
    CopyText(wrap.text, sizeof(wrap.text), items_.back().text);
    // A path that would not fit with its closing zero, or that names no file, is left out; the row
    // is still added, without that icon.
    if (icon && std::strlen(icon) < sizeof(wrap.icon) && GetFileAttributesA(icon) != INVALID_FILE_ATTRIBUTES)
        CopyText(wrap.icon, sizeof(wrap.icon), icon);
    rows_.AddTCtrl(&wrap);
    if (wrap.ctrl) {
        wrap.ctrl->SetIconType(1);
        wrap.ctrl->SetTextType(1);
    }
    if (GetSafeHwnd()) Invalidate(TRUE);
    return 1;
}

void TDlgMenu::SortItems() {
    rows_.SortTCtrl();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void TDlgMenu::ShowAt(const RECT& rect) {
    if (!GetSafeHwnd()) return;
    // Placing the menu does not activate it, but SW_SHOW does, which lets a menu opened from the
    // keyboard receive its keys.
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);
}

void TDlgMenu::HideWnd() {
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
    // Usually OnShowWindow has released the capture by now; calling again does nothing, because
    // capturing_ is then false.
    ReleaseMenuCapture();
}

int TDlgMenu::Width() const {
    // Before the window exists this gives the starting width of 120; afterwards it is the real
    // width, which ShowAt may have changed.
    if (!GetSafeHwnd()) return kMenuWidth;
    CRect rc;
    GetWindowRect(&rc);
    return rc.Width();
}

void TDlgMenu::ReleaseMenuCapture() {
    // The capture is released only if this window still holds it, so one that another window has
    // taken since is left alone. The flag is cleared either way.
    if (capturing_ && ::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
    capturing_ = false;
}

void TDlgMenu::OnShowWindow(BOOL show, UINT status) {
    // Showing and hiding both forget the keyboard's row, so each opening starts with none reached.
    keyRow_ = -1;
    if (show) {
        // While the menu holds the capture, presses outside it arrive here too, which is how
        // OnLButtonDown learns that it should close.
        SetCapture();
        capturing_ = true;
    } else {
        ReleaseMenuCapture();
    }
    veneer::TDialog::OnShowWindow(show, status);
}

void TDlgMenu::OnWindowPosChanged(WINDOWPOS* pos) {
    veneer::TDialog::OnWindowPosChanged(pos);
    if (pos && (pos->flags & SWP_HIDEWINDOW)) ReleaseMenuCapture();
}

void TDlgMenu::OnLButtonDown(UINT flags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    // With the capture held, the point can lie outside the client area, even at negative
    // coordinates. Such a press closes the menu and goes no further.
    const bool outside = !client.PtInRect(point);
    if (outside && capturing_) {
        HideWnd();
        return;
    }
    veneer::TDialog::OnLButtonDown(flags, point);
}

void TDlgMenu::OnRButtonDown(UINT flags, CPoint point) {
    // Unlike the left button, a right press closes the menu wherever it falls, inside or outside.
    if (capturing_) {
        HideWnd();
        return;
    }
    veneer::TDialog::OnRButtonDown(flags, point);
}

void TDlgMenu::OnDestroy() {
    ReleaseMenuCapture();
    // Undoes both links made by MakeRows. Emptying items_ matters for reopening: ids left in it
    // would make AddItem drop the reloaded rows as duplicates.
    rows_.Unadvise(this);
    Unadvise(&rows_);
    rows_.Clear();
    items_.clear();
    veneer::TDialog::OnDestroy();
}

// A menu opened from the keyboard is used with it, as desktop menus are: Down and Up reach its
// rows (from none, the first or the last), Enter chooses the row reached as a click does, and
// Escape leaves the menu.
BOOL TDlgMenu::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd() && IsWindowVisible()) {
        switch (msg->wParam) {
        case VK_UP:
        case VK_DOWN:
            MoveKeyRow(msg->wParam == VK_DOWN ? 1 : -1);
            return TRUE;
        case VK_RETURN:
            // With no row reached, Enter just closes the menu. The choice is posted before hiding,
            // because hiding resets keyRow_.
            if (keyRow_ >= 0 && keyRow_ < static_cast<int>(items_.size()))
                PostMsg(TMSG_MENU_CHOSEN, static_cast<WPARAM>(items_[static_cast<size_t>(keyRow_)].id),
                        reinterpret_cast<LPARAM>(Sender()));
            HideWnd();
            return TRUE;
        case VK_ESCAPE:
            HideWnd();
            return TRUE;
        default:
            break;
        }
    }
    return veneer::TDialog::PreTranslateMessage(msg);
}

void TDlgMenu::MoveKeyRow(int step) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) return;
    // Adding count keeps the remainder from going negative. With 5 items, Up from row 0 gives (0 -
    // 1 + 5) % 5 = 4, and Down from row 4 gives (4 + 1 + 5) % 5 = 0.
    keyRow_ = keyRow_ < 0 ? (step > 0 ? 0 : count - 1) : (keyRow_ + step + count) % count;
    // Every row is set, not just the new one, so that the row left behind loses its hover look.
    for (int i = 0; i < count; ++i)
        if (veneer::TCtrl* row = rows_.GetTCtrl(items_[static_cast<size_t>(i)].id))
            row->SetStatus(i == keyRow_ ? veneer::TSTATUS_HOVER : veneer::TSTATUS_NORMAL);
    Invalidate(FALSE);
}

int TDlgMenu::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_PANEL_SCROLL && sender == static_cast<corekit::TObject*>(&rows_)) {
        UINT timer = 0;
        rows_.Scroll(static_cast<int>(wParam), static_cast<int>(lParam), timer);
        return 1;
    }
    if (message == TMSG_CTRL_CLICK) {
        // A click from the row panel is reported as a choice; one from any other sender only
        // closes the menu.
        if (sender == static_cast<corekit::TObject*>(&rows_))
            PostMsg(TMSG_MENU_CHOSEN, wParam, reinterpret_cast<LPARAM>(Sender()));
        HideWnd();
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

// ---- the drop-down ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgFrdPnl, veneer::TDialog)
    ON_MESSAGE(WM_SEARCH_ADDROW, OnAddRow)
    ON_MESSAGE(WM_SEARCH_CLEAR, OnClearRows)
    ON_MESSAGE(WM_SEARCH_COUNT, OnShowCount)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgFrdPnl::TDlgFrdPnl() : veneer::TDialog(IDD_DLG_POPUP, nullptr) {}

TDlgFrdPnl::~TDlgFrdPnl() {
    if (observer_) Unadvise(observer_);
    if (GetSafeHwnd()) DestroyWindow();
}

void TDlgFrdPnl::Open(CWnd* owner) {
    if (GetSafeHwnd()) return;
    // Set before OpenPopup, which creates the window.
    SetShadowBg("bg_tips_shadow_frame0.png");
    observer_ = OpenPopup(*this, owner, true, false);
}

BOOL TDlgFrdPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The drop-down opens right under the search edit, and its shadow's band lies over the edit's
    // lower half: the shadow only shows, and a press there reaches the edit beneath, as a drop
    // shadow does.
    // It starts hidden with the drop-down, which shows it whenever it shows itself.
    if (TDlgShadow* shadow = GetShadow(); shadow && shadow->GetSafeHwnd()) {
        shadow->ModifyStyleEx(0, WS_EX_TRANSPARENT);
        shadow->ShowWindow(SW_HIDE);
    }
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(rc.left, rc.top, kDropDownWidth, kDropDownHeight, FALSE);
    SetBkgnd(RGB(255, 255, 255));
    countLabel_.Create(CRect(4, 4, 220, 34), this, veneer::TCTRL_PUSH);
    veneer::TFont font = veneer::SongFont(9, RGB(255, 0, 0));
    veneer::TStrFormat format{4100, 0, 3};
    char caption[64];
    std::snprintf(caption, sizeof(caption), "(%d)条", count_);
    countLabel_.SetText(caption, &font, &format);
    CRect client;
    GetClientRect(&client);
    MakeRows(*this, rows_, 190, 32, "msgbox_bg_select_hover.png", "msgbox_bg_select_clicked.png",
             CRect(3, 36, client.Width() - 8, 436));
    Invalidate(TRUE);
    return TRUE;
}

void TDlgFrdPnl::AddRow(int friendId, const std::string& matched) {
    // Checked before the row is allocated: without a window no handler would run to free it.
    if (!GetSafeHwnd()) return;
    auto row = std::make_unique<TFriendSearchRow>();
    row->friendId = friendId;
    CopyText(row->matched, sizeof(row->matched), matched);
    // Handled at once: the main window fills the drop-down on the UI thread.
    SendMessage(WM_SEARCH_ADDROW, reinterpret_cast<WPARAM>(row.release()), 0);
}

LRESULT TDlgFrdPnl::OnAddRow(WPARAM wParam, LPARAM) {
    // Takes over the row released by AddRow, so it is freed on each return path, the duplicate one
    // included.
    std::unique_ptr<TFriendSearchRow> row(reinterpret_cast<TFriendSearchRow*>(wParam));
    if (!row || texts_.count(row->friendId)) {
        Invalidate(TRUE);
        return 0;
    }
    wirelink::userinfo user;
    DM_GetFriendInfo(&user, wirelink::kUserInfoSize, row->friendId);
    std::string text(1, ' ');
    // Friend 1001 named anna, matched on "an", gives the caption ' anna(1001) "an"', with a
    // leading space. An empty match leaves out the quoted part.
    text.append(user.name).append("(").append(std::to_string(row->friendId)).append(")");
    if (row->matched[0]) text += std::string(" \"") + row->matched + "\"";
    veneer::TCtrl_Wrap wrap;
    wrap.id = row->friendId;
    wrap.order = static_cast<int>(GetTickCount());
    CopyText(wrap.text, sizeof(wrap.text), text);
    char icon[1024] = {};
    if (GetFriendLogo(DM_GetSelfID(), row->friendId, icon, 260) != -1 && icon[0]) CopyText(wrap.icon, sizeof(wrap.icon), icon);
    rows_.AddTCtrl(&wrap);
    if (wrap.ctrl) {
        wrap.ctrl->SetIconType(1);
        wrap.ctrl->SetTextType(1);
    }
    // The caption map and the order list gain the same id together; RowTexts relies on this.
    texts_[row->friendId] = text;
    order_.push_back(row->friendId);
    rows_.SortTCtrl();
    ++count_;
    PostMessage(WM_SEARCH_COUNT, static_cast<WPARAM>(count_), 0);
    Invalidate(TRUE);
    return 1;
}

void TDlgFrdPnl::ClearRows() {
    rows_.Clear();
    texts_.clear();
    order_.clear();
    count_ = 0;
    if (GetSafeHwnd()) {
        PostMessage(WM_SEARCH_COUNT, 0, 0);
        Invalidate(TRUE);
    }
}

LRESULT TDlgFrdPnl::OnClearRows(WPARAM, LPARAM) {
    ClearRows();
    return 0;
}

void TDlgFrdPnl::ShowCount(int count) {
    char caption[128] = {};
    // A negative count matches neither branch and leaves the caption empty. Only the label changes
    // here; count_ keeps the number of rows added.
    if (count > 0) std::snprintf(caption, sizeof(caption), "(%d)条", count);
    else if (count == 0) std::snprintf(caption, sizeof(caption), "(0)条, 去Lumora查找");
    countLabel_.SetText(caption);
    if (GetSafeHwnd()) Invalidate(TRUE);
}

LRESULT TDlgFrdPnl::OnShowCount(WPARAM wParam, LPARAM) {
    ShowCount(static_cast<int>(wParam));
    return 0;
}

CString TDlgFrdPnl::CountCaption() const {
    CString text;
    countLabel_.GetText(text);
    return text;
}

std::vector<std::string> TDlgFrdPnl::RowTexts() const {
    std::vector<std::string> texts;
    // The map is sorted by friend id, so order_ supplies the order of arrival. at() would throw
    // for an id present only in order_.
    for (int id : order_) texts.push_back(texts_.at(id));
    return texts;
}

void TDlgFrdPnl::ShowResults(const RECT& rect, int count) {
    if (!GetSafeHwnd()) return;
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Posted, so it is handled after the counts that earlier AddRow calls posted, and the caller's
    // count is the one left showing.
    PostMessage(WM_SEARCH_COUNT, static_cast<WPARAM>(count), 0);
    // Shown without activation, so the keyboard focus stays where the user is typing.
    ShowWindow(SW_SHOWNOACTIVATE);
}

void TDlgFrdPnl::Clear() {
    if (!GetSafeHwnd()) return;
    // Sent, so the rows are gone before the window is hidden.
    SendMessage(WM_SEARCH_CLEAR, 0, 0);
    ShowWindow(SW_HIDE);
}

int TDlgFrdPnl::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // The count label acts as a button, told apart by its address: pressing it asks the owner for
    // a wider search, whatever the count.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &countLabel_) {
        PostMsg(TMSG_SEARCH_MORE, 0, reinterpret_cast<LPARAM>(Sender()));
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

int TDlgFrdPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (sender == static_cast<corekit::TObject*>(&rows_)) {
        if (message == TMSG_PANEL_SCROLL) {
            UINT timer = 0;
            rows_.Scroll(static_cast<int>(wParam), static_cast<int>(lParam), timer);
            return 1;
        }
        if (message == TMSG_CTRL_CLICK) {
            // Unlike the menu, the drop-down stays open after a choice; hiding it is left to the
            // owner, through Clear.
            PostMsg(TMSG_SEARCH_CHOSEN, wParam, reinterpret_cast<LPARAM>(Sender()));
            return 1;
        }
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

void TDlgFrdPnl::OnDestroy() {
    rows_.Unadvise(this);
    Unadvise(&rows_);
    ClearRows();
    veneer::TDialog::OnDestroy();
}

// ---- parts ------------------------------------------------------------------------------------

std::unique_ptr<palbook::TDlgMenu> TListParts::MakeMenu(const std::string& name) { return std::make_unique<TDlgMenu>(name); }

std::unique_ptr<palbook::TDlgFrdPnl> TListParts::MakeDropDown() { return std::make_unique<TDlgFrdPnl>(); }

}  // namespace palbook::listwnd

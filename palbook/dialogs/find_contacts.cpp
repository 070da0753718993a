/*
 * Runs the find-contacts window: it gathers the search fields, sends directory queries through a
 * FindLink and lists the answers. A button press takes Form through FindPaging, and Send passes
 * the resulting step on as a message or a query. The reply comes back later through
 * FindContactsDialog::OnQueryReply to OnAnswer, which refills the list and updates the paging.
 * FindContactsDialog owns both the link and the window, while the window keeps plain pointers to
 * the link, the notified window and its holder. SetParent must create the window before the
 * holder's other calls have an effect.
 */
#include "palbook/dialogs/find_contacts.h"

#include "palbook/dialogs/avatar.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palbook/main_window.h"
#include "platform/base/codepage.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/ctl_color.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/skin_misses.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// The drop-down lists are native controls reached by their messages.
HWND Item(const CWnd* dialog, int id) {
    // A control that does not exist gives null, so callers test the handle before they use it.
    CWnd* item = dialog->GetDlgItem(id);
    return item ? item->m_hWnd : nullptr;
}
int ComboCount(HWND combo) { return static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0)); }
int ComboSelection(HWND combo) { return static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0)); }
int ComboData(HWND combo, int index) { return static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)); }
// Stores the class id as the entry's item data, at the index the control reports. ComboData later
// gets the id from the selected index, so the displayed name never has to be looked up.
void ComboAppend(HWND combo, const std::string& name, int data) {
    const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

}  // namespace

// ---- the service ------------------------------------------------------------------------------

void FindLink::Query(const FindQuery& q) {
    // The key's type follows the kind: a pointer to an int for 0 and 2, to a text for 1, and null
    // for 3. It points into q, so it holds just as long as the caller's query.
    const void* key = nullptr;
    if (q.kind == 0 || q.kind == 2) key = &q.numberKey;
    else if (q.kind == 1) key = q.textKey.c_str();
    CMD_QueryUp(q.kind, key, q.offset, q.count, q.online);
}

std::vector<std::pair<int, std::string>> FindLink::Classes(int group) {
    // The set puts the ids in ascending order, and the drop-down lists show the classes in that
    // order.
    std::set<int> ids;
    DM_GetFriendsInGroup(ids, group);
    std::vector<std::pair<int, std::string>> out;
    for (int id : ids) {
        char name[256] = {};
        DM_GetGroupName(name, sizeof(name), id);
        // The name ends at the first '#': "abc#12" becomes "abc", and a name that begins with '#'
        // becomes empty.
        if (char* mark = std::strchr(name, '#')) *mark = '\0';
        out.emplace_back(id, name);
    }
    return out;
}

void FindLink::Say(const char* text, CWnd* owner) { VnrMessageBox(text, 0, owner, nullptr, nullptr, nullptr); }

// ---- the template -----------------------------------------------------------------------------

void RegisterFindTemplate(HINSTANCE module) {
    // Template positions are in dialog units. OnInitDialog moves the radio buttons, check boxes,
    // drop-down lists and result list to pixel positions, while the two edits stay where they are
    // placed here.
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT, 384, 315);
    auto add = [&](int id, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy) {
        t.items.push_back({static_cast<WORD>(id), cls, text, static_cast<DWORD>(style | WS_VISIBLE), 0, x, y, cx, cy});
    };
    // Every control that takes input is a tab stop: the keyboard reaches each of them.
    for (int i = 0; i < 4; ++i)
        add(IDC_FIND_MODE[i], "Button", "", BS_AUTORADIOBUTTON | WS_TABSTOP, 30, static_cast<short>(25 + 30 * i), 10, 10);
    for (int i = 0; i < 3; ++i)
        add(IDC_FIND_ONLINE[i], "Button", "", BS_AUTOCHECKBOX | WS_TABSTOP, 120, static_cast<short>(55 + 30 * i), 10, 10);
    add(IDC_FIND_NUMBER, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 46, 37, 289, 14);
    add(IDC_FIND_KEYWORD, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 46, 68, 289, 14);
    add(IDC_FIND_INDUSTRY, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 46, 100, 130, 100);
    add(IDC_FIND_SUBCLASS, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 200, 100, 130, 100);
    add(IDC_FIND_LIST, WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 46, 150,
        289, 110);
    // These buttons are hidden in OnInitDialog, where skin buttons are drawn instead. They stay in
    // the template because Enter presses IDC_FIND_SEARCH through SetDefID, and OnCommand handles
    // all five ids.
    for (int id : {IDC_FIND_SEARCH, IDC_FIND_PREV, IDC_FIND_NEXT, IDC_FIND_DETAILS, IDC_FIND_ADD}) add(id, "Button", "", BS_PUSHBUTTON, 0, 290, 40, 14);
    add(1153, "Static", "", 0, 0, 300, 100, 10);
    platform::ui::RegisterDialogTemplate(IDD_DLG_FINDFRD, t, module);
}

// ---- the window -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgFindFrdWnd, veneer::TDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH TDlgFindFrdWnd::OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind) { return CtlColor(dc, ctrl, kind); }

HBRUSH TDlgFindFrdWnd::CtlColor(CDC* dc, CWnd* ctrl, UINT kind) {
    return veneer::OnCtlColorText(*this, dc, ctrl, kind, RGB(0, 0, 0));
}

void TDlgFindFrdWnd::OnBkgndChange() { title_.OnBkgndChange(); }

// The window is created without a parent, and notify is kept just to receive the add-friend
// message. The link must outlive the window. The sender is the holder, which OnCancel passes along
// so that the receiver of the close message knows which dialog is meant.
TDlgFindFrdWnd::TDlgFindFrdWnd(CWnd* notify, FindLink* link, const void* sender)
    : veneer::TDialog(IDD_DLG_FINDFRD, nullptr), notify_(notify), link_(link), sender_(sender) {
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    TSet("theme", theme);
    TSetInt("independence", 1);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    SetSizeBand(4, 4, 31, 4);
    SetShadowBg("bg_shadow_frame.png");
}

BOOL TDlgFindFrdWnd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("查找联系人");
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, 540, 470, FALSE);
    MkCenter(m_hWnd);
    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    m_nMode = BG_PICTURE;
    SetBkgnd(veneer::SkinPicturePath("bg_seo_req.png", theme), 255, 0, 0);
    // The shared background is a small popup's picture: its band runs across the window.
    DrawRectangle(CRect(0, 0, 540, 36), kDialogBand, 0, kDialogBand);
    DrawRectangle(CRect(0, 36, 540, 470), kUserInfoFill, 0, kUserInfoFill);

    // Native controls where the skin draws their captions.
    const int modeY[4] = {40, 80, 128, 175};
    for (int i = 0; i < 4; ++i)
        if (CWnd* radio = GetDlgItem(IDC_FIND_MODE[i])) radio->MoveWindow(52, modeY[i], 14, 15);
    for (int i = 0; i < 3; ++i)
        if (CWnd* box = GetDlgItem(IDC_FIND_ONLINE[i])) box->MoveWindow(188, modeY[i + 1], 16, 15);
    if (CWnd* industry = GetDlgItem(IDC_FIND_INDUSTRY)) industry->MoveWindow(69, 148, 200, 15);
    if (CWnd* sub = GetDlgItem(IDC_FIND_SUBCLASS)) sub->MoveWindow(302, 148, 200, 15);
    for (int id : {IDC_FIND_SEARCH, IDC_FIND_PREV, IDC_FIND_NEXT, IDC_FIND_DETAILS, IDC_FIND_ADD, 1153})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);

    if (CWnd* list = GetDlgItem(IDC_FIND_LIST)) {
        list->MoveWindow(69, 230, 431, 160);
        const HWND h = list->m_hWnd;
        ::SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINEHOT);
        ::SendMessageA(h, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
        const char* titles[3] = {"Lumora号ID", "企业名称", "产品描述"};
        const int widths[3] = {120, 160, 160};
        // The id has to stay in column 0: SelectedUser and Rows read that column, and OnAnswer
        // fills the company and product as columns 1 and 2.
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
            column.fmt = LVCFMT_LEFT;
            column.cx = widths[i];
            column.pszText = const_cast<char*>(titles[i]);
            ::SendMessageA(h, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
        }
        // One row picture, black as its mask; a missing file leaves the list without one.
        char program[1024] = {};
        GetCurModulePath(program, sizeof(program));
        const std::string rowPicture = std::string(program) + "/skins/user/0_mo.bmp";
        const std::u16string bmp = platform::Cp936ToUtf16(rowPicture);
        std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(reinterpret_cast<const WCHAR*>(bmp.c_str())));
        // Each load is noted with its outcome, a failed one too. The object can exist without a
        // usable picture, so the status is tested as well as the pointer.
        veneer::NoteSkinPictureLoad(rowPicture.c_str(), picture && picture->GetLastStatus() == Gdiplus::Ok);
        HBITMAP handle = nullptr;
        // The conditions run in order: the image list must exist and the picture must have loaded
        // before it is turned into a bitmap handle. If one fails, nothing is added and the rest of
        // the window is still built.
        if (rowPictures_.Create(20, 20, ILC_COLOR24 | ILC_MASK, 1, 1) && picture && picture->GetLastStatus() == Gdiplus::Ok &&
            picture->GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &handle) == Gdiplus::Ok && handle) {
            CBitmap row;
            // Attach gives the handle to the CBitmap, which deletes it at the end of the block.
            // The image list keeps its own copy of the pixels, so that is early enough.
            row.Attach(handle);
            rowPictures_.Add(&row, RGB(0, 0, 0));
        }
        if (rowPictures_.GetSafeHandle())
            ::SendMessageA(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rowPictures_.GetSafeHandle()));
    }

    veneer::TStrFormat format{4100, 0, 3};
    veneer::TFont captionFont = veneer::SongFont(9, 0x606061);
    const char* modeTexts[4] = {"按Lumora号查找", "按关键字查找", "按行业查找", "查找所有"};
    // The captions are drawn from the top of their place and their glyphs start a few pixels
    // below it: placed 3 pixels above the box, a caption's middle is level with the box's.
    constexpr int kCaptionRaise = 3;
    for (int i = 0; i < 4; ++i) {
        // The first caption, for example, goes at 40 - 3 = 37 and ends at 52.
        modeCaptions_[i].Create(CRect(60, modeY[i] - kCaptionRaise, 160, modeY[i] - kCaptionRaise + 15), this, veneer::TCTRL_PASSIVE);
        modeCaptions_[i].SetText(modeTexts[i], &captionFont, &format);
    }
    for (int i = 0; i < 3; ++i) {
        onlineCaptions_[i].Create(CRect(205, modeY[i + 1] - kCaptionRaise, 250, modeY[i + 1] - kCaptionRaise + 15), this,
                                  veneer::TCTRL_PASSIVE);
        onlineCaptions_[i].SetText("在线", &captionFont, &format);
    }
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    title_.Create(CRect(0, 0, 400, 25), this, veneer::TCTRL_PASSIVE);
    title_.SetText("查找联系人", &titleFont, &format);
    CRect client;
    GetClientRect(&client);
    // Placed from the right edge of the client area: with a width of 540 the close button covers
    // 497 to 540, and the minimise button the 43 pixels to its left.
    close_.Create(CRect(client.Width() - 43, 0, client.Width(), 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    minimize_.Create(CRect(client.Width() - 86, 0, client.Width() - 43, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimize_, "window_minimize", theme);
    search_.Create(CRect(69, 200, 144, 221), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(search_, "market\\v6_search", theme);
    prev_.Create(CRect(110, 412, 185, 433), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(prev_, "market\\v6_pre", theme);
    next_.Create(CRect(200, 412, 275, 433), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(next_, "market\\v6_next", theme);
    details_.Create(CRect(290, 412, 365, 433), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(details_, "market\\v6_info", theme);
    add_.Create(CRect(380, 412, 455, 433), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(add_, "market\\v6_join", theme);
    // Enter searches with what the fields hold; Esc is the close button.
    SetDefaultCtrl(&search_);
    SetCancelCtrl(&close_);

    // The industry classes are the members of group 0; an empty name is no class.
    if (HWND industry = Item(this, IDC_FIND_INDUSTRY)) {
        ::SendMessageA(industry, CB_RESETCONTENT, 0, 0);
        int added = 0;
        for (const auto& [id, name] : link_->Classes(0)) {
            if (name.empty()) continue;
            ComboAppend(industry, name, id);
            ++added;
        }
        // Selects the first class just when every append arrived, since a failed one makes the
        // count fall short. The sub-classes depend on this selection and are therefore filled
        // after it.
        if (added > 0 && ComboCount(industry) == added) {
            ::SendMessageA(industry, CB_SETCURSEL, 0, 0);
            FillSubclasses();
        }
    }
    ::CheckDlgButton(m_hWnd, IDC_FIND_MODE[0], BST_CHECKED);
    // Setting the check mark from code sends no click to OnCommand, so the mode and its enabled
    // fields have to be set here as well.
    SetMode(0);
    // Enter presses the search button, the window's one action that needs no chosen row; the
    // window has no OK button for Enter to end it with.
    SetDefID(IDC_FIND_SEARCH);
    return TRUE;
}

// Rebuilds the sub-class list for the selected industry, whose item data is the group id to ask
// for. It runs when the window opens and again on each change of industry. The old entries go
// first, so with no industry selected the list stays empty and Form reports sub-class -1.
void TDlgFindFrdWnd::FillSubclasses() {
    HWND industry = Item(this, IDC_FIND_INDUSTRY), sub = Item(this, IDC_FIND_SUBCLASS);
    if (!industry || !sub) return;
    ::SendMessageA(sub, CB_RESETCONTENT, 0, 0);
    const int chosen = ComboSelection(industry);
    if (chosen < 0) return;
    int added = 0;
    for (const auto& [id, name] : link_->Classes(ComboData(industry, chosen))) {
        ComboAppend(sub, name, id);
        ++added;
    }
    // The first entry is preselected, so a search by industry has a sub-class without a further
    // choice.
    if (added > 0 && ComboCount(sub) == added) ::SendMessageA(sub, CB_SETCURSEL, 0, 0);
    Invalidate(FALSE);
}

// Switches the search mode: all fields are disabled first, then those of the chosen mode are
// enabled, so nothing of the previous mode stays usable. Mode 2, for instance, leaves the second
// online box and both drop-down lists enabled. Disabled fields keep their contents for a later
// switch back.
void TDlgFindFrdWnd::SetMode(int mode) {
    mode_ = mode;
    for (int id : {IDC_FIND_NUMBER, IDC_FIND_KEYWORD, IDC_FIND_ONLINE[0], IDC_FIND_ONLINE[1], IDC_FIND_ONLINE[2], IDC_FIND_INDUSTRY,
                   IDC_FIND_SUBCLASS})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
    std::vector<int> enabled;
    switch (mode) {
    case 0: enabled = {IDC_FIND_NUMBER}; break;
    case 1: enabled = {IDC_FIND_KEYWORD, IDC_FIND_ONLINE[0]}; break;
    case 2: enabled = {IDC_FIND_ONLINE[1], IDC_FIND_INDUSTRY, IDC_FIND_SUBCLASS}; break;
    case 3: enabled = {IDC_FIND_ONLINE[2]}; break;
    default: break;
    }
    for (int id : enabled)
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(TRUE);
}

// Reads every field whatever the mode; QueryAt picks those that count. It is called anew for each
// search and page step, so a field edited between two pages changes the next query.
FindForm TDlgFindFrdWnd::Form() const {
    FindForm form;
    form.mode = mode_;
    CString text;
    GetDlgItemText(IDC_FIND_NUMBER, text);
    form.number = static_cast<const char*>(text);
    GetDlgItemText(IDC_FIND_KEYWORD, text);
    form.keyword = static_cast<const char*>(text);
    if (HWND sub = Item(this, IDC_FIND_SUBCLASS)) {
        const int chosen = ComboSelection(sub);
        // CB_GETCURSEL gives a negative index when nothing is selected, which becomes the form's
        // -1 instead of being used to ask for item data.
        form.subclass = chosen < 0 ? -1 : ComboData(sub, chosen);
    }
    for (int i = 0; i < 3; ++i) form.online[i] = ::IsDlgButtonChecked(m_hWnd, IDC_FIND_ONLINE[i]) == BST_CHECKED;
    return form;
}

// A step holds a message, a query or neither. Neither is a normal case, as when paging in the
// user-number mode, and then nothing happens.
void TDlgFindFrdWnd::Send(const FindStep& step) {
    if (step.message) link_->Say(step.message, this);
    if (step.query) link_->Query(*step.query);
}

// The paging object changes its offset before the query goes out, and the answer is handled
// separately in OnAnswer. These three calls therefore return without a result.
void TDlgFindFrdWnd::Search() { Send(paging_.Search(Form())); }
void TDlgFindFrdWnd::Next() { Send(paging_.Next(Form())); }
void TDlgFindFrdWnd::Previous() { Send(paging_.Previous(Form())); }

// Returns the number of the selected row, or -1 without a list or a selection. The search starts
// at -1, before the first row, and the list allows one selection, so the first hit is the only
// one.
int TDlgFindFrdWnd::SelectedUser() const {
    CWnd* list = GetDlgItem(IDC_FIND_LIST);
    if (!list) return -1;
    const int row = static_cast<int>(::SendMessageA(list->m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) return -1;
    char text[64] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    ::SendMessageA(list->m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    // An id text that does not start with a number gives 0. The callers refuse everything up to 0,
    // so that case and a missing selection show the same message.
    return std::atoi(text);
}

void TDlgFindFrdWnd::Details() {
    const int user = SelectedUser();
    if (user <= 0) {
        link_->Say("请选择一个用户！", this);
        return;
    }
    // Posted with this window as lParam, so the receiver can tell where the request came from.
    PostMsg(TMSG_SHOW_USERINFO, static_cast<WPARAM>(user), reinterpret_cast<LPARAM>(this));
}

void TDlgFindFrdWnd::Add() {
    const int user = SelectedUser();
    if (user <= 0) {
        link_->Say("请选择一个用户！", this);
        return;
    }
    // The notified window may be absent or already without a handle, and then the request is
    // dropped. PostMessage returns at once, so the friend checks and any dialog they open run
    // after this click has been handled.
    if (notify_ && notify_->GetSafeHwnd()) notify_->PostMessage(WM_ZOVA_ADD_FRIEND, static_cast<WPARAM>(user), reinterpret_cast<LPARAM>(this));
}

// Replaces the list with one answer. The document is parsed before the list is touched, so an
// unreadable reply leaves the old rows and the paging state in place, while a valid reply without
// users empties the list.
void TDlgFindFrdWnd::OnAnswer(const std::string& doc) {
    auto page = ParseFindReply(doc);
    if (!page) return;
    CWnd* list = GetDlgItem(IDC_FIND_LIST);
    if (!list) return;
    const HWND h = list->m_hWnd;
    ::SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
    // The rows come top to bottom; each goes in at the end so the list shows them so.
    int index = 0;
    for (const FoundUser& user : page->rows) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = index;
        item.pszText = const_cast<char*>(user.idText.c_str());
        item.iImage = 0;
        item.lParam = user.id;
        // Inserting sets column 0 alone; the other two texts need a message each, addressed to the
        // row the list reports. The list copies the texts, so the page can go when this method
        // ends.
        const int row = static_cast<int>(::SendMessageA(h, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
        const std::string* texts[2] = {&user.company, &user.product};
        for (int col = 1; col <= 2; ++col) {
            LVITEMA sub{};
            sub.iSubItem = col;
            sub.pszText = const_cast<char*>(texts[col - 1]->c_str());
            ::SendMessageA(h, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
        }
        ++index;
    }
    // Tells the paging whether Next may go on. Until an answer arrives, the flag from the previous
    // one still holds, or the one that Search cleared.
    paging_.OnAnswer(page->lastPage);
    SetDlgItemText(1153, "");
}

// Returns the id texts of column 0 from top to bottom, each cut to the 63 characters that fit the
// buffer. Without a list the result is empty.
std::vector<std::string> TDlgFindFrdWnd::Rows() const {
    std::vector<std::string> rows;
    CWnd* list = GetDlgItem(IDC_FIND_LIST);
    if (!list) return rows;
    const int count = static_cast<int>(::SendMessageA(list->m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        char text[64] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        ::SendMessageA(list->m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        rows.emplace_back(text);
    }
    return rows;
}

// The window ends only through its close button, which tells the main window to let it go.
void TDlgFindFrdWnd::OnOK() {}
// Esc and the window manager's close, wherever the keyboard is, are the close button: the
// framework's own answer only hid the window, which the main window still held.
void TDlgFindFrdWnd::OnCancel() { PostMsg(TMSG_DLG_CLOSE, 0, reinterpret_cast<LPARAM>(sender_)); }

// Handles the native controls: the radio buttons set the mode, and a new industry refills the
// sub-classes. The button ids lead to the same methods as the skin buttons do in OnTLButtonClick,
// so a new action belongs in both places. Whatever is not recognised goes on to the base class.
BOOL TDlgFindFrdWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    for (int i = 0; i < 4; ++i)
        if (id == IDC_FIND_MODE[i]) {
            SetMode(i);
            return TRUE;
        }
    // A drop-down list also reports focus changes, opening and closing under the same id. Only a
    // changed selection may refill the sub-classes, as refilling puts the choice back to the first
    // entry.
    if (id == IDC_FIND_INDUSTRY && HIWORD(wParam) == CBN_SELCHANGE) {
        FillSubclasses();
        return TRUE;
    }
    switch (id) {
    case IDC_FIND_SEARCH: Search(); return TRUE;
    case IDC_FIND_NEXT: Next(); return TRUE;
    case IDC_FIND_PREV: Previous(); return TRUE;
    case IDC_FIND_DETAILS: Details(); return TRUE;
    case IDC_FIND_ADD: Add(); return TRUE;
    default: break;
    }
    return veneer::TDialog::OnCommand(wParam, lParam);
}

int TDlgFindFrdWnd::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // The click brings the control's address, which is compared with the members. Closing goes
    // through OnCancel, so the button, Esc and the window manager all post the same message and
    // the window is not destroyed inside its own click.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &search_) Search();
    else if (ctrl == &next_) Next();
    else if (ctrl == &prev_) Previous();
    else if (ctrl == &details_) Details();
    else if (ctrl == &add_) Add();
    else if (ctrl == &close_) OnCancel();
    else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    return 1;
}

// ---- the holder -------------------------------------------------------------------------------

FindContactsDialog::FindContactsDialog(std::unique_ptr<FindLink> link) : link_(link ? std::move(link) : std::make_unique<FindLink>()) {}

// The observer is taken off before the window is destroyed, so it is no longer registered while
// the window goes down. A window object whose handle is already gone is not destroyed a second
// time.
FindContactsDialog::~FindContactsDialog() {
    if (!window_) return;
    if (observer_) window_->Unadvise(observer_);
    if (window_->GetSafeHwnd()) window_->DestroyWindow();
}

// Creates the window once; a later call returns at once and keeps the first parent. The parent
// becomes the window to notify, not its owner, since Create is given no parent.
void FindContactsDialog::SetParent(CWnd* parent) {
    if (window_) return;
    window_ = std::make_unique<TDlgFindFrdWnd>(parent, link_.get(), this);
    // The cast gives null when the parent is no TObject or is null itself. The window then runs
    // without an observer, and every Unadvise is guarded by the same test.
    observer_ = dynamic_cast<corekit::TObject*>(parent);
    if (observer_) window_->Advise(observer_);
    // A failed creation undoes the registration and drops the object. The holder is then as it was
    // before the call, and SetParent can be tried again.
    if (!window_->Create(IDD_DLG_FINDFRD, nullptr)) {
        if (observer_) window_->Unadvise(observer_);
        window_.reset();
    }
}

void FindContactsDialog::PrefillNumber(int number) {
    // Zero stands for no number and leaves the field alone. The number is just filled in: no
    // search starts and the mode does not change.
    if (number != 0 && HasWindow()) window_->SetDlgItemText(IDC_FIND_NUMBER, std::to_string(number).c_str());
}

void FindContactsDialog::ShowAt(int x, int y, int cx, int cy) {
    // Without a window there is nothing to show, as before SetParent or after a failed creation.
    if (!HasWindow()) return;
    window_->MoveWindow(x, y, cx, cy);
    // Asked for again while minimised, it comes back at its normal size.
    window_->ShowWindow(SW_SHOWNORMAL);
    window_->SetForegroundWindow();
}

void FindContactsDialog::OnQueryReply(const std::string& doc) {
    // A reply that arrives when there is no window is dropped.
    if (HasWindow()) window_->OnAnswer(doc);
}

std::unique_ptr<TDlgFindFrd> TPalbookParts::MakeFindDialog() { return std::make_unique<FindContactsDialog>(); }

}  // namespace palbook

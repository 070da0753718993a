/*
 * Runs the address book dialog: a tree of friend groups, a tree of custom groups and one contact
 * list that shows the chosen group of either. Choosing a group records it in currentGroup_, asks
 * the mail service for a page and resets the columns; the answer comes back through OnResult,
 * which hands it to the matching fill or row method. friendMode_ tells which tree the list belongs
 * to, and a page that fits neither it nor currentGroup_ is dropped. Menu commands and the contact
 * form send changes to the service, and the views change when its results arrive. Shown() selects
 * between two sets of behaviour throughout.
 */
#include "letterbox/ui/addr_book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <strings.h>

#include "interfaces/wirelink/im.h"
#include "letterbox/mail_flat.h"
#include "letterbox/mail_service.h"
#include "letterbox/ui/ids.h"
#include "veneer/ctl_color.h"
#include "platform/base/codepage.h"
#include "platform/ui/context_menu.h"

namespace letterbox {

namespace {

// Goes with the payload Choose posts: the message carries a raw pointer as a WPARAM, and this
// turns it back into the type it was allocated as before deleting it.
void FreeGroup(WPARAM payload) { delete reinterpret_cast<MAIL_GROUP*>(payload); }

std::string TreeText(CTreeCtrl& tree, HTREEITEM item) { return static_cast<const char*>(tree.GetItemText(item)); }

}  // namespace

// Binds the lookups to the messenger's own functions. The dialog reaches groups and names only
// through these three members, so another set can be passed to the constructor.
AddrBookIm AddrBookIm::Wirelink() {
    AddrBookIm im;
    im.friendsInGroup = [](int group) {
        std::set<int> ids;
        DM_GetFriendsInGroup(ids, group);
        return ids;
    };
    im.groupName = [](int id) {
        // Zeroed first, so that a call that writes nothing yields an empty name, which
        // FillFriendTree skips for a top-level group.
        char name[1024] = {};
        DM_GetGroupName(name, sizeof(name), id);
        return std::string(name);
    };
    im.classId = [](int group) { return DM_GetClassId(group); };
    return im;
}

// Both trees report selection and focus, because either event can change what the list must show.
// The friend tree also reports a selection about to change, which lets OnFriendSelChanging refuse
// it.
BEGIN_MESSAGE_MAP(TDlgAddrBook, veneer::TDialog)
    ON_NOTIFY(TVN_SELCHANGING, IDC_AB_FRIEND_TREE, OnFriendSelChanging)
    ON_NOTIFY(NM_SETFOCUS, IDC_AB_FRIEND_TREE, OnFriendSetFocus)
    ON_NOTIFY(NM_SETFOCUS, IDC_AB_GROUP_TREE, OnGroupSetFocus)
    ON_MESSAGE(WM_ADDRBOOK_RESULT, OnAddrBookResult)
    ON_NOTIFY(TVN_SELCHANGED, IDC_AB_FRIEND_TREE, OnFriendSelChanged)
    ON_NOTIFY(TVN_SELCHANGED, IDC_AB_GROUP_TREE, OnGroupSelChanged)
    ON_NOTIFY(NM_RCLICK, IDC_AB_FRIEND_TREE, OnFriendRClick)
    ON_NOTIFY(NM_RCLICK, IDC_AB_GROUP_TREE, OnGroupRClick)
    ON_NOTIFY(NM_RCLICK, IDC_AB_LIST, OnListRClick)
    ON_NOTIFY(NM_DBLCLK, IDC_AB_FRIEND_TREE, OnFriendDblClk)
    ON_NOTIFY(NM_DBLCLK, IDC_AB_GROUP_TREE, OnGroupDblClk)
    ON_CONTROL(STN_CLICKED, IDC_AB_ADD_GROUP, OnAddGroup)
    ON_BN_CLICKED(IDC_PREV_PAGE, OnPrevCommand)
    ON_BN_CLICKED(IDC_NEXT_PAGE, OnNextCommand)
    ON_WM_CTLCOLOR()
    ON_MESSAGE(WM_ADDRBOOK_CLOSE_CONTACT, OnCloseContact)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgAddrBook::TDlgAddrBook(AddrBookIm im, AddrBookVariant variant)
    : veneer::TDialog(IDD_ADDR_BOOK, nullptr), im_(std::move(im)), variant_(variant) {}

// The contact form calls back into this object, so it must go first. CloseContactDlg does nothing
// if OnDestroy has already run it.
TDlgAddrBook::~TDlgAddrBook() { CloseContactDlg(); }

void TDlgAddrBook::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_AB_FRIEND_TREE, friendTree_);
    DDX_Control(dx, IDC_AB_GROUP_TREE, groupTree_);
    DDX_Control(dx, IDC_AB_LIST, list_);
    DDX_Control(dx, IDC_AB_ADD_GROUP, addGroup_);
}

void TDlgAddrBook::CreateSkinControls() {
    const char* title = Shown() ? "Lumora 地址簿" : "Lumora 群发地址簿";
    SetWindowText(title);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    MakeTitle(title_, CRect(0, 0, 400, 32), this, title, 11, RGB(255, 255, 255));
    MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
    MakeSkinButton(minimize_, CRect(w - 86, 0, w - 43, 21), this, "window_minimize");
    if (Shown()) addGroup_.SetBackColor(RGB(0xFA, 0xFA, 0xFA), 0, 0);
    // A COLORREF keeps blue in its high byte, so this is blue, not red.
    addGroup_.SetTextColor(0xFF0000);
    addGroup_.SetUnderline(1);
    addGroup_.SetLink(1, 1);
    addGroup_.SetLinkCursor(::LoadCursorA(nullptr, IDC_HAND));
    // The template's button is hidden and a skin button takes over; its clicks arrive in
    // OnTLButtonClick, not through the message map.
    if (CWnd* b = GetDlgItem(IDC_NEXT_PAGE)) b->ShowWindow(SW_HIDE);
    MakeSkinButton(next_, CRect(w - 98, h - 27, w - 23, h - 6), this, "market\\v6_next");
    next_.Enable(0);
    if (CWnd* b = GetDlgItem(IDC_PREV_PAGE)) b->ShowWindow(SW_HIDE);
    // Same size as the next button and 100 to its left: at a width of 600, next spans 502 to 577
    // and this one 402 to 477, a gap of 25.
    MakeSkinButton(prev_, CRect(w - 98 - 100, h - 27, w - 98 - 25, h - 6), this, "market\\v6_pre");
    prev_.Enable(0);
}

// The order matters in both branches: the base call comes before the controls are used, and
// CreateSkinControls before SetColumns, which may disable the page buttons. No group is chosen
// yet, so the list starts with the friend columns and no rows.
BOOL TDlgAddrBook::OnInitDialog() {
    if (Shown()) {
        veneer::TDialog::OnInitDialog();
        SetBkgnd(SkinFile("bg_user_mgr.png").c_str(), 255, 0, 0);
        CreateSkinControls();
        DrawRectangle(CRect(27, 39, 194, 452), RGB(0xFA, 0xFA, 0xFA), 1, RGB(0x92, 0x93, 0x93));
        list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_UNDERLINEHOT | LVS_EX_FULLROWSELECT |
                               LVS_EX_GRIDLINES);
        SetColumns(0);
        FillFriendTree();
        // The cached groups at once; the server's list once the user information has arrived.
        FillGroupTree();
        return TRUE;
    }
    veneer::TDialog::OnInitDialog();
    SetBkgnd(SkinFile("bg_T1_T2_release.png").c_str(), 255, 0, 0);
    DrawRectangle(CRect(27, 41, 194, 453), RGB(0xFA, 0xFA, 0xFA), 1, RGB(0x92, 0x93, 0x93));
    CreateSkinControls();
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_UNDERLINEHOT | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SetColumns(0);
    FillFriendTree();
    // The group tree stays empty here until MSR_GROUP_LIST arrives and OnResult calls
    // FillGroupTree.
    MailSvcRequestGroups();
    return TRUE;
}

// "Ann#12" gives "Ann". Without a '#', find returns npos and the whole name is kept; a leading '#'
// gives an empty string.
std::string TDlgAddrBook::CutAtHash(const std::string& name) { return name.substr(0, name.find('#')); }

// Cuts at the first of four separators, so "Sales|East" stops at index 5 and gives "Sales". A name
// with none of them comes back whole.
std::string TDlgAddrBook::CutTopName(const std::string& name) {
    size_t i = 0;
    while (i < name.size()) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // In GBK the second byte of a character may have the value of '|' or '^'. A plain byte
        // search could stop there and leave half a character at the end.
        if (const size_t width = platform::GbkCharLength(name, i); width > 1) {
            i += width;  // a whole character, whatever its later bytes are
            continue;
        }
        if (c == '#' || c == '|' || c == '^' || c == ' ') break;
        ++i;
    }
    return name.substr(0, i);
}

// Builds two levels: the groups under id 0, and below each its own groups. Item data holds the
// messenger's id, which must go through classId before the mail service is asked.
void TDlgAddrBook::FillFriendTree() {
    friendTree_.DeleteAllItems();
    // Holds the second-level ids alone. The handlers look an item up here to tell a group that can
    // be loaded or chosen from a top-level heading.
    friendGroupIds_.clear();
    for (int id : im_.friendsInGroup(0)) {
        const std::string name = im_.groupName(id);
        // A top-level group without a name is left out together with its members.
        if (name.empty()) continue;
        const std::string shown = Shown() ? CutTopName(name) : CutAtHash(name);
        HTREEITEM top = friendTree_.InsertItem(shown.c_str(), TVI_ROOT, TVI_LAST);
        friendTree_.SetItemData(top, static_cast<DWORD_PTR>(id));
        for (int member : im_.friendsInGroup(id)) {
            HTREEITEM child = friendTree_.InsertItem(CutAtHash(im_.groupName(member)).c_str(), top, TVI_LAST);
            friendTree_.SetItemData(child, static_cast<DWORD_PTR>(member));
            friendGroupIds_.insert(member);
        }
    }
}

// Switches the list between friend columns (kind 0) and custom group columns. The rows go first,
// since their texts and item data belong to the old layout.
void TDlgAddrBook::SetColumns(int kind) {
    ClearList();
    // The columns move down after each deletion, so column 0 is deleted until the call fails.
    while (list_.DeleteColumn(0)) {
    }
    struct Col {
        const char* heading;
        int width;
    };
    // AddFriendRow fills these by index, so a change of order here needs the same change there.
    static const Col friends[] = {{"Lumora号", 70}, {"公司名称", 120}, {"邮箱地址", 160}, {"手机号码", 100}, {"通讯地址", 120}};
    // WriteGroupRow fills these by index, and AddressTaken reads the mail address back from column
    // 3.
    static const Col groups[] = {{"编号", 70},     {"姓名", 70},      {"性别", 50},
                                 {"邮箱地址", 160}, {"手机号码", 100}, {"通讯地址", 120}};
    const Col* cols = kind == 0 ? friends : groups;
    const int n = kind == 0 ? 5 : 6;
    for (int i = 0; i < n; ++i) list_.InsertColumn(i, cols[i].heading, LVCFMT_LEFT, cols[i].width, i);
    // No paging until the new group's page is in; FillFriendContacts enables the buttons according
    // to what came.
    if (Shown()) {
        prev_.Enable(0);
        next_.Enable(0);
    }
}

void TDlgAddrBook::ClearList() {
    if (list_.m_hWnd) list_.DeleteAllItems();
}

void TDlgAddrBook::RequestFriendPage() { AskGroupContacts(currentGroup_, pageOffset_); }

// The time limit starts before the request goes out. FillFriendContacts stops it when the matching
// answer comes; otherwise OnTTimer ends the wait through GiveUpPage.
void TDlgAddrBook::AskGroupContacts(int classId, int offset) {
    if (Shown()) pageBound_.Start();
    MailSvcRequestGroupContacts(classId, offset, kFriendPage);
}

// Asks from offset 0 every time: custom groups are loaded as one page of up to kGroupPage
// contacts, and the page buttons serve friend groups.
void TDlgAddrBook::AskAddrPage(int cateId) {
    if (Shown()) pageBound_.Start();
    MailSvcRequestAddrPage(cateId, 0, kGroupPage);
}

// The downloader gives up only after minutes: until then the list stood empty (or the page
// button pressed stood disabled), and a failure left it so without a word. No group is shown
// now, so that its answer, should it still come, is not taken for a group chosen later, and the
// group's item is clicked again to ask again.
void TDlgAddrBook::GiveUpPage() {
    // Cleared before the tree's selection is dropped below. FillGroupContacts and
    // FillFriendContacts compare their answer with this value, so a late page for the abandoned
    // group no longer matches.
    currentGroup_ = 0;
    pageOffset_ = 0;
    ClearList();
    contactPage_.clear();
    prev_.Enable(0);
    next_.Enable(0);
    // A click on an item that is still selected sends no selection change, so the selection has to
    // go for a second click to ask again.
    CTreeCtrl& tree = friendMode_ == 1 ? friendTree_ : groupTree_;
    if (tree.m_hWnd) tree.SelectItem(nullptr);
    if (IsWindowVisible()) MailMessageBox("服务器没有及时答复：联系人未载入，可再点该组重试", 0, this);
}

void TDlgAddrBook::OnFriendSelChanging(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // The other variant lets the change happen and moves on to a child afterwards, in
    // OnFriendSelChanged.
    if (!Shown()) return;
    // A top-level friend group never stays selected: its first child, or the child of it that
    // was selected, is selected instead.
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    HTREEITEM n = tv->itemNew.hItem;
    HTREEITEM p = tv->itemOld.hItem;
    if (!n || !friendTree_.ItemHasChildren(n)) return;
    friendTree_.Expand(n, TVE_EXPAND);
    // Clicking the heading of the selected child gives that child as target, and refusing the
    // change is enough to keep it. Coming from elsewhere gives the first child.
    HTREEITEM target = p && friendTree_.GetParentItem(p) == n ? p : friendTree_.GetChildItem(n);
    if (!target) return;
    // This raises the same notification for the child, which has no children of its own and so
    // passes. The outer change to the heading is then refused by the result of 1.
    if (target != p) friendTree_.SelectItem(target);
    *result = 1;
}

// Loads the group behind a tree item, for kind 0 from the friend tree and otherwise from the
// custom one. A null item, which comes with a cleared selection, is ignored, and so is the group
// already current, so a repeated notification sends no second request.
void TDlgAddrBook::SelectGroupItem(HTREEITEM item, int kind) {
    if (!item) return;
    if (kind == 0) {
        const int data = static_cast<int>(friendTree_.GetItemData(item));
        const int cls = im_.classId(data);
        // currentGroup_ holds the class id for a friend group, not the id in the tree, so the
        // comparison is made after the translation.
        if (cls == currentGroup_ || !friendGroupIds_.count(data)) return;
        // A page offset belongs to one group; the new one starts at its first page.
        pageOffset_ = 0;
        currentGroup_ = cls;
        AskGroupContacts(cls, 0);
        SetColumns(0);
    } else {
        const int data = static_cast<int>(groupTree_.GetItemData(item));
        if (data == currentGroup_) return;
        currentGroup_ = data;
        AskAddrPage(data);
        SetColumns(1);
    }
}

// Gives the always-visible selection to the tree in use, so its group stays marked when the focus
// moves to the list, and takes it from the other. Both are repainted because the style alone does
// not redraw them.
void TDlgAddrBook::ShowSelectionOf(CTreeCtrl& focused, CTreeCtrl& other) {
    focused.ModifyStyle(0, TVS_SHOWSELALWAYS);
    other.ModifyStyle(TVS_SHOWSELALWAYS, 0);
    other.Invalidate();
    focused.Invalidate();
}

// Entering the friend tree switches the list back to it. Its selected item may not change on the
// way, so no selection notification can be relied on, and the group is loaded from here. When
// friendMode_ is already 1 there is nothing to switch.
void TDlgAddrBook::OnFriendSetFocus(NMHDR*, LRESULT* result) {
    *result = 0;
    if (!Shown() || friendMode_ == 1) return;
    friendMode_ = 1;
    if (HTREEITEM item = friendTree_.GetSelectedItem()) {
        const int data = static_cast<int>(friendTree_.GetItemData(item));
        const int cls = im_.classId(data);
        if (cls != currentGroup_ && friendGroupIds_.count(data)) {
            pageOffset_ = 0;
            currentGroup_ = cls;
            AskGroupContacts(cls, 0);
            SetColumns(0);
        }
    }
    ShowSelectionOf(friendTree_, groupTree_);
}

// The counterpart for the custom groups. SelectGroupItem accepts the null that an empty selection
// gives, and the mode is set first because the answer is checked against it.
void TDlgAddrBook::OnGroupSetFocus(NMHDR*, LRESULT* result) {
    *result = 0;
    if (!Shown() || friendMode_ == 0) return;
    friendMode_ = 0;
    SelectGroupItem(groupTree_.GetSelectedItem(), 1);
    ShowSelectionOf(groupTree_, friendTree_);
}

void TDlgAddrBook::OnFriendSelChanged(NMHDR* nm, LRESULT* result) {
    *result = 0;
    if (Shown()) {
        SelectGroupItem(reinterpret_cast<NMTREEVIEWA*>(nm)->itemNew.hItem, 0);
        return;
    }
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    HTREEITEM n = tv->itemNew.hItem;
    HTREEITEM p = tv->itemOld.hItem;
    if (n && friendTree_.ItemHasChildren(n)) {
        friendTree_.Expand(n, TVE_EXPAND);
        // Moving up from a child to its own heading leaves the heading selected and the list as it
        // is. From elsewhere the first child is selected, which enters this handler again with an
        // item that can be loaded.
        if (p && friendTree_.GetParentItem(p) == n) return;
        if (HTREEITEM child = friendTree_.GetChildItem(n)) friendTree_.SelectItem(child);
        return;
    }
    if (n) {
        const int data = static_cast<int>(friendTree_.GetItemData(n));
        const int cls = im_.classId(data);
        if (cls != currentGroup_ && friendGroupIds_.count(data)) {
            // Must come before friendMode_ is set to 1: clearing this selection runs
            // OnGroupSelChanged, which sets the mode to 0 even for a null item.
            if (groupTree_.m_hWnd) groupTree_.SelectItem(nullptr);
            SetColumns(0);
            currentGroup_ = cls;
            friendMode_ = 1;
            pageOffset_ = 0;
            // Reads currentGroup_ and pageOffset_, so both are set above it.
            RequestFriendPage();
            prev_.Enable(1);
            next_.Enable(1);
        }
    }
    Invalidate();
    UpdateWindow();
}

void TDlgAddrBook::OnGroupSelChanged(NMHDR* nm, LRESULT* result) {
    *result = 0;
    if (Shown()) {
        SelectGroupItem(reinterpret_cast<NMTREEVIEWA*>(nm)->itemNew.hItem, 1);
        return;
    }
    // Set before the null check, so a cleared selection changes the mode too; OnFriendSelChanged
    // counts on that order.
    friendMode_ = 0;
    HTREEITEM n = reinterpret_cast<NMTREEVIEWA*>(nm)->itemNew.hItem;
    if (!n) return;
    // The friend tree's handler gets a null item from this and only repaints, so the mode and the
    // current group are left alone.
    friendTree_.SelectItem(nullptr);
    SetColumns(1);
    currentGroup_ = static_cast<int>(groupTree_.GetItemData(n));
    AskAddrPage(currentGroup_);
    prev_.Enable(0);
    next_.Enable(0);
}

// Steps back by kFriendStep and asks for that page; FillFriendContacts sets the buttons again when
// it arrives. Without Shown(), a step below zero returns to offset 0, disables the button and
// loads the first page again.
void TDlgAddrBook::PagePrev() {
    if (Shown()) {
        // Nothing without a group, at the first page, or while a page is on its way.
        if (currentGroup_ <= 0 || pageOffset_ <= 0 || !prev_.IsEnable()) return;
        pageOffset_ = std::max(0, pageOffset_ - kFriendStep);
        RequestFriendPage();
        // Off until the answer comes, so a repeated click cannot move the offset again; the test
        // at the top relies on it.
        prev_.Enable(0);
        return;
    }
    if (!friendMode_) return;
    pageOffset_ -= kFriendStep;
    if (pageOffset_ < 0) {
        pageOffset_ = 0;
        prev_.Enable(0);
    }
    RequestFriendPage();
}

// There is no total to check against. The end is known only from FillFriendContacts, which leaves
// the button disabled after a page that was not full.
void TDlgAddrBook::PageNext() {
    if (Shown()) {
        if (currentGroup_ <= 0 || !next_.IsEnable()) return;
        pageOffset_ += kFriendStep;
        RequestFriendPage();
        next_.Enable(0);
        return;
    }
    if (!friendMode_) return;
    pageOffset_ += kFriendStep;
    prev_.Enable(1);
    RequestFriendPage();
}

void TDlgAddrBook::OnPrevCommand() {
    pageOffset_ -= kFriendStep;
    // An offset below zero is put back to 0 before the request, so the service is never asked for
    // a negative one from here.
    if (pageOffset_ < 0 && Shown()) {
        pageOffset_ = 0;
        if (CWnd* b = GetDlgItem(IDC_PREV_PAGE)) b->EnableWindow(FALSE);
    } else if (pageOffset_ < 0) {
        pageOffset_ = 0;
        prev_.Enable(0);
        next_.Enable(0);
    }
    RequestFriendPage();
}

void TDlgAddrBook::OnNextCommand() {
    pageOffset_ += kFriendStep;
    RequestFriendPage();
}

// ---- results ----

LRESULT TDlgAddrBook::OnAddrBookResult(WPARAM code, LPARAM value) {
    // letterbox's build never takes the number: the dialog manager's meaning of it holds there.
    if (!Shown()) return DefWindowProc(WM_ADDRBOOK_RESULT, code, value);
    return OnResult(static_cast<int>(code), static_cast<int>(value));
}

// A positive value is the id of the contact or group concerned; zero or less means the request
// failed. True tells the caller that the result has been dealt with.
bool TDlgAddrBook::ReportFailure(int value) {
    if (value > 0) return false;
    MailMessageBox("网络繁忙，请稍后再试", 1, this);
    return true;
}

// Takes each service result with its code and value. The first switch, for Shown() alone, reports
// failures and may end the handling; whatever passes it goes to the second, which updates the
// views. Returns 1 for a code it handled and 0 for one it does not know or when there is no
// window.
int TDlgAddrBook::OnResult(int code, int value) {
    if (!m_hWnd) return 0;
    if (Shown()) {
        switch (code) {
            case MSR_USER_INFO:
                // The group list is asked for only once the user information is in; until then the
                // tree shows the cached groups.
                if (value > 0) MailSvcRequestGroups();
                return 1;
            case MSR_CONTACT_ADDED:
            case MSR_CONTACT_DELETED:
            case MSR_CONTACT_UPDATED:
                // The mode is tested first, so a contact result that arrives while friends are
                // listed is dropped without a message, even a failed one.
                if (friendMode_ == 1 || ReportFailure(value)) return 1;
                break;
            case MSR_GROUP_ADDED:
            case MSR_GROUP_DELETED:
            case MSR_GROUP_RENAMED:
                if (ReportFailure(value)) return 1;
                break;
            default: break;
        }
    }
    switch (code) {
        case MSR_GROUP_LIST: FillGroupTree(); break;
        case MSR_ADDR_PAGE: FillGroupContacts(value); break;
        case MSR_CONTACT_ADDED: InsertContactRow(value); break;
        case MSR_CONTACT_DELETED: RemoveContactRow(value); break;
        case MSR_CONTACT_UPDATED: UpdateContactRow(value); break;
        case MSR_GROUP_ADDED: InsertGroupItem(value); break;
        case MSR_GROUP_DELETED: RemoveGroupItem(value); break;
        case MSR_GROUP_RENAMED: RenameGroupItem(value); break;
        case MSR_GROUP_CONTACTS: FillFriendContacts(value); break;
        default: return 0;
    }
    return 1;
}

// Rebuilds the tree from the service's current list. Item data holds the group id, by which
// FindGroupItem finds the item for later results.
void TDlgAddrBook::FillGroupTree() {
    if (!m_hWnd) return;
    groupTree_.DeleteAllItems();
    std::list<MAIL_GROUP> groups;
    MailSvcGetGroupList(groups);
    for (const MAIL_GROUP& g : groups) {
        HTREEITEM item = groupTree_.InsertItem(g.name, TVI_ROOT, TVI_LAST);
        groupTree_.SetItemData(item, static_cast<DWORD_PTR>(g.id));
    }
}

void TDlgAddrBook::AddFriendRow(const MAIL_CONTACT& c) {
    const int at = list_.InsertItem(list_.GetItemCount(), c.lmrNum, 0);
    if (at < 0) return;
    // Friend rows carry the number as item data, group rows the address id. RowOf is therefore
    // used for address ids only outside friend mode.
    list_.SetItemData(at, static_cast<DWORD_PTR>(std::atoi(c.lmrNum)));
    list_.SetItemText(at, 1, c.name);
    list_.SetItemText(at, 2, c.email);
    list_.SetItemText(at, 3, c.phone);
    list_.SetItemText(at, 4, c.postAddr);
}

// Writes a whole row, for new and changed contacts alike. Address id 42 becomes both the item
// data, which RowOf searches, and the text "42" in the first column. A stored sex of "1" shows as
// 男 and "0" as 女.
void TDlgAddrBook::WriteGroupRow(int row, const MAIL_CONTACT& c) {
    list_.SetItemData(row, static_cast<DWORD_PTR>(c.addrId));
    list_.SetItemText(row, 0, std::to_string(c.addrId).c_str());
    list_.SetItemText(row, 1, c.name);
    // A contact stored without a sex has none to show.
    list_.SetItemText(row, 2, c.sex[0] == '\0' ? "" : std::atoi(c.sex) ? "男" : "女");
    list_.SetItemText(row, 3, c.email);
    list_.SetItemText(row, 4, c.phone);
    list_.SetItemText(row, 5, c.postAddr);
}

void TDlgAddrBook::AddGroupRow(const MAIL_CONTACT& c) {
    // Inserted empty because WriteGroupRow fills the first column as well. The returned index is
    // the one to use; it is negative when the insertion failed.
    const int at = list_.InsertItem(list_.GetItemCount(), "", 0);
    if (at >= 0) WriteGroupRow(at, c);
}

// Searches by item data because row numbers move when a row is deleted. Returns -1 when no row has
// the value.
int TDlgAddrBook::RowOf(int data) const {
    for (int r = 0; r < list_.GetItemCount(); ++r)
        if (static_cast<int>(list_.GetItemData(r)) == data) return r;
    return -1;
}

void TDlgAddrBook::FillGroupContacts(int cateId) {
    // With group 7 chosen and then 9, a late page for 7 stops here. The time limit is stopped only
    // below, so it goes on running for the page of 9.
    if (!m_hWnd || friendMode_ != 0 || cateId != currentGroup_) return;
    pageBound_.Stop();
    ClearList();
    contactPage_.clear();
    MailSvcGetAddrList(contactPage_);
    for (const MAIL_CONTACT& c : contactPage_) AddGroupRow(c);
}

void TDlgAddrBook::FillFriendContacts(int classId) {
    if (!m_hWnd || friendMode_ != 1 || classId != currentGroup_) return;
    pageBound_.Stop();
    if (Shown()) {
        prev_.Enable(pageOffset_ > 0 ? 1 : 0);
        if (pageOffset_ < 0) pageOffset_ = 0;
        std::list<MAIL_CONTACT> contacts;
        MailSvcGetAddrList(contacts);
        // A full page is the only sign that more may follow. A last page that happens to be full
        // enables the button too, and the page after it comes back empty.
        const bool more = static_cast<int>(contacts.size()) >= kFriendPage;
        next_.Enable(more ? 1 : 0);
        if (more)
            if (CWnd* b = GetDlgItem(IDC_NEXT_PAGE)) b->EnableWindow(TRUE);
        Invalidate();
        ClearList();
        for (const MAIL_CONTACT& c : contacts) AddFriendRow(c);
        return;
    }
    if (pageOffset_ > 0) {
        prev_.Enable(1);
    } else {
        pageOffset_ = 0;
        prev_.Enable(0);
    }
    std::list<MAIL_CONTACT> contacts;
    MailSvcGetAddrList(contacts);
    // The same rule as above: only a full page lets the user go on.
    next_.Enable(static_cast<int>(contacts.size()) >= kFriendPage ? 1 : 0);
    ClearList();
    for (const MAIL_CONTACT& c : contacts) AddFriendRow(c);
    Invalidate();
    UpdateWindow();
}

// The result carries only an id; the contact itself is read from the service's table. Ids of zero
// or less, which mean failure, add nothing.
void TDlgAddrBook::InsertContactRow(int addrId) {
    if (!m_hWnd || friendMode_ == 1 || addrId <= 0) return;
    if (RowOf(addrId) >= 0) {
        // The pool named a contact the group shows already: the address was in the group, and
        // what was typed for it was not stored.
        if (Shown()) MailMessageBox("该邮件地址已在本组中", 1, this);
        return;
    }
    // Zeroed so that the record has empty texts wherever the service fills in nothing.
    MAIL_CONTACT c{};
    MailSvcGetContact(&c, addrId);
    AddGroupRow(c);
}

void TDlgAddrBook::RemoveContactRow(int addrId) {
    if (!m_hWnd || friendMode_ == 1 || addrId <= 0) return;
    const int row = RowOf(addrId);
    if (row >= 0) list_.SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(row));
}

// The row is found again by id and rewritten in place, so it keeps its position. A contact of a
// group not on display has no row and is skipped.
void TDlgAddrBook::UpdateContactRow(int addrId) {
    if (!m_hWnd || friendMode_ == 1 || addrId <= 0) return;
    const int row = RowOf(addrId);
    if (row < 0) return;
    MAIL_CONTACT c{};
    MailSvcGetContact(&c, addrId);
    WriteGroupRow(row, c);
}

// Walks one level only, which is enough since group items are inserted at the root. An empty tree
// passes null and gets null back.
HTREEITEM TDlgAddrBook::FindGroupItem(HTREEITEM first, int id) {
    for (HTREEITEM item = first; item; item = groupTree_.GetNextSiblingItem(item))
        if (static_cast<int>(groupTree_.GetItemData(item)) == id) return item;
    return nullptr;
}

void TDlgAddrBook::InsertGroupItem(int cateId) {
    // A group already in the tree, for instance from a list that arrived first, is not added
    // twice.
    if (!m_hWnd || cateId <= 0 || FindGroupItem(groupTree_.GetRootItem(), cateId)) return;
    MAIL_GROUP g{};
    MailSvcGetGroup(&g, cateId);
    HTREEITEM item = groupTree_.InsertItem(g.name, TVI_ROOT, TVI_LAST);
    groupTree_.SetItemData(item, static_cast<DWORD_PTR>(g.id));
}

void TDlgAddrBook::RemoveGroupItem(int cateId) {
    if (!m_hWnd || cateId <= 0) return;
    if (HTREEITEM item = FindGroupItem(groupTree_.GetRootItem(), cateId)) groupTree_.DeleteItem(item);
}

void TDlgAddrBook::RenameGroupItem(int cateId) {
    if (!m_hWnd || cateId <= 0) return;
    HTREEITEM item = FindGroupItem(groupTree_.GetRootItem(), cateId);
    if (!item) return;
    MAIL_GROUP g{};
    // The new name is read back from the service, so the tree shows what it holds and not what was
    // typed.
    MailSvcGetGroup(&g, cateId);
    groupTree_.SetItemText(item, g.name);
}

// ---- menus, commands and the contact dialog ----

void TDlgAddrBook::OnFriendRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint pt;
    ::GetCursorPos(&pt);
    friendTree_.ScreenToClient(&pt);
    // A right click alone does not move a tree view's selection, so the item under the pointer is
    // selected here.
    if (HTREEITEM item = friendTree_.HitTest(pt)) friendTree_.SelectItem(item);
}

void TDlgAddrBook::OnGroupRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint pt = screen;
    groupTree_.ScreenToClient(&pt);
    HTREEITEM item = groupTree_.HitTest(pt);
    if (!item) return;
    SetFocus();
    ShowGroupMenu(item, screen);
}

// Keeps the group and its item in members, because the chosen command arrives later as a message
// and RunCommand has only its id to go by.
void TDlgAddrBook::ShowGroupMenu(HTREEITEM item, CPoint screen) {
    menuGroup_ = static_cast<int>(groupTree_.GetItemData(item));
    menuGroupItem_ = item;
    groupTree_.SelectItem(item);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_AB_ADD_CONTACT, "添加联系人");
    menu.AppendMenu(MF_STRING, ID_AB_RENAME_GROUP, "更改组名");
    menu.AppendMenu(MF_STRING, ID_AB_DELETE_GROUP, "删除该组");
    // Without the foreground, a popup menu may stay open when the user clicks outside it.
    SetForegroundWindow();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void TDlgAddrBook::OnListRClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // The menu changes contacts of custom groups; friend rows have none.
    if (friendMode_ != 0) return;
    SetFocus();
    CPoint screen;
    ::GetCursorPos(&screen);
    ShowListMenu(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem, screen);
}

// A row of -1, from a click below the rows, is allowed: adding still works with the current group,
// while edit and delete check menuRow_ and do nothing.
void TDlgAddrBook::ShowListMenu(int row, CPoint screen) {
    menuRow_ = row;
    menuGroup_ = currentGroup_;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_AB_ADD_CONTACT, "添加联系人");
    menu.AppendMenu(MF_STRING, ID_AB_EDIT_CONTACT, "编辑");
    menu.AppendMenu(MF_STRING, ID_AB_DELETE_CONTACT, "删除");
    SetForegroundWindow();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// The keyboard's request for a menu (Shift+F10, the Menu key) opens the menu a right click on
// what the keyboard is on opens, below it: the chosen group of the custom groups' tree, or the
// chosen contact row (with none, the menu that adds one). The keyboard stays where it was.
LRESULT TDlgAddrBook::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    // A right click ends up here too, but the notification handlers have already served it.
    if (!platform::ui::ContextMenuFromKeyboard(lParam)) return 0;
    const HWND from = reinterpret_cast<HWND>(wParam);
    if (from && from == groupTree_.m_hWnd) {
        HTREEITEM item = groupTree_.GetSelectedItem();
        if (!item) return 0;
        CRect rc;
        // TRUE asks for the rectangle of the text alone, so the menu opens under the name and not
        // at the tree's left edge.
        groupTree_.GetItemRect(item, &rc, TRUE);
        groupTree_.ClientToScreen(&rc);
        ShowGroupMenu(item, CPoint(rc.left, rc.bottom));
    } else if (from && from == list_.m_hWnd && friendMode_ == 0 && currentGroup_ > 0) {
        const int row = static_cast<int>(list_.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        CRect rc;
        list_.GetWindowRect(&rc);
        // The place used when no row is selected or its rectangle cannot be had: just inside the
        // list's corner.
        CPoint at(rc.left + 8, rc.top + 8);
        if (row >= 0) {
            // This message reads its input from the rectangle: left holds the part wanted and top
            // the column, here the label of column 0.
            RECT cell{LVIR_LABEL, 0, 0, 0};
            if (list_.SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell))) {
                CPoint below(cell.left, cell.bottom);
                list_.ClientToScreen(&below);
                at = below;
            }
        }
        ShowListMenu(row, at);
    }
    return 0;
}

// Enter on a group of the tree that has the keyboard chooses it as a double click does: the
// recipients' picker works without a pointer. Elsewhere Enter does what it did.
void TDlgAddrBook::OnOK() {
    const HWND focus = ::GetFocus();
    // The test for a null focus matters: without it, no focus at all would equal the handle of a
    // tree that has no window.
    if (picker_ && focus && (focus == groupTree_.m_hWnd || focus == friendTree_.m_hWnd)) {
        const bool friends = focus == friendTree_.m_hWnd;
        Choose(friends ? friendTree_ : groupTree_, friends);
        return;
    }
    veneer::TDialog::OnOK();
}

BOOL TDlgAddrBook::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A zero lParam marks a menu or accelerator command; a control would pass its window handle.
    // The range test needs the menu ids to stay consecutive from ID_AB_ADD_CONTACT to
    // ID_AB_DELETE_CONTACT.
    if (lParam == 0 && id >= ID_AB_ADD_CONTACT && id <= ID_AB_DELETE_CONTACT) {
        RunCommand(id);
        return TRUE;
    }
    return veneer::TDialog::OnCommand(wParam, lParam);
}

// Carries out a menu command on the group, item or row that the menu methods stored. Changes are
// only sent to the service here; the tree and the list follow when OnResult gets the answer.
void TDlgAddrBook::RunCommand(UINT id) {
    switch (id) {
        case ID_AB_ADD_CONTACT: ShowContactDlg(1); break;
        case ID_AB_RENAME_GROUP: {
            if (!menuGroupItem_) break;
            if (Shown()) {
                RunGroupNameDialog(1);
                break;
            }
            TDlgUpdateName dlg;
            dlg.SetRenameMode(1);
            dlg.SetName(TreeText(groupTree_, menuGroupItem_).c_str());
            ScopedTemplatesModule own;
            if (dlg.DoModal() != IDOK) break;
            std::string name;
            dlg.GetName(name);
            MAIL_GROUP g{};
            g.id = static_cast<int>(groupTree_.GetItemData(menuGroupItem_));
            SetField(g.name, name.c_str());
            MailSvcRenameGroup(g);
            break;
        }
        case ID_AB_DELETE_GROUP:
            if (menuGroupItem_) MailSvcDeleteGroup(static_cast<int>(groupTree_.GetItemData(menuGroupItem_)));
            break;
        case ID_AB_EDIT_CONTACT: {
            if (menuRow_ < 0) break;
            // The client's table holds every contact it has seen, those added or changed since
            // the group's page came included; the page alone would leave them without an editor.
            const int addrId = static_cast<int>(list_.GetItemData(menuRow_));
            MAIL_CONTACT c{};
            // The service returns the id it found. Any other value means that the contact is not
            // known, and no form is opened on an empty record.
            if (addrId <= 0 || MailSvcGetContact(&c, addrId) != addrId) break;
            ShowContactDlg(0, &c);
            break;
        }
        case ID_AB_DELETE_CONTACT:
            if (menuRow_ != -1) MailSvcDeleteContact(static_cast<int>(list_.GetItemData(menuRow_)));
            break;
        case IDC_AB_ADD_GROUP: {
            if (Shown()) {
                RunGroupNameDialog(0);
                break;
            }
            TDlgUpdateName dlg;
            dlg.SetRenameMode(0);
            ScopedTemplatesModule own;
            if (dlg.DoModal() != IDOK) break;
            std::string name;
            dlg.GetName(name);
            MAIL_GROUP g{};
            SetField(g.name, name.c_str());
            MailSvcAddGroup(g);
            break;
        }
        default: break;
    }
}

void TDlgAddrBook::OnAddGroup() { RunCommand(IDC_AB_ADD_GROUP); }

// Asks for a group name, with 0 to add a group and 1 to rename the one the menu was opened on.
// Cancelling sends nothing.
void TDlgAddrBook::RunGroupNameDialog(int renameMode) {
    TDlgSkinUpdateName dlg;
    tagTDLG_TYPE type{};
    type.round = type.move = type.frame = 1;
    dlg.SetType(&type);
    dlg.SetSizeBand(2, 2, 2, 2);
    dlg.SetRenameMode(renameMode);
    // Kept for the comparison after the dialog: "Team" confirmed as "Team" sends no rename.
    const std::string old = renameMode && menuGroupItem_ ? TreeText(groupTree_, menuGroupItem_) : std::string();
    if (renameMode) dlg.SetName(old.c_str());
    INT_PTR answer = 0;
    {
        // The block ends this object's life right after the modal call, before the name is read
        // and the service is called.
        ScopedTemplatesModule own;
        answer = dlg.DoModal();
    }
    if (answer != IDOK) return;
    std::string name;
    dlg.GetName(name);
    MAIL_GROUP g{};
    SetField(g.name, name.c_str());
    if (!renameMode) {
        MailSvcAddGroup(g);
    } else if (menuGroupItem_ && name != old) {
        g.id = static_cast<int>(groupTree_.GetItemData(menuGroupItem_));
        MailSvcRenameGroup(g);
    }
}

// Creates the form without showing it. On failure the subscription and the object are both taken
// back, so a non-null contactDlg_ means a form that was created.
bool TDlgAddrBook::CreateContactDlg() {
    contactDlg_ = std::make_unique<TDlgAddUser>(variant_);
    // Brings the form's closing notice to OnMessage.
    contactDlg_->Advise(this);
    tagTDLG_TYPE type{};
    type.resize = type.round = type.move = type.frame = 1;
    contactDlg_->SetType(&type);
    contactDlg_->SetSizeBand(2, 2, 2, 2);
    // The address-book plug-in has a template of its own under this id.
    ScopedTemplatesModule own;
    if (!contactDlg_->Create(IDD_ADD_USER, nullptr)) {
        contactDlg_->Unadvise(this);
        contactDlg_.reset();
        return false;
    }
    MkCenter(contactDlg_->m_hWnd);
    return true;
}

// Tells the contact form whether another row of the group already has the address. False can also
// mean that the group is not on display; a duplicate the service then finds is reported by
// InsertContactRow.
bool TDlgAddrBook::AddressTaken(int groupId, const std::string& email, int addrId) {
    // The rows are the group's contacts only while that group's page is the one shown.
    if (!list_.m_hWnd || friendMode_ != 0 || groupId != currentGroup_) return false;
    for (int r = 0; r < list_.GetItemCount(); ++r) {
        // The contact being edited does not clash with itself.
        if (static_cast<int>(list_.GetItemData(r)) == addrId) continue;
        const std::string shown = static_cast<const char*>(list_.GetItemText(r, 3));
        if (shown.size() == email.size() && strncasecmp(shown.c_str(), email.c_str(), email.size()) == 0) return true;
    }
    return false;
}

void TDlgAddrBook::ShowContactDlg(int addMode, const MAIL_CONTACT* contact) {
    // Every way out of the dialog destroys it, so one still there is a form the user is filling
    // in: it comes to the front as it is, and nothing typed is lost or taken into another
    // contact. Otherwise each opening is a new window, empty or with the contact to edit.
    if (contactDlg_ && contactDlg_->m_hWnd && !contactDlg_->Closing()) {
        if (contactDlg_->IsIconic()) contactDlg_->ShowWindow(SW_RESTORE);
        contactDlg_->ShowWindow(SW_SHOW);
        contactDlg_->SetForegroundWindow();
        return;
    }
    CloseContactDlg();
    if (!CreateContactDlg()) return;
    // Copied because the form stays open while the user works on: another menu changes menuGroup_,
    // but the check must keep to the group the form was opened for.
    const int group = menuGroup_;
    contactDlg_->SetAddressTaken(
        [this, group](const std::string& email, int addrId) { return AddressTaken(group, email, addrId); });
    contactDlg_->SetGroupId(menuGroup_);
    contactDlg_->SetAddMode(addMode);
    if (contact) contactDlg_->FillFromContact(*contact);
    contactDlg_->ShowWindow(SW_SHOW);
}

// The subscription ends first, so that destroying the window sends no closing notice back here.
// The window goes before its object. May be called with no form open.
void TDlgAddrBook::CloseContactDlg() {
    if (!contactDlg_) return;
    contactDlg_->Unadvise(this);
    if (contactDlg_->m_hWnd) contactDlg_->DestroyWindow();
    contactDlg_.reset();
}

// Only a dialog on its way out goes: a notice about one already replaced by a new opening
// never ends the form the user fills in now.
LRESULT TDlgAddrBook::OnCloseContact(WPARAM, LPARAM) {
    if (contactDlg_ && contactDlg_->Closing()) CloseContactDlg();
    return 1;
}

int TDlgAddrBook::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_WINDOW_CLOSED && contactDlg_ && lParam == reinterpret_cast<LPARAM>(contactDlg_.get())) {
        // Posted, not done at once: the notice comes from the form itself, and deleting it here
        // could free an object whose code is still running.
        PostMessage(WM_ADDRBOOK_CLOSE_CONTACT);
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

int TDlgAddrBook::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // Other timers belong to the base class. Only an expired page request goes on to GiveUpPage.
    if (!pageBound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    if (m_hWnd) GiveUpPage();
    return 0;
}

// ---- choosing a group ----

void TDlgAddrBook::Choose(CTreeCtrl& tree, bool friendTree) {
    // Where Shown() holds, groups can be chosen only when the dialog serves as a picker; otherwise
    // a double click does nothing.
    if (Shown() && !picker_) return;
    HTREEITEM item = tree.GetSelectedItem();
    if (!item) return;
    const int data = static_cast<int>(tree.GetItemData(item));
    if (friendTree && !friendGroupIds_.count(data)) {
        // A top-level friend group is no set of recipients: the picker closes without one.
        if (Shown()) HideWnd();
        return;
    }
    auto group = std::make_unique<MAIL_GROUP>();
    *group = MAIL_GROUP{};
    // Recipients are named by the class id for a friend group and by the group's own id for a
    // custom one.
    group->id = friendTree ? im_.classId(data) : data;
    // A friend group's name may be far longer than the record holds: cut at a whole character.
    SetField(group->name, TreeText(tree, item).c_str());
    if (!friendTree && picker_ && !Shown()) HideWnd();
    // release() hands the record over with the message, and FreeGroup goes along as the matching
    // way to delete it. Nothing here may use the group afterwards.
    PostMsg(TMSG_RECIPIENTS_CHOSEN, reinterpret_cast<WPARAM>(group.release()), 0, &FreeGroup);
    if (Shown()) {
        HideWnd();
        return;
    }
    if (friendTree && picker_) HideWnd();
}

void TDlgAddrBook::OnFriendDblClk(NMHDR*, LRESULT* result) {
    Choose(friendTree_, true);
    *result = 0;
}

void TDlgAddrBook::OnGroupDblClk(NMHDR*, LRESULT* result) {
    Choose(groupTree_, false);
    *result = 0;
}

// Skin buttons report through one handler, with the control's address in lParam, so the sender is
// found by comparing it with the members.
int TDlgAddrBook::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        // Closing only hides the window; the trees, the list and the current group are kept.
        HideWnd();
    } else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (ctrl == &prev_) {
        PagePrev();
    } else if (ctrl == &next_) {
        PageNext();
    }
    return 1;
}

// Edits and labels in grey on a near-white background, over the default handling's brush.
HBRUSH TDlgAddrBook::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    HBRUSH brush = veneer::TDialog::OnCtlColor(dc, wnd, kind);
    // The background colour set here lies behind the text only; the rest of the control is filled
    // with the brush from the default handling.
    if ((kind == CTLCOLOR_EDIT || kind == CTLCOLOR_STATIC) && dc) {
        dc->SetTextColor(0x606061);
        dc->SetBkColor(RGB(0xFA, 0xFA, 0xFA));
    }
    return brush;
}

void TDlgAddrBook::OnDestroy() {
    // Stopped first, so that no time limit runs out on a window that is going away.
    pageBound_.Stop();
    veneer::TDialog::OnDestroy();
    // The form was created without a parent, so it does not disappear with this window and has to
    // be closed here.
    CloseContactDlg();
}

}  // namespace letterbox

/*
 * Keeps the friend list window: loads friends and industry classes, orders and places their rows,
 * and answers status changes, clicks, the pointer and painting. The maps friends_, nodes_ and
 * members_ own the rows, while displayed_ only points at those now shown, from top to bottom. A
 * change goes into the maps and the model first, then Rebuild refills displayed_ and LayoutRows
 * places it and sets laidOut_, on which the quick searches by position depend. Friend rows get
 * their controls late, when they come into view, under the pointer or into a paint. Timers drive
 * the first load, the flashes and the hover card.
 */
#include "palbook/listwnd/friend_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "interfaces/wirelink/im.h"
#include "palbook/list/popup_model.h"
#include "palbook/listwnd/skin_paths.h"
#include "palbook/listwnd/friends_container.h"
#include "palbook/remark_requests.h"
#include "veneer/key_group.h"
#include "veneer/msgbox.h"
#include "veneer/part_picture.h"
#include "veneer/skin.h"
#include "platform/base/path_open.h"

namespace palbook::listwnd {

namespace {

// Friend rows keep this width whatever the window's: OnSize resizes the class nodes alone.
constexpr int kRowWidth = 1600;
constexpr int kIconWidth = 20;

// Made on the first call, so SetHoverCardFactory can be called even while other static objects are
// still being constructed.
HoverCardFactory& CardFactory() {
    static HoverCardFactory factory;
    return factory;
}

veneer::TFont RowFont() {
    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    font.shadow = 1;
    return font;
}

// "company\r\nname(id)", cut to what a 1,024-byte caption buffer holds; built without a format
// pass, as it is once a friend at load.
std::string RowCaption(const char* company, const char* name, int friendId) {
    // A null company or name counts as empty: no company, the name "Li" and id 7 give "\r\nLi(7)".
    std::string caption;
    caption.reserve(64);
    caption.append(company ? company : "").append("\r\n").append(name ? name : "");
    caption.append("(").append(std::to_string(friendId)).append(")");
    if (caption.size() > 1023) caption.resize(1023);
    return caption;
}

// Reads one text of a friend or class by id. The buffer starts zeroed, so a read that writes
// nothing gives an empty string.
std::string Text(int (*read)(char*, int, int), int id) {
    char buffer[1024] = {};
    read(buffer, sizeof(buffer), id);
    return buffer;
}

}  // namespace

void SetHoverCardFactory(HoverCardFactory factory) { CardFactory() = std::move(factory); }

// Without a factory set the result is null, and CreateCard then leaves the list without a hover
// card.
std::unique_ptr<THoverCard> MakeHoverCard() { return CardFactory() ? CardFactory()() : nullptr; }

BEGIN_MESSAGE_MAP(TDlgFrdList, veneer::TDialog)
    ON_MESSAGE(WM_FRD_SHOWGROUP, OnShowGroupMessage)
    ON_MESSAGE(WM_FRD_ADD, OnAdd)
    ON_MESSAGE(WM_FRD_DEL, OnDel)
    ON_MESSAGE(WM_FRD_COME, OnCome)
    ON_MESSAGE(WM_FRD_GO, OnGo)
    ON_MESSAGE(WM_FRD_STATUS, OnStatus)
    ON_MESSAGE(WM_FRD_OFFLINE, OnOffline)
    ON_MESSAGE(WM_FRD_UPDATEINFO, OnUpdateInfo)
    ON_MESSAGE(WM_FRD_UPDATECLASSES, OnUpdateClasses)
    ON_MESSAGE(WM_FRD_UPDATELIST, OnUpdateList)
    ON_MESSAGE(WM_FRD_VOCATION, OnVocation)
    ON_MESSAGE(WM_FRD_QUERYNAMES, OnQueryNames)
    ON_MESSAGE(list::WM_FRD_KEYBOARDROW, OnKeyboardRow)
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgFrdList::TDlgFrdList(CWnd* parent) : veneer::TDialog(IDD_DLG_FRDLIST, parent), defaultGroup_(DM_GetDefaultGroup()) {
    // The default way to show a short notice. It is a replaceable function, and OnPageButton tests
    // it before calling, so it may also be emptied.
    notice = [this](const char* text) { VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr); };
}

// Does much of OnDestroy's cleanup again. Whatever OnDestroy has already released is skipped here,
// because the timers are then zero, the maps empty and card_ null.
TDlgFrdList::~TDlgFrdList() {
    KillCardTimer(cardShowTimer_);
    KillCardTimer(cardHideTimer_);
    DestroyRows();
    DestroyCard();
}

// Tells the kinds of row apart: 0 is set on class nodes and 1 on friend rows. A null row or one
// without the property gives the caller's own default, so each handler picks which way an unmarked
// row is taken.
int TDlgFrdList::CtrlType(veneer::TCtrl* row, int missing) {
    int type = missing;
    if (row && !row->TGetInt("ctrltype", &type)) type = missing;
    return type;
}

// Gives 0 for a null row.
int TDlgFrdList::FriendIdOf(veneer::TCtrl* row) {
    int id = 0;
    if (row) row->TGetInt("frdid", &id);
    return id;
}

BOOL TDlgFrdList::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The picture paths must be ready before the first row is made: CreateNodeRow and MakeRow hand
    // them to the controls, and Avatar falls back on defaultAvatar_.
    folder_ = ProgramFolder();
    theme_ = ThemeName();
    const std::string skin = folder_ + "/skins/" + theme_ + "/";
    nodeLast_ = skin + "class_small_node3.png";
    nodeClass_ = skin + "class_small_node1.png";
    nodeFriend_ = skin + "class_small_node2.png";
    dotStretch_ = skin + "class_dot_stretch.png";
    dotShrink_ = skin + "class_dot_shrink.png";
    hover_ = skin + "frd_hover.png";
    clicked_ = skin + "frd_clicked.png";
    defaultAvatar_ = folder_ + "/skins/user/sysfaces/1.png";

    CRect client;
    GetClientRect(&client);
    // Holds the place of the rows until ShowCurrent hides it, which for the default group is after
    // the deferred load.
    label_.Create(CRect(10, 10, client.right, 30), this, veneer::TCTRL_PASSIVE);
    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    font.shadow = 1;
    veneer::TStrFormat format{4100, 0, 3};
    label_.SetText(kInitialisingText, &font, &format);
    CreateCard();
    // The rows are one Tab stop, their friends under Up and Down: as a stop each, Tab walked every
    // friend before the buttons below the list. Enter opens what a double click opens.
    veneer::SetKeyGroup(this, [this](veneer::TCtrl* ctrl) { OpenByKey(ctrl); },
                        [this](veneer::TCtrl* ctrl) { ReachedByKey(ctrl); });
    return TRUE;
}

// ---- rows -------------------------------------------------------------------------------------

std::string TDlgFrdList::Avatar(int friendId) const {
    // A failed lookup and an empty path both lead to the default picture, so a row has a path to
    // draw in either case.
    char path[1024] = {};
    if (GetFriendLogo(DM_GetSelfID(), friendId, path, sizeof(path)) == -1 || !path[0]) return defaultAvatar_;
    return path;
}

// A caption still waiting for its first paint is replaced and goes on waiting, so updates to rows
// nobody has scrolled to cost no text measuring. One already measured is set at once.
void TDlgFrdList::SetRowCaption(TFriendItem* row, int friendId, const char* company, const char* name) {
    const std::string caption = RowCaption(company, name, friendId);
    if (row->TextPending())
        row->SetTextLazily(caption.c_str(), RowFont(), veneer::TStrFormat{4100, 0, 3});
    else
        row->SetText(caption.c_str());
}

// The index gives only a provisional place; LayoutRows sets the real one. At 35 pixels a row,
// index 2 starts at 70 and ends at 105. The row starts hidden and offline, and the caller that
// files it in a map sets its status and icon alpha.
std::unique_ptr<TFriendItem> TDlgFrdList::CreateFriendRow(int friendId, int index) {
    auto row = std::make_unique<TFriendItem>();
    row->SetIconWidth(kIconWidth);
    // Its controls, avatar and pictures come when the row is first on screen (MakeRow).
    row->CreateLater(CRect(0, index * list::kFriendRowHeight, kRowWidth, (index + 1) * list::kFriendRowHeight), this,
                     veneer::TCTRL_LATCH, this);
    const std::string caption =
        RowCaption(Text(DM_GetFriendCompanyname, friendId).c_str(), Text(DM_GetFriendRealname, friendId).c_str(), friendId);
    row->SetTextLazily(caption.c_str(), RowFont(), veneer::TStrFormat{4100, 0, 3});
    row->Visible(0);
    row->TSetInt("frdid", friendId);
    row->TSetInt("ctrltype", 1);
    row->status = list::kOfflineStatus;
    return row;
}

// Called back from a row's Realise, not at load, so the avatar lookup is made only for rows that
// are really needed. What was set on the row while it waited, such as a newer avatar or a status
// badge, is applied after this and so wins over it.
void TDlgFrdList::MakeRow(TFriendItem& row) {
    row.Advise(this);
    row.SetIconType(1);
    row.SetTextType(1);
    row.SetImage(Avatar(FriendIdOf(&row)).c_str(), veneer::TIMG_ICON, 0);
    row.SetImage(hover_.c_str(), veneer::TIMG_HOVER, 0);
    row.SetImage(clicked_.c_str(), veneer::TIMG_CLICKED, 0);
    row.SetPartIcon(nodeFriend_.c_str());
}

// Makes the rows that the container's client area shows. Needs laidOut_, since the binary search
// relies on the rows' bottoms rising through displayed_. With 35-pixel rows and a view from 350 to
// 700, row 9 ends at 350 and is passed over, and rows 10 to 19 are made.
void TDlgFrdList::RealiseOnScreen() {
    if (!laidOut_ || displayed_.empty() || !HasWindow()) return;
    CRect view;
    if (CWnd* container = GetParent()) {
        // The container's client area is taken through screen coordinates into the list's own. A
        // list moved up by 350 pixels gets a view whose top is 350.
        container->GetClientRect(&view);
        container->ClientToScreen(&view);
        ScreenToClient(&view);
    } else {
        GetClientRect(&view);
    }
    auto it = std::partition_point(displayed_.begin(), displayed_.end(),
                                   [&](TFriendItem* row) { return row->GetRect().bottom <= view.top; });
    for (; it != displayed_.end() && (*it)->GetRect().top < view.bottom; ++it) (*it)->Realise();
}

void TDlgFrdList::RealiseAt(CPoint point) {
    // At most one row can lie under the point once the rows are stacked, so the first row ending
    // below it is the only candidate. It can still miss, as when the point is right of a narrow
    // node.
    if (laidOut_) {
        auto it = std::partition_point(displayed_.begin(), displayed_.end(),
                                       [&](TFriendItem* row) { return row->GetRect().bottom <= point.y; });
        if (it != displayed_.end() && (*it)->GetRect().PtInRect(point)) (*it)->Realise();
        return;
    }
    // Before a layout the rows' places are not in order and may overlap, so each one is tested.
    for (TFriendItem* row : displayed_)
        if (row->GetRect().PtInRect(point)) row->Realise();
}

// Makes the row under the pointer before the base class handles the message, so that its controls
// already exist when the press or move is matched to a control.
LRESULT TDlgFrdList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // The coordinates are signed: with the mouse captured the pointer can be left of or above
        // the window. Without the cast to short, -5 would arrive as 65531.
        RealiseAt(CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        break;
    default:
        break;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

void TDlgFrdList::OnMove(int x, int y) {
    veneer::TDialog::OnMove(x, y);
    // The container scrolls the list by moving it: the rows coming into view are made.
    RealiseOnScreen();
}

// Makes a class node with its controls at once, unlike a friend row. It starts collapsed and
// hidden, and LayoutRows shows it when it is first displayed.
std::unique_ptr<TFriendNode> TDlgFrdList::CreateNodeRow(const char* caption, int classId) {
    auto node = std::make_unique<TFriendNode>();
    node->Advise(this);
    node->SetIconWidth(kIconWidth);
    node->Create(CRect(0, 0, 128, list::kNodeRowHeight), this, veneer::TCTRL_PUSH);
    // A node shows no hover picture, by which the keyboard tells a button: named as a link, the
    // arrows reach an industry class and Enter opens it.
    AddLinkCtrl(node.get());
    node->SetIconType(1);
    node->SetTextType(1);
    // dotShrink_ is the picture for a collapsed node here and in ToggleNode, so it agrees with
    // SetCollapsed(1) below.
    node->SetImage(dotShrink_.c_str(), veneer::TIMG_ICON, 1);
    node->SetPartIcon(nodeClass_.c_str());
    veneer::TFont font = RowFont();
    veneer::TStrFormat format{4100, 0, 3};
    node->SetText(caption, &font, &format);
    node->TSetInt("nodeid", classId);
    node->TSetInt("ctrltype", 0);
    node->SetCollapsed(1);
    node->Visible(0);
    return node;
}

// Files a friend directly under a group and returns 0, changing nothing, if the group already has
// that friend. Friends of the default group begin offline until a status message comes; in other
// groups they begin with status 0, an online kind.
int TDlgFrdList::AddFriendRowTo(RowMap& map, int friendId, int groupId) {
    if (map.count(friendId)) return 0;
    auto row = CreateFriendRow(friendId, static_cast<int>(map.size()));
    if (groupId == defaultGroup_) {
        row->status = list::kOfflineStatus;
        row->TransIcon(list::kOfflineAlpha);
        // The model must know the same friends as the default group's map. Rebuild looks up each
        // id the model lists with at(), which throws if there is no row for it.
        model_.AddFriend(friendId);
    } else {
        row->status = 0;
        row->TransIcon(list::kOnlineAlpha);
    }
    map.emplace(friendId, std::move(row));
    return 1;
}

int TDlgFrdList::AddClassNode(int groupId, int classId) {
    NodeMap& group = nodes_[groupId];
    // A class already present keeps its node, and with it the caption, count and current page it
    // had.
    if (group.count(classId)) return 0;
    char name[1024] = {};
    int count = 0;
    // The stored text is a name and a count joined by "#": "Tools#12" becomes the caption
    // "Tools[12]". Without a "#" the count stays 0. The width 1023 keeps the name inside its
    // buffer with room for the closing zero.
    std::sscanf(Text(DM_GetGroupName, classId).c_str(), "%1023[^#]#%d", name, &count);
    char caption[1100] = {};
    std::snprintf(caption, sizeof(caption), "%s[%d]", name, count);
    auto node = CreateNodeRow(caption, classId);
    node->SetMaxCount(count);
    node->SetPageSize(list::kPageSize);
    node->TSetInt("max_count", count);
    node->TSetInt("cur_page", 0);
    group.emplace(classId, std::move(node));
    return 1;
}

// A classId of 0 or less files the friend under the group itself, a greater one under that class's
// node, which must exist already. Returns 1 only when a row was added.
int TDlgFrdList::AddFriend(int groupId, int classId, int friendId) {
    if (RowMap* map = FindFriendMap(groupId, classId); map && map->count(friendId)) return 0;
    if (classId <= 0) return AddFriendRowTo(friends_[groupId], friendId, groupId);
    TFriendNode* node = FindNode(groupId, classId);
    if (!node) return 0;
    // Members are keyed by the node's address, so an entry must not outlive its node.
    RowMap& members = members_[node];
    auto row = CreateFriendRow(friendId, static_cast<int>(members.size()));
    const bool isDefault = groupId == defaultGroup_;
    row->status = isDefault ? list::kOfflineStatus : 0;
    row->TransIcon(isDefault ? list::kOfflineAlpha : list::kOnlineAlpha);
    members.emplace(friendId, std::move(row));
    return 1;
}

// The pointer returned is borrowed: nodes_ owns the node, and the pointer ends with it.
TFriendNode* TDlgFrdList::FindNode(int groupId, int classId) const {
    auto group = nodes_.find(groupId);
    if (group == nodes_.end()) return nullptr;
    auto node = group->second.find(classId);
    return node == group->second.end() ? nullptr : node->second.get();
}

// Null means that no member has been filed under the node yet, or that its members were dropped
// for a new page.
const std::map<int, std::unique_ptr<TFriendItem>>* TDlgFrdList::Members(TFriendNode* node) const {
    auto it = members_.find(node);
    return it == members_.end() ? nullptr : &it->second;
}

// Prefers the members of the class and falls back to the group's own friends when there is no such
// node or it has no member map. It never creates a map, so a lookup leaves no empty entries
// behind.
TDlgFrdList::RowMap* TDlgFrdList::FindFriendMap(int groupId, int classId) {
    if (TFriendNode* node = FindNode(groupId, classId)) {
        auto it = members_.find(node);
        if (it != members_.end()) return &it->second;
    }
    auto it = friends_.find(groupId);
    return it == friends_.end() ? nullptr : &it->second;
}

// Looks in the default group alone, the one whose statuses the model follows. Use
// CollectFriendRows to reach the friend's rows in the classes as well.
TFriendItem* TDlgFrdList::FriendRow(int friendId) const {
    auto group = friends_.find(defaultGroup_);
    if (group == friends_.end()) return nullptr;
    auto it = group->second.find(friendId);
    return it == group->second.end() ? nullptr : it->second.get();
}

// One friend can have a row in several classes and another in the default group; captions and
// avatars must change in all of them.
std::vector<TFriendItem*> TDlgFrdList::CollectFriendRows(int friendId) {
    std::vector<TFriendItem*> rows;
    for (auto& [node, members] : members_)
        if (auto it = members.find(friendId); it != members.end()) rows.push_back(it->second.get());
    for (auto& [group, map] : friends_)
        if (auto it = map.find(friendId); it != map.end()) rows.push_back(it->second.get());
    return rows;
}

// Clears the list's own pointers to a row but does not destroy it. Call it while the row still
// exists, then erase the row from the map that owns it.
void TDlgFrdList::DeleteRow(TFriendItem* row) {
    if (!row) return;
    if (lastRow_ == row) lastRow_ = nullptr;
    // The show timer goes with the row, as its tick would look for cardRow_ under the pointer.
    if (cardRow_ == row) {
        cardRow_ = nullptr;
        KillCardTimer(cardShowTimer_);
    }
    displayed_.erase(std::remove(displayed_.begin(), displayed_.end(), row), displayed_.end());
    row->Unadvise(this);
}

void TDlgFrdList::DestroyRows() {
    // Emptied first: each DeleteRow would otherwise search the whole display.
    displayed_.clear();
    laidOut_ = false;
    // Members go before the nodes, whose addresses are their keys. In each map the rows are
    // detached first and destroyed by the clear after it.
    for (auto& [node, members] : members_)
        for (auto& [id, row] : members) DeleteRow(row.get());
    members_.clear();
    for (auto& [group, map] : friends_)
        for (auto& [id, row] : map) DeleteRow(row.get());
    friends_.clear();
    for (auto& [group, map] : nodes_)
        for (auto& [id, node] : map) DeleteRow(node.get());
    nodes_.clear();
    for (auto& [id, timer] : flashTimers_) KillTTimer(timer);
    flashTimers_.clear();
    displayed_.clear();
    lastRow_ = nullptr;
}

// ---- loading and display ----------------------------------------------------------------------

void TDlgFrdList::LoadGroup(int groupId) {
    // The ids mean different things by group: in the default group they are friends, in the others
    // they are classes, whose members come later through LoadMembers.
    std::set<int> ids;
    DM_GetFriendsInGroup(ids, groupId);
    if (groupId == defaultGroup_) {
        for (int id : ids) {
            AddFriend(groupId, 0, id);
            nameQueries_.push_back(id);
        }
        // The remark names are asked once the rows show: each query is a send to the server.
        if (!nameQueries_.empty() && HasWindow()) PostMessage(WM_FRD_QUERYNAMES, 0, 0);
        return;
    }
    for (int id : ids) AddClassNode(groupId, id);
}

// A class is read with the same call as a group, its id standing in the group's place. Friends
// already under the node are left as they are.
void TDlgFrdList::LoadMembers(int groupId, int classId) {
    std::set<int> ids;
    DM_GetFriendsInGroup(ids, classId);
    for (int id : ids) AddFriend(groupId, classId, id);
}

// Refills displayed_ for the group on show and returns the number of rows; for another group it
// does nothing and returns 0. The new order has no positions yet, so laidOut_ is cleared and each
// caller goes on to LayoutRows.
int TDlgFrdList::Rebuild(int groupId) {
    if (groupId != currentGroup_) return 0;
    displayed_.clear();
    laidOut_ = false;
    // Appends one map's rows in presence order. The sort works on ids and statuses alone, and its
    // ids are then turned back into rows.
    auto sorted = [](const RowMap& rows, std::vector<TFriendItem*>& out) {
        std::map<int, list::FriendRow> presence;
        for (const auto& [id, row] : rows) presence[id] = list::FriendRow{id, row->status, 0};
        std::vector<int> order;
        list::SortByStatus(presence, order);
        for (int id : order) out.push_back(rows.at(id).get());
    };
    if (auto group = nodes_.find(groupId); group != nodes_.end()) {
        for (auto& [classId, node] : group->second) {
            displayed_.push_back(node.get());
            // A collapsed node contributes itself only; an open one is followed directly by its
            // members.
            if (node->Collapsed()) continue;
            if (auto members = members_.find(node.get()); members != members_.end()) sorted(members->second, displayed_);
        }
    }
    if (groupId == defaultGroup_) {
        // The default group's order and counts are the model's.
        const RowMap& rows = friends_[groupId];
        for (int id : model_.Rebuild()) displayed_.push_back(rows.at(id).get());
        Notes();
    } else if (auto group = friends_.find(groupId); group != friends_.end()) {
        sorted(group->second, displayed_);
    }
    return static_cast<int>(displayed_.size());
}

// Stacks the displayed rows from the top without gaps: three rows 35 high get tops 0, 35 and 70.
// It also moves the end-of-branch picture from the old last row to the new one, and repaints only
// if something moved or appeared.
void TDlgFrdList::LayoutRows() {
    if (lastRow_ && std::find(displayed_.begin(), displayed_.end(), lastRow_) != displayed_.end())
        lastRow_->SetPartIcon(CtrlType(lastRow_, 1) == 1 ? nodeFriend_.c_str() : nodeClass_.c_str());
    lastRow_ = nullptr;
    int y = 0;
    bool moved = false;
    for (TFriendItem* row : displayed_) {
        // Compared before LayoutAt, which overwrites the old top.
        moved = moved || row->GetRect().top != y;
        // One repaint for the whole layout, not one per row.
        row->LayoutAt(row->GetRect().left, y);
        y += row->Height();
        // A row first displayed by a rebuild (a friend the roster change added, shown with the
        // next status) is shown: laid out hidden, it left a blank, unclickable place.
        if (!row->IsVisible()) {
            row->Visible(1);
            row->Enable(1);
            moved = true;
        }
    }
    if (!displayed_.empty()) {
        lastRow_ = displayed_.back();
        lastRow_->SetPartIcon(nodeLast_.c_str());
    }
    // Set only now that the tops rise in order; RealiseOnScreen returns at once without it.
    laidOut_ = true;
    RealiseOnScreen();
    if (moved && HasWindow()) Invalidate(TRUE);
}

// Must run before displayed_ is refilled for another group, since displayed_ is the list's record
// of which rows are showing. Resetting the status also drops a pressed look.
void TDlgFrdList::HideRows() {
    for (TFriendItem* row : displayed_) {
        row->SetStatus(0);
        row->Visible(0);
    }
    displayed_.clear();
    laidOut_ = false;
}

void TDlgFrdList::ShowRows() {
    for (TFriendItem* row : displayed_) {
        row->Visible(1);
        row->Enable(1);
    }
    if (HasWindow()) Invalidate(TRUE);
}

// Means something only after LayoutRows, as it is read from the placed rows: three rows of 35
// pixels give 105. An empty display gives 0.
int TDlgFrdList::GetContentHeight() const {
    if (displayed_.empty()) return 0;
    return displayed_.back()->GetRect().bottom - displayed_.front()->GetRect().top;
}

// Rows are ordered and placed before the label goes. ShowRows then repaints in any case, even when
// LayoutRows found that nothing had moved.
void TDlgFrdList::ShowCurrent() {
    Rebuild(currentGroup_);
    LayoutRows();
    label_.Visible(0);
    ShowRows();
}

void TDlgFrdList::ShowGroup(int groupId) {
    if (groupId == currentGroup_) return;
    HideRows();
    // The first showing of the default group is put off to a timer. currentGroup_ stays as it was
    // until OnTTimer has loaded the rows, and a second call in the meantime does not start another
    // timer.
    if (groupId == defaultGroup_ && firstLoad_) {
        if (!loadTimer_) loadTimer_ = SetTTimer(kDeferredLoadMs, static_cast<UINT_PTR>(groupId), 0);
        return;
    }
    // The count test comes first so that [] does not add an entry for an unknown group. A group
    // that was read and found empty counts as not loaded, and is read again when next shown.
    const bool loaded = (nodes_.count(groupId) && !nodes_[groupId].empty()) ||
                        (friends_.count(groupId) && !friends_[groupId].empty());
    if (!loaded) LoadGroup(groupId);
    currentGroup_ = groupId;
    ShowCurrent();
    // Goes out after the layout, so whoever hears it can already read the new GetContentHeight.
    PostMsg(WM_FRD_REBUILT, 0, 0);
}

// Passes what the model has to report on to the list's listeners. It follows each change of the
// model that they should hear of.
void TDlgFrdList::Notes() {
    for (const list::ListNote& note : model_.TakeNotes()) PostMsg(note.message, note.wParam, note.lParam);
}

LRESULT TDlgFrdList::OnQueryNames(WPARAM, LPARAM) {
    std::vector<int> ids;
    // The ids are taken out first, so one queued while the sends run waits for its own message
    // instead of changing the vector being walked.
    ids.swap(nameQueries_);
    for (int id : ids)
        if (CMD_QueryFriendName(id)) SessionRemarkRequests().Sent(id, RemarkRequests::Kind::kQuery);
    return 0;
}

LRESULT TDlgFrdList::OnShowGroupMessage(WPARAM wParam, LPARAM) {
    ShowGroup(static_cast<int>(wParam));
    return 0;
}

// ---- changes ----------------------------------------------------------------------------------

LRESULT TDlgFrdList::OnAdd(WPARAM wParam, LPARAM) {
    const int id = static_cast<int>(wParam);
    // The server's roster change (WM_FRD_UPDATELIST) may have made the row already, without
    // showing it: the friend is still new to the user, and is shown and flashed as one.
    if (!AddFriend(defaultGroup_, 0, id)) {
        // A friend whose row is on show, or whose flash is running, is not new, and the message is
        // answered with 0.
        TFriendItem* made = FriendRow(id);
        const bool shown = made && std::find(displayed_.begin(), displayed_.end(), made) != displayed_.end();
        if (!made || shown || flashTimers_.count(id)) return 0;
    }
    model_.StartFlash(id);
    Notes();
    // One timer per friend: an older one is ended before its place in the map is overwritten, or
    // it could no longer be found and killed.
    if (auto it = flashTimers_.find(id); it != flashTimers_.end()) KillTTimer(it->second);
    flashTimers_[id] = SetTTimer(kFlashMs, static_cast<UINT_PTR>(id), 0);
    // Before the first load the row only waits in friends_. The load finds it there, adds no
    // second one and shows it with the rest.
    if (currentGroup_ == defaultGroup_ && !firstLoad_) {
        ShowCurrent();
        PostMsg(WM_FRD_REBUILT, 0, 0);
    }
    return 1;
}

// Ends the timer only. The model's side of the flash ends through SetStatus or RemoveFriend.
void TDlgFrdList::StopFlash(int friendId) {
    auto it = flashTimers_.find(friendId);
    if (it == flashTimers_.end()) return;
    KillTTimer(it->second);
    flashTimers_.erase(it);
}

LRESULT TDlgFrdList::OnDel(WPARAM wParam, LPARAM) {
    const int id = static_cast<int>(wParam);
    // The flash ends with the row: no status or face query follows for a deleted friend.
    StopFlash(id);
    auto group = friends_.find(defaultGroup_);
    if (group == friends_.end()) return 0;
    auto it = group->second.find(id);
    if (it == group->second.end()) return 0;
    // Detached before the erase, which destroys the row.
    DeleteRow(it->second.get());
    group->second.erase(it);
    // Must come before Rebuild: if the model still listed the id, the lookup of its row would
    // throw.
    model_.RemoveFriend(id);
    Notes();
    if (currentGroup_ == defaultGroup_ && !firstLoad_) {
        Rebuild(currentGroup_);
        LayoutRows();
        PostMsg(WM_FRD_REBUILT, 0, 0);
    }
    return 1;
}

// Coming online is posted as status 0, so it takes the same path as other status changes, after
// messages already queued.
LRESULT TDlgFrdList::OnCome(WPARAM wParam, LPARAM) {
    PostMessage(WM_FRD_STATUS, wParam, 0);
    return 0;
}

LRESULT TDlgFrdList::OnGo(WPARAM wParam, LPARAM) {
    PostMessage(WM_FRD_STATUS, wParam, list::kOfflineStatus);
    return 0;
}

// Every status message ends here. A real change updates the row, then the model, then the display:
// the row moves alone if MoveRow can do it, and otherwise the whole group is rebuilt. Either way
// the flash stops.
void TDlgFrdList::UpdateFriendStatus(int friendId, int status) {
    const int alpha = list::IsOnlineStatus(status) ? list::kOnlineAlpha : list::kOfflineAlpha;
    char icon[1024] = {};
    GetMaskStatusIcon(status, icon, sizeof(icon), theme_.c_str());
    const std::string badge = folder_ + "/skins/" + theme_ + "/userstatus/" + icon;
    StopFlash(friendId);
    TFriendItem* row = FriendRow(friendId);
    if (!row || row->status == status) {
        model_.SetStatus(friendId, status);  // ends a model flash; nothing else for an unknown friend
        // Taken and dropped, so that a status which changes nothing is not reported by the next
        // call of Notes.
        model_.TakeNotes();
        return;
    }
    row->status = status;
    row->TransIcon(alpha);
    row->SetImage(badge.c_str(), veneer::TIMG_STATUS, 0);
    row->SetImage(Avatar(friendId).c_str(), veneer::TIMG_ICON, 0);
    // Has to precede MoveRow, which asks the model where this change moved the friend.
    model_.SetStatus(friendId, status);
    Notes();
    if (currentGroup_ == defaultGroup_ && !firstLoad_) {
        if (!MoveRow(row)) {
            Rebuild(currentGroup_);
            LayoutRows();
        }
        if (HasWindow()) Invalidate(TRUE);
    }
}

// Moves one row in place instead of rebuilding the list. It returns false, with the display
// untouched, when the model has no move to give, the rows are not laid out, or displayed_ does not
// match the model; the caller then rebuilds.
bool TDlgFrdList::MoveRow(TFriendItem* row) {
    list::FriendListModel::Move move;
    if (!model_.TakeMove(&move) || !laidOut_ || displayed_.size() < model_.Displayed().size()) return false;
    // The default group's rows follow its class nodes, in the model's order.
    const size_t base = displayed_.size() - model_.Displayed().size();
    // With 2 class nodes and 5 friends the base is 7 - 5 = 2, so a move from 4 to 1 in the model
    // is one from 6 to 3 in the display. The check below makes sure that the row is really there.
    const size_t from = base + move.from, to = base + move.to;
    if (from >= displayed_.size() || to >= displayed_.size() || displayed_[from] != row) return false;
    // Only the rows between the two places move; those before and after keep theirs.
    const size_t first = std::min(from, to), last = std::max(from, to);
    // Read before the rotation, which puts another row at this place.
    int y = displayed_[first]->GetRect().top;
    // Going down from 3 to 6, the rows at 4, 5 and 6 each step up one place; going up from 6 to 3,
    // those at 3, 4 and 5 step down. The others keep their order.
    if (from < to)
        std::rotate(displayed_.begin() + static_cast<ptrdiff_t>(from), displayed_.begin() + static_cast<ptrdiff_t>(from) + 1,
                    displayed_.begin() + static_cast<ptrdiff_t>(to) + 1);
    else
        std::rotate(displayed_.begin() + static_cast<ptrdiff_t>(to), displayed_.begin() + static_cast<ptrdiff_t>(from),
                    displayed_.begin() + static_cast<ptrdiff_t>(from) + 1);
    // Row heights may differ, so the tops are added up again across the range. Its total height is
    // unchanged, and the rows after it still fit.
    for (size_t i = first; i <= last; ++i) {
        displayed_[i]->LayoutAt(displayed_[i]->GetRect().left, y);
        y += displayed_[i]->Height();
    }
    // Only a move that reaches the end of the list can change which row carries the end picture.
    if (last == displayed_.size() - 1 && lastRow_ != displayed_.back()) {
        if (lastRow_) lastRow_->SetPartIcon(CtrlType(lastRow_, 1) == 1 ? nodeFriend_.c_str() : nodeClass_.c_str());
        lastRow_ = displayed_.back();
        lastRow_->SetPartIcon(nodeLast_.c_str());
    }
    RealiseOnScreen();
    return true;
}

LRESULT TDlgFrdList::OnStatus(WPARAM wParam, LPARAM lParam) {
    UpdateFriendStatus(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT TDlgFrdList::OnOffline(WPARAM, LPARAM) {
    if (auto group = friends_.find(defaultGroup_); group != friends_.end())
        for (auto& [id, row] : group->second) {
            // Set directly, without a status message for each friend, and the model is then told
            // once for all of them. The repaint comes at the end.
            row->status = list::kOfflineStatus;
            row->TransIcon(list::kOfflineAlpha);
        }
    for (auto& [group, map] : nodes_)
        for (auto& [id, node] : map) node->StopWaiting();
    model_.AllOffline();
    Notes();
    if (HasWindow()) Invalidate(TRUE);
    return 0;
}

LRESULT TDlgFrdList::OnUpdateInfo(WPARAM wParam, LPARAM) {
    const int id = static_cast<int>(wParam);
    // The texts are read once and used for all the friend's rows.
    const std::string company = Text(DM_GetFriendCompanyname, id), name = Text(DM_GetFriendRealname, id);
    // A friend still online keeps the online kind the list holds (busy stays busy).
    const int status = model_.StatusAfterInfoUpdate(id, DM_IsFriendOnline(id) != 0);
    for (TFriendItem* row : CollectFriendRows(id)) {
        SetRowCaption(row, id, company.c_str(), name.c_str());
        // Posted once per row, so a friend with three rows gets three messages. Normally the later
        // ones find the status already set and change nothing.
        PostMessage(WM_FRD_STATUS, static_cast<WPARAM>(id), status);
    }
    return 0;
}

LRESULT TDlgFrdList::OnUpdateClasses(WPARAM, LPARAM) {
    for (auto& [group, map] : nodes_) {
        // A group without nodes is skipped, since LoadGroup reads it when it is shown.
        // AddClassNode adds to a group that exists already, so this walk over nodes_ stays valid.
        if (map.empty()) continue;
        std::set<int> ids;
        DM_GetFriendsInGroup(ids, group);
        for (int id : ids) AddClassNode(group, id);
    }
    return 0;
}

// Only adds: a friend missing from the new roster keeps the row until WM_FRD_DEL. New rows stay
// hidden until the next rebuild.
LRESULT TDlgFrdList::OnUpdateList(WPARAM, LPARAM) {
    std::set<int> ids;
    DM_GetFriendsInGroup(ids, defaultGroup_);
    for (int id : ids) AddFriend(defaultGroup_, 0, id);
    return 0;
}

// Sets the picture in all the friend's rows and returns how many there were. A null, empty or
// missing path, or one of 260 bytes or more, gives the default avatar. The error code keeps a
// failed file test from throwing.
int TDlgFrdList::SetFriendIcon(int friendId, const char* path) {
    std::error_code ec;
    const bool exists =
        path && *path && std::strlen(path) < 260 && std::filesystem::is_regular_file(platform::FsPath(path), ec);
    const std::string icon = exists ? std::string(path) : defaultAvatar_;
    int changed = 0;
    for (TFriendItem* row : CollectFriendRows(friendId)) {
        row->SetImage(icon.c_str(), veneer::TIMG_ICON, 0);
        ++changed;
    }
    if (changed && HasWindow()) Invalidate(FALSE);
    return changed;
}

// The status goes out as a message, and the return value only says whether a row was found. The
// groups' own rows are searched first and the first match answers, so one message at most is
// posted.
int TDlgFrdList::FindFriendStatus(int friendId) {
    for (auto& [group, map] : friends_)
        if (auto it = map.find(friendId); it != map.end()) {
            PostMsg(TMSG_FRD_STATUS, static_cast<WPARAM>(friendId), it->second->status);
            return 1;
        }
    for (auto& [node, members] : members_)
        if (auto it = members.find(friendId); it != members.end()) {
            PostMsg(TMSG_FRD_STATUS, static_cast<WPARAM>(friendId), it->second->status);
            return 1;
        }
    return 0;
}

// Takes "id;name" with exactly one semicolon: "123;Li" is accepted, while "123;Li;x", "12a;Li" and
// ";Li" are ignored. Only the row in the default group is renamed.
void TDlgFrdList::OnFriendNameChange(const char* text) {
    if (!text) return;
    const char* semi = std::strchr(text, ';');
    if (!semi || std::strchr(semi + 1, ';')) return;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end != semi || id <= 0) return;
    std::string name = semi + 1;
    // An overlong name is dropped rather than cut, and the caption then shows the company and the
    // id alone.
    if (name.size() >= 256) name.clear();
    TFriendItem* row = FriendRow(static_cast<int>(id));
    if (!row) return;
    // The message carries only the name, so the company part of the caption is fetched again.
    wirelink::userinfo user;
    DM_GetFriendInfo(&user, wirelink::kUserInfoSize, static_cast<int>(id));
    SetRowCaption(row, static_cast<int>(id), user.companyName, name.c_str());
    if (HasWindow()) Invalidate(FALSE);
}

// ---- class nodes and pages --------------------------------------------------------------------

int TDlgFrdList::ToggleNode(int groupId, TFriendNode* node, int collapse) {
    // Set first, because Rebuild reads it to decide whether the members are listed.
    node->SetCollapsed(collapse);
    auto members = members_.find(node);
    // Members are read when the node is first toggled. If there are none even then, 0 is returned
    // and the display is left alone.
    if (members == members_.end() || members->second.empty()) {
        int classId = 0;
        node->TGetInt("nodeid", &classId);
        LoadMembers(groupId, classId);
        members = members_.find(node);
        if (members == members_.end() || members->second.empty()) return 0;
    }
    // For a group not on show, the flag and the members are enough; its next Rebuild will use
    // them.
    if (groupId != currentGroup_) return 1;
    // Hidden members leave the display before the rebuild leaves them out.
    for (auto& [id, row] : members->second) {
        row->SetStatus(0);
        row->Visible(0);
    }
    Rebuild(groupId);
    LayoutRows();
    node->SetImage((collapse ? dotShrink_ : dotStretch_).c_str(), veneer::TIMG_ICON, 1);
    if (!collapse)
        for (auto& [id, row] : members->second) {
            row->Visible(1);
            row->Enable(1);
        }
    if (HasWindow()) Invalidate(TRUE);
    PostMsg(WM_FRD_NODETOGGLED, 0, reinterpret_cast<LPARAM>(node));
    return 1;
}

// Called before a node is opened, so that one class at a time stands open. ToggleNode adds and
// removes no nodes, so the walk over them stays valid.
void TDlgFrdList::CollapseAll(int groupId) {
    auto group = nodes_.find(groupId);
    if (group == nodes_.end()) return;
    for (auto& [classId, node] : group->second)
        if (!node->Collapsed()) ToggleNode(groupId, node.get(), 1);
}

// With members loaded, a click opens or closes the node at once. Without them it asks the server
// for the first page and shows the waiting animation; the answer comes as WM_FRD_VOCATION, and
// OnVocation opens the node.
void TDlgFrdList::OnNodeClick(TFriendNode* node) {
    auto members = members_.find(node);
    if (members != members_.end() && !members->second.empty()) {
        if (!node->Collapsed()) {
            ToggleNode(currentGroup_, node, 1);
        } else {
            CollapseAll(currentGroup_);
            ToggleNode(currentGroup_, node, 0);
        }
        return;
    }
    int classId = 0;
    node->TGetInt("nodeid", &classId);
    node->StartWaiting();
    CMD_GetVocationUp(classId, 0, list::kPageSize, 1);
}

int TDlgFrdList::OnPageButton(UINT message, TFriendNode* node) {
    // The page state lives on the node as properties. This is a working copy, in which pages_ sets
    // the new page and the offset to ask for, and it is written back only when a request is to be
    // made.
    list::ClassPage page;
    node->TGetInt("nodeid", &page.classId);
    node->TGetInt("max_count", &page.maxCount);
    node->TGetInt("cur_page", &page.curPage);
    int offset = 0;
    switch (pages_.OnPageButton(page, message == TMSG_NODE_NEXT, &offset)) {
    // One page request at a time: this is the answer until OnPageArrived reports that the last one
    // is over.
    case list::PageAnswer::Busy:
        return 0;
    case list::PageAnswer::AlreadyFirst:
        if (notice) notice("已经是第一页！");
        return 0;
    case list::PageAnswer::AlreadyLast:
        if (notice) notice("已经是最后一页！");
        return 0;
    case list::PageAnswer::Request:
        break;
    }
    node->TSetInt("cur_page", page.curPage);
    node->StartWaiting();
    if (!CMD_GetVocationUp(page.classId, offset, list::kPageSize, 1)) {
        // Never sent: no answer will come, so paging must not stay closed.
        node->StopWaiting();
        pages_.OnPageArrived();
        return 0;
    }
    return 1;
}

LRESULT TDlgFrdList::OnVocation(WPARAM wParam, LPARAM) {
    const int classId = static_cast<int>(wParam);
    for (auto& [group, map] : nodes_) {
        auto it = map.find(classId);
        if (it == map.end()) continue;
        TFriendNode* node = it->second.get();
        if (auto members = members_.find(node); members != members_.end()) {
            // The old page's rows leave the display before they are destroyed. With the entry
            // gone, ToggleNode finds no members and reads the new page through LoadMembers.
            for (auto& [id, row] : members->second) DeleteRow(row.get());
            members_.erase(members);
        }
        node->StopWaiting();
        // Closes whatever is open in the group, this node included, so the new page always opens
        // from the collapsed state.
        CollapseAll(group);
        ToggleNode(group, node, 0);
        break;
    }
    // Runs even when no node has this class, so that paging opens again in that case too.
    pages_.OnPageArrived();
    return 0;
}

// ---- pointer ----------------------------------------------------------------------------------

int TDlgFrdList::OnTLButtonDown(UINT_PTR, LONG_PTR lParam) {
    // lParam carries a TCtrl pointer. The dynamic cast lets rows through and gives null for
    // another control, such as the label.
    auto* row = dynamic_cast<TFriendItem*>(reinterpret_cast<veneer::TCtrl*>(lParam));
    if (!row) return 0;
    const int type = CtrlType(row, 1);
    if (type == 0) {
        if (auto* node = dynamic_cast<TFriendNode*>(row)) OnNodeClick(node);
    } else if (type == 1) {
        // Clearing all the shown rows first keeps a single row pressed.
        for (TFriendItem* shown : displayed_) shown->SetStatus(0);
        row->SetStatus(veneer::TSTATUS_PRESSED);
        if (HasWindow()) Invalidate(FALSE);
    }
    return 1;
}

// On a node the double click counts as another click, so two quick presses open and close it
// again. A friend is reported by id, with the row itself in lParam.
int TDlgFrdList::OnTLButtonDblClk(UINT_PTR, LONG_PTR lParam) {
    auto* row = dynamic_cast<TFriendItem*>(reinterpret_cast<veneer::TCtrl*>(lParam));
    if (!row) return 0;
    const int type = CtrlType(row, 0);
    if (type == 1)
        PostMsg(TMSG_FRD_DBLCLK, static_cast<WPARAM>(FriendIdOf(row)), reinterpret_cast<LPARAM>(row));
    else if (type == 0)
        if (auto* node = dynamic_cast<TFriendNode*>(row)) OnNodeClick(node);
    return 1;
}

int TDlgFrdList::OnTRButtonDown(UINT_PTR, LONG_PTR lParam) {
    auto* row = dynamic_cast<TFriendItem*>(reinterpret_cast<veneer::TCtrl*>(lParam));
    // Only friend rows have a menu. The group goes along because the same friend can be listed in
    // more than one.
    if (row && CtrlType(row, 0) == 1)
        PostMsg(TMSG_FRD_RCLICK, static_cast<WPARAM>(FriendIdOf(row)), static_cast<LPARAM>(currentGroup_));
    return 1;
}

int TDlgFrdList::OnTMouseMove(CPoint point, void* ctrl) {
    auto* row = dynamic_cast<TFriendItem*>(static_cast<veneer::TCtrl*>(ctrl));
    if (!row || CtrlType(row, 0) != 1) return 0;
    const CRect area = row->GetAvatarRect();
    // The last point is tested against this row's avatar, not the one the pointer was over then.
    // Moving straight from one avatar to the next therefore counts as entering, and the card is
    // filled for the new friend.
    const bool wasIn = pointerSeen_ && area.PtInRect(lastPointer_);
    const bool isIn = area.PtInRect(point) != FALSE;
    if (wasIn && !isIn) {
        KillCardTimer(cardHideTimer_);
        cardHideTimer_ = SetTTimer(kCardHideMs, 0, 0);
    } else if (!wasIn && isIn && row->IsVisible() && card_) {
        CWnd* container = GetParent();
        CRect outer;
        if (container) container->GetWindowRect(&outer);
        POINT cursor{0, 0};
        ::GetCursorPos(&cursor);
        // The place is fixed on entering, while the card comes up only when the timer ticks.
        // Moving within the avatar neither shifts the card nor restarts the wait.
        cardAt_ = list::CardPosition(RECT{outer.left, outer.top, outer.right, outer.bottom}, cursor,
                                     ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        card_->Fill(FriendIdOf(row));
        cardRow_ = row;
        KillCardTimer(cardShowTimer_);
        cardShowTimer_ = SetTTimer(kCardShowMs, 0, 0);
    }
    lastPointer_ = point;
    pointerSeen_ = true;
    return 1;
}

int TDlgFrdList::OnDlgMouseLeave(UINT_PTR, LONG_PTR) {
    // Gives the pointer time to travel from the list onto the card: CardHideTick leaves the card
    // up if the pointer has got there.
    if (card_ && card_->IsVisible()) {
        KillCardTimer(cardHideTimer_);
        cardHideTimer_ = SetTTimer(kCardLeaveListMs, 0, 0);
    }
    if (CWnd* container = GetParent())
        if (CWnd* window = container->GetParent()) window->PostMessage(WM_MOUSELEAVE, 0, 0);
    return 1;
}

TFriendItem* TDlgFrdList::RowHolding(const veneer::TCtrl* ctrl) const {
    for (TFriendItem* row : displayed_)
        if (row->Holds(ctrl)) return row;
    return nullptr;
}

// The keyboard's menu request is the main window's to answer, as a right click is: it asks here
// which friend the keyboard is on and where that row shows, and opens that row's menu below it.
LRESULT TDlgFrdList::OnKeyboardRow(WPARAM, LPARAM lParam) {
    // The answer is written into the sender's own structure, so this message has to be sent, not
    // posted. The structure is filled only when 1 is returned, with the place in screen
    // coordinates.
    auto* answer = reinterpret_cast<list::KeyboardRow*>(lParam);
    TFriendItem* row = RowHolding(KeyFocusButton());
    if (!answer || !row || CtrlType(row, 0) != 1 || !HasWindow()) return 0;
    CRect place = row->GetRect();
    ClientToScreen(&place);
    answer->friendId = FriendIdOf(row);
    answer->groupId = currentGroup_;
    answer->place = place;
    return 1;
}

void TDlgFrdList::OpenByKey(veneer::TCtrl* ctrl) {
    // The keyboard's stop is a friend row's caption part, or a class node itself.
    TFriendItem* row = RowHolding(ctrl);
    if (!row) return;
    if (auto* node = dynamic_cast<TFriendNode*>(row))
        OnNodeClick(node);
    else if (CtrlType(row, 0) == 1)
        PostMsg(TMSG_FRD_DBLCLK, static_cast<WPARAM>(FriendIdOf(row)), reinterpret_cast<LPARAM>(row));
}

void TDlgFrdList::ReachedByKey(veneer::TCtrl* ctrl) {
    const auto it = std::find_if(displayed_.begin(), displayed_.end(), [&](TFriendItem* row) { return row->Holds(ctrl); });
    if (it == displayed_.end()) return;
    // The rows beside it are made, as rows are made only once shown: the arrows go on to them.
    if (it != displayed_.begin()) (*std::prev(it))->Realise();
    if (std::next(it) != displayed_.end()) (*std::next(it))->Realise();
    // The container scrolls the row into its view, as the mark moved past the rows shown.
    if (auto* container = dynamic_cast<TDlgFrdsPnl*>(GetParent())) container->ShowListPart(ctrl->GetRect());
}

// Zeroes the caller's variable as well. 0 stands for no timer, so a second call does nothing.
void TDlgFrdList::KillCardTimer(UINT& timer) {
    if (timer) KillTTimer(timer);
    timer = 0;
}

void TDlgFrdList::CardShowTick() {
    KillCardTimer(cardShowTimer_);
    if (!card_ || !cardRow_ || !HasWindow()) return;
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    // The pointer may have left the avatar during the wait; the card still appears if it is
    // anywhere in the same row, and otherwise does not.
    if (cardRow_->GetRect().PtInRect(cursor)) card_->ShowAt(cardAt_.x, cardAt_.y);
}

void TDlgFrdList::CardHideTick() {
    KillCardTimer(cardHideTimer_);
    if (card_ && !card_->IsHovered()) card_->Hide();
}

// With no factory, or if the window cannot be made, card_ stays null. Each use of the card tests
// for that, and the list works on without it.
void TDlgFrdList::CreateCard() {
    if (card_) return;
    card_ = MakeHoverCard();
    if (!card_) return;
    if (!card_->Create(GetParent())) {
        card_.reset();
        return;
    }
    if (corekit::TObject* n = card_->Notifier()) n->Advise(this);
    card_->Hide();
}

void TDlgFrdList::DestroyCard() {
    if (!card_) return;
    // Ends the subscription while the notifier still exists, so the card's teardown cannot call
    // back into the list.
    if (corekit::TObject* n = card_->Notifier()) n->Unadvise(this);
    card_->Destroy();
    card_.reset();
}

// Sorts the ticks by timer id. Testing the id for 0 as well keeps a timer that is not running,
// stored as 0, from matching.
int TDlgFrdList::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId == cardShowTimer_ && timerId) {
        CardShowTick();
        return 1;
    }
    if (timerId == cardHideTimer_ && timerId) {
        CardHideTick();
        return 1;
    }
    if (timerId == loadTimer_ && timerId) {
        KillTTimer(loadTimer_);
        loadTimer_ = 0;
        if (!firstLoad_) return 1;
        // The order matters: Rebuild ignores any group but currentGroup_, and the rows must exist
        // before it runs. Once firstLoad_ is cleared, OnAdd, OnDel and status changes may touch
        // the display.
        LoadGroup(defaultGroup_);
        currentGroup_ = defaultGroup_;
        firstLoad_ = false;
        ShowCurrent();
        PostMsg(TMSG_FRD_LOADED, 0, 0);
        PostMsg(WM_FRD_REBUILT, 0, 0);
        return 1;
    }
    const int id = static_cast<int>(value1);
    // value1 is the friend's id for a flash, but other timers can carry the same value, so the
    // timer id must match too.
    if (auto it = flashTimers_.find(id); it != flashTimers_.end() && it->second == timerId) {
        KillTTimer(timerId);
        flashTimers_.erase(it);
        const bool more = model_.FlashTick(id);
        Notes();
        // Each tick ends its timer, and a new one is started only while the model wants more.
        if (more) flashTimers_[id] = SetTTimer(kFlashMs, value1, 0);
        return 1;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

int TDlgFrdList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_NODE_PREV || message == TMSG_NODE_NEXT) {
        auto* node = dynamic_cast<TFriendNode*>(reinterpret_cast<veneer::TCtrl*>(lParam));
        if (node) OnPageButton(message, node);
        return 1;
    }
    if (message == TMSG_FRIEND_PROFILE) {
        // Only passed on to the list's own listeners, as the list does nothing with it itself.
        PostMsg(message, wParam, lParam);
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

// ---- window -----------------------------------------------------------------------------------

BOOL TDlgFrdList::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // The container scrolls the list.
    if (CWnd* container = GetParent())
        container->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)), MAKELPARAM(point.x, point.y));
    return TRUE;
}

void TDlgFrdList::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // The nodes of the group on show follow the window's width; friend rows were made kRowWidth
    // wide.
    if (auto group = nodes_.find(currentGroup_); group != nodes_.end())
        for (auto& [id, node] : group->second) node->ReSize(cx, cy);
}

void TDlgFrdList::OnPaint() {
    CPaintDC dc(this);
    // The list is as tall as all its rows (35 pixels a friend) and the container shows a
    // window's height of it: only the part being painted is composed, in a picture of that
    // part's size. A picture of the whole list would pass the 32,767-pixel limit of a bitmap
    // side at some nine hundred friends, and then nothing would be painted at all.
    CRect box;
    dc.GetClipBox(&box);
    if (box.IsRectEmpty()) return;
    // Held to the end of the paint, as the memory picture is a member that is reused from one
    // paint to the next.
    CSingleLock lock(&m_csPaint, TRUE);
    if (!veneer::EnsurePartPicture(dc, m_dcMem, m_bmpMem, m_hOldBmp, box.Width(), box.Height())) return;
    CRect client;
    GetClientRect(&client);
    const int saved = m_dcMem.SaveDC();
    // Lets the controls draw in client coordinates: with a box starting at 690, a row at 700 lands
    // at 10 in the picture. The clip rectangle is given in client coordinates too, so it must
    // follow this line.
    m_dcMem.SetViewportOrg(-box.left, -box.top);
    m_dcMem.IntersectClipRect(&box);
    if (laidOut_) {
        // The rows in the box are found by their order; the paint then walks their controls
        // and the label, not every shown control of every row (thousands, each a cache miss).
        auto first = std::partition_point(displayed_.begin(), displayed_.end(),
                                          [&](TFriendItem* row) { return row->GetRect().bottom <= box.top; });
        // The label is always a candidate; while it is hidden the check against m_mapShown below
        // leaves it out.
        std::vector<veneer::TCtrl*> inBox{&label_};
        for (auto it = first; it != displayed_.end() && (*it)->GetRect().top < box.bottom; ++it) {
            (*it)->Realise();
            (*it)->RealiseText();
            (*it)->CollectCtrls(inBox);
        }
        // Taken after the rows are made and held until the full map is back, so other users of the
        // lock never see the short one.
        CSingleLock hold(&m_csCtrls, TRUE);
        std::map<int, veneer::TCtrl*> shown;
        for (veneer::TCtrl* ctrl : inBox)
            if (auto it = m_mapShown.find(ctrl->GetCtrlId()); it != m_mapShown.end() && it->second == ctrl)
                shown.emplace(*it);
        // Puts the full map back however the block is left, even by an exception. Being declared
        // after the lock and the short map, it is destroyed first, while both still exist.
        struct Restore {
            std::map<int, veneer::TCtrl*>& a;
            std::map<int, veneer::TCtrl*>& b;
            ~Restore() { a.swap(b); }
        } restore{m_mapShown, shown};
        m_mapShown.swap(shown);
        ComposeClientArea(client.Width(), client.Height());
    } else {
        // Without a layout the rows cannot be searched by position, so each is tested against the
        // box, and the base class then composes from all the shown controls.
        for (TFriendItem* row : displayed_) {
            const CRect rc = row->GetRect();
            CRect cut;
            if (!cut.IntersectRect(&box, &rc)) continue;
            row->Realise();
            row->RealiseText();
        }
        ComposeClientArea(client.Width(), client.Height());
    }
    // Must precede the copy, which reads from 0, 0: with the origin still shifted, that point
    // would lie outside the picture.
    m_dcMem.RestoreDC(saved);
    dc.BitBlt(box.left, box.top, box.Width(), box.Height(), &m_dcMem, 0, 0, SRCCOPY);
}

void TDlgFrdList::OnDestroy() {
    // The key group's callbacks work on the rows, so it ends before they are destroyed.
    veneer::EndKeyGroup(this);
    veneer::TDialog::OnDestroy();
    KillCardTimer(cardShowTimer_);
    KillCardTimer(cardHideTimer_);
    if (loadTimer_) KillTTimer(loadTimer_);
    loadTimer_ = 0;
    DestroyRows();
    DestroyCard();
}

}  // namespace palbook::listwnd

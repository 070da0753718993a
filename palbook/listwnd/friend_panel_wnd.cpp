/*
 * Runs an accordion of group buttons around one child window that shows the friends of the open
 * group. OnCreate calls BuildGroups, which makes the container, then the buttons, then opens the
 * default group. A button click comes back through OnMessage to ExpandGroup, which moves the
 * buttons and the container and posts the group id to the container. Commands for the list go down
 * as posted messages, and its notifications come up through OnMessage to the panel's own
 * observers. groups_ is guarded by a recursive mutex, because methods that hold it call others
 * that lock it again.
 */
#include "palbook/listwnd/friend_panel_wnd.h"

#include <algorithm>
#include <set>

#include "interfaces/wirelink/im.h"
#include "palbook/list/panel_model.h"
#include "palbook/listwnd/skin_paths.h"
#include "veneer/tdialog.h"

namespace palbook::listwnd {

namespace {

constexpr UINT TMSG_CTRL_CLICK_ = TMSG_CTRL_CLICK;

veneer::TFont ButtonFont() { return veneer::SongFont(9, RGB(97, 97, 96)); }

// The owner dialog's composed client area, which the container draws itself over.
struct PaintAccess : veneer::TDialog {
    // Naming the member through the derived struct satisfies protected access, while the member
    // pointer still has the base class's type. It can therefore be applied to a dialog that is not
    // a PaintAccess, with no cast.
    static CDC* Memory(veneer::TDialog* dialog) { return &(dialog->*(&PaintAccess::m_dcMem)); }
};

}  // namespace

std::unique_ptr<palbook::TFriendPanel> MakeFriendPanel() { return std::make_unique<TFriendPanel>(); }

TFriendPanel::TFriendPanel()
    : normal_(SkinPicture("frd_list_group_button_normal.png")),
      hover_(SkinPicture("frd_list_group_button_hover.png")),
      clicked_(SkinPicture("frd_list_group_button_clicked.png")) {}

// Harmless after an earlier DestroyPanel: the second run finds no buttons and no container.
TFriendPanel::~TFriendPanel() { DestroyPanel(); }

// Fails for an owner that is not a veneer::TDialog, since the container and the buttons are
// created on that dialog. rect_ has already been changed by then.
bool TFriendPanel::CreatePanel(const RECT& rect, CWnd* owner, int ctrlType) {
    rect_ = rect;
    auto* dialog = dynamic_cast<veneer::TDialog*>(owner);
    if (!dialog) return false;
    return veneer::TCtrl::Create(CRect(rect), dialog, ctrlType) != 0;
}

int TFriendPanel::OnCreate(UINT_PTR, LONG_PTR) {
    BuildGroups();
    return 1;
}

void TFriendPanel::SetBackground(const char* picture) {
    if (!picture) return;
    // The normal picture only: a state without a picture of its own shows the normal one, so the
    // panel looks the same, and a latch with a hover picture is a Tab stop, which the panel
    // behind the group buttons is not (Tab stopped on it and showed nothing).
    SetImage(picture, veneer::TIMG_NORMAL, 0);
}

// Takes a size, not a far corner: (10, 20, 200, 300) gives the rectangle 10, 20, 210, 320.
// m_rcCtrl must be set before LayoutGroups, which divides that rectangle among the buttons and the
// container.
void TFriendPanel::SetPanelPos(int x, int y, int width, int height) {
    rect_ = RECT{x, y, x + width, y + height};
    m_rcCtrl = CRect(rect_);
    LayoutGroups();
}

// The pointer leads to rect_ itself, refreshed from m_rcCtrl here, so a later call or SetPanelPos
// changes what the caller is holding.
const RECT* TFriendPanel::GetPanelRect() {
    rect_ = RECT{m_rcCtrl.left, m_rcCtrl.top, m_rcCtrl.right, m_rcCtrl.bottom};
    return &rect_;
}

// The order matters: ExpandGroup opens a group only if its button and the container's window both
// exist.
void TFriendPanel::BuildGroups() {
    CreateContainer();
    RepaintPanel();
    {
        std::lock_guard<std::recursive_mutex> lock(groupsLock_);
        AddMissingGroups();
    }
    ExpandGroup(DM_GetDefaultGroup());
    // Must follow ExpandGroup, which ends in ShowPanel and so enables the buttons. They stay
    // disabled until TMSG_FRD_LOADED arrives or ShowPanel runs again.
    EnableGroups(0);
}

// Adds buttons only for groups that have none, so it can be repeated; it neither removes a button
// nor changes a caption. The result is the number added, which UpdateGroups uses to decide whether
// a new layout is needed.
int TFriendPanel::AddMissingGroups() {
    int added = 0;
    const int defaultGroup = DM_GetDefaultGroup();
    if (!GroupButton(defaultGroup)) added += AddGroup(defaultGroup);
    std::set<int> ids;
    // The ids are used below as group ids. The set holds each once in ascending order, so new
    // named groups are appended in that order.
    DM_GetFriendsInGroup(ids, 0);
    // Only the default group goes without a name: a class that has none would be captioned as
    // that group a second time, and opening it shows nobody the user knows.
    for (int id : ids)
        if (id != defaultGroup && !GroupButton(id) && HasGroupName(id)) added += AddGroup(id);
    return added;
}

// Runs once per container. If Create fails, container_ stays set without a window, which is why
// other methods test ContainerHasWindow rather than the pointer alone.
void TFriendPanel::CreateContainer() {
    if (container_ || !m_pOwner) return;
    container_ = std::make_unique<TDlgFrdsPnl>(m_pOwner);
    container_->Advise(this);
    tagTDLG_TYPE type;
    type.child = 1;
    container_->SetType(&type);
    if (!m_pOwner->GetSafeHwnd() || !container_->Create(IDD_DLG_FRDSPNL, m_pOwner)) return;
    // Covers the whole panel for now; LayoutGroups later shrinks it to the space it computes for
    // the open group.
    container_->MoveWindow(&m_rcCtrl, TRUE);
    container_->UpdateWindow();
    container_->SetTransParent(1);
    container_->ShowWindow(SW_HIDE);
}

// The new button is hidden at the top of the panel, where other new ones would overlap it.
// LayoutGroups has to place it and ShowPanel has to make it visible. Advise is what brings its
// clicks to OnMessage.
std::unique_ptr<TGroupButton> TFriendPanel::CreateGroupButton(const std::string& caption) {
    auto button = std::make_unique<TGroupButton>();
    button->Advise(this);
    button->SetTextType(0);
    button->Create(CRect(m_rcCtrl.left, m_rcCtrl.top, m_rcCtrl.right, m_rcCtrl.top + list::kGroupButtonHeight), m_pOwner,
                   veneer::TCTRL_PUSH);
    button->SetImage(normal_.c_str(), veneer::TIMG_NORMAL, 0);
    button->SetImage(hover_.c_str(), veneer::TIMG_HOVER, 0);
    button->SetImage(clicked_.c_str(), veneer::TIMG_CLICKED, 0);
    veneer::TFont font = ButtonFont();
    veneer::TStrFormat format{4100, 0, 3};
    button->SetText(caption.c_str(), &font, &format);
    button->Visible(0);
    return button;
}

// The buffer starts zeroed, so a lookup that writes nothing counts as no name.
bool TFriendPanel::HasGroupName(int groupId) {
    char name[1024] = {};
    DM_GetGroupName(name, sizeof(name), groupId);
    return name[0] != 0;
}

// Does not look for an existing button, so callers check GroupButton first to avoid a duplicate.
// The position in groups_ is the display order.
int TFriendPanel::AddGroup(int groupId) {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    char name[1024] = {};
    DM_GetGroupName(name, sizeof(name), groupId);
    GroupEntry entry{groupId, CreateGroupButton(list::GroupCaption(name))};
    // The default group (no name) goes first.
    if (!name[0]) groups_.insert(groups_.begin(), std::move(entry));
    else groups_.push_back(std::move(entry));
    return 1;
}

std::vector<int> TFriendPanel::Groups() const {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    std::vector<int> ids;
    for (const GroupEntry& e : groups_) ids.push_back(e.groupId);
    return ids;
}

// The button remains owned by groups_; the pointer is good only until DestroyPanel clears that
// vector.
veneer::TCtrl* TFriendPanel::GroupButton(int groupId) const {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    for (const GroupEntry& e : groups_)
        if (e.groupId == groupId) return e.button.get();
    return nullptr;
}

void TFriendPanel::LayoutGroups() {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    // The layout wants an index, not an id: with groups 1, 5, 7 and currentGroup_ 5, open becomes
    // 1. It stays -1 when no button matches.
    int open = -1;
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].groupId == currentGroup_) open = static_cast<int>(i);
    const list::GroupLayout layout = list::LayoutGroups(RECT{m_rcCtrl.left, m_rcCtrl.top, m_rcCtrl.right, m_rcCtrl.bottom},
                                                        static_cast<int>(groups_.size()), open);
    for (size_t i = 0; i < groups_.size(); ++i) {
        TGroupButton& button = *groups_[i].button;
        const RECT& rc = layout.buttons[i];
        // An empty rectangle leaves this button where it was.
        if (rc.right <= rc.left) continue;
        button.Place(CRect(rc));
        CString caption;
        button.GetText(caption);
        button.SetText(caption);
    }
    if (layout.hasContainer && ContainerHasWindow()) {
        const RECT& c = layout.container;
        // The move itself draws nothing; the Invalidate after it requests one repaint at the new
        // place.
        container_->SetWindowPos(nullptr, c.left, c.top, c.right - c.left, c.bottom - c.top,
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        container_->Invalidate(TRUE);
    }
    ResetRect();
}

// RDW_UPDATENOW paints the container and its children before this returns, instead of waiting for
// a later WM_PAINT.
void TFriendPanel::RedrawContainer() {
    if (!ContainerHasWindow()) return;
    container_->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_UPDATENOW | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Asking for the group already open only shows the panel. Without a button or a container window,
// currentGroup_ keeps its value. Otherwise it is set before LayoutGroups, which reads it to find
// the open group.
int TFriendPanel::ExpandGroup(int groupId) {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    if (groupId == currentGroup_) {
        ShowPanel();
        return 0;
    }
    if (GroupButton(groupId) && ContainerHasWindow()) {
        currentGroup_ = groupId;
        LayoutGroups();
        RedrawContainer();
        // Posted, not sent: the container makes its list on a WM_FRD_CREATELIST that it posted to
        // itself during creation. Queued behind that, this message finds a list; sent directly on
        // the first opening, it would be dropped by ForwardToList.
        container_->PostMessage(WM_FRD_SHOWGROUP, static_cast<WPARAM>(groupId), 0);
    }
    ShowPanel();
    return 0;
}

// The layout is redone only when a button was added, but the list is told to update its classes
// either way. ShowPanel is needed because new buttons are created hidden.
void TFriendPanel::UpdateGroups() {
    if (!ContainerHasWindow()) return;
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    if (AddMissingGroups()) {
        if (!GroupButton(currentGroup_)) ExpandGroup(DM_GetDefaultGroup());
        LayoutGroups();
        RedrawContainer();
        ShowPanel();
    }
    container_->PostMessage(WM_FRD_UPDATECLASSES, 0, 0);
}

void TFriendPanel::SetDefaultGroupCounts(int total, int online) {
    veneer::TCtrl* button = GroupButton(DM_GetDefaultGroup());
    if (!button) return;
    veneer::TFont font = ButtonFont();
    button->SetText(list::DefaultGroupCaption(total, online).c_str(), &font);
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->Invalidate(FALSE);
}

void TFriendPanel::EnableGroups(int flag) {
    std::lock_guard<std::recursive_mutex> lock(groupsLock_);
    for (GroupEntry& e : groups_) e.button->Enable(flag);
}

// Also enables each button, so calling this lifts an earlier EnableGroups(0).
void TFriendPanel::ShowPanel() {
    {
        std::lock_guard<std::recursive_mutex> lock(groupsLock_);
        for (GroupEntry& e : groups_) {
            e.button->Visible(1);
            e.button->Enable(1);
        }
    }
    if (ContainerHasWindow()) container_->ShowWindow(SW_SHOW);
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->Invalidate(TRUE);
}

// currentGroup_ is kept, so a later ShowPanel brings back the same open group.
void TFriendPanel::HidePanel() {
    {
        std::lock_guard<std::recursive_mutex> lock(groupsLock_);
        for (GroupEntry& e : groups_) e.button->Visible(0);
    }
    if (ContainerHasWindow()) container_->ShowWindow(SW_HIDE);
}

// Hands the container the owner's composed picture and its own offset in it, so the right part
// shows through. With the container at screen (500, 300) and the owner's client origin at (480,
// 200), the offset is (20, 100).
void TFriendPanel::RepaintPanel() {
    if (!ContainerHasWindow() || !m_pOwner) return;
    CRect rc;
    container_->GetWindowRect(&rc);
    m_pOwner->ScreenToClient(&rc);
    container_->TTransParent(PaintAccess::Memory(m_pOwner), CPoint(rc.left, rc.top));
}

// Observers are detached before the objects are freed. DestroyWindow runs while the container
// object still exists, because its OnDestroy takes the list down.
void TFriendPanel::DestroyPanel() {
    {
        std::lock_guard<std::recursive_mutex> lock(groupsLock_);
        for (GroupEntry& e : groups_) e.button->Unadvise(this);
        groups_.clear();
    }
    if (container_) {
        container_->Unadvise(this);
        if (container_->GetSafeHwnd()) container_->DestroyWindow();
        container_.reset();
    }
}

// True means only that the message was queued for the container, which passes on just the messages
// named in its message map.
bool TFriendPanel::PostToList(UINT message, WPARAM wParam, LPARAM lParam) {
    return ContainerHasWindow() && container_->PostMessage(message, wParam, lParam);
}

// A direct call, so it can overtake commands that PostToList has queued but the list has not yet
// handled.
void TFriendPanel::SetFriendIcon(int friendId, const char* picture) {
    if (ContainerHasWindow()) container_->SetFriendIcon(friendId, picture);
}

void TFriendPanel::GetFriendStatus(int friendId) {
    if (ContainerHasWindow()) container_->FindFriendStatus(friendId);
}

void TFriendPanel::OnFriendNameChange(const char* value) {
    if (container_) container_->OnFriendNameChange(value);
}

// Answers 1 for every message, known or not. Counts are used here for the default group's caption
// and are not passed on to observers.
int TFriendPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
    case TMSG_FRD_RCLICK:
    case TMSG_FRD_DBLCLK:
    case TMSG_FRD_STATUS:
    case TMSG_FRD_FLASH:
    case TMSG_FRIEND_PROFILE:
        PostMsg(message, wParam, lParam);
        return 1;
    case TMSG_FRD_LOADED:
        PostMsg(message, wParam, lParam);
        EnableGroups(1);
        return 1;
    case TMSG_FRD_COUNTS:
        SetDefaultGroupCounts(static_cast<int>(wParam), static_cast<int>(lParam));
        return 1;
    case TMSG_CTRL_CLICK_: {
        std::lock_guard<std::recursive_mutex> lock(groupsLock_);
        // The click carries the button's address, which is only compared with the owned buttons;
        // one that matches none changes nothing.
        const auto* button = reinterpret_cast<veneer::TCtrl*>(lParam);
        for (const GroupEntry& e : groups_)
            if (e.button.get() == button) {
                ExpandGroup(list::AccordionTarget(Groups(), currentGroup_, e.groupId));
                return 1;
            }
        return 1;
    }
    default:
        (void)sender;
        return 1;
    }
}

int TFriendPanel::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    return veneer::TCtrl::OnTTimer(timerId, value1, value2);
}

}  // namespace palbook::listwnd

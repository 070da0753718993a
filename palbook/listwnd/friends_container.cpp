/*
 * Shows a tall list through a shorter window by moving the list's own window up and down inside
 * it. OnInitDialog posts a request that creates the list, and the panel's commands are then
 * reposted to it. Bar and wheel input goes through scroll_, which decides how far to move now and
 * what to hold back for a timer. When the list is rebuilt or a node is toggled, its height is set
 * again and the bar follows. position_ records the offset applied to the list, so code that moves
 * the list must update it too.
 */
#include "palbook/listwnd/friends_container.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "veneer/key_group.h"

namespace palbook::listwnd {

// A panel command reaches the list only if it has an entry here. Forward is a template because an
// ON_MESSAGE handler receives no message number, so each entry fixes its own.
BEGIN_MESSAGE_MAP(TDlgFrdsPnl, veneer::TDialog)
    ON_MESSAGE(WM_FRD_CREATELIST, OnCreateList)
    ON_MESSAGE(WM_FRD_SHOWGROUP, Forward<WM_FRD_SHOWGROUP>)
    ON_MESSAGE(WM_FRD_ADD, Forward<WM_FRD_ADD>)
    ON_MESSAGE(WM_FRD_DEL, Forward<WM_FRD_DEL>)
    ON_MESSAGE(WM_FRD_COME, Forward<WM_FRD_COME>)
    ON_MESSAGE(WM_FRD_GO, Forward<WM_FRD_GO>)
    ON_MESSAGE(WM_FRD_STATUS, Forward<WM_FRD_STATUS>)
    ON_MESSAGE(WM_FRD_OFFLINE, Forward<WM_FRD_OFFLINE>)
    ON_MESSAGE(WM_FRD_UPDATEINFO, Forward<WM_FRD_UPDATEINFO>)
    ON_MESSAGE(WM_FRD_UPDATECLASSES, Forward<WM_FRD_UPDATECLASSES>)
    ON_MESSAGE(WM_FRD_UPDATELIST, Forward<WM_FRD_UPDATELIST>)
    ON_MESSAGE(WM_FRD_VOCATION, Forward<WM_FRD_VOCATION>)
    ON_MESSAGE(WM_FRD_REBUILT, OnRebuilt)
    ON_MESSAGE(WM_FRD_NODETOGGLED, OnToggled)
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgFrdsPnl::TDlgFrdsPnl(CWnd* parent) : veneer::TDialog(IDD_DLG_FRDSPNL, parent) {}

// Covers a container whose OnDestroy never ran; after OnDestroy both steps find nothing to do.
TDlgFrdsPnl::~TDlgFrdsPnl() {
    if (flushTimer_) KillTTimer(flushTimer_);
    DestroyList();
}

BOOL TDlgFrdsPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    bar_.SubclassDlgItem(IDC_FRDSPNL_SCROLL, this);
    // The list is made once this window is complete.
    PostMessage(WM_FRD_CREATELIST, 0, 0);
    return TRUE;
}

LRESULT TDlgFrdsPnl::OnCreateList(WPARAM, LPARAM) {
    CreateList();
    return 0;
}

// Does nothing if a list exists. A failed Create resets list_ to null, so later commands are
// dropped by the null tests.
void TDlgFrdsPnl::CreateList() {
    if (list_) return;
    list_ = std::make_unique<TDlgFrdList>(this);
    list_->Advise(this);
    tagTDLG_TYPE type;
    type.child = 1;
    list_->SetType(&type);
    if (!list_->Create(IDD_DLG_FRDLIST, this)) {
        list_->Unadvise(this);
        list_.reset();
        return;
    }
    CRect client;
    GetClientRect(&client);
    list_->MoveWindow(&client, TRUE);
    list_->UpdateWindow();
    list_->SetTransParent(1);
    ApplyTransparency();
    list_->ShowWindow(SW_SHOW);
}

// Detaching first keeps notifications sent during the teardown from coming back here. The window
// goes before the object that serves it.
void TDlgFrdsPnl::DestroyList() {
    if (!list_) return;
    list_->Unadvise(this);
    if (list_->GetSafeHwnd()) list_->DestroyWindow();
    list_.reset();
}

// With no list window the command is lost, not kept for later; the 0 returned is the only sign.
LRESULT TDlgFrdsPnl::ForwardToList(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!list_ || !list_->GetSafeHwnd()) return 0;
    return list_->PostMessage(message, wParam, lParam);
}

int TDlgFrdsPnl::SetFriendIcon(int friendId, const char* path) {
    return list_ && list_->GetSafeHwnd() ? list_->SetFriendIcon(friendId, path) : 0;
}

int TDlgFrdsPnl::FindFriendStatus(int friendId) {
    return list_ && list_->GetSafeHwnd() ? list_->FindFriendStatus(friendId) : 0;
}

void TDlgFrdsPnl::OnFriendNameChange(const char* text) {
    if (list_) list_->OnFriendNameChange(text);
}

// The offset is the list's place in this window, so it changes with scrolling: a list moved up by
// 40 pixels gets a y of -40.
void TDlgFrdsPnl::ApplyTransparency() {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect rc;
    list_->GetWindowRect(&rc);
    ScreenToClient(&rc);
    list_->TTransParent(&m_dcMem, CPoint(rc.left, rc.top));
}

// Updates the bar, position_ and the scroll model, but does not move the list; callers that change
// the position move it themselves. With 500 pixels of content in a 300 pixel view, nMax is 499 and
// nPage 300, so the bar is shown and can reach position 200.
void TDlgFrdsPnl::UpdateScrollInfo(int position) {
    const int content = list_ ? list_->GetContentHeight() : 0;
    CRect client;
    GetClientRect(&client);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = content - 1;
    info.nPage = static_cast<UINT>(client.Height());
    info.nPos = position;
    if (bar_.GetSafeHwnd()) {
        bar_.SetScrollInfo(&info, TRUE);
        // The cast keeps the comparison signed. An empty list has nMax -1, which as an unsigned
        // number would exceed any page and show the bar.
        bar_.ShowWindow(static_cast<int>(info.nPage) < info.nMax ? SW_SHOW : SW_HIDE);
    }
    page_ = client.Height();
    position_ = position;
    scroll_.SetRange(content, page_);
    scroll_.Reset(position);
    Invalidate(TRUE);
}

// A positive delta moves the list up: top -40 with delta 16 becomes -56. position_ is left to the
// caller, and a delta of 0 only asks for a repaint.
void TDlgFrdsPnl::ScrollListBy(int delta) {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect rc;
    list_->GetWindowRect(&rc);
    ScreenToClient(&rc);
    list_->SetWindowPos(nullptr, rc.left, rc.top - delta, rc.Width(), rc.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Invalidate(TRUE);
}

// For a 300 pixel view at position 100, a row at 600 to 640 in the list lies at 500 to 540 here.
// The least scroll that shows it is 240, giving position 340.
void TDlgFrdsPnl::ShowListPart(const CRect& inList) {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect shown = inList;
    list_->ClientToScreen(&shown);
    ScreenToClient(&shown);
    CRect client;
    GetClientRect(&client);
    const int delta = veneer::ScrollToReach(shown.top, shown.bottom, client.top, client.bottom);
    if (delta == 0) return;
    ScrollListBy(delta);
    UpdateScrollInfo(position_ + delta);
}

// The bar keeps its width at the right edge, and that width is taken from the list even while the
// bar is hidden. The list keeps its top and height, so the scroll offset survives.
void TDlgFrdsPnl::PlaceChildren() {
    CRect client;
    GetClientRect(&client);
    int barWidth = 0;
    if (bar_.GetSafeHwnd()) {
        CRect bar;
        bar_.GetWindowRect(&bar);
        barWidth = bar.Width();
        bar_.MoveWindow(client.right - barWidth, 0, barWidth, client.Height(), TRUE);
    }
    if (list_ && list_->GetSafeHwnd()) {
        CRect rc;
        list_->GetWindowRect(&rc);
        ScreenToClient(&rc);
        // Without the lower limit, a client area 12 pixels wide with a 17 pixel bar would give the
        // list a width of -5.
        list_->MoveWindow(rc.left, rc.top, std::max(client.Width() - barWidth, 0), rc.Height(), TRUE);
    }
}

// Returns to the top. The new height must be set before PlaceChildren, which keeps whatever height
// it finds.
void TDlgFrdsPnl::OnListRebuilt() {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect rc;
    list_->GetWindowRect(&rc);
    list_->MoveWindow(0, 0, rc.Width(), list_->GetContentHeight(), TRUE);
    PlaceChildren();
    ScrollListBy(0);
    UpdateScrollInfo(0);
}

void TDlgFrdsPnl::OnNodeToggled(TFriendNode* node) {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect rc;
    list_->GetWindowRect(&rc);
    const int content = list_->GetContentHeight();
    // Moving the list back to the top first makes the ScrollListBy(p) below an absolute move: p
    // 120 puts its top at -120.
    list_->MoveWindow(0, 0, rc.Width(), content, TRUE);
    CRect client;
    GetClientRect(&client);
    const int p = list::PositionAfterToggle(position_, content, client.Height(), node ? node->GetRect().top : -1);
    ScrollListBy(p);
    UpdateScrollInfo(p);
}

LRESULT TDlgFrdsPnl::OnRebuilt(WPARAM, LPARAM) {
    OnListRebuilt();
    return 0;
}

LRESULT TDlgFrdsPnl::OnToggled(WPARAM, LPARAM lParam) {
    OnNodeToggled(reinterpret_cast<TFriendNode*>(lParam));
    return 0;
}

// The bar moves at once, while the list moves only by the delta released so far. position_
// therefore follows Applied, not the bar.
void TDlgFrdsPnl::ApplyScroll(int delta) {
    if (bar_.GetSafeHwnd()) bar_.SetScrollPos(scroll_.BarPosition(), TRUE);
    if (delta) ScrollListBy(delta);
    position_ = scroll_.Applied();
    // A held-back move is applied by the timer at the latest, so list and bar agree.
    if (scroll_.HasPending() && !flushTimer_) flushTimer_ = SetTTimer(kScrollFlushMs, 0, 0);
}

void TDlgFrdsPnl::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    ApplyScroll(scroll_.OnScroll(static_cast<int>(code), static_cast<int>(pos), platform::NowMs()));
    if (bar_.GetSafeHwnd()) bar_.SetFocus();
    SetFocus();
    Default();
}

BOOL TDlgFrdsPnl::OnMouseWheel(UINT, short delta, CPoint point) {
    CRect window;
    GetWindowRect(&window);
    // A wheel message gives the pointer in screen coordinates, hence the test against the window
    // rectangle and not the client one.
    if (!window.PtInRect(point) || delta == 0) return static_cast<BOOL>(Default());
    // A notch moves one friend's row: three notches three rows. The scroll bar's line step (16
    // pixels) moved the rows by fractions, two and a half of them for three notches.
    ApplyScroll(scroll_.OnWheel(delta, platform::NowMs(), list::kFriendRowHeight));
    return TRUE;
}

int TDlgFrdsPnl::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // An id of 0 means no timer is running, so it must not match flushTimer_ when that is 0 as
    // well.
    if (timerId && timerId == flushTimer_) {
        KillTTimer(flushTimer_);
        // Cleared before ApplyScroll, which starts a new timer only when none is recorded and a
        // move is still pending.
        flushTimer_ = 0;
        ApplyScroll(scroll_.Flush(platform::NowMs()));
        return 1;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

// Can run while the dialog is still being created; the two calls test for the bar and the list
// themselves.
void TDlgFrdsPnl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    PlaceChildren();
    UpdateScrollInfo(position_);
}

// ScrollListBy moves the list without refreshing its background, so the picture and the current
// offset are handed over again after each paint.
void TDlgFrdsPnl::OnPaint() {
    veneer::TDialog::OnPaint();
    ApplyTransparency();
}

// Zeroing the id keeps the destructor from killing the timer a second time.
void TDlgFrdsPnl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    if (flushTimer_) KillTTimer(flushTimer_);
    flushTimer_ = 0;
    DestroyList();
}

int TDlgFrdsPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // sender is an untyped pointer, so the list is converted to the same base class before
    // comparing; with several bases the addresses could differ.
    if (list_ && sender == static_cast<corekit::TObject*>(list_.get())) {
        switch (message) {
        case WM_FRD_REBUILT:
        case WM_FRD_NODETOGGLED:
            // Posted to this window, so the list is resized after its notifying call has returned,
            // not in the middle of it.
            PostMessage(message, wParam, lParam);
            return 1;
        case TMSG_FRD_RCLICK:
        case TMSG_FRD_DBLCLK:
        case TMSG_FRD_STATUS:
        case TMSG_FRD_COUNTS:
        case TMSG_FRD_FLASH:
        case TMSG_FRD_LOADED:
        case TMSG_FRIEND_PROFILE:
            PostMsg(message, wParam, lParam);
            return 1;
        default:
            return 1;
        }
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

}  // namespace palbook::listwnd

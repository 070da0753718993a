/*
 * Stacks group sections in one scrolling pane and shares a single hover card among them. What the
 * sections report arrives in OnMessage, which posts it on as the pane's own window messages, so
 * the work is done from the message loop and not inside the section's call. Layout places the
 * whole stack from yOffset_, which is zero at the top and goes negative as the list scrolls, while
 * scroll_ and the bar hold the same distance as a positive number. Whoever changes one of the
 * three has to bring the others along. Sections are stopped, and their loader threads joined,
 * before their windows are destroyed.
 */
#include "palbook/history/contact_picker.h"

#include <algorithm>
#include <utility>

#include "interfaces/wirelink/im.h"
#include "palbook/dialogs/user_card.h"
#include "platform/base/clock.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/input.h"
#include "platform/ui/winpos.h"
#include "veneer/dialog_template.h"
#include "veneer/key_group.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook::history {

namespace {

// Adapts the card dialog to HoverCard. Apart from HasWindow, the methods use card_ without a test,
// so the pane asks HasWindow before each of them.
class UserCard : public HoverCard {
public:
    explicit UserCard(std::unique_ptr<palbook::TDlgUserCard> card) : card_(std::move(card)) {}
    bool HasWindow() const override { return card_ && card_->GetSafeHwnd(); }
    int Fill(int friendId) override {
        card_->Fill(friendId);
        return 1;
    }
    // The zero size is ignored because of SWP_NOSIZE, and SWP_NOACTIVATE leaves the focus where it
    // is.
    void MoveTo(int x, int y) override {
        card_->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void Show(bool show) override {
        if (show) card_->ShowWindow(SW_SHOW);
        else card_->HideWnd();
    }
    bool IsVisible() const override { return card_->IsWindowVisible(); }
    bool IsPointerOn() const override { return card_->IsHovered(); }
    void ChangeBkgnd() override { card_->ChangeBkgnd(); }

private:
    std::unique_ptr<palbook::TDlgUserCard> card_;
};

}  // namespace

std::unique_ptr<HoverCard> MakeUserCard(CWnd* parent, corekit::TObject* observer) {
    auto card = palbook::TDlgUserCard::Make(parent, observer);
    if (!card) return nullptr;
    return std::make_unique<UserCard>(std::move(card));
}

// Both templates go in together because AddSection creates its windows from the section's one. The
// bar sits flush with the right edge, 104 + 9 = 113, until Layout places it in pixels.
void RegisterPaneTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 113, 320);
    platform::ui::DialogItem bar;
    bar.id = IDC_FRD_SCROLL;
    bar.className = "SCROLLBAR";
    bar.style = WS_CHILD | SBS_VERT;
    bar.x = 104, bar.y = 0, bar.cx = 9, bar.cy = 320;
    t.items.push_back(bar);
    platform::ui::RegisterDialogTemplate(IDD_DLG_FRD, t, module);
    RegisterSectionTemplate(module);
}

TDlgFrd::TDlgFrd(CWnd* parent, CardFactory cards)
    : veneer::TDialog(IDD_DLG_FRD, parent), cards_(cards ? std::move(cards) : CardFactory(&MakeUserCard)) {}

// ClosePane comes first, while the window can still take the clearing message. DestroyWindow then
// sends WM_DESTROY, whose own ClearSections finds the map empty.
TDlgFrd::~TDlgFrd() {
    ClosePane();
    if (GetSafeHwnd()) DestroyWindow();
}

void TDlgFrd::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FRD_SCROLL, bar_);
}

BOOL TDlgFrd::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    int initGroup = -1;
    if (!TGetInt("initgroupid", &initGroup)) initGroup = -1;
    // Only the default group is added from here. Posting leaves the creation of its section until
    // after this initialisation has returned.
    if (initGroup == DM_GetDefaultGroup()) PostMessage(WM_GROUPS_ADD, static_cast<WPARAM>(initGroup), 0);
    Invalidate(FALSE);
    CreateCard();
    cursorTimer_ = SetTTimer(kCursorTimerMs, 0, 0);
    return TRUE;
}

// The zeroed buffer makes the name empty when nothing is written to it. An empty name is how the
// pane recognises the default group.
std::string TDlgFrd::RawName(int groupId) {
    char raw[1024] = {};
    DM_GetGroupName(raw, sizeof raw, groupId);
    return raw;
}

TDlgGroup* TDlgFrd::Section(int groupId) {
    auto found = sections_.find(groupId);
    return found == sections_.end() ? nullptr : found->second.get();
}

// The order matters: the section reads "groupid" in its OnInitDialog, so the value must be set
// before Create. A section whose window can't be created is destroyed on return and does not enter
// the map; a group already present is left alone.
void TDlgFrd::AddSection(int groupId) {
    if (sections_.count(groupId)) return;
    auto section = std::make_unique<TDlgGroup>(this);
    section->SetTransParent(1);
    static_cast<corekit::TObject*>(section.get())->Advise(this);
    section->TSetInt("groupid", groupId);
    section->SetPane(this);
    tagTDLG_TYPE type{};
    type.child = 1;
    section->SetType(&type);
    if (!section->Create(IDD_DLG_GROUP, this)) return;
    section->ShowWindow(SW_SHOW);
    section->UpdateWindow();
    sections_[groupId] = std::move(section);
}

// Unadvise comes first so that a section being taken down reports nothing more to the pane.
// StopSection then waits for the loader, which posts to the section's window, and only after that
// does the window go.
void TDlgFrd::ClearSections() {
    for (auto it = sections_.begin(); it != sections_.end();) {
        TDlgGroup* section = it->second.get();
        static_cast<corekit::TObject*>(section)->Unadvise(this);
        section->SignalStop();
        section->StopSection();
        section->DestroyWindow();
        it = sections_.erase(it);
    }
}

// Mode 1 is open and mode 2 closed. Opening a named group closes the other named ones: with A and
// B in the pane, opening B sets A to mode 2. The default group has an empty name, so it neither
// closes others nor is closed by them.
void TDlgFrd::Expand(int groupId) {
    TDlgGroup* opened = Section(groupId);
    if (!opened) return;
    opened->SetMode(1);
    opened->UpdatePageButtons();
    const std::string name = RawName(groupId);
    if (!name.empty())
        for (auto& [id, section] : sections_) {
            if (id == groupId) continue;
            const std::string other = RawName(id);
            if (other.empty() || other == name) continue;
            section->SetMode(2);
            section->UpdatePageButtons();
        }
    Layout();
}

void TDlgFrd::Collapse(int groupId) {
    if (TDlgGroup* section = Section(groupId)) {
        section->SetMode(2);
        section->UpdatePageButtons();
    }
    Layout();
}

// Takes one queued request for each WM_GROUPS_PAGE and remembers who asked, for OnClassPage to
// match the answer. The page number becomes a member offset: page 2 passes 2 * kPageMembers.
void TDlgFrd::PageRequest() {
    if (pages_.empty()) return;
    const tagGROUP_PAGE page = pages_.front();
    pages_.pop_front();
    lastClass_ = page.classId;
    lastGroup_ = page.groupId;
    CMD_GetVocationUp(page.classId, page.page * kPageMembers, kPageMembers, 1);
}

// Only the class asked for last is accepted; -1 means that no page was requested yet. The section
// may have gone in the meantime, hence the test.
void TDlgFrd::OnClassPage(int classId) {
    if (classId != lastClass_ || lastClass_ < 0) return;
    if (TDlgGroup* section = Section(lastGroup_)) section->LoadPage();
}

void TDlgFrd::Layout() {
    if (!GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    int s = 0;
    if (bar_.GetSafeHwnd()) {
        CRect barRect;
        bar_.GetClientRect(&barRect);
        // A bar without a width yet falls back to the system's scroll bar width.
        s = barRect.Width() > 0 ? barRect.Width() : GetSystemMetrics(SM_CXVSCROLL);
    }
    pageHeight_ = h;
    HDWP defer = ::BeginDeferWindowPos(static_cast<int>(sections_.size()));
    int used = 0;
    TDlgGroup* first = nullptr;
    // The default group goes on top whatever its id; the others follow in the map's order, by
    // ascending group id.
    for (auto& [id, section] : sections_)
        if (RawName(id).empty()) {
            first = section.get();
            break;
        }
    if (first) {
        used = first->GetMode() == 2 ? kSectionTop : first->GetHeight();
        defer = ::DeferWindowPos(defer, first->m_hWnd, nullptr, 0, yOffset_, w - s, used, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (auto& [id, section] : sections_) {
        if (section.get() == first || RawName(id).empty()) continue;
        int height = kSectionTop;
        if (section->GetMode() == 2) {
            section->SetDotNormal();
        } else {
            height = section->GetHeight();
            section->SetDotClicked();
        }
        defer = ::DeferWindowPos(defer, section->m_hWnd, nullptr, 0, yOffset_ + used, w - s, height,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
        used += height;
    }
    ::EndDeferWindowPos(defer);
    if (bar_.GetSafeHwnd()) {
        bar_.MoveWindow(w - s, 0, s, h);
        // The range is inclusive, so its end is used - 1. With used 500 and h 300 the range is 0
        // to 499 and the last reachable position is 499 - 300 + 1 = 200, which shows the final 300
        // pixels.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, used > 0 ? used - 1 : 0,
                        static_cast<UINT>(h), -yOffset_, 0};
        bar_.SetScrollInfo(&info);
        bar_.ShowWindow(used - 1 > h ? SW_SHOW : SW_HIDE);
    }
    scroll_.SetRange(used, h);
    scroll_.Reset(-yOffset_);
    Invalidate(FALSE);
}

void TDlgFrd::ShowPart(veneer::TCtrl* ctrl) {
    veneer::TDialog* owner = ctrl ? ctrl->GetParent() : nullptr;
    if (!owner || !owner->GetSafeHwnd() || !GetSafeHwnd()) return;
    // The control's rectangle is relative to its section, so it goes through screen coordinates to
    // reach those of the pane.
    CRect shown = ctrl->GetRect();
    owner->ClientToScreen(&shown);
    ScreenToClient(&shown);
    CRect client;
    GetClientRect(&client);
    const int by = veneer::ScrollToReach(shown.top, shown.bottom, client.top, client.bottom);
    if (by == 0) return;
    MoveSections(by);
    scroll_.Reset(-yOffset_);
    if (bar_.GetSafeHwnd()) bar_.SetScrollPos(scroll_.BarPosition());
}

void TDlgFrd::Scrolled(int moveBy) {
    // The bar is set even when nothing moves, so the thumb agrees with scroll_ while a move is
    // held back.
    if (bar_.GetSafeHwnd()) bar_.SetScrollPos(scroll_.BarPosition());
    if (moveBy) MoveSections(moveBy);
}

// A positive distance moves the sections up: from yOffset_ -20, moving by 30 gives -50. It leaves
// scroll_ alone, so a caller that did not get the distance from scroll_ must reset it, as ShowPart
// does.
void TDlgFrd::MoveSections(int by) {
    HDWP defer = ::BeginDeferWindowPos(static_cast<int>(sections_.size()));
    for (auto& [id, section] : sections_) {
        CRect rc;
        section->GetWindowRect(&rc);
        ScreenToClient(&rc);
        InvalidateRect(&rc, TRUE);
        defer = ::DeferWindowPos(defer, section->m_hWnd, nullptr, rc.left, rc.top - by, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::EndDeferWindowPos(defer);
    yOffset_ -= by;
}

void TDlgFrd::CreateCard() {
    if (card_ || !cards_) return;
    card_ = cards_(GetParent(), this);
}

void TDlgFrd::DestroyCard() { card_.reset(); }

int TDlgFrd::FillCard(int friendId) { return card_ && card_->HasWindow() ? card_->Fill(friendId) : 0; }

// Command 5 moves the card before showing it, so it does not appear at its old place; 0 hides it
// and other commands do nothing. A missing card is accepted, which StopSection relies on when
// ClosePane has already destroyed it.
int TDlgFrd::ShowCard(int command, int x, int y) {
    if (!card_ || !card_->HasWindow()) return 1;
    if (command == 5) {
        card_->MoveTo(x, y);
        card_->Show(true);
    } else if (command == 0) {
        card_->Show(false);
    }
    return 1;
}

bool TDlgFrd::IsCardVisible() const { return card_ && card_->HasWindow() && card_->IsVisible(); }
bool TDlgFrd::IsPointerOnCard() const { return card_ && card_->HasWindow() && card_->IsPointerOn(); }

int TDlgFrd::ClosePane() {
    if (!GetSafeHwnd()) return 0;
    DestroyCard();
    // Sent, not posted: the sections are gone when ClosePane returns.
    SendMessage(WM_GROUPS_CLEAR, 0, 0);
    return 1;
}

int TDlgFrd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    switch (message) {
    case TMSG_GROUP_FRIEND_CLICK:
        // TObject is a virtual base and may lie at another address than the pane, so the pointer
        // is converted before it becomes an LPARAM.
        PostMsg(TMSG_GROUP_FRIEND_CLICK, wParam, reinterpret_cast<LPARAM>(static_cast<corekit::TObject*>(this)));
        break;
    case TMSG_GROUP_PAGE: {
        // The record stays with this message: the pane keeps a copy and frees it here.
        auto* page = reinterpret_cast<tagGROUP_PAGE*>(wParam);
        if (page) {
            pages_.push_back(*page);
            delete page;
            // Each queue entry belongs to one WM_GROUPS_PAGE. If the post fails the entry is taken
            // back, or a later message would serve the wrong request.
            if (!PostMessage(WM_GROUPS_PAGE, 0, lParam)) pages_.pop_back();
        }
        break;
    }
    case TMSG_GROUP_COLLAPSE: PostMessage(WM_GROUPS_COLLAPSE, 0, lParam); break;
    case TMSG_GROUP_EXPAND: PostMessage(WM_GROUPS_EXPAND, 0, lParam); break;
    default: break;
    }
    return 1;
}

int TDlgFrd::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId && timerId == cursorTimer_) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        if (bar_.GetSafeHwnd() && bar_.IsWindowVisible()) {
            CRect barRect;
            bar_.GetWindowRect(&barRect);
            if (barRect.PtInRect(cursor)) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        }
        // A move the 100 ms rule held back is applied now.
        Scrolled(scroll_.Flush(platform::NowMs()));
        return 1;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

void TDlgFrd::PaintSectionsOverBackground() {
    {
        // The lock covers the use of m_dcMem and ends before the bar's UpdateWindow, which paints
        // at once.
        CSingleLock lock(&m_csPaint, TRUE);
        for (auto& [id, section] : sections_) {
            if (!section->GetSafeHwnd()) continue;
            CRect placed;
            section->GetWindowRect(&placed);
            ScreenToClient(&placed);
            section->TTransParent(&m_dcMem, placed.TopLeft());
        }
    }
    if (bar_.GetSafeHwnd()) bar_.UpdateWindow();
}

void TDlgFrd::OnBkgndChange() {
    if (card_ && card_->HasWindow()) card_->ChangeBkgnd();
}

// The group id travels in wParam for WM_GROUPS_ADD but in lParam for expanding and collapsing, as
// the sections' notices carry it there.
LRESULT TDlgFrd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GROUPS_ADD: AddSection(static_cast<int>(wParam)); return 0;
    case WM_GROUPS_CLEAR: ClearSections(); return 0;
    case WM_GROUPS_EXPAND: Expand(static_cast<int>(lParam)); return 0;
    case WM_GROUPS_COLLAPSE: Collapse(static_cast<int>(lParam)); return 0;
    case WM_GROUPS_PAGE: PageRequest(); return 1;
    case WM_SIZE: {
        if (wParam != SIZE_MINIMIZED) Layout();
        break;
    }
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == bar_.GetSafeHwnd()) {
            Scrolled(scroll_.OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), platform::NowMs()));
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        CRect window;
        GetWindowRect(&window);
        // Wheel coordinates are screen coordinates and can be negative on a monitor left of or
        // above the primary one, hence the signed casts. A turn outside the pane goes on to the
        // base class.
        const CPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        const int delta = static_cast<short>(HIWORD(wParam));
        if (!window.PtInRect(at) || delta == 0) break;
        Scrolled(scroll_.OnWheel(delta, platform::NowMs()));
        return 0;
    }
    case WM_PAINT:
        PaintSectionsOverBackground();
        break;
    case WM_DESTROY:
        // The viewer's key group calls back into the pane.
        veneer::EndKeyGroup(this);
        if (cursorTimer_) KillTTimer(cursorTimer_);
        cursorTimer_ = 0;
        // Covers a window destroyed without ClosePane; the loaders must end while their section
        // windows still exist.
        ClearSections();
        break;
    default: break;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

}  // namespace palbook::history

/*
 * Shows one friend group as a header line with member rows, read by a loader thread and drawn by
 * the window's thread. The loader leaves its name, caption and rows in members guarded by lock_
 * and posts a window message for each; the window's handlers take them out under the same lock and
 * alone touch the controls. The default group, known by its empty name, loads at once, while a
 * named one waits for a press on its header. Opening and closing are only requested here: the pane
 * answers by setting the mode and laying out the stack. To end a section, call SignalStop, then
 * StopSection, then destroy the window.
 */
#include "palbook/history/group_section.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palbook/history/contact_picker.h"
#include "platform/base/thread.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook::history {

namespace {

constexpr COLORREF kCaptionColour = 0x101010;
constexpr COLORREF kRowColour = 0x232323;
constexpr int kHeaderRight = 144;
constexpr int kCardWidth = 250;

// The first member count any section's header saw, for a default group that reads 0: the signed-in
// user's, as another account signed in to the same process has friends of its own.
std::mutex firstCountLock;
// -1 means no count taken yet, so a first count of 0 is kept too. Both values are guarded by
// firstCountLock, as the sections' loaders run side by side.
int firstCount = -1;
int firstCountUser = 0;

// One pointer position shared by every section of the process.
CPoint lastPointer(-1, -1);

std::string GroupNameOf(int groupId) {
    char raw[1024] = {};
    DM_GetGroupName(raw, sizeof raw, groupId);
    return raw;
}

}  // namespace

// The template has no items: the dot, caption and spinner are made in OnInitDialog, and the page
// buttons in OnNamed once the group is known to have a name.
void RegisterSectionTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 100, 20);
    platform::ui::RegisterDialogTemplate(IDD_DLG_GROUP, t, module);
}

TDlgGroup::TDlgGroup(CWnd* parent) : veneer::TDialog(IDD_DLG_GROUP, parent) {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof folder);
    folder_ = folder;
    char theme[1024] = {};
    GetTheme(theme, sizeof theme);
    theme_ = theme;
}

// The loader works on this object's members, so it must have ended before they are destroyed.
// After an earlier StopSection the thread handle is null and nothing is waited for.
TDlgGroup::~TDlgGroup() {
    SignalStop();
    StopSection();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgGroup::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The pane has to store "groupid" before it creates the window; the loader started below reads
    // its group from here.
    TGetInt("groupid", &groupId_);
    veneer::TStrFormat format{4100, 0, 3};
    veneer::TFont font = veneer::SongFont(9, kCaptionColour);
    dot_.Create(CRect(0, 2, 15, 17), this, veneer::TCTRL_PASSIVE);
    dot_.SetImage(veneer::SkinPicturePath("list_dot_normal.png", theme_.c_str()), veneer::TIMG_ICON, 0);
    caption_ctrl_.Create(CRect(16, 2, kHeaderRight, 22), this, veneer::TCTRL_PASSIVE);
    caption_ctrl_.SetText("组 [0/0]", &font, &format);
    waiting_.Create(CRect(124, 4, 141, 20), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm(veneer::SkinPicturePath("anm_waiting_16_16", theme_.c_str()), veneer::TWaiting::kFrames);
    waiting_.SelectFont(&font);
    waiting_.SelectStrFormat(&format);
    waiting_.Stop();
    // Started last, when the controls that its messages will change exist.
    StartLoader();
    return TRUE;
}

// ---- loader thread ----

void TDlgGroup::StartLoader() {
    // The pointer is converted to TWorkerOwner before it passes through void*, because a base may
    // lie at another address than the section.
    thread_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &threadId_);
    if (!thread_) {
        // With a zero id ToLoader drops its requests, so a section without a loader stays empty.
        threadId_ = 0;
        return;
    }
    while (!PostThreadMessage(threadId_, WM_USER, 0, 0)) Sleep(1);
    // Posting to a thread fails until it has a message queue. The loop above retries a harmless
    // message until one is accepted, so this first request is not lost.
    ToLoader(TM_GROUP_INIT);
}

void TDlgGroup::ToLoader(UINT message, WPARAM wParam) {
    if (threadId_) PostThreadMessage(threadId_, message, wParam, 0);
}

bool TDlgGroup::Stopping() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
}

// Runs on the loader thread, so the window is reached only by posting. The name is announced
// before the header and the rows, since OnNamed decides from it whether the section gets page
// buttons or a running spinner.
void TDlgGroup::OnWorkflowStep(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case TM_GROUP_INIT: {
        const std::string raw = GroupNameOf(groupId_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            rawName_ = raw;
        }
        ::PostMessage(m_hWnd, WM_GROUP_NAMED, 0, 0);
        OnWorkflowStep(TM_GROUP_HEADER, 0, 0);
        if (raw.empty()) Load(false);
        break;
    }
    // LoadPage sends 2 to ask for the class page; PressHeader sends 0 for the group itself.
    case TM_GROUP_LOAD: Load(wParam == 2); break;
    case TM_GROUP_HEADER: BuildHeader(); break;
    default: break;
    }
}

// Reads the members one by one without holding the lock and takes it just to hand over each
// finished row. While busy_ is set, presses on the header are ignored. A load stopped on its way
// still posts WM_GROUP_LOADED, with 1, but one stopped before it began posts nothing.
void TDlgGroup::Load(bool page) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
        busy_ = true;
    }
    std::set<int> members;
    DM_GetFriendsInGroup(members, page ? ClassOfGroup(groupId_) : groupId_);
    bool stopped = false;
    const int self = DM_GetSelfID();
    // The stop is looked at before each member, so a removed section ends its load at the next
    // one; the members are read at once, not at ten a second, so the section opens as soon as
    // the viewer does instead of after seconds of a closed header and a spinner.
    for (int id : members) {
        if (Stopping()) {
            stopped = true;
            break;
        }
        SectionRow row;
        row.friendId = id;
        char company[1024] = {}, name[1024] = {}, logo[1024] = {};
        DM_GetFriendCompanyname(company, sizeof company, id);
        DM_GetFriendRealname(name, sizeof name, id);
        row.caption = RowCaption(company, name, id);
        if (GetFriendLogo(self, id, logo, sizeof logo)) row.icon = logo;
        row.sortValue = SortValueOf(company);
        row.online = DM_IsFriendOnline(id) != 0;
        row.status = row.online ? 0 : 3;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Kept by friend id, so a member read again replaces its status and is counted once in
            // the header.
            memberStatus_[id] = row.status;
            ready_.push_back(std::move(row));
        }
        ::PostMessage(m_hWnd, WM_GROUP_ROWS, 0, 0);
    }
    // The first header was built before any status was known; this one has the online count of the
    // members just read.
    if (!stopped) BuildHeader();
    {
        std::lock_guard<std::mutex> guard(lock_);
        busy_ = false;
    }
    ::PostMessage(m_hWnd, WM_GROUP_LOADED, stopped ? 1 : 0, 0);
}

// The total comes from the group itself, even after a class page was loaded, while the online
// count covers the members read so far. The process-wide lock is released before the section's own
// is taken, so the two are not held together.
void TDlgGroup::BuildHeader() {
    const std::string raw = GroupNameOf(groupId_);
    std::set<int> members;
    DM_GetFriendsInGroup(members, groupId_);
    int fallback = 0;
    {
        std::lock_guard<std::mutex> guard(firstCountLock);
        // After a change of the signed-in user the old count no longer applies and the next
        // section to come here sets a new one.
        if (const int self = DM_GetSelfID(); self != firstCountUser) {
            firstCount = -1;
            firstCountUser = self;
        }
        if (firstCount < 0) firstCount = static_cast<int>(members.size());
        fallback = firstCount;
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int> statuses;
    for (const auto& [id, status] : memberStatus_) statuses.push_back(status);
    const SectionHeader header = HeaderOf(raw, static_cast<int>(members.size()), OnlineCount(statuses), fallback);
    caption_ = header.caption;
    total_ = header.total;
    ::PostMessage(m_hWnd, WM_GROUP_CAPTION, 0, 0);
}

// ---- UI thread ----

bool TDlgGroup::Busy() const {
    std::lock_guard<std::mutex> guard(lock_);
    return busy_;
}

// The default group is already loading by now, hence the spinner. A named group gets its page
// buttons, hidden until UpdatePageButtons finds it open.
void TDlgGroup::OnNamed() {
    std::string raw;
    {
        std::lock_guard<std::mutex> guard(lock_);
        raw = rawName_;
    }
    defaultGroup_ = raw.empty();
    if (defaultGroup_) {
        waiting_.Start(5);
    } else {
        CRect rc;
        GetClientRect(&rc);
        prev_.Create(CRect(rc.right - 56, 0, rc.right - 32, 22), this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(prev_, "icon_prev", theme_.c_str());
        next_.Create(CRect(rc.right - 28, 0, rc.right - 4, 22), this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(next_, "icon_next", theme_.c_str());
        prev_.Visible(0);
        next_.Visible(0);
    }
    Repaint();
}

void TDlgGroup::OnRows() {
    std::deque<SectionRow> ready;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Swapping empties the queue in one short step, so the loader is not held up while
        // controls are made. One call may take several rows, and the messages posted for them then
        // find nothing left.
        ready.swap(ready_);
    }
    veneer::TStrFormat format{4100, 0, 3};
    veneer::TFont font = veneer::SongFont(9, kRowColour);
    const std::string wolf = folder_ + "/skins/user/wolf.png";
    for (SectionRow& r : ready) {
        auto found = rows_.find(r.friendId);
        if (found != rows_.end()) {
            // Seen offline before and online now: it moves to the online rows.
            tagGROUP_ROW* rec = found->second.get();
            // A friend who already has a row keeps it; the one change taken over is from offline
            // to online. The entry is looked up by its record, as friends of the same company
            // share a sort value.
            if (r.online && !rec->online) {
                for (auto it = offline_.begin(); it != offline_.end(); ++it)
                    if (it->second == rec) {
                        offline_.erase(it);
                        break;
                    }
                online_.emplace(rec->sortValue, rec);
                rec->online = true;
                rec->status = 0;
                rec->row->TransIcon(255);
            }
            continue;
        }
        auto rec = std::make_unique<tagGROUP_ROW>();
        rec->friendId = r.friendId;
        rec->sortValue = r.sortValue;
        rec->online = r.online;
        rec->status = r.status;
        rec->row = std::make_unique<Placed<veneer::TCtrl>>();
        // A provisional place below the rows made so far; OnLoaded gives the final order. If
        // Create fails the record is dropped before it is counted, so no gap is left.
        const int k = static_cast<int>(rows_.size());
        if (!rec->row->Create(CRect(0, kSectionTop + kRowPitch * k, kRowWidth, kSectionTop + 32 + kRowPitch * k), this,
                              veneer::TCTRL_PUSH))
            continue;
        rec->row->SetIconType(1);
        rec->row->SetTextType(1);
        rec->row->SetImage(r.icon.empty() ? wolf.c_str() : r.icon.c_str(), veneer::TIMG_ICON, 0);
        rec->row->SetImage(veneer::SkinPicturePath("frd_hover.png", theme_.c_str()), veneer::TIMG_HOVER, 0);
        rec->row->SetImage(veneer::SkinPicturePath("frd_clicked.png", theme_.c_str()), veneer::TIMG_CLICKED, 0);
        rec->row->SetText(r.caption.c_str(), &font, &format);
        rec->row->TransIcon(r.online ? 255 : 60);
        (r.online ? online_ : offline_).emplace(rec->sortValue, rec.get());
        // rows_ owns the record, while online_, offline_ and display_ hold plain pointers to it.
        // Moving the unique_ptr does not move the record, so the pointer entered above stays
        // valid.
        rows_[r.friendId] = std::move(rec);
    }
}

void TDlgGroup::OnLoaded(bool stopped) {
    // Takes rows still waiting, so that the order below is made from the whole load.
    OnRows();
    if (stopped) return;
    display_.clear();
    for (auto& [value, rec] : online_) display_.push_back(rec);
    for (auto& [value, rec] : offline_) display_.push_back(rec);
    // Statuses 0 to 2 rank as they are and everything else as 3: both -1 and 7 go to the end. The
    // sort is stable, so rows of equal rank keep the order of the two lists joined above.
    auto rank = [](int status) { return status >= 0 && status <= 2 ? status : 3; };
    std::stable_sort(display_.begin(), display_.end(),
                     [&](const tagGROUP_ROW* a, const tagGROUP_ROW* b) { return rank(a->status) < rank(b->status); });
    for (size_t k = 0; k < display_.size(); ++k) {
        auto* row = display_[k]->row.get();
        const int top = kSectionTop + kRowPitch * static_cast<int>(k);
        row->Place(CRect(0, top, kRowWidth, top + 32));
    }
    Notice();
    waiting_.Stop();
    Repaint();
}

// Asks for the opposite of the present mode without changing mode_ itself; the pane does that when
// it handles the request. The dot is changed at once. A stopped section asks for nothing.
void TDlgGroup::Notice() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
    }
    CWnd* parent = GetParent();
    const bool parentAlive = parent && parent->GetSafeHwnd();
    if (mode_ == 2) {
        SetDotClicked();
        if (parentAlive) PostMsg(TMSG_GROUP_EXPAND, 0, groupId_);
    } else {
        SetDotNormal();
        if (parentAlive) PostMsg(TMSG_GROUP_COLLAPSE, 0, groupId_);
    }
    Repaint();
}

void TDlgGroup::PressHeader(CPoint point) {
    if (Busy()) return;
    // The header takes x from 0 to 143 and y from 0 up to, but not including, kSectionTop.
    if (point.x < 0 || point.y < 0 || point.x >= kHeaderRight || point.y >= kSectionTop) return;
    // A closed section without rows loads first and does not ask to open yet: OnLoaded calls
    // Notice at the end of the load, and that opens it.
    if (mode_ == 2 && rows_.empty()) {
        waiting_.Start(5);
        ToLoader(TM_GROUP_LOAD, 0);
        return;
    }
    Notice();
}

void TDlgGroup::LoadPage() {
    // The old rows must go first, since OnRows keeps a row that exists and would mix the two
    // pages.
    Clear();
    waiting_.Start(5);
    ToLoader(TM_GROUP_LOAD, 2);
}

int TDlgGroup::UpdatePageButtons() {
    // The default group has no page buttons, so there is nothing to show and the result is 0.
    if (GroupNameOf(groupId_).empty()) return 0;
    prev_.Visible(mode_ == 1);
    next_.Visible(mode_ == 1);
    if (mode_ == 1) {
        prev_.Enable(1);
        next_.Enable(1);
    }
    Repaint();
    return 1;
}

// Counts the rows whatever the mode; Layout itself uses kSectionTop for a closed section. Three
// rows give kSectionTop + 3 * kRowPitch.
int TDlgGroup::GetHeight() const {
    return rows_.empty() ? kSectionTop : kRowPitch * static_cast<int>(rows_.size()) + kSectionTop;
}

void TDlgGroup::SetDotNormal() {
    dot_.SetImage(veneer::SkinPicturePath("list_dot_normal.png", theme_.c_str()), veneer::TIMG_ICON, 0);
}

void TDlgGroup::SetDotClicked() {
    dot_.SetImage(veneer::SkinPicturePath("list_dot_clicked.png", theme_.c_str()), veneer::TIMG_ICON, 0);
}

// Sets the flag without waiting. Called before StopSection, it ends a running load at the next
// member and so keeps the join short.
void TDlgGroup::SignalStop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
}

void TDlgGroup::StopSection() {
    if (pane_) pane_->ShowCard(0, 0, 0);
    if (hideTimer_) KillTTimer(hideTimer_);
    hideTimer_ = 0;
    if (showTimer_) KillTTimer(showTimer_);
    showTimer_ = 0;
    if (thread_) {
        // The loader only posts to the window, never waits for it: the join cannot deadlock.
        PostThreadMessage(threadId_, WM_COMMAND, TCMD_QUIT, 0);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        threadId_ = 0;
    }
    // Comes after the join, when the loader can add no more rows. A WM_GROUP_ROWS still in the
    // queue then finds ready_ empty.
    if (GetSafeHwnd()) SendMessage(WM_GROUP_CLEAR, 0, 0);
    else Clear();
}

// The lists of plain pointers and cardRow_ are emptied before the records they point to. Each
// control is taken out of the dialog before it is destroyed, so the dialog keeps no pointer to it.
// The statuses stay, so the header's online count outlives a change of page.
void TDlgGroup::Clear() {
    display_.clear();
    online_.clear();
    offline_.clear();
    cardRow_ = nullptr;
    for (auto& [id, rec] : rows_)
        if (rec->row) RemoveCtrl(rec->row.get());
    rows_.clear();
    std::lock_guard<std::mutex> guard(lock_);
    ready_.clear();
}

void TDlgGroup::Say(const char* text) { VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr); }

int TDlgGroup::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &next_ || ctrl == &prev_) {
        waiting_.Start(5);
        Repaint();
        const PageStep step = ctrl == &next_ ? NextPage(page_, total_) : PreviousPage(page_);
        // A negative page means there is nowhere to go; the reason is shown and page_ stays as it
        // was.
        if (step.page < 0) {
            Say(step.refusal);
            waiting_.Stop();
            return 1;
        }
        page_ = step.page;
        // The record travels with the message: the pane copies and deletes it, and the lambda
        // gives PostMsg the means to free the payload.
        auto* record = new tagGROUP_PAGE{groupId_, ClassOfGroup(groupId_), page_};
        PostMsg(TMSG_GROUP_PAGE, reinterpret_cast<WPARAM>(record), reinterpret_cast<LPARAM>(this),
                [](WPARAM payload) { delete reinterpret_cast<tagGROUP_PAGE*>(payload); });
        return 1;
    }
    for (tagGROUP_ROW* rec : display_)
        if (rec->row.get() == ctrl) {
            PostMsg(TMSG_GROUP_FRIEND_CLICK, static_cast<WPARAM>(rec->friendId), reinterpret_cast<LPARAM>(this));
            break;
        }
    return 1;
}

int TDlgGroup::OnTMouseMove(CPoint point, void* ctrl) {
    if (!pane_ || !pane_->GetSafeHwnd() || !ctrl) return 1;
    auto* row = static_cast<veneer::TCtrl*>(ctrl);
    tagGROUP_ROW* rec = nullptr;
    for (tagGROUP_ROW* r : display_)
        if (r->row.get() == row) rec = r;
    if (!rec) return 1;
    CRect area = row->GetRect();
    area.right = area.left + 32;  // the avatar
    // Compares the last pointer position with the new one, so only crossing the avatar's edge
    // acts; moving about inside it starts no timer again.
    const bool wasIn = area.PtInRect(lastPointer), isIn = area.PtInRect(point);
    if (wasIn && !isIn) {
        if (hideTimer_) KillTTimer(hideTimer_);
        hideTimer_ = SetTTimer(500, 0, 0);
    } else if (!wasIn && isIn) {
        pane_->FillCard(rec->friendId);
        CRect pane;
        pane_->GetWindowRect(&pane);
        // Left of the pane if there is room: with its left edge at 300 the card takes 46 to 296,
        // leaving 4 pixels. At 100 the result is -154, so it goes to the right of the pane.
        int x = pane.left - 254;
        if (x < 0) x = pane.right + 4;
        if (x + kCardWidth > GetSystemMetrics(SM_CXSCREEN)) x = pane.left + 255;
        POINT cursor{};
        ::GetCursorPos(&cursor);
        int y = cursor.y - 80;
        // Keeps 210 pixels for the card above the screen's bottom edge: on a screen 768 high, a
        // cursor at 700 gives 620, which is cut to 558.
        if (y > GetSystemMetrics(SM_CYSCREEN) - 210) y = GetSystemMetrics(SM_CYSCREEN) - 210;
        // The place is fixed now, but the card appears there only when the timer fires half a
        // second later.
        cardAt_ = CPoint(x, y);
        cardRow_ = row;
        if (showTimer_) KillTTimer(showTimer_);
        showTimer_ = SetTTimer(500, 0, 0);
    }
    lastPointer = point;
    return 1;
}

// Both timers are used once: each is killed and its id zeroed before it acts. The card is shown
// only if the pointer is still on the row it was filled for, and hidden only if the pointer is not
// on the card itself.
int TDlgGroup::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId && timerId == showTimer_) {
        KillTTimer(showTimer_);
        showTimer_ = 0;
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        if (pane_ && cardRow_ && cardRow_->GetRect().PtInRect(cursor)) pane_->ShowCard(5, cardAt_.x, cardAt_.y);
        return 1;
    }
    if (timerId && timerId == hideTimer_) {
        KillTTimer(hideTimer_);
        hideTimer_ = 0;
        if (pane_ && pane_->GetSafeHwnd() && !pane_->IsPointerOnCard()) pane_->ShowCard(0, 0, 0);
        return 1;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

// Replaces a pending hide with a longer one, giving the pointer a second to cross from the section
// to the card.
int TDlgGroup::OnDlgMouseLeave(UINT_PTR, LONG_PTR) {
    if (pane_ && pane_->IsCardVisible()) {
        if (hideTimer_) KillTTimer(hideTimer_);
        hideTimer_ = SetTTimer(1000, 0, 0);
    }
    return 1;
}

int TDlgGroup::OnTLButtonDblClk(UINT_PTR, LONG_PTR) {
    if (pane_) pane_->ShowCard(0, 0, 0);
    return 1;
}

// Holds the buttons to the right edge as the width changes: at a width of 200 they take 144 to 168
// and 172 to 196.
void TDlgGroup::PlacePageButtons() {
    CRect rc;
    GetClientRect(&rc);
    prev_.Place(CRect(rc.right - 56, 0, rc.right - 32, 24));
    next_.Place(CRect(rc.right - 28, 0, rc.right - 4, 24));
}

void TDlgGroup::Repaint() {
    if (GetSafeHwnd()) Invalidate(FALSE);
}

CString TDlgGroup::Caption() const {
    CString text;
    caption_ctrl_.GetText(text);
    return text;
}

// Follows the displayed order, so it is empty until a load has finished; RowOf searches rows_ and
// finds a row as soon as it is made.
std::vector<int> TDlgGroup::RowFriends() const {
    std::vector<int> out;
    for (const tagGROUP_ROW* r : display_) out.push_back(r->friendId);
    return out;
}

std::vector<int> TDlgGroup::RowTops() const {
    std::vector<int> out;
    for (const tagGROUP_ROW* r : display_) out.push_back(r->row->GetRect().top);
    return out;
}

veneer::TCtrl* TDlgGroup::RowOf(int friendId) {
    auto found = rows_.find(friendId);
    return found == rows_.end() ? nullptr : found->second->row.get();
}

LRESULT TDlgGroup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GROUP_CLEAR: Clear(); return 0;
    case WM_GROUP_NAMED: OnNamed(); return 0;
    case WM_GROUP_CAPTION: {
        std::string caption;
        {
            std::lock_guard<std::mutex> guard(lock_);
            caption = caption_;
        }
        caption_ctrl_.SetText(caption.c_str());
        Repaint();
        return 0;
    }
    case WM_GROUP_ROWS: OnRows(); return 0;
    case WM_GROUP_LOADED: OnLoaded(wParam != 0); return 0;
    case WM_SIZE: {
        // The buttons have no parent until OnNamed creates them, and in the default group they are
        // not created at all.
        if (wParam != SIZE_MINIMIZED && prev_.GetParent()) PlacePageButtons();
        break;
    }
    case WM_LBUTTONDOWN: {
        // The base class handles the press first, so the controls get it before the header may ask
        // to open or close the section.
        const LRESULT result = veneer::TDialog::WindowProc(message, wParam, lParam);
        PressHeader(CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        return result;
    }
    case WM_DESTROY: {
        // The loader may still be writing statuses here, hence the lock. It is released at the end
        // of this block, before the base class is called.
        std::lock_guard<std::mutex> guard(lock_);
        memberStatus_.clear();
        break;
    }
    default: break;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

}  // namespace palbook::history

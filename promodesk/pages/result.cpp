/*
 * Runs the paged result list as a load in two stages. Load clears the page and asks for the list,
 * OnListEvent fills the rows from the answer, then FinishLoad asks for each row's addresses and
 * OnUrlsEvent turns them into buttons. loading_ marks the first stage and pending_ holds the rows
 * still waiting in the second, so paging comes back only when both are clear. One time bound spans
 * both stages. Rows carry the item id as their data, which is how later state, comment and audit
 * events find them through RowOf.
 */
#include "promodesk/pages/result.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "corekit/text_helpers.h"
#include "platform/controls/spin.h"
#include "platform/ui/message.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/wait_bound.h"
#include "promodesk/pages/page_keys.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// Registered during static initialisation, so the template exists before main runs. The positions
// are dialog units and only a starting point: CreateResult sets the window's pixel size and
// Relayout moves both controls. The two ids must match those bound in DoDataExchange.
struct ResultTemplateAtLoad {
    ResultTemplateAtLoad() {
        auto t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | DS_SETFONT, 601, 341);
        t.caption = "搜索营销 信息查看";
        platform::ui::DialogItem edit;
        edit.id = IDC_RESULT_PAGE;
        edit.className = "Edit";
        edit.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        edit.x = 501, edit.y = 324, edit.cx = 27, edit.cy = 12;
        platform::ui::DialogItem spin;
        spin.id = IDC_RESULT_SPIN;
        spin.className = UPDOWN_CLASSA;
        spin.style = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
        spin.x = 528, spin.y = 324, spin.cx = 10, spin.cy = 12;
        t.items = {edit, spin};
        platform::ui::RegisterDialogTemplate(IDD_PRD_RESULT, t);
    }
} g_resultTemplateAtLoad;

// tm_year counts from 1900 and tm_mon from 0, hence the offsets: 124 and 0 print as 2024.01. The
// time is shown in the machine's local zone.
std::string LocalTime(int32_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof(text), "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The id itself travels in the pointer, widened through intptr_t to pointer size. It is not an
// address: readers cast it back to int and must never dereference it.
void* AsData(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

// What an address button opens: the published page when the engine gives it (an item the
// reviewer passed), else the view address. The engine keeps the published page percent-encoded,
// as it goes into a query; the browser gets the address itself.
std::string ButtonAddress(const tagMKT_RESULTURL& result) {
    if (!result.static_[0]) return result.url;
    CString plain;
    TUrl2Str(plain, result.static_);
    return static_cast<const char*>(plain);
}

}  // namespace

BEGIN_MESSAGE_MAP(TDlgResult, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_RESULT_GOTOPAGE, OnGoToPage)
    ON_MESSAGE(WM_RELEASEWEBS_CLOSE, OnReleaseWebsClose)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgResult::TDlgResult()
    : veneer::TDialog(IDD_PRD_RESULT, nullptr), link_(MKT_MODULE_SEARCH, WM_MKT_EVENT), enter_(WM_RESULT_GOTOPAGE) {}

// Events and the Enter filter are cut off before the window goes. Destroying it here, while the
// derived part still exists, lets OnDestroy run; that handler repeats both calls, so they must
// bear being made twice.
TDlgResult::~TDlgResult() {
    link_.Remove();
    enter_.Stop();
    if (m_hWnd) DestroyWindow();
}

const char* TDlgResult::StateText(int status) {
    switch (status) {
        case 2: return "已审核通过";
        case 3: return "已审核未通过";
        case 4: return "正在审核";
        default: return "未审核";
    }
}

// OnInitDialog runs inside Create, so the first page is already requested when Create returns. The
// resize to 902 x 512 then reaches OnSize, which lays the page edit and spin out again.
bool TDlgResult::CreateResult() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(IDD_PRD_RESULT, nullptr) || !m_hWnd) return false;
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

// Called through the base OnInitDialog, which is why that call comes first there: spin_ and
// pageEdit_ have no window until it has run.
void TDlgResult::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_SPIN, spin_);
    DDX_Control(dx, IDC_RESULT_PAGE, pageEdit_);
}

BOOL TDlgResult::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    SetBkgnd((theme_ + "/result_bg.png").c_str(), 255, 0, 0);
    // Registered before the first Load at the end of this method, so that the load's answer has a
    // window to arrive at.
    link_.Register(m_hWnd);
    MKT_SyncSiteList(MKT_MODULE_SEARCH);

    const struct {
        CRect rect;
        const char* picture;
    } backdrops[3] = {{CRect(0, 30, 902, 472), "/bg_sub.png"},
                      {CRect(0, 477, 1600, 512), "/bottom_mask.png"},
                      {CRect(7, 41, 895, 474), "/fram_band.png"}};
    // Created ahead of the other controls, because these pictures have to lie beneath them.
    for (int i = 0; i < 3; ++i) {
        backdrops_[i].Create(backdrops[i].rect, this, veneer::TCTRL_PASSIVE);
        backdrops_[i].SetImage((theme_ + backdrops[i].picture).c_str(), veneer::TIMG_NORMAL, 0);
    }
    titleBar_.Create(this, "搜索营销 信息查看", CRect(5, 0, 400, 30));
    titleBar_.EnableMaximise(false);
    const struct {
        TPlaced<veneer::TButton>* button;
        CRect rect;
        const char* stem;
    } buttons[] = {{&next_, CRect(655, 486, 740, 507), "next"},
                   {&prev_, CRect(560, 486, 645, 507), "pre"},
                   {&go_, CRect(800, 486, 845, 507), "ok"}};
    for (const auto& b : buttons) {
        b.button->Create(b.rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.button, b.stem);
    }
    pageLabel_.Create(CRect(610, 486, 650, 507), this, veneer::TCTRL_PASSIVE);
    spinner_.Create(CRect(430, 490, 630, 506), this, 0);
    spinner_.SetAnm((theme_ + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("正在加载");
    spinner_.Stop();

    tagTDLG_TYPE child{};
    child.child = 1;
    child.shadow = 1;
    list_.SetType(&child);
    list_.Advise(this);
    if (list_.Create(IDD_LIST_EMPTY, this)) {
        list_.SetHeaderBkImage((theme_ + "/list_ctrl_title_bk.png").c_str());
        list_.MoveWindow(9, 43, 884, 429, TRUE);
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[COL_COUNT] = {{"序号", 50, 2}, {"标题", 362, 1}, {"发布时间", 150, 2}, {"审核状态", 100, 2},
                                {"发布地址", 230, 2}};
        for (int i = 0; i < COL_COUNT; ++i) list_.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
        list_.SetItemBkImage((theme_ + "/market/listItem_bk.png").c_str());
        list_.ShowWindow(SW_SHOW);
    }
    if (spin_.m_hWnd) {
        spin_.SetBuddy(&pageEdit_);
        spin_.ShowWindow(SW_HIDE);
    }
    // With -1 the totals stay as they are and only the label and the previous button are placed,
    // showing the initial 0/0.
    UpdatePaging(-1);
    enter_.Start(pageEdit_.m_hWnd, m_hWnd);
    CRect client;
    GetClientRect(&client);
    Relayout(client.Width(), client.Height());
    // Last, since Load empties the list, disables the paging controls and starts the spinner, all
    // of which must exist by now.
    Load(0, kPageSize);
    return TRUE;
}

// Keeps the edit and spin at the bottom right. At 902 x 512 the edit covers x 752 to 792 and the
// spin starts at 792, which leaves them touching, just left of the go button at 800.
void TDlgResult::Relayout(int cx, int cy) {
    titleBar_.Layout(cx);
    if (spin_.m_hWnd) spin_.MoveWindow(cx - 110, cy - 25, 15, 17, TRUE);
    if (pageEdit_.m_hWnd) pageEdit_.MoveWindow(cx - 150, cy - 26, 40, 18, TRUE);
}

void TDlgResult::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // Size messages can arrive while the window is still being created; the list's handle shows
    // that the controls are there. A minimised size would give useless positions.
    if (type != SIZE_MINIMIZED && list_.m_hWnd) Relayout(cx, cy);
}

// Off for the whole load, both stages. The button handlers test IsEnable, so this is also what
// keeps a click from starting another page meanwhile.
void TDlgResult::EnablePaging(bool enable) {
    for (veneer::TCtrl* c : {static_cast<veneer::TCtrl*>(&prev_), static_cast<veneer::TCtrl*>(&next_),
                             static_cast<veneer::TCtrl*>(&go_)})
        c->Enable(enable ? 1 : 0);
    if (spin_.m_hWnd) spin_.EnableWindow(enable);
    if (pageEdit_.m_hWnd) pageEdit_.EnableWindow(enable);
}

void TDlgResult::StartSpinner() {
    spinning_ = true;
    spinner_.Start(5);
}

void TDlgResult::StopSpinner() {
    spinning_ = false;
    spinner_.Stop();
}

// A call during the list stage is dropped, not queued. During the address stage loading_ is
// already false, so a new load may replace the page; clearing pending_ makes late answers for
// items no longer awaited fall away in OnUrlsEvent.
void TDlgResult::Load(int begin, int count) {
    if (loading_) return;
    list_.DeleteAllItems();
    items_.clear();
    pending_.clear();
    unread_.clear();
    tips_.clear();
    loading_ = true;
    events_ = 0;
    EnablePaging(false);
    StartSpinner();
    // Going back from begin 5 by 10 gives -5, which becomes 0.
    begin_ = begin < 0 ? 0 : begin;
    count_ = count > 0 ? count : kPageSize;
    // Started once per load and not restarted by FinishLoad, so the list and the addresses share
    // one limit.
    loadBound_.Start();
    // A refused request will bring no event, so the load ends at once; with no items that also
    // gives the paging back.
    if (PRD_RequestResult(begin_, count_, MKT_MODULE_SEARCH) != 0) FinishLoad();
    Invalidate(FALSE);
}

// The load the services left unanswered ends as a failed download ends it, and says so: an
// empty list is not "nothing published". Its answer, when it comes, finds no load and is dropped;
// 查看结果 again loads the page again.
int TDlgResult::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!loadBound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    // Read before loading_ is cleared, as it decides which message is shown: the list never came,
    // or only some addresses are missing.
    const bool listCame = !loading_;
    // Must be false before OnUrlsEvent, which otherwise returns early and leaves the paging off.
    // FinishLoad is not used here because it would ask for the addresses again.
    loading_ = false;
    events_ = 0;
    OnUrlsEvent(MKT_EV_DOWNLOADFAILED);
    TellWaitEnded(*this, listCame ? "服务器没有及时答复：部分发布地址未载入，可再点查看结果重试"
                                  : "服务器没有及时答复：发布结果未载入，可再点查看结果重试");
    return 0;
}

// A linear search over the ids stored as row data; -1 means the item is not on the current page,
// and callers then ignore the event.
int TDlgResult::RowOf(int id) const {
    for (int i = 0; i < list_.GetItemCount(); ++i)
        if (list_.GetItemData(i) == AsData(id)) return i;
    return -1;
}

// The list events of a load are told apart by the answer to this page's own request: another
// page's list of the module (the start page's effect button) is not this page's business, and a
// failed download ends the load like an empty answer.
void TDlgResult::OnListEvent(MKT_EVENT_VALUE) {
    if (!loading_) return;
    ++events_;
    std::list<tagPRD_INFO> items;
    int total = 0;
    const int state = PRD_GetResultPage(MKT_MODULE_SEARCH, begin_, count_, &items, &total);
    if (state == 0) return;  // not answered yet: the engine's cache, or another page's list
    if (state == 1) {
        total_ = total;
        if (!items.empty()) {
            pending_.clear();
            list_.DeleteAllItems();
            items_.clear();
            for (const tagPRD_INFO& item : items) {
                // An answer longer than the page asked for is cut at count_ rows.
                if (static_cast<int>(items_.size()) >= count_) break;
                items_.push_back(item);
                FillRow(item);
            }
        }
    }
    // Reached for every state except 0, so a failed request also ends the list stage, with no
    // rows.
    FinishLoad();
}

// Ends the list stage. Without rows it passes a failure to OnUrlsEvent, which restores the paging;
// with rows it opens the address stage, one request for each entry in pending_.
void TDlgResult::FinishLoad() {
    loading_ = false;
    events_ = 0;
    if (items_.empty()) {
        // Nothing to wait for: the paging comes back as after the last address.
        pending_.clear();
        OnUrlsEvent(MKT_EV_DOWNLOADFAILED);
        return;
    }
    UpdatePaging(total_);
    // The ids are copied first, so no request is made while iterating over pending_, from which
    // OnUrlsEvent erases.
    std::vector<int> ids;
    for (const auto& [id, row] : pending_) ids.push_back(id);
    for (int id : ids) PRD_RequestResultUrls(id, -1, 0, 0);
}

// Adds the item as the last row and enters it in pending_, which keeps the load open until its
// addresses are in. A refused item (state 3) also has its comment requested; OnCommentsEvent shows
// it as a tip.
void TDlgResult::FillRow(const tagPRD_INFO& item) {
    list_.AddItem();
    const int row = list_.GetItemCount() - 1;
    list_.SetItemData(row, AsData(item.mid));
    char number[16];
    // Numbers run on across pages: with begin_ 20 the first row shows 21.
    std::snprintf(number, sizeof(number), "%d", begin_ + row + 1);
    list_.SetItemText(row, COL_NUMBER, number, FALSE);
    list_.SetItemText(row, COL_TITLE, item.title, FALSE);
    list_.SetItemText(row, COL_TIME, LocalTime(item.time).c_str(), FALSE);
    list_.SetItemText(row, COL_STATE, StateText(item.status), FALSE);
    if (item.status == 3) PRD_RequestComments(item.mid);
    if (item.read == 0) MarkUnread(row, item.mid);
    pending_[item.mid] = row;
}

// The picture and unread_ change together; OnSelect undoes both when the row is selected.
void TDlgResult::MarkUnread(int row, int id) {
    list_.SetItemImage(row, (theme_ + "/market/mkt_msg_bg.png").c_str());
    unread_.insert(id);
}

// A negative total leaves the page numbers alone and only places the controls again.
void TDlgResult::UpdatePaging(int total) {
    if (total >= 0) {
        // Rounds up, with at least one page for an empty result: 25 items give (25 + 9) / 10 = 3
        // pages, and begin_ 20 is page 3.
        pages_ = std::max(1, (total + kPageSize - 1) / kPageSize);
        current_ = begin_ / kPageSize + 1;
        char text[32];
        std::snprintf(text, sizeof(text), "%d/%d", current_, pages_);
        pageText_ = text;
    }
    veneer::TFont font = veneer::SongFont(9, RGB(97, 96, 96));
    veneer::TStrFormat centred{4100, 1, 3};
    // SimSun 9 digits and the slash fit in 8 pixels each (the text is centred in its place).
    const int width = static_cast<int>(pageText_.size()) * 8 + 10;
    // The label's right edge stays at 650 and it grows to the left, pushing the previous button
    // along. "3/3" is 3 * 8 + 10 = 34 wide, so the label starts at 616 and the button covers 526
    // to 611.
    const CRect nextRect = next_.GetRect();
    const CRect text(650 - width, nextRect.top, 650, nextRect.bottom);
    pageLabel_.Place(text);
    pageLabel_.SetText(pageText_.c_str(), &font, &centred);
    prev_.Place(CRect(text.left - 90, text.top, text.left - 5, text.bottom));
    if (spin_.m_hWnd && pages_ > 0) {
        spin_.SetRange32(1, pages_);
        spin_.SetPos32(current_);
    }
    if (pageEdit_.m_hWnd && current_ > 0) pageEdit_.SetWindowText(std::to_string(current_).c_str());
    Invalidate(FALSE);
}

// Handles one row's addresses, or a failure that gives up on all rows still waiting. Either way
// the lower part then checks whether the load is over.
void TDlgResult::OnUrlsEvent(MKT_EVENT_VALUE value) {
    if (value == MKT_EV_DOWNLOADFAILED) {
        // The addresses that did not come will not come for this load: stop waiting for them.
        pending_.clear();
    } else {
        const int id = MKT_EvHigh(value);
        const auto found = pending_.find(id);
        // An id nobody waits for belongs to an earlier load or another page.
        if (found == pending_.end()) return;
        const int row = found->second;
        std::list<tagMKT_RESULTURL> urls;
        PRD_GetResults(id, &urls);
        int n = 0;
        for (const tagMKT_RESULTURL& url : urls) {
            // A site whose answer never came has no page to open (the published-sites window
            // lists it as unknown).
            if (MKT_ResultUnknown(url)) continue;
            // Old buttons go only when the first usable address is at hand. A row can be filled
            // twice, from the cache and then from the service, and would otherwise collect both
            // sets.
            if (n == 0) list_.ClearItemButtons(row, COL_ADDRESSES);
            ++n;
            tagTLIST_BUTTON button{};
            // Commands count from 0 while the pictures count from 1: the first button has command
            // 0 and uses btnList_1.
            button.cmd = n - 1;
            button.index = -1;
            button.width = 18;
            button.height = 18;
            std::snprintf(button.normal, sizeof(button.normal), "%s/btnList_%d_normal.png", theme_.c_str(), n);
            std::snprintf(button.hover, sizeof(button.hover), "%s/btnList_%d_hover.png", theme_.c_str(), n);
            std::snprintf(button.pressed, sizeof(button.pressed), "%s/btnList_%d_clicked.png", theme_.c_str(), n);
            std::snprintf(button.data, sizeof(button.data), "%s", ButtonAddress(url).c_str());
            list_.AddItemImageButton(row, COL_ADDRESSES, &button);
        }
        // A cached answer is shown but the row stays in pending_, as the service's own answer is
        // still to come.
        if (!MKT_EvIsFromCache(value)) pending_.erase(found);
        Invalidate(FALSE);
    }
    // An address event or failure during the list stage must not give the paging back, even though
    // pending_ is empty then.
    if (!pending_.empty() || loading_) return;
    loadBound_.Stop();
    EnablePaging(true);
    StopSpinner();
    if (begin_ <= 0) {
        begin_ = 0;
        prev_.Enable(0);
    }
    // With 25 items, the page at 10 gives 10 + 10 < 25 and next is on; the page at 20 holds 5, and
    // 25 < 25 turns it off.
    next_.Enable(begin_ + static_cast<int>(items_.size()) < total_ ? 1 : 0);
    Invalidate(FALSE);
}

// The event brings only an id; the new state is read from the engine. It goes into items_ as well
// as the row, because RefreshPending decides from items_ whom to ask about.
void TDlgResult::OnStatusEvent(int id) {
    const int row = RowOf(id);
    if (row < 0) return;
    tagPRD_INFO* item = nullptr;
    for (tagPRD_INFO& i : items_)
        if (i.mid == id) item = &i;
    auto read = std::make_unique<tagPRD_INFO>();
    if (PRD_GetProduct(read.get(), id) != 0) return;
    if (item) item->status = read->status;
    list_.SetItemText(row, COL_STATE, StateText(read->status), FALSE);
    if (read->status == 3) PRD_RequestComments(id);
}

// The remarks are also kept in tips_, from which TipsOf answers.
void TDlgResult::OnCommentsEvent(int id) {
    const int row = RowOf(id);
    if (row < 0) return;
    auto read = std::make_unique<tagPRD_INFO>();
    if (PRD_GetProduct(read.get(), id) != 0) return;
    list_.SetItemTips(row, COL_STATE, read->remarks);
    tips_[id] = read->remarks;
}

// The verdict in the second argument is ignored: the state is requested and arrives through
// OnStatusEvent.
void TDlgResult::OnAudit(int id, int) {
    const int row = RowOf(id);
    if (row < 0) return;
    MarkUnread(row, id);
    PRD_RequestStatus(id);
}

// States 2 and 3 are final, so only the other items are asked about.
void TDlgResult::RefreshPending() {
    for (const tagPRD_INFO& item : items_)
        if (item.status != 2 && item.status != 3) PRD_RequestStatus(item.mid);
}

// Also returns -1 when the window is open on a different item, which is left as it is.
int TDlgResult::ReloadReleaseWebs(int id) {
    TDlgReleaseWebs* webs = ReleaseWebs();
    if (!webs || webs->ItemId() != id) return -1;
    webs->Load(id, -1, 0);
    return 0;
}

void TDlgResult::OpenReleaseWebs(int id) { TDlgReleaseWebs::OpenIn(webs_, *this, id); }

// For state and comment events the value is the item id itself, so values of 0 or less are
// skipped. Address events pack the id in the high part and may carry a failure code, which
// OnUrlsEvent sorts out.
LRESULT TDlgResult::OnEngineEvent(WPARAM event, LPARAM lValue) {
    const auto value = static_cast<MKT_EVENT_VALUE>(lValue);
    switch (static_cast<int>(event)) {
        case MKT_EV_LIST: OnListEvent(value); break;
        case MKT_EV_URLS: OnUrlsEvent(value); break;
        case MKT_EV_STATUS:
            if (value > 0) OnStatusEvent(static_cast<int>(value));
            break;
        case MKT_EV_COMMENTS:
            if (value > 0) OnCommentsEvent(static_cast<int>(value));
            break;
        default: break;
    }
    return 0;
}

void TDlgResult::GoToTypedPage() {
    CString text;
    pageEdit_.GetWindowText(text);
    const std::string typed = static_cast<const char*>(text);
    int page = 0;
    // Nine digits at most keep std::stoi within int: 999999999 is below 2147483647. Signs, blanks
    // and letters leave page at 0, which the range check refuses.
    if (!typed.empty() && typed.size() <= 9 &&
        std::all_of(typed.begin(), typed.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        page = std::stoi(typed);
    if (page < 1 || page > pages_) {
        VnrMessageBox("请您输入正确的页数", 0, this, nullptr, nullptr, nullptr);
        pageEdit_.SetWindowText(current_ > 0 ? std::to_string(current_).c_str() : "");
        return;
    }
    // Page 3 loads from item 20. Typing the current page does nothing.
    if (page != current_) Load((page - 1) * kPageSize, kPageSize);
}

// Enter arrives as a message and so does not pass the go button's enabled test; both load stages
// are checked here instead.
LRESULT TDlgResult::OnGoToPage(WPARAM, LPARAM) {
    if (!loading_ && pending_.empty()) GoToTypedPage();
    return 0;
}

LRESULT TDlgResult::OnReleaseWebsClose(WPARAM, LPARAM) {
    TDlgReleaseWebs::CloseIn(webs_, *this);
    return 0;
}

// Erasing the id at the end makes this happen once: selecting the row again finds it read and
// returns, until MarkUnread puts it back.
void TDlgResult::OnSelect(TListRow* row) {
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(row->GetData()));
    if (!unread_.count(id)) return;
    list_.SetItemImage(row->GetIndex(), (theme_ + "/market/white_bg.png").c_str());
    PostMsg(TMSG_MKT_MSGREAD, static_cast<WPARAM>(id), 0);
    PRD_MarkResultsRead(id);
    unread_.erase(id);
}

// The address was stored in the button's data by OnUrlsEvent, and button is its command, counted
// from 0.
void TDlgResult::OnAddressButton(TListRow* row, int button) {
    char data[1024] = {};
    if (list_.GetItemButtonData(row->GetIndex(), COL_ADDRESSES, button, data) != 1) return;
    // Addresses come from the service: only web pages go to the browser.
    OpenWebAddress(m_hWnd, data);
}

int TDlgResult::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // lParam is a row only for the three list messages; for others the pointer is meaningless and
    // must not be followed.
    auto* row = reinterpret_cast<TListRow*>(lParam);
    switch (message) {
        case TLM_BTNCLICK:
            // The row reports the button's command (its place in the cell) in the high word.
            if (row) OnAddressButton(row, static_cast<int>(HIWORD(wParam)));
            return 1;
        case TLM_ITEMDBLCLK:
            if (row) OpenReleaseWebs(static_cast<int>(reinterpret_cast<intptr_t>(row->GetData())));
            return 1;
        case TLM_SELCHANGE:
            if (row) OnSelect(row);
            return 1;
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

// Closing only hides the window, so the page and its state remain. Buttons are recognised by
// address, and a disabled one is ignored. Load raises a negative start to 0.
int TDlgResult::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    switch (titleBar_.Which(lParam)) {
        case TTitleBar::CLOSE: ShowWindow(SW_HIDE); break;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); break;
        default: break;
    }
    if (ctrl == static_cast<veneer::TCtrl*>(&prev_) && ctrl->IsEnable())
        Load(begin_ - count_, count_);
    else if (ctrl == static_cast<veneer::TCtrl*>(&next_) && ctrl->IsEnable())
        Load(begin_ + count_, count_);
    else if (ctrl == static_cast<veneer::TCtrl*>(&go_) && ctrl->IsEnable())
        GoToTypedPage();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// The timer, the published-sites window, the Enter filter, the engine link and the list's
// notifications are all detached before the base class finishes with the window.
void TDlgResult::OnDestroy() {
    loadBound_.Stop();
    TDlgReleaseWebs::CloseIn(webs_, *this);
    enter_.Stop();
    link_.Remove();
    list_.Unadvise(this);
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk

/*
 * Shows the published trade items a page at a time and opens the addresses where each one
 * appeared. A load has two stages: RequestPage asks the engine for the list, then OnListEvent
 * fills the rows and asks for each item's addresses, which OnUrlsEvent turns into buttons.
 * waiting_ covers the first stage and waitingMap_ the second, and the paging stays off while
 * either is set. Settle ends a load, whether answers, a failure or the time limit brought it
 * there. OnInitDialog must run before a request, since it creates the controls and registers the
 * window for engine events.
 */
#include "promodesk/pages/trade_result.h"

#include <cstdio>
#include <ctime>
#include <list>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/trace.h"
#include "platform/controls/spin.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/reference_dc.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// The constructor of the one static object registers the dialog template during static
// initialisation, so IDD_BSM_RESULT is known before CreateResult asks for it.
struct TradeResultTemplateAtLoad {
    TradeResultTemplateAtLoad() {
        auto t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | DS_SETFONT, 668, 341);
        t.caption = "商贸营销 效果展示";
        platform::ui::DialogItem edit;
        edit.id = IDC_BSM_RESULT_PAGE;
        edit.className = "Edit";
        edit.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        edit.x = 568, edit.y = 322, edit.cx = 27, edit.cy = 14;
        platform::ui::DialogItem spin;
        spin.id = IDC_BSM_RESULT_SPIN;
        spin.className = UPDOWN_CLASSA;
        // UDS_SETBUDDYINT makes the spin write its position into the buddy edit. There is no
        // UDS_AUTOBUDDY here, so OnInitDialog has to name the buddy itself.
        spin.style = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT;
        spin.x = 595, spin.y = 322, spin.cx = 10, spin.cy = 14;
        t.items = {edit, spin};
        platform::ui::RegisterDialogTemplate(IDD_BSM_RESULT, t);
    }
} g_tradeResultTemplateAtLoad;

// Carries an item id in the list's pointer-sized row data. The result is a number in disguise and
// must not be dereferenced; RowOf compares it with another id converted the same way.
void* AsData(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

}  // namespace

BEGIN_MESSAGE_MAP(T2_Reuslt_Check, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_BSM_GOTOPAGE, OnGoToPage)
    ON_NOTIFY(UDN_DELTAPOS, IDC_BSM_RESULT_SPIN, OnDeltaPos)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

T2_Reuslt_Check::T2_Reuslt_Check()
    : veneer::TDialog(IDD_BSM_RESULT, nullptr), link_(MKT_MODULE_TRADE, WM_MKT_EVENT), enter_(WM_BSM_GOTOPAGE) {}

// The window is destroyed in this body, while the object is still a complete T2_Reuslt_Check, so
// WM_DESTROY still reaches OnDestroy. That handler repeats the two calls above it, so both have to
// bear being called twice.
T2_Reuslt_Check::~T2_Reuslt_Check() {
    link_.Remove();
    enter_.Stop();
    if (m_hWnd) DestroyWindow();
}

std::string T2_Reuslt_Check::TimeText(int32_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool T2_Reuslt_Check::CreateResult() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    // The type has to be set before Create, as the window is made from it.
    SetType(&type);
    return Create(IDD_BSM_RESULT, nullptr) && m_hWnd;
}

void T2_Reuslt_Check::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BSM_RESULT_SPIN, spin_);
    DDX_Control(dx, IDC_BSM_RESULT_PAGE, pageEdit_);
}

// Builds the page in dependency order: theme folder, engine link, controls, list, then paging. The
// closing Relayout is needed because OnSize skips the layout for as long as the list has no
// window.
BOOL T2_Reuslt_Check::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // Kept as a member because OnUrlsEvent builds the address buttons' picture paths from it
    // later.
    theme_ = ThemeFolder();
    SetBkgnd((theme_ + "/result_bg.png").c_str(), 255, 0, 0);
    PaintRectangle(CRect(0, 0, 1600, 36), (theme_ + "/top_mask.png").c_str(), 255);
    PaintRectangle(CRect(0, 36, 1200, 502), (theme_ + "/mid_mask.png").c_str(), 255);
    PaintRectangle(CRect(0, 477, 1600, 512), (theme_ + "/bottom_mask.png").c_str(), 255);
    PaintRectangle(CRect(7, 41, 995, 472), (theme_ + "/fram_band.png").c_str(), 255);
    link_.Register(m_hWnd);
    // The engine lists an item's pages only on sites it knows: the module's list comes first.
    MKT_SyncSiteList(MKT_MODULE_TRADE);

    titleBar_.Create(this, "商贸营销 效果展示", CRect(0, 0, 670, 32));
    titleBar_.EnableMaximise(false);
    const struct {
        TPlaced<veneer::TButton>* button;
        CRect rect;
        const char* stem;
    } buttons[] = {{&next_, CRect(750, 484, 835, 505), "next"},
                   {&prev_, CRect(560, 484, 645, 505), "pre"},
                   {&go_, CRect(910, 484, 955, 505), "ok"}};
    // The rectangle given to prev_ here is provisional: UpdatePaging moves it to the left of the
    // page label.
    for (const auto& b : buttons) {
        b.button->Create(b.rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.button, b.stem);
    }
    prev_.Enable(0);
    pageLabel_.Create(CRect(700, 489, 745, 505), this, veneer::TCTRL_PASSIVE);
    spinner_.Create(CRect(532, 485, 732, 501), this, 0);
    spinner_.SetAnm((theme_ + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("正在加载");
    spinner_.Stop();

    tagTDLG_TYPE child{};
    child.child = 1;
    child.shadow = 1;
    list_.SetType(&child);
    // Makes this dialog the receiver of the list's messages, among them the TLM_BTNCLICK that
    // OnMessage handles. OnDestroy undoes it.
    list_.Advise(this);
    if (list_.Create(IDD_LIST_EMPTY, this)) {
        list_.SetHeaderBkImage((theme_ + "/list_ctrl_title_bk.png").c_str());
        list_.MoveWindow(7, 41, 988, 431, TRUE);
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[COL_COUNT] = {{"标记", 50, 2}, {"信息标题", 580, 1}, {"发布时间", 140, 2}, {"发布地址", 208, 2}};
        for (int i = 0; i < COL_COUNT; ++i) list_.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
        list_.ShowWindow(SW_SHOW);
    }
    // The spin is hidden but stays tied to the edit, and UpdatePaging goes on maintaining its
    // range and position.
    if (spin_.m_hWnd) {
        spin_.SetBuddy(&pageEdit_);
        spin_.ShowWindow(SW_HIDE);
    }
    // With no request made yet this leaves the text at "0/0" and the edit untouched, but it does
    // place the label and prev_.
    UpdatePaging();
    enter_.Start(pageEdit_.m_hWnd, m_hWnd);
    CRect client;
    GetClientRect(&client);
    Relayout(client.Width(), client.Height());
    return TRUE;
}

// Keeps the edit and the spin at a fixed distance from the right and bottom edges. In a client
// area of 1002 x 512 the edit starts at x 852, y 483 and ends at 892, exactly where the 15 pixel
// wide spin begins.
void T2_Reuslt_Check::Relayout(int cx, int cy) {
    titleBar_.Layout(cx);
    if (pageEdit_.m_hWnd) pageEdit_.MoveWindow(cx - 150, cy - 29, 40, 21, TRUE);
    if (spin_.m_hWnd) spin_.MoveWindow(cx - 110, cy - 29, 15, 21, TRUE);
}

void T2_Reuslt_Check::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A minimised window reports a size of zero, which would give negative positions. The list's
    // handle shows that OnInitDialog has come far enough for the controls to exist.
    if (type != SIZE_MINIMIZED && list_.m_hWnd) Relayout(cx, cy);
}

// Switches all paging controls alike, without regard to the current page. Settle therefore has to
// correct prev_ and next_ after turning them on.
void T2_Reuslt_Check::EnablePaging(bool enable) {
    for (veneer::TCtrl* c : {static_cast<veneer::TCtrl*>(&prev_), static_cast<veneer::TCtrl*>(&next_),
                             static_cast<veneer::TCtrl*>(&go_)})
        c->Enable(enable ? 1 : 0);
    if (spin_.m_hWnd) spin_.EnableWindow(enable);
    if (pageEdit_.m_hWnd) pageEdit_.EnableWindow(enable);
}

void T2_Reuslt_Check::RequestPage(int first, int count) {
    // Going back from a page near the start may ask for a negative position: first_ 0 with count_
    // 10 gives -10, which becomes 0.
    first = first < 0 ? 0 : first;
    count = count > 0 ? count : kPageSize;
    // The same page twice in a row would mix the answers of the two requests.
    if (waiting_ && first == first_ && count == count_) return;
    // From here the controls stay off until Settle, so each way a load can end must lead there.
    EnablePaging(false);
    spinning_ = true;
    spinner_.Start(5);
    // The request's state is recorded before the engine is called, because OnListEvent ignores
    // events while waiting_ is false and looks the answer up by first_ and count_.
    waiting_ = true;
    answers_ = 0;
    first_ = first;
    count_ = count;
    ++requests_;
    PLATFORM_TRACE(diag, "PRD_RequestResult time:%d", static_cast<int>(GetTickCount()));
    list_.DeleteAllItems();
    rows_ = 0;
    // Emptying the map also disowns the previous page's address requests: OnUrlsEvent drops an
    // answer whose id it doesn't find here.
    waitingMap_.clear();
    pictures_.clear();
    // One time limit spans both stages, the list and its addresses. Settle stops it.
    bound_.Start();
    if (PRD_RequestResult(first_, count_, MKT_MODULE_TRADE) != 0) {
        waiting_ = false;  // no engine: nothing will answer
        Settle();
    }
    Invalidate(FALSE);
}

// The load the services left unanswered ends as a failed answer ends it, and says so: an empty
// list is not "nothing published". The late answer finds no load and is dropped; the window
// closed, 展示效果 asks the page again.
int T2_Reuslt_Check::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!bound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    // Must be read before waiting_ is cleared, since it selects the message: true means the rows
    // are there and just some addresses are missing.
    const bool listCame = !waiting_;
    waiting_ = false;
    answers_ = 0;
    waitingMap_.clear();
    // Both waits are cleared by now, so Loading() is false and the paging works again when the
    // message is shown.
    Settle();
    TellWaitEnded(*this, listCame ? "服务器没有及时答复：部分发布地址未载入，可关闭后再点展示效果重试"
                                     : "服务器没有及时答复：发布结果未载入，可关闭后再点展示效果重试");
    return 0;
}

// Searches the list's own row data rather than waitingMap_, because that map loses an item as soon
// as its addresses have been answered. Gives -1 for an id not on the page.
int T2_Reuslt_Check::RowOf(int id) const {
    for (int i = 0; i < list_.GetItemCount(); ++i)
        if (list_.GetItemData(i) == AsData(id)) return i;
    return -1;
}

// An id without an entry gives an empty vector, the same as an item that has no address buttons.
std::vector<std::string> T2_Reuslt_Check::AddressPictures(int id) const {
    const auto found = pictures_.find(id);
    return found == pictures_.end() ? std::vector<std::string>() : found->second;
}

// Only the answer to this page's own request counts: the engine's immediate report and the
// lists of other requests of the module are told apart by PRD_GetResultPage.
void T2_Reuslt_Check::OnListEvent() {
    if (!waiting_) return;
    ++answers_;
    std::list<tagPRD_INFO> items;
    int total = 0;
    // State 0 means this request's answer isn't there yet, so the page goes on waiting. State 1
    // brings the items and the total; any other value ends the wait with the list empty and total_
    // as it was.
    const int state = PRD_GetResultPage(MKT_MODULE_TRADE, first_, count_, &items, &total);
    if (state == 0) return;
    waiting_ = false;
    answers_ = 0;
    if (state == 1) {
        total_ = total;
        list_.DeleteAllItems();
        waitingMap_.clear();
        pictures_.clear();
        rows_ = 0;
        for (const tagPRD_INFO& item : items) {
            // Never shows more rows than were asked for, even if the engine hands over a longer
            // list.
            if (rows_ >= count_) break;
            FillRow(rows_++, item);
        }
        UpdatePaging();
    }
    if (waitingMap_.empty()) {
        // A failed or empty answer: nothing to wait for, the paging comes back at once.
        Settle();
        return;
    }
    // The ids are copied first so that an address event handled during one of the requests can
    // erase from waitingMap_ without invalidating the iterator of this loop.
    std::vector<int> ids;
    for (const auto& [id, row] : waitingMap_) ids.push_back(id);
    for (int id : ids) PRD_RequestResultUrls(id, -1, 0, MKT_MODULE_TRADE);
    Invalidate(FALSE);
}

// Fills the row it has just appended, so i must equal the number of rows already in the list;
// OnListEvent ensures that by counting from 0 after emptying it.
void T2_Reuslt_Check::FillRow(int i, const tagPRD_INFO& item) {
    list_.AddItem();
    list_.SetItemData(i, AsData(item.mid));
    // Numbering runs on across pages: with first_ 10, the row with i 2 is marked 13.
    list_.SetItemText(i, COL_MARK, std::to_string(first_ + i + 1).c_str(), FALSE);
    list_.SetItemText(i, COL_TITLE, item.title, FALSE);
    list_.SetItemText(i, COL_TIME, TimeText(item.time).c_str(), FALSE);
    // Marks the item as awaiting its addresses and remembers the row where their buttons go.
    waitingMap_[item.mid] = i;
}

// Derives the page number from first_ and total_ and rebuilds the label from its right edge at x
// 745 leftwards, so that a longer text pushes prev_ further left instead of running into next_.
void T2_Reuslt_Check::UpdatePaging() {
    paging_.SetTotal(total_);
    // Pages count from 1: first_ 20 with ten to a page gives 20 / 10 + 1 = 3.
    current_ = first_ / kPageSize + 1;
    paging_.Go(current_);
    char text[32];
    std::snprintf(text, sizeof(text), "%d/%d", current_, paging_.Pages());
    if (requests_ > 0) pageText_ = text;
    veneer::TFont font = veneer::SongFont(9, RGB(0x61, 0x60, 0x60));
    veneer::TStrFormat right{4100, 2, 3};
    // The text measured (with a few pixels of room for the drawing's own margins) ends at x 745.
    int size[2] = {static_cast<int>(pageText_.size()) * 8, 12};
    veneer::ReferenceDC ref;
    veneer::TStrFormat measure{4, 0, 0};
    if (ref.get()) MeasureStr(ref.get()->m_hDC, pageText_.c_str(), &font, &measure, size);
    const int width = size[0] + 8;
    const CRect nextRect = next_.GetRect();
    const CRect label(745 - width, nextRect.top + 5, 745, nextRect.bottom);
    pageLabel_.Place(label);
    pageLabel_.SetText(pageText_.c_str(), &font, &right);
    prev_.Place(CRect(label.left - 90, nextRect.top, label.left - 5, nextRect.bottom));
    if (spin_.m_hWnd && requests_ > 0) {
        spin_.SetRange32(1, paging_.Pages());
        spin_.SetPos32(current_);
    }
    if (pageEdit_.m_hWnd && requests_ > 0) pageEdit_.SetWindowText(std::to_string(current_).c_str());
    Invalidate(FALSE);
}

// Handles one item's addresses, which may be reported more than once: from the cache and then from
// the service. Each report with a known address rebuilds the item's buttons.
void T2_Reuslt_Check::OnUrlsEvent(MKT_EVENT_VALUE value) {
    if (value == MKT_EV_DOWNLOADFAILED) {
        // The engine does not say whose answer failed: waiting on would keep the page loading.
        waitingMap_.clear();
    } else {
        const int id = MKT_EvHigh(value);
        const auto found = waitingMap_.find(id);
        // The id belongs to an earlier page or has had its final answer already.
        if (found == waitingMap_.end()) return;
        const int row = found->second;
        std::list<tagMKT_RESULTURL> urls;
        PRD_GetResults(id, &urls);
        int n = 0;
        for (const tagMKT_RESULTURL& url : urls) {
            // A site whose answer never came has no page to open (the published-sites window
            // lists it as unknown).
            if (MKT_ResultUnknown(url)) continue;
            // The old buttons are cleared at the first known address rather than up front, so a
            // report without one leaves the buttons from the cache in place.
            if (n == 0) {
                list_.ClearItemButtons(row, COL_ADDRESSES);
                pictures_[id].clear();
            }
            ++n;
            tagTLIST_BUTTON button{};
            // Commands count from 0 and pictures from 1: the second address has command 1 and
            // btnList_2_normal.png. OnMessage gets the command back to find the button's data.
            button.cmd = n - 1;
            button.index = -1;
            button.width = 18;
            button.height = 18;
            std::snprintf(button.normal, sizeof(button.normal), "%s/btnList_%d_normal.png", theme_.c_str(), n);
            std::snprintf(button.hover, sizeof(button.hover), "%s/btnList_%d_hover.png", theme_.c_str(), n);
            std::snprintf(button.pressed, sizeof(button.pressed), "%s/btnList_%d_clicked.png", theme_.c_str(), n);
            // The address travels with the button itself. url is preferred, and static_ is used
            // when url is empty.
            std::snprintf(button.data, sizeof(button.data), "%s", url.url[0] ? url.url : url.static_);
            list_.AddItemImageButton(row, COL_ADDRESSES, &button);
            pictures_[id].push_back("btnList_" + std::to_string(n) + "_normal.png");
        }
        // The cache's report fills the buttons; the service's answer is still to come.
        if (!MKT_EvIsFromCache(value)) waitingMap_.erase(found);
        Invalidate(FALSE);
    }
    // The load is over once the list has come and no item awaits addresses. Testing waiting_ keeps
    // a failure left over from an earlier page from ending a new request whose list is still on
    // its way.
    if (waitingMap_.empty() && !waiting_) Settle();
}

void T2_Reuslt_Check::Settle() {
    bound_.Stop();
    EnablePaging(true);
    spinning_ = false;
    spinner_.Stop();
    // Has to follow EnablePaging(true), which has just switched prev_ on.
    if (first_ <= 0) {
        first_ = 0;
        prev_.Enable(0);
    }
    // There is a next page if items remain after the rows shown. With a total of 25, first_ 10 and
    // 10 rows give 20 < 25, so it is on; first_ 20 and 5 rows give 25, so it is off.
    next_.Enable(first_ + rows_ < total_ ? 1 : 0);
    Invalidate(FALSE);
}

LRESULT T2_Reuslt_Check::OnEngineEvent(WPARAM event, LPARAM value) {
    switch (static_cast<int>(event)) {
        case MKT_EV_LIST: OnListEvent(); break;
        case MKT_EV_URLS: OnUrlsEvent(static_cast<MKT_EVENT_VALUE>(value)); break;
        default: break;
    }
    return 0;
}

void T2_Reuslt_Check::GoToTypedPage() {
    CString text;
    pageEdit_.GetWindowText(text);
    const int page = paging_.ParseTypedPage(static_cast<const char*>(text));
    // 0 stands for text that is no valid page. The user is told, and the edit and spin go back to
    // the current page.
    if (page == 0) {
        VnrMessageBox("请您输入正确的页数", 0, this, nullptr, nullptr, nullptr);
        if (spin_.m_hWnd) spin_.SetPos32(current_);
        pageEdit_.SetWindowText(current_ > 0 ? std::to_string(current_).c_str() : "");
        return;
    }
    // Page 3 starts at item 20. Typing the current page's number doesn't load it again.
    if (page != current_) RequestPage((page - 1) * kPageSize, kPageSize);
}

LRESULT T2_Reuslt_Check::OnGoToPage(WPARAM, LPARAM) {
    // Enter arrives as a posted or sent message whatever the go button's state, so loading has to
    // be tested here.
    if (!Loading()) GoToTypedPage();
    return 0;
}

void T2_Reuslt_Check::OnDeltaPos(NMHDR* header, LRESULT* result) {
    // A nonzero result forbids the spin to move. It is set first so that each early return refuses
    // the step, and cleared once the target is known to be a valid page.
    const auto* ud = reinterpret_cast<NMUPDOWN*>(header);
    *result = 1;
    if (Loading()) return;
    const int pages = paging_.Pages();
    if ((ud->iPos <= 1 && ud->iDelta < 0) || (ud->iPos >= pages && ud->iDelta > 0)) return;
    // The step can be larger than one while an arrow is held down: from 4 of 5 pages a delta of 5
    // gives 9, which the range check refuses.
    const int target = ud->iPos + ud->iDelta;
    if (target < 1 || target > pages) return;
    *result = 0;
    if (target != current_) RequestPage((target - 1) * kPageSize, kPageSize);
}

// Opens the address behind a clicked list button. A click is reported as handled with 1 even when
// no row or data is found; other messages go to the base class.
int T2_Reuslt_Check::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message != TLM_BTNCLICK) return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    auto* row = reinterpret_cast<TListRow*>(lParam);
    if (!row) return 1;
    char data[1024] = {};
    // The button's command travels in the high 16 bits.
    if (list_.GetItemButtonData(row->GetIndex(), COL_ADDRESSES, static_cast<int>(HIWORD(wParam)), data) == 1)
        OpenWebAddress(m_hWnd, data);
    return 1;
}

int T2_Reuslt_Check::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    switch (titleBar_.Which(lParam)) {
        // Closing just hides the window. It keeps its rows and any running load, and the start
        // page shows the same window again.
        case TTitleBar::CLOSE: ShowWindow(SW_HIDE); break;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); break;
        default: break;
    }
    // The enabled test keeps paging from starting during a load or past either end. Steps use
    // count_, the size of the last request, rather than kPageSize.
    if (ctrl == static_cast<veneer::TCtrl*>(&prev_) && ctrl->IsEnable())
        RequestPage(first_ - count_, count_);
    else if (ctrl == static_cast<veneer::TCtrl*>(&next_) && ctrl->IsEnable())
        RequestPage(first_ + count_, count_);
    else if (ctrl == static_cast<veneer::TCtrl*>(&go_) && ctrl->IsEnable())
        GoToTypedPage();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// Timer, Enter filter and engine link are shut down first, so none of them works on a window that
// is going away. The list is released before the base class handling runs.
void T2_Reuslt_Check::OnDestroy() {
    bound_.Stop();
    enter_.Stop();
    link_.Remove();
    list_.Unadvise(this);
    list_.DeleteAllItems();
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk

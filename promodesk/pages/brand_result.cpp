/*
 * Shows the user's submitted items page by page with their processing state, and in a second
 * window the addresses where one item appeared. RequestPage asks the engine through a virtual
 * call, and OnListArrived later pulls the items through ListedItems and writes the rows. A result
 * row carries its item id in its data pointer, and OnStatus and OnComments find rows by that id. A
 * URL row instead owns a heap string, which ClearList must free. A double click creates the URL
 * window on first use and then calls Load, whose answer is shown by OnUrlsArrived. The windows
 * keep only references to the constant look tables.
 */
#include "promodesk/pages/brand_result.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <list>
#include <memory>

#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so this is red 0x1B, green 0x4C, blue 0x15: a dark
// green.
constexpr COLORREF kCaptionColour = 0x154C1B;
constexpr COLORREF kHintColour = 0x606061;
constexpr COLORREF kLinkColour = 0xFF0000;  // blue as a COLORREF
constexpr int kEngineButton = 18;
// The index is also the command number of the button made for the icon in OnListArrived, and the
// name becomes part of the picture's file name.
const char* const kEngineIcons[3] = {"baidu", "google", "soso"};

// Stores the id itself in the pointer, with no allocation behind it. Such a value must never be
// dereferenced or deleted; readers cast it back through intptr_t, which also brings a negative id
// back unchanged.
void* AsData(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

// Only the text is lowered, so the prefix has to be given in lower case. The length is tested
// before each character is read, so a text shorter than the prefix gives false.
bool StartsNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The window buttons, laid out anew on every size change.
void PlaceButton(veneer::TCtrl& button, const CRect& rect) {
    button.Clip(rect);
    button.ResetRect();
}

void MakeWindowButton(veneer::TCtrl& button, veneer::TDialog* owner, const CRect& rect, const char* stem) {
    button.Create(rect, owner, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(button, stem);
}

// Created passive with a fixed 400 by 32 area, whatever the width of the owner. Without an icon
// the image and both type settings are left alone.
void MakeTitle(veneer::TCtrl& title, veneer::TDialog* owner, const char* text, bool icon) {
    title.Create(CRect(0, 0, 400, 32), owner, veneer::TCTRL_PASSIVE);
    if (icon) {
        title.SetImage(veneer::SkinPicturePath("btn_marketing_title_icon.png"), veneer::TIMG_ICON, 0);
        title.SetIconType(1);
        title.SetTextType(1);
    }
    veneer::TFont font = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat format{4100, 0, 3};
    title.SetText(text, &font, &format);
}

// Compares addresses only and never reads through the row, so it can be asked about a pointer
// whose row has already been deleted. Callers must get true from it before they use the row.
bool RowListed(const TListCtrl& list, const TListRow* row) {
    for (int i = 0, n = list.GetItemCount(); i < n; ++i)
        if (list.GetItem(i) == row) return true;
    return false;
}

// ---- the two modules' looks and engine calls ----------------------------------------------

const TResultUrlLook kMbUrlLook = {
    "社交营销结果列表", false, CRect(7, 41, 7 + 486, 41 + 249), {{"序号", 50, 3}, {"URL", 440, 1}}, true};
// The rectangles are written as left plus width and top plus height: this list spans x 7 to 493
// and y 42 to 290.
const TResultUrlLook kBrdUrlLook = {
    "新闻营销结果列表", true, CRect(7, 42, 7 + 486, 42 + 248), {{"序号", 60, 2}, {"URL", 428, 1}}, false};

// The initialiser is positional, so its order must follow the struct. After the column count 5
// come the text, time, status and action columns 1, 2, 3 and 4, and -1 for no effect column. The
// sixth column entry is filler that the count keeps from being inserted.
const TResultLook kMbLook = {
    "社交营销处理结果",
    true,
    CRect(0, 30, 600, 520),
    {CRect(10, 520, 60, 535), CRect(63, 520, 113, 535), CRect(115, 520, 230, 535), CRect(230, 520, 500, 535)},
    CRect(9, 41, 9 + 884, 41 + 438),
    {{"序号", 110, 2}, {"内容", 390, 1}, {"发布时间", 160, 2}, {"状态", 110, 2}, {"操作", 110, 2}, {"", 0, 0}},
    5,
    1, 2, 3, 4, -1,
    "%04d.%02d.%02d %02d:%02d:%02d",
    "已处理",
    "查询状态",
    true};

// All six columns are used here. The effect column 3 sits before the status column 4 and the
// action column 5, so the last five numbers are not in ascending order.
const TResultLook kBrdLook = {
    "新闻营销处理结果",
    false,
    CRect(0, 30, 800, 540),
    {CRect(10, 515, 60, 537), CRect(63, 515, 113, 537), CRect(115, 515, 230, 537), CRect(230, 515, 500, 537)},
    CRect(9, 43, 9 + 884, 43 + 456),
    {{"ID", 70, 3}, {"标题", 360, 2}, {"提交时间", 220, 2}, {"查看效果", 80, 2}, {"处理结果", 80, 2}, {"操作", 70, 2}},
    6,
    1, 2, 4, 5, 3,
    "%4d.%02d.%02d %02d:%02d:%02d",
    "完成",
    "查询结果",
    false};

// Brings a micro-blog record into the common form, so that the base class needs to know nothing of
// the engine's two record types. FromRelease does the same for news, with the title as the text.
TResultItem FromPost(const tagMB_INFO& post) {
    TResultItem item;
    item.id = post.mbid;
    item.text = post.content;
    item.time = post.time;
    item.status = post.status;
    item.remarks = post.remarks;
    return item;
}

TResultItem FromRelease(const tagBRD_INFO& release) {
    TResultItem item;
    item.id = release.bid;
    item.text = release.title;
    item.time = release.time;
    item.status = release.status;
    item.remarks = release.remarks;
    return item;
}

}  // namespace

// ---- URL windows ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgResultUrl, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgResultUrl::TDlgResultUrl(const TResultUrlLook& look, CWnd* parent)
    : veneer::TDialog(IDD_BRAND_RESULT, parent), look_(look) {}

// Destroying the window runs OnDestroy, which already clears the list. The second ClearList covers
// rows left without a window and does no harm after the first, because the data pointers were set
// to null.
TDlgResultUrl::~TDlgResultUrl() {
    if (m_hWnd) DestroyWindow();
    ClearList();
}

std::string TDlgResultUrl::OpenableAddress(const std::string& url) {
    const bool web = (StartsNoCase(url, "http://") && url.size() > 7) || (StartsNoCase(url, "https://") && url.size() > 8);
    return web ? url : std::string();
}

std::string TDlgResultUrl::RowAddress(int row) const {
    const TListRow* r = list_.GetItem(row);
    const auto* address = r ? static_cast<const std::string*>(r->GetData()) : nullptr;
    return address ? *address : std::string();
}

BOOL TDlgResultUrl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    SetBkgnd((theme_ + "/bg_seo_req.png").c_str(), 255, 0, 0);
    // The look decides whether the box is drawn before the controls or after them, just ahead of
    // the list.
    if (!look_.boxWithList) DrawBox();
    CreateControls();
    if (look_.boxWithList) DrawBox();
    CreateList();
    return TRUE;
}

void TDlgResultUrl::DrawBox() { DrawRectangle(CRect(5, 40, 495, 330), RGB(255, 255, 255), 1, 0xB0B0B1); }

void TDlgResultUrl::CreateControls() {
    SetWindowText(look_.title);
    MakeTitle(title_, this, look_.title, true);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    MakeWindowButton(close_, this, CRect(w - 24, 0, w, 24), "window_close");
    MakeWindowButton(minimise_, this, CRect(w - 50, 0, w - 26, 24), "window_minimize");
    hint_.Create(CRect(10, 335, 300, 345), this, veneer::TCTRL_PASSIVE);
    veneer::TFont font = veneer::SongFont(9, kHintColour);
    veneer::TStrFormat format{4100, 0, 3};
    hint_.SetText("双击打开发布网页", &font, &format);
}

void TDlgResultUrl::CreateList() {
    // A list that already has a window is kept, so a repeated call neither advises twice nor
    // inserts the columns again.
    if (list_.m_hWnd) return;
    list_.Advise(this);
    tagTDLG_TYPE child{};
    // The child type is set before Create, since the list is to be made as a child of this window
    // and not as one of its own.
    child.child = 1;
    list_.SetType(&child);
    if (!m_hWnd || !list_.Create(IDD_LIST_EMPTY, this)) return;
    list_.SetHeaderBkImage((theme_ + "/market/list_ctrl_title_bk.png").c_str());
    list_.SetItemBkImage((theme_ + "/market/list_ctrl_row_item_clicked.png").c_str());
    list_.MoveWindow(look_.list.left, look_.list.top, look_.list.Width(), look_.list.Height(), FALSE);
    list_.ShowWindow(SW_SHOW);
    for (int i = 0; i < 2; ++i) list_.InsertColumn(i, look_.columns[i].caption, look_.columns[i].width, look_.columns[i].align);
}

int TDlgResultUrl::Load(int id, int a, int b) {
    // The rows go before the request is sent, so the addresses of the item shown earlier do not
    // stand under the new one while the answer is awaited.
    ClearList();
    return RequestPlaces(id, a, b);
}

// Each row's string is deleted and its pointer set to null before the rows go, so no row is left
// with a dangling address. If the list has no window the rows are not deleted, but their data is
// null and a later call finds nothing to free twice.
int TDlgResultUrl::ClearList() {
    const int rows = list_.GetItemCount();
    for (int i = 0; i < rows; ++i) {
        delete static_cast<std::string*>(list_.GetItemData(i));
        list_.SetItemData(i, nullptr);
    }
    if (list_.m_hWnd) list_.DeleteAllItems();
    return rows;
}

// Replaces the rows with the engine's last answer; an empty answer leaves an empty list. The
// result depends on the look: 1 when the window is not shown on arrival, otherwise the number of
// rows written.
int TDlgResultUrl::OnUrlsArrived() {
    ++urlsSeen_;
    const std::vector<TResultPlace> places = Places();
    ClearList();
    int rows = 0;
    for (const TResultPlace& place : places) {
        // Stopping here comes before the string is allocated, so a row that could not be added
        // leaves no string without an owner.
        if (!list_.AddItem()) break;
        list_.SetItemText(rows, 0, std::to_string(rows + 1).c_str(), FALSE);
        list_.SetItemText(rows, 1, place.url.c_str(), FALSE);
        // The row owns this copy and ClearList frees it. Any other way of removing rows has to
        // free it as well.
        list_.SetItemData(rows, new std::string(place.url));
        ++rows;
    }
    if (!look_.showOnArrival) return 1;
    if (m_hWnd) {
        ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow();
    }
    return rows;
}

int TDlgResultUrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Only the double click is acted on; other messages also return 1 and are not passed to the
    // base class.
    if (message != TLM_ITEMDBLCLK) return 1;
    auto* row = reinterpret_cast<TListRow*>(lParam);
    // The row may have gone with a newer answer since the list posted the double click.
    if (!row || !RowListed(list_, row)) return 1;
    const auto* address = static_cast<const std::string*>(row->GetData());
    // Service text: only a web address reaches the browser.
    const std::string url = address ? OpenableAddress(*address) : std::string();
    if (!url.empty()) platform::afx::ShellOpenForUser(m_hWnd, url.c_str());
    (void)wParam;
    (void)sender;
    return 1;
}

int TDlgResultUrl::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // The pointer is only compared with the window's own buttons, never read. Closing hides the
    // window and keeps its list, so it can be shown again without being created anew.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) HideWnd();
    else if (ctrl == &minimise_) PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return 1;
}

void TDlgResultUrl::LayoutButtons() {
    // A size message can arrive while the window is still being created, before the buttons exist;
    // there is nothing to place then.
    if (!close_.GetParent()) return;
    CRect client;
    GetClientRect(&client);
    // Replaces the 24 by 24 places given at creation. In a client area 500 wide, close spans 456
    // to 500 and minimise 411 to 455, with one pixel between them.
    PlaceButton(close_, CRect(client.right - 44, client.top, client.right, client.top + 21));
    PlaceButton(minimise_, CRect(client.right - 89, client.top, client.right - 45, client.top + 21));
}

void TDlgResultUrl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    LayoutButtons();
}

void TDlgResultUrl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    ClearList();
}

TDlgMbUrl::TDlgMbUrl(CWnd* parent) : TDlgResultUrl(kMbUrlLook, parent) {}

// Passes all three arguments on, while the news version takes only the id and sends fixed values
// for the other two.
int TDlgMbUrl::RequestPlaces(int id, int a, int b) { return MB_RequestDetail(id, a, b); }

// Copies the engine's cached hosts in their order. It asks for nothing itself, so it gives the
// last answer received, whichever item that was for.
std::vector<TResultPlace> TDlgMbUrl::Places() {
    std::list<tagMKT_SITE> hosts;
    MB_GetHosts(&hosts);
    std::vector<TResultPlace> out;
    for (const auto& h : hosts) out.push_back({h.name, h.url});
    return out;
}

TDlgBrdUrl::TDlgBrdUrl(CWnd* parent) : TDlgResultUrl(kBrdUrlLook, parent) {}

int TDlgBrdUrl::RequestPlaces(int id, int, int) { return BRD_RequestResultUrls(id, -1, 0); }

std::vector<TResultPlace> TDlgBrdUrl::Places() {
    std::list<tagBRD_SRC> sources;
    BRD_GetResultUrls(&sources);
    std::vector<TResultPlace> out;
    for (const auto& s : sources) out.push_back({s.name, s.url});
    return out;
}

// ---- result windows -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgBrandResultBase, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgBrandResultBase::TDlgBrandResultBase(const TResultLook& look, CWnd* parent)
    : veneer::TDialog(IDD_BRAND_RESULT, parent), look_(look) {}

// The window is not destroyed here: OnDestroy calls ResultUrlWindow, which is pure virtual in this
// class, and the derived part is already gone. Each derived destructor has to do it.
TDlgBrandResultBase::~TDlgBrandResultBase() = default;

// Any value other than 2 or 3, including the 0 of an item that is not cached, reads as not
// processed.
const char* TDlgBrandResultBase::StatusText(int status) const {
    if (status == 2) return look_.processedText;
    if (status == 3) return "拒绝受理";
    return "未处理";
}

std::string TDlgBrandResultBase::TimeText(int32_t seconds) const {
    // A negative time is no add time of the service's.
    if (seconds < 0) return "-";
    // Seconds since 1970 are turned into local time, so the text depends on the machine's time
    // zone. Zero is accepted and gives a date at the epoch; only a negative value or a failed
    // conversion gives "-".
    const std::time_t t = seconds;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return "-";
    char text[80];
    std::snprintf(text, sizeof(text), look_.timeFormat, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return text;
}

// Where the look asks for it, line breaks are dropped with nothing put in their place: "a\r\nb"
// becomes "ab". Otherwise the text is returned as it is.
std::string TDlgBrandResultBase::CellText(const std::string& text) const {
    if (!look_.stripLineBreaks) return text;
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r') out += c;
    return out;
}

std::vector<int> TDlgBrandResultBase::RowIds() const {
    std::vector<int> ids;
    for (int i = 0, n = list_.GetItemCount(); i < n; ++i)
        ids.push_back(static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(i))));
    return ids;
}

// Reads through the row, so the caller must first have checked it with RowListed, as both cases in
// OnMessage do.
int TDlgBrandResultBase::RowId(TListRow* row) const { return static_cast<int>(reinterpret_cast<intptr_t>(row->GetData())); }

BOOL TDlgBrandResultBase::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    DrawRectangle(look_.whiteBox, RGB(255, 255, 255), 0, RGB(255, 255, 255));
    CreateControls();
    CreateList();
    ChangeBkgnd();
    return TRUE;
}

void TDlgBrandResultBase::CreateControls() {
    SetWindowText(look_.title);
    PaintRectangle(CRect(0, 0, kWidth, kHeight), (theme_ + "/bg_T1_T2_release.png").c_str(), 255);
    // A push control whose picture is its icon: drawn in every state, hover and press alike.
    band_.Create(CRect(7, 41, 895, 500), this, veneer::TCTRL_PUSH);
    band_.SetImage((theme_ + "/fram_band.png").c_str(), veneer::TIMG_ICON, 0);
    MakeTitle(title_, this, look_.title, look_.titleIcon);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    MakeWindowButton(close_, this, CRect(w - 24, 0, w, 24), "window_close");
    MakeWindowButton(minimise_, this, CRect(w - 50, 0, w - 26, 24), "window_minimize");
    const char* texts[4] = {"上一页", "下一页", "刷新全部处理结果", "双击打开发布网页"};
    veneer::TFont font = veneer::SongFont(9, kCaptionColour);
    // One font serves all four captions, so the hint is underlined too although it is passive and
    // not a link.
    font.underline = 1;
    veneer::TStrFormat format{4100, 0, 3};
    for (int i = 0; i < 4; ++i) {
        captions_[i].Create(look_.captions[i], this, i == CAP_HINT ? veneer::TCTRL_PASSIVE : veneer::TCTRL_PUSH);
        if (i != CAP_HINT) captions_[i].SetType(1);
        captions_[i].SetText(texts[i], &font, &format);
        // The paging and refresh captions act as links; disabled, the keyboard passes them by.
        if (i != CAP_HINT) AddLinkCtrl(&captions_[i]);
    }
    // No page has been asked for yet, so there is nothing to move to. OnListArrived enables these
    // two once it knows what surrounds the page.
    captions_[CAP_PREV].Enable(0);
    captions_[CAP_NEXT].Enable(0);
}

void TDlgBrandResultBase::CreateList() {
    if (list_.m_hWnd) return;
    list_.Advise(this);
    tagTDLG_TYPE child{};
    child.child = 1;
    list_.SetType(&child);
    if (!m_hWnd || !list_.Create(IDD_LIST_EMPTY, this)) return;
    list_.SetHeaderBkImage((theme_ + "/market/list_ctrl_title_bk.png").c_str());
    list_.SetItemBkImage((theme_ + "/market/list_ctrl_row_item_clicked.png").c_str());
    list_.MoveWindow(look_.list.left, look_.list.top, look_.list.Width(), look_.list.Height(), TRUE);
    list_.ShowWindow(SW_SHOW);
    for (int i = 0; i < look_.columnCount; ++i)
        list_.InsertColumn(i, look_.columns[i].caption, look_.columns[i].width, look_.columns[i].align);
}

void TDlgBrandResultBase::LayoutButtons() {
    // Guards against a size message that comes before CreateControls has made the buttons.
    if (!close_.GetParent()) return;
    CRect client;
    GetClientRect(&client);
    PlaceButton(close_, CRect(client.right - 43, client.top, client.right, client.top + 21));
    PlaceButton(minimise_, CRect(client.right - 87, client.top, client.right - 44, client.top + 21));
}

void TDlgBrandResultBase::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    LayoutButtons();
}

// Both page captions stay disabled until an answer comes, which keeps a second click from moving
// on from a page that is not shown yet. The old rows stay, and shownStart_ still names their page,
// so a failed answer can go back to it. RequestPage(10, 10) asks the engine for 11 items from 10.
int TDlgBrandResultBase::RequestPage(int start, int count) {
    ++calls_.requests;
    // The call record takes the start as it was passed, before a negative one is raised to 0.
    calls_.lastStart = start;
    calls_.lastCount = count;
    if (start < 0) start = 0;
    captions_[CAP_PREV].Enable(0);
    captions_[CAP_NEXT].Enable(0);
    const int result = RequestList(start, count + 1);
    start_ = start;
    count_ = count;
    if (m_hWnd) Invalidate(FALSE);
    return result;
}

void TDlgBrandResultBase::GiveCaptionsBack(bool next) {
    // Goes back to the page on screen, because the next click counts from start_. If page 10 is
    // shown and the request for 20 fails, start_ returns to 10 and the next caption asks for 20
    // again.
    start_ = shownStart_;
    captions_[CAP_PREV].Enable(start_ > 0 ? 1 : 0);
    captions_[CAP_NEXT].Enable(next ? 1 : 0);
    if (m_hWnd) Invalidate(FALSE);
}

int TDlgBrandResultBase::OnListArrived(MKT_EVENT_VALUE value) {
    ++calls_.lists;
    // A failed page keeps the rows of the page shown, and its captions.
    if (value < 0) {
        GiveCaptionsBack(shownHasNext_);
        return 0;
    }
    const std::vector<TResultItem> items = ListedItems();
    if (items.empty()) {
        // The shown page stays; when the page after it came back empty, it has no next page.
        const bool nextEmpty = start_ == shownStart_ + count_;
        GiveCaptionsBack(shownHasNext_ && !nextEmpty);
        return 0;
    }
    // The engine was asked for one item too many: with 10 to a page, 11 items mean that another
    // page exists, while 10 or fewer mean that this is the last.
    const bool next = static_cast<int>(items.size()) >= count_ + 1;
    captions_[CAP_NEXT].Enable(next ? 1 : 0);
    if (start_ > 0) {
        captions_[CAP_PREV].Enable(1);
    } else {
        start_ = 0;
        captions_[CAP_PREV].Enable(0);
    }
    // From here on the new page counts as the one shown. This is reached only with a non-empty
    // answer, so a failure always has a filled page to return to once one has arrived.
    shownStart_ = start_;
    shownHasNext_ = next;
    list_.DeleteAllItems();
    // Cleared before the rows are written, because writing a refused row asks for its comment and
    // that answer fills the map again.
    tips_.clear();
    int rows = 0;
    for (const TResultItem& item : items) {
        // The extra item only proves that a next page exists and gets no row.
        if (rows >= count_ || !list_.AddItem()) break;
        // The id must be on the row for status and comment answers to find it, so it is set before
        // SetStatusCell can ask for a comment.
        list_.SetItemData(rows, AsData(item.id));
        // Both lists number their rows across pages, the news list under its "ID" caption too.
        list_.SetItemText(rows, 0, std::to_string(start_ + rows + 1).c_str(), FALSE);
        list_.SetItemText(rows, look_.textColumn, CellText(item.text).c_str(), FALSE);
        list_.SetItemText(rows, look_.timeColumn, TimeText(item.time).c_str(), FALSE);
        SetStatusCell(rows, item.id, item.status);
        tagTLIST_LABEL link{};
        std::snprintf(link.text, sizeof(link.text), "%s", look_.actionText);
        link.align = 2;
        link.type = 1;
        link.cmd = kActionCommand;
        link.colour = static_cast<int>(kLinkColour);
        link.flags = 3;
        list_.SetItemLabel(rows, look_.actionColumn, &link);
        // The micro-blog look has -1 here and gets no buttons. The others get one per engine, with
        // the commands 0 to 2 matching kEngineIcons.
        if (look_.effectColumn >= 0) {
            for (int e = 0; e < 3; ++e) {
                tagTLIST_BUTTON button{};
                button.cmd = e;
                button.index = -1;
                button.width = kEngineButton;
                button.height = kEngineButton;
                const std::string icon = theme_ + "/market/ctrl_list_ctrl_" + kEngineIcons[e] + "_icon.png";
                // All three states get the same picture. The size of the first array bounds every
                // copy, so the other two must be at least as long; a path that does not fit is cut
                // off.
                for (char* slot : {button.normal, button.hover, button.pressed})
                    std::snprintf(slot, sizeof(button.normal), "%s", icon.c_str());
                list_.AddItemImageButton(rows, look_.effectColumn, &button);
            }
        }
        ++rows;
    }
    if (m_hWnd) Invalidate(FALSE);
    return rows;
}

// A row that does not exist is passed over without a request. Status 3 asks for the comment each
// time it is written, so refreshing a refused item also fetches its reason again.
void TDlgBrandResultBase::SetStatusCell(int row, int id, int status) {
    TListRow* r = list_.GetItem(row);
    if (!r) return;
    r->SetCellText(look_.statusColumn, StatusText(status), 2, FALSE);
    // A refusal's reason is the service's comment.
    if (status == 3) RequestItemComments(id);
}

// Does not stop at the first match, so every row with this id is rewritten. An item missing from
// the cache is reset to zero and shows as not processed.
int TDlgBrandResultBase::OnStatus(int id) {
    calls_.lastStatus = id;
    for (int i = 0, n = list_.GetItemCount(); i < n; ++i) {
        if (static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(i))) != id) continue;
        TResultItem item;
        if (!CachedItem(id, item)) item = TResultItem{};
        SetStatusCell(i, id, item.status);
    }
    return 1;
}

void TDlgBrandResultBase::OnComments(int id) {
    // Counted before the search, so an answer for an item that is no longer on the page still
    // counts.
    ++calls_.comments;
    calls_.lastComments = id;
    for (int i = 0, n = list_.GetItemCount(); i < n; ++i) {
        if (static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(i))) != id) continue;
        TResultItem item;
        if (CachedItem(id, item)) {
            list_.SetItemTips(i, look_.statusColumn, item.remarks.c_str());
            tips_[id] = item.remarks;
        }
        // Ends at the first row with the id, even when the cache had no item and no tips were set.
        return;
    }
}

int TDlgBrandResultBase::RefreshAll() {
    const int rows = list_.GetItemCount();
    // Asks only for the items on the page shown, one request per row. The cells change later, as
    // OnStatus is called for each answer.
    for (int i = 0; i < rows; ++i) RequestItemStatus(static_cast<int>(reinterpret_cast<intptr_t>(list_.GetItemData(i))));
    return rows;
}

// Returns 0 both when the window already exists and when it cannot be made, so a caller has to
// look at m_hWnd and not at the result. The new window is sized, centred and left hidden for the
// caller to show.
int TDlgBrandResultBase::CreateUrlWindow() {
    TDlgResultUrl& url = ResultUrlWindow();
    if (url.m_hWnd) return 0;
    url.Advise(this);
    tagTDLG_TYPE type{};
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    url.SetType(&type);
    if (!m_hWnd) return 0;
    const BOOL made = url.Create(IDD_BRAND_RESULT, CWnd::GetDesktopWindow());
    if (made && url.m_hWnd) {
        url.MoveWindow(0, 0, TDlgResultUrl::kWidth, TDlgResultUrl::kHeight, TRUE);
        MkCenter(url.m_hWnd);
        url.ShowWindow(SW_HIDE);
    }
    return made;
}

int TDlgBrandResultBase::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    auto* row = reinterpret_cast<TListRow*>(lParam);
    switch (message) {
        case TLM_LINKCLICK:
            // The click carries only the row, and its answer comes back through OnStatus. A row
            // that has left the list since the message was sent is ignored.
            if (row && RowListed(list_, row)) RequestItemStatus(RowId(row));
            return 1;
        case TLM_ITEMDBLCLK: {
            if (!row || !RowListed(list_, row)) return 1;
            TDlgResultUrl& url = ResultUrlWindow();
            // Made at the first double click and used again afterwards, since closing only hides
            // it. The second test catches a failed creation before the window is used.
            if (!url.m_hWnd) CreateUrlWindow();
            if (!url.m_hWnd) return 1;
            url.ShowWindow(SW_SHOW);
            url.SetForegroundWindow();
            // Empties the list and asks for this item's places, so the window stands empty until
            // they arrive.
            url.Load(RowId(row), -1, 0);
            return 1;
        }
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

int TDlgBrandResultBase::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        HideWnd();
    } else if (ctrl == &minimise_) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (ctrl == &captions_[CAP_PREV] && ctrl->IsEnable()) {
        RequestPage(start_ - count_, count_);
    } else if (ctrl == &captions_[CAP_NEXT] && ctrl->IsEnable()) {
        RequestPage(start_ + count_, count_);
    } else if (ctrl == &captions_[CAP_REFRESH]) {
        RefreshAll();
    }
    return 1;
}

void TDlgBrandResultBase::OnDestroy() {
    veneer::TDialog::OnDestroy();
    // The URL window was created under the desktop, so it does not go down with this window and
    // has to be destroyed here. Being an object held by the derived class, it needs only its
    // window removed, not a delete.
    TDlgResultUrl& url = ResultUrlWindow();
    if (url.m_hWnd) {
        url.DestroyWindow();
        url.Unadvise(this);
    }
    if (list_.m_hWnd) {
        list_.DestroyWindow();
        list_.Unadvise(this);
    }
}

// ---- the twins' engine calls ----------------------------------------------------------------

TDlgMbResult::TDlgMbResult(CWnd* parent) : TDlgBrandResultBase(kMbLook, parent) {}

TDlgMbResult::~TDlgMbResult() {
    // Done here while url_ and the override of ResultUrlWindow still exist, because OnDestroy uses
    // both.
    if (m_hWnd) DestroyWindow();
}

// The count already includes the extra item that RequestPage adds, so it must not be raised again
// here.
int TDlgMbResult::RequestList(int start, int count) { return MB_RequestWeiboList(start, count); }

std::vector<TResultItem> TDlgMbResult::ListedItems() {
    std::list<tagMB_INFO> posts;
    MB_GetWeiboList(&posts);
    std::vector<TResultItem> out;
    for (const auto& p : posts) out.push_back(FromPost(p));
    return out;
}

int TDlgMbResult::RequestItemStatus(int id) { return MB_RequestStatus(id); }

bool TDlgMbResult::CachedItem(int id, TResultItem& out) {
    auto post = std::make_unique<tagMB_INFO>();
    // The engine reports an unknown id with -1. The output is then left untouched, and a caller
    // that wants zeros has to reset it, as OnStatus does.
    if (MB_GetWeibo(post.get(), id) == -1) return false;
    out = FromPost(*post);
    return true;
}

int TDlgMbResult::RequestItemComments(int id) { return MB_RequestComments(id); }

TDlgBrdResult::TDlgBrdResult(CWnd* parent) : TDlgBrandResultBase(kBrdLook, parent) {}

TDlgBrdResult::~TDlgBrdResult() {
    // As in the micro-blog window, this has to come before the members and the overrides that
    // OnDestroy needs are gone.
    if (m_hWnd) DestroyWindow();
}

int TDlgBrdResult::RequestList(int start, int count) { return BRD_RequestNewsList(start, count); }

// Reads the list the engine holds after its answer and sends no request, so OnListArrived calls it
// only once a page has come in without an error.
std::vector<TResultItem> TDlgBrdResult::ListedItems() {
    std::list<tagBRD_INFO> releases;
    BRD_GetNewsList(&releases);
    std::vector<TResultItem> out;
    for (const auto& r : releases) out.push_back(FromRelease(r));
    return out;
}

int TDlgBrdResult::RequestItemStatus(int id) { return BRD_RequestStatus(id); }

bool TDlgBrdResult::CachedItem(int id, TResultItem& out) {
    auto release = std::make_unique<tagBRD_INFO>();
    if (BRD_GetNews(release.get(), id) == -1) return false;
    out = FromRelease(*release);
    return true;
}

int TDlgBrdResult::RequestItemComments(int id) { return BRD_RequestComments(id); }

}  // namespace promodesk

/*
 * Shows where one publication was posted, a row per result record, with the counts that five
 * search engines report for a page's address. Load asks the engine for the records; its event
 * makes Reload rebuild the rows, and FillRow starts a check for an address not already being
 * checked. OnCheckDone writes the counts into the matching rows and sends them on to the service,
 * after which the module's totals are requested. The spinner depends on two pieces of shared
 * state, the running checks in checks_ and the wait for late sites in siteTimer_. Rows point into
 * records_, so the list must be emptied before those records change.
 */
#include "promodesk/pages/release_webs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "platform/base/path_open.h"

namespace promodesk {
namespace {

constexpr COLORREF kTextColour = RGB(97, 96, 96);
constexpr int kEngineButton = 18;
constexpr int kChromeWidth = 43;
constexpr int kChromeHeight = 21;

// This table and the three below share one index: entry e of each belongs to the same engine, so
// they must be reordered together. The stem goes into the names of the button images.
constexpr const char* kEngineStems[TDlgReleaseWebs::ENGINE_COUNT] = {"baidu", "google", "soso", "sogou", "360"};
constexpr const char* kEngineKeys[TDlgReleaseWebs::ENGINE_COUNT] = {
    "mkt_engine_baidu", "mkt_engine_google", "mkt_engine_soso", "mkt_engine_sogou", "mkt_engine_360"};
// The engines' own hosts, for a configuration without the values (the engine's checks fall
// back to the same ones).
constexpr const char* kEngineHosts[TDlgReleaseWebs::ENGINE_COUNT] = {
    "http://www.baidu.com", "http://www.google.com.hk", "http://www.soso.com", "http://www.sogou.com",
    "http://www.so.com"};
// Appended to a host that has no trailing slash. The query parameter comes last, so the encoded
// query can simply be added at the end.
constexpr const char* kEnginePaths[TDlgReleaseWebs::ENGINE_COUNT] = {
    "/s?wd=", "/search?hl=zh_cn&q=", "/q?w=", "/web?query=", "/s?ie=gb2312&src=hao_phome&q="};

// Check keys are unique in the process: two windows (the start page's and the result list's)
// share the module's check events, and keys of one second plus a row number used to collide.
std::atomic<int> g_nextCheckKey{1};

// Lower-cases the text but not the prefix, so the prefix must be given in lower case.
bool StartsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool IsWebAddress(const std::string& text) {
    return (StartsNoCase(text, "http://") && text.size() > 7) || (StartsNoCase(text, "https://") && text.size() > 8);
}

// The state is empty for the normal picture, otherwise "_hover" or "_clicked"; engine 0 hovered
// gives ctrl_list_ctrl_baidu_icon_hover.png.
std::string EngineIcon(const std::string& theme, int engine, const char* state) {
    return theme + "/market/ctrl_list_ctrl_" + kEngineStems[engine] + "_icon" + state + ".png";
}

int Sum(const tagMKT_INCLUSION& c) { return c.inc_baidu + c.inc_google + c.inc_soso + c.inc_sogou + c.inc_360; }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgReleaseWebs, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgReleaseWebs::TDlgReleaseWebs()
    : veneer::TDialog(IDD_RELEASE_WEBS, nullptr), link_(MKT_MODULE_SEARCH, WM_MKT_EVENT) {}

// The window is destroyed here, while the object is still a complete TDlgReleaseWebs, so that its
// own OnDestroy runs and empties the list before the members go.
TDlgReleaseWebs::~TDlgReleaseWebs() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

// The type is set before the window is made, and the size before the centring, which has to work
// with the final size.
bool TDlgReleaseWebs::CreateWebs() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(IDD_RELEASE_WEBS, nullptr) || !m_hWnd) return false;
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

void TDlgReleaseWebs::SetLabel(veneer::TCtrl& label, const std::string& text, int align) {
    veneer::TFont font = veneer::SongFont(9, kTextColour);
    veneer::TStrFormat format{4100, align, 3};
    label.SetText(text.c_str(), &font, &format);
}

BOOL TDlgReleaseWebs::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    defaultIcon_ = theme_ + "/market/default_html_icon.png";
    SetWindowText("搜索营销 效果展示");
    PaintRectangle(CRect(0, 0, 1600, 36), (theme_ + "/top_mask.png").c_str(), 255);
    PaintRectangle(CRect(0, 36, 1200, 540), (theme_ + "/mid_mask.png").c_str(), 255);
    PaintRectangle(CRect(0, 505, 1600, 602), (theme_ + "/bottom_mask.png").c_str(), 255);
    PaintRectangle(CRect(7, 61, 895, 494), (theme_ + "/fram_band.png").c_str(), 255);
    // Results are listed only for sites the engine knows, so the site list is asked for before any
    // item is loaded.
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    link_.Register(m_hWnd);

    titleBar_.Create(CRect(0, 0, 670, 32), this, veneer::TCTRL_PASSIVE);
    titleBar_.SetImage((theme_ + "/btn_marketing_title_icon.png").c_str(), veneer::TIMG_ICON, 0);
    titleBar_.SetIconType(1);
    titleBar_.SetTextType(1);
    veneer::TFont titleFont = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat near{};
    titleBar_.SetText("搜索营销 效果展示", &titleFont, &near);

    itemTitle_.Create(CRect(14, 35, 680, 60), this, veneer::TCTRL_PASSIVE);
    // Load keeps the title in titleText_ as well as in the label, so a text set before the control
    // exists is picked up here.
    SetLabel(itemTitle_, titleText_, 0);
    overall_.Create(CRect(700, 35, 775, 60), this, veneer::TCTRL_PASSIVE);
    SetLabel(overall_, "总体效果", 2);
    for (int e = 0; e < ENGINE_COUNT; ++e) {
        // A step of 20 for buttons 18 wide leaves a gap of 2: the first spans 778 to 796, the
        // fifth 858 to 876.
        const int left = 778 + 20 * e;
        engines_[e].Create(CRect(left, 38, left + kEngineButton, 38 + kEngineButton), this, veneer::TCTRL_PUSH);
        engines_[e].SetImage(EngineIcon(theme_, e, "").c_str(), veneer::TIMG_NORMAL, 0);
        engines_[e].SetImage(EngineIcon(theme_, e, "_hover").c_str(), veneer::TIMG_HOVER, 0);
        engines_[e].SetImage(EngineIcon(theme_, e, "_clicked").c_str(), veneer::TIMG_CLICKED, 0);
    }
    // The three window buttons are made at the origin; OnSize moves them to the right edge.
    close_.Create(CRect(0, 0, kChromeWidth, kChromeHeight), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close");
    maximise_.Create(CRect(0, 0, kChromeWidth, kChromeHeight), this, veneer::TCTRL_PUSH);
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        maximise_.SetImage((theme_ + "/window_maxmize_normal.png").c_str(), state, 0);
    maximise_.Enable(0);
    minimise_.Create(CRect(0, 0, kChromeWidth, kChromeHeight), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimise_, "window_minimize");

    hint_.Create(CRect(10, 505, 200, 540), this, veneer::TCTRL_PASSIVE);
    SetLabel(hint_, "双击打开发布网页", 0);
    countLabel_.Create(CRect(400, 505, 690, 540), this, veneer::TCTRL_PASSIVE);
    SetLabel(countLabel_, countText_, 2);
    waiting_.Create(CRect(130, 515, 330, 531), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm((theme_ + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    waiting_.SetAnmText("正在加载");
    waiting_.Stop();

    // Makes the list report its clicks and double clicks to OnMessage.
    list_.Advise(this);
    tagTDLG_TYPE child{};
    child.child = 1;
    list_.SetType(&child);
    if (list_.Create(IDD_LIST_EMPTY, this)) {
        list_.SetHeaderBkImage((theme_ + "/market/list_ctrl_title_bk.png").c_str());
        list_.MoveWindow(9, 63, 884, 431, TRUE);
        list_.ShowWindow(SW_SHOW);
        // The position in this table is the column's index, which the COL_ constants in FillRow
        // must match. The widths add up to 880, just inside the list's 884.
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[] = {{"标记", 80, 2}, {"站点网址", 480, 1}, {"是否收录", 100, 2}, {"收录条数", 100, 2}, {"收录效果", 120, 2}};
        for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
            list_.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
    }
    // A WM_SIZE that came before the controls existed was passed over by OnSize, so the layout is
    // done once by hand.
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    return TRUE;
}

void TDlgReleaseWebs::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the window is still being created, before OnInitDialog has made the
    // buttons.
    if (!close_.GetParent()) return;
    Invalidate(FALSE);
    // Places the buttons from the right edge leftwards with a gap of 1. With cx = 900, close spans
    // 857 to 900, maximise 813 to 856 and minimise 769 to 812.
    int right = cx;
    for (veneer::TButton* b : {&close_, &maximise_, &minimise_}) {
        b->Clip(CRect(right - kChromeWidth, 0, right, kChromeHeight));
        b->ResetRect();
        right -= kChromeWidth + 1;
    }
}

// spinning_ records the state even when the control has not been created yet.
void TDlgReleaseWebs::StartSpinner() {
    spinning_ = true;
    if (waiting_.GetParent()) waiting_.Start(5);
}

void TDlgReleaseWebs::StopSpinner() {
    spinning_ = false;
    if (waiting_.GetParent()) waiting_.Stop();
}

// Switches the window to another item. checks_ is deliberately left alone: checks still running
// for the previous item finish later, and OnCheckDone files their counts under the item they were
// started for.
void TDlgReleaseWebs::Load(int mid, int begin, int count) {
    StopSiteWait();
    // The rows go before the records, because a row's data points into its record.
    list_.DeleteAllItems();
    records_.clear();
    rowIcons_.clear();
    StartSpinner();
    // Set before the request, because OnEngineEvent accepts an answer only when its publication
    // number equals mid_.
    mid_ = mid;
    begin_ = begin;
    count_ = count;
    PRD_RequestResultUrls(mid, begin, count, MKT_MODULE_SEARCH);
    auto product = std::make_unique<tagPRD_INFO>();
    title_.clear();
    // Cut at a character boundary so that a multi-byte character is not split. title_ is also the
    // query of the engine buttons at the top; when the product cannot be read it stays empty.
    if (PRD_GetProduct(product.get(), mid) == 0) title_ = CutAtCharBoundary(product->title, kTitleBytes);
    titleText_ = "信息标题：" + title_;
    if (itemTitle_.GetParent()) SetLabel(itemTitle_, titleText_, 0);
    Invalidate(FALSE);
}

// Handles the module's events, which other windows receive too. For MKT_EV_URLS the high part of
// the value is the publication and the low part the number of pages the service answered with; for
// MKT_EV_URLINCLUSION the value is the check's key.
LRESULT TDlgReleaseWebs::OnEngineEvent(WPARAM event, LPARAM value) {
    const auto v = static_cast<MKT_EVENT_VALUE>(value);
    switch (static_cast<int>(event)) {
        case MKT_EV_URLS:
            if (v != MKT_EV_DOWNLOADFAILED && mid_ > 0 && MKT_EvHigh(v) == mid_) {
                Reload();
                if (!MKT_EvIsFromCache(v)) {
                    // The engine shows a page only once its site is known: on a first opening
                    // the site list may still be on its way.
                    answered_ = MKT_EvLow(v);
                    siteWaits_ = 0;
                    // If the service answered 5 pages and the engine lists 3, the timer starts and
                    // OnTTimer looks again for the other 2. A timer already running is kept.
                    if (static_cast<int>(records_.size()) < answered_ && !siteTimer_)
                        siteTimer_ = SetTTimer(kSiteWaitMs, 0, 0);
                }
                // Nothing to check once the service answered: no spinner left running.
                if (!MKT_EvIsFromCache(v) && checks_.empty() && !siteTimer_) StopSpinner();
            } else if (v == MKT_EV_DOWNLOADFAILED && checks_.empty()) {
                // A failed download ends the spinner unless checks of pages already listed are
                // still running.
                StopSpinner();
            }
            break;
        case MKT_EV_URLINCLUSION:
            OnCheckDone(static_cast<int>(v));
            break;
        case MKT_EV_INCLUSIONUPLOADED:
            // Counts down the uploads begun in OnCheckDone. An upload event that arrives while
            // this window has none outstanding is passed over.
            if (uploadsPending_ > 0) {
                --uploadsPending_;
                MKT_RequestInclusionData(MKT_MODULE_SEARCH);
            }
            break;
        default:
            break;
    }
    return 0;
}

// Looks for results whose site became known after the service answered. The wait ends when as many
// records are listed as were answered, or after kSiteWaits ticks, so a site that stays unknown
// cannot keep the spinner running.
int TDlgReleaseWebs::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId != siteTimer_ || !siteTimer_) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    std::list<tagMKT_RESULTURL> records;
    PRD_GetResults(mid_, &records);
    // Rebuilds only when the number changed: Reload empties the list and brings the window to the
    // front, which would disturb the user at each tick.
    if (records.size() != records_.size()) Reload();
    if (static_cast<int>(records_.size()) >= answered_ || ++siteWaits_ >= kSiteWaits) {
        StopSiteWait();
        if (checks_.empty()) StopSpinner();
    }
    return 1;
}

// May be called with no timer running; a zero siteTimer_ also makes OnTTimer pass ticks on to the
// base class.
void TDlgReleaseWebs::StopSiteWait() {
    if (siteTimer_) KillTTimer(siteTimer_);
    siteTimer_ = 0;
}

// Rebuilds the rows from the engine's current results. The order matters: the old rows go first,
// then records_ is replaced, and only then do new rows take pointers into it.
void TDlgReleaseWebs::Reload() {
    list_.DeleteAllItems();
    rowIcons_.clear();
    std::list<tagMKT_RESULTURL> records;
    PRD_GetResults(mid_, &records);
    records_.assign(records.begin(), records.end());
    for (size_t r = 0; r < records_.size(); ++r) FillRow(records_[r], static_cast<int>(r));
    // The sites whose post was never answered stand in the list as unknown, and in the count
    // apart: the publication's end told them so.
    const auto unknown = std::count_if(records_.begin(), records_.end(), [](const tagMKT_RESULTURL& r) { return MKT_ResultUnknown(r); });
    // With 6 records of which 1 is unknown, the label says 5 published and adds that 1 site gave
    // no answer.
    countText_ = "已成功发布到 " + std::to_string(records_.size() - static_cast<size_t>(unknown)) + " 个站点";
    if (unknown > 0) countText_ += "，" + std::to_string(unknown) + " 个站点没有回应，结果未知";
    if (countLabel_.GetParent()) SetLabel(countLabel_, countText_, 2);
    if (IsWindowVisible()) SetForegroundWindow();
    Invalidate(FALSE);
}

// `item` is the index in the list, `row` the record's position, shown to the user starting from 1.
void TDlgReleaseWebs::FillRow(const tagMKT_RESULTURL& record, int row) {
    const int item = list_.GetItemCount();
    if (!list_.AddItem()) return;
    // Added for each row created, even one that stays blank, so that RowIcon's index agrees with
    // the list's.
    rowIcons_.emplace_back();
    list_.SetItemParam(item, mid_);
    if (MKT_ResultUnknown(record)) {
        // No page to open or check: the site, and that its answer never came.
        list_.SetItemText(item, COL_MARK, std::to_string(row + 1).c_str(), FALSE);
        rowIcons_.back() = defaultIcon_;
        list_.SetItemIcon(item, COL_SITE, rowIcons_.back().c_str());
        const std::string site = record.sitename[0] ? record.sitename : "站点" + std::to_string(record.siteid);
        list_.SetItemText(item, COL_SITE, (site + "：" + MKT_RESULT_UNKNOWN).c_str(), FALSE);
        list_.SetItemText(item, COL_INCLUDED, "-", FALSE);
        list_.SetItemText(item, COL_COUNT, "-", FALSE);
        return;
    }
    const char* address = record.static_[0] ? record.static_ : record.url;
    // With neither address the row remains, but blank and without a check.
    if (!address[0]) return;
    // This is a bare pointer into records_, read back on a double click; it holds as long as
    // records_ is not changed.
    list_.SetItemData(item, const_cast<char*>(record.static_));
    list_.SetItemText(item, COL_MARK, std::to_string(row + 1).c_str(), FALSE);
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined simply gives
    // the default icon.
    const bool siteIcon = record.icon[0] && std::filesystem::is_regular_file(platform::FsPath(record.icon), error);
    rowIcons_.back() = siteIcon ? std::string(record.icon) : defaultIcon_;
    list_.SetItemIcon(item, COL_SITE, rowIcons_.back().c_str());
    const std::string openable = OpenableAddress(address);
    list_.SetItemText(item, COL_SITE, openable.empty() ? address : openable.c_str(), FALSE);

    // Shows the counts the engine has at this moment; the check started below replaces them when
    // it is done.
    tagMKT_INCLUSION counts{};
    CHK_GetUrlInclusion(&counts, record.url);
    ShowCounts(item, counts);

    for (int e = 0; e < ENGINE_COUNT; ++e) {
        tagTLIST_BUTTON button{};
        // The engine's index comes back in the high word of wParam when the button is clicked, see
        // TLM_BTNCLICK.
        button.cmd = e;
        button.index = -1;
        button.width = kEngineButton;
        button.height = kEngineButton;
        std::snprintf(button.normal, sizeof button.normal, "%s", EngineIcon(theme_, e, "").c_str());
        std::snprintf(button.hover, sizeof button.hover, "%s", EngineIcon(theme_, e, "_hover").c_str());
        std::snprintf(button.pressed, sizeof button.pressed, "%s", EngineIcon(theme_, e, "_clicked").c_str());
        list_.AddItemImageButton(item, COL_ENGINES, &button);
    }

    if (!record.url[0]) {
        list_.SetItemText(item, COL_INCLUDED, "否", FALSE);
        list_.SetItemText(item, COL_COUNT, "0", FALSE);
        return;
    }
    // Must be set before the return below: OnCheckDone finds the rows to update by this string,
    // and the row's engine buttons search for it.
    list_.SetItemString(item, record.url);
    // One running check serves all rows of an address. This also keeps a Reload in the middle of a
    // check from starting a second one.
    for (const auto& [key, check] : checks_)
        if (check.url == record.url) return;
    const int key = g_nextCheckKey.fetch_add(1);
    // Recorded before the check is started, so that its answer finds the key.
    checks_[key] = CheckRecord{key, record.url, mid_};
    CHK_CheckUrlInclusion(record.url, key, MKT_MODULE_SEARCH);
}

void TDlgReleaseWebs::ShowCounts(int row, const tagMKT_INCLUSION& counts) {
    const int sum = Sum(counts);
    list_.SetItemText(row, COL_INCLUDED, sum > 0 ? "是" : "否", FALSE);
    list_.SetItemText(row, COL_COUNT, std::to_string(sum).c_str(), FALSE);
}

// Takes the result of one check. A key not in checks_ belongs to another window and changes no
// row.
void TDlgReleaseWebs::OnCheckDone(int key) {
    auto found = checks_.find(key);
    if (found != checks_.end()) {
        const CheckRecord check = found->second;
        tagMKT_INCLUSION counts{};
        CHK_GetUrlInclusion(&counts, check.url.c_str());
        // Every row of the page: two rows of one address never show two different counts.
        char url[256] = {};
        for (int row = 0; row < list_.GetItemCount(); ++row) {
            list_.GetItemString(row, url, sizeof url);
            if (check.url == url) ShowCounts(row, counts);
        }
        // The counts of an earlier item's check still go to the service, under that item.
        std::vector<tagMKT_RESULTURL> others;
        const std::vector<tagMKT_RESULTURL>* records = &records_;
        // After Load has moved to another item, records_ no longer holds this check's record, so
        // the records of its own item are fetched again.
        if (check.mid != mid_) {
            std::list<tagMKT_RESULTURL> listed;
            PRD_GetResults(check.mid, &listed);
            others.assign(listed.begin(), listed.end());
            records = &others;
        }
        bool uploading = false;
        for (const tagMKT_RESULTURL& record : *records) {
            if (check.url != record.url) continue;
            // A return of 0 counts as an upload under way. If it is refused, or no record has the
            // address, no upload event is awaited and the totals are asked for at once. The first
            // matching record is enough: an address listed twice is uploaded once.
            uploading = PRD_UploadInclusionData(&counts, &record, MKT_MODULE_SEARCH) == 0;
            break;
        }
        checks_.erase(found);
        // The module's totals are asked once the service has the counts: asked beside the
        // upload, they could be answered without them.
        if (uploading) ++uploadsPending_;
        else MKT_RequestInclusionData(MKT_MODULE_SEARCH);
        Invalidate(FALSE);
    }
    if (checks_.empty()) StopSpinner();
}

std::string TDlgReleaseWebs::RowIcon(int row) const {
    return row >= 0 && row < static_cast<int>(rowIcons_.size()) ? rowIcons_[row] : std::string();
}

// Builds the search address from the configured host, or the built-in one when the configuration
// has none. The query must already be URL-encoded. An empty result means there is nothing to open;
// for engine 0 and the query abc the address ends in /s?wd=abc.
std::string TDlgReleaseWebs::SearchAddress(int engine, const std::string& query) {
    if (engine < 0 || engine >= ENGINE_COUNT || query.empty()) return {};
    std::string base(1024, '\0');
    if (!GetCfg(kEngineKeys[engine], base.data(), static_cast<int>(base.size())) || !base[0]) base = kEngineHosts[engine];
    // Cuts the 1024-byte buffer at its first zero; otherwise the padding would stand between host
    // and path. Trailing slashes then go because the path brings its own.
    base = base.c_str();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // A configured value that is not a web address yields nothing, so it does not reach the shell.
    if (!IsWebAddress(base)) return {};
    return base + kEnginePaths[engine] + query;
}

// A text that is already a web address is returned undecoded, which preserves escapes such as %26
// inside it. Otherwise it is decoded once, so a text starting with http%3A%2F%2F is accepted too;
// anything else gives an empty string.
std::string TDlgReleaseWebs::OpenableAddress(const char* text) {
    const std::string raw = text ? text : "";
    if (IsWebAddress(raw)) return raw;
    CString decoded;
    TUrl2Str(decoded, raw.c_str());
    const std::string plain = static_cast<const char*>(decoded);
    return IsWebAddress(plain) ? plain : std::string();
}

void TDlgReleaseWebs::OpenSearch(int engine, const std::string& query) {
    const std::string address = SearchAddress(engine, query);
    if (!address.empty()) platform::afx::ShellOpenForUser(m_hWnd, address.c_str());
}

// The message is posted, not sent, so the click that led here is finished before the owner reacts.
// Without an owner window the dialog just hides.
void TDlgReleaseWebs::Close() {
    if (notify_) ::PostMessage(notify_, WM_RELEASEWEBS_CLOSE, 0, 0);
    else HideWnd();
}

int TDlgReleaseWebs::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        Close();
        return 1;
    }
    if (ctrl == &minimise_) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 1;
    }
    for (int e = 0; e < ENGINE_COUNT; ++e) {
        if (ctrl != &engines_[e]) continue;
        // The buttons at the top search for the item's title, those in a row for that row's page
        // address.
        CString encoded;
        TStr2Url(encoded, title_.c_str());
        OpenSearch(e, static_cast<const char*>(encoded));
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// lParam is a row only for the list's messages, so `row` is used in those cases alone; other
// messages go on with their original parameters.
int TDlgReleaseWebs::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    auto* row = reinterpret_cast<TListRow*>(lParam);
    switch (message) {
        case TLM_BTNCLICK: {
            if (!row) return 1;
            char url[256] = {};
            row->GetString(url, sizeof url);
            // Encoded like the engine's own checks: a raw '&' or '#' of the page's address
            // would end the search query.
            CString encoded;
            TStr2Url(encoded, url);
            OpenSearch(static_cast<int>(wParam >> 16), static_cast<const char*>(encoded));
            return 1;
        }
        case TLM_ITEMDBLCLK: {
            if (!row) return 1;
            // The data is the pointer to the record's static_ text set in FillRow. Text that does
            // not lead to a web address opens nothing.
            const std::string address = OpenableAddress(static_cast<const char*>(row->GetData()));
            if (!address.empty()) platform::afx::ShellOpenForUser(m_hWnd, address.c_str());
            return 1;
        }
        case TLM_SELCHANGE:  // a single click only selects, as the hint says
            return 1;
        default:
            return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

// Stops events and the timer first, so that neither refills the list, then drops the rows before
// the records they point into.
void TDlgReleaseWebs::OnDestroy() {
    veneer::TDialog::OnDestroy();
    link_.Remove();
    StopSiteWait();
    list_.DeleteAllItems();
    list_.Unadvise(this);
    records_.clear();
    rowIcons_.clear();
    StopSpinner();
}

// Opens item `mid` in the window held by `slot`, reusing it while its window exists. If creation
// fails, the opener is detached again and the slot is left empty, so a later call starts afresh.
bool TDlgReleaseWebs::OpenIn(std::unique_ptr<TDlgReleaseWebs>& slot, veneer::TDialog& opener, int mid) {
    if (!slot || !slot->m_hWnd) {
        slot = std::make_unique<TDlgReleaseWebs>();
        slot->Advise(&opener);
        slot->SetNotifyWnd(opener.m_hWnd);
        if (!slot->CreateWebs()) {
            slot->Unadvise(&opener);
            slot.reset();
            return false;
        }
    }
    // Loaded before it is shown, so a reused window does not appear with the previous item's rows.
    slot->Load(mid, -1, 0);
    slot->ShowWindow(SW_SHOWNORMAL);
    return true;
}

// Detaches the opener before the window is destroyed, so the opener is not notified while that
// happens. An empty slot is accepted.
void TDlgReleaseWebs::CloseIn(std::unique_ptr<TDlgReleaseWebs>& slot, veneer::TDialog& opener) {
    if (!slot) return;
    slot->Unadvise(&opener);
    if (slot->m_hWnd) slot->DestroyWindow();
    slot.reset();
}

}  // namespace promodesk

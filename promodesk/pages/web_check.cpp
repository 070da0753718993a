/*
 * Runs a site diagnosis in the engine and shows its findings, grade and advice on a dialog page.
 * StartDiagnosis resets the run and starts the engine; OnEngineEvent queues a copy of each item
 * record and posts a message for it; OnMktEvent takes one record per message and OnItem turns it
 * into rows, progress and a fresh timeout. Success, failure and cancelling by the user all close
 * the run through EndRun. The queue and the target window are shared with the engine's callback
 * and are touched only under queueLock_. RemoveEngineCallback has to run before the page goes
 * away.
 */
#include "promodesk/pages/web_check.h"

#include <cstdio>
#include <cstring>

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "platform/base/codepage.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/page_keys.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// The one global object registers the template during static initialisation, before the program's
// normal flow can create the page by its id.
struct WebCheckTemplateAtLoad {
    WebCheckTemplateAtLoad() {
        platform::ui::RegisterDialogTemplate(
            IDD_WEB_CHECK, veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 200, 300));
    }
} g_webCheckTemplateAtLoad;

constexpr COLORREF kGrey = RGB(97, 96, 96);
constexpr COLORREF kGradeRed = RGB(255, 98, 99);
constexpr COLORREF kAdviceRed = RGB(252, 91, 90);
constexpr COLORREF kAdviceGreen = RGB(123, 174, 6);
constexpr int kDiagnosisModule = MKT_MODULE_CHECK;  // items and the stop arrive as module 5
constexpr int kGradeItem = 21;
constexpr int kRunItems = 20;  // the items a complete run reports

// The caption is only the starting text: an item that writes the row brings its own, which may be
// worded differently.
struct RowPlace {
    CRect rect;
    int type;
    const char* caption;
};
// The entries follow the order of WebCheckRow and `row` is not range checked. A row added to the
// enum without an entry here would have a null caption, from which the page's constructor would
// build a std::string.
const RowPlace& PlaceOf(int row) {
    static const RowPlace places[WCR_COUNT] = {
        {CRect(85, 247, 280, 262), 0, "世界排名："},     {CRect(85, 267, 280, 282), 0, "域名年龄："},
        {CRect(85, 287, 280, 302), 0, "网 站 IP："},     {CRect(85, 307, 280, 332), 3, "备案信息："},
        {CRect(85, 337, 280, 352), 3, "公司类别："},     {CRect(85, 357, 280, 372), 3, "编   号："},
        {CRect(85, 377, 280, 392), 3, "网站名称："},     {CRect(85, 397, 280, 412), 3, "站点地址："},
        {CRect(85, 417, 280, 432), 0, "审核时间："},     {CRect(356, 247, 545, 267), 3, "PR  ："},
        {CRect(356, 267, 545, 287), 3, "百度权重："},    {CRect(356, 287, 545, 307), 0, "百度流量："},
        {CRect(356, 307, 545, 327), 3, "百度收录："},    {CRect(356, 327, 545, 347), 3, "百度排名："},
        {CRect(356, 347, 545, 367), 3, "百度快照："},    {CRect(356, 367, 545, 387), 3, "百度反链："},
        {CRect(356, 387, 545, 407), 3, "外部链接："},    {CRect(624, 247, 814, 267), 3, "关键词密度："},
        {CRect(624, 267, 814, 287), 3, "网站meta优化度："}, {CRect(624, 287, 814, 307), 3, "Sitemap："},
        {CRect(624, 307, 814, 327), 3, "robots文件："},  {CRect(624, 327, 814, 347), 3, "出站链接："},
        {CRect(624, 347, 814, 367), 3, "内    链："},    {CRect(624, 367, 814, 387), 3, "状态返回码："},
    };
    return places[row];
}

// An item written as a number or its text into one row under one caption.
struct PlainItem {
    int seoid;
    int row;
    const char* caption;
    bool dashBelowOne;  // below 1 shows "-"
    bool dashAtZero;    // 0 shows "-"
};
// Items 3, 9, 12, 13 and 14 need formatting of their own and are left to the switch in
// WebCheckItemRows. This table is searched first, so a number entered here would hide its case
// there.
constexpr PlainItem kPlainItems[] = {
    {2, WCR_WORLD_RANK, "世界排名：", true, false},    {4, WCR_PAGERANK, "PR   ：", false, false},
    {5, WCR_BAIDU_WEIGHT, "百度权重：", false, false}, {6, WCR_BAIDU_INCLUSION, "百度收录：", false, true},
    {7, WCR_BAIDU_TRAFFIC, "百度流量：", false, false}, {8, WCR_BAIDU_RANK, "百度排名：", false, false},
    {10, WCR_EXTERNAL_LINKS, "外部链接：", false, false}, {11, WCR_META, "网站meta优化度：", false, false},
    {15, WCR_BAIDU_SNAPSHOT, "百度快照：", false, false}, {16, WCR_BAIDU_BACKLINKS, "百度反链：", false, false},
    {17, WCR_OUTBOUND_LINKS, "出站链接：", false, false}, {18, WCR_INTERNAL_LINKS, "内    链：", false, false},
    {19, WCR_SITE_IP, "网 站 IP：", false, false},      {20, WCR_STATUS_CODE, "状态返回码：", false, false},
};

TWebCheckRowText RowText(int row, const char* caption, std::string value, const char* unit = "", int width = -1) {
    return TWebCheckRowText{row, caption, std::move(value), unit, width};
}

// The rows of an ICP document: every info of every data under the root.
std::vector<TWebCheckRowText> IcpRows(const char* document) {
    std::vector<TWebCheckRowText> rows;
    corekit::CMarkup doc;
    // A text that is no well-formed document gives no rows, so the labels keep what they showed
    // before.
    if (!doc.SetDoc(document) || !doc.IsWellFormed() || !doc.FindElem()) return rows;
    doc.IntoElem();
    while (doc.FindElem("data")) {
        doc.IntoElem();
        while (doc.FindElem("info")) {
            // A width of 138 or 120 makes WriteRow lay the row out from the left; -1 keeps the
            // plain layout.
            const struct {
                const char* tag;
                int row;
                const char* caption;
                int width;
            } fields[] = {
                {"company", WCR_ICP, "备案信息：", -1},       {"level", WCR_COMPANY_CATEGORY, "公司类别：", -1},
                {"number", WCR_RECORD_NUMBER, "编    号：", 138}, {"sitename", WCR_SITE_NAME, "站点名称：", 120},
                {"siteurl", WCR_SITE_ADDRESS, "链接地址：", 120}, {"vtime", WCR_AUDIT_TIME, "审核时间：", -1},
            };
            for (const auto& f : fields) {
                // FindChildElem goes on from the current child. Starting over for each tag makes
                // the result independent of the order of the children in the document.
                doc.ResetChildPos();
                // A tag that occurs twice gives two entries for one row; they are written in turn,
                // so the last one stays visible.
                while (doc.FindChildElem(f.tag)) {
                    std::string value = doc.GetChildData().GetString();
                    if (f.row == WCR_ICP) value = WebCheckCompanyText(value);
                    rows.push_back(RowText(f.row, f.caption, value, "", f.width));
                }
            }
        }
        // Climbs back to the level of the data elements, so that the outer loop finds the next
        // sibling.
        doc.OutOfElem();
    }
    return rows;
}

}  // namespace

std::string WebAddressOrigin(const std::string& address) {
    size_t start = 0;
    // The scheme is compared in lower case only; one written in capitals gives an empty result.
    if (address.rfind("http://", 0) == 0) start = 7;
    else if (address.rfind("https://", 0) == 0) start = 8;
    else return {};
    // Without a path, query or fragment `end` is npos, and substr then takes the whole address.
    const size_t end = address.find_first_of("/?#", start);
    const std::string origin = address.substr(0, end);
    if (origin.size() == start) return {};
    // The part of an address before '@' is user data and the real host comes after it, so such an
    // address is refused, as are blanks, control characters and backslashes. With a signed char,
    // bytes from 0x80 up would count as below ' ' and be refused too.
    for (unsigned char c : origin)
        if (c <= ' ' || c == 0x7F || c == '\\' || c == '@') return {};
    return origin;
}

const char* WebCheckItemStatus(int seoid) {
    static const char* const kStatus[] = {
        nullptr,      "优化指数（SEO健康指数）诊断已完成", "世界排名", "域名年龄", "PR", "百度权重", "百度收录",
        "百度流量",   "百度排名", "关键词密度", "外部链接", "网站meta优化度", "Sitemap", "robots文件", "备案信息",
        "百度快照",   "百度反链", "出站链接", "内    链", "网 站 IP", "状态返回码诊断", "综合得分",
    };
    // The item number is the index, with slot 0 as a filler, so the table has to reach kGradeItem.
    return seoid >= 1 && seoid <= kGradeItem ? kStatus[seoid] : nullptr;
}

std::string WebCheckCompanyText(const std::string& company) {
    if (company.size() < 17) return company;
    // Eight two-byte characters fill the first line exactly. With one ASCII byte in front of them
    // the boundary falls at 15, and the eighth character moves to the second line. Only one break
    // is made, however long the rest is.
    const size_t cut = platform::GbkCutLength(company, 16);
    return company.substr(0, cut) + "\r\n" + company.substr(cut);
}

std::vector<TWebCheckRowText> WebCheckItemRows(const MKT_SEODATA& item) {
    // A valuetype of 0 means that intvalue holds the finding; with other types charvalue is used.
    const bool number = item.valuetype == 0;
    const int n = item.intvalue;
    // charvalue may fill its array without a terminator; strnlen keeps the read inside it.
    const std::string text(item.charvalue, strnlen(item.charvalue, sizeof item.charvalue));
    for (const PlainItem& p : kPlainItems) {
        if (p.seoid != item.seoid) continue;
        if (!number) return {RowText(p.row, p.caption, text)};
        // A world rank of 0 or -3 shows "-". A Baidu inclusion of 0 shows "-" as well, but -3
        // would show "-3", since only zero is tested there.
        if ((p.dashBelowOne && n < 1) || (p.dashAtZero && n == 0)) return {RowText(p.row, p.caption, "-")};
        return {RowText(p.row, p.caption, std::to_string(n))};
    }
    switch (item.seoid) {
        case 3: {
            if (!number) return {};
            char value[64];
            // The number is an age in months: 30 gives "2 年零 6" and 11 gives "11", each followed
            // by the unit "个月".
            if (n >= 12) std::snprintf(value, sizeof value, "%d 年零 %d", n / 12, n % 12);
            else std::snprintf(value, sizeof value, "%d", n);
            return {RowText(WCR_DOMAIN_AGE, "域名年龄：", value, "个月")};
        }
        case 9: {
            if (!number) return {RowText(WCR_KEYWORD_DENSITY, "关键词密度：", text)};
            char value[64];
            // The number counts hundredths of a percent: 345 shows as "3.45%".
            std::snprintf(value, sizeof value, "%.2f%%", n * 0.01);
            return {RowText(WCR_KEYWORD_DENSITY, "关键词密度：", value)};
        }
        case 12:
            return {RowText(WCR_SITEMAP, "Sitemap：", number ? (n < 1 ? "无" : "有") : text)};
        case 13:
            if (number) return {RowText(WCR_ROBOTS, "robots：", n < 1 ? "无" : "有")};
            return {RowText(WCR_ROBOTS, "robots文件：", text)};
        case 14:
            // A number fills the ICP row alone, while a document can fill the company, record,
            // site and audit rows together.
            if (number) return {RowText(WCR_ICP, "备案信息：", std::to_string(n))};
            return IcpRows(text.c_str());
        default:
            return {};
    }
}

// Has an answer for any int: below 1 it is the lowest face, above 3 the best. WebCheckGradeAdvice
// uses the same limits, and the two must change together for the face to fit the advice.
const char* WebCheckGradeFace(int grade) {
    if (grade <= 1) return "cry_ico.png";
    if (grade == 2) return "normal_ico.png";
    if (grade == 3) return "smile_ico.png";
    return "more_smile_ico.png";
}

const char* WebCheckGradeAdvice(int grade) {
    if (grade <= 1) return "您的网站优化指数太低了，赶快联系专业的SEO公司吧";
    if (grade == 2) return "您的网站优化指数刚好及格，想提升吗，赶紧联系专业的SEO公司吧";
    if (grade == 3) return "您的网站优化指数良好，再接再厉，获得更好的seo效果";
    return "恭喜，您的网站优化指数非常好！还想有提升，赶快联系我们";
}

std::string WebCheckCompanyPage(const std::string& website, const std::string& session) {
    // Only the origin of `website` is used, so a path or query in the setting does not reach the
    // page's address.
    const std::string origin = WebAddressOrigin(website);
    if (origin.empty()) return {};
    CString encoded;
    TStr2Url(encoded, session.c_str());
    return origin + "/lmr/c8?sessionid=" + encoded.GetString();
}

BEGIN_MESSAGE_MAP(TFive_Check_DlgWebCheck, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnMktEvent)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgWebCheck::TFive_Check_DlgWebCheck() : veneer::TDialog(IDD_WEB_CHECK, nullptr) {
    // Filled before any control exists: CreateControls takes its label texts from here, and Row
    // has an answer from the start.
    for (int row = 0; row < WCR_COUNT; ++row) rows_[row] = RowText(row, PlaceOf(row).caption, "-");
}

TFive_Check_DlgWebCheck::~TFive_Check_DlgWebCheck() {
    // A page that never got a window has no OnDestroy, so the callback is removed here as well.
    // When DestroyWindow then leads to OnDestroy, the second removal finds registered_ false and
    // leaves the engine alone.
    RemoveEngineCallback();
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgWebCheck::SetCallback(WebCheckCallback callback, void* user) {
    // A null `user` leaves the earlier pair in place. To switch the callback off, pass a null
    // callback with a non-null `user`.
    if (!user) return;
    callback_ = callback;
    user_ = user;
}

void CALLBACK TFive_Check_DlgWebCheck::OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TFive_Check_DlgWebCheck*>(user);
    if (!self || module != kDiagnosisModule || value == MKT_EV_SESSIONINVALID) return;
    // Held until the message is posted, so RemoveEngineCallback cannot clear target_ between the
    // test and the post. Records also enter the queue in the order of their messages. PostMessage
    // does not wait for the window's thread, so the lock is not held for the handling.
    std::lock_guard<std::mutex> guard(self->queueLock_);
    if (!self->target_) return;
    if (event == MKT_EV_SEOITEM) {
        // The engine rewrites its record on the next run of the item: the page keeps its own copy.
        MKT_SEODATA copy{};
        const auto* record = reinterpret_cast<const MKT_SEODATA*>(value);
        // A record that cannot be copied gets neither a queue entry nor a message, which keeps the
        // two in step.
        if (!record || CHK_CopySeoItem(&copy, record) != 0) return;
        self->items_.push_back(copy);
        // The message carries no pointer into the engine's memory; OnMktEvent takes the record
        // from the queue.
        value = 0;
    }
    ::PostMessage(self->target_, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

void TFive_Check_DlgWebCheck::RemoveEngineCallback() {
    {
        // The lock is given up before the engine is called below. That call waits for a running
        // callback, which may itself be waiting for queueLock_; holding the lock across it would
        // block both threads for good.
        std::lock_guard<std::mutex> guard(queueLock_);
        target_ = nullptr;
        items_.clear();
    }
    // Waits for a call in flight: the page may go right after.
    if (registered_) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    registered_ = false;
}

BOOL TFive_Check_DlgWebCheck::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Set before the callback is registered, because an event that finds a null target_ is
        // dropped.
        target_ = m_hWnd;
    }
    // A negative result leaves registered_ false, so there is nothing to take back later.
    registered_ = MKT_SetEventCallback(&TFive_Check_DlgWebCheck::OnEngineEvent, reinterpret_cast<LONG_PTR>(this)) >= 0;
    int seconds = 0;
    // A setting of 30 gives 30000 ms and replaces a value passed to SetItemTimeout before the
    // window was created. A missing, zero or negative setting leaves the current value.
    if (GetCfgSetting("webcheck_item_timeout", &seconds) && seconds > 0) timeoutMs_ = seconds * 1000;
    SetTransParent(1);
    TransParent((ThemeFolder() + "/bg.png").c_str());
    // The controls have to exist first: StartDiagnosis writes to the button, the progress bar and
    // the status line at once.
    CreateControls();
    StartDiagnosis();
    return TRUE;
}

void TFive_Check_DlgWebCheck::CreateControls() {
    const std::string theme = ThemeFolder() + "/";
    // All three states get the same file, so the picture does not change under the mouse.
    auto picture = [&](veneer::TCtrl& ctrl, const CRect& rect, const char* file) {
        ctrl.Create(rect, this, veneer::TCTRL_PUSH);
        const std::string path = theme + file;
        for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
            ctrl.SetImage(path.c_str(), state, 0);
    };
    auto button = [&](veneer::TCtrl& ctrl, const CRect& rect, const char* stem) {
        ctrl.Create(rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(ctrl, stem);
    };
    auto text = [&](veneer::TCtrl& ctrl, const CRect& rect, const char* caption, int size, COLORREF colour,
                    bool bold) {
        ctrl.Create(rect, this, veneer::TCTRL_PUSH);
        veneer::TFont font = veneer::SongFont(size, colour, bold);
        veneer::TStrFormat format{4, 0, 0};
        ctrl.SetText(caption, &font, &format);
    };

    picture(header_, CRect(0, 0, 902, 86), "pro_bk.png");
    picture(body_, CRect(0, 86, 902, 602), "gb_sub.png");
    waiting_.Create(CRect(20, 8, 300, 24), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm((theme + "anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    waiting_.SetAnmText("正在诊断您的网站优化情况");
    waiting_.Stop();
    progress_.Create(CRect(60, 38, 700, 51), this, veneer::TCTRL_PASSIVE);
    progress_.SetBgs((theme + "progress/pro_bg_left.png").c_str(), (theme + "progress/pro_bg_mid.png").c_str(),
                     (theme + "progress/pro_bg_right.png").c_str(), (theme + "progress/pro_thm_left.png").c_str(),
                     (theme + "progress/pro_thm_mid.png").c_str(), (theme + "progress/pro_thm_right.png").c_str());
    progress_.SetPos(0);
    progress_.Visible(0);
    main_.Create(CRect(741, 31, 819, 59), this, veneer::TCTRL_PUSH);
    SetMainButton("recheck");
    text(statusLine_, CRect(66, 56, 466, 86), status_.c_str(), 9, kGrey, false);
    button(seoService_, CRect(499, 104, 598, 130), "five_submit_serve");
    button(seoPage_, CRect(603, 104, 702, 130), "five_solve");
    button(comment_, CRect(707, 104, 785, 130), "btn_imitate");
    button(back_, CRect(795, 104, 820, 130), "small_btn_back");
    faceCtrl_.Create(CRect(108, 112, 152, 157), this, veneer::TCTRL_PUSH);
    faceCtrl_.SetImage((theme + face_).c_str(), veneer::TIMG_ICON, 0);
    text(indexCaption_, CRect(153, 109, 278, 135), "优化指数：", 11, kGrey, true);
    text(gradeCtrl_, CRect(238, 109, 698, 135), gradeText_.c_str(), 11, kGradeRed, true);
    text(adviceCtrl_, CRect(155, 140, 752, 157), advice_.c_str(), 12, kAdviceRed, false);
    const CRect blocks[3] = {CRect(75, 187, 289, 466), CRect(344, 187, 558, 466), CRect(613, 187, 827, 466)};
    const CRect headings[3] = {CRect(130, 207, 260, 237), CRect(409, 207, 535, 237), CRect(668, 207, 817, 237)};
    const char* const titles[3] = {"网站综合信息", "网站SEO信息", "网站内部优化"};
    const std::string block = theme + "bk_block.png";
    for (int i = 0; i < 3; ++i) {
        blocks_[i].Create(blocks[i], this, veneer::TCTRL_PUSH);
        for (int state : {veneer::TIMG_ICON, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
            blocks_[i].SetImage(block.c_str(), state, 0);
        text(headings_[i], headings[i], titles[i], 11, kGrey, false);
    }
    // Labels, rows_ and places share the WebCheckRow index, which is how WriteRow finds a label
    // from the row number alone.
    for (int row = 0; row < WCR_COUNT; ++row) {
        labels_[row].SetTexts(rows_[row].caption.c_str(), rows_[row].value.c_str(), "", TRUE);
        labels_[row].Create(PlaceOf(row).rect, this, PlaceOf(row).type);
    }
}

void TFive_Check_DlgWebCheck::SetMainButton(const char* stem) {
    mainStem_ = stem;
    const std::string theme = ThemeFolder() + "/";
    // The two image sets are named differently: "cancel_b_norm.png" but "recheck_normal.png". Any
    // other stem is taken to follow the second pattern.
    const bool cancel = mainStem_ == "cancel_b";
    const char* const states[3][2] = {{"_norm.png", "_normal.png"}, {"_hov.png", "_hover.png"},
                                      {"_click.png", "_clicked.png"}};
    const int images[3] = {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED};
    for (int i = 0; i < 3; ++i)
        main_.SetImage((theme + mainStem_ + states[i][cancel ? 0 : 1]).c_str(), images[i], 0);
}

void TFive_Check_DlgWebCheck::SetStatus(const std::string& text) {
    status_ = text;
    veneer::TFont font = veneer::SongFont(9, kGrey);
    veneer::TStrFormat format{4, 0, 0};
    statusLine_.SetText(status_.c_str(), &font, &format);
}

void TFive_Check_DlgWebCheck::WriteRow(const TWebCheckRowText& text) {
    // A row number outside the table is dropped before it can index rows_ or labels_.
    if (text.row < 0 || text.row >= WCR_COUNT) return;
    rows_[text.row] = text;
    TMultiTextLabel& label = labels_[text.row];
    if (text.width >= 0)
        label.SetTextsLeft(text.caption.c_str(), text.value.c_str(), text.width, text.unit.c_str(), TRUE);
    else
        label.SetTexts(text.caption.c_str(), text.value.c_str(), text.unit.c_str(), TRUE);
}

void TFive_Check_DlgWebCheck::StartDiagnosis() {
    SetMainButton("cancel_b");
    progress_.SetPos(0);
    char site[1024] = {};
    TGet("sitename", site, sizeof site);
    // Without a site the method returns before running_ is set or a timeout armed, so the next
    // press of the main button tries again.
    if (!site[0]) {
        int pressed = VNR_MSGBOX_CLOSE;
        VnrMessageBox("您公司还没有官网？\r\n请您完善企业资料\r\n或联系我们", 1, this, "完善资料", "联系我们", &pressed);
        // Only the OK button opens the page: the close box says no more than Cancel.
        if (pressed == VNR_MSGBOX_OK) OpenCompanyPage();
        SetMainButton("recheck");
        return;
    }
    running_ = true;
    failStop_ = false;
    // Only the run's own counters are reset. The rows and the grade text keep the previous values
    // until an item or the end of the run writes them.
    seen_.reset();
    grade_ = 0;
    {
        // Records left from before are dropped, but their messages may still be on the way. Such a
        // message finds the queue empty, or takes a newer record early and leaves that record's
        // own message with nothing to do.
        std::lock_guard<std::mutex> guard(queueLock_);
        items_.clear();
    }
    waiting_.Start(5);
    progress_.Visible(1);
    progressShown_ = true;
    SetStatus("正在诊断您的网站...");
    progress_.SetPos(0);
    // Armed before the engine is started, so a run that never delivers an item is ended too. If
    // the start itself fails, EndRun takes the timer back.
    ArmTimeout();
    if (CHK_StartSiteDiagnosis(site) != 0) Fail();
}

void TFive_Check_DlgWebCheck::OpenCompanyPage() {
    char website[1024] = {};
    char session[128] = {};
    GetCfg("url_lumora_website", website, sizeof website);
    SS_GetSessionId(session, sizeof session);
    // The session id goes to the service's own page only, never to an address of another host.
    const std::string page = WebCheckCompanyPage(website, session);
    // The page is empty when the setting gives no usable origin; then nothing is opened.
    if (!page.empty()) OpenWebAddress(m_hWnd, page.c_str());
}

LRESULT TFive_Check_DlgWebCheck::OnMktEvent(WPARAM event, LPARAM) {
    switch (static_cast<int>(event)) {
        case MKT_EV_CHECKSTOPPED:
            OnDiagnosisStopped();
            break;
        case MKT_EV_SEOITEM: {
            MKT_SEODATA item{};
            {
                // The lock covers the queue only. OnItem can end the run and call the engine,
                // while the engine's callback needs this same mutex.
                std::lock_guard<std::mutex> guard(queueLock_);
                // The record was cleared by a new start or a removal, or already taken by an
                // earlier message.
                if (items_.empty()) break;
                item = items_.front();
                items_.pop_front();
            }
            OnItem(item);
            break;
        }
        default:
            break;
    }
    Invalidate(FALSE);
    return 0;
}

void TFive_Check_DlgWebCheck::OnItem(const MKT_SEODATA& item) {
    // Items asked alone (sig 1) and items arriving between runs belong to no run of this page.
    if (!running_ || item.sig == 1) return;
    if (const char* status = WebCheckItemStatus(item.seoid)) {
        SetStatus(status);
        for (const TWebCheckRowText& row : WebCheckItemRows(item)) WriteRow(row);
    }
    // A grade that arrives as text leaves grade_ at 0, and Complete then treats the run as failed.
    if (item.seoid == kGradeItem && item.valuetype == 0) grade_ = item.intvalue;
    // A set rather than a counter: an item reported twice moves the progress once. The range test
    // keeps unknown numbers out of the bitset, whose set() throws beyond its size.
    if (item.seoid >= 1 && item.seoid <= kGradeItem) seen_.set(static_cast<size_t>(item.seoid));
    const int count = static_cast<int>(seen_.count());
    // Each distinct item is worth 5: 7 items show 35, and 21 would give 105, which is held at 100.
    progress_.SetPos(count * 5 > 100 ? 100 : count * 5);
    // Every item accepted for the run restarts the wait, even one with an unknown number.
    ArmTimeout();
    // The grade ends the run at once, even with other items outstanding. Twenty items without it
    // end the run as well, and Complete turns that into a failure.
    if (seen_.test(kGradeItem) || count >= kRunItems) Complete();
}

// The common end of a run. Enabling the button undoes the Enable(0) of a cancel press, and with
// running_ false OnItem ignores items that still arrive.
void TFive_Check_DlgWebCheck::EndRun(const char* status) {
    KillTimeout();
    SetStatus(status);
    waiting_.Stop();
    SetMainButton("recheck");
    main_.Enable(1);
    main_.Visible(1);
    running_ = false;
}

void TFive_Check_DlgWebCheck::Complete() {
    // A run without its grade has no result: nothing is shown as one, nothing is uploaded.
    if (!seen_.test(kGradeItem) || grade_ < 1) {
        Fail();
        return;
    }
    EndRun("诊断完成");
    // The bar may stand lower, for example at 15 when the grade came as the third item.
    progress_.SetPos(100);
    ShowGrade();
    CHK_UploadCheckResult(grade_, MKT_MODULE_DIAGNOSIS);
}

void TFive_Check_DlgWebCheck::ShowGrade() {
    const std::string theme = ThemeFolder() + "/";
    char grade[32];
    std::snprintf(grade, sizeof grade, "%d级别", grade_);
    gradeText_ = grade;
    advice_ = WebCheckGradeAdvice(grade_);
    face_ = WebCheckGradeFace(grade_);
    veneer::TFont gradeFont = veneer::SongFont(11, kGradeRed, true);
    // Success shows the advice in green at size 10; Fail sets red and size 12 again, so both pass
    // their font each time.
    veneer::TFont adviceFont = veneer::SongFont(10, kAdviceGreen);
    veneer::TStrFormat format{4, 0, 0};
    gradeCtrl_.SetText(gradeText_.c_str(), &gradeFont, &format);
    adviceCtrl_.SetText(advice_.c_str(), &adviceFont, &format);
    faceCtrl_.SetImage((theme + face_).c_str(), veneer::TIMG_ICON, 0);
}

void TFive_Check_DlgWebCheck::Fail() {
    // Read before EndRun clears running_, because the stop request at the end depends on it.
    const bool wasRunning = running_;
    EndRun("诊断未能完成，请稍后重新诊断");
    // Copied from a string: GCC 12 warns falsely on a literal assigned here in the optimised build.
    static const std::string kDash = "-";
    gradeText_ = kDash;
    advice_ = kDash;
    veneer::TFont gradeFont = veneer::SongFont(11, kGradeRed, true);
    veneer::TFont adviceFont = veneer::SongFont(12, kAdviceRed);
    veneer::TStrFormat format{4, 0, 0};
    gradeCtrl_.SetText(gradeText_.c_str(), &gradeFont, &format);
    adviceCtrl_.SetText(advice_.c_str(), &adviceFont, &format);
    // The engine's chain may still be alive: it is ended so that none of its items reaches a
    // later run; its stop event is the page's own.
    if (wasRunning && CHK_StopSiteDiagnosis() == 0) failStop_ = true;
}

void TFive_Check_DlgWebCheck::OnDiagnosisStopped() {
    // This stop answers the request made in Fail. It is used up here, so that the failure text is
    // not replaced by the one for a cancelled run.
    if (failStop_) {
        failStop_ = false;
        main_.Enable(1);
        main_.Visible(1);
        return;
    }
    // Reached by a stop event not marked by Fail, or straight from the button handler when the
    // engine does not accept the stop.
    EndRun("您已取消网站诊断");
}

void TFive_Check_DlgWebCheck::ArmTimeout() {
    // With the old timer removed first, the time measured is the silence since the last item and
    // not the length of the whole run.
    KillTimeout();
    // A value of 0 or less, as SetItemTimeout accepts, runs the diagnosis without a timeout.
    if (timeoutMs_ > 0) timeoutTimer_ = SetTTimer(static_cast<UINT>(timeoutMs_), 0, 0);
}

void TFive_Check_DlgWebCheck::KillTimeout() {
    // Zero stands for no timer, so a repeated call does nothing.
    if (timeoutTimer_) KillTTimer(timeoutTimer_);
    timeoutTimer_ = 0;
}

int TFive_Check_DlgWebCheck::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // Without the first test a timer id of 0 would match the 0 that means no timeout is armed.
    if (timerId != 0 && timerId == timeoutTimer_) {
        KillTimeout();
        if (running_) Fail();
        Invalidate(FALSE);
        return 0;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

int TFive_Check_DlgWebCheck::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &main_) {
        if (!running_) {
            StartDiagnosis();
        } else {
            // Stays disabled until the run has ended, so a second press cannot send another stop
            // meanwhile.
            main_.Enable(0);
            // Without an engine no stop event will come to enable the button again.
            if (CHK_StopSiteDiagnosis() != 0) OnDiagnosisStopped();
        }
    } else if (ctrl == &back_) {
        main_.Enable(0);
        // The engine is told to stop before the owner hears of the press, as the owner takes the
        // page away on going back.
        CHK_StopSiteDiagnosis();
        if (callback_ && user_) callback_(4, 0, 0, user_);
    } else if (ctrl == &seoService_) {
        OpenSeoForm();
    } else if (ctrl == &seoPage_ || ctrl == &comment_) {
        char address[256] = {};
        if (GetCfg(ctrl == &seoPage_ ? "url_mkt_seo" : "url_web_check_comment", address, sizeof address))
            OpenWebAddress(nullptr, address);
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TFive_Check_DlgWebCheck::OpenSeoForm() {
    // An existing form is used again: another press only sizes, centres and shows it.
    if (!seoForm_.m_hWnd) {
        tagTDLG_TYPE type;
        type.round = 1;
        type.move = 1;
        type.frame = 1;
        seoForm_.SetType(&type);
        seoForm_.Advise(this);
        seoForm_.Create(IDD_SEO_GUIDE, CWnd::GetDesktopWindow());
    }
    if (!seoForm_.m_hWnd) return;
    // Only the size is set here; centring comes after it because it depends on the final size.
    seoForm_.SetWindowPos(nullptr, 0, 0, TDlgSeoGuide::kWidth, TDlgSeoGuide::kHeight,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    MkCenter(seoForm_.m_hWnd);
    seoForm_.ShowWindow(SW_SHOW);
}

void TFive_Check_DlgWebCheck::OnDestroy() {
    veneer::TDialog::OnDestroy();
    KillTimeout();
    // From here on no engine thread can post to the handle, which is about to become invalid.
    RemoveEngineCallback();
    if (seoForm_.m_hWnd) {
        // The form was created under the desktop window, so it does not go with the page and is
        // destroyed here. It is detached first, so that its closing is not reported to a page that
        // is itself being destroyed.
        seoForm_.Unadvise(this);
        seoForm_.DestroyWindow();
    }
}

}  // namespace promodesk

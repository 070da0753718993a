/*
 * Runs one marketing check at a time and shows its outcome. StartCheck clears the page and sends
 * an HTTP request; the completion reaches OnMessage, which posts it to the page's own window, and
 * OnCheckReply then parses the body, adds a row for each score found and ends in ShowResult. A
 * cancel click goes to ShowResult without a reply. A reply counts only while the request it names
 * is still held and marked by replied_, and state_ decides what the main button does.
 */
#include "promodesk/pages/check_result.h"

#include <cstdlib>

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "interfaces/wirelink/im.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/plugin/app_mgr.h"
#include "promodesk/workspace/list_row.h"

namespace promodesk {
namespace {

constexpr COLORREF kNameColour = 0x606061;  // (97, 96, 96)
constexpr COLORREF kPageColour = RGB(246, 244, 245);
constexpr int kRowLeft = 0;
constexpr int kRowRight = 580;
constexpr int kRowAreaTop = 90;
constexpr int kRetries = 1;
constexpr const char* kDoneCaption = "网络营销指数检测完成, 综合得分是";

std::string Skin(const std::string& name) { return ThemeFolder() + "/" + name; }

void SetPictures(veneer::TCtrl& ctrl, const std::string& normal, const std::string& hover,
                 const std::string& pressed) {
    ctrl.SetImage(Skin(normal).c_str(), veneer::TIMG_NORMAL, 0);
    ctrl.SetImage(Skin(hover).c_str(), veneer::TIMG_HOVER, 0);
    ctrl.SetImage(Skin(pressed).c_str(), veneer::TIMG_CLICKED, 0);
}

// One picture serves the left, middle and right parts of the band, another those of the fill. The
// page's own progress bar passes six different pictures in the same order.
void SetBars(veneer::TProgress& bar, const std::string& band, const std::string& fill) {
    const std::string b = Skin(band), f = Skin(fill);
    bar.SetBgs(b.c_str(), b.c_str(), b.c_str(), f.c_str(), f.c_str(), f.c_str());
}

}  // namespace

// ---- a result row ----

TCheckGradeCtrl::TCheckGradeCtrl() = default;
TCheckGradeCtrl::~TCheckGradeCtrl() = default;

// The bounds are tested from the top down, so each test needs only its lower limit: 80 is the best
// grade, 79 the next, and 19 or less falls through to the last. These bands differ from those of
// TFive_Check_DlgSum::Advice, which judges the overall index.
const char* TCheckGradeCtrl::GradeText(int score) {
    if (score > 79) return "优秀";
    if (score > 59) return "良好";
    if (score > 39) return "及格";
    if (score > 19) return "一般";
    return "比较差";
}

// Needs the record beforehand, which is why AddRow calls SetRecord before Create. The parts are
// created on the parent page, so their coordinates are the page's and not the row's. Without a
// parent no part is made, yet the result is still 1.
int TCheckGradeCtrl::OnCreate(UINT_PTR wParam, LONG_PTR lParam) {
    veneer::TCtrl::OnCreate(wParam, lParam);
    veneer::TDialog* owner = GetParent();
    if (!owner) return 1;
    // A module without its default application still shows its row, nameless and without icon.
    auto app = std::make_unique<tagAPP_INFO>();
    if (record_.appid && APM_GetApp(record_.appid, app.get(), sizeof(tagAPP_INFO)) == 1) appName_ = app->app_name;
    char icon[1024] = {};
    if (record_.appid && APM_GetIconPath(record_.appid, icon, sizeof(icon)) == 1) iconPath_ = icon;

    const int t = GetRect().top;
    frame_.Create(CRect(30, t - 6, 86, t + 50), owner, veneer::TCTRL_PASSIVE);
    frame_.SetImage(Skin("bk_mark.png").c_str(), veneer::TIMG_ICON, 0);
    icon_.Create(CRect(38, t + 2, 78, t + 42), owner, veneer::TCTRL_PASSIVE);
    if (!iconPath_.empty()) icon_.SetImage(iconPath_.c_str(), veneer::TIMG_ICON, 0);
    name_.Create(CRect(93, t + 9, 176, t + 37), owner, veneer::TCTRL_PASSIVE);
    veneer::TFont font = veneer::SongFont(9, kNameColour);
    veneer::TStrFormat format{4100, 0, 3};
    name_.SetText(appName_.c_str(), &font, &format);
    // The colour goes by module index, not by position on the page: if the reply has no score for
    // module 0, no row is green.
    const bool first = record_.index == 0;
    name_.SetImage(Skin(first ? "green_arrow.png" : "yello_arrow.png").c_str(), veneer::TIMG_ICON, 0);
    grade_.Create(CRect(176, t + 9, 523, t + 37), owner, veneer::TCTRL_PASSIVE);
    grade_.SetDescType(veneer::TProgress::DESC_UNIT);
    grade_.SetWeight(GradeText(record_.score));
    SetBars(grade_, "all_prg_result_pg_thum.png", first ? "green_prg_result_thumb.png" : "yello_prg_result_thumb.png");
    grade_.SetPos(record_.score);
    raise_.Create(CRect(533, t + 10, 611, t + 36), owner, veneer::TCTRL_PUSH);
    SetPictures(raise_, "tfive_check_resrow_normal.png", "tfive_check_resrow_hover.png",
                "tfive_check_resrow_clicked.png");
    line_.Create(CRect(0, t + 61, 650, t + 63), owner, veneer::TCTRL_PUSH);
    SetPictures(line_, "virtual_line_short.png", "virtual_line_short.png", "virtual_line_short.png");
    return 1;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(TFive_Check_DlgResult, veneer::TDialog)
    ON_MESSAGE(WM_CHECK_REPLY, OnCheckReply)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgResult::TFive_Check_DlgResult() : veneer::TDialog(IDD_CHECK_RESULT, nullptr) {}

// The window is destroyed here, while the members still exist, because OnDestroy uses them. Its
// second DropRequest and RemoveRows then find nothing left to release.
TFive_Check_DlgResult::~TFive_Check_DlgResult() {
    DropRequest();
    RemoveRows();
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgResult::SetCallback(CheckPageCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
}

// For sub-scores 80, 60, 50, 40 and 30 the sum is 120 + 320 + 180 = 620, which gives 62. Five
// scores of 100 give 1000 and so 100, the upper end.
int TFive_Check_DlgResult::MarketingIndex(const int (&s)[kModules]) {
    // Whole tenths in integers: the same weights in double arithmetic come out one lower for
    // many exact results (0.3 * 3 + 0.1 * 1 is 0.999...).
    return ((s[2] + s[3] + s[4]) + 4 * s[0] + 3 * s[1]) / 10;
}

BOOL TFive_Check_DlgResult::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(kPageColour);
    title_.Create(CRect(0, 0, 662, 86), this, veneer::TCTRL_PASSIVE);
    title_.SetImage(Skin("CheckDlgPnl_Title.png").c_str(), veneer::TIMG_ICON, 0);

    waiting_.Create(CRect(26, 16, 580, 32), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm(Skin("anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    waiting_.SelectFont(&font);
    waiting_.SetAnmText("正在检测您的网络营销指数");
    waiting_.Stop();

    // Lies over the same spot as the waiting text; StartCheck hides this line when the animation
    // starts, and ShowResult shows it again once the animation has stopped.
    resultLine_.Create(CRect(26, 16, 586, 50), this, veneer::TCTRL_PASSIVE);
    resultLine_.SetTexts("检测您的网络营销指数", "", "", FALSE);

    progress_.Create(CRect(36, 40, 522, 53), this, veneer::TCTRL_PASSIVE);
    progress_.SetBgs(Skin("progress/pro_bg_left.png").c_str(), Skin("progress/pro_bg_mid.png").c_str(),
                     Skin("progress/pro_bg_right.png").c_str(), Skin("progress/pro_thm_left.png").c_str(),
                     Skin("progress/pro_thm_mid.png").c_str(), Skin("progress/pro_thm_right.png").c_str());
    progress_.Visible(0);

    main_.Create(CRect(532, 35, 610, 61), this, veneer::TCTRL_PUSH);
    SetMainButton(false);
    back_.Create(CRect(620, 35, 645, 61), this, veneer::TCTRL_PUSH);
    SetPictures(back_, "small_btn_back_normal.png", "small_btn_back_hover.png", "small_btn_back_clicked.png");

    state_ = STATE_IDLE;
    // Comes last because StartCheck works on the controls created above.
    StartCheck();
    return TRUE;
}

// Changes only the pictures and their flag. What a click does is decided by state_, so callers set
// both.
void TFive_Check_DlgResult::SetMainButton(bool cancel) {
    mainCancels_ = cancel;
    if (cancel)
        SetPictures(main_, "cancel_b_norm.png", "cancel_b_hov.png", "cancel_b_click.png");
    else
        SetPictures(main_, "retest_normal.png", "retest_hover.png", "retest_clicked.png");
}

// Each row drops the page as its observer before it is deleted. The window test lets this run from
// the destructor too, when there may be no window to repaint.
void TFive_Check_DlgResult::RemoveRows() {
    for (auto& row : rows_) row->Unadvise(this);
    rows_.clear();
    if (m_hWnd) Invalidate(FALSE);
}

// The observer goes first, so that stopping the request cannot report back to the page. Clearing
// replied_ makes OnCheckReply refuse a reply that is already posted, even if a new request gets
// the same address as the old one.
void TFive_Check_DlgResult::DropRequest() {
    if (!request_) return;
    request_->Unadvise(this);
    request_->Stop();
    request_.reset();
    replied_ = false;
}

void TFive_Check_DlgResult::StartCheck() {
    RemoveRows();
    resultLine_.Visible(0);
    waiting_.Start(5);
    progress_.Visible(1);
    progress_.Enable(1);
    progress_.SetPos(0);
    SetMainButton(true);

    DropRequest();
    char base[1024] = {};
    GetCfg("url_v6_check_db", base, sizeof(base));
    char sid[128] = {};
    SS_GetSessionId(sid, sizeof(sid));
    // "%s?sid=%s" in a buffer of 1024 bytes.
    url_ = (std::string(base) + "?sid=" + sid).substr(0, 1023);
    request_ = std::make_unique<corekit::THttpDownload>();
    request_->Advise(this);
    request_->Download(url_.c_str(), nullptr, nullptr, kRetries);
    state_ = STATE_RUNNING;
    if (m_hWnd) Invalidate(FALSE);
}

int TFive_Check_DlgResult::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Only the completion of the request now held is taken; other messages and senders return 0.
    if (message != TMSG_HTTP_COMPLETE || !request_ || sender != static_cast<corekit::TObject*>(request_.get()))
        return 0;
    // Set before posting, since OnCheckReply refuses a reply without it. Handling the reply from
    // the queue also means the request is not deleted inside its own notification.
    replied_ = true;
    if (m_hWnd) PostMessage(WM_CHECK_REPLY, wParam, lParam);
    return 1;
}

LRESULT TFive_Check_DlgResult::OnCheckReply(WPARAM wParam, LPARAM lParam) {
    // lParam is only compared as an address, not dereferenced, because the request it names may be
    // gone by now.
    if (!request_ || !replied_ || lParam != reinterpret_cast<LPARAM>(request_.get()))
        return 0;
    corekit::CMarkup xml;
    // A wParam other than 1 is treated like an empty body, so both end as a failed check, as does
    // text that does not parse.
    const std::string body = wParam == 1 ? request_->Body() : std::string();
    if (body.empty() || !xml.SetDoc(body.c_str())) {
        ShowResult(0, RESULT_FAILED);
    } else {
        int scores[kModules] = {};
        for (int i = 0; i < kModules; ++i) {
            const std::string name = std::string(1, 'T').append(std::to_string(i + 1));
            // Each search starts from the beginning, so the order of T1 to T5 in the reply does
            // not matter. A missing element gets no row but still counts as 0 in the index.
            xml.ResetPos();
            if (!xml.FindChildElem(name.c_str())) continue;
            int score = std::atoi(xml.GetChildData().GetString());
            // An out-of-range score becomes 0 rather than the nearest limit: 150 gives a row with
            // 0, not 100. This keeps the index within 0 to 100.
            if (score < 0 || score > 100) score = 0;
            scores[i] = score;
            AddRow(i, score);
            SetMainButton(false);
            progress_.SetPos(20 * (i + 1));
        }
        ShowResult(MarketingIndex(scores), RESULT_DONE);
    }
    DropRequest();
    return 0;
}

void TFive_Check_DlgResult::AddRow(int index, int score) {
    // Placed by the number of rows already there, so a skipped module leaves no gap: the first row
    // starts at 90 + 14 = 104, the second at 186, the fifth at 432.
    const int top = kRowAreaTop + TCheckGradeCtrl::kHeight * static_cast<int>(rows_.size()) + 14;
    auto row = std::make_unique<TCheckGradeCtrl>();
    row->Advise(this);
    auto app = std::make_unique<tagAPP_INFO>();
    tagCHK_RESROW record;
    record.index = index;
    record.score = score;
    record.appid = APM_GetDefaultApp(index, app.get(), sizeof(tagAPP_INFO)) == 1 ? app->id : 0;
    row->SetRecord(record);
    row->Create(CRect(kRowLeft, top, kRowRight, top + TCheckGradeCtrl::kHeight), this, veneer::TCTRL_PASSIVE);
    rows_.push_back(std::move(row));
    if (m_hWnd) Invalidate(FALSE);
}

// The common end of a check, whether done, cancelled or failed. The index is used only for
// RESULT_DONE; the other kinds put a message in its place and upload nothing.
void TFive_Check_DlgResult::ShowResult(int index, int kind) {
    progress_.SetPos(100);
    waiting_.Stop();
    resultLine_.Visible(1);
    SetMainButton(false);
    state_ = STATE_IDLE;
    switch (kind) {
        case RESULT_CANCELLED:
            value_ = "您已取消网络营销体检";
            verdict_.clear();
            break;
        case RESULT_DONE:
            value_ = std::to_string(index);
            verdict_ = TFive_Check_DlgSum::Advice(index);
            CHK_UploadCheckResult(index, MKT_MODULE_CHECK);
            break;
        default:
            value_ = "网络故障, 请稍后在检测";
            verdict_.clear();
            break;
    }
    resultLine_.SetTexts(kDoneCaption, value_.c_str(), verdict_.c_str(), FALSE);
    if (m_hWnd) {
        Invalidate(FALSE);
        // Paints at once instead of waiting for the next paint message.
        UpdateWindow();
    }
}

int TFive_Check_DlgResult::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &main_) {
        if (state_ == STATE_RUNNING) {
            DropRequest();
            ShowResult(0, RESULT_CANCELLED);
        } else {
            StartCheck();
        }
    } else if (ctrl == &back_) {
        // SetCallback stores what it is given, null included, so both are tested here.
        if (callback_ && user_) callback_(3, 0, 0, user_);
    } else {
        for (const auto& row : rows_) {
            // Rows have no click handler of their own: their buttons belong to the page, so the
            // click arrives here and is matched by address. The module index doubles as the page
            // code to open.
            if (ctrl == &row->RaiseButton()) {
                APM_PostEvent(APM_EV_SHOW_PAGE, row->Record().index, nullptr);
                break;
            }
        }
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// Requests and rows are released before the base class handles the message.
void TFive_Check_DlgResult::OnDestroy() {
    DropRequest();
    RemoveRows();
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk

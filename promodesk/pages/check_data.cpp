/*
 * Fills a column of account figures from answers that the marketing engine sends as window
 * messages. OnInitDialog creates the controls with placeholder texts, registers one link per
 * module and then sends the requests. An answer enters through WindowProc, which turns the message
 * number into a module index, and OnModuleEvent picks the method that fetches the data, stores it
 * as text and redraws. A timer repeats the request for the last check until the window or the
 * object goes. The star control used for the account level is implemented here too.
 */
#include "promodesk/pages/check_data.h"

#include <cstring>

#include "interfaces/wirelink/im.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// COLORREF keeps blue in the high byte, so 0x606061 is a dark grey and 0xFF0000 is blue, not red.
constexpr COLORREF kTextColour = 0x606061;
constexpr COLORREF kPointsColour = 0xFF0000;
// Indexed by the ROW_ values, which double as module numbers. The first four rows count published
// items and the last a frequency of use, which is why the apps row is shown without the unit.
constexpr const char* kRowNames[TFive_Check_DlgData::ROW_COUNT] = {"搜索营销 已发布数", "商贸营销 已发布数",
                                                                   "社交营销 已发布数", "新闻营销 已发布数",
                                                                   "商务应用 使用频率"};

std::string Skin(const char* name) { return ThemeFolder() + "/" + name; }

void SetPlainText(veneer::TCtrl& ctrl, const std::string& text, bool points = false) {
    veneer::TFont font = veneer::SongFont(9, points ? kPointsColour : kTextColour);
    font.underline = points ? 1 : 0;
    veneer::TStrFormat format{4100, 0, 3};
    ctrl.SetText(text.c_str(), &font, &format);
}

}  // namespace

// ---- stars ----

TStarMarkCtrl::TStarMarkCtrl() = default;
TStarMarkCtrl::~TStarMarkCtrl() = default;

// The stars are created on the parent dialog and not inside this control, so their positions start
// from this control's own corner. Without a parent no star is made. Passing marked_[i] back to
// ShowStar brings out marks that were set before the stars existed.
int TStarMarkCtrl::OnCreate(UINT_PTR wParam, LONG_PTR lParam) {
    veneer::TCtrl::OnCreate(wParam, lParam);
    veneer::TDialog* owner = GetParent();
    if (!owner) return 1;
    const CPoint at = GetRect().TopLeft();
    // Each star overlaps the one before: 18 pixels apart, 21 or 22 wide.
    for (int i = 0; i < kStars; ++i) {
        const int left = at.x + 18 * i;
        // With the left edge at 73, as on this page, the first star spans 73 to 94, the second 91
        // to 113 and the last 145 to 167.
        const int right = i == 0 ? at.x + 21 : left + 22;
        stars_[i].Create(CRect(left, at.y, right, at.y + 22), owner, veneer::TCTRL_PASSIVE);
        ShowStar(i, marked_[i]);
    }
    return 1;
}

// The mark is stored even while the star has no parent and cannot take an image; OnCreate shows it
// later.
void TStarMarkCtrl::ShowStar(int star, bool marked) {
    marked_[star] = marked;
    if (stars_[star].GetParent())
        stars_[star].SetImage(Skin(marked ? "start_mark_selected.png" : "start_mark_fill.png").c_str(),
                              veneer::TIMG_ICON, 0);
}

void TStarMarkCtrl::SetLevel(int level) {
    level_ = level;
    if (level < 0 || level > kStars) return;
    // 0 marks all five, as 5 does; a lower level than before un-marks the stars above it.
    const int marked = level == 0 ? kStars : level;
    // All five are set again, so going from 4 to 2 clears the third and fourth.
    for (int i = 0; i < kStars; ++i) ShowStar(i, i < marked);
}

// ---- the page ----

BEGIN_MESSAGE_MAP(TFive_Check_DlgData, veneer::TDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

const UINT TFive_Check_DlgData::kModuleMessages[6] = {2026, 2027, 2028, 2029, 2030, 2025};

// A module's message must sit at the module's own number in kModuleMessages, because WindowProc
// uses the array index as the module.
TFive_Check_DlgData::TFive_Check_DlgData()
    : veneer::TDialog(IDD_CHECK_DATA, nullptr),
      links_{{{MKT_MODULE_SEARCH, kModuleMessages[0]},
              {MKT_MODULE_TRADE, kModuleMessages[1]},
              {MKT_MODULE_WEIBO, kModuleMessages[2]},
              {MKT_MODULE_NEWS, kModuleMessages[3]},
              {MKT_MODULE_APPS, kModuleMessages[4]},
              {MKT_MODULE_CHECK, kModuleMessages[5]}}} {
    counts_.fill("-");
}

// Links and timer are dropped even if no window was ever made. If there is one, DestroyWindow
// leads to OnDestroy, which does the same again, so Remove and StopRefresh must bear a second
// call.
TFive_Check_DlgData::~TFive_Check_DlgData() {
    for (auto& link : links_) link.Remove();
    StopRefresh();
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgData::SetCallback(CheckPageCallback callback, void* user) {
    // A null user leaves the earlier pair in force. To switch the callback off, pass a null
    // callback with a non-null user.
    if (!user) return;
    callback_ = callback;
    user_ = user;
}

BOOL TFive_Check_DlgData::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 240, 488), Skin("gb_sub.png").c_str(), 255);
    leftLine_.Create(CRect(2, 0, 4, 488), this, veneer::TCTRL_PASSIVE);
    leftLine_.SetImage(Skin("vert_line.png").c_str(), veneer::TIMG_NORMAL, 0);

    wirelink::userinfo self;
    DM_GetSelfInfo(&self, wirelink::kUserInfoSize);
    // The name is a fixed array, so the length is capped at its size in case no terminator is
    // found. An empty name keeps the "-".
    const size_t nameLength = strnlen(self.name, sizeof(self.name));
    if (nameLength > 0) name_.assign(self.name, nameLength);
    nameCtrl_.Create(CRect(8, 5, 178, 25), this, veneer::TCTRL_PASSIVE);
    SetPlainText(nameCtrl_, "用户名：" + name_);
    pointsCtrl_.Create(CRect(8, 25, 88, 45), this, veneer::TCTRL_PASSIVE);
    SetPlainText(pointsCtrl_, "积分：" + points_, true);
    packageCtrl_.Create(CRect(8, 45, 178, 65), this, veneer::TCTRL_PASSIVE);
    SetPlainText(packageCtrl_, "套餐：" + package_);
    levelCaption_.Create(CRect(8, 65, 178, 85), this, veneer::TCTRL_PASSIVE);
    SetPlainText(levelCaption_, "帐号等级：");
    stars_.Create(CRect(73, 63, 243, 83), this, veneer::TCTRL_PASSIVE);

    const int lineTops[3] = {84, 221, 298};
    for (int i = 0; i < 3; ++i) {
        lines_[i].Create(CRect(3, lineTops[i], 235, lineTops[i] + 2), this, veneer::TCTRL_PASSIVE);
        lines_[i].SetImage(Skin("virtual_line_small.png").c_str(), veneer::TIMG_NORMAL, 0);
    }
    // Each count row 5 pixels below the one before.
    for (int row = 0; row < ROW_COUNT; ++row) {
        // The tops are 91, 116, 141, 166 and 191; the last row ends at 211, above the dividing
        // line at 221.
        const int top = 91 + 25 * row;
        countRows_[row].Create(CRect(8, top, 178, top + 20), this, 0);
        countRows_[row].SetTexts(kRowNames[row], counts_[row].c_str(), row == ROW_APPS ? "" : "条", FALSE);
    }
    timeRow_.Create(CRect(0, 238, 178, 258), this, 0);
    timeRow_.SetTexts("上次体检时间：", lastTime_.c_str(), "", FALSE);
    // Gets no text here: the row stays blank until ShowCheckResult has a score.
    scoreRow_.Create(CRect(0, 268, 178, 288), this, 0);
    question_.Create(CRect(38, 330, 208, 390), this, 0);
    question_.SetTexts("", "想知道您的网站优化情况吗?", "", FALSE);
    webCheck_.Create(CRect(50, 400, 189, 449), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(webCheck_, "btn_web_check");

    MKT_SyncSiteList(MKT_MODULE_CHECK);
    // The links need the window handle and must be registered before the requests below, so that
    // an answer finds its way to this window.
    for (auto& link : links_) link.Register(m_hWnd);
    CHK_RequestLoginScore(MKT_MODULE_CHECK);
    timer_ = SetTTimer(kRefreshMs, 0, 0);
    CHK_RequestCheckResult(MKT_MODULE_CHECK);
    // Counts on the module numbers running without a gap from search to apps.
    for (int module = MKT_MODULE_SEARCH; module <= MKT_MODULE_APPS; ++module) MKT_RequestSummary(module);
    return TRUE;
}

// Message 2028, for instance, is found at index 2 and goes on as module 2, the social row, with
// wParam as the event. Matches end here and do not reach the message map.
LRESULT TFive_Check_DlgData::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (int module = 0; module < 6; ++module)
        if (message == kModuleMessages[module]) {
            OnModuleEvent(module, static_cast<int>(wParam));
            return 0;
        }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

void TFive_Check_DlgData::OnModuleEvent(int module, int event) {
    if (module == MKT_MODULE_CHECK) {
        if (event == MKT_EV_SCORE)
            ShowScore();
        else if (event == MKT_EV_CHECKRESULT)
            ShowCheckResult();
        // There are five count rows and six modules, so the check module must leave before
        // ShowCount uses the module as a row index.
        return;
    }
    // The search module's other events are its pages' own; the other modules report little else.
    if (module == MKT_MODULE_SEARCH && event != MKT_EV_SUMMARY) return;
    ShowCount(module);
}

void TFive_Check_DlgData::ShowScore() {
    tagCHK_SCORE score{};
    CHK_GetAccountScore(&score);
    stars_.SetLevel(score.level);
    points_ = std::to_string(score.score);
    // Read with the same cap as the name, but an empty package text does replace the "-".
    package_ = std::string(score.menu, strnlen(score.menu, sizeof(score.menu)));
    SetPlainText(pointsCtrl_, "积分：" + points_, true);
    SetPlainText(packageCtrl_, "套餐：" + package_);
    Invalidate(FALSE);
}

void TFive_Check_DlgData::ShowCheckResult() {
    tagCHK_RESULT result{};
    CHK_GetCheckResult(&result, MKT_MODULE_CHECK);
    lastScore_ = std::to_string(result.score);
    lastTime_ = CheckTimeText(result.lastdate);
    scoreRow_.SetTexts("上次体检得分：", lastScore_.c_str(), "", FALSE);
    timeRow_.SetTexts("上次体检时间：", lastTime_.c_str(), "", FALSE);
    Invalidate(FALSE);
}

// The event carries no figure, so the total is fetched here. A total of 12 shows as "12"; a
// negative return shows "0", so the "-" is gone after the first event either way.
void TFive_Check_DlgData::ShowCount(int module) {
    tagMKT_SUMMARY summary{};
    // A module whose totals the engine does not hold yet reads 0.
    const int total = MKT_GetModuleSummary(&summary, module);
    counts_[module] = std::to_string(total < 0 ? 0 : summary.total);
    countRows_[module].SetTexts(kRowNames[module], counts_[module].c_str(), module == ROW_APPS ? "" : "条", FALSE);
    Invalidate(FALSE);
}

int TFive_Check_DlgData::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // StopRefresh leaves timer_ at 0, so the second test keeps an id of 0 from passing as the
    // refresh timer.
    if (timerId != timer_ || timer_ == 0) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    KillTTimer(timer_);
    CHK_RequestCheckResult(MKT_MODULE_CHECK);
    // The timer is stopped and set anew, so the next wait runs from this request, and timer_ must
    // take the new id for the next match.
    timer_ = SetTTimer(kRefreshMs, 0, 0);
    return 1;
}

int TFive_Check_DlgData::OnMessage(UINT, WPARAM, LPARAM, void*) { return 0; }

int TFive_Check_DlgData::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // lParam holds the address of the clicked control. Request 2 asks the owner for the website
    // diagnosis; the base class gets the click in any case.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &webCheck_ && user_ && callback_) callback_(2, 0, 0, user_);
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TFive_Check_DlgData::StopRefresh() {
    if (timer_) KillTTimer(timer_);
    timer_ = 0;
}

// The window can go while the object lives on, as when the panel destroys its pages' windows, so
// the links and timer cannot wait for the destructor.
void TFive_Check_DlgData::OnDestroy() {
    veneer::TDialog::OnDestroy();
    for (auto& link : links_) link.Remove();
    StopRefresh();
}

}  // namespace promodesk

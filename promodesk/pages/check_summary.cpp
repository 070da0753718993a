/*
 * Shows the last stored check and offers to start a new one. OnInitDialog registers the page with
 * the engine, shows placeholder texts and requests the stored result; the answer comes back as a
 * window message to OnEngineEvent, and ShowResult turns it into strings that ShowTexts writes to
 * the labels. An upload event makes the page request the result again, so a finished check shows
 * up here by the same path. CheckTimeText and Advice are shared with other code and keep no state.
 */
#include "promodesk/pages/check_summary.h"

#include <cstdio>
#include <ctime>

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

constexpr COLORREF kCaptionColour = 0x606061;
constexpr const char* kNeverChecked = "从未检测";

}  // namespace

std::string CheckTimeText(int lastdate) {
    if (lastdate <= 0) return kNeverChecked;
    const std::time_t when = lastdate;
    std::tm parts{};
    // A time that cannot be split into local date parts gives a dash instead of a made-up date.
    if (!localtime_r(&when, &parts)) return "-";
    // One form wherever the window shows a check's time: the summary once wrote "0:20:57" beside
    // the data column's "00:20:57" for the same check.
    char text[64];
    // tm counts years from 1900 and months from 0, so 123 and 10 are printed as 2023-11.
    std::snprintf(text, sizeof(text), "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

BEGIN_MESSAGE_MAP(TFive_Check_DlgSum, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgSum::TFive_Check_DlgSum()
    : veneer::TDialog(IDD_CHECK_SUMMARY, nullptr), link_(MKT_MODULE_CHECK, WM_MKT_EVENT) {}

// Events are cut off before the window goes, so none is posted to a destroyed window. Remove may
// run again from OnDestroy, where it finds nothing registered.
TFive_Check_DlgSum::~TFive_Check_DlgSum() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgSum::SetCallback(CheckPageCallback callback, void* user) {
    // A null user leaves an earlier pair in place, so this call cannot clear the callback.
    if (!user) return;
    callback_ = callback;
    user_ = user;
}

// Upper limits are inclusive: 40 is still low, 41 to 70 medium, 71 to 90 good, and 91 or more
// excellent. The result page uses the same text as its verdict.
const char* TFive_Check_DlgSum::Advice(int score) {
    if (score <= 40) return "您的网络营销得分偏低， 请立即提升或者重新体检";
    if (score <= 70) return "您的网络营销得分中等， 请立即提升或者重新体检";
    if (score <= 90) return "您的网络营销得分良好， 请立即提升或者重新体检";
    return "您的网络营销得分优秀， 请立即提升或者重新体检";
}

BOOL TFive_Check_DlgSum::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // Must come before the request below, or its answer would have no window to go to.
    link_.Register(m_hWnd);
    const std::string theme = ThemeFolder();
    PaintRectangle(CRect(0, 0, 662, 488), (theme + "/gb_sub.png").c_str(), 255);

    logo_.Create(CRect(30, 38, 150, 141), this, veneer::TCTRL_PASSIVE);
    logo_.SetImage((theme + "/logo_check.png").c_str(), veneer::TIMG_ICON, 0);
    // The caption starts 10 pixels right of the logo, the labels 10 pixels below the caption.
    const CRect caption(logo_.GetRect().right + 10, 68, 660, 88);
    captionCtrl_.Create(caption, this, veneer::TCTRL_PASSIVE);
    // With the logo's right edge at 150 the caption starts at 160, the time label spans 160 to 380
    // and the score label follows up to 480, both from 98 to 118.
    const CRect time(caption.left, caption.bottom + 10, caption.left + 220, caption.bottom + 30);
    timeLabel_.Create(time, this, 0);
    scoreLabelCtrl_.Create(CRect(time.right, time.top, time.right + 100, time.bottom), this, 0);
    check_.Create(CRect(200, 200, 383, 261), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(check_, "btn_check");
    ShowTexts();

    CHK_RequestCheckResult(MKT_MODULE_CHECK);
    return TRUE;
}

// Writes the current strings to the labels, so whoever changes a string calls this afterwards. The
// labels must have been created.
void TFive_Check_DlgSum::ShowTexts() {
    veneer::TFont font = veneer::SongFont(11, kCaptionColour, true);
    veneer::TStrFormat format{4100, 0, 3};
    captionCtrl_.SetText(caption_.c_str(), &font, &format);
    timeLabel_.SetTexts("上次检测时间:", time_.c_str(), "", FALSE);
    scoreLabelCtrl_.SetTexts(scoreLabel_.c_str(), score_.c_str(), "", FALSE);
    Invalidate(FALSE);
}

LRESULT TFive_Check_DlgSum::OnEngineEvent(WPARAM event, LPARAM) {
    switch (static_cast<int>(event)) {
        case MKT_EV_CHECKRESULT:
            // A failed request reports 0: the engine's last known result is shown then.
            ShowResult();
            break;
        case MKT_EV_CHECKUPLOADED:
            // Only asks for the stored result; the texts change when MKT_EV_CHECKRESULT arrives.
            CHK_RequestCheckResult(MKT_MODULE_CHECK);
            break;
        default:
            break;
    }
    return 0;
}

void TFive_Check_DlgSum::ShowResult() {
    // Zeroed first, so if the engine fills in nothing, lastdate stays 0 and the page reads as
    // never checked.
    tagCHK_RESULT result{};
    CHK_GetCheckResult(&result, MKT_MODULE_CHECK);
    time_ = CheckTimeText(result.lastdate);
    // Without a check date the score label and value are left as they are, a dash at first.
    if (result.lastdate <= 0) {
        caption_ = "您从未体检过， 请立即体检！";
    } else {
        scoreLabel_ = "综合得分:";
        score_ = std::to_string(result.score) + "分";
        caption_ = Advice(result.score);
    }
    ShowTexts();
}

int TFive_Check_DlgSum::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // Request 1 asks the owner of the callback to start a check; this page does not run it itself.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &check_ && user_ && callback_) callback_(1, 0, 0, user_);
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TFive_Check_DlgSum::OnDestroy() {
    veneer::TDialog::OnDestroy();
    link_.Remove();
}

}  // namespace promodesk

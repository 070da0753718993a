// The summary of the marketing-index check: time and score of the last check the service
// stored, advice chosen by the score and the button that starts a check.
#pragma once

#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"

namespace promodesk {

// The check page's request callback: (request, two unused values, user data). Requests: 1 start
// a check, 2 open the website diagnosis, 3 back to the summary.
using CheckPageCallback = void (*)(int request, WPARAM unused1, LPARAM unused2, void* user);

// The last check's time as a page shows it: "从未检测" for 0 (or before), the local time
// zero-filled ("2023-11-15 06:13:20") else; "-" when the time names no local date.
std::string CheckTimeText(int lastdate);

class TFive_Check_DlgSum : public veneer::TDialog {
public:
    TFive_Check_DlgSum();
    ~TFive_Check_DlgSum() override;

    // Stores both when the user data is not null.
    void SetCallback(CheckPageCallback callback, void* user);

    // The advice caption for a score.
    static const char* Advice(int score);

    // What the labels show now (the value parts) and the caption.
    const std::string& TimeValue() const { return time_; }
    TMultiTextLabel& TimeLabel() { return timeLabel_; }
    const std::string& ScoreLabel() const { return scoreLabel_; }
    const std::string& ScoreValue() const { return score_; }
    const std::string& Caption() const { return caption_; }
    veneer::TCtrl& CheckButton() { return check_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowResult();
    void ShowTexts();

    TPageEngineLink link_;
    CheckPageCallback callback_ = nullptr;
    void* user_ = nullptr;
    veneer::TCtrl logo_;
    veneer::TCtrl captionCtrl_;
    TMultiTextLabel timeLabel_;
    TMultiTextLabel scoreLabelCtrl_;
    veneer::TButton check_;
    std::string caption_ = "网络营销指数建议";
    std::string time_ = "-";
    std::string scoreLabel_ = "上次体检得分:";
    std::string score_ = "-";
};

}  // namespace promodesk

// The marketing-index check run: the page asks the service for the account's five marketing
// sub-scores, shows each as a graded row with the business application of that module, combines
// them into one index from 0 to 100 with a verdict and uploads it as the check result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corekit/http_download.h"
#include "promodesk/pages/check_summary.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

namespace promodesk {

// One result row as handed to its control before the control's window part is made.
struct tagCHK_RESROW {
    int index = 0;  // marketing module, 0 to 4 (page code of the main window)
    int score = 0;  // 0 to 100
    int appid = 0;  // the module's default business application; 0 when it has none
};

// A result row: the application's icon and name, a grade bar and the raise-index button. The
// parts are controls of the owner page, made when the row is created.
class TCheckGradeCtrl : public veneer::TCtrl {
public:
    static constexpr int kHeight = 82;

    TCheckGradeCtrl();
    ~TCheckGradeCtrl() override;

    void SetRecord(const tagCHK_RESROW& record) { record_ = record; }
    const tagCHK_RESROW& Record() const { return record_; }
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;

    // The grade bar's unit text for a sub-score.
    static const char* GradeText(int score);

    const std::string& AppName() const { return appName_; }
    const std::string& IconPath() const { return iconPath_; }
    veneer::TProgress& Grade() { return grade_; }
    veneer::TCtrl& RaiseButton() { return raise_; }

private:
    tagCHK_RESROW record_;
    std::string appName_;
    std::string iconPath_;
    veneer::TCtrl frame_;
    veneer::TCtrl icon_;
    veneer::TCtrl name_;
    veneer::TProgress grade_;
    veneer::TButton raise_;
    veneer::TCtrl line_;
};

class TFive_Check_DlgResult : public veneer::TDialog {
public:
    // Check states.
    enum { STATE_RUNNING = 1, STATE_IDLE = 2 };
    // Result kinds.
    enum { RESULT_CANCELLED = 1, RESULT_DONE = 2, RESULT_FAILED = 3 };
    static constexpr int kModules = 5;

    TFive_Check_DlgResult();
    ~TFive_Check_DlgResult() override;

    // The panel's request callback (request 3: back to the summary).
    virtual void SetCallback(CheckPageCallback callback, void* user);

    // The overall index of five sub-scores (each 0 to 100), in whole tenths:
    // 0.1 (s3 + s4 + s5) + 0.4 s1 + 0.3 s2, truncated.
    static int MarketingIndex(const int (&scores)[kModules]);

    void StartCheck();
    void ShowResult(int index, int kind);

    int CheckState() const { return state_; }
    bool Pending() const { return request_ != nullptr; }
    // The address of the last request (it carries the session id: never logged).
    const std::string& LastUrl() const { return url_; }
    const std::vector<std::unique_ptr<TCheckGradeCtrl>>& Rows() const { return rows_; }
    // The result line's second and third parts as last written.
    const std::string& ResultValue() const { return value_; }
    const std::string& ResultVerdict() const { return verdict_; }
    TMultiTextLabel& ResultLine() { return resultLine_; }
    veneer::TProgress& Progress() { return progress_; }
    veneer::TWaiting& Waiting() { return waiting_; }
    veneer::TCtrl& MainButton() { return main_; }
    veneer::TCtrl& BackButton() { return back_; }
    // True while the main button shows the cancel pictures.
    bool MainButtonCancels() const { return mainCancels_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnCheckReply(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CheckPageCallback callback_ = nullptr;
    void* user_ = nullptr;

private:
    void AddRow(int index, int score);
    void RemoveRows();
    void DropRequest();
    void SetMainButton(bool cancel);

    std::unique_ptr<corekit::THttpDownload> request_;
    // The pending request's completion came through this page's observer hook: a re-posted
    // reply of an earlier, dropped request is never taken for it.
    bool replied_ = false;
    std::string url_;
    int state_ = STATE_IDLE;
    std::vector<std::unique_ptr<TCheckGradeCtrl>> rows_;
    std::string value_;
    std::string verdict_;
    bool mainCancels_ = false;
    veneer::TCtrl title_;
    veneer::TWaiting waiting_;
    TMultiTextLabel resultLine_;
    veneer::TProgress progress_;
    veneer::TButton main_;
    veneer::TButton back_;
};

}  // namespace promodesk

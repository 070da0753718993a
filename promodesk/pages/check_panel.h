// The marketing-index check page: page 5 of the main marketing window. A frame that holds the
// summary of the last check (or, while a check runs, the result page) on the left and the
// account's data on the right; the child pages reach it through a request callback and it
// passes the request for the website diagnosis on to its owner.
#pragma once

#include <functional>
#include <memory>

#include "promodesk/pages/check_data.h"
#include "promodesk/pages/check_result.h"
#include "promodesk/pages/check_summary.h"
#include "veneer/tdialog.h"

namespace promodesk {

// The built-in call code of the module page behind a result row of the check (index 0 search,
// 1 trade, 2 micro-blog, 3 news, 4 business applications); -1 for any other index.
int CheckRowBuiltinCall(int index);

class TFive_Check_DlgPnl : public veneer::TDialog {
public:
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 488;

    TFive_Check_DlgPnl();
    ~TFive_Check_DlgPnl() override;

    // The owner's request callback (request 2: the website diagnosis).
    void SetCallback(CheckPageCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }
    // Shows the panel's window; 1.
    int ShowPage();
    // Hides the result page (when it has a window) and shows the summary.
    void BackToSummary();
    // The request handler the child pages call, with the panel as user data.
    static void OnRequest(int request, WPARAM unused1, LPARAM unused2, void* user);

    // What makes the result page on the first request 1 (a test's own page; the check run else).
    using ResultPageMaker = std::function<std::unique_ptr<TFive_Check_DlgResult>()>;
    void SetResultPageMaker(ResultPageMaker maker) { maker_ = std::move(maker); }

    TFive_Check_DlgSum& Summary() { return summary_; }
    TFive_Check_DlgData& Data() { return data_; }
    // The result page once made, else null.
    TFive_Check_DlgResult* ResultPage() { return result_.get(); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowResultPage();
    void ShowSummary();
    int ClientHeight();

    TFive_Check_DlgSum summary_;
    TFive_Check_DlgData data_;
    std::unique_ptr<TFive_Check_DlgResult> result_;
    ResultPageMaker maker_;
    CheckPageCallback callback_ = nullptr;
    void* user_ = nullptr;
    tagTDLG_TYPE childType_{};
};

}  // namespace promodesk

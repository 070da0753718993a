// The statistics report of one mailing (6002): title, group, times, counters and rates.
#pragma once

#include "corekit/tobject.h"
#include "letterbox/ui/hyperlink.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace letterbox {

class TDlgMailStatus : public veneer::TDialog, public virtual corekit::TObject {
public:
    TDlgMailStatus();
    ~TDlgMailStatus() override;

    // Fills the report from the client's task page and statistics; 1 when the task was found.
    int ShowStats(int taskId);
    int TaskId() const { return taskId_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnRefresh();
    afx_msg void OnExit();
    afx_msg void OnCleanup();
    DECLARE_MESSAGE_MAP()

private:
    void Close();

    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl minimize_;
    THyperLink cleanup_;
    int taskId_ = 0;
};

}  // namespace letterbox

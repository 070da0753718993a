// The older search panel of an earlier layout of the main marketing window: the search compose
// page, a processing-status strip, the search result list and an about page side by side. The
// main window keeps it as a member that receives the engine events of modules 0 and 1 and the
// offline answer; it never makes its window, and without one the panel does nothing.
#pragma once

#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/result.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/tprogress.h"
#include "promodesk/workspace/usual_about.h"

#define TMSG_STATUS_DONE 9222  // the status strip reached 100 %

namespace promodesk {

// The panel's private messages.
enum : UINT {
    WM_PNL_PUBLISHED = 11025,
    WM_PNL_PROGRESS,
    WM_PNL_DETAIL,
    WM_PNL_STATUSDONE,
    WM_PNL_LIST,
    WM_PNL_URLS,
    WM_PNL_SAVED,
    WM_PNL_STATUS,
    WM_PNL_RIGHTS,
    WM_PNL_EVENT15,
    WM_PNL_COMMENTS,
    WM_PNL_MSGCOUNT,
    WM_PNL_AUDIT,  // 11037
};

// The processing-status strip (template 4004): "信息处理进行中......", a progress bar and the
// percentage; at 100 % "信息处理完成！" with a picture and the "查看详细" button.
class TDlgStatus : public veneer::TDialog {
public:
    TDlgStatus();
    ~TDlgStatus() override;

    void SetInfoId(int id) { infoId_ = id; }
    int InfoId() const { return infoId_; }
    void SetPercent(int percent);
    int Percent() const { return percent_; }
    const std::string& StatusText() const { return status_; }
    const std::string& PercentText() const { return percentText_; }
    bool DetailShown() const { return detailShown_; }
    veneer::TCtrl& DetailButton() { return detail_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    void SetStatus(const char* text);
    void ShowDetail(bool show);

    int infoId_ = 0;
    int percent_ = 0;
    bool detailShown_ = false;
    std::string status_;
    std::string percentText_;
    veneer::TCtrl text_;
    veneer::TProgress bar_;
    veneer::TCtrl percentLabel_;
    veneer::TCtrl picture_;
    veneer::TButton detail_;
};

class TDlgProductPnl : public veneer::TDialog {
public:
    TDlgProductPnl();
    ~TDlgProductPnl() override;

    // One engine event of module 0 or 1 (and the offline answer); nothing without a window.
    void OnMarketingEvent(int event, MKT_EVENT_VALUE value);

    // The about page's text from <skin>/market/xml/product.xml (element about/text), at most
    // 1,023 bytes cut at a character boundary; empty when the file or the element is missing.
    static std::string AboutText(const std::string& skinFolder);

    TDlgProduct& Compose() { return product_; }
    TDlgStatus& Status() { return status_; }
    TDlgResult& Results() { return result_; }
    TDlgUsualAbout& About() { return about_; }
    bool Requested() const { return requested_; }
    // The tick of the last result request of any panel (0 before the first).
    static DWORD LastRequest();
    static void ResetLastRequest();

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnPublished(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDetail(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStatusDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnResultEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnComposeEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMsgCount(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudit(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool MakeChild(veneer::TDialog& child, UINT templateId);
    void ShowStatus();

    TDlgProduct product_;
    TDlgStatus status_;
    TDlgResult result_;
    TDlgUsualAbout about_;
    veneer::TCtrl separator_;
    tagTDLG_TYPE childType_{};
    bool requested_ = false;
};

}  // namespace promodesk

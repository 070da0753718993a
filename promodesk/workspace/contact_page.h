// The contact side page (222 px wide): the service's contact details above a message form
// sent through the marketing engine.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/afxgdi.h"
#include "promodesk/engine/mkt_interface.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/veneer_edit.h"

#define IDD_CONTACT 4012
#define IDC_CONTACT_NAME 4001
#define IDC_CONTACT_QQ 4002
#define IDC_CONTACT_TEL 4003
#define IDC_CONTACT_TEXT 4014
#ifndef WM_MKT_EVENT
#define WM_MKT_EVENT 2025
#endif

namespace promodesk {

class TDlgContact : public veneer::TDialog {
public:
    explicit TDlgContact(CWnd* parent = nullptr);
    ~TDlgContact() override;

    void SetSrvType(int type) { srvType_ = type; }
    void SetCallerId(int id) { callerId_ = id; }
    void SetPrompt(const char* text);
    void EnableInput(BOOL enable);
    void OnPostResult(int answer);
    // The submit button's work: validation, then the message to the engine.
    void Submit();
    void Rewrite();
    bool Pending() const { return pending_ != 0; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    // The engine callback: only this form's caller id and a value other than -1 reach the window.
    static void CALLBACK OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    veneer::TCtrl& SubmitButton() { return submit_; }
    veneer::TCtrl& RewriteButton() { return rewrite_; }
    veneer::TCtrl& LinkCtrl() { return link_; }
    veneer::VeneerEdit& ContactText() { return contact_; }
    // The texts beside the form: "网    址：", "我要留言", then the four field captions.
    static constexpr int kCaptions = 6;
    veneer::TCtrl& Caption(int i) { return captions_[i >= 0 && i < kCaptions ? i : 0]; }
    veneer::TCtrl& Separator(int i) { return separators_[i == 1 ? 1 : 0]; }

protected:
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMktEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    std::string Text(int id);

    int srvType_ = 5;
    int callerId_ = 3;
    int pending_ = 0;
    std::string skin_;
    veneer::TCtrl title_;
    veneer::TCtrl link_;
    veneer::TCtrl rewrite_;
    veneer::TCtrl submit_;
    veneer::TCtrl captions_[kCaptions];
    veneer::TCtrl separators_[2];
    veneer::VeneerEdit contact_;
    CFont contactFont_;
};

}  // namespace promodesk

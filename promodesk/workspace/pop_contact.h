// The contact pop-up: its own title bar, the four fields and submit/cancel; hidden, not
// destroyed, after a sent message or by close and cancel.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "promodesk/engine/mkt_interface.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

#define IDD_POP_CONTACT 4063
#define IDC_POP_CONTACT_TEXT 4004
#define IDC_POP_CONTACT_TEL 4083
#define IDC_POP_CONTACT_NAME 4085
#define IDC_POP_CONTACT_QQ 4086
#ifndef WM_MKT_EVENT
#define WM_MKT_EVENT 2025
#endif

namespace promodesk {

// A windowless control the pop-up lays out again on every size.
class TPlacedCtrl : public veneer::TCtrl {
public:
    void Place(CRect rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TDlgPopContact : public veneer::TDialog {
public:
    explicit TDlgPopContact(CWnd* parent = nullptr);
    ~TDlgPopContact() override;

    void SetSrvType(int type) { srvType_ = type; }
    void SetCallerId(int id) { callerId_ = id; }
    void SetCaption(const char* text) { caption_ = text ? text : ""; }
    // The pages' leave-a-message popup: made on first use (over the desktop, resizable, round,
    // movable, framed, `observer` advised, the service type, caller and caption set), then
    // 450 x 300, centred and shown.
    void ShowPopup(corekit::TObject* observer, int srvType, int callerId, const char* caption);
    void EnableInput(BOOL enable);
    void OnPostResult(int answer);
    void Submit();
    void Clear();

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    static void CALLBACK OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    veneer::TCtrl& SubmitButton() { return submit_; }
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MaximiseButton() { return maximize_; }
    // The field captions "姓名：", "电话：", "QQ：", "内容：".
    veneer::TCtrl& Caption(int i) { return captions_[i >= 0 && i < 4 ? i : 0]; }
    // The background stripes, top to bottom.
    veneer::TCtrl& Stripe(int i) { return stripes_[i >= 0 && i < 3 ? i : 0]; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMktEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    std::string Text(int id);
    void SetCaptionText(int i);

    int srvType_ = 1;
    int callerId_ = 0;
    std::string caption_ = "搜索营销 信息发布 联系我们";
    TPlacedCtrl stripes_[3];
    TPlacedCtrl title_, close_, maximize_, minimize_, submit_, cancel_;
    TPlacedCtrl captions_[4];
};

}  // namespace promodesk

// The website diagnosis start page: page 6 of the main marketing window. It shows the last
// diagnosis's time and index, takes the address of the site to diagnose (the profile's company
// home page first), stores a new domain on the service and lays the diagnosis display over
// itself. It receives every engine event of module 6, the SEO service answer included.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/afx/afxctrls.h"
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/web_check.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

constexpr UINT IDC_WEB_START_ADDRESS = 4065;

// Registers template 4043 (idempotent; also done when the library loads).
void RegisterWebStartTemplate();

// An address the page accepts: ".com", ".net", ".org" or ".cn" (searched in that order, each at
// its first place) after the first character.
bool IsDiagnosableAddress(const std::string& address);

class TFive_Check_DlgWebStart : public veneer::TDialog {
public:
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 488;
    static constexpr UINT kButtonPause = 1000;  // ms the start button stays disabled after a press

    explicit TFive_Check_DlgWebStart(CWnd* parent = nullptr);
    ~TFive_Check_DlgWebStart() override;

    // Registers the page's engine callback and asks for the stored diagnosis result; the main
    // window calls it once the panel's own callback is registered and this window exists.
    void RequestCheckResult();
    static void CALLBACK OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);
    void OnMktEvent(int event, MKT_EVENT_VALUE value);
    // The start button's press.
    void Start();
    void OpenDiagnosis(const std::string& site);
    void BackToStart();
    static int OnCheckPageBack(int request, int unused1, int unused2, void* user);

    // The diagnosis display while one is open, else null.
    TFive_Check_DlgWebCheck* CheckPage() { return check_.get(); }
    CEdit& AddressEdit() { return address_; }
    veneer::TCtrl& StartButton() { return start_; }
    veneer::TCtrl& Picture() { return picture_; }
    std::string LastTimeText() const;
    std::string LastIndexText() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnMktEventMessage(WPARAM event, LPARAM value);
    afx_msg LRESULT OnBackMessage(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RemoveEngineCallback();
    void ShowStoredResult();
    void ShowStartControls(bool show);

    std::unique_ptr<TFive_Check_DlgWebCheck> check_;
    UINT buttonTimer_ = 0;
    CEdit address_;
    veneer::TCtrl picture_;
    veneer::TCtrl title_;
    TMultiTextLabel lastTimeLabel_;
    TMultiTextLabel lastIndexLabel_;
    veneer::TCtrl addressCaption_;
    veneer::TCtrl lastTime_;
    veneer::TCtrl lastIndex_;
    veneer::TButton start_;

    // The engine's callback runs on its threads: it reads the window through this handle and
    // leaves the domain answers' texts (the engine's own buffer is rewritten by the next answer)
    // for the UI thread, in the order of their messages.
    std::atomic<HWND> hwnd_{nullptr};
    bool registered_ = false;
    std::mutex answersLock_;
    std::deque<std::string> domainAnswers_;
};

}  // namespace promodesk

// The message popup: a small top-most tool window at the bottom right of the work area that
// greets the signed-in user and shows one review notice, with a close button and a link to the
// search page. It only reports the user's choice to its observer (the panel), which removes it.
#pragma once

#include <string>

#include "platform/afx/crichedit.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"

namespace promodesk {

class TDlgMktMsg : public veneer::TDialog {
public:
    TDlgMktMsg();
    ~TDlgMktMsg() override;

    void SetProductId(int id) { productId_ = id; }
    int ProductId() const { return productId_; }
    void SetNotice(const char* text);
    const std::string& Notice() const { return notice_; }
    // The read-only text box that shows the notice.
    CRichEditCtrl& TextBox() { return textBox_; }
    // "详情 >>", the link to the search page.
    veneer::TLabel& Link() { return link_; }
    const std::string& Greeting() const { return greeting_; }
    // "尊敬的%s：" with the name, cut to 259 bytes at a character boundary.
    static std::string GreetingFor(const char* name);

    // The popup's 5 s timer: started when it shows, restarted by the pointer moving over it;
    // when it lapses with the pointer inside it runs again, else it stops. It closes nothing.
    bool TimerRunning() const { return timer_ != 0; }
    static constexpr UINT kTimerMs = 5000;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnCancel() override;
    void OnOK() override {}

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void RestartTimer();
    // The close button and the link, as a press on them reports them.
    void ClickClose();
    void ClickDetail();

    UINT timer_ = 0;
    veneer::TCtrl close_;
    veneer::TCtrl greetingCtrl_;
    veneer::TLabel link_;
    CRichEditCtrl textBox_;
    int textId_ = 0;
    int productId_ = 0;
    std::string notice_;
    std::string greeting_;
};

}  // namespace promodesk

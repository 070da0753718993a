// The message popup: a small top-most tool window at the bottom right of the work area that
// greets the signed-in user and shows one review notice, with a close button and a link to the
// search page. It only reports the user's choice to its observer (the panel), which removes it.
#pragma once

#include <string>

#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TDlgMktMsg : public veneer::TDialog {
public:
    TDlgMktMsg();
    ~TDlgMktMsg() override;

    void SetProductId(int id) { productId_ = id; }
    int ProductId() const { return productId_; }
    void SetNotice(const char* text);
    const std::string& Notice() const { return notice_; }
    const std::string& Greeting() const { return greeting_; }
    // "尊敬的%s：" with the name, cut to 259 bytes at a character boundary.
    static std::string GreetingFor(const char* name);

    // The close button and the link as a click on them reports them.
    void ClickClose();
    void ClickDetail();

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnCancel() override;
    void OnOK() override {}

private:
    veneer::TCtrl close_;
    veneer::TCtrl greetingCtrl_;
    veneer::TCtrl link_;
    int productId_ = 0;
    std::string notice_;
    std::string greeting_;
};

}  // namespace promodesk

// A module page of the main marketing window before its own page lands: an empty child window
// that answers the calls the main window makes of its pages.
#pragma once

#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/check_summary.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TEmptyPage : public veneer::TDialog {
public:
    TEmptyPage(UINT templateId, const char* name);
    ~TEmptyPage() override;

    UINT TemplateId() const { return templateId_; }
    const std::string& Name() const { return name_; }

    // Shows the page (the news, micro-blog and check pages' own show calls).
    void ShowPanel();
    void ShowPage() { ShowPanel(); }
    // One engine event of the page's module; nothing while the page has no window.
    void OnMarketingEvent(int event, MKT_EVENT_VALUE value);
    void RequestCheckResult() {}
    void SetCheckCallback(CheckPageCallback callback, void* user) {
        checkCallback_ = callback;
        checkUser_ = user;
    }
    // The check page's request `event` (2 opens the website diagnosis).
    void Request(int event) {
        if (checkCallback_) checkCallback_(event, 0, 0, checkUser_);
    }

    int EventsSeen() const { return events_; }
    int LastEvent() const { return lastEvent_; }
    MKT_EVENT_VALUE LastValue() const { return lastValue_; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    UINT templateId_;
    std::string name_;
    CheckPageCallback checkCallback_ = nullptr;
    void* checkUser_ = nullptr;
    int events_ = 0;
    int lastEvent_ = -1;
    MKT_EVENT_VALUE lastValue_ = 0;
};

// Stops `owner` observing `child` and destroys the child's window when it has one.
void DestroyChildDlg(corekit::TObject* owner, veneer::TDialog* child);

}  // namespace promodesk

// The online-service side page: the service's web page in the browser plug-in webpane (through
// keelson) above an information-check button.
#pragma once

#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

#define IDD_ONLINE_SERVICE 4057
#ifndef TMSG_MKT_DETAIL
#define TMSG_MKT_DETAIL 9221
#endif

struct _HPLUGIN;

namespace promodesk {

class TDlgOnlineService : public veneer::TDialog {
public:
    explicit TDlgOnlineService(CWnd* parent = nullptr);
    ~TDlgOnlineService() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    _HPLUGIN* Plugin() const { return plugin_; }
    veneer::TCtrl& CheckButton() { return button_; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static int __stdcall OnPluginNotify(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user);

    char folder_[260] = {};
    char theme_[260] = {};
    _HPLUGIN* plugin_ = nullptr;
    veneer::TCtrl button_;
};

}  // namespace promodesk

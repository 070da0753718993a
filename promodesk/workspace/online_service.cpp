/*
 * Shows a configured web page in a webpane plug-in, with a skinned button below it. OnInitDialog
 * sets the background, makes the button and the plug-in, then sends the plug-in its position, size
 * and address as text commands; OnSize later sends only a new size. Key presses are handed to the
 * plug-in, and a click on the button becomes a TMSG_MKT_DETAIL message. The handle plugin_ ties
 * these together: it is set in OnInitDialog and released in OnDestroy.
 */
#include "promodesk/workspace/online_service.h"

#include <cstdio>
#include <string>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "interfaces/keelson/keelson.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// The global's constructor registers the template during static initialisation, so the id is known
// before a dialog is created from it at run time.
struct OnlineServiceTemplate {
    OnlineServiceTemplate() {
        platform::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = 222;
        t.cy = 500;
        platform::ui::RegisterDialogTemplate(IDD_ONLINE_SERVICE, t);
    }
} g_onlineServiceTemplate;

// Builds the "a;b" argument of the position and size commands: Pair(2, 0) gives "2;0".
std::string Pair(int a, int b) { return std::to_string(a) + ";" + std::to_string(b); }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgOnlineService, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgOnlineService::TDlgOnlineService(CWnd* parent) : veneer::TDialog(IDD_ONLINE_SERVICE, parent) {
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
}

// The window must go while the object is still a TDlgOnlineService; in the base destructor this
// class's OnDestroy would no longer be reached and the plug-in would stay unreleased.
TDlgOnlineService::~TDlgOnlineService() {
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgOnlineService::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string skin = std::string(folder_) + "/skins/" + theme_;
    SetBkgnd((skin + "/gb_sub.png").c_str(), 255, 0, 0);
    button_.Create(CRect(37, 415, 176, 464), this, 3);
    button_.SetImage((skin + "/market/btn_infor_check_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    button_.SetImage((skin + "/market/btn_infor_check_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    button_.SetImage((skin + "/market/btn_infor_check_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);

    plugin_ = FrmCreatePlugin("webpane", "TWebBrow", nullptr, m_hWnd);
    FrmAdviseCallback(plugin_, &TDlgOnlineService::OnPluginNotify, this);
    CRect rc;
    GetClientRect(&rc);
    FrmCallPlugin(plugin_, "onposition", Pair(2, 0).c_str());
    FrmCallPlugin(plugin_, "onsize", Pair(rc.Width() - 2, rc.Height() - 108).c_str());
    if (plugin_) {
        char url[1024] = {};
        GetCfg("url_online_service", url, sizeof(url));
        FrmCallPlugin(plugin_, "navigate", url);
    }
    return TRUE;
}

void TDlgOnlineService::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before OnInitDialog has made the plug-in.
    if (!plugin_) return;
    CRect rc;
    GetClientRect(&rc);
    FrmCallPlugin(plugin_, "onsize", Pair(rc.Width() - 4, rc.Height() - 108).c_str());
}

BOOL TDlgOnlineService::PreTranslateMessage(MSG* msg) {
    // Returning TRUE ends the handling of a key press here, so neither the base class nor normal
    // dispatch sees it.
    if (msg && msg->message == WM_KEYDOWN) {
        // The plug-in's keelson command carries the message record itself, not a text.
        FrmCallPlugin(plugin_, "pretranslatemessage", reinterpret_cast<const char*>(msg));
        return TRUE;
    }
    return veneer::TDialog::PreTranslateMessage(msg);
}

int TDlgOnlineService::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &button_) PostMsg(TMSG_MKT_DETAIL, 0, 0);
    veneer::TDialog::OnTLButtonClick(wParam, lParam);
    return 1;
}

void TDlgOnlineService::OnDestroy() {
    // The callback was advised with this object as its user pointer, so it is withdrawn before the
    // handle is released.
    FrmUnadviseCallback(plugin_, &TDlgOnlineService::OnPluginNotify);
    FrmReleasePlugin(plugin_);
    plugin_ = nullptr;
    veneer::TDialog::OnDestroy();
}

int __stdcall TDlgOnlineService::OnPluginNotify(UINT, WPARAM, LPARAM, _HPLUGIN*, void*) { return 0; }

}  // namespace promodesk

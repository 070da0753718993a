#include "veneer/veneer_app.h"

#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"

namespace veneer {
namespace {

// Caption-less popups without controls; the windows set their real size themselves.
void RegisterTemplate(UINT id, short cx, short cy, HINSTANCE module) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.faceName = "MS Shell Dlg";
    t.pointSize = 8;
    platform::ui::RegisterDialogTemplate(id, t, module);
}

class TVeneerApp : public CWinApp {
public:
    TVeneerApp() {
        // The templates are resources of the library: present as soon as it is loaded.
        RegisterTemplate(IDD_VNR_TIPS, 186, 27, m_hInstance);
        RegisterTemplate(IDD_VNR_SHADOW, 44, 23, m_hInstance);
        RegisterTemplate(IDD_VNR_MSGBOX, 186, 90, m_hInstance);
    }

    BOOL InitInstance() override {
        InitCommonControls();
        Initialize(0);
        return TRUE;
    }

    int ExitInstance() override {
        Uninitialize();
        return 0;
    }
};

TVeneerApp theApp;

}  // namespace

HINSTANCE LibraryInstance() { return theApp.m_hInstance; }

}  // namespace veneer

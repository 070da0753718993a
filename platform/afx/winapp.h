// CWinApp and the framework's global functions around it. Each library of the suite declares
// one application object as its entry; whoever loads the library calls InitInstance and
// ExitInstance. The resource handle is one process-wide value that dialog templates are looked
// up with after the module's own (module_state.h).
#pragma once

#include "platform/afx/cwnd.h"
#include "platform/afx/module_state.h"
#include "platform/base/cstring.h"
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {
BOOL StartModuleApps(HMODULE module);
void StopModuleApps(HMODULE module);
}  // namespace platform::ui

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // The thread's message loop with PreTranslateMessage; returns WM_QUIT's code after ExitInstance.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG count);

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    friend BOOL platform::ui::StartModuleApps(HMODULE);
    friend void platform::ui::StopModuleApps(HMODULE);
    CString m_appName;
    bool m_started = false;
};

// The program's application object (the executable's, else the first one constructed).
CWinApp* AfxGetApp();
// The module handle of the library holding the application object (the program's when none).
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
CWnd* AfxGetMainWnd();
// Offers a message to PreTranslateMessage along its window's parent chain, then to the
// application's; TRUE when one took it (the message is then not dispatched).
BOOL AfxPreTranslateMessage(MSG* msg);

// Rich edit 2.0 and ActiveX hosting need no start-up here: the controls register their classes
// when their library loads.
BOOL AfxInitRichEdit2();
BOOL AfxInitRichEdit();
void AfxEnableControlContainer();

namespace platform::ui {

// A library's entry: InitInstance of the application objects constructed in `module` that have
// not started yet; FALSE when one of them fails (the loader then unloads the library, as a
// failing DLL entry point makes LoadLibrary fail). Called by whoever loads the library, right
// after loading it, on the loading thread.
BOOL StartModuleApps(HMODULE module);
// ExitInstance of the started application objects of `module`, before it is unloaded.
void StopModuleApps(HMODULE module);

}  // namespace platform::ui

PLATFORM_PUBLIC_END

#include "programs/warden/manager_app.h"

#include "corekit/config_store.h"
#include "corekit/console.h"
#include "platform/base/named_mutex.h"
#include "platform/base/paths.h"
#include "veneer/draw.h"
#include "veneer/veneer_app.h"

namespace warden {

TManagerApp::TManagerApp(WardenOptions options) : CWinApp("LMRMgr"), options_(std::move(options)) {}

BOOL TManagerApp::InitInstance() {
    // The libraries' start-up as loading them runs it on Windows: corekit's runtime on this
    // thread, then the drawing library and the configuration store.
    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) return FALSE;
    VnrInitialize(0);
    InitCfg();
    TOpenConsole();

    // A holder that crashed lets go of the name, so a new warden can start after it.
    mutex_ = CreateMutexA(nullptr, FALSE, kInstanceMutex);
    if (!mutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        another_ = mutex_ != nullptr;
        return FALSE;
    }
    RegisterWardenTemplates(AfxGetResourceHandle());
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(folder), folder);
    WardenContext context(options_);
    {
        TDlgMgr hidden(nullptr, 0, context);
        if (hidden.Create(IDD_MGR, nullptr)) {
            hidden.ShowWindow(SW_HIDE);
            TDlgMgr working(&hidden, 1, context);
            m_pMainWnd = &working;
            if (working.DoModal() == IDOK) SetCurrentDirectoryA(folder);
            m_pMainWnd = nullptr;
            hidden.DestroyWindow();
        }
    }
    return FALSE;
}

int TManagerApp::ExitInstance() {
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
    UnInitCfg();
    VnrUninitialize();
    platform::ui::StopModuleApps(veneer::LibraryInstance());
    return 0;
}

}  // namespace warden

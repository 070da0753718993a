/*
 * Starts the corekit runtime before veneer drawing and shuts them down in reverse order.
 */
#include "veneer/plugin_app.h"

#include "corekit/runtime.h"
#include "veneer/draw.h"

BOOL TPlgApp::InitInstance() {
    CWinApp::InitInstance();
    Initialize(0);
    VnrInitialize(0);
    return TRUE;
}

int TPlgApp::ExitInstance() {
    VnrUninitialize();
    Uninitialize();
    return CWinApp::ExitInstance();
}

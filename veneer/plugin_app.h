// The application object every plug-in module of the suite defines (one `TPlgApp theApp;` in the
// module): keelson starts it right after loading the module and stops it before unloading, so
// the module's corekit runtime and veneer drawing live exactly as long as the module.
#pragma once

#include "platform/afx/winapp.h"

class TPlgApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

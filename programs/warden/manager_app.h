// warden's application object: one instance at a time (`LMRMgrAppInstance_20120730`), the
// libraries' start-up, and the two manager dialogs; the program ends when the working one does.
#pragma once

#include "platform/afx/winapp.h"
#include "programs/warden/dlg_mgr.h"

namespace warden {

constexpr const char* kInstanceMutex = "LMRMgrAppInstance_20120730";

class TManagerApp : public CWinApp, public virtual corekit::TObject {
public:
    explicit TManagerApp(WardenOptions options);
    // Runs the program; FALSE always (as the framework's dialog programs do), the program then
    // ends. `AnotherInstance` tells whether it ended because one already ran.
    BOOL InitInstance() override;
    int ExitInstance() override;
    bool AnotherInstance() const { return another_; }

private:
    WardenOptions options_;
    HANDLE mutex_ = nullptr;
    bool another_ = false;
};

}  // namespace warden

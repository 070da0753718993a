// The framework's module state, reduced to what the suite's libraries need from it: which
// module's code is running. A library's exported function starts with
// AFX_MANAGE_STATE(AfxGetStaticModuleState()), which makes that library the calling thread's
// current module until the function returns; dialogs made meanwhile find that module's
// templates before other modules' (docs/ui-framework.md, Dialogs). The resource handle stays
// one process-wide value (winapp.h).
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
};

// The state of the module whose code calls it (each module has one, kept for the process).
AFX_MODULE_STATE* AfxGetStaticModuleState();
// The program's.
AFX_MODULE_STATE* AfxGetAppModuleState();
// The calling thread's current one: the innermost AFX_MANAGE_STATE, else the program's.
AFX_MODULE_STATE* AfxGetModuleState();

// Makes `state` the thread's current module state for its lifetime.
class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* previous_;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

PLATFORM_PUBLIC_END

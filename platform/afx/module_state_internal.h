// Which module holds an address, and the module the thread's code runs in, for the framework's
// own lookups (application objects, dialog templates).
#pragma once

#include "platform/base/wintypes.h"

namespace platform::afx::detail {

// The loaded module that holds `address`, as LoadLibraryA names it (the program's handle for
// the executable); null for an address outside every module.
HINSTANCE ModuleOf(const void* address);

// The module of the innermost AFX_MANAGE_STATE on the calling thread; null outside any.
HINSTANCE ManagedModule();

}  // namespace platform::afx::detail

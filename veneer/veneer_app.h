// The library's entry object: whoever loads libveneer calls platform::ui::StartModuleApps with
// its handle (starts the observer runtime) and StopModuleApps before unloading it.
#pragma once

#include "platform/base/wintypes.h"

// Dialog templates the library carries for its own windows.
#define IDD_VNR_TIPS 276
#define IDD_VNR_SHADOW 12001
#define IDD_VNR_MSGBOX 12005

namespace veneer {

// The library's module handle: select it (AfxSetResourceHandle) around creating the library's
// own dialogs, whose template ids may collide with a program's.
HINSTANCE LibraryInstance();

}  // namespace veneer

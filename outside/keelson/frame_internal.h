// keelson's side of a handle, shared by the Frm* calls and TPlugin::TPostMessage.
#pragma once

#include "interfaces/keelson/keelson.h"

namespace keelson {

// Calls the callbacks registered on `h`; 0 when `h` is not a live handle of this framework.
int PostUp(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace keelson

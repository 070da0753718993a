// The list's dialog templates: 9000 (the container with its scroll bar) and 9001 (the list),
// registered as resources of palbook's module, and 302 (the popups) shared with the menus and
// the drop-down.
#pragma once

#include "platform/base/wintypes.h"

namespace palbook::listwnd {

constexpr UINT IDD_DLG_POPUP = 302;

void RegisterListTemplates(HINSTANCE module);

}  // namespace palbook::listwnd

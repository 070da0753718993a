// Which templates a module registered: for the checks that open every window of a module from
// its templates. Kept apart from dialog_templates.h, which nearly every window includes.
#pragma once

#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// The ids `module` registered (null: the shared templates), ascending.
std::vector<UINT> RegisteredDialogTemplateIds(HINSTANCE module);

}  // namespace platform::ui

PLATFORM_PUBLIC_END

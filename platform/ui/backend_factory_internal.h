// Which display backend a process starts with (backend_factory.cpp): the one place that knows
// the concrete backends.
#pragma once

#include <memory>

#include "platform/ui/backend.h"

namespace platform::ui::detail {

// LMR_BACKEND=headless|x11, else X11 when DISPLAY is set; headless when X11 cannot open a
// display or is not built in.
std::unique_ptr<Backend> ChooseBackend();

// Whether a backend is in use and has this name (backend.cpp); chooses none.
bool InstalledBackendIs(const char* name);

}  // namespace platform::ui::detail

// Choosing the display backend: the factory above both backends, so that the window manager
// and backend.cpp know only the Backend interface.
#include "platform/ui/backend_factory_internal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ui/headless_backend_internal.h"
#include "platform/ui/linux_extensions.h"

namespace platform::ui {

// The X11 backend lives in its own file; a build without it still links and runs headless.
std::unique_ptr<Backend> CreateX11Backend() __attribute__((weak));

namespace detail {

std::unique_ptr<Backend> ChooseBackend() {
    const char* wanted = std::getenv("LMR_BACKEND");
    bool x11 = wanted ? std::strcmp(wanted, "x11") == 0 : (std::getenv("DISPLAY") && *std::getenv("DISPLAY"));
    if (x11 && CreateX11Backend) {
        if (auto b = CreateX11Backend()) return b;
    }
    return std::make_unique<HeadlessBackend>();
}

}  // namespace detail

void UseHeadlessDisplay() {
    if (detail::InstalledBackendIs("headless")) return;
    InstallBackend(std::make_unique<detail::HeadlessBackend>());
}

bool UseX11Display() {
    if (detail::InstalledBackendIs("x11")) return true;
    if (!CreateX11Backend) return false;
    auto backend = CreateX11Backend();
    if (!backend) return false;
    InstallBackend(std::move(backend));
    return true;
}

}  // namespace platform::ui

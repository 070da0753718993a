// Choosing the display backend.
#include "platform/ui/backend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ui/headless_backend_internal.h"

namespace platform::ui {

// The X11 backend lives in its own file; a build without it still links and runs headless.
std::unique_ptr<Backend> CreateX11Backend() __attribute__((weak));

namespace {

struct Current {
    std::mutex lock;
    std::unique_ptr<Backend> backend;
    // Replaced backends stay alive: windows and threads may still hold references to them.
    std::vector<std::unique_ptr<Backend>> retired;
};

Current& C() {
    static Current* c = new Current;
    return *c;
}

std::unique_ptr<Backend> Choose() {
    const char* wanted = std::getenv("LMR_BACKEND");
    bool x11 = wanted ? std::strcmp(wanted, "x11") == 0 : (std::getenv("DISPLAY") && *std::getenv("DISPLAY"));
    if (x11 && CreateX11Backend) {
        if (auto b = CreateX11Backend()) return b;
    }
    return std::make_unique<detail::HeadlessBackend>();
}

}  // namespace

Backend& CurrentBackend() {
    std::lock_guard<std::mutex> g(C().lock);
    if (!C().backend) C().backend = Choose();
    return *C().backend;
}

void InstallBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard<std::mutex> g(C().lock);
    if (C().backend) C().retired.push_back(std::move(C().backend));
    C().backend = std::move(backend);
}

void UseHeadlessBackend() {
    {
        std::lock_guard<std::mutex> g(C().lock);
        if (C().backend && std::strcmp(C().backend->Name(), "headless") == 0) return;
    }
    InstallBackend(std::make_unique<detail::HeadlessBackend>());
}

}  // namespace platform::ui

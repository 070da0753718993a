// The backend in use and replacing it. Which backend a process starts with is the factory's
// choice (backend_factory.cpp); this file knows only the interface.
#include "platform/ui/backend.h"

#include <cstring>
#include <mutex>

#include "platform/ui/backend_factory_internal.h"

namespace platform::ui {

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

}  // namespace

Backend& CurrentBackend() {
    std::lock_guard<std::mutex> g(C().lock);
    if (!C().backend) C().backend = detail::ChooseBackend();
    return *C().backend;
}

void InstallBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard<std::mutex> g(C().lock);
    if (C().backend) C().retired.push_back(std::move(C().backend));
    C().backend = std::move(backend);
}

namespace detail {

bool InstalledBackendIs(const char* name) {
    std::lock_guard<std::mutex> g(C().lock);
    return C().backend && std::strcmp(C().backend->Name(), name) == 0;
}

}  // namespace detail

}  // namespace platform::ui

// The backend in use and replacing it. Which backend a process starts with is the factory's
// choice (backend_factory.cpp); this file knows only the interface.
#include "platform/ui/backend.h"

#include <cstring>
#include <mutex>

#include "platform/ui/backend_factory_internal.h"
#include "platform/ui/ui_state_internal.h"

namespace platform::ui {

using detail::BackendState;

Backend& CurrentBackend() {
    std::lock_guard<std::mutex> g(BackendState().lock);
    if (!BackendState().backend) BackendState().backend = detail::ChooseBackend();
    return *BackendState().backend;
}

void InstallBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard<std::mutex> g(BackendState().lock);
    if (BackendState().backend) BackendState().retired.push_back(std::move(BackendState().backend));
    BackendState().backend = std::move(backend);
}

namespace detail {

bool InstalledBackendIs(const char* name) {
    std::lock_guard<std::mutex> g(BackendState().lock);
    return BackendState().backend && std::strcmp(BackendState().backend->Name(), name) == 0;
}

}  // namespace detail

}  // namespace platform::ui

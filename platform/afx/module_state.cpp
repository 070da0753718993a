/*
 * Finds which loaded module an address belongs to and keeps one state object for each module
 * handle, along with a thread-local pointer to the state in force on the calling thread.
 * AFX_MAINTAIN_STATE2 swaps that pointer and puts the old value back, so nested scopes must end in
 * reverse order on the thread that opened them. A null pointer means no scope is open, and
 * AfxGetModuleState then answers with the program's state.
 */
#include "platform/afx/module_state.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/module_state_internal.h"
#include "platform/afx/winapp.h"
#include "platform/base/modules.h"

namespace platform::afx::detail {

namespace {

thread_local AFX_MODULE_STATE* t_current = nullptr;

// The map and its states are never freed, so a returned pointer stays good after the lock is
// released.
AFX_MODULE_STATE* StateOf(HINSTANCE module) {
    static std::mutex lock;
    static auto* states = new std::map<HINSTANCE, std::unique_ptr<AFX_MODULE_STATE>>;  // for the process
    std::lock_guard<std::mutex> g(lock);
    auto& state = (*states)[module];
    if (!state) {
        state = std::make_unique<AFX_MODULE_STATE>();
        state->m_hCurrentInstanceHandle = module;
    }
    return state.get();
}

}  // namespace

HINSTANCE ModuleOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
    // The program itself has no name in the loader's list.
    if (!map->l_name || !*map->l_name) return GetModuleHandleA(nullptr);
    // RTLD_NOLOAD loads nothing: it gives the handle of a library already loaded, or null.
    void* handle = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);  // RTLD_NOLOAD took a reference
    return static_cast<HINSTANCE>(handle);
}

HINSTANCE ManagedModule() { return t_current ? t_current->m_hCurrentInstanceHandle : nullptr; }

}  // namespace platform::afx::detail

// Without a copy of this function linked into each module, the caller's module is where the
// call returns to.
__attribute__((noinline)) AFX_MODULE_STATE* AfxGetStaticModuleState() {
    // Level 0 is this function's own return address; if it were inlined, that would be the return
    // address of its caller instead.
    return platform::afx::detail::StateOf(platform::afx::detail::ModuleOf(__builtin_return_address(0)));
}

AFX_MODULE_STATE* AfxGetAppModuleState() { return platform::afx::detail::StateOf(AfxGetInstanceHandle()); }

AFX_MODULE_STATE* AfxGetModuleState() {
    return platform::afx::detail::t_current ? platform::afx::detail::t_current : AfxGetAppModuleState();
}

// previous_ is null for the outermost scope, and restoring that null brings back the fallback to
// the program's state.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(platform::afx::detail::t_current) {
    platform::afx::detail::t_current = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { platform::afx::detail::t_current = previous_; }

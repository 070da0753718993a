#include "corekit/config_store.h"

#include <memory>
#include <mutex>

#include "corekit/cfg_mgr.h"

namespace {

std::mutex g_managerLock;
std::shared_ptr<corekit::TCfgMgr> g_manager;

// The manager, made on first use. Guarded, so threads that read values before InitCfg
// cannot make two; a caller's copy keeps it alive while an UnInitCfg elsewhere drops it.
std::shared_ptr<corekit::TCfgMgr> Manager() {
    std::lock_guard<std::mutex> g(g_managerLock);
    if (!g_manager) g_manager = std::make_shared<corekit::TCfgMgr>();
    return g_manager;
}

}  // namespace

int WINAPI InitCfg() { return Manager()->InitCfg(); }

int WINAPI UnInitCfg() {
    std::shared_ptr<corekit::TCfgMgr> manager = Manager();
    manager->UnInitCfg();
    {
        std::lock_guard<std::mutex> g(g_managerLock);
        if (g_manager == manager) g_manager.reset();
    }
    return 1;
}

int WINAPI GetCfg(const char* name, char* buffer, int size) { return Manager()->GetCfg(name, buffer, size); }

int WINAPI GetCfgInt(const char* name, int* value) { return Manager()->GetCfgInt(name, value); }

int WINAPI GetCfgSetting(const char* name, int* value) { return Manager()->GetCfgSetting(name, value); }

int WINAPI SetCfgSetting(const char* name, int value) { return Manager()->SetCfgSetting(name, value); }

namespace corekit {

CfgRefresh CfgRefreshState() { return Manager()->RefreshState(); }

}  // namespace corekit

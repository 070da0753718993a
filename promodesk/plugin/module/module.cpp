// The module promodesk.so: its application object, its dialog templates and the eight exports.
#include "interfaces/keelson/plugin_exports.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/workspace/app_mgr.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

namespace {
// The templates and the application manager (what APM_Create makes) are the module's own while
// it is loaded (from after theApp, which knows the module's handle, until it is unloaded).
struct ModuleTemplates {
    ModuleTemplates() {
        promodesk::RegisterTemplates(theApp.m_hInstance);
        promodesk::SetAppMgrFactory([] { return std::make_unique<promodesk::TAppMgr>(); });
    }
    ~ModuleTemplates() {
        promodesk::SetAppMgrFactory({});
        promodesk::UnregisterTemplates(theApp.m_hInstance);
    }
};
const ModuleTemplates templates;
}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(promodesk::MakePromodesk)

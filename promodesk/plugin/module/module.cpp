// The module promodesk.so: its application object, its dialog templates and the eight exports.
#include "interfaces/keelson/plugin_exports.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/plugin.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

namespace {
// The templates are the module's own from the moment it is loaded (after theApp, which knows
// the module's handle).
[[maybe_unused]] const bool templatesRegistered = (promodesk::RegisterTemplates(theApp.m_hInstance), true);
}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(promodesk::MakePromodesk)

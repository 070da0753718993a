// The module letterbox.so: its application object, its dialog templates and the eight exports.
#include "interfaces/keelson/plugin_exports.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/plugin.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

namespace {
// The templates are the module's resources from the moment it is loaded (after theApp, which
// knows the module's handle): rolodex registers its own under some of the same ids.
[[maybe_unused]] const bool templatesRegistered = (letterbox::RegisterTemplates(theApp.m_hInstance), true);
}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(letterbox::MakeLetterbox)

// The module rolodex.so: its application object, its own templates of the address book and its
// dialogs, and the eight exports. corekit and veneer are started by veneer's own start-up.
#include "interfaces/keelson/plugin_exports.h"
#include "letterbox/ui/ids.h"
#include "rolodex/plugin.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

namespace {
// Registered as this module's resources: letterbox's differ under the same ids.
[[maybe_unused]] const bool templatesRegistered =
    (letterbox::RegisterShownAddrBookTemplates(theApp.m_hInstance), true);
}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(rolodex::MakeRolodex)

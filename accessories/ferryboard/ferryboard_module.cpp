// ferryboard's module: its application object and the plug-in exports.
#include "accessories/ferryboard/ferryboard_plugin.h"
#include "interfaces/keelson/plugin_exports.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

KEELSON_PLUGIN_EXPORTS(TFerryboardPlugin)

// smileys' module: its application object and the plug-in exports.
#include "accessories/smileys/smileys_plugin.h"
#include "interfaces/keelson/plugin_exports.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

KEELSON_PLUGIN_EXPORTS(TSmileysPlugin)

// The palaver.so module: its application object and the eight exports.
#include "interfaces/keelson/plugin_exports.h"
#include "palaver/palaver_plugin.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

KEELSON_PLUGIN_EXPORTS(palaver::TPalaverPlugin)

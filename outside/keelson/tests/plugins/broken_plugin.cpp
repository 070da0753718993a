// A module with only some of the eight exports: keelson must refuse it.
#include "interfaces/keelson/plugin_exports.h"

KEELSON_EXPORT int __stdcall PlgCreate(_HPLUGIN* h, const char*, CWnd*) {
    if (h) h->pPlugin = nullptr;
    return 1;
}

KEELSON_EXPORT int __stdcall PlgDestroy(_HPLUGIN*) { return 1; }

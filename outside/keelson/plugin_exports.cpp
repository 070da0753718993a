/*
 * Bridges the C-style plug-in entry points to a TPlugin object. ExportCreate stores the object in
 * the handle, the other calls look it up there and forward to it, and ExportDestroy tears it down
 * and empties the handle. Without an object, calls do nothing and return 0, except destroy, which
 * returns 1.
 */
#include "interfaces/keelson/plugin_exports.h"

namespace keelson {
namespace {

TPlugin* ObjectOf(_HPLUGIN* h) { return h ? h->pPlugin : nullptr; }

}  // namespace

int ExportCreate(PluginFactory make, _HPLUGIN* h, const char* name, CWnd* parent) {
    if (!h) return 0;
    TPlugin* object = nullptr;
    try {
        object = make ? make(h, name, parent) : nullptr;
    } catch (...) {
        // A constructor that fails leaves no object, which the creator sees as a failed create.
        object = nullptr;
    }
    // Returns 1 even when no object was made, so the caller has to check pPlugin as well.
    h->pPlugin = object;
    return 1;
}

int ExportOnMessage(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPlugin* object = ObjectOf(h);
    if (!object) return 0;
    object->PluginOnMessage(msg, wParam, lParam, h);
    return 1;
}

int ExportOnCallPlugin(_HPLUGIN* h, const char* cmd, const char* arg) {
    TPlugin* object = ObjectOf(h);
    if (!object) return 0;
    object->PluginOnCallPlugin(cmd, arg, h);
    return 1;
}

int ExportDestroy(_HPLUGIN* h) {
    TPlugin* object = ObjectOf(h);
    if (!object) return 1;
    // Runs while the handle still leads to the object, so teardown code can use it; the destructor
    // runs after the handle is emptied.
    object->PluginOnDestroy();
    // Cleared so that nothing reaches the deleted object through the handle.
    h->pPlugin = nullptr;
    delete static_cast<corekit::TObject*>(object);
    return 1;
}

int ExportSet(_HPLUGIN* h, const char* name, const char* value) {
    TPlugin* object = ObjectOf(h);
    return object ? object->TSet(name, value) : 0;
}

int ExportSetInt(_HPLUGIN* h, const char* name, int value) {
    TPlugin* object = ObjectOf(h);
    return object ? object->TSetInt(name, value) : 0;
}

int ExportGet(_HPLUGIN* h, const char* name, char* buffer, int size) {
    TPlugin* object = ObjectOf(h);
    return object ? object->TGet(name, buffer, size) : 0;
}

int ExportGetInt(_HPLUGIN* h, const char* name, int* value) {
    TPlugin* object = ObjectOf(h);
    return object ? object->TGetInt(name, value) : 0;
}

}  // namespace keelson

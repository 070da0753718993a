// The eight exports of a plug-in module, defined once here from its TPlugin subclass:
//
//     KEELSON_PLUGIN_EXPORTS(TMyPlugin)          // TMyPlugin(_HPLUGIN*, const char*, CWnd*)
//     KEELSON_PLUGIN_EXPORTS_FACTORY(MakeMine)   // TPlugin* MakeMine(_HPLUGIN*, const char*, CWnd*)
//
// in one source file of the module, which links the `keelson` library. PlgCreate stores the
// new object (null when it could not be made) in the handle and returns 1; PlgDestroy calls
// PluginOnDestroy and deletes the object through its corekit::TObject part; the property
// exports run TSet/TSetInt/TGet/TGetInt and return their results; the others return 1.
#pragma once

#include <new>

#include "interfaces/keelson/keelson.h"

namespace keelson {

using PluginFactory = TPlugin* (*)(_HPLUGIN* h, const char* name, CWnd* parent);

template <class T>
TPlugin* MakePlugin(_HPLUGIN* h, const char* name, CWnd* parent) {
    return new (std::nothrow) T(h, name, parent);
}

int ExportCreate(PluginFactory make, _HPLUGIN* h, const char* name, CWnd* parent);
int ExportOnMessage(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam);
int ExportOnCallPlugin(_HPLUGIN* h, const char* cmd, const char* arg);
int ExportDestroy(_HPLUGIN* h);
int ExportSet(_HPLUGIN* h, const char* name, const char* value);
int ExportSetInt(_HPLUGIN* h, const char* name, int value);
int ExportGet(_HPLUGIN* h, const char* name, char* buffer, int size);
int ExportGetInt(_HPLUGIN* h, const char* name, int* value);

}  // namespace keelson

#define KEELSON_EXPORT extern "C" __attribute__((visibility("default")))

#define KEELSON_PLUGIN_EXPORTS_FACTORY(factory)                                              \
    KEELSON_EXPORT int __stdcall PlgCreate(_HPLUGIN* h, const char* name, CWnd* parent) {   \
        return ::keelson::ExportCreate((factory), h, name, parent);                          \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgOnMessage(_HPLUGIN* h, UINT msg, WPARAM wParam,         \
                                              LPARAM lParam) {                               \
        return ::keelson::ExportOnMessage(h, msg, wParam, lParam);                           \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgOnCallPlugin(_HPLUGIN* h, const char* cmd,              \
                                                 const char* arg) {                          \
        return ::keelson::ExportOnCallPlugin(h, cmd, arg);                                   \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgDestroy(_HPLUGIN* h) { return ::keelson::ExportDestroy(h); } \
    KEELSON_EXPORT int __stdcall PlgSet(_HPLUGIN* h, const char* name, const char* value) { \
        return ::keelson::ExportSet(h, name, value);                                         \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgSetInt(_HPLUGIN* h, const char* name, int value) {       \
        return ::keelson::ExportSetInt(h, name, value);                                      \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgGet(_HPLUGIN* h, const char* name, char* buffer,        \
                                        int size) {                                          \
        return ::keelson::ExportGet(h, name, buffer, size);                                  \
    }                                                                                        \
    KEELSON_EXPORT int __stdcall PlgGetInt(_HPLUGIN* h, const char* name, int* value) {     \
        return ::keelson::ExportGetInt(h, name, value);                                      \
    }

#define KEELSON_PLUGIN_EXPORTS(T) KEELSON_PLUGIN_EXPORTS_FACTORY(&::keelson::MakePlugin<T>)

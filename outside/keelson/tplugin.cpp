/*
 * Gives plug-ins do-nothing hooks that return 1, and sends their notifications up through the
 * handle kept at construction.
 */
#include "interfaces/keelson/keelson.h"
#include "outside/keelson/frame_internal.h"

// A null name is stored as an empty string.
TPlugin::TPlugin(_HPLUGIN* h, const char* name, CWnd* parent)
    : handle_(h), name_(name ? name : ""), parent_(parent) {}

TPlugin::~TPlugin() = default;

int TPlugin::PluginOnMessage(UINT, WPARAM, LPARAM, _HPLUGIN*) { return 1; }

int TPlugin::PluginOnCallPlugin(const char*, const char*, _HPLUGIN*) { return 1; }

int TPlugin::PluginOnDestroy() { return 1; }

int TPlugin::TPostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return keelson::PostUp(handle_, msg, wParam, lParam);
}

// A plug-in for keelson's tests: records how it was made, answers properties as the suite's
// plug-ins do, hands notifications up on command and can host a child probe of its own. Every
// command of every probe goes to one journal ("<parameter>:<command>" lines); a command it does
// not know is passed on to its child when its property "unknown" is "relay" (as dockyard does),
// or releases the child when it is "release".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/keelson/plugin_exports.h"
#include "outside/keelson/tests/plugins/probe.h"
#include "platform/afx/afxwin.h"

namespace {

int g_live = 0;
std::string g_journal;

class TProbePlugin : public TPlugin, public virtual corekit::TObject {
public:
    TProbePlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, nullptr) {
        ++g_live;
        TSet("createname", name ? name : "(null)");
        char hwnd[32];
        std::snprintf(hwnd, sizeof(hwnd), "%p", static_cast<void*>(parent ? parent->GetSafeHwnd() : nullptr));
        TSet("parent", hwnd);
    }
    ~TProbePlugin() override { --g_live; }

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) override {
        std::string c = cmd;
        char name[64] = "";
        TGet("createname", name, sizeof(name));
        g_journal += std::string(name) + ":" + c + "\n";
        if (c == "echo") {
            TPostMessage(probe::kEcho, std::strlen(arg), reinterpret_cast<LPARAM>(arg));
        } else if (c == "value") {
            TPostMessage(probe::kValue, reinterpret_cast<WPARAM>(arg), 0);
        } else if (c == "notify") {
            TPostMessage(static_cast<UINT>(std::atoi(arg)), 7, 8);
        } else if (c == "spawn") {
            child_ = FrmCreatePlugin("keelson_probe", "TProbe", arg, nullptr);
            FrmAdviseCallback(child_, &TProbePlugin::ChildProc, this);
        } else if (c == "tochild") {
            FrmCallPlugin(child_, "notify", arg);
        } else {
            char unknown[16] = "";
            TGet("unknown", unknown, sizeof(unknown));
            if (std::strcmp(unknown, "relay") == 0) {
                FrmCallPlugin(child_, cmd, arg);
            } else if (std::strcmp(unknown, "release") == 0) {
                FrmUnadviseCallback(child_, &TProbePlugin::ChildProc);
                FrmReleasePlugin(child_);
                child_ = nullptr;
            }
        }
        // Touches the object after its notifications returned: a release from inside the
        // creator's callback must not have deleted it yet.
        ++calls_;
        TSetInt("calls", calls_);
        return 1;
    }

    int PluginOnDestroy() override {
        FrmUnadviseCallback(child_, &TProbePlugin::ChildProc);
        FrmReleasePlugin(child_);
        child_ = nullptr;
        return 1;
    }

    int OnPropertyChangeInt(const char* name, int) override {
        return std::strcmp(name, "userid") == 0 ? 0 : -1;
    }

private:
    static int __stdcall ChildProc(UINT msg, WPARAM, LPARAM, _HPLUGIN*, void* user) {
        static_cast<TProbePlugin*>(user)->TPostMessage(probe::kRelayed, msg, 0);
        return 0;
    }

    _HPLUGIN* child_ = nullptr;
    int calls_ = 0;
};

// "refuse" as the parameter makes a create that leaves no object.
TPlugin* MakeProbe(_HPLUGIN* h, const char* name, CWnd* parent) {
    if (name && std::strcmp(name, "refuse") == 0) return nullptr;
    return new TProbePlugin(h, name, parent);
}

}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(MakeProbe)

KEELSON_EXPORT int ProbeLiveObjects() { return g_live; }

KEELSON_EXPORT const char* ProbeJournal(int clear) {
    static std::string read;
    read = g_journal;
    if (clear) g_journal.clear();
    return read.c_str();
}

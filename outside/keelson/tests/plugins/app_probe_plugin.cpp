// A plug-in module with an application object whose start-up is the suite's plug-in start-up
// (corekit's runtime, then veneer's drawing) and whose end undoes it. Its journal
// (AppProbeJournal) shows what ran while the module is loaded; once it is unloaded, the start
// counts of corekit and veneer show whether the end ran.
#include <cstring>
#include <string>

#include "corekit/runtime.h"
#include "interfaces/keelson/plugin_exports.h"
#include "veneer/plugin_app.h"

namespace {

std::string g_journal;

class TAppProbeApp : public TPlgApp {
public:
    BOOL InitInstance() override {
        TPlgApp::InitInstance();
        g_journal += "InitInstance\n";
        return TRUE;
    }
};

TAppProbeApp theApp;

class TAppProbePlugin : public TPlugin, public virtual corekit::TObject {
public:
    TAppProbePlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
        g_journal += "PlgCreate\n";
    }
    ~TAppProbePlugin() override { g_journal += "PlgDestroy\n"; }
};

// "refuse" as the parameter makes a create that leaves no object.
TPlugin* MakeAppProbe(_HPLUGIN* h, const char* name, CWnd* parent) {
    if (name && std::strcmp(name, "refuse") == 0) return nullptr;
    return new TAppProbePlugin(h, name, parent);
}

}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(MakeAppProbe)

KEELSON_EXPORT const char* AppProbeJournal() { return g_journal.c_str(); }

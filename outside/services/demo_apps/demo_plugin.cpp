// The host plug-in the service ships as an application of kind 2: a keelson plug-in whose
// objects record every command they are called with, "<parameter>:<command>" lines, so that a
// test can read what the client's manager asked of the application it installed.
#include <string>

#include "interfaces/keelson/plugin_exports.h"
#include "platform/afx/afxwin.h"

namespace {

std::string g_journal;

class TDemoPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TDemoPlugin(_HPLUGIN* h, const char* parameter, CWnd*) : TPlugin(h, parameter, nullptr),
        parameter_(parameter ? parameter : "(null)") {}

    int PluginOnCallPlugin(const char* cmd, const char*, _HPLUGIN*) override {
        g_journal += parameter_ + ":" + (cmd ? cmd : "") + "\n";
        return 1;
    }

private:
    std::string parameter_;
};

TPlugin* MakeDemo(_HPLUGIN* h, const char* parameter, CWnd* parent) { return new TDemoPlugin(h, parameter, parent); }

}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(MakeDemo)

// The commands heard so far; emptied when `clear` is not 0. Named as keelson's test probe names
// its journal, which the client's tests read from either.
KEELSON_EXPORT const char* ProbeJournal(int clear) {
    static std::string read;
    read = g_journal;
    if (clear) g_journal.clear();
    return read.c_str();
}

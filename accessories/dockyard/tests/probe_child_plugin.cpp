// A child plug-in for dockyard's tests: it makes a window inside its parent (unless its
// parameter is "nowindow"), journals every command and property it gets, and on "notify"
// hands a notification up to its creator.
#include <cstring>
#include <string>

#include "interfaces/keelson/plugin_exports.h"
#include "platform/afx/afxwin.h"
#include "veneer/plugin_app.h"

namespace {

// One journal serves the whole module rather than one probe. It outlives the probes, so a
// "destroy" line can still be read once the object is gone, and lines from several probes land in
// it in call order.
std::string g_journal;

class TDockyardProbe : public TPlugin, public virtual corekit::TObject {
public:
    TDockyardProbe(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
        g_journal += std::string("create ") + (name ? name : "") + "\n";
    }
    ~TDockyardProbe() override { g_journal += "destroy\n"; }

    bool MakeWindow(CWnd* parent) {
        if (!parent) return false;
        if (!wnd_.CreateEx(0, nullptr, "probe", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, 0x7E01)) return false;
        // The handle learns of the window only after CreateEx has succeeded; with a null parent or
        // a failed create, hWnd stays as it was.
        PluginHandle()->hWnd = wnd_.GetSafeHwnd();
        return true;
    }

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override {
        const std::string c = cmd ? cmd : "";
        if (c == "pretranslatemessage") {
            g_journal += "pretranslatemessage\n";
        } else {
            g_journal += c + "=" + (arg ? arg : "") + "\n";
        }
        // The command is journaled before the notification goes out, so "notify" with a null
        // argument first leaves the line "notify=". The base class then gets the original
        // pointers, nulls included.
        if (c == "notify") TPostMessage(777, 1, 2);
        return TPlugin::PluginOnCallPlugin(cmd, arg, h);
    }
    int OnPropertyChange(const char* name, const char* value) override {
        g_journal += std::string("set ") + name + "=" + (value ? value : "") + "\n";
        return corekit::TObject::OnPropertyChange(name, value);
    }
    int OnPropertyChangeInt(const char* name, int value) override {
        g_journal += std::string("set ") + name + "=" + std::to_string(value) + "\n";
        return corekit::TObject::OnPropertyChangeInt(name, value);
    }

private:
    CWnd wnd_;
};

TPlugin* MakeProbe(_HPLUGIN* h, const char* name, CWnd* parent) {
    auto* probe = new TDockyardProbe(h, name, parent);
    if (!name || std::string(name) != "nowindow") probe->MakeWindow(parent);
    return probe;
}

}  // namespace

TPlgApp theApp;

KEELSON_PLUGIN_EXPORTS_FACTORY(MakeProbe)

KEELSON_EXPORT const char* DockyardProbeJournal() { return g_journal.c_str(); }
// Clearing the journal, like appending to it, can invalidate the pointer DockyardProbeJournal
// returned, so callers copy the text or fetch it again.
KEELSON_EXPORT void DockyardProbeClear() { g_journal.clear(); }

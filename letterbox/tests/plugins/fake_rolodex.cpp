// A stand-in for the address-book plug-in (module rolodex, instance TPlgUserMgr) until the real
// one lands: it answers showplugin and bringwindowtotop by journaling them (property "journal")
// and, on the test's command "choose" ("<id>;<name>"), hands its creator a group chosen as the
// picker does: TMSG_RECIPIENTS_CHOSEN with a heap record that the receiver frees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/keelson/plugin_exports.h"
#include "letterbox/mail_records.h"

namespace {

constexpr UINT kRecipientsChosen = 17410;

class TPlgUserMgr : public TPlugin, public virtual corekit::TObject {
public:
    TPlgUserMgr(_HPLUGIN* h, const char* name, CWnd*) : TPlugin(h, name, nullptr) { TSet("journal", ""); }

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) override {
        const std::string c = cmd ? cmd : "";
        if (c == "showplugin" || c == "bringwindowtotop") {
            journal_ += c + "(" + (arg ? arg : "null") + ");";
            TSet("journal", journal_.c_str());
        } else if (c == "choose" && arg) {
            auto* group = new MAIL_GROUP{};
            group->id = std::atoi(arg);
            const char* name = std::strchr(arg, ';');
            std::snprintf(group->name, sizeof(group->name), "%s", name ? name + 1 : "");
            TPostMessage(kRecipientsChosen, reinterpret_cast<WPARAM>(group), 0);
        }
        return 1;
    }

private:
    std::string journal_;
};

}  // namespace

KEELSON_PLUGIN_EXPORTS(TPlgUserMgr)

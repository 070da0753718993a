// The module palbook.so: its application object and the eight exports.
#include "interfaces/keelson/plugin_exports.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/listwnd/user_card_adapter.h"
#include "palbook/plugin.h"
#include "veneer/plugin_app.h"

TPlgApp theApp;

namespace {

// The window templates are resources of the module, present as soon as it is loaded (after
// theApp, which knows the module's handle).
[[maybe_unused]] const bool templatesRegistered =
    (palbook::TDlgZOVA::RegisterTemplate(theApp.m_hInstance), palbook::RegisterContactTemplates(theApp.m_hInstance),
     palbook::listwnd::RegisterListTemplates(theApp.m_hInstance),
     palbook::listwnd::SetHoverCardFactory(palbook::listwnd::UserCardFactory()), true);

TPlugin* MakePalbook(_HPLUGIN* h, const char*, CWnd*) {
    return new (std::nothrow) palbook::TPalbookPlugin(h, palbook::listwnd::MakeFriendPanel(), true,
                                                std::make_unique<palbook::listwnd::TListParts>());
}

}  // namespace

KEELSON_PLUGIN_EXPORTS_FACTORY(MakePalbook)

// The marketing windows' templates, in dialog units of "MS Shell Dlg" 8. Their controls are
// windowless and laid out by code, so the templates only give style and first size.
#include "platform/ui/dialog_codes.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/plugin/ids.h"

namespace promodesk {
namespace {

using platform::ui::DialogTemplate;

// The website diagnosis page's template (4043, with its address edit) comes with the page.
constexpr UINT kChildTemplates[] = {IDD_MARKETING_CLASS, IDD_MARKETING_PNL, IDD_PAGE_CHECK, IDD_PAGE_SEARCH,
                                    IDD_PAGE_TRADE};

DialogTemplate Template(DWORD style, DWORD exStyle, short cx, short cy, const char* caption) {
    DialogTemplate t;
    t.style = style | DS_SETFONT;
    t.exStyle = exStyle;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    return t;
}

}  // namespace

void RegisterTemplates(HINSTANCE module) {
    const DialogTemplate main = Template(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
                                         0, 601, 414, "LumoraV6全网营销系统");
    platform::ui::RegisterDialogTemplate(IDD_MARKETING, main, module);
    // The application bars and the module pages are children of the main window.
    const DialogTemplate child = Template(WS_CHILD | WS_CLIPCHILDREN, 0, 200, 300, "");
    for (UINT id : kChildTemplates) platform::ui::RegisterDialogTemplate(id, child, module);
    platform::ui::RegisterDialogTemplate(IDD_MKT_MSG,
                                         Template(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 167, 92, "营销消息"),
                                         module);
}

void UnregisterTemplates(HINSTANCE module) {
    platform::ui::UnregisterDialogTemplate(IDD_MARKETING, module);
    platform::ui::UnregisterDialogTemplate(IDD_MKT_MSG, module);
    for (UINT id : kChildTemplates) platform::ui::UnregisterDialogTemplate(id, module);
}

}  // namespace promodesk

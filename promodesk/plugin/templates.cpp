// The marketing windows' templates, in dialog units of "MS Shell Dlg" 8. Their controls are
// windowless and laid out by code, so the templates only give style and first size.
#include "platform/ui/dialog_codes.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/plugin/ids.h"

namespace promodesk {
namespace {

using platform::ui::DialogTemplate;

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
    const DialogTemplate main =
        Template(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, 0, 600, 400, "营销平台");
    platform::ui::RegisterDialogTemplate(IDD_MARKETING, main, module);
    platform::ui::RegisterDialogTemplate(IDD_MARKETING_CLASS, main, module);
    platform::ui::RegisterDialogTemplate(IDD_MARKETING_PNL, Template(WS_CHILD | WS_CLIPCHILDREN, 0, 200, 300, ""),
                                         module);
    platform::ui::RegisterDialogTemplate(IDD_MKT_MSG,
                                         Template(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 167, 92, "营销消息"),
                                         module);
}

void UnregisterTemplates(HINSTANCE module) {
    for (UINT id : {IDD_MARKETING, IDD_MARKETING_CLASS, IDD_MARKETING_PNL, IDD_MKT_MSG})
        platform::ui::UnregisterDialogTemplate(id, module);
}

}  // namespace promodesk

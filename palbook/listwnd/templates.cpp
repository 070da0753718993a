/*
 * Describes three dialog templates in memory and registers each under its id for the given module,
 * which has to happen before a window is created from them. The popup's size is only a start,
 * since both popups resize themselves in OnInitDialog.
 */
#include "palbook/listwnd/templates.h"

#include "palbook/listwnd/friends_container.h"
#include "platform/afx/afxwin.h"
#include "platform/ui/dialog_templates.h"

namespace palbook::listwnd {

void RegisterListTemplates(HINSTANCE module) {
    platform::ui::DialogTemplate container;
    container.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    container.cx = 186;
    container.cy = 90;
    platform::ui::DialogItem bar;
    bar.id = static_cast<WORD>(IDC_FRDSPNL_SCROLL);
    bar.className = "SCROLLBAR";
    bar.style = WS_CHILD | SBS_VERT;
    // 176 + 10 = 186, so the bar ends at the container's right edge and leaves the list its 176
    // units.
    bar.x = 176;
    bar.y = 0;
    bar.cx = 10;
    bar.cy = 90;
    container.items.push_back(bar);
    platform::ui::RegisterDialogTemplate(IDD_DLG_FRDSPNL, container, module);

    platform::ui::DialogTemplate list;
    list.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    list.cx = 176;
    list.cy = 90;
    platform::ui::RegisterDialogTemplate(IDD_DLG_FRDLIST, list, module);

    platform::ui::DialogTemplate popup;
    popup.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    popup.cx = 80;
    popup.cy = 368;
    platform::ui::RegisterDialogTemplate(IDD_DLG_POPUP, popup, module);
}

}  // namespace palbook::listwnd

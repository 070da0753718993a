// Templates of the suite's own dialogs: a size in dialog units of 宋体 9, the font every one of
// them is laid out in.
#pragma once

#include "platform/ui/dialog_templates.h"

namespace veneer {

inline platform::ui::DialogTemplate SongDialogTemplate(DWORD style, short cx, short cy) {
    platform::ui::DialogTemplate t;
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.faceName = "宋体";
    t.pointSize = 9;
    return t;
}

}  // namespace veneer

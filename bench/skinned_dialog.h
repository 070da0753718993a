// The framed skinned dialog the veneer benches draw in, on the headless display.
#pragma once

#include <cstdio>
#include <memory>

#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/tdialog.h"

namespace bench {

// Starts the runtime and the skinned library, then shows the dialog under `templateId`; null
// (and a line on stderr) when it cannot be made.
// The template's size is in dialog units (533 x 369 make 800 x 600 pixels, 640 x 394 make
// 960 x 640); `shadow` adds the skinned shadow frame.
inline std::unique_ptr<veneer::TDialog> OpenSkinnedDialog(UINT templateId, short cx = 533, short cy = 369,
                                                          bool shadow = false) {
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);

    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    platform::ui::RegisterDialogTemplate(templateId, t);
    auto dlg = std::make_unique<veneer::TDialog>(templateId, nullptr);
    tagTDLG_TYPE type{};
    type.frame = 1;
    type.shadow = shadow ? 1 : 0;
    dlg->SetType(&type);
    if (!dlg->Create(templateId, nullptr)) {
        std::fprintf(stderr, "dialog not created\n");
        return nullptr;
    }
    dlg->ShowWindow(SW_SHOW);
    dlg->SetBkgnd(RGB(230, 236, 244));
    platform::ui::PumpPending();
    return dlg;
}

}  // namespace bench

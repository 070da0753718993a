// A library standing for one of the suite's plug-ins in the dialog-template tests: built twice
// (two modules with the same code) and loaded with LoadLibraryA, it registers templates under
// its own handle and makes dialogs of its own class or of the framework's.
#include <cstring>

#include "platform/afx/afxwin.h"

namespace {

class ModuleDialog : public CDialog {
public:
    explicit ModuleDialog(UINT id) : CDialog(id, nullptr) {}
};

BOOL CaptionOf(CDialog& dlg, UINT id, char* out, int size) {
    if (!dlg.Create(id, nullptr)) return FALSE;
    dlg.GetWindowText(out, size);
    dlg.DestroyWindow();
    return TRUE;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HINSTANCE ModuleHandle() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

__attribute__((visibility("default"))) void RegisterOwnTemplate(UINT id, const char* caption) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 40;
    t.cy = 20;
    t.caption = caption;
    platform::ui::RegisterDialogTemplate(id, t, ModuleHandle());
}

// A dialog of this module's class, made with no module state switched.
__attribute__((visibility("default"))) BOOL OwnClassCaption(UINT id, char* out, int size) {
    ModuleDialog dlg(id);
    return CaptionOf(dlg, id, out, size);
}

// A dialog of the framework's class, made inside this module's state (as an exported function
// of a plug-in runs), or outside it.
__attribute__((visibility("default"))) BOOL PlainCaption(UINT id, BOOL managed, char* out, int size) {
    CDialog dlg(id, nullptr);
    if (!managed) return CaptionOf(dlg, id, out, size);
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return CaptionOf(dlg, id, out, size);
}

}  // extern "C"

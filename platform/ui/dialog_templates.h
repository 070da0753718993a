// Dialog templates by id, without a resource compiler: each module registers the templates it
// uses when it loads (identity, styles, size in dialog units, font, caption and optional
// controls). Dialog units become pixels with the base units of the template's font (the average
// width of "A..Za..z" and the text height, as the dialog manager measures them): for the Song
// faces their own metrics (宋体 9: 6 x 12), for every other face the system dialog font's at
// 8 points (6 x 13) scaled with the point size; x pixels = MulDiv(x, baseX, 4), y pixels =
// MulDiv(y, baseY, 8). docs/platform-ui.md says why the drawn fonts are not measured.
#pragma once

#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

namespace platform::ui {

// A control of a template; its class must be registered when the dialog is created.
struct DialogItem {
    WORD id = 0;
    std::string className;
    std::string text;  // code page 936
    DWORD style = 0;   // WS_CHILD is implied
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0;    // dialog units; (0, 0) and no DS_CENTER places a popup at its owner
    short cx = 0, cy = 0;  // dialog units
    std::string faceName = "MS Shell Dlg";
    WORD pointSize = 8;
    std::string caption;  // code page 936
    std::vector<DialogItem> items;
};

// Registers or replaces the template `id` of `module` (null: shared by every module).
void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl, HINSTANCE module = nullptr);
void UnregisterDialogTemplate(UINT id, HINSTANCE module = nullptr);
// The template of the first of `modules` (in their order; nulls are skipped) that registered
// `id`, else the shared one, else the first any module registered with that id; false when
// none exists.
bool FindDialogTemplate(UINT id, const std::vector<HINSTANCE>& modules, DialogTemplate* out);
bool FindDialogTemplate(UINT id, HINSTANCE module, DialogTemplate* out);

// Base units of a template font (face name in code page 936), in pixels.
SIZE DialogBaseUnits(const std::string& faceName, WORD pointSize);
// The base units of a dialog made from a template, for MapDialogRect on its window.
void RememberDialogUnits(HWND dialog, SIZE base);
// Dialog units of a template to pixels.
RECT DialogUnitsToPixels(const DialogTemplate& tmpl, const RECT& dlu);

}  // namespace platform::ui

// The base units of the default dialog font ("MS Shell Dlg" 8): MAKELONG(6, 13).
LONG GetDialogBaseUnits();
// Dialog units to pixels for a dialog made from a template (its font's base units; those of the
// default dialog font for any other window).
BOOL MapDialogRect(HWND dialog, LPRECT rect);

PLATFORM_PUBLIC_END

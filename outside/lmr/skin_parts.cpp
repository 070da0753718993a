/*
 * Gives the host's windows and controls their common look from the current theme's pictures. Both
 * button makers get each picture's path through SkinFile, which asks for the theme anew on every
 * call. For a window, RegisterSkinnedTemplate supplies the template under an id, while
 * SetSkinnedType and PlaceSkinnedWindow work on the dialog object itself, the latter once its
 * window exists.
 */
#include "outside/lmr/skin_parts.h"

#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/afx/winapp.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/tdialog.h"

namespace lmr {

std::string SkinFile(const char* file) {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[260] = {};
    // A failed lookup and an empty name both fall back to "blue": with the folder /opt/lmr,
    // "a.png" becomes /opt/lmr/skins/blue/a.png.
    if (!GetTheme(theme, sizeof(theme)) || !theme[0]) std::strcpy(theme, "blue");
    return std::string(folder) + "/skins/" + theme + "/" + file;
}

void MakeTextButton(veneer::TCtrl& button, const CRect& rect, veneer::TDialog* owner, const char* caption) {
    button.Create(rect, owner, veneer::TCTRL_PUSH);
    button.SetImage(SkinFile("msg_but_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    button.SetImage(SkinFile("msg_but_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    button.SetImage(SkinFile("msg_but_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    veneer::TFont font = veneer::SongFont(12, RGB(255, 255, 255));
    veneer::TStrFormat centred{4100, 1, 3};
    button.SetText(caption, &font, &centred);
}

void MakePictureButton(veneer::TCtrl& button, const CRect& rect, veneer::TDialog* owner, const char* stem) {
    button.Create(rect, owner, veneer::TCTRL_PUSH);
    // The stem "msg_but" would name the same three files that MakeTextButton uses,
    // msg_but_normal.png and so on.
    const std::string base(stem);
    button.SetImage(SkinFile((base + "_normal.png").c_str()).c_str(), veneer::TIMG_NORMAL, 0);
    button.SetImage(SkinFile((base + "_hover.png").c_str()).c_str(), veneer::TIMG_HOVER, 0);
    button.SetImage(SkinFile((base + "_clicked.png").c_str()).c_str(), veneer::TIMG_CLICKED, 0);
}

void MakeLabel(veneer::TCtrl& label, const CRect& rect, veneer::TDialog* owner, const char* text,
               const veneer::TFont& font) {
    label.Create(rect, owner, veneer::TCTRL_PASSIVE);
    // The caller's font is const, so SetText is handed the address of a local copy.
    veneer::TFont copy = font;
    veneer::TStrFormat plain{4, 0, 0};
    label.SetText(text, &copy, &plain);
}

void RegisterSkinnedTemplate(UINT id, short cx, short cy, const char* caption) {
    platform::ui::DialogTemplate t;
    // Without WS_CAPTION the system draws no title bar, and WS_CLIPCHILDREN keeps the dialog's own
    // painting off its child windows.
    t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    platform::ui::RegisterDialogTemplate(id, t, AfxGetInstanceHandle());
}

void SetSkinnedType(veneer::TDialog* dialog) {
    tagTDLG_TYPE type;
    type.move = 1;
    type.frame = 1;
    dialog->SetType(&type);
}

void PlaceSkinnedWindow(veneer::TDialog* dialog, const char* caption, int width, int height) {
    dialog->SetWindowText(caption);
    // The size is set before centring, which depends on it; the corner 0,0 is only provisional,
    // and FALSE asks for no repaint yet.
    dialog->MoveWindow(0, 0, width, height, FALSE);
    MkCenter(dialog->m_hWnd);
    dialog->SetBkgnd(kBody);
}

}  // namespace lmr

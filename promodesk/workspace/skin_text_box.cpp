/*
 * Creates a read-only, multi-line edit box with a skin picture and grey text, and gives it a font
 * that the caller owns.
 */
#include "promodesk/workspace/skin_text_box.h"

namespace promodesk {

bool MakeSkinTextBox(veneer::VeneerEdit& box, CFont& font, CWnd* parent, const CRect& rect, UINT id,
                     const std::string& skinFolder) {
    box.SetBmp((skinFolder + "/bg_mid.png").c_str());
    box.SetTextClr(0x606061);
    box.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_WANTRETURN, rect, parent, id);
    if (!box.m_hWnd) return false;
    // An existing font is reused, so several boxes can share one; WM_SETFONT does not hand over
    // ownership.
    if (!font.m_hObject)
        font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
    box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
    return true;
}

}  // namespace promodesk

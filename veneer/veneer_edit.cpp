/*
 * Paints an edit's background with a pattern brush made from a picture file. OnCreate builds the
 * brush, and the reflected colour request hands it out at each repaint together with the text
 * colour. SetBmp must therefore come before the window is created, while a colour set later shows
 * at the next repaint.
 */
#include "veneer/veneer_edit.h"

#include <memory>

#include "platform/base/codepage.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "veneer/skin_misses.h"

namespace veneer {

IMPLEMENT_DYNAMIC(VeneerEdit, CEdit)

BEGIN_MESSAGE_MAP(VeneerEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_CTLCOLOR_REFLECT()
    ON_EN_CHANGE_REFLECT()
END_MESSAGE_MAP()

VeneerEdit::VeneerEdit() = default;
VeneerEdit::~VeneerEdit() = default;

int VeneerEdit::SetTextClr(COLORREF color) {
    m_clrText = color;
    return 1;
}

int VeneerEdit::SetBmp(const char* path) {
    if (!path) return 0;
    m_strBmp = path;
    return 1;
}

int VeneerEdit::OnCreate(LPCREATESTRUCTA cs) {
    if (CEdit::OnCreate(cs) == -1) return -1;
    // A window made again reads the picture again.
    m_brBg.DeleteObject();
    m_bmpBg.DeleteObject();
    if (m_strBmp.IsEmpty()) return 0;
    const std::u16string wide = platform::Cp936ToUtf16(static_cast<const char*>(m_strBmp));
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(wide.c_str()));
    HBITMAP bitmap = nullptr;
    const bool decoded = picture && picture->GetLastStatus() == Gdiplus::Ok;
    veneer::NoteSkinPictureLoad(m_strBmp, decoded);
    // A picture that can't be used still returns 0, because -1 would make the window creation
    // fail; the edit then simply has no brush.
    if (!decoded || picture->GetHBITMAP(Gdiplus::Color(0xFF000000), &bitmap) != Gdiplus::Ok || !bitmap) return 0;
    m_bmpBg.Attach(bitmap);
    m_brBg.CreatePatternBrush(&m_bmpBg);
    return 0;
}

HBRUSH VeneerEdit::CtlColor(CDC* dc, UINT) {
    if (dc) {
        dc->SetTextColor(m_clrText);
        dc->SetBkMode(TRANSPARENT);
    }
    return static_cast<HBRUSH>(m_brBg.GetSafeHandle());
}

// Text is drawn transparently, so without erasing the whole window old characters would show
// through the new ones.
void VeneerEdit::OnChange() { Invalidate(TRUE); }

}  // namespace veneer

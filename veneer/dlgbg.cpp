#include "veneer/dlgbg.h"

#include "platform/afx/afxwin.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "veneer/draw.h"

namespace veneer {

TDlgBg::TDlgBg() { m_tType.frame = 1; }

TDlgBg::~TDlgBg() {
    DeleteSafeDC(&m_dcPicture);
    for (CDC& part : m_dcPart) DeleteSafeDC(&part);
    m_pCurDC = nullptr;
    if (!m_bHostReleased && m_pHostDC && m_pHostWnd && m_pHostDC->m_hDC &&
        m_pHostWnd->GetSafeHwnd())
        m_pHostWnd->ReleaseDC(m_pHostDC);
}

bool TDlgBg::HasHost() const { return m_pHostDC && m_pHostWnd; }

int TDlgBg::SetType(tagTDLG_TYPE* type) {
    if (type) m_tType = *type;
    return 1;
}

int TDlgBg::SetHost(CDC* dc, CWnd* wnd) {
    if (dc && wnd) {
        m_pHostDC = dc;
        m_pHostWnd = wnd;
        m_bHostReleased = false;
    }
    return 1;
}

int TDlgBg::ReleaseHost() {
    if (!HasHost() || m_bHostReleased || !m_pHostDC->m_hDC || !m_pHostWnd->GetSafeHwnd())
        return 0;
    m_pHostWnd->ReleaseDC(m_pHostDC);
    m_bHostReleased = true;
    return 1;
}

int TDlgBg::SetBkgnd(const char* file, int /*alpha*/, int x, int y) {
    if (!HasHost()) return 0;
    int size[2] = {0, 0};
    int loaded = MkMemDCFromFile(file, m_pHostDC, &m_dcPicture, size);
    m_szPicture = CSize(size[0], size[1]);
    m_pCurDC = &m_dcPicture;
    m_nOffX = x;
    m_nOffY = y;
    return loaded ? 1 : 0;
}

int TDlgBg::SetBkgnd(COLORREF color) {
    m_nMode = BG_COLOR;
    m_clrBkgnd = color;
    return 1;
}

int TDlgBg::SetRectColor(CRect rect, COLORREF color) {
    m_rcColor = rect;
    m_clrRect = color;
    m_bRectColor = 1;
    return 1;
}

int TDlgBg::EraseRectColor() {
    m_bRectColor = 0;
    return 0;
}

int TDlgBg::SetFrmColor(COLORREF color) {
    m_clrFrame = color;
    return 0;
}

int TDlgBg::SetSizeBand(int left, int right, int top, int bottom) {
    m_nBandL = left;
    m_nBandR = right;
    m_nBandT = top;
    m_nBandB = bottom;
    return 1;
}

namespace {

// The nine rectangles of a W x H area cut by the bands, in the PART_ order.
void NineRects(int w, int h, int l, int r, int t, int b, CRect out[TDlgBg::PART_COUNT]) {
    out[TDlgBg::PART_TOPLEFT] = CRect(0, 0, l, t);
    out[TDlgBg::PART_TOPRIGHT] = CRect(w - r, 0, w, t);
    out[TDlgBg::PART_BOTTOMRIGHT] = CRect(w - r, h - b, w, h);
    out[TDlgBg::PART_BOTTOMLEFT] = CRect(0, h - b, l, h);
    out[TDlgBg::PART_LEFT] = CRect(0, t, l, h - b);
    out[TDlgBg::PART_TOP] = CRect(l, 0, w - r, t);
    out[TDlgBg::PART_RIGHT] = CRect(w - r, t, w, h - b);
    out[TDlgBg::PART_BOTTOM] = CRect(l, h - b, w - r, h);
    out[TDlgBg::PART_CENTER] = CRect(l, t, w - r, h - b);
}

}  // namespace

int TDlgBg::ClipOrgDC() {
    if (m_nMode != BG_PICTURE_DEFAULT || !HasHost() || !m_dcPicture.m_hDC) return 0;
    CRect cuts[PART_COUNT];
    NineRects(m_szPicture.cx, m_szPicture.cy, m_nBandL, m_nBandR, m_nBandT, m_nBandB, cuts);
    for (int i = 0; i < PART_COUNT; ++i) {
        int size[2] = {0, 0};
        ClipDC(&m_dcPicture, cuts[i].left, cuts[i].top, cuts[i].right, cuts[i].bottom,
               &m_dcPart[i], size);
        m_szPart[i] = CSize(size[0], size[1]);
    }
    return 1;
}

int TDlgBg::RestoreRect() {
    if (m_nMode != BG_PICTURE_DEFAULT || !HasHost()) return 0;
    CRect client;
    m_pHostWnd->GetClientRect(&client);
    NineRects(client.Width(), client.Height(), m_nBandL, m_nBandR, m_nBandT, m_nBandB, m_rcPart);
    return 1;
}

int TDlgBg::RestoreBg() {
    if (m_nMode != BG_PICTURE_DEFAULT || !HasHost()) return 0;
    CRect client;
    m_pHostWnd->GetClientRect(&client);
    int w = client.Width(), h = client.Height();

    // The previous composition goes with its DC (DeleteSafeDC releases the owned bitmap).
    DeleteSafeDC(&m_dcPicture);
    if (!m_dcPicture.CreateCompatibleDC(m_pHostDC)) return 1;
    m_pCurDC = &m_dcPicture;
    HBITMAP bitmap = nullptr;
    if (w > 0 && h > 0) {
        if (m_pHostDC->GetDeviceCaps(BITSPIXEL) != 16)
            bitmap = ::CreateCompatibleBitmap(m_pHostDC->m_hDC, w, h);
        if (!bitmap) {
            CBitmap section;
            if (MkMemDCByDIBSectionFromFile(m_pHostDC, w, h, &section))
                bitmap = static_cast<HBITMAP>(section.Detach());
        }
    }
    if (!bitmap || !SelectOwnedBitmap(m_dcPicture.m_hDC, bitmap)) return 1;
    for (int i = 0; i < PART_COUNT; ++i) {
        const CRect& to = m_rcPart[i];
        AlphaDraw(&m_dcPicture, to.left, to.top, to.Width(), to.Height(), &m_dcPart[i], 0, 0,
                  m_szPart[i].cx, m_szPart[i].cy, 255);
    }
    return 1;
}

int TDlgBg::MkRound(int r) {
    if (!m_tType.round) return 1;
    if (!m_pHostWnd || !m_pHostWnd->GetSafeHwnd()) return 0;
    CRect client;
    m_pHostWnd->GetClientRect(&client);
    int w = client.Width(), h = client.Height();
    if (r <= 0 || w < r || h < r) return 0;

    Gdiplus::GraphicsPath path;
    auto rf = static_cast<Gdiplus::REAL>(r);
    auto wf = static_cast<Gdiplus::REAL>(w), hf = static_cast<Gdiplus::REAL>(h);
    path.AddArc(0.0f, 0.0f, rf, rf, 180.0f, 90.0f);
    path.AddArc(wf - rf, 0.0f, rf, rf, 270.0f, 90.0f);
    path.AddArc(wf - rf, hf - rf, rf, rf, 0.0f, 90.0f);
    path.AddArc(0.0f, hf - rf, rf, rf, 90.0f, 90.0f);
    path.CloseFigure();
    Gdiplus::Region region(&path);
    HRGN rgn = region.GetHRGN(nullptr);
    if (!rgn) return 0;
    m_pHostWnd->SetWindowRgn(rgn, TRUE);  // the window owns the region now
    return 1;
}

}  // namespace veneer

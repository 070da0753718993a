#include "veneer/dlgbg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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
    m_hComposedDC = nullptr;  // m_dcPicture gets the picture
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

namespace {

// True when every pixel of the bitmap selected into `dc` is fully transparent (all bytes 0, as
// stored premultiplied): drawing it over anything changes nothing.
bool AllClear(CDC& dc) {
    HGDIOBJ bitmap = dc.m_hDC ? ::GetCurrentObject(dc.m_hDC, OBJ_BITMAP) : nullptr;
    BITMAP info{};
    if (!bitmap || ::GetObjectA(bitmap, sizeof info, &info) != sizeof info || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> row(static_cast<size_t>(info.bmWidth));
    for (int y = 0; y < info.bmHeight; ++y) {
        if (::GetDIBits(dc.m_hDC, static_cast<HBITMAP>(bitmap), static_cast<UINT>(y), 1, row.data(), &header,
                        DIB_RGB_COLORS) != 1)
            return false;
        if (std::any_of(row.begin(), row.end(), [](uint32_t p) { return p != 0; })) return false;
    }
    return true;
}

// Makes `rect` of the picture in `dc` fully transparent, as a new bitmap starts.
void ClearRect(CDC& dc, const CRect& rect) {
    if (rect.IsRectEmpty()) return;
    Gdiplus::Graphics graphics(dc.m_hDC);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    Gdiplus::SolidBrush none(Gdiplus::Color(0, 0, 0, 0));
    graphics.FillRectangle(&none, rect.left, rect.top, rect.Width(), rect.Height());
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
        m_bPartClear[i] = AllClear(m_dcPart[i]);
    }
    // m_dcPicture is the whole picture now: the next RestoreBg composes from nothing.
    m_hComposedDC = nullptr;
    return 1;
}

int TDlgBg::RestoreRect() {
    if (m_nMode != BG_PICTURE_DEFAULT || !HasHost()) return 0;
    CRect client;
    m_pHostWnd->GetClientRect(&client);
    NineRects(client.Width(), client.Height(), m_nBandL, m_nBandR, m_nBandT, m_nBandB, m_rcPart);
    return 1;
}

bool TDlgBg::HoldsComposition() const {
    return m_hComposedDC && m_dcPicture.m_hDC == m_hComposedDC &&
           ::GetCurrentObject(m_hComposedDC, OBJ_BITMAP) == m_hComposedBitmap;
}

int TDlgBg::RestoreBg() {
    if (m_nMode != BG_PICTURE_DEFAULT || !HasHost()) return 0;
    CRect client;
    m_pHostWnd->GetClientRect(&client);
    int w = client.Width(), h = client.Height();

    // While the size changes a little (a drag of the window's edge), the composed picture is
    // kept: only the parts that moved or changed size are drawn again, and where the parts
    // were only transparent nothing is cleared or drawn (a shadow's middle). The result is the
    // picture a new composition at this size makes.
    // Parts that overlap (bands wider than the window) are drawn over each other in order: a
    // new composition then.
    const bool apart = w >= m_nBandL + m_nBandR && h >= m_nBandT + m_nBandB;
    const bool keep = HoldsComposition() && apart && m_bComposedApart && w > 0 && h > 0 && m_szComposed.cx >= w &&
                      m_szComposed.cy >= h && static_cast<long long>(m_szComposed.cx) * m_szComposed.cy <= 2LL * w * h;
    m_bComposedApart = apart;
    if (!keep) {
        // The previous composition goes with its DC (DeleteSafeDC releases the owned bitmap).
        m_hComposedDC = nullptr;
        DeleteSafeDC(&m_dcPicture);
        if (!m_dcPicture.CreateCompatibleDC(m_pHostDC)) return 1;
        m_pCurDC = &m_dcPicture;
        HBITMAP bitmap = nullptr;
        // Some room to grow, so that a drag outwards does not make a new picture on every step.
        const auto roomy = [](int n) { return (n + n / 8 + 63) / 64 * 64; };
        const int bw = w > 0 ? roomy(w) : 0, bh = h > 0 ? roomy(h) : 0;
        if (w > 0 && h > 0) {
            if (m_pHostDC->GetDeviceCaps(BITSPIXEL) != 16)
                bitmap = ::CreateCompatibleBitmap(m_pHostDC->m_hDC, bw, bh);
            if (!bitmap) {
                CBitmap section;
                if (MkMemDCByDIBSectionFromFile(m_pHostDC, bw, bh, &section))
                    bitmap = static_cast<HBITMAP>(section.Detach());
            }
        }
        if (!bitmap || !SelectOwnedBitmap(m_dcPicture.m_hDC, bitmap)) return 1;
        m_hComposedDC = m_dcPicture.m_hDC;
        m_hComposedBitmap = bitmap;
        m_szComposed = CSize(bw, bh);
        for (CRect& r : m_rcComposed) r.SetRectEmpty();  // a new bitmap is transparent throughout
    }
    m_pCurDC = &m_dcPicture;
    // The parts are side by side, never overlapping: a part drawn again first has what its old
    // place showed cleared, unless its place and size stay (then it is left as it is).
    bool redraw[PART_COUNT];
    for (int i = 0; i < PART_COUNT; ++i) redraw[i] = m_rcComposed[i] != m_rcPart[i] || m_rcPart[i].IsRectEmpty();
    for (int i = 0; i < PART_COUNT; ++i)
        if (redraw[i] && !m_bPartClear[i]) ClearRect(m_dcPicture, m_rcComposed[i]);
    for (int i = 0; i < PART_COUNT; ++i) {
        if (!redraw[i]) continue;
        const CRect& to = m_rcPart[i];
        if (!m_bPartClear[i])
            AlphaDraw(&m_dcPicture, to.left, to.top, to.Width(), to.Height(), &m_dcPart[i], 0, 0,
                      m_szPart[i].cx, m_szPart[i].cy, 255);
        m_rcComposed[i] = to;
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

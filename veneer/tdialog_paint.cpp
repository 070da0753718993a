// How a skinned dialog shows itself: WM_PAINT composes the client area in a memory picture
// (background, coloured rectangle, overlays, controls, frame, overlay text) and copies it to the
// screen in one transfer; while the size holds only the part being painted is composed again. Also the overlays, borrowed backgrounds, the wallpaper and
// the window region of caption-less windows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "platform/base/paths.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "veneer/reference_dc.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr COLORREF kBaseFill = RGB(249, 249, 249);
constexpr int kPathSize = 1024;
// How far in from the edges the frame's antialiased strokes may reach.
constexpr int kFrameBand = 6;

void StrokeFrame(CDC& dc, int width, int height, COLORREF frameColor, bool round) {
    Gdiplus::Graphics graphics(dc.m_hDC);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    Gdiplus::Pen light(Gdiplus::Color(120, 255, 255, 255), 3.0f);
    Gdiplus::Pen edge(Gdiplus::Color(180, GetRValue(frameColor), GetGValue(frameColor), GetBValue(frameColor)), 0.1f);
    if (round) {
        const Gdiplus::PointF outline[] = {{3, 0},         {W - 4, 0},     {W - 1, 3}, {W - 1, H - 3},
                                           {W - 4, H - 1}, {2, H - 1},     {0, H - 3}, {0, 3}};
        graphics.DrawPolygon(&light, outline, 8);
        graphics.DrawPolygon(&edge, outline, 8);
    } else {
        const Gdiplus::PointF outline[] = {
            {-0.4f, -0.4f}, {W - 0.5f, -0.4f}, {W - 0.5f, H - 0.6f}, {-0.4f, H - 0.6f}};
        graphics.DrawPolygon(&light, outline, 4);
        graphics.DrawPolygon(&edge, outline, 4);
    }
}

// The same strokes, band by band along the edges: a stroke's mask spans its whole outline, so
// on a large window nearly all of a paint went into compositing the empty middle. The bands
// do not overlap, so no pixel is blended twice.
void DrawFrame(CDC& dc, int width, int height, COLORREF frameColor, bool round) {
    if (width <= 2 * kFrameBand || height <= 2 * kFrameBand) {
        StrokeFrame(dc, width, height, frameColor, round);
        return;
    }
    const CRect bands[] = {{0, 0, width, kFrameBand},
                           {0, height - kFrameBand, width, height},
                           {0, kFrameBand, kFrameBand, height - kFrameBand},
                           {width - kFrameBand, kFrameBand, width, height - kFrameBand}};
    for (const CRect& band : bands) {
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(&band);
        StrokeFrame(dc, width, height, frameColor, round);
        dc.RestoreDC(saved);
    }
}

// The wallpaper file named by skins/syswp.xml. False when the file does not load; `name` is
// empty when it loads but names nothing.
bool ReadWallpaperName(std::string& name) {
    char folder[kPathSize] = {};
    GetCurModulePath(folder, sizeof(folder));
    char path[kPathSize * 2] = {};
    std::snprintf(path, sizeof(path), "%s/skins/syswp.xml", folder);
    corekit::CMarkup doc;
    if (!doc.Load(path)) return false;
    name.clear();
    doc.ResetPos();
    char bg[kPathSize] = {};
    // MkGet reads "bg" under the child position, "current".
    if (doc.FindElem() && doc.FindChildElem("current") && MkGet(&doc, "bg", bg, sizeof(bg))) name = bg;
    return true;
}

std::string WallpaperPath(const std::string& name) {
    char folder[kPathSize] = {};
    GetCurModulePath(folder, sizeof(folder));
    return std::string(folder) + "/skins/wallpaper/" + name;
}

// How much of a w x h area a copy from (x, y) of the bitmap selected into `dc` fills, from the
// area's top left corner; none when that is not known.
CSize PictureReach(CDC* dc, int x, int y, int w, int h) {
    if (!dc || !dc->m_hDC || x < 0 || y < 0) return CSize();
    HGDIOBJ bitmap = ::GetCurrentObject(dc->m_hDC, OBJ_BITMAP);
    BITMAP info{};
    if (!bitmap || ::GetObjectA(bitmap, sizeof info, &info) != sizeof info) return CSize();
    return CSize(std::clamp(info.bmWidth - x, 0, w), std::clamp(info.bmHeight - y, 0, h));
}

}  // namespace

void TDialog::OnPaint() {
    CPaintDC dc(this);
    CSingleLock lock(&m_csPaint, TRUE);
    MkMemDC(&dc);
}

int TDialog::MkMemDC(CPaintDC* paintDC) {
    if (!HasWindow() || !paintDC) return 0;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    BITMAP kept{};
    const bool havePicture = m_dcMem.m_hDC && m_hOldBmp && m_bmpMem.m_hObject && m_bmpMem.GetBitmap(&kept);
    // A window being resized keeps its memory picture while the picture is large enough and not
    // much larger: making a full-window surface on every step of a drag cost more than drawing it.
    const bool fits = havePicture && kept.bmWidth >= w && kept.bmHeight >= h &&
                      static_cast<long long>(kept.bmWidth) * kept.bmHeight <= 2LL * std::max(w, 1) * std::max(h, 1);
    if (fits) {
        CRect box(0, 0, w, h);
        if (m_szMemComposed == CSize(w, h)) {
            // While the size holds, only the part being painted is composed again: outside it
            // nothing changed (whatever changes invalidates).
            paintDC->GetClipBox(&box);
            // Under child windows the paint is clipped away, but children may paint themselves
            // over this picture (TGetDC): there it is composed on every paint, as before.
            for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (!::IsWindowVisible(child)) continue;
                CRect rc;
                ::GetWindowRect(child, &rc);
                ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rc), 2);
                box.UnionRect(&box, &rc);
            }
        }
        const int saved = m_dcMem.SaveDC();
        m_dcMem.IntersectClipRect(&box);
        int result = 1;
        try {
            ComposeClientArea(w, h);
        } catch (...) {
            result = 0;
        }
        m_dcMem.RestoreDC(saved);
        m_szMemComposed = result ? CSize(w, h) : CSize();
        if (result) paintDC->BitBlt(0, 0, w, h, &m_dcMem, 0, 0, SRCCOPY);
        return result;
    }

    // The previous picture goes first, its bitmap with it.
    if (m_dcMem.m_hDC && m_hOldBmp) ::SelectObject(m_dcMem.m_hDC, m_hOldBmp);
    m_hOldBmp = nullptr;
    m_bmpMem.DeleteObject();
    m_szMemComposed = CSize();

    m_pWndDC = GetWindowDC();
    if (!m_pWndDC) return 0;
    int result = 0;
    // Some room to grow, so that a drag outwards does not make a new picture on every step.
    const auto roomy = [](int n) { return n > 0 ? (n + n / 8 + 63) / 64 * 64 : n; };
    try {
        m_dcMem.DeleteDC();
        if (m_dcMem.CreateCompatibleDC(m_pWndDC)) {
            const int bw = roomy(w), bh = roomy(h);
            bool haveBitmap = m_bmpMem.CreateCompatibleBitmap(m_pWndDC, bw, bh) && m_dcMem.GetDeviceCaps(BITSPIXEL) != 16;
            if (!haveBitmap) {
                m_bmpMem.DeleteObject();
                haveBitmap = MkMemDCByDIBSectionFromFile(m_pWndDC, bw, bh, &m_bmpMem) != 0;
            }
            HGDIOBJ previous = haveBitmap ? ::SelectObject(m_dcMem.m_hDC, m_bmpMem.m_hObject) : nullptr;
            if (previous) {
                m_hOldBmp = static_cast<HBITMAP>(previous);
                const int saved = m_dcMem.SaveDC();
                m_dcMem.IntersectClipRect(0, 0, w, h);
                ComposeClientArea(w, h);
                m_dcMem.RestoreDC(saved);
                paintDC->BitBlt(0, 0, w, h, &m_dcMem, 0, 0, SRCCOPY);
                m_szMemComposed = CSize(w, h);
                result = 1;
            }
        }
    } catch (...) {
        result = 0;
    }
    ReleaseDC(m_pWndDC);
    m_pWndDC = nullptr;
    return result;
}

void TDialog::ComposeClientArea(int w, int h) {
    CDC& dc = m_dcMem;
    dc.SetStretchBltMode(HALFTONE);
    dc.SetBrushOrg(0, 0);

    if (m_bTransParent) {
        if (m_pParentBgDC && m_pParentBgDC->m_hDC)
            dc.BitBlt(0, 0, w, h, m_pParentBgDC, m_nParentBgX, m_nParentBgY, SRCCOPY);
        else
            dc.FillSolidRect(0, 0, w, h, kBaseFill);
    } else if ((m_nMode == BG_PICTURE_DEFAULT && m_pCurDC) || (m_nMode == BG_PICTURE && m_pCurDC && m_pCurDC->m_hDC)) {
        // A copy replaces every pixel it covers: the base colour shows only where the picture
        // does not reach (a full-window fill per paint was a large share of a resize step).
        const CSize reach = PictureReach(m_pCurDC, m_nOffX, m_nOffY, w, h);
        if (reach.cx <= 0 || reach.cy <= 0) {
            dc.FillSolidRect(0, 0, w, h, kBaseFill);
        } else {
            if (reach.cx < w) dc.FillSolidRect(reach.cx, 0, w - reach.cx, h, kBaseFill);
            if (reach.cy < h) dc.FillSolidRect(0, reach.cy, reach.cx, h - reach.cy, kBaseFill);
        }
        if (m_nMode == BG_PICTURE_DEFAULT)
            dc.StretchBlt(0, 0, w, h, m_pCurDC, m_nOffX, m_nOffY, w, h, SRCCOPY);
        else
            dc.BitBlt(0, 0, w, h, m_pCurDC, m_nOffX, m_nOffY, SRCCOPY);
    } else {
        dc.FillSolidRect(0, 0, w, h, m_clrBkgnd);
    }

    if (m_bRectColor) dc.FillSolidRect(&m_rcColor, m_clrRect);

    auto drawShape = [&dc](const TRectangle& shape, const int* corner) {
        CPen pen(PS_SOLID, shape.border, shape.borderColor);
        CBrush brush(shape.fill);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        if (corner)
            dc.RoundRect(&shape.rect, CPoint(*corner, *corner));
        else
            dc.Rectangle(&shape.rect);
        if (oldPen) dc.SelectObject(oldPen);
        if (oldBrush) dc.SelectObject(oldBrush);
    };
    for (const auto& shape : m_lstRect) drawShape(*shape, nullptr);
    for (const auto& shape : m_lstRoundRect) drawShape(*shape, &shape->corner);

    for (const auto& [path, picture] : m_mapPicture) {
        if (!picture->dc.m_hDC || picture->size.cx <= 0 || picture->size.cy <= 0) continue;
        AlphaDraw(&dc, picture->rect.left, picture->rect.top, picture->rect.Width(), picture->rect.Height(),
                  &picture->dc, 0, 0, picture->size.cx, picture->size.cy, picture->alpha);
    }

    {
        // Controls that draw nothing inside the part being composed are skipped; the order of
        // the others is kept.
        CRect box;
        dc.GetClipBox(&box);
        // Asked of every shown control at every paint (thousands in a long list): plain
        // comparisons, no intersection computed.
        const bool boxEmpty = box.left >= box.right || box.top >= box.bottom;
        auto meets = [&box](const CRect& r) {
            return r.left < r.right && r.top < r.bottom && r.left < box.right && box.left < r.right &&
                   r.top < box.bottom && box.top < r.bottom;
        };
        auto touches = [&](const TCtrl& c) {
            const CRect& icon = c.m_nIconType != 0 ? c.m_rcIconPlace : c.m_rcCtrl;
            return !boxEmpty && (meets(c.m_rcCtrl) || meets(icon) || meets(c.m_rcText));
        };
        CSingleLock lock(&m_csCtrls, TRUE);
        for (const auto& [id, ctrl] : m_mapShown)
            if (ctrl && ctrl->m_bVisible && touches(*ctrl)) ctrl->DrawCtrl(&dc);
        // The button the keyboard reached shows a dotted mark inside its edge.
        if (m_nKeyFocusId && StillRegistered(m_nKeyFocusId, m_pKeyFocus) && m_pKeyFocus->m_bVisible &&
            ::GetFocus() == m_hWnd) {
            CRect mark = m_pKeyFocus->m_rcCtrl;
            mark.DeflateRect(2, 2);
            dc.DrawFocusRect(&mark);
        }
    }

    if (m_tType.frame == 1) {
        // The frame covers the outermost pixels only (its cut corners a few more): a part
        // composed inside them, a panel's scroll step, has none of it to draw.
        CRect box;
        dc.GetClipBox(&box);
        if (box.left < kFrameBand || box.top < kFrameBand || box.right > w - kFrameBand || box.bottom > h - kFrameBand)
            DrawFrame(dc, w, h, m_clrFrame, m_tType.round != 0);
    }

    if (!m_strOverlayText.IsEmpty() && m_pOverlayFont) {
        const TFont& f = *m_pOverlayFont;
        dc.SetBkMode(TRANSPARENT);
        CFont font;
        if (font.CreateFont(static_cast<int>(f.size * 1.4), 0, 0, 0, f.bold, static_cast<BYTE>(f.italic),
                            static_cast<BYTE>(f.underline), 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, f.face)) {
            CFont* oldFont = dc.SelectObject(&font);
            CRect rect = m_rcOverlayText;
            dc.DrawText(m_strOverlayText, &rect, DT_WORDBREAK | DT_EDITCONTROL);
            if (oldFont) dc.SelectObject(oldFont);
        }
    }
}

void TDialog::ReleasePaintObjects() {
    if (m_dcMem.m_hDC && m_hOldBmp) ::SelectObject(m_dcMem.m_hDC, m_hOldBmp);
    m_hOldBmp = nullptr;
    m_dcMem.DeleteDC();
    m_bmpMem.DeleteObject();
    m_szMemComposed = CSize();
    m_pOverlayFont.reset();
    m_lstRect.clear();
    m_lstRoundRect.clear();
    for (auto& [path, picture] : m_mapPicture) DeleteSafeDC(&picture->dc);
    m_mapPicture.clear();
}

int TDialog::SetTransParent(int on) {
    m_bTransParent = on;
    return on;
}

int TDialog::TTransParent(CDC* parentBg, CPoint offset) {
    m_pParentBgDC = parentBg;
    m_nParentBgX = offset.x;
    m_nParentBgY = offset.y;
    if (HasWindow()) Invalidate(TRUE);
    return 1;
}

int TDialog::TransParent(const char* file) {
    if (!HasWindow() || !file) return 0;
    CRect rc;
    GetWindowRect(&rc);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
    int result = 0;
    if (m_pHostDC && m_pHostDC->m_hDC && m_pHostWnd) {
        int size[2] = {0, 0};
        MkMemDCFromFile(file, m_pHostDC, &m_dcPicture, size);
        m_szPicture = CSize(size[0], size[1]);
        m_pCurDC = &m_dcPicture;
        m_nOffX = rc.left;
        m_nOffY = rc.top;
        result = 1;
    }
    Invalidate(TRUE);
    return result;
}

// The copy shares the device context: the caller detaches it (CDC::Detach) instead of letting
// its CDC delete it.
int TDialog::TGetDC(CDC* out, CSize& size) {
    if (out) {
        out->m_hDC = m_dcMem.m_hDC;
        out->m_hAttribDC = m_dcMem.m_hAttribDC;
    }
    size = m_szPicture;
    return 1;
}

int TDialog::TInvalidateRect(CRect rect) {
    if (!HasWindow()) return 0;
    InvalidateRect(&rect, TRUE);
    return 1;
}

TRectangle* TDialog::DrawRectangle(CRect rect, COLORREF fill, int border, COLORREF borderColor) {
    auto shape = std::make_unique<TRectangle>();
    shape->rect = rect;
    shape->fill = fill;
    shape->border = border;
    shape->borderColor = borderColor;
    m_lstRect.push_back(std::move(shape));
    return m_lstRect.back().get();
}

TRoundRectangle* TDialog::DrawRoundRectangle(CRect rect, COLORREF fill, int border, COLORREF borderColor,
                                             int corner) {
    auto shape = std::make_unique<TRoundRectangle>();
    shape->rect = rect;
    shape->fill = fill;
    shape->border = border;
    shape->borderColor = borderColor;
    shape->corner = corner;
    m_lstRoundRect.push_back(std::move(shape));
    return m_lstRoundRect.back().get();
}

int TDialog::RemoveDrawRectangle(TRectangle* rect) {
    for (auto it = m_lstRect.begin(); it != m_lstRect.end(); ++it) {
        if (it->get() == rect) {
            m_lstRect.erase(it);
            break;
        }
    }
    return 1;
}

int TDialog::PaintRectangle(CRect rect, const char* file, int alpha) {
    if (!file) return 0;
    auto it = m_mapPicture.find(file);
    if (it != m_mapPicture.end()) {
        it->second->rect = rect;
        return 1;
    }
    ReferenceDC ref;
    auto picture = std::make_unique<TPictureOverlay>();
    picture->rect = rect;
    picture->alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    int size[2] = {0, 0};
    if (ref.get()) MkMemDCFromFile(file, ref.get(), &picture->dc, size);
    picture->size = CSize(size[0], size[1]);
    m_mapPicture.emplace(file, std::move(picture));
    return 1;
}

int TDialog::TDrawText(const char* text, CRect rect, TFont* font) {
    m_strOverlayText = text ? text : "";
    m_rcOverlayText = rect;
    if (font) {
        if (!m_pOverlayFont) {
            m_pOverlayFont = std::make_unique<TFont>();
            m_pOverlayFont->size = 12;
            std::strcpy(m_pOverlayFont->face, "宋体");
        }
        *m_pOverlayFont = *font;
        m_pOverlayFont->face[sizeof(m_pOverlayFont->face) - 1] = '\0';
    }
    return 1;
}

int TDialog::ClipCorner(int c) {
    if (!HasWindow()) return 0;
    CRect rc;
    GetWindowRect(&rc);
    const int W = rc.Width();
    const int H = rc.Height();
    const POINT outline[] = {{c, 0}, {W - c, 0}, {W, c}, {W, H - c}, {W - c, H}, {c, H}, {0, H - c}, {0, c}};
    CRgn region;
    if (!region.CreatePolygonRgn(outline, 8, WINDING)) return 0;
    SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
    return 1;
}

int TDialog::Rounded() {
    if (!HasWindow()) return 0;
    CRect rc;
    GetWindowRect(&rc);
    CRgn region;
    if (!region.CreateRoundRectRgn(0, 0, rc.Width(), rc.Height(), 16, 16)) return 0;
    SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
    return 1;
}

int TDialog::GetCurrentBg(char* out, int size) {
    std::string name;
    if (!out || !ReadWallpaperName(name) || name.empty()) return 0;
    const std::string path = WallpaperPath(name);
    if (!PathFileExistsA(path.c_str()) || static_cast<int>(path.size()) >= size) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int TDialog::ChangeBkgnd() {
    std::string name;
    if (!ReadWallpaperName(name)) return 0;
    if (!name.empty()) {
        const std::string path = WallpaperPath(name);
        if (PathFileExistsA(path.c_str())) SetBkgnd(path.c_str(), 255, 0, 0);
    }
    OnBkgndChange();
    if (HasWindow()) Invalidate(TRUE);
    return 1;
}

}  // namespace veneer

/*
 * Skins a control from three state pictures, each divided into a left, a middle and a right band.
 * Setting a picture leads through AfterSetImage to TakeBands, which copies each state picture
 * whole and cuts the bands out of the copy. ReSize then changes the stored sizes, works out the
 * target rectangles and has RebuildState compose each picture anew, so repeated resizes stretch
 * the bands as last taken and not the previous result. The cuts use the band widths of that
 * moment, so SetSizeBand has to come before SetImage to shape them.
 */
#include "veneer/tctrlex3.h"

#include <mutex>

#include "veneer/reference_dc.h"
#include "veneer/tdialog.h"

namespace veneer {

TCtrlEx3::TCtrlEx3() = default;

TCtrlEx3::~TCtrlEx3() {
    {
        // The slots must not point at pictures that go before the base is torn down.
        std::lock_guard<std::recursive_mutex> guard(m_csImage);
        for (int i = 0; i < kStates; ++i) {
            // Only a slot that still shows the rebuilt picture is cleared; one holding another
            // picture is left as it is.
            if (m_pRebuilt[i] && m_pImageDC[i] == m_pRebuilt[i].get()) m_pImageDC[i] = nullptr;
        }
    }
    for (int i = 0; i < kStates; ++i) {
        if (m_pRebuilt[i]) DeleteSafeDC(m_pRebuilt[i].get());
        DeleteSafeDC(&m_dcSource[i]);
        for (CDC& band : m_dcBand[i]) DeleteSafeDC(&band);
    }
}

int TCtrlEx3::SetSizeBand(int left, int right) {
    m_nLeftBand = left;
    m_nRightBand = right;
    // With bands of 10 and 12, a control 15 wide that starts at 100 gets its right edge at 122.
    if (m_rcCtrl.Width() < left + right) m_rcCtrl.right = m_rcCtrl.left + left + right;
    return 1;
}

int TCtrlEx3::SetImage(const char* path, int index, int mode) {
    // A refused picture is reported, not passed off as set.
    if (!TCtrl::SetImage(path, index, mode)) return 0;
    AfterSetImage(index);
    return 1;
}

int TCtrlEx3::SetImage(CDC* dc, CSize size, int index) {
    TCtrl::SetImage(dc, size, index);
    AfterSetImage(index);
    return 1;
}

void TCtrlEx3::AfterSetImage(int index) {
    // A slot that still points at its rebuilt picture keeps it. An index outside the three states
    // frees nothing, but the bands are taken again all the same.
    if (index >= 0 && index < kStates && m_pRebuilt[index] && m_pImageDC[index] != m_pRebuilt[index].get()) {
        DeleteSafeDC(m_pRebuilt[index].get());
        m_pRebuilt[index].reset();
    }
    TakeBands();
}

void TCtrlEx3::ComputeBandRects(CRect (&out)[kStates][BAND_COUNT]) const {
    // A picture 100 wide with bands of 10 and 20 gives 0 to 10, 10 to 80 and 80 to 100. When the
    // picture is no wider than both bands, the middle rectangle is empty and RebuildState skips
    // it.
    const int L = m_nLeftBand, R = m_nRightBand;
    for (int i = 0; i < kStates; ++i) {
        const int w = m_szImage[i].cx, h = m_szImage[i].cy;
        out[i][BAND_LEFT] = CRect(0, 0, L, h);
        out[i][BAND_MIDDLE] = CRect(L, 0, w - R, h);
        out[i][BAND_RIGHT] = CRect(w - R, 0, w, h);
    }
}

bool TCtrlEx3::CutBlock(CDC* src, const CRect& from, CDC& out) {
    if (!src || !src->m_hDC || !OwnerHasWindow()) return false;
    ReferenceDC ref;
    if (!ref.get()) return false;
    int size[2] = {0, 0};
    return MkMemDCFromCopy(ref.get(), src, from.left, from.top, from.right, from.bottom, &out, size) != 0;
}

void TCtrlEx3::TakeBands() {
    // The bands are cut from the state pictures now: none stays deferred.
    for (int i = 0; i < kStates; ++i) StatePicture(i);
    ComputeBandRects(m_rcBand);
    for (int i = 0; i < kStates; ++i) {
        // The source rectangles stay fixed from here on, while ReSize moves m_rcBand.
        for (int b = 0; b < BAND_COUNT; ++b) m_rcBandSrc[i][b] = m_rcBand[i][b];
        CDC* picture = m_pImageDC[i];
        if (!picture || !picture->m_hDC) continue;
        if (!CutBlock(picture, CRect(0, 0, m_szImage[i].cx, m_szImage[i].cy), m_dcSource[i])) continue;
        for (int b = 0; b < BAND_COUNT; ++b) CutBlock(&m_dcSource[i], m_rcBandSrc[i][b], m_dcBand[i][b]);
    }
}

void TCtrlEx3::RebuildState(int state) {
    if (!OwnerHasWindow()) return;
    ReferenceDC ref;
    if (!ref.get()) return;
    const int w = m_szImage[state].cx, h = m_szImage[state].cy;
    auto fresh = std::make_unique<CDC>();
    int size[2] = {0, 0};
    // No source: a transparent picture of the new size.
    if (!MkMemDCFromCopy(ref.get(), nullptr, 0, 0, w, h, fresh.get(), size)) return;
    for (int b = 0; b < BAND_COUNT; ++b) {
        const CRect& to = m_rcBand[state][b];
        const CRect& from = m_rcBandSrc[state][b];
        if (to.IsRectEmpty() || from.IsRectEmpty()) continue;
        // Growing that picture from 100 to 150 draws the middle from 70 to 120 wide, and the outer
        // bands stay 10 and 20. A change of height stretches all three.
        AlphaDraw(fresh.get(), to.left, to.top, to.Width(), to.Height(), &m_dcBand[state][b], 0, 0, from.Width(),
                  from.Height(), 255);
    }
    // Declared outside the locked block so that the old picture outlives the swap: it is deleted
    // only once the slot points at the new one.
    std::unique_ptr<CDC> previous;
    {
        std::lock_guard<std::recursive_mutex> guard(m_csImage);
        DCPtrChangeToExtDC(m_pImageDC[state], fresh.get(), m_nImageMode[state]);
        m_nImageMode[state] = 3;
        m_strImagePath[state].Empty();
        m_szImage[state] = CSize(w, h);
        m_rcImageSrc[state] = CRect(0, 0, w, h);
        previous = std::move(m_pRebuilt[state]);
        m_pRebuilt[state] = std::move(fresh);
    }
    if (previous) DeleteSafeDC(previous.get());
}

int TCtrlEx3::ReSize(int dx, int dy) {
    // The old rectangle is kept so that a shrinking control also repaints the area it gives up.
    const CRect before = m_rcCtrl;
    const int minWidth = m_nLeftBand + m_nRightBand;
    m_rcCtrl.right += dx;
    m_rcCtrl.bottom += dy;
    if (m_rcCtrl.Width() < minWidth) m_rcCtrl.right = m_rcCtrl.left + minWidth;
    for (int i = 0; i < kStates; ++i) {
        if (!m_pImageDC[i]) continue;
        CRect& image = m_rcImageSrc[i];
        image.right += dx;
        image.bottom += dy;
        if (image.Width() < minWidth) image.right = image.left + minWidth;
        m_szImage[i] = CSize(image.Width(), image.Height());
    }
    // Has to follow the size changes above and precede the rebuilds, which draw to these
    // rectangles.
    ComputeBandRects(m_rcBand);
    for (int i = 0; i < kStates; ++i)
        if (m_pImageDC[i]) RebuildState(i);
    if (OwnerHasWindow()) {
        CRect dirty;
        dirty.UnionRect(&before, &m_rcCtrl);
        m_pOwner->InvalidateRect(&dirty, TRUE);
    }
    return 1;
}

}  // namespace veneer

// A control whose normal, hover and pressed pictures are cut into a fixed left band, a stretched
// middle band and a fixed right band, so that one small picture skins a control of any width.
#pragma once

#include <memory>

#include "veneer/tctrl.h"

namespace veneer {

class TCtrlEx3 : public TCtrl, public virtual corekit::TObject {
public:
    TCtrlEx3();
    ~TCtrlEx3() override;

    // Stores the band widths and widens the control to left + right when it is narrower; the
    // pictures are not rebuilt. Returns 1.
    int SetSizeBand(int left, int right);

    // The base SetImage, then the source copies and band pictures of the three states are taken
    // again. 1, or 0 when the base refused the picture.
    int SetImage(const char* path, int index, int mode) override;
    int SetImage(CDC* dc, CSize size, int index) override;
    // Grows the control and its state pictures by (dx, dy), never narrower than both bands,
    // and rebuilds each state picture from its bands: the outer bands keep their width.
    int ReSize(int dx, int dy) override;

    int GetLeftBand() const { return m_nLeftBand; }
    int GetRightBand() const { return m_nRightBand; }

protected:
    static constexpr int kStates = 3;  // normal, hover, pressed
    enum Band { BAND_LEFT = 0, BAND_MIDDLE = 1, BAND_RIGHT = 2, BAND_COUNT = 3 };

    // Band rectangles of every state picture at the picture sizes as stored now.
    void ComputeBandRects(CRect (&out)[kStates][BAND_COUNT]) const;
    // Copies each state picture whole and cuts its bands out of the copy.
    void TakeBands();
    // After a new picture in slot `index`: the rebuilt picture it replaced goes, then the bands
    // are taken again.
    void AfterSetImage(int index);
    // Cuts `from` of `src` into `out` (a new 32-bit memory DC); nothing without a source picture
    // or an owner window.
    bool CutBlock(CDC* src, const CRect& from, CDC& out);
    // A state picture of the current size composed from its bands.
    void RebuildState(int state);

    int m_nLeftBand = 0;
    int m_nRightBand = 0;
    CRect m_rcBand[kStates][BAND_COUNT];     // where the bands go now
    CRect m_rcBandSrc[kStates][BAND_COUNT];  // where they were cut from
    CDC m_dcSource[kStates];                 // each state picture as it was set
    CDC m_dcBand[kStates][BAND_COUNT];
    // Rebuilt state pictures, lent to the picture slots.
    std::unique_ptr<CDC> m_pRebuilt[kStates];
};

}  // namespace veneer

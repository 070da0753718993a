// A skinned progress bar made of plain control parts its owner draws: a background of three
// picture bands (left cap, stretched middle, right cap), a fill of three bands laid over it up
// to the current percentage, and a description centred on the bar.
#pragma once

#include "veneer/tctrl.h"

namespace veneer {

class TProgress : public virtual TCtrl, public virtual corekit::TObject {
public:
    // Description types.
    enum { DESC_PERCENT = 1, DESC_UNIT = 2 };

    TProgress();
    ~TProgress() override;

    // Background left, middle, right, fill left, middle, right. Returns 1.
    int SetBgs(const char* bgLeft, const char* bgMiddle, const char* bgRight, const char* fillLeft,
               const char* fillMiddle, const char* fillRight);
    // 0 for a value outside 0..100 (nothing changes); otherwise lays out the fill and the
    // description and returns 1.
    int SetPos(int percent);
    int GetPos() const { return m_nPos; }
    // The unit text (at most 255 bytes); null is ignored. Returns 0.
    int SetWeight(const char* unit);
    // 1 percentage and unit, 2 unit only, anything else no text. Returns the type.
    int SetDescType(int type);
    int SetRect(const CRect& rect);

    int Visible(int visible) override;
    int ResetRect() override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;

    // The parts, for whoever needs to look at them.
    const TCtrl& BgPart(int band) const { return m_bg[band]; }
    const TCtrl& FillPart(int band) const { return m_fill[band]; }
    const TCtrl& DescPart() const { return m_desc; }

protected:
    enum { BAND_LEFT = 0, BAND_MIDDLE = 1, BAND_RIGHT = 2, BAND_COUNT = 3 };
    static constexpr int kCapWidth = 8;

    // The background bands for the control rectangle as it is now.
    void PlaceBackground();
    // Where background band `band` goes in the control rectangle as it is now.
    CRect BandRect(int band) const;
    // Where the description goes on the bar as it is now.
    CRect DescRect() const;
    // The description for the current position and type ("" for no text).
    CString Description() const;

    TCtrl m_bg[BAND_COUNT];
    TCtrl m_fill[BAND_COUNT];
    TCtrl m_desc;
    int m_nPos = 0;
    int m_nDescType = DESC_PERCENT;
    CString m_strBg[BAND_COUNT];
    CString m_strFill[BAND_COUNT];
    char m_szUnit[256] = "%";
};

}  // namespace veneer

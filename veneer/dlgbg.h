// What a skinned window shows behind its controls and how it behaves as a whole: the skin type,
// a plain colour or a picture (with an offset into it), a coloured rectangle, the frame colour,
// and the nine-part cutting of a picture whose corners keep their size while edges and centre
// stretch with the window.
#pragma once

#include "platform/afx/afxgdi.h"
#include "platform/base/geometry.h"
#include "veneer/types.h"

class CWnd;

namespace veneer {

class TDlgBg {
public:
    // Order of the nine parts in m_dcPart, m_szPart and m_rcPart.
    enum {
        PART_TOPLEFT,
        PART_TOPRIGHT,
        PART_BOTTOMRIGHT,
        PART_BOTTOMLEFT,
        PART_LEFT,
        PART_TOP,
        PART_RIGHT,
        PART_BOTTOM,
        PART_CENTER,
        PART_COUNT
    };
    // m_nMode values.
    enum { BG_COLOR = 1, BG_PICTURE = 2, BG_PICTURE_DEFAULT = 3 };

    TDlgBg();
    virtual ~TDlgBg();
    TDlgBg(const TDlgBg&) = delete;
    TDlgBg& operator=(const TDlgBg&) = delete;

    // Called (by the painting's ChangeBkgnd) after the background changed.
    virtual void OnBkgndChange() {}

    int SetType(tagTDLG_TYPE* type);
    int SetHost(CDC* dc, CWnd* wnd);
    int ReleaseHost();
    // The second argument is ignored. 0 without a host, or when the file does not load (the
    // empty picture is still made current, as painting expects).
    int SetBkgnd(const char* file, int alpha, int x, int y);
    int SetBkgnd(COLORREF color);
    int SetRectColor(CRect rect, COLORREF color);
    int EraseRectColor();           // 0, although it succeeds
    int SetFrmColor(COLORREF color);  // 0, although it succeeds
    int SetSizeBand(int left, int right, int top, int bottom);
    int ClipOrgDC();
    int RestoreRect();
    int RestoreBg();
    int MkRound(int r);

    CDC m_dcPicture;
    int m_nOffX = 0;
    int m_nOffY = 0;
    CDC* m_pCurDC = nullptr;
    CSize m_szPicture;
    tagTDLG_TYPE m_tType;
    int m_nMode = BG_PICTURE_DEFAULT;
    COLORREF m_clrBkgnd = RGB(255, 255, 255);  // shown in modes 2 and 3 until a picture is set
    CRect m_rcColor;
    COLORREF m_clrRect = RGB(255, 255, 255);
    int m_bRectColor = 0;
    COLORREF m_clrFrame = RGB(85, 85, 85);
    CDC* m_pHostDC = nullptr;
    CWnd* m_pHostWnd = nullptr;
    CDC m_dcPart[PART_COUNT];
    CSize m_szPart[PART_COUNT];
    CRect m_rcPart[PART_COUNT];
    int m_nBandL = 16;
    int m_nBandR = 16;
    int m_nBandT = 16;
    int m_nBandB = 16;

private:
    bool HasHost() const;
    // True when m_dcPicture still holds the picture RestoreBg composed last (nothing replaced it).
    bool HoldsComposition() const;
    bool m_bHostReleased = false;  // ReleaseHost gave the DC back; the destructor must not
    // What RestoreBg composed last: the DC and bitmap it drew into, that bitmap's size, where
    // each part went (empty: not drawn) and which parts are wholly transparent (drawing them
    // changes nothing). Lets a new size redraw only the parts that moved or changed size.
    HDC m_hComposedDC = nullptr;
    HGDIOBJ m_hComposedBitmap = nullptr;
    CSize m_szComposed;
    CRect m_rcComposed[PART_COUNT];
    bool m_bPartClear[PART_COUNT] = {};
    bool m_bComposedApart = false;  // the bands fitted: no two parts overlapped
};

}  // namespace veneer

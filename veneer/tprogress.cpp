#include "veneer/tprogress.h"

#include <cstring>

#include "veneer/fixed_text.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr int kDescWidth = 60;
// Black, as the first caption: the text sits over the light track and over the saturated fill
// alike, and a mid grey disappears on the fill.
constexpr COLORREF kDescColor = 0x000000;

TFont DescFont(COLORREF color, int shadow) {
    TFont font = SongFont(9, color);
    font.shadow = shadow;
    return font;
}

}  // namespace

TProgress::TProgress() = default;
TProgress::~TProgress() = default;

CString TProgress::Description() const {
    CString text;
    if (m_nDescType == DESC_PERCENT)
        text.Format("%d%s", m_nPos, m_szUnit);
    else if (m_nDescType == DESC_UNIT)
        text = m_szUnit;
    return text;
}

CRect TProgress::DescRect() const {
    const int x = m_rcCtrl.left + (m_rcCtrl.Width() - 40) / 2;
    return CRect(x, m_rcCtrl.top, x + kDescWidth, m_rcCtrl.bottom);
}

void TProgress::PlaceBackground() {
    // Never narrower than twice its height, so both caps fit.
    if (m_rcCtrl.Width() < 2 * m_rcCtrl.Height()) m_rcCtrl.right = m_rcCtrl.left + 2 * m_rcCtrl.Height();
}

CRect TProgress::BandRect(int band) const {
    const CRect& rc = m_rcCtrl;
    switch (band) {
        case BAND_LEFT:
            return CRect(rc.left, rc.top, rc.left + kCapWidth, rc.bottom);
        case BAND_MIDDLE:
            return CRect(rc.left + kCapWidth, rc.top, rc.right - kCapWidth, rc.bottom);
        default:
            return CRect(rc.right - kCapWidth, rc.top, rc.right, rc.bottom);
    }
}

int TProgress::OnCreate(UINT_PTR, LONG_PTR) {
    PlaceBackground();
    TDialog* owner = m_pOwner;
    for (int b = 0; b < BAND_COUNT; ++b) m_bg[b].Create(BandRect(b), owner, TCTRL_PASSIVE);
    // Pictures given before the parts existed.
    for (int b = 0; b < BAND_COUNT; ++b)
        if (!m_strBg[b].IsEmpty()) m_bg[b].SetImage(m_strBg[b], TIMG_ICON, 0);
    for (TCtrl& part : m_fill) part.Create(CRect(), owner, TCTRL_PASSIVE);
    m_desc.Create(DescRect(), owner, TCTRL_PASSIVE);
    TFont font = DescFont(0, 1);
    TStrFormat format{4100, 0, 3};
    // The position starts at 0, so the first caption ("0%") tells the truth.
    m_desc.SetText(Description(), &font, &format);
    return 1;
}

int TProgress::SetBgs(const char* bgLeft, const char* bgMiddle, const char* bgRight, const char* fillLeft,
                      const char* fillMiddle, const char* fillRight) {
    const char* bg[BAND_COUNT] = {bgLeft, bgMiddle, bgRight};
    const char* fill[BAND_COUNT] = {fillLeft, fillMiddle, fillRight};
    for (int b = 0; b < BAND_COUNT; ++b) {
        m_strBg[b] = bg[b] ? bg[b] : "";
        m_strFill[b] = fill[b] ? fill[b] : "";
        m_bg[b].SetImage(m_strBg[b], TIMG_ICON, 0);
    }
    return 1;
}

int TProgress::SetPos(int percent) {
    if (percent < 0 || percent > 100) return 0;
    m_nPos = percent;

    m_fill[BAND_LEFT].Clip(m_bg[BAND_LEFT].GetRect());
    m_fill[BAND_LEFT].SetImage(m_strFill[BAND_LEFT], TIMG_ICON, 0);

    const CRect middle = m_bg[BAND_MIDDLE].GetRect();
    // Whole pixels of the middle band, truncated.
    const int filled = middle.Width() * percent / 100;
    const CRect fillMiddle(middle.left, middle.top, middle.left + filled, middle.bottom);
    m_fill[BAND_MIDDLE].Clip(fillMiddle);
    m_fill[BAND_MIDDLE].SetImage(m_strFill[BAND_MIDDLE], TIMG_ICON, 0);

    const CRect right = m_bg[BAND_RIGHT].GetRect();
    m_fill[BAND_RIGHT].Clip(CRect(fillMiddle.right, right.top, fillMiddle.right + right.Width(), right.bottom));
    m_fill[BAND_RIGHT].SetImage(m_strFill[BAND_RIGHT], TIMG_ICON, 0);

    InvalidateOwner();
    TFont font = DescFont(kDescColor, 0);
    m_desc.SetText(Description(), &font, nullptr);
    return 1;
}

int TProgress::SetWeight(const char* unit) {
    if (unit) CopyFixedText(m_szUnit, unit);
    return 0;
}

int TProgress::SetDescType(int type) {
    m_nDescType = type;
    return type;
}

int TProgress::SetRect(const CRect& rect) {
    // The place it leaves must be repainted too.
    InvalidateOwner();
    m_rcCtrl = rect;
    return ResetRect();
}

int TProgress::Visible(int visible) {
    for (TCtrl& part : m_bg) part.Visible(visible);
    for (TCtrl& part : m_fill) part.Visible(visible);
    m_desc.Visible(visible);
    return TCtrl::Visible(visible);
}

int TProgress::ResetRect() {
    PlaceBackground();
    for (int b = 0; b < BAND_COUNT; ++b) m_bg[b].Clip(BandRect(b));
    for (TCtrl& part : m_bg) part.ResetRect();
    // The description moves with the bar; left behind it would label nothing.
    m_desc.Clip(DescRect());
    m_desc.ResetRect();
    SetPos(m_nPos);
    return OnRectChange();
}

}  // namespace veneer

/*
 * Lays out one caption as a small bullet picture and three runs of text side by side, grey, blue
 * and grey, each a control of the parent page. The two text setters store their arguments first
 * and place the runs only once the controls exist, so they may be called before or after creation.
 * Placement is a chain: the first run is measured and placed, and each later one starts from the
 * right edge of the one before. A change of the label's rectangle repeats that chain through
 * whichever setter was used last.
 */
#include "promodesk/workspace/multi_text_label.h"

#include "corekit/text_helpers.h"
#include "veneer/draw.h"
#include "veneer/reference_dc.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

constexpr int kBullet = 8;
constexpr int kRoom = 8;  // measured widths include this much room
constexpr int kPlaceholderHeight = 15;

// Drawn with the rendering the measure uses: a part's picture is as high as its measured text,
// and hinted lines are a pixel further apart than measured ones, so the last of several lines
// was cut.
veneer::TFont PartFont(COLORREF colour) {
    veneer::TFont font = veneer::SongFont(9, colour);
    font.antialias = 1;
    return font;
}

}  // namespace

TMultiTextLabel::TMultiTextLabel() = default;

TMultiTextLabel::~TMultiTextLabel() = default;

// A null text is measured as an empty one. Without a reference device context the size stays zero,
// so the result is 8 by 0. Grey serves for every part, since the colour does not change the
// extent.
CSize TMultiTextLabel::Measure(const char* text) {
    veneer::ReferenceDC ref;
    int size[2] = {0, 0};
    veneer::TFont font = PartFont(kLabelGrey);
    veneer::TStrFormat format{4, 0, 0};
    if (ref.get()) MeasureStr(ref.get()->m_hDC, text ? text : "", &font, &format, size);
    return CSize(size[0] + kRoom, size[1]);
}

// Reads the stored first text, so callers must assign m_texts before asking. The offset shifts
// both edges, so a wrapped part keeps the full control width and ends that much past its right
// edge.
CRect TMultiTextLabel::PlacePart1(int offset) const {
    const CRect& r = m_rcCtrl;
    const CSize m = Measure(m_texts[0].c_str());
    const int W = r.Width();
    // The test for a positive width also guards the division below; a control without width gets a
    // single line.
    if (W > 0 && m.cx > W) {
        // As many lines as the text needs: a partial last line is still a line.
        const int lines = (m.cx + W - 1) / W;
        // With a measured width of 250 in a control 100 wide, (250 + 99) / 100 gives 3 lines.
        return CRect(r.left + offset, r.top, r.right + offset, r.top + lines * m.cy);
    }
    return CRect(r.left + offset, r.top, r.left + offset + m.cx, r.top + m.cy);
}

void TMultiTextLabel::Move(veneer::TCtrl& part, const CRect& rect) {
    part.Clip(rect);
    part.ResetRect();
}

// Font and format match those in Measure, colour and trimming aside, so a rectangle sized there
// fits the text drawn here.
void TMultiTextLabel::Show(veneer::TCtrl& part, const CRect& rect, const std::string& text, COLORREF colour,
                           int trimming) {
    Move(part, rect);
    veneer::TFont font = PartFont(colour);
    veneer::TStrFormat format{4, 0, trimming};
    part.SetText(text.c_str(), &font, &format);
}

int TMultiTextLabel::OnCreate(UINT_PTR, LONG_PTR) {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[256] = {};
    GetTheme(theme, sizeof(theme));
    m_strFolder = folder;
    m_strTheme = theme;
    veneer::TDialog* page = GetParent();
    const CRect& r = m_rcCtrl;
    m_bullet.Create(CRect(r.left, r.top + 2, r.left + kBullet, r.top + 2 + kBullet), page, veneer::TCTRL_PASSIVE);
    m_bullet.SetImage((m_strFolder + "/skins/" + m_strTheme + "/T1_T2_sem_point.png").c_str(), veneer::TIMG_ICON, 0);
    if (!m_bBullet) m_bullet.Visible(0);

    for (auto& part : m_parts) part.TSetTextAlignVertical(veneer::AlignVertical::Top);
    if (m_bTextsSet) {
        const CRect p1 = PlacePart1(kRoom);
        m_parts[0].Create(p1, page, veneer::TCTRL_PASSIVE);
        Show(m_parts[0], p1, m_texts[0], kLabelGrey, 0);
        const CSize m2 = Measure(m_texts[1].c_str());
        // Takes back the room in the measured width, so the next text starts where the previous
        // one ends: a first text 50 wide at left 0 is placed from 8 to 66, and the second starts
        // at 58.
        const CRect p2(p1.right - kRoom, r.top, p1.right - kRoom + m2.cx, r.top + m2.cy);
        m_parts[1].Create(p2, page, veneer::TCTRL_PASSIVE);
        Show(m_parts[1], p2, m_texts[1], kLabelBlue, 0);
        const CSize m3 = Measure(m_texts[2].c_str());
        const CRect p3(p2.right - kRoom, r.top, p2.right - kRoom + m3.cx, r.top + m3.cy);
        m_parts[2].Create(p3, page, veneer::TCTRL_PASSIVE);
        Show(m_parts[2], p3, m_texts[2], kLabelGrey, 0);
    } else {
        // The parts are created even without texts, because the setters only move and fill
        // existing controls. With left at 0 the placeholders span 18 to 88, 88 to 108 and 118 to
        // 138.
        const int b = r.left + kBullet;
        const CRect p1(b + 10, r.top, b + 80, r.top + kPlaceholderHeight);
        const CRect p2(p1.right, r.top, p1.right + 20, r.top + kPlaceholderHeight);
        const CRect p3(p2.right + 10, r.top, p2.right + 30, r.top + kPlaceholderHeight);
        m_parts[0].Create(p1, page, veneer::TCTRL_PASSIVE);
        m_parts[1].Create(p2, page, veneer::TCTRL_PASSIVE);
        m_parts[2].Create(p3, page, veneer::TCTRL_PASSIVE);
    }
    m_bCreated = true;
    return 1;
}

int TMultiTextLabel::OnRectChange() {
    const int changed = veneer::TCtrl::OnRectChange();
    if (!changed || !m_bCreated || !m_bTextsSet) return changed;
    const CRect& r = m_rcCtrl;
    Move(m_bullet, CRect(r.left, r.top + 2, r.left + kBullet, r.top + 2 + kBullet));
    // Copies, because the setters assign to m_texts while reading from the pointers they are
    // given.
    const std::string texts[3] = {m_texts[0], m_texts[1], m_texts[2]};
    if (m_leftWidth2 < 0)
        SetTexts(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), m_bBullet);
    else
        SetTextsLeft(texts[0].c_str(), texts[1].c_str(), m_leftWidth2, texts[2].c_str(), m_bBullet);
    return changed;
}

void TMultiTextLabel::SetTexts(const char* part1, const char* part2, const char* part3, BOOL bullet) {
    m_bTextsSet = true;
    // A negative width marks this layout for OnRectChange, which then repeats SetTexts and not
    // SetTextsLeft.
    m_leftWidth2 = -1;
    m_texts[0] = part1 ? part1 : "";
    m_texts[1] = part2 ? part2 : "";
    m_texts[2] = part3 ? part3 : "";
    m_bBullet = bullet != 0;
    if (!m_bCreated) return;
    m_bullet.Visible(m_bBullet ? 1 : 0);
    m_bullet.ResetRect();
    const int T = m_rcCtrl.top;
    const CRect p1 = PlacePart1(5);
    Show(m_parts[0], p1, m_texts[0], kLabelGrey, 0);
    const CSize m2 = Measure(m_texts[1].c_str());
    const CRect p2(p1.right - kRoom, T, p1.right - kRoom + m2.cx, T + m2.cy);
    Show(m_parts[1], p2, m_texts[1], kLabelBlue, 0);
    const CSize m3 = Measure(m_texts[2].c_str());
    Show(m_parts[2], CRect(p2.right - kRoom, T, p2.right - kRoom + m3.cx, T + m3.cy), m_texts[2], kLabelGrey, 0);
    // A null rectangle invalidates the page's whole client area, so the places the parts have
    // moved away from are redrawn too.
    if (OwnerHasWindow()) GetParent()->InvalidateRect(nullptr, TRUE);
}

void TMultiTextLabel::SetTextsLeft(const char* part1, const char* part2, int width2, const char* part3, BOOL bullet) {
    m_bTextsSet = true;
    // A negative width is kept as 0, so it cannot be taken for the marker that SetTexts leaves.
    m_leftWidth2 = width2 < 0 ? 0 : width2;
    m_texts[0] = part1 ? part1 : "";
    m_texts[1] = part2 ? part2 : "";
    m_texts[2] = part3 ? part3 : "";
    m_bBullet = bullet != 0;
    if (!m_bCreated) return;
    m_bullet.Visible(m_bBullet ? 1 : 0);
    m_bullet.ResetRect();
    const int T = m_rcCtrl.top;
    const CRect p1 = PlacePart1(4);
    m_parts[0].TSetTextAlignVertical(veneer::AlignVertical::Top);
    Show(m_parts[0], p1, m_texts[0], kLabelGrey, 0);
    // The second part has the caller's width and the height of the first, which may be several
    // lines; top alignment keeps its text on the first line.
    const CRect p2(p1.right - 6, p1.top, p1.right - 6 + width2, p1.bottom);
    Show(m_parts[1], p2, m_texts[1], kLabelBlue, 3);
    const CSize m3 = Measure(m_texts[2].c_str());
    // No room is taken back here, since the second part's width was given and not measured: if it
    // spans 56 to 156, the third starts at 156.
    Show(m_parts[2], CRect(p2.right, T, p2.right + m3.cx, T + m3.cy), m_texts[2], kLabelGrey, 0);
    if (OwnerHasWindow()) GetParent()->InvalidateRect(nullptr, TRUE);
}

// The parts belong to the page and not to this label, so the state has to be passed to each of
// them; a hidden part is disabled as well.
int TMultiTextLabel::Visible(int show) {
    m_bullet.Visible(show);
    m_bullet.Enable(show);
    for (auto& part : m_parts) {
        part.Visible(show);
        part.Enable(show);
    }
    return 1;
}

}  // namespace promodesk

#include "veneer/tlabel.h"

#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr UINT kEmphasisCheckMs = 500;

}  // namespace

TLabel::TLabel(int type) : m_nLabelType(type) {}

TLabel::~TLabel() {
    if (m_nEmphasisTimer) KillTTimer(m_nEmphasisTimer);
    m_nEmphasisTimer = 0;
}

template <typename Change>
void TLabel::Emphasize(Change&& change) {
    TFont font = m_font;
    change(font);
    SetText(m_strText, &font, nullptr);
}

int TLabel::SetType(int type) {
    m_nLabelType = type;
    if (type == 1) {
        Emphasize([](TFont& f) { f.underline = 1; });
        InvalidateOwner();
    }
    return type;
}

int TLabel::OnCreate(UINT_PTR, LONG_PTR) {
    if (m_nEmphasisTimer) KillTTimer(m_nEmphasisTimer);
    m_nEmphasisTimer = SetTTimer(kEmphasisCheckMs, 0, 0);
    return static_cast<int>(m_nEmphasisTimer);
}

int TLabel::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    if (m_nLabelType == 1 && !m_font.italic) Emphasize([](TFont& f) { f.italic = 1; });
    return TCtrl::OnMouseHover(wParam, lParam);
}

int TLabel::OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) {
    if (m_nLabelType == 1 && m_font.italic) Emphasize([](TFont& f) { f.italic = 0; });
    return TCtrl::OnMouseLeave(wParam, lParam);
}

int TLabel::OnLButtonDown(UINT flags, CPoint point) {
    if (m_nLabelType == 1 && !m_font.bold) Emphasize([](TFont& f) { f.bold = 1; });
    return TCtrl::OnLButtonDown(flags, point);
}

int TLabel::OnLButtonUp(UINT flags, CPoint point) {
    if (m_nLabelType == 1 && m_font.bold) Emphasize([](TFont& f) { f.bold = 0; });
    TCtrl::OnLButtonUp(flags, point);
    return 0;
}

int TLabel::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId != 0 && timerId == m_nEmphasisTimer) {
        KillTTimer(timerId);
        m_nEmphasisTimer = 0;
        // Nothing to undo once the owner's window is gone, so the check stops with it.
        if (OwnerHasWindow()) {
            CPoint cursor;
            ::GetCursorPos(&cursor);
            m_pOwner->ScreenToClient(&cursor);
            if (!m_rcCtrl.PtInRect(cursor) && m_nLabelType == 1 && m_font.italic) {
                Emphasize([](TFont& f) {
                    f.italic = 0;
                    f.bold = 0;
                });
            }
            m_nEmphasisTimer = SetTTimer(kEmphasisCheckMs, 0, 0);
        }
    }
    return TCtrl::OnTTimer(timerId, value1, value2);
}

}  // namespace veneer

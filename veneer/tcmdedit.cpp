/*
 * Swaps a caption for a real edit window while the user types, and reports the text. A press
 * beside the icon, or TakeKeyFocus, opens the edit with m_strText; a press on the icon or loss of
 * focus stores the typed text back and closes it. Releasing on the icon posts the command.
 * PlaceEdit keeps the edit window inside the control whenever the rectangle changes. m_bTextSet
 * separates text set by the program from typing.
 */
#include "veneer/tcmdedit.h"

#include <algorithm>

#include "corekit/text_helpers.h"
#include "veneer/fixed_text.h"
#include "veneer/skin.h"
#include "veneer/tdialog.h"

namespace veneer {

TCmdEdit::TCmdEdit() = default;

TCmdEdit::~TCmdEdit() { m_edit.Unadvise(this); }

int TCmdEdit::SetIcon3(const char* normal, const char* hover, const char* pressed) {
    const char* names[3] = {normal, hover, pressed};
    for (int i = 0; i < 3; ++i) CopyFixedText(m_szIcon[i], names[i]);
    return 1;
}

int TCmdEdit::SetIcon(int which) {
    if (which < 0 || which > 2) return 0;
    // Without a name there is no picture: an icon the caller set directly stays.
    if (!m_szIcon[which][0]) return 1;
    SetImage(SkinPicturePath(m_szIcon[which]), TIMG_ICON, 0);
    return 1;
}

namespace {

// The height of a line of the edit's font as it is drawn.
int LineHeight(CWnd& edit) {
    // Measures with the edit's own font selected, then puts the old one back before the DC is
    // released. A result of 0 makes PlaceEdit keep its plain margins.
    CDC* dc = edit.GetDC();
    if (!dc) return 0;
    const HFONT font = reinterpret_cast<HFONT>(edit.SendMessage(WM_GETFONT));
    const HGDIOBJ old = font ? ::SelectObject(dc->m_hDC, font) : nullptr;
    TEXTMETRICA tm{};
    const bool measured = ::GetTextMetricsA(dc->m_hDC, &tm) != FALSE;
    if (old) ::SelectObject(dc->m_hDC, old);
    edit.ReleaseDC(dc);
    return measured ? tm.tmHeight : 0;
}

}  // namespace

void TCmdEdit::PlaceEdit() {
    if (!HasEditWindow(m_edit)) return;
    const CRect& rc = m_rcCtrl;
    const int hi = m_rcIconPlace.Height();
    int top = rc.top + 8, bottom = rc.bottom - 3;
    // The face drawn for the box's font may stand taller than the rows the skin leaves it
    // (Chinese lost their lowest rows): the edit grows evenly up and down to a whole line, as
    // far as the box goes.
    const int line = LineHeight(m_edit);
    if (line > bottom - top) {
        // With the box at 100..130 the edit starts as 108..127, 19 rows. A 24-row line gives grow
        // 5, so top becomes 105 and bottom 129. A 27-row line would need 104..131, but bottom
        // stops at 129, inside the box's edge.
        const int grow = line - (bottom - top);
        top = std::max<int>(rc.top + 1, top - (grow + 1) / 2);
        bottom = std::min<int>(rc.bottom - 1, top + line);
    }
    // The third argument is a width, so the left edge is subtracted from the right one. The icon's
    // height stands in for its width when room is left for it.
    m_edit.MoveWindow(rc.left + 10, top, (rc.right - hi - 28) - (rc.left + 10), bottom - top);
}

int TCmdEdit::ReSize(int dx, int dy) {
    int result = TCtrlEx3::ReSize(dx, dy);
    PlaceEdit();
    return result;
}

int TCmdEdit::OnCreate(UINT_PTR, LONG_PTR) {
    m_edit.Advise(this);
    m_edit.SetFontRecord(m_font);
    const CRect& rc = m_rcCtrl;
    const int hi = m_rcIconPlace.Height();
    CreateOverlayEdit(m_edit, m_editId, m_pOwner,
                      CRect(rc.left + 10, rc.top + 8, rc.right - hi - 18, rc.bottom - 3));
    PlaceEdit();
    SetIcon(0);
    return 1;
}

int TCmdEdit::OnRectChange() {
    PlaceEdit();
    return TCtrlEx3::OnRectChange();
}

int TCmdEdit::OnMouseMove(UINT, CPoint point) {
    // On the first move the previous point equals the current one, so no crossing is seen;
    // OnMouseHover covers a cursor that arrives directly on the icon.
    if (!m_bHasPrev) {
        m_ptPrev = point;
        m_bHasPrev = true;
    }
    const bool inside = OnIcon(point);
    const bool wasInside = OnIcon(m_ptPrev);
    if (inside && !wasInside)
        SetIcon(1);
    else if (!inside && wasInside)
        SetIcon(0);
    m_ptPrev = point;
    if (OwnerHasWindow()) m_pOwner->OnTMouseMove(point, this);
    return 1;
}

int TCmdEdit::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    const auto* point = reinterpret_cast<const CPoint*>(lParam);
    if (point && OnIcon(*point)) SetIcon(1);
    return TCtrlEx3::OnMouseHover(wParam, lParam);
}

int TCmdEdit::OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) {
    SetIcon(0);
    return TCtrlEx3::OnMouseLeave(wParam, lParam);
}

int TCmdEdit::OnLButtonDown(UINT flags, CPoint point) {
    if (OnIcon(point)) {
        // The text is read and stored before the edit closes, so the caption shows what was typed.
        CString text = OverlayEditText(m_edit);
        SetText(text, nullptr, nullptr);
        CloseOverlayEdit(m_edit);
        SetIcon(2);
    } else {
        OpenOverlayEdit(m_edit, m_strText);
        SetIcon(0);
    }
    return TCtrlEx3::OnLButtonDown(flags, point);
}

int TCmdEdit::OnLButtonUp(UINT flags, CPoint point) {
    if (OnIcon(point)) {
        // Read before closing, since the command carries this text.
        CString text = OverlayEditText(m_edit);
        CloseOverlayEdit(m_edit);
        if (OwnerHasWindow()) SetStatus(TSTATUS_NORMAL);
        PostHeapText(*this, TMSG_CMDEDIT_COMMAND, text, reinterpret_cast<LPARAM>(this));
        SetIcon(0);
    }
    TCtrlEx3::OnLButtonUp(flags, point);
    return 0;
}

int TCmdEdit::TakeKeyFocus() {
    SetFocus(1);
    OpenOverlayEdit(m_edit, m_strText);
    SetIcon(0);
    return 1;
}

int TCmdEdit::OnFocus(int focus) {
    // Gaining focus does nothing here; the edit is opened by a press or by TakeKeyFocus.
    if (focus != 0) return 1;
    if (HasEditWindow(m_edit)) {
        CString text = OverlayEditText(m_edit);
        CloseOverlayEdit(m_edit);
        SetText(text, nullptr, nullptr);
    }
    if (OwnerHasWindow()) SetStatus(TSTATUS_NORMAL);
    PostMsg(TMSG_CMDEDIT_LEAVE, 0, reinterpret_cast<LPARAM>(this));
    // Cleared after the SetText above, so a mark left by it cannot swallow the first typing notice
    // of the next visit.
    m_bTextSet = 0;
    return 1;
}

int TCmdEdit::OnSetText() {
    // Marks the text as the program's own: OnMessage drops the next text notice instead of
    // reporting it as typing.
    m_bTextSet = 1;
    if (HasEditWindow(m_edit)) m_edit.SetWindowText(m_strText);
    return 1;
}

int TCmdEdit::OnImageChange(int) { return 1; }

int TCmdEdit::OnMessage(UINT message, WPARAM, LPARAM lParam, void*) {
    if (message != TMSG_CMDEDIT_TEXT || lParam != reinterpret_cast<LPARAM>(&m_edit)) return 1;
    if (m_bTextSet) {
        m_bTextSet = 0;
        return 1;
    }
    CString text = OverlayEditText(m_edit);
    // An emptied box is not reported to the observers.
    if (text.IsEmpty()) return 1;
    PostHeapText(*this, TMSG_CMDEDIT_TEXT, text, reinterpret_cast<LPARAM>(this));
    m_edit.SetFocus();
    const int length = text.GetLength();
    // Equal start and end select nothing and put the caret after the last character, so typing
    // continues there.
    m_edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    m_edit.SendMessage(EM_SCROLLCARET, 0, 0);
    return 1;
}

}  // namespace veneer

/*
 * Draws a single-line text field from three picture parts and lays a real edit window over it for
 * typing. While unfocused, the field shows a drawn caption; gaining focus swaps in the active
 * pictures and opens the edit, and losing it copies the typed text back to m_strStored, redraws
 * the caption and closes the edit. Text, mask character, pictures and font can be set before the
 * edit window exists, because they are kept in members that OnPreCreate applies.
 */
#include "veneer/tinputbox.h"

#include <algorithm>

#include "veneer/tdialog.h"

namespace veneer {

TInputBox::TInputBox() = default;
TInputBox::~TInputBox() = default;

int TInputBox::SetStyle(int password, char character) {
    m_bPassword = password;
    m_strPassword = CString(character, 1);
    if (password && HasEditWindow(m_edit))
        m_edit.SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(character)), 0);
    return 1;
}

int TInputBox::SetBgs(const char* normalLeft, const char* normalMiddle, const char* normalRight,
                      const char* activeLeft, const char* activeMiddle, const char* activeRight) {
    const char* paths[6] = {normalLeft, normalMiddle, normalRight, activeLeft, activeMiddle, activeRight};
    // Entries 0 to 2 hold the normal left, middle and right pictures, 3 to 5 the active ones; a
    // null path is stored as empty.
    for (int i = 0; i < 6; ++i) m_strBg[i] = paths[i] ? paths[i] : "";
    if (m_nStatus == TSTATUS_NORMAL)
        SetNormal();
    else if (m_nStatus == TSTATUS_PRESSED)
        SetActive();
    return 1;
}

void TInputBox::ApplyPictures(const CString* paths) {
    for (int i = 0; i < PART_COUNT; ++i) m_part[i].SetImage(paths[i], TIMG_ICON, 0);
}

int TInputBox::SetNormal() {
    ApplyPictures(&m_strBg[0]);
    return 1;
}

int TInputBox::SetActive() {
    ApplyPictures(&m_strBg[3]);
    return 1;
}

int TInputBox::SetWndText(const char* text) {
    m_strStored = text ? text : "";
    // The edit must get the new text before OnFocus(0) below, which reads the edit back into
    // m_strStored and would otherwise restore the old text.
    if (HasEditWindow(m_edit)) m_edit.SetWindowText(m_strStored);
    SetText(m_strStored, nullptr, nullptr);
    OnFocus(0);
    return 1;
}

int TInputBox::GetWndText(CString& text) {
    // The live edit wins because m_strStored lags behind typing until focus is lost.
    text = HasEditWindow(m_edit) ? OverlayEditText(m_edit) : m_strStored;
    return text.GetLength();
}

int TInputBox::OnPreCreate(UINT_PTR, LONG_PTR) {
    // A reference, so the enlargements below change the control's own rectangle.
    CRect& rc = m_rcCtrl;
    if (rc.Height() < 14) rc.bottom = rc.top + 26;
    // Width of the right part, at least 17: a height of 26 gives 17, a height of 40 gives 20.
    const int end = static_cast<int>(std::max(rc.Height(), 34) * 0.5);
    if (rc.Width() < 2 * end) rc.right = rc.left + 2 * end + 20;

    const CRect left(rc.left, rc.top, rc.left + 15, rc.bottom);
    const CRect middle(left.right, rc.top, rc.right - end, rc.bottom);
    const CRect right(middle.right, rc.top, rc.right, rc.bottom);
    m_part[PART_LEFT].Create(left, m_pOwner, TCTRL_PASSIVE);
    m_part[PART_MIDDLE].Create(middle, m_pOwner, TCTRL_PASSIVE);
    m_part[PART_RIGHT].Create(right, m_pOwner, TCTRL_PASSIVE);
    // Pictures given before the parts existed could not be shown yet.
    SetNormal();

    CRect box(rc.left + 6, rc.top + 10, rc.right - 10, rc.bottom - 7);
    // Integer halving can leave the edit one pixel short of 20: a control 26 high gives a box of
    // 9, half is 5, and the result is 19.
    if (box.Height() < 20) {
        const int half = (20 - box.Height()) / 2;
        box.top -= half;
        box.bottom += half;
    }
    if (CreateOverlayEdit(m_edit, m_editId, m_pOwner, box)) {
        m_edit.SetWindowText(m_strStored);
        // A password typed before the style reached a window must not show in the clear.
        if (m_bPassword)
            m_edit.SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(m_strPassword[0])), 0);
        if (m_editFont.GetSafeHandle())
            m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_editFont.GetSafeHandle()), TRUE);
    }
    return 1;
}

int TInputBox::OnCreate(UINT_PTR, LONG_PTR) { return 1; }

int TInputBox::OnFocus(int focus) {
    if (focus == 1) {
        SetActive();
        OpenOverlayEdit(m_edit, m_strStored);
        if (OwnerHasWindow()) {
            m_pOwner->Invalidate(TRUE);
            m_pOwner->UpdateWindow();
        }
    } else if (focus == 0) {
        // What the user typed is the box's text now: it comes back when the box opens again.
        if (HasEditWindow(m_edit)) m_strStored = OverlayEditText(m_edit);
        // A password is drawn as one mask character per stored character, so "abc" with '*' shows
        // "***".
        CString caption = m_bPassword ? CString(m_strPassword[0], m_strStored.GetLength()) : m_strStored;
        SetText(caption, nullptr, nullptr);
        CloseOverlayEdit(m_edit);
        if (OwnerHasWindow()) m_pOwner->Invalidate(TRUE);
        SetNormal();
    }
    return 1;
}

int TInputBox::OnParentSize(int, int) { return 1; }
int TInputBox::OnEnable(int) { return 1; }
int TInputBox::OnVisible(int) { return 1; }
int TInputBox::OnStrFormatChange() { return 1; }

int TInputBox::OnFontChange() {
    CFont font;
    if (!font.CreateFont(12, 0, 0, 0, m_font.bold ? FW_BOLD : FW_NORMAL, m_font.italic ? TRUE : FALSE,
                         m_font.underline ? TRUE : FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, FF_SWISS, m_font.face.c_str()))
        return 1;
    if (HasEditWindow(m_edit))
        m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
    // The window holds the new font now; the one it held before can go.
    m_editFont.DeleteObject();
    // WM_SETFONT does not hand over ownership, so the member keeps the font alive for the edit;
    // Detach stops the local CFont from deleting it on return.
    m_editFont.Attach(font.Detach());
    return 1;
}

}  // namespace veneer

/*
 * Hosts a rich edit control in a child dialog, below a strip that can show a one-line tip with a
 * close button. ReLayout places everything from the client size and m_bTipShown, so ShowTips and
 * HideTips set that flag before calling it, and OnSize calls it after a resize. SetStatus turns a
 * status number into a tip or into none. Enter, Alt+S, Alt+C and the WM_OLE_ messages are passed
 * to the parent window.
 */
#include "palaver/rich_edit_panel.h"

#include <cstring>

#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"

namespace palaver {

namespace {

constexpr COLORREF kStripGrey = RGB(0xEF, 0xEF, 0xEF);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// Width in pixels, measured from the right client edge, where OnSetCursor shows the arrow.
constexpr int kScrollBarZone = 20;

// The strip's caption: 宋体 10 points, black with a shadow, one line with an ellipsis.
void SetTipText(veneer::TCtrl& label, const char* text) {
    veneer::TFont font = veneer::SongFont(10);
    font.shadow = 1;
    veneer::TStrFormat single{0x1004, 0, 3};
    label.SetText(text, &font, &single);
}

}  // namespace

BEGIN_MESSAGE_MAP(TDlgOleRichEditPnl, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
    ON_MESSAGE(WM_OLE_LBUTTONDOWN, OnOleLButtonDown)
    ON_MESSAGE(WM_OLE_LBUTTONDBCLICK, OnOleDblClick)
    ON_MESSAGE(WM_OLE_RBUTTONDOWN, OnOleRButtonDown)
    ON_MESSAGE(WM_OLE_SETFOCUS, OnOleSetFocus)
END_MESSAGE_MAP()

TDlgOleRichEditPnl::TDlgOleRichEditPnl(CWnd* parent) : veneer::TDialog(kTemplateId, parent) { RegisterTemplate(); }

TDlgOleRichEditPnl::~TDlgOleRichEditPnl() {
    // The window goes first, while the member controls still exist; their destructors run after
    // this body.
    if (GetSafeHwnd()) DestroyWindow();
}

// The static local runs the lambda once, for the first panel constructed; later panels reuse the
// registered template. The constructor calls this so that kTemplateId is known before a window is
// created from it.
void TDlgOleRichEditPnl::RegisterTemplate() {
    static const bool registered = [] {
        platform::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT;
        t.cx = 186;
        t.cy = 90;
        platform::ui::DialogItem edit;
        edit.id = kRichEditId;
        // This window class exists only once Riched20.dll is loaded; without it the dialog cannot
        // be created.
        edit.className = "RichEdit20A";
        edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN;
        edit.x = 7, edit.y = 7, edit.cx = 172, edit.cy = 76;
        t.items.push_back(edit);
        platform::ui::RegisterDialogTemplate(kTemplateId, t, AfxGetInstanceHandle());
        return true;
    }();
    (void)registered;
}

void TDlgOleRichEditPnl::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    // Until this binding m_richEdit has no window handle, hence the handle tests before its use
    // elsewhere.
    DDX_Control(dx, kRichEditId, m_richEdit);
}

BOOL TDlgOleRichEditPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CRect rc;
    GetClientRect(&rc);
    SetBkgnd(kWhite);
    const CString close = veneer::SkinPicturePath("window_white_close_normal.png");
    m_btnTipClose.Create(CRect(rc.right - kStripHeight, rc.top, rc.right, rc.top + kStripHeight), this,
                         veneer::TCTRL_PUSH);
    m_btnTipClose.SetImage(close, veneer::TIMG_NORMAL, 0);
    m_btnTipClose.SetImage(veneer::SkinPicturePath("window_close_hover.png"), veneer::TIMG_HOVER, 0);
    m_btnTipClose.SetImage(close, veneer::TIMG_CLICKED, 0);
    m_btnTipClose.Visible(0);
    // The label ends where the button begins, so the two never overlap.
    const CRect closeRect = m_btnTipClose.GetRect();
    m_lblTip.Create(CRect(rc.left, rc.top, closeRect.left, closeRect.bottom), this, veneer::TCTRL_PASSIVE);
    SetTipText(m_lblTip, "");
    m_lblTip.Visible(0);
    if (m_richEdit.GetSafeHwnd()) {
        m_richEdit.SendMessage(EM_SETBKGNDCOLOR, 0, kWhite);
        ReLayout();
    }
    return TRUE;
}

void TDlgOleRichEditPnl::ReLayout() {
    CRect rc;
    GetClientRect(&rc);
    CRect strip;
    CRect edit;
    COLORREF fill = kWhite;
    if (m_bTipShown) {
        m_btnTipClose.Clip(CRect(rc.right - kStripHeight, rc.top, rc.right, rc.top + kStripHeight));
        m_btnTipClose.ResetRect();
        m_lblTip.Clip(CRect(rc.left + 8, rc.top, rc.right - kStripHeight, rc.top + kStripHeight));
        m_lblTip.ResetRect();
        // The panel keeps no copy of the tip, so the text is read back from the label.
        CString text;
        m_lblTip.GetText(text);
        SetTipText(m_lblTip, text);
        strip = CRect(rc.left, rc.top, rc.right, rc.top + kStripHeight);
        fill = kStripGrey;
        edit = CRect(rc.left + 8, rc.top + kStripHeight, rc.right - 2, rc.bottom - 2);
    } else {
        // With no tip the strip is still drawn, but in white, which covers the grey left from an
        // earlier tip.
        strip = CRect(rc.left, rc.top, rc.right, m_lblTip.GetRect().bottom);
        // A client area of 300 by 200 gives an edit from (8, 2) to (298, 198), that is 290 by 196.
        edit = CRect(rc.left + 8, rc.top + 2, rc.right - 2, rc.bottom - 2);
    }
    // One strip area per panel, updated in place: the overlays do not grow with every layout.
    if (!m_pStrip) m_pStrip = DrawRectangle(strip, fill, 1, fill);
    // After the first layout DrawRectangle is skipped, so these assignments alone carry a new size
    // or colour.
    m_pStrip->rect = strip;
    m_pStrip->fill = fill;
    m_pStrip->borderColor = fill;
    if (m_richEdit.GetSafeHwnd())
        m_richEdit.MoveWindow(edit.left, edit.top, edit.Width(), edit.Height(), FALSE);
    // Painted with the window's next update: a resize lays out every step, and painting here
    // too would paint the panel twice a step.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TDlgOleRichEditPnl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before the edit is bound, and a minimized window has no useful client
    // area to lay out.
    if (type != SIZE_MINIMIZED && m_richEdit.GetSafeHwnd()) ReLayout();
}

void TDlgOleRichEditPnl::ShowTips(const char* text) {
    m_bTipShown = true;
    m_lblTip.Visible(1);
    // A null text becomes an empty one; the strip still appears.
    SetTipText(m_lblTip, text ? text : "");
    m_btnTipClose.Visible(1);
    m_btnTipClose.Enable(1);
    if (GetSafeHwnd()) ReLayout();
}

void TDlgOleRichEditPnl::HideTips() {
    m_bTipShown = false;
    m_lblTip.Visible(0);
    m_btnTipClose.Visible(0);
    if (GetSafeHwnd()) ReLayout();
}

CString TDlgOleRichEditPnl::TipText() const {
    CString text;
    m_lblTip.GetText(text);
    return text;
}

// The new status is not compared with the old one, so setting the same nonzero status again brings
// back a tip the user has closed. Values other than 0, 1 and 2, negative ones included, get the
// last text.
void TDlgOleRichEditPnl::SetStatus(int status) {
    m_nStatus = status;
    switch (status) {
        case 0:
            HideTips();
            break;
        case 1:
            ShowTips("对方“正忙”，可能无法立即回复");
            break;
        case 2:
            ShowTips("对方“离开”，可能无法立即回复");
            break;
        default:
            ShowTips("对方“离线”或“隐身”，您可以给对方留言");
            break;
    }
}

int TDlgOleRichEditPnl::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // lParam carries the address of the clicked control, which is compared with the member's own.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &m_btnTipClose) HideTips();
    return 0;
}

// Enter is caught both as a key press and as a character, so the parent sees both before the edit
// does. The parent's result decides whether the message goes on, and the base class handling is
// skipped for these keys.
BOOL TDlgOleRichEditPnl::PreTranslateMessage(MSG* msg) {
    const bool enter = (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
                       (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == '\n'));
    const bool sysKey = msg->message == WM_SYSKEYDOWN && (msg->wParam == 'S' || msg->wParam == 'C');
    if (enter || sysKey) {
        CWnd* parent = GetParent();
        return parent ? parent->PreTranslateMessage(msg) : FALSE;
    }
    return veneer::TDialog::PreTranslateMessage(msg);
}

BOOL TDlgOleRichEditPnl::OnSetCursor(CWnd*, UINT, UINT) {
    CPoint at;
    ::GetCursorPos(&at);
    ScreenToClient(&at);
    CRect rc;
    GetClientRect(&rc);
    // With a right edge of 300, x from 280 to 299 counts as the scroll bar, provided the edit has
    // one. Elsewhere m_cursor is loaded with a null instance, so it must name a system cursor.
    const bool scrollZone = m_richEdit.GetSafeHwnd() && (m_richEdit.GetStyle() & WS_VSCROLL) &&
                            at.x >= rc.right - kScrollBarZone && rc.PtInRect(at);
    ::SetCursor(::LoadCursorA(nullptr, scrollZone ? IDC_ARROW : m_cursor));
    return TRUE;
}

// Posting returns before the parent has handled the message, so its result is lost, and anything
// the parameters point to must stay valid until then.
LRESULT TDlgOleRichEditPnl::ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent(); parent && parent->GetSafeHwnd()) parent->PostMessage(message, wParam, lParam);
    return 0;
}

// A handler receives only the two parameters, so each of these four names its own message again.
LRESULT TDlgOleRichEditPnl::OnOleLButtonDown(WPARAM w, LPARAM l) { return ForwardToParent(WM_OLE_LBUTTONDOWN, w, l); }
LRESULT TDlgOleRichEditPnl::OnOleDblClick(WPARAM w, LPARAM l) { return ForwardToParent(WM_OLE_LBUTTONDBCLICK, w, l); }
LRESULT TDlgOleRichEditPnl::OnOleRButtonDown(WPARAM w, LPARAM l) { return ForwardToParent(WM_OLE_RBUTTONDOWN, w, l); }
LRESULT TDlgOleRichEditPnl::OnOleSetFocus(WPARAM w, LPARAM l) { return ForwardToParent(WM_OLE_SETFOCUS, w, l); }

}  // namespace palaver

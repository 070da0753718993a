#include "veneer/tctrl.h"

#include <cstring>

#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr UINT kReleaseDelayMs = 100;
constexpr UINT kTipsDelayMs = 500;


}  // namespace

TCtrl::TCtrl() {
    m_sfPrev = TStrFormat{4100, 0, 3};
    m_sf = TStrFormat{4100, 0, 3};
    m_font = SongFont(12);
    for (CSize& s : m_szImage) s = CSize(-1000, -1000);
}

TCtrl::~TCtrl() {
    if (m_nClickTimer) KillTTimer(m_nClickTimer);
    if (m_nTipsTimer) KillTTimer(m_nTipsTimer);
    m_nClickTimer = m_nTipsTimer = 0;
    if (m_pOwner) {
        if (OwnerHasWindow()) m_pOwner->RemoveCtrl(this);
        m_pOwner->ForgetCtrl(this);
    }
    // Ids are reused once the range is spent, so a long session never runs dry.
    if (m_nCtrlId > 0) ReleaseTCtrlId(m_nCtrlId);
    m_nCtrlId = 0;
    DeleteAllImageDC();
    DeleteTextDC();
}

TStatusValue& TStatusValue::operator=(int status) {
    m_nValue = status;
    if (status != TSTATUS_NORMAL) m_pCtrl->NoteStatus();
    return *this;
}

void TCtrl::NoteStatus() {
    if (m_pOwner) m_pOwner->NoteCtrlStatus(this);
}

bool TCtrl::OwnerHasWindow() const { return m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr; }

void TCtrl::InvalidateOwner() {
    if (OwnerHasWindow()) m_pOwner->InvalidateRect(&m_rcCtrl, TRUE);
}

int TCtrl::Create(CRect rect, TDialog* owner, int type) {
    if (!owner || !owner->GetSafeHwnd()) return 0;
    // A second Create moves the control: it must not stay registered under its old id. The
    // old owner forgets it while the id it is registered under is still known.
    if (m_pOwner && m_pOwner != owner) m_pOwner->ForgetCtrl(this);
    if (m_nCtrlId > 0) {
        if (OwnerHasWindow()) m_pOwner->RemoveCtrl(this);
        ReleaseTCtrlId(m_nCtrlId);
        m_nCtrlId = 0;
    }
    m_rcCtrl = rect;
    m_rcCreate = rect;
    m_pOwner = owner;
    // Known to the owner even when never registered (no id, other creation orders), so that
    // it is told when the owner is deleted first.
    owner->AttachCtrl(this);
    m_nType = type;

    const UINT_PTR wOwner = reinterpret_cast<UINT_PTR>(owner);
    const LONG_PTR lSelf = reinterpret_cast<LONG_PTR>(this);
    if (m_nComOrder == 0) {
        // With every id in use the control could be neither drawn nor hit: say so.
        int id = GenTCtrlId();
        if (id == -1) return 0;
        m_nCtrlId = id;
        if (owner->AddCtrl(this) != 1) return 0;
        return OnPreCreate(wOwner, lSelf);
    }
    if (m_nComOrder == 1) {
        int result = OnPreCreate(wOwner, lSelf);
        (void)result;
        int id = GenTCtrlId();
        if (id == -1) return 0;
        m_nCtrlId = id;
        return owner->AddCtrl(this) == 1 ? 1 : 0;
    }
    return 1;
}

int TCtrl::SetComOrder(int order) {
    m_nComOrder = order;
    return order;
}

int TCtrl::SetStatus(int status) {
    if (!OwnerHasWindow()) return 0;
    m_nStatus = status;
    return 1;
}

int TCtrl::SetFocus(int focus) {
    m_nFocus = focus;
    if (focus == 1 && OwnerHasWindow()) m_pOwner->ReleaseOtherFocus(this);
    return OnFocus(focus);
}

int TCtrl::GetText(CString& out) const {
    out = m_strText;
    return 1;
}

int TCtrl::SetTips(const char* text) {
    if (text && *text) {
        m_strTips = text;
        if (m_pOwner) m_pOwner->NoteCtrlTips(this);
    }
    return 1;
}

void TCtrl::ShowTips() {
    if (m_strTips.IsEmpty()) return;
    StartTipsTimer();
}

void TCtrl::StartTipsTimer() {
    // A timer replaced without being killed would tick for the control's whole life.
    if (m_nTipsTimer) KillTTimer(m_nTipsTimer);
    m_nTipsTimer = SetTTimer(kTipsDelayMs, 0, 0);
}

void TCtrl::ProcMouseHover() {
    if ((m_nStatus == TSTATUS_HOVER || m_nStatus == TSTATUS_PRESSED) && OwnerHasWindow())
        m_pOwner->OnTTips(5, reinterpret_cast<LONG_PTR>(this));
}

void TCtrl::ProcLButtonUp() {
    if (!OwnerHasWindow()) return;
    if (m_nType == TCTRL_PUSH && m_nStatus == TSTATUS_PRESSED) m_nStatus = TSTATUS_HOVER;
    InvalidateOwner();
    PostMsg(TMSG_CTRL_LBUTTONUP, 0, reinterpret_cast<LPARAM>(this));
    m_pOwner->OnTLButtonUp(0, reinterpret_cast<LONG_PTR>(this));
}

// ---- virtual slots ----------------------------------------------------------------------------

int TCtrl::Enable(int enable) {
    const bool changed = (m_bEnable != 0) != (enable != 0);
    m_bEnable = enable;
    // A disabled control is drawn faded, its picture and its caption (which may reach past the
    // control): the change must show now, as nothing else need repaint that part (a button
    // enabled again as a message box closed stayed faded, the box never having covered it).
    if (changed && m_bVisible && OwnerHasWindow()) {
        const CRect area = DrawnArea();
        m_pOwner->InvalidateRect(&area, TRUE);
    }
    return OnEnable(enable);
}

CRect TCtrl::DrawnArea() const {
    const CRect& icon = m_nIconType != 0 ? m_rcIconPlace : m_rcCtrl;
    return m_rcCtrl | icon | m_rcText;
}

int TCtrl::Visible(int visible) {
    const bool changed = (m_bVisible != 0) != (visible != 0);
    m_bVisible = visible;
    if (changed && m_pOwner) m_pOwner->NoteCtrlShown(this, visible != 0);
    if (!visible) m_bEnable = 0;
    return OnVisible(visible);
}

int TCtrl::ResetRect() { return OnRectChange(); }
int TCtrl::ReSize(int, int) { return 1; }
int TCtrl::OnPreCreate(UINT_PTR, LONG_PTR) { return 1; }
int TCtrl::OnCreate(UINT_PTR, LONG_PTR) { return 1; }

int TCtrl::OnMouseMove(UINT, CPoint point) {
    if (m_pOwner) m_pOwner->OnTMouseMove(point, this);
    return 1;
}

int TCtrl::OnMouseHover(UINT_PTR, LONG_PTR) {
    if (m_nStatus != TSTATUS_PRESSED) {
        if (OwnerHasWindow()) m_pOwner->OnTMouseHover(0, reinterpret_cast<LONG_PTR>(this));
        m_nStatus = TSTATUS_HOVER;
        InvalidateOwner();
    }
    return 1;
}

int TCtrl::OnMouseLeave(UINT_PTR, LONG_PTR) {
    if (m_nStatus == TSTATUS_PRESSED) return 1;
    if (OwnerHasWindow()) {
        PostMsg(TMSG_CTRL_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
        m_pOwner->OnTMouseLeave(0, reinterpret_cast<LONG_PTR>(this));
    }
    m_nStatus = TSTATUS_NORMAL;
    InvalidateOwner();
    return 1;
}

int TCtrl::OnTTipsShow(int show) {
    if (!m_strTips.IsEmpty() && OwnerHasWindow())
        m_pOwner->OnTTips(static_cast<UINT_PTR>(show), reinterpret_cast<LONG_PTR>(this));
    return 1;
}

int TCtrl::OnLButtonDown(UINT, CPoint point) {
    if (!OwnerHasWindow()) return 0;
    m_nStatus = TSTATUS_PRESSED;
    PostMsg(TMSG_CTRL_LBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    m_pOwner->OnTLButtonDown(reinterpret_cast<UINT_PTR>(&point), reinterpret_cast<LONG_PTR>(this));
    return 1;
}

int TCtrl::OnLButtonUp(UINT, CPoint) {
    // A second release before the first timer fired restarts the wait.
    if (m_nClickTimer) KillTTimer(m_nClickTimer);
    m_nClickTimer = SetTTimer(kReleaseDelayMs, 0, 0);
    return 0;
}

int TCtrl::OnLButtonClick(UINT flags, CPoint) {
    if (!OwnerHasWindow()) return 0;
    m_nStatus = TSTATUS_PRESSED;
    PostMsg(TMSG_CTRL_CLICK, 0, reinterpret_cast<LPARAM>(this));
    m_pOwner->OnTLButtonClick(flags, reinterpret_cast<LONG_PTR>(this));
    return 1;
}

int TCtrl::OnRButtonDown(UINT flags, CPoint) {
    if (!OwnerHasWindow()) return 0;
    PostMsg(TMSG_CTRL_RBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    m_pOwner->OnTRButtonDown(flags, reinterpret_cast<LONG_PTR>(this));
    return 1;
}

int TCtrl::OnLButtonDblClk(UINT flags, CPoint) {
    if (!OwnerHasWindow()) return 0;
    PostMsg(TMSG_CTRL_LBUTTONDBLCLK, 0, reinterpret_cast<LPARAM>(this));
    m_pOwner->OnTLButtonDblClk(flags, reinterpret_cast<LONG_PTR>(this));
    return 1;
}

int TCtrl::OnFocus(int) { return 1; }
int TCtrl::OnParentSize(int, int) { return 1; }
int TCtrl::OnPMouseMove(UINT, CPoint) { return 1; }
int TCtrl::OnPMouseHover(UINT_PTR, LONG_PTR) { return 1; }
int TCtrl::OnPMouseLeave(UINT_PTR, LONG_PTR) { return 1; }
int TCtrl::OnEnable(int) { return 1; }
int TCtrl::OnVisible(int) { return 1; }
int TCtrl::OnFontChange() { return 1; }
int TCtrl::OnStrFormatChange() { return 1; }
int TCtrl::OnSetText() { return 1; }

int TCtrl::OnImageChange(int) {
    ResetRect();
    return 1;
}

int TCtrl::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId != 0 && timerId == m_nClickTimer) {
        KillTTimer(timerId);
        m_nClickTimer = 0;
        ProcLButtonUp();
    } else if (timerId != 0 && timerId == m_nTipsTimer) {
        KillTTimer(timerId);
        m_nTipsTimer = 0;
        if ((m_nStatus == TSTATUS_HOVER || m_nStatus == TSTATUS_PRESSED) && OwnerHasWindow())
            m_pOwner->OnTTips(5, reinterpret_cast<LONG_PTR>(this));
    }
    return 1;
}

}  // namespace veneer

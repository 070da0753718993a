/*
 * Runs a dialog that keeps its own registry of controls, turns the window's mouse, size and timer
 * messages into calls on them, and can carry a separate shadow window. AddCtrl puts a control in
 * the registry, and the mouse handlers walk it with ForEachCtrl under m_csCtrls, checking again
 * after callbacks that may remove controls or close the dialog. m_bQuitting is the shared stop
 * mark: OnCreate clears it and TEnterExit sets it. A timer repeats ScanfCtrls, which resets
 * statuses that mouse messages left behind. Teardown goes through TEnterExit, from OnDestroy or
 * else from the destructor.
 */
#include "veneer/tdialog.h"

#include <cstring>
#include <iterator>

#include "veneer/shadow.h"
#include "veneer/veneer_app.h"

namespace veneer {
namespace {

constexpr UINT kScanMs = 1000;
constexpr int kGrip = 2;             // e of the edge grips
constexpr int kSideGripTop = 30;     // side grips begin here whatever the client's top
constexpr int kMoveBandHeight = 35;
constexpr int kMoveBandRightGap = 149;  // the window buttons live there
constexpr int kShadowInset = 18;     // the dialog inside its new shadow
constexpr int kShadowOutset = 16;    // the shadow around the dialog afterwards

// SC_SIZE edge codes of the grips, in the order they are tested.
constexpr int kGripEdgeCode[] = {4, 3, 5, 1, 2, 7, 6, 8};

}  // namespace

BEGIN_MESSAGE_MAP(TDialog, CDialog)
    ON_WM_ACTIVATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_TDLG_NOTIFYICON, OnNotifyIcon)
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDownMsg)
END_MESSAGE_MAP()

TDialog::TDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

TDialog::~TDialog() {
    // Deleted without its window having been destroyed through WM_DESTROY: tear down the same way.
    if (!m_bQuitting) TEnterExit();
    CSingleLock lock(&m_csCtrls, TRUE);
    // m_setAttached also holds controls that RemoveCtrl took out of the registry, and TEnterExit
    // leaves it alone, so controls that outlive the dialog are still told that their owner is
    // gone.
    for (TCtrl* ctrl : m_setAttached) ctrl->DetachOwner();
    m_setAttached.clear();
    m_setStatused.clear();
    m_setTipped.clear();
}

// ---- control registry -----------------------------------------------------------------------

template <typename Fn>
void TDialog::ForEachCtrl(Fn&& fn) {
    // A handler may add, remove or delete controls: the walk goes on from the next id after
    // the one just visited instead of holding an iterator across the call.
    for (auto it = m_mapCtrls.begin(); it != m_mapCtrls.end();) {
        // Read before the call, because the handler may erase this entry and leave the iterator
        // invalid.
        const int id = it->first;
        if (!fn(it->second)) return;
        // With ids 3, 5 and 9, a handler that deletes 5 and adds 7 while 5 is visited is followed
        // by 7, then 9. An id of 4 added at that point is not visited in this walk.
        it = m_mapCtrls.upper_bound(id);
    }
}

// Returns -1 for null, 0 when the id is taken and 1 when the control was added. The first holder
// of an id keeps it; the refused control is not stored and gets no OnCreate.
int TDialog::AddCtrl(TCtrl* ctrl) {
    if (!ctrl) return -1;
    {
        CSingleLock lock(&m_csCtrls, TRUE);
        if (m_mapCtrls.count(ctrl->m_nCtrlId)) return 0;
        m_mapCtrls[ctrl->m_nCtrlId] = ctrl;
        if (ctrl->m_bVisible) m_mapShown[ctrl->m_nCtrlId] = ctrl;
        m_setAttached.insert(ctrl);
        // Status and tips may have been set before registration, so the sets the scan relies on
        // are filled here as well as by the Note methods.
        if (ctrl->m_nStatus != TSTATUS_NORMAL) m_setStatused.insert(ctrl);
        if (!ctrl->m_strTips.IsEmpty()) m_setTipped.insert(ctrl);
    }
    // Called after the block has given up its lock and with the control already registered, so the
    // handler can find it by id.
    ctrl->OnCreate(reinterpret_cast<UINT_PTR>(this), reinterpret_cast<LONG_PTR>(ctrl));
    return 1;
}

// Ends the dispatch of messages to the control but leaves it in m_setAttached, so the destructor
// still detaches it. ForgetCtrl is the one that drops that link too.
int TDialog::RemoveCtrl(TCtrl* ctrl) {
    if (!ctrl) return -1;
    CSingleLock lock(&m_csCtrls, TRUE);
    auto it = m_mapCtrls.find(ctrl->m_nCtrlId);
    // Comparing the pointer as well keeps a control that was refused for a duplicate id from
    // unregistering the one that holds the id.
    if (it == m_mapCtrls.end() || it->second != ctrl) return 0;
    m_mapCtrls.erase(it);
    m_mapShown.erase(ctrl->m_nCtrlId);
    m_setStatused.erase(ctrl);
    m_setTipped.erase(ctrl);
    return 1;
}

// Accepts a control that is not registered: ResetNotedStatuses drops such an entry, and AddCtrl
// notes the control again if its status still calls for it.
void TDialog::NoteCtrlStatus(TCtrl* ctrl) {
    CSingleLock lock(&m_csCtrls, TRUE);
    m_setStatused.insert(ctrl);
}

void TDialog::NoteCtrlTips(TCtrl* ctrl) {
    CSingleLock lock(&m_csCtrls, TRUE);
    m_setTipped.insert(ctrl);
}

void TDialog::NoteCtrlShown(TCtrl* ctrl, bool shown) {
    CSingleLock lock(&m_csCtrls, TRUE);
    // A control outside the registry is ignored here, since AddCtrl reads m_bVisible itself when
    // it registers one.
    if (!StillRegistered(ctrl->m_nCtrlId, ctrl)) return;
    if (shown)
        m_mapShown[ctrl->m_nCtrlId] = ctrl;
    else
        m_mapShown.erase(ctrl->m_nCtrlId);
}

// Records the link without registering: the control gets no mouse calls from this, but the
// destructor will detach it.
void TDialog::AttachCtrl(TCtrl* ctrl) {
    CSingleLock lock(&m_csCtrls, TRUE);
    m_setAttached.insert(ctrl);
}

// Removes every pointer the registry sets hold to this control. It has to run before the control
// is deleted, because the scan and the destructor follow those pointers.
void TDialog::ForgetCtrl(TCtrl* ctrl) {
    CSingleLock lock(&m_csCtrls, TRUE);
    m_setAttached.erase(ctrl);
    m_setStatused.erase(ctrl);
    m_setTipped.erase(ctrl);
    // A control is registered under its own id only (a second Create forgets it here before
    // its id changes): looked up, not searched for, so closing a dialog of thousands of
    // controls stays linear.
    auto it = m_mapCtrls.find(ctrl->m_nCtrlId);
    if (it == m_mapCtrls.end() || it->second != ctrl) return;
    m_mapShown.erase(it->first);
    m_mapCtrls.erase(it);
}

// Looks for the control marked with the focus, not for the window that has the keyboard focus.
// Returns null when no control is marked.
TCtrl* TDialog::GetFocus() {
    CSingleLock lock(&m_csCtrls, TRUE);
    for (auto& [id, ctrl] : m_mapCtrls)
        if (ctrl->m_nFocus == 1) return ctrl;
    return nullptr;
}

// A null keep takes the focus from every registered control. Only SetFocus is called here, whereas
// OnLButtonDown also reports the loss through OnFocus.
void TDialog::ReleaseOtherFocus(TCtrl* keep) {
    CSingleLock lock(&m_csCtrls, TRUE);
    ForEachCtrl([&](TCtrl* ctrl) {
        if (ctrl != keep) ctrl->SetFocus(0);
        return true;
    });
}

// Compares the pointer without following it, so it can be asked about a control that a callback
// has just deleted, provided the id was saved before the call. It takes no lock itself: callers
// hold m_csCtrls.
bool TDialog::StillRegistered(int id, TCtrl* ctrl) const {
    auto it = m_mapCtrls.find(id);
    return it != m_mapCtrls.end() && it->second == ctrl;
}

// ---- initialisation and geometry ------------------------------------------------------------

int TDialog::OnCreate(LPCREATESTRUCTA cs) {
    // A dialog object shown again (a second DoModal or Create) starts live: the quitting mark
    // of its last window would otherwise keep every handler dead.
    m_bQuitting = 0;
    // Mouse tracking belongs to one window handle, so a new window has to ask for it again on its
    // first mouse move.
    m_bTracked = 0;
    m_ptPrevMouse = CPoint(0, 0);
    if (CDialog::OnCreate(cs) == -1) return -1;
    return 0;
}

BOOL TDialog::PreCreateWindow(CREATESTRUCTA& cs) { return CDialog::PreCreateWindow(cs); }

void TDialog::DoDataExchange(CDataExchange*) {}

BOOL TDialog::PreTranslateMessage(MSG* msg) {
    // A negative result means the key was not handled. Otherwise the value is the answer itself: 0
    // lets the message be dispatched, and a nonzero value ends its processing here.
    const int key = DialogKey(msg);
    if (key >= 0) return key;
    return CDialog::PreTranslateMessage(msg);
}

void TDialog::OnOK() { CDialog::OnOK(); }

void TDialog::OnCancel() { CDialog::OnCancel(); }

BOOL TDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyle(0, WS_MINIMIZEBOX);
    InitEdgeRects();
    SetHost(GetWindowDC(), this);
    if (m_tType.shadow) CreateShadowDlg();
    m_nScanTimer = SetTTimer(kScanMs, 0, 0);
    // Comes after the shadow, whose creation shrinks the dialog, so the corners are cut for the
    // final size.
    if (m_tType.round) ClipCorner(3);
    // FALSE keeps the dialog manager from giving the keyboard focus to its default control.
    return FALSE;
}

// For a client area of 400 by 300 the top left grip is 4 by 4, the top strip spans x 4 to 396 and
// y 0 to 2, and the left strip spans y 30 to 296. The rectangles depend on the client size, so
// OnSize works them out again for a resizable dialog.
void TDialog::InitEdgeRects() {
    CRect rc;
    GetClientRect(&rc);
    const int e = kGrip;
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    m_rcEdge[EDGE_TOPLEFT].SetRect(L, T, L + 2 * e, T + 2 * e);
    m_rcEdge[EDGE_TOP].SetRect(L + 2 * e, T, R - 2 * e, T + e);
    m_rcEdge[EDGE_TOPRIGHT].SetRect(R - 2 * e, T, R, T + 2 * e);
    m_rcEdge[EDGE_LEFT].SetRect(L, kSideGripTop, L + e, B - 2 * e);
    m_rcEdge[EDGE_RIGHT].SetRect(R - e, kSideGripTop, R, B - 2 * e);
    m_rcEdge[EDGE_BOTTOMLEFT].SetRect(L, B - 2 * e, L + 2 * e, B);
    m_rcEdge[EDGE_BOTTOM].SetRect(L + 2 * e, B - e, R - 2 * e, B);
    m_rcEdge[EDGE_BOTTOMRIGHT].SetRect(R - 2 * e, B - 3 * e, R, B);
}

// CreateShadowDlg passes this path on when it builds the shadow, so it has to be set before the
// dialog is initialised. A path longer than the buffer is cut.
int TDialog::SetShadowBg(const char* file) {
    if (!file) file = "";
    std::strncpy(m_szShadowBg, file, sizeof(m_szShadowBg) - 1);
    // strncpy writes no terminator when the text fills the space it was given.
    m_szShadowBg[sizeof(m_szShadowBg) - 1] = '\0';
    return 1;
}

int TDialog::SetMinSize(CSize& size) {
    m_szMin = size;
    return 1;
}

int TDialog::GetMinSize(CSize& size) {
    size = m_szMin;
    return 1;
}

void TDialog::InitTray(CWnd*, DWORD, DWORD, CString) {}

// ---- hooks (defaults) -------------------------------------------------------------------------

int TDialog::OnTLButtonDown(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTLButtonUp(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTLButtonClick(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTMouseMove(CPoint, void*) { return 1; }
int TDialog::OnTMouseHover(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTMouseLeave(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTRButtonDown(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnTLButtonDblClk(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnDlgMouseHover(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnDlgMouseLeave(UINT_PTR, LONG_PTR) { return 1; }
int TDialog::OnDlgSized(int, int) { return 1; }
int TDialog::OnTDlgLButtonDown(UINT, CPoint) { return 1; }
int TDialog::OnTTips(UINT_PTR, LONG_PTR) { return 1; }

int TDialog::OnMessage(UINT, WPARAM, LPARAM, void*) { return 1; }

int TDialog::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    // m_nScanTimer is 0 while no scan is due, so without the first test a timer id of 0 would
    // match. An override has to pass the scan's id on to this method, or the scan stops, as
    // ScanfCtrls sets its own next timer.
    if (timerId != 0 && timerId == m_nScanTimer) ScanfCtrls();
    return 0;
}

// ---- mouse ------------------------------------------------------------------------------------

void TDialog::OnMouseMove(UINT flags, CPoint point) {
    // One request lasts until the mouse leaves: OnMouseLeave clears the mark and the next move
    // asks again. A failed request leaves the mark at 0 and is repeated on the next move.
    if (!m_bTracked) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE | TME_HOVER;
        tme.hwndTrack = m_hWnd;
        tme.dwHoverTime = 1;
        m_bTracked = TrackMouseEvent(&tme) ? 1 : 0;
    }
    m_ptLastMouse = point;
    if (!m_bQuitting) {
        // The lock stays held during the callbacks. A critical section can be entered again by the
        // thread that owns it, so a callback on this thread may still add or remove controls.
        CSingleLock lock(&m_csCtrls, TRUE);
        // Copied so that the whole walk compares against one point, even if a callback lets
        // another mouse message through. For a control spanning x 10 to 50, a move from 5 to 20 is
        // an entry and a move from 20 to 60 is an exit.
        const CPoint before = m_ptPrevMouse;
        ForEachCtrl([&](TCtrl* ctrl) {
            if (!ctrl->m_bVisible) return true;
            const int id = ctrl->m_nCtrlId;
            const bool wasIn = ctrl->m_rcCtrl.PtInRect(before) != FALSE;
            const bool isIn = ctrl->m_rcCtrl.PtInRect(point) != FALSE;
            // Stands before the test of m_bEnable, so a disabled control starts its tips timer
            // although it gets none of the calls below.
            if (!wasIn && isIn && !ctrl->m_strTips.IsEmpty()) ctrl->StartTipsTimer();
            if (!ctrl->m_bEnable) return true;
            // After each call: the dialog may be closing, the control may be gone.
            auto goOn = [&] { return !m_bQuitting && StillRegistered(id, ctrl); };
            ctrl->OnPMouseMove(flags, point);
            // A control that is gone ends only its own turn and the walk goes on to the next; a
            // quitting dialog ends the walk.
            if (!goOn()) return !m_bQuitting;
            if (!wasIn && isIn) {
                ctrl->OnMouseHover(flags, reinterpret_cast<LONG_PTR>(&point));
                if (!goOn()) return !m_bQuitting;
            }
            if (wasIn && !isIn) {
                // A pressed control dragged out of gets no leave call; OnLButtonUp resets it when
                // the button is released elsewhere.
                if (ctrl->m_nStatus != TSTATUS_PRESSED) {
                    ctrl->OnMouseLeave(flags, reinterpret_cast<LONG_PTR>(&point));
                    if (!goOn()) return !m_bQuitting;
                }
                ctrl->OnTTipsShow(0);
                if (!goOn()) return !m_bQuitting;
            }
            if (isIn) {
                ctrl->OnMouseMove(flags, point);
                if (!goOn()) return !m_bQuitting;
            }
            return true;
        });
    }
    m_ptPrevMouse = point;
    // A callback may have destroyed the window, and Default needs one to hand the message to.
    if (HasWindow()) Default();
}

LRESULT TDialog::OnMouseHover(WPARAM wParam, LPARAM lParam) {
    m_bTracked = 1;
    OnDlgMouseHover(wParam, lParam);
    return 0;
}

LRESULT TDialog::OnMouseLeave(WPARAM wParam, LPARAM lParam) {
    m_bTracked = 0;
    // Forgets the last position, so a control the mouse comes back to counts as newly entered,
    // unless it covers the origin.
    m_ptPrevMouse = CPoint(0, 0);
    OnDlgMouseLeave(wParam, lParam);
    return 0;
}

BOOL TDialog::OnSetCursor(CWnd*, UINT, UINT) {
    LPCSTR shape = IDC_ARROW;
    if (m_tType.resize && !m_tType.child) {
        // The message carries no position, so the point last stored by OnMouseMove is used, in
        // client coordinates like the grips.
        const CPoint& p = m_ptLastMouse;
        // Tested before the right strip because the two overlap: this corner begins 6 above the
        // bottom, while the strip ends 4 above it.
        if (m_rcEdge[EDGE_BOTTOMRIGHT].PtInRect(p)) shape = IDC_SIZENWSE;
        else if (m_rcEdge[EDGE_BOTTOM].PtInRect(p)) shape = IDC_SIZENS;
        else if (m_rcEdge[EDGE_BOTTOMLEFT].PtInRect(p)) shape = IDC_SIZENESW;
        else if (m_rcEdge[EDGE_LEFT].PtInRect(p) || m_rcEdge[EDGE_RIGHT].PtInRect(p)) shape = IDC_SIZEWE;
    }
    m_hCursor = LoadCursorA(nullptr, shape);
    ::SetCursor(m_hCursor);
    // TRUE ends the processing, so the window class's cursor does not replace this one.
    return TRUE;
}

void TDialog::OnLButtonDown(UINT flags, CPoint point) {
    if (m_bQuitting || !HasWindow()) {
        Default();
        return;
    }
    // A click takes over from the keyboard's focus mark.
    if (m_nKeyFocusId) {
        m_nKeyFocusId = 0;
        m_pKeyFocus = nullptr;
        Invalidate(FALSE);
    }
    OnTDlgLButtonDown(flags, point);
    // The hook above may have closed the dialog.
    if (m_bQuitting || !HasWindow()) return;

    CRect client;
    GetClientRect(&client);
    if (m_tType.move) {
        CRect band(client.left, client.top, client.right, client.top + kMoveBandHeight);
        // In a client area 800 wide the band ends at x 651, so presses on the last 149 still reach
        // the controls there. A client area of 149 or less keeps the band across its full width.
        if (client.Width() > kMoveBandRightGap) band.right -= kMoveBandRightGap;
        // A press in the band goes no further: the controls beneath get no call, and in a
        // maximised window nothing moves.
        if (band.PtInRect(point)) {
            if (IsZoomed()) return;
            // The added 2 makes the system drag the window with the mouse. The call returns when
            // the drag has ended, by which time the window may be gone.
            SendMessage(WM_SYSCOMMAND, SC_MOVE + 2, 0);
            if (HasWindow()) Default();
            return;
        }
    }
    if (m_tType.resize && !m_tType.child) {
        for (int edge = 0; edge < EDGE_COUNT; ++edge) {
            if (m_rcEdge[edge].PtInRect(point)) {
                // Starts the system's own sizing loop for that edge; 8, for instance, stands for
                // the bottom right corner. The code table has to keep the order of the edge
                // indices.
                SendMessage(WM_SYSCOMMAND, SC_SIZE + kGripEdgeCode[edge], 0);
                if (HasWindow()) Default();
                return;
            }
        }
    }

    {
        CSingleLock lock(&m_csCtrls, TRUE);
        // Holds ids and not pointers, so OnLButtonUp can look up whether a pressed control still
        // exists.
        m_setPressed.clear();
        bool gone = false;
        ForEachCtrl([&](TCtrl* ctrl) {
            if (!HasWindow()) {
                gone = true;
                return false;
            }
            if (!ctrl->m_bVisible || !ctrl->m_bEnable) return true;
            const int id = ctrl->m_nCtrlId;
            if (!ctrl->m_rcCtrl.PtInRect(point)) {
                // A press outside takes the focus from its holder. The control is checked after
                // each call, since either may remove it.
                if (ctrl->m_nFocus) {
                    ctrl->SetFocus(0);
                    if (!StillRegistered(id, ctrl)) return !m_bQuitting;
                    ctrl->OnFocus(0);
                    if (!StillRegistered(id, ctrl)) return !m_bQuitting;
                }
                if (ctrl->m_nType == TCTRL_SELECT && ctrl->m_nStatus != TSTATUS_NORMAL) ctrl->SetStatus(0);
                return !m_bQuitting;
            }
            // A passive control takes neither focus nor press, and the walk goes on to others
            // under the same point.
            if (ctrl->m_nType == TCTRL_PASSIVE) return true;
            // With the capture set, the button's release reaches this window even when it happens
            // outside it.
            SetCapture();
            m_setPressed.insert(id);
            ctrl->SetFocus(1);
            if (m_bQuitting || !StillRegistered(id, ctrl)) return !m_bQuitting;
            ctrl->OnFocus(1);
            if (m_bQuitting || !StillRegistered(id, ctrl)) return !m_bQuitting;
            ctrl->OnLButtonDown(flags, point);
            return !m_bQuitting;
        });
        if (gone) {
            Default();
            return;
        }
    }
    if (HasWindow()) {
        Invalidate(TRUE);
        Default();
    }
}

void TDialog::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bQuitting) {
        Default();
        return;
    }
    // Given up before the handlers run, so a click handler that opens another window does not do
    // so with the mouse captured.
    ReleaseCapture();
    {
        CSingleLock lock(&m_csCtrls, TRUE);
        ForEachCtrl([&](TCtrl* ctrl) {
            if (!ctrl->m_bVisible || !ctrl->m_bEnable || !ctrl->m_rcCtrl.PtInRect(point)) return true;
            const int id = ctrl->m_nCtrlId;
            ctrl->OnLButtonUp(flags, point);
            if (m_bQuitting) return false;
            // A click needs press and release on the same control. Pressed on A and released over
            // B, B gets OnLButtonUp but no click, and A has its status reset below.
            if (m_setPressed.count(id) && StillRegistered(id, ctrl)) {
                ctrl->OnLButtonClick(flags, point);
                m_setPressed.erase(id);
                if (m_bQuitting) return false;
            }
            return true;
        });
    }
    if (!m_bQuitting) {
        // Pressed, but released elsewhere.
        CSingleLock lock(&m_csCtrls, TRUE);
        for (int id : m_setPressed) {
            auto it = m_mapCtrls.find(id);
            // Looked up again by id, because a control may have been removed since the press.
            if (it != m_mapCtrls.end() && it->second->OwnerHasWindow()) it->second->SetStatus(0);
        }
        m_setPressed.clear();
        if (HasWindow()) Invalidate(FALSE);
    }
    if (HasWindow()) Default();
}

void TDialog::OnRButtonDown(UINT flags, CPoint point) {
    if (!m_bQuitting) {
        CSingleLock lock(&m_csCtrls, TRUE);
        ForEachCtrl([&](TCtrl* ctrl) {
            if (ctrl->m_bVisible && ctrl->m_bEnable && ctrl->m_rcCtrl.PtInRect(point))
                ctrl->OnRButtonDown(flags, point);
            // The control is not touched after its handler, so only the dialog's own state needs
            // checking. The walk goes on, and overlapping controls each get the call.
            return !m_bQuitting;
        });
    }
    if (HasWindow()) Default();
}

void TDialog::OnLButtonDblClk(UINT flags, CPoint point) {
    if (!m_bQuitting) {
        CSingleLock lock(&m_csCtrls, TRUE);
        ForEachCtrl([&](TCtrl* ctrl) {
            if (ctrl->m_bVisible && ctrl->m_bEnable && ctrl->m_rcCtrl.PtInRect(point))
                ctrl->OnLButtonDblClk(flags, point);
            return !m_bQuitting;
        });
    }
    if (HasWindow()) Default();
}

// ---- the scan ---------------------------------------------------------------------------------

bool TDialog::ResetScannedStatus(TCtrl* ctrl) {
    // A push control returns to normal from any other status, a latch control only from hover, so
    // a pressed latch stays pressed. Other types are left alone.
    if ((ctrl->m_nType == TCTRL_PUSH && ctrl->m_nStatus != TSTATUS_NORMAL) ||
        (ctrl->m_nType == TCTRL_LATCH && ctrl->m_nStatus == TSTATUS_HOVER)) {
        // Written straight to the field: the callers gather the changes and repaint once.
        ctrl->m_nStatus = TSTATUS_NORMAL;
        return true;
    }
    return false;
}

// Controls containing the spared point keep their status; null spares none. The caller holds
// m_csCtrls and repaints when the result is true.
bool TDialog::ResetNotedStatuses(const CPoint* spared) {
    bool changed = false;
    for (auto it = m_setStatused.begin(); it != m_setStatused.end();) {
        TCtrl* ctrl = *it;
        if (!StillRegistered(ctrl->m_nCtrlId, ctrl)) {
            it = m_setStatused.erase(it);  // noted again when registered
            continue;
        }
        if (!(spared && ctrl->m_rcCtrl.PtInRect(*spared)) && ResetScannedStatus(ctrl)) changed = true;
        // A control back at normal leaves the set until it is noted again. One that keeps its
        // status, such as a pressed latch, stays for the next scan.
        it = ctrl->m_nStatus == TSTATUS_NORMAL ? m_setStatused.erase(it) : std::next(it);
    }
    return changed;
}

bool TDialog::TippedAt(const CPoint& point) {
    // Clearing a tip does not take the control out of the set, hence the test for empty text.
    for (TCtrl* ctrl : m_setTipped)
        if (ctrl->m_rcCtrl.PtInRect(point) && ctrl->m_bVisible && ctrl->m_bEnable && !ctrl->m_strTips.IsEmpty() &&
            StillRegistered(ctrl->m_nCtrlId, ctrl))
            return true;
    return false;
}

// The scan visits the controls whose status it may reset and those with tips (noted as they
// change), not every registered control: the same resets and the same tips decision, at a cost
// that no longer grows with the number of controls a dialog holds.
void TDialog::ScanfCtrls() {
    // The timer is stopped for the length of the scan and set again at its end, so no second scan
    // starts while a hook runs its own message loop.
    QuitScanf();
    if (m_bQuitting || !HasWindow()) return;
    CDC* dc = GetWindowDC();
    if (!dc) {
        m_nScanTimer = SetTTimer(kScanMs, 0, 0);
        return;
    }
    ReleaseDC(dc);
    if (!IsWindowVisible()) {
        OnTTips(0, 0);
        // A hidden dialog goes on scanning, so the resets resume once it is visible again.
        if (!m_bQuitting && HasWindow()) m_nScanTimer = SetTTimer(kScanMs, 0, 0);
        return;
    }

    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    bool tipped = false;
    bool changed = false;
    if (window.PtInRect(cursor)) {
        // The cursor position is in screen coordinates, while the control rectangles are in client
        // coordinates.
        CPoint client = cursor;
        ScreenToClient(&client);
        {
            CSingleLock lock(&m_csCtrls, TRUE);
            tipped = TippedAt(client);
            // The control under the cursor is spared, as its hover is still true. With the cursor
            // outside the window no control is.
            changed = ResetNotedStatuses(&client);
        }
        // The hook is called whenever the cursor is over no control with a tip, even inside the
        // window.
        if (!tipped) OnTMouseLeave(0, 0);
    } else {
        {
            CSingleLock lock(&m_csCtrls, TRUE);
            changed = ResetNotedStatuses(nullptr);
        }
        OnTMouseLeave(0, 0);
    }
    // Returning here leaves the timer unset, which is how the scan ends for a closing dialog.
    if (m_bQuitting || !HasWindow()) return;
    if (!tipped) {
        CSingleLock lock(&m_csCtrls, TRUE);
        OnTTips(0, 0);
    }
    if (m_bQuitting || !HasWindow()) return;
    if (changed) Invalidate(TRUE);
    m_nScanTimer = SetTTimer(kScanMs, 0, 0);
}

// Resets at once, without looking at the cursor: no control is spared, and the scan timer is left
// as it was.
void TDialog::ScanfCtrlsDirect() {
    if (m_bQuitting || !HasWindow()) return;
    CDC* dc = GetWindowDC();
    if (!dc) return;
    ReleaseDC(dc);
    if (!IsWindowVisible()) {
        OnTTips(0, 0);
        return;
    }
    bool changed = false;
    {
        CSingleLock lock(&m_csCtrls, TRUE);
        changed = ResetNotedStatuses(nullptr);
    }
    OnTMouseLeave(0, 0);
    if (m_bQuitting || !HasWindow()) return;
    OnTTips(0, 0);
    if (m_bQuitting || !HasWindow()) return;
    if (changed) Invalidate(TRUE);
}

int TDialog::QuitScanf() {
    if (m_nScanTimer) KillTTimer(m_nScanTimer);
    // With the id cleared, a tick of the old timer that still arrives no longer matches in
    // OnTTimer.
    m_nScanTimer = 0;
    return 1;
}

// ---- window state -----------------------------------------------------------------------------


BOOL TDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void TDialog::OnClose() { CDialog::OnClose(); }

void TDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Parks the window and its shadow off the screen: with a full-screen area of 1920 by 1040 they
    // go to -1920, 2080. Returning early keeps the controls from being laid out for an empty
    // client area.
    if (type == SIZE_MINIMIZED) {
        const int x = -GetSystemMetrics(SM_CXFULLSCREEN);
        const int y = 2 * GetSystemMetrics(SM_CYFULLSCREEN);
        MoveWindow(x, y, 0, 0);
        if (ShadowWindow()) ShadowWindow()->MoveWindow(x, y, 0, 0);
        return;
    }
    if (m_tType.resize) InitEdgeRects();
    if (!m_bQuitting) {
        CSingleLock lock(&m_csCtrls, TRUE);
        ForEachCtrl([&](TCtrl* ctrl) {
            ctrl->OnParentSize(cx, cy);
            return !m_bQuitting;
        });
    }
    if (m_bQuitting || !HasWindow()) return;
    if (m_tType.round) ClipCorner(3);
    Invalidate(TRUE);
}

void TDialog::OnWindowPosChanged(WINDOWPOS* pos) {
    CDialog::OnWindowPosChanged(pos);
    // A minimised window keeps its rectangle here: the shadow stays where OnSize put it.
    if (m_tType.shadow && ShadowWindow() && !IsIconic()) {
        CRect rc;
        GetWindowRect(&rc);
        // A dialog of 400 by 300 at 100, 100 puts the shadow at 84, 84 with a size of 432 by 332.
        rc.InflateRect(kShadowOutset, kShadowOutset);
        ShadowWindow()->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

void TDialog::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // The shadow never takes the activation from its dialog.
    if (ShadowWindow()) ShadowWindow()->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

LRESULT TDialog::OnNotifyIcon(WPARAM, LPARAM lParam) {
    if (lParam == WM_LBUTTONDOWN && !IsIconic()) {
        // Minimised before it is hidden, because the next click on the icon reads IsIconic to
        // decide whether to hide or to restore.
        ShowWindow(SW_MINIMIZE);
        ShowWindow(SW_HIDE);
    } else if (lParam == WM_LBUTTONDOWN || lParam == WM_LBUTTONDBLCLK) {
        ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow();
    }
    return 0;
}

void TDialog::OnMinimize() {
    if (ShadowWindow()) ShadowWindow()->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

int TDialog::HideWnd() {
    // The shadow goes first, so it is not left on the screen without its dialog.
    if (ShadowWindow()) ShadowWindow()->ShowWindow(SW_HIDE);
    if (HasWindow()) ShowWindow(SW_HIDE);
    return 1;
}

// ---- the shadow window ------------------------------------------------------------------------

CWnd* TDialog::ShadowWindow() const { return m_pShadow && m_pShadow->GetSafeHwnd() ? m_pShadow : nullptr; }

int TDialog::CreateShadowDlg() {
    if (m_pShadow) return 1;
    HINSTANCE previous = AfxGetResourceHandle();
    // The shadow's template is loaded through the current resource handle, so the library's is set
    // until Create has run and the former one is put back on either outcome.
    AfxSetResourceHandle(LibraryInstance());
    m_pShadow = new TDlgShadow();
    m_pShadow->Advise(this);
    int topmost = 0;
    if (TGetInt("topmost", &topmost) && topmost == 1) m_pShadow->TSetInt("topmost", 1);
    tagTDLG_TYPE type = m_tType;
    m_pShadow->SetType(&type);
    m_pShadow->SetSizeBand(kShadowInset, kShadowInset, kShadowInset, kShadowInset);
    m_pShadow->SetPicture(m_szShadowBg);
    char theme[260] = {};
    if (!TGet("theme", theme, sizeof(theme))) theme[0] = '\0';
    m_pShadow->TSet("theme", theme);
    int independence = 0;
    // With independence set to 1 the shadow hangs on this dialog, otherwise on the dialog's own
    // parent.
    CWnd* parent = (TGetInt("independence", &independence) && independence == 1) ? this : GetParent();
    const BOOL made = m_pShadow->Create(IDD_VNR_SHADOW, parent);
    AfxSetResourceHandle(previous);
    if (!made) {
        // Without its window the dialog simply has no shadow.
        m_pShadow->Unadvise(this);
        delete m_pShadow;
        m_pShadow = nullptr;
        return 1;
    }
    // A dialog still hidden keeps its shadow hidden: OnShowWindow shows both together. A shadow
    // shown for a dialog that never shows stood alone on the screen (a compositor draws it).
    if (IsWindowVisible()) m_pShadow->ShowWindow(SW_SHOWNOACTIVATE);
    CRect rc;
    GetWindowRect(&rc);
    // The dialog gives up 18 on each side, so 400 by 300 becomes 364 by 264. OnWindowPosChanged
    // then fits the shadow 16 around that.
    rc.DeflateRect(kShadowInset, kShadowInset);
    // Naming the shadow as the window to follow places the dialog directly below it in the
    // z-order.
    SetWindowPos(m_pShadow, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE);
    return 1;
}

int TDialog::DestroyShadowDlg() {
    // Makes a second call harmless, as when both OnDestroy and a derived class ask for the
    // teardown.
    if (!m_pShadow) return 1;
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(LibraryInstance());
    // Unadvised first: nothing the shadow posted reaches a dialog that is going away.
    m_pShadow->Unadvise(this);
    // The window is destroyed while its object is still whole, so its last messages find their
    // handlers.
    if (m_pShadow->GetSafeHwnd()) m_pShadow->DestroyWindow();
    delete m_pShadow;
    m_pShadow = nullptr;
    AfxSetResourceHandle(previous);
    return 1;
}

// Changes only the shadow's place in the z-order; the flags keep its position, size and
// activation. ProInactive undoes it.
int TDialog::ProActive() {
    if (ShadowWindow())
        ShadowWindow()->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
}

int TDialog::ProInactive() {
    if (ShadowWindow())
        ShadowWindow()->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

// ---- teardown ---------------------------------------------------------------------------------

void TDialog::OnDestroy() {
    // Runs before the base handler, while the window still exists for the timer and the shadow to
    // be taken down.
    TEnterExit();
    CDialog::OnDestroy();
}

void TDialog::TEnterExit() {
    // Set first, so that a handler called while the timer and the shadow go already sees the
    // dialog as closing.
    m_bQuitting = 1;
    QuitScanf();
    DestroyShadowDlg();
    {
        // The paint lock is given up before the control lock is taken, so this method never holds
        // both.
        CSingleLock lock(&m_csPaint, TRUE);
        ReleasePaintObjects();
    }
    CSingleLock lock(&m_csCtrls, TRUE);
    // The controls themselves are not deleted. A ForEachCtrl walk that is under way finds no
    // further id and ends.
    m_mapCtrls.clear();
    m_mapShown.clear();
    m_setPressed.clear();
}

}  // namespace veneer

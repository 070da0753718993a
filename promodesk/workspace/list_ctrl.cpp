/*
 * Shows a scrolling report list built from three nested dialogs: a header strip on top, a viewport
 * under it, and one tall container that holds the rows and is moved up by the scroll position.
 * Rows lie in order from top to bottom, so painting, mouse handling and scrolling find theirs by
 * binary search. Adding or deleting rows queues a single relayout, which sizes the container,
 * corrects the scroll position and updates the bar. As the view moves, rows near it have their
 * cells made and rows far from it let them go. A row's event travels from container to viewport to
 * list as a serial number, and there becomes a row pointer again for the row's own observers.
 */
#include "promodesk/workspace/list_ctrl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/base/clock.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/wheel.h"
#include "veneer/part_picture.h"
#include "veneer/skin.h"
#include "veneer/veneer_app.h"
#include "platform/base/path_open.h"

namespace promodesk {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Value-initialised, so every field but child is zero. Both callers hand it to SetType before
// Create.
tagTDLG_TYPE ChildType() {
    tagTDLG_TYPE type{};
    type.child = 1;
    return type;
}

// Keeps at most 259 characters. strncpy writes no terminator when the source fills the count, so
// the last byte is set by hand. A null path is kept as an empty string.
void KeepPath(char (&out)[260], const char* path) {
    std::strncpy(out, path ? path : "", sizeof(out) - 1);
    out[sizeof(out) - 1] = '\0';
}

// The events that climb from the rows to the list. The viewport and the list both filter with this
// test, so a new event has to be added here or it stops at the first of them. TLM_RELAYOUT is left
// out because the viewport handles it itself.
bool IsListEvent(UINT message) {
    return message == TLM_BTNCLICK || message == TLM_ITEMDBLCLK || message == TLM_LINKCLICK ||
           message == TLM_CHECKCHANGE || message == TLM_SELCHANGE;
}

// The constructor of this global registers the templates during static initialisation, so no
// caller has to do it before creating the first list.
struct TemplatesAtLoad {
    TemplatesAtLoad() { RegisterListTemplates(); }
} g_templatesAtLoad;

}  // namespace

// Both templates share one 100 by 60 size, and the viewport's is a copy of the empty one with two
// scroll bars added. The bars end flush with the edges: 52 + 8 = 60 for the horizontal one, 89 +
// 11 = 100 for the vertical one. OnSize places them again in real pixels.
void RegisterListTemplates() {
    platform::ui::DialogTemplate empty;
    empty.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    empty.cx = 100;
    empty.cy = 60;
    platform::ui::RegisterDialogTemplate(IDD_LIST_EMPTY, empty);

    platform::ui::DialogTemplate viewport = empty;
    platform::ui::DialogItem horz;
    horz.id = IDC_LIST_HSCROLL;
    horz.className = "SCROLLBAR";
    horz.style = SBS_HORZ;
    horz.x = 0;
    horz.y = 52;
    horz.cx = 100;
    horz.cy = 8;
    platform::ui::DialogItem vert;
    vert.id = IDC_LIST_VSCROLL;
    vert.className = "SCROLLBAR";
    vert.style = SBS_VERT;
    vert.x = 89;
    vert.y = 0;
    vert.cx = 11;
    vert.cy = 60;
    viewport.items = {horz, vert};
    platform::ui::RegisterDialogTemplate(IDD_LIST_VIEWPORT, viewport);
}

// ---- TDlgListItem: the row container ----------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgListItem, veneer::TDialog)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_SETCURSOR()
    ON_WM_CTLCOLOR()
    ON_MESSAGE(kListRealiseAhead, OnRealiseAhead)
END_MESSAGE_MAP()

TDlgListItem::TDlgListItem() : veneer::TDialog(IDD_LIST_EMPTY, nullptr) {
    const std::string row = ThemeFolder() + "/market/list_ctrl_row_item_clicked.png";
    KeepPath(m_szRowImage, row.c_str());
}

// Harmless after OnDestroy has already run DestroyRows: the second pass finds every container
// empty.
TDlgListItem::~TDlgListItem() { DestroyRows(); }

// The tips window is created here and observed by this dialog, so OnDestroy has to undo both
// steps. The white brush lives as long as the window, because OnCtlColor hands out its handle
// again and again.
BOOL TDlgListItem::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(kWhite);
    m_brWhite.CreateSolidBrush(kWhite);
    m_pTips = std::make_unique<TDlgTips>(nullptr);
    m_pTips->Advise(this);
    char theme[256] = {};
    GetTheme(theme, sizeof(theme));
    m_pTips->CreateThemed(theme, this);
    // FALSE tells the dialog manager not to move the keyboard focus to a control of this dialog.
    return FALSE;
}

// Removes all rows in a fixed order: stop observing them, empty the control registries, destroy
// the rows, then drop the raw pointers that named them. Used for window teardown and for
// DeleteAllItems, so it has to leave the container ready to take new rows.
void TDlgListItem::DestroyRows() {
    // Last first, the order the observer table finds them in at once.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row) (*row)->Unadvise(this);
    {
        // Every control of this dialog belongs to a row. Unregistered first, each control's
        // destructor finds nothing left to look through: a thousand rows (some sixteen thousand
        // controls) go in one pass instead of one walk of the registry per control.
        CSingleLock lock(&m_csCtrls, TRUE);
        m_mapCtrls.clear();
        m_mapShown.clear();
        m_setPressed.clear();
    }
    // Last first too: each row's relay is the newest thing its page observers observe.
    while (!m_rows.empty()) m_rows.pop_back();
    // These two lists and m_pSelected hold plain pointers into m_rows. They are emptied together
    // with it, or the next scroll step would call into destroyed rows.
    m_rowsInView.clear();
    m_rowsMade.clear();
    m_bRowsChanged = true;
    m_pSelected = nullptr;
}

// The rows and the tips go first and the base class runs last, so they are taken down while this
// window still exists.
void TDlgListItem::OnDestroy() {
    DestroyRows();
    m_brWhite.DeleteObject();
    if (m_pTips) {
        m_pTips->Unadvise(this);
        if (m_pTips->GetSafeHwnd()) m_pTips->DestroyWindow();
        m_pTips.reset();
    }
    veneer::TDialog::OnDestroy();
}

// Composes the visible part in a memory picture and copies it to the screen in one step, which
// avoids flicker. An empty clip box, or a picture that can't be made, ends the paint with nothing
// drawn.
void TDlgListItem::OnPaint() {
    CPaintDC dc(this);
    // The paint is clipped to what the viewport shows of this (tall) window: only that part
    // is composed, in a picture the size of the part.
    CRect box;
    dc.GetClipBox(&box);
    if (box.IsRectEmpty()) return;
    // The memory DC and its bitmap are members reused from paint to paint, so the lock is held
    // until the copy to the screen is done.
    CSingleLock lock(&m_csPaint, TRUE);
    int pictureHeight = 0;
    if (!veneer::EnsurePartPicture(dc, m_dcMem, m_bmpMem, m_hOldBmp, box.Width(), box.Height(), &pictureHeight)) return;
    m_nLastPaintHeight = pictureHeight;
    ++m_nPaints;
    // Only the rows in the box are visited: a long list costs a paint no more than a short one.
    // The container has no pictures or overlays of its own, only its white and its rows; the
    // controls are drawn in the order the dialog draws them (by id).
    const int saved = m_dcMem.SaveDC();
    // Shifts the origin so that controls can draw at their container coordinates into a picture
    // only as big as the box. With a box from y 5000 to 5600, a row at 5040 lands at y 40 of a 600
    // pixel picture.
    m_dcMem.SetViewportOrg(-box.left, -box.top);
    m_dcMem.IntersectClipRect(&box);
    m_dcMem.FillSolidRect(&box, kWhite);
    // Finds the first row whose bottom lies below the top of the box. The loop then stops at the
    // first row that starts at or past the box's bottom.
    auto first = std::partition_point(m_rows.begin(), m_rows.end(),
                                      [&](const auto& row) { return row->GetRect().bottom <= box.top; });
    std::vector<veneer::TCtrl*> ctrls;
    for (auto it = first; it != m_rows.end() && (*it)->GetRect().top < box.bottom; ++it) {
        // Normally brought into view by the move that shows it; a row painted before that is
        // made (and its captions laid out) here.
        if (!(*it)->EditsInView() || (*it)->CaptionsReleased()) {
            (*it)->SetInView(true);
            // The row is noted as in view, once, so that a later ShowEditsIn knows to switch it
            // off when it scrolls away.
            if (std::find(m_rowsInView.begin(), m_rowsInView.end(), it->get()) == m_rowsInView.end())
                m_rowsInView.push_back(it->get());
        }
        (*it)->CollectCtrls(ctrls);
    }
    std::sort(ctrls.begin(), ctrls.end(),
              [](const veneer::TCtrl* a, const veneer::TCtrl* b) { return a->GetCtrlId() < b->GetCtrlId(); });
    for (veneer::TCtrl* ctrl : ctrls)
        if (ctrl->IsVisible()) ctrl->DrawCtrl(&m_dcMem);
    // Has to come before the copy: with the shifted origin still in force, source point 0, 0 would
    // no longer be the picture's top left corner.
    m_dcMem.RestoreDC(saved);
    dc.BitBlt(box.left, box.top, box.Width(), box.Height(), &m_dcMem, 0, 0, SRCCOPY);
}

BOOL TDlgListItem::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    // The rows are in order: the one under the cursor is found without visiting a thousand.
    auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                   [&](const auto& row) { return row->GetRect().bottom <= cursor.y; });
    if (it != m_rows.end() && (*it)->GetRect().PtInRect(cursor)) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        // TRUE ends the handling here, so the base class doesn't replace the hand with another
        // cursor.
        return TRUE;
    }
    return veneer::TDialog::OnSetCursor(wnd, hitTest, message);
}

// Gives edit and static controls black text on the container's white. Without the brush, that is
// before OnInitDialog or after OnDestroy, the base class decides.
HBRUSH TDlgListItem::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if ((ctlColor == CTLCOLOR_EDIT || ctlColor == CTLCOLOR_STATIC) && dc && m_brWhite.m_hObject) {
        dc->SetBkColor(kWhite);
        dc->SetTextColor(RGB(0, 0, 0));
        return static_cast<HBRUSH>(m_brWhite.m_hObject);
    }
    return veneer::TDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Only compares addresses and never reads through the pointer, so a control that is not a row
// simply gives null.
TListRow* TDlgListItem::RowOf(LONG_PTR ctrl) const {
    auto* c = reinterpret_cast<veneer::TCtrl*>(ctrl);
    for (const auto& row : m_rows)
        if (row.get() == c) return row.get();
    return nullptr;
}

// Takes the visible band in container coordinates and brings the rows' state in line with it. Rows
// that left are switched off before rows inside are switched on, then far rows are released and
// the making ahead is queued.
void TDlgListItem::ShowEditsIn(int top, int bottom) {
    // A wheel step visited every row (and every cell of it) before: a long list cost each step
    // in proportion to its length, not to the viewport's.
    auto first = std::partition_point(m_rows.begin(), m_rows.end(),
                                      [&](const auto& row) { return row->GetRect().bottom <= top; });
    std::vector<TListRow*> inView;
    for (auto it = first; it != m_rows.end() && (*it)->GetRect().top < bottom; ++it) inView.push_back(it->get());
    // After rows were added or removed, m_rowsInView can't be relied on to name every row that
    // needs switching, so one full pass is made. Otherwise only the rows of the previous step are
    // checked for having left.
    if (m_bRowsChanged) {
        for (const auto& row : m_rows) {
            const CRect rc = row->GetRect();
            row->SetInView(rc.bottom > top && rc.top < bottom);
        }
        m_bRowsChanged = false;
    } else {
        for (TListRow* row : m_rowsInView)
            if (std::find(inView.begin(), inView.end(), row) == inView.end()) row->SetInView(false);
    }
    for (TListRow* row : inView) row->SetInView(true);
    m_rowsInView = std::move(inView);
    m_nViewTop = top;
    m_nViewBottom = bottom;
    ReleaseFar(top, bottom);
    // At most one such message waits at a time. The flag is set only if the post succeeded, so a
    // failed post is tried again at the next move. Posting lets the scroll step finish first.
    if (!m_bAheadQueued && GetSafeHwnd()) m_bAheadQueued = PostMessage(kListRealiseAhead, 0, 0) != FALSE;
}

// Works from the band stored by the latest ShowEditsIn, so several quick moves lead to work around
// the final position only. The flag is cleared first so that a later move can queue the next
// round.
LRESULT TDlgListItem::OnRealiseAhead(WPARAM, LPARAM) {
    m_bAheadQueued = false;
    RealiseNear(m_nViewTop, m_nViewBottom, kListCellsAheadPerMove);
    return 0;
}

// Makes cells for rows up to one page outside the band. For a band of 1000 to 1300 the page is
// 300, so rows starting before 1600 and rows ending after 700 qualify. The budget is the amount of
// work RealiseSome may report in total; zero or less means no limit. Nothing happens without rows
// or a window.
void TDlgListItem::RealiseNear(int top, int bottom, int budget) {
    if (m_rows.empty() || !GetSafeHwnd()) return;
    const int page = std::max(bottom - top, kListRowHeight);
    // Below the band and above it, alternately, nearest first.
    auto below = std::partition_point(m_rows.begin(), m_rows.end(),
                                      [&](const auto& row) { return row->GetRect().top < bottom; });
    // Points at the first row not wholly above the band. The loop steps back from it before use,
    // so it visits only rows above the band.
    auto above = std::partition_point(m_rows.begin(), m_rows.end(),
                                      [&](const auto& row) { return row->GetRect().bottom <= top; });
    int left = budget > 0 ? budget : INT_MAX;
    // Passes on what is left of the budget, subtracts what the row used, and answers whether
    // anything remains.
    auto makeSome = [&](TListRow& row) {
        left -= row.RealiseSome(left);
        return left > 0;
    };
    while (left > 0) {
        const bool down = below != m_rows.end() && (*below)->GetRect().top < bottom + page;
        const bool up = above != m_rows.begin() && (*std::prev(above))->GetRect().bottom > top - page;
        if (!down && !up) break;
        if (down && !makeSome(**below++)) break;
        if (up && !makeSome(**--above)) break;
    }
}

// For a band of 1000 to 1300 the limits are 400 and 1900, while RealiseNear reaches only 700 and
// 1600. A row touching the wider range stays. A row for which Release returns false stays in
// m_rowsMade and is tried again on a later move.
void TDlgListItem::ReleaseFar(int top, int bottom) {
    // Twice the band the rows are made ahead in (RealiseNear), so a row let go is not made
    // again by the next step's making ahead.
    const int page = std::max(bottom - top, kListRowHeight);
    const int lo = top - 2 * page, hi = bottom + 2 * page;
    std::erase_if(m_rowsMade, [&](TListRow* row) {
        const CRect rc = row->GetRect();
        if (rc.bottom > lo && rc.top < hi) return false;
        return row->Release();
    });
}

// Keys that move the selection are consumed here. For mouse messages the row under the pointer is
// realised before the base class sees the message, so that its cells exist when the click or move
// is dispatched.
LRESULT TDlgListItem::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        if (SelectByKey(static_cast<UINT>(wParam))) return 0;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        // The casts to short keep the sign: coordinates can be negative when the mouse is captured
        // and dragged above or left of the window.
        const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                       [&](const auto& row) { return row->GetRect().bottom <= point.y; });
        if (it != m_rows.end() && (*it)->GetRect().PtInRect(point)) (*it)->Realise();
        break;
    }
    default:
        break;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

// Serials come from a counter in AddItem that only goes up, so a queued event for a deleted row
// finds nothing here, even if a new row occupies the same address.
TListRow* TDlgListItem::RowOfSerial(uint64_t serial) const {
    for (const auto& row : m_rows)
        if (row->Serial() == serial) return row.get();
    return nullptr;
}

// Clears the old row before setting the new one, so that at most one row is shown as selected.
// Null just clears the selection. No event is posted here; callers that want one post
// TLM_SELCHANGE themselves.
void TDlgListItem::Select(TListRow* row) {
    if (m_pSelected) m_pSelected->SetSelected(false);
    m_pSelected = row;
    if (row) row->SetSelected(true);
}

int TDlgListItem::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    const int result = veneer::TDialog::OnTTimer(timerId, value1, value2);
    // Runs after the base class's timer work, which may have changed the row's status, and puts
    // the selected look back if it is gone.
    if (m_pSelected && m_pSelected->GetStatus() != veneer::TSTATUS_PRESSED) m_pSelected->SetSelected(true);
    return result;
}

// Moves the selection and returns true when the key was one of its own, even if the selection was
// already at the end and stayed there. An empty list, or Ctrl or Alt held down, leaves the key to
// the caller.
bool TDlgListItem::SelectByKey(UINT key) {
    const int n = static_cast<int>(m_rows.size());
    if (n == 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
    auto* viewport = dynamic_cast<TDlgClipChildPnl*>(GetParent());
    // One row less than a page, so that a row of the old page stays visible as a point of
    // reference, but never less than one row.
    const int page = viewport ? std::max(1, viewport->RowsPerPage() - 1) : 1;
    // Without a selection the start is -1: Down gives 0, Up gives -2 and is clamped to 0. Page
    // Down starts from 0 instead, so with a page of 9 it selects row 9, if there are that many.
    const int at = m_pSelected ? m_pSelected->GetIndex() : -1;
    int to = at;
    switch (key) {
    case VK_UP: to = at - 1; break;
    case VK_DOWN: to = at + 1; break;
    case VK_PRIOR: to = at - page; break;
    case VK_NEXT: to = std::max(at, 0) + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    default: return false;
    }
    to = std::clamp(to, 0, n - 1);
    TListRow* row = m_rows[static_cast<size_t>(to)].get();
    if (row != m_pSelected) {
        Select(row);
        PostMsg(TLM_SELCHANGE, 0, static_cast<LPARAM>(row->Serial()));
    }
    if (viewport) viewport->ScrollIntoView(row->GetRect().top, row->GetRect().bottom);
    return true;
}

// Takes the keyboard on a press, so that the arrow keys reach WindowProc afterwards.
int TDlgListItem::OnTDlgLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    return veneer::TDialog::OnTDlgLButtonDown(flags, point);
}

// Here wParam is a pointer to the click point and lParam the pressed control. A press on the row
// outside its cells selects it and posts TLM_SELCHANGE; pressing the selected row again does
// neither.
int TDlgListItem::OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) {
    TListRow* row = RowOf(lParam);
    const auto* point = reinterpret_cast<const CPoint*>(wParam);
    if (row && point && row != m_pSelected && !row->HitTestCells(*point)) {
        Select(row);
        PostMsg(TLM_SELCHANGE, 0, static_cast<LPARAM>(row->Serial()));
    } else if (row && row != m_pSelected) {
        // A press inside a cell leaves the selection where it was.
        row->SetStatus(veneer::TSTATUS_NORMAL);
    }
    return 1;
}

// Selects the row without posting TLM_SELCHANGE.
int TDlgListItem::OnTRButtonDown(UINT_PTR, LONG_PTR lParam) {
    TListRow* row = RowOf(lParam);
    if (row && row != m_pSelected) Select(row);
    return 1;
}

int TDlgListItem::OnTLButtonDblClk(UINT_PTR, LONG_PTR lParam) {
    if (TListRow* row = RowOf(lParam)) PostMsg(TLM_ITEMDBLCLK, 0, static_cast<LPARAM>(row->Serial()));
    return 1;
}

// Any show value other than 5, or a null control, hides the tip. Otherwise the tip appears 4
// pixels below the control, starting at its horizontal middle.
int TDlgListItem::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!m_pTips || !m_pTips->GetSafeHwnd()) return 1;
    if (show != 5 || !ctrl) {
        m_pTips->ShowWindow(SW_HIDE);
        return 1;
    }
    const auto* c = reinterpret_cast<const veneer::TCtrl*>(ctrl);
    m_pTips->SetTips(c->Tips());
    CRect place = c->GetRect();
    ClientToScreen(&place);
    CRect tips;
    m_pTips->GetWindowRect(&tips);
    int left = place.left + place.Width() / 2;
    const int screenRight = ::GetSystemMetrics(SM_CXSCREEN);
    // Keeps the tip on the screen: with a width of 1920, a 200 pixel tip due at 1800 is moved to
    // 1720.
    if (left + tips.Width() > screenRight) left = screenRight - tips.Width();
    m_pTips->SetWindowPos(nullptr, left, place.bottom + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pTips->ShowWindow(SW_SHOWNOACTIVATE);
    return 1;
}

int TDlgListItem::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    if (message != TLM_BTNCLICK && message != TLM_LINKCLICK && message != TLM_CHECKCHANGE) return 1;
    // corekit delivers nothing from a row that went, so the sender is a live row here; from
    // now on the row travels as its serial number.
    for (const auto& row : m_rows) {
        // Both sides are compared as TObject pointers, because a row's address may differ from
        // that of its TObject base.
        if (static_cast<corekit::TObject*>(row.get()) != sender) continue;
        PostMsg(message, wParam, static_cast<LPARAM>(row->Serial()));
        break;
    }
    return 1;
}

// ---- TDlgClipChildPnl: the viewport -----------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgClipChildPnl, veneer::TDialog)
    ON_WM_DESTROY()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_MESSAGE(TLM_RELAYOUT, OnRelayout)
END_MESSAGE_MAP()

TDlgClipChildPnl::TDlgClipChildPnl() : veneer::TDialog(IDD_LIST_VIEWPORT, nullptr) {}

TDlgClipChildPnl::~TDlgClipChildPnl() = default;

void TDlgClipChildPnl::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST_VSCROLL, m_sbVert);
    DDX_Control(dx, IDC_LIST_HSCROLL, m_sbHorz);
}

// Observing the container and setting its child type both come before Create, so that the window
// is made as a child and its first messages are already heard.
BOOL TDlgClipChildPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(kWhite);
    m_items.Advise(this);
    tagTDLG_TYPE type = ChildType();
    m_items.SetType(&type);
    if (m_items.Create(IDD_LIST_EMPTY, this)) {
        CRect client;
        GetClientRect(&client);
        m_items.MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
        m_items.ShowWindow(SW_SHOW);
    }
    return FALSE;
}

// The container is a member, not a heap object, so it is only unobserved and its window destroyed
// here; the object itself goes with the viewport.
void TDlgClipChildPnl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    m_items.Unadvise(this);
    if (m_items.GetSafeHwnd()) m_items.DestroyWindow();
}

// Each bar keeps its own thickness and is stretched along its edge. The handle checks matter
// because a size message can arrive before DoDataExchange has attached the bars.
void TDlgClipChildPnl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (m_sbVert.GetSafeHwnd()) {
        CRect bar;
        m_sbVert.GetWindowRect(&bar);
        m_sbVert.MoveWindow(cx - bar.Width(), 0, bar.Width(), cy, TRUE);
    }
    if (m_sbHorz.GetSafeHwnd()) {
        CRect bar;
        m_sbHorz.GetWindowRect(&bar);
        m_sbHorz.MoveWindow(0, cy - bar.Height(), cx, bar.Height(), TRUE);
    }
}

// Relayout requests end here and are queued; list events go up unchanged, still carrying the
// serial.
int TDlgClipChildPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    if (message == TLM_RELAYOUT) {
        QueueRelayout();
    } else if (IsListEvent(message)) {
        PostMsg(message, wParam, lParam);
    }
    return 1;
}

// Folds any number of requests into one posted message: adding a thousand rows in a loop costs one
// relayout. The flag follows the result of the post, so a failed one doesn't block later requests.
void TDlgClipChildPnl::QueueRelayout() {
    if (GetSafeHwnd() && !m_bRelayoutQueued) m_bRelayoutQueued = PostMessage(TLM_RELAYOUT, 0, 0) != FALSE;
}

// Moves the container up by d pixels, down if d is negative. The move is relative, so callers pass
// the difference between the wanted and the current position. Drawing is suppressed during the
// move and the whole viewport is invalidated once afterwards.
void TDlgClipChildPnl::MoveContent(int d) {
    if (!m_items.GetSafeHwnd()) return;
    CRect rc;
    m_items.GetWindowRect(&rc);
    ScreenToClient(&rc);
    m_items.SetWindowPos(nullptr, rc.left, rc.top - d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    ShowEditsInView();
    // The rows are painted by the container: it is invalidated with the viewport.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Turns the container's position into the band it shows: at y -500 in a viewport 300 high, rows
// between 500 and 800 are in view.
void TDlgClipChildPnl::ShowEditsInView() {
    if (!m_items.GetSafeHwnd()) return;
    CRect rc;
    m_items.GetWindowRect(&rc);
    ScreenToClient(&rc);
    CRect client;
    GetClientRect(&client);
    m_items.ShowEditsIn(-rc.top, -rc.top + client.Height());
}

// Records p as the applied position and sets the bar to match. It doesn't move the container
// vertically, so callers place it with MoveContent first.
void TDlgClipChildPnl::UpdateScrollBar(int p) {
    const int content = m_items.ContentHeight();
    CRect client;
    GetClientRect(&client);
    m_nPage = client.Height();
    m_nApplied = p;
    if (m_sbVert.GetSafeHwnd()) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // With a page set, a scroll bar's last position is nMax - nPage + 1. Content of 1000 and a
        // page of 300 give nMax 999 and a last position of 700, exactly content minus page.
        info.nMax = std::max(content - 1, 0);
        info.nPage = static_cast<UINT>(std::max(m_nPage, 0));
        info.nPos = p;
        m_sbVert.SetScrollInfo(&info, TRUE);
    }
    int width = client.Width();
    // The container gives up the bar's width only while the bar is shown; otherwise it takes the
    // full width of the viewport.
    if (m_nPage < content - 1) {
        if (m_sbVert.GetSafeHwnd()) {
            m_sbVert.ShowWindow(SW_SHOW);
            CRect bar;
            m_sbVert.GetWindowRect(&bar);
            width -= bar.Width();
        }
    } else if (m_sbVert.GetSafeHwnd()) {
        m_sbVert.ShowWindow(SW_HIDE);
    }
    if (m_items.GetSafeHwnd()) {
        CRect rc;
        m_items.GetWindowRect(&rc);
        m_items.SetWindowPos(nullptr, 0, 0, width, rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowEditsInView();
    InvalidateRect(nullptr, FALSE);
}

// Clears the flag first, so that a change made from now on queues a new pass. The container goes
// back to the top with its new height, and is then moved down to the corrected position as if from
// zero.
LRESULT TDlgClipChildPnl::OnRelayout(WPARAM, LPARAM) {
    m_bRelayoutQueued = false;
    if (!m_items.GetSafeHwnd()) return 0;
    const int content = m_items.ContentHeight();
    CRect rc;
    m_items.GetWindowRect(&rc);
    m_items.MoveWindow(0, 0, rc.Width(), content, TRUE);
    int page = 0;
    if (m_sbVert.GetSafeHwnd()) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_PAGE;
        if (m_sbVert.GetScrollInfo(&info, SIF_PAGE)) page = static_cast<int>(info.nPage);
    }
    // Keeps the old position where the content still allows it. With a page of 300 and an old
    // position of 750, content shrunk to 1000 gives 700, and content of 300 or less gives 0.
    int p = m_nApplied;
    if (page >= content) p = 0;
    else if (content < page + p + 1) p = content - page;
    MoveContent(p);
    UpdateScrollBar(p);
    // Not a wheel step: the rows around the viewport are all made now, ahead of the scroll.
    CRect view;
    m_items.GetWindowRect(&view);
    ScreenToClient(&view);
    CRect client;
    GetClientRect(&client);
    m_items.RealiseNear(-view.top, -view.top + client.Height(), 0);
    return 0;
}

// Passing the container's own top to MoveContent brings it back to exactly 0, wherever it was. The
// last request becomes -1, which no real position equals, so the next scroll request isn't taken
// for a repeat.
void TDlgClipChildPnl::ResetScroll() {
    if (m_items.GetSafeHwnd()) {
        CRect rc;
        m_items.GetWindowRect(&rc);
        ScreenToClient(&rc);
        MoveContent(rc.top);
    }
    m_nApplied = 0;
    m_nLastRequested = -1;
    UpdateScrollBar(0);
}

// Moves the bar at once, but the content possibly later. With throttling on, moves that follow
// each other within kListThumbThrottleMs are skipped, except at either end of the range, which is
// always applied. m_nApplied remembers where the content really is, so the next move covers the
// skipped distance too.
void TDlgClipChildPnl::ApplyRequest(int q, bool throttled) {
    if (!m_sbVert.GetSafeHwnd()) return;
    m_sbVert.SetScrollPos(q, TRUE);
    // Read back because the bar limits the position to its range: a request for 760 with a last
    // position of 700 gives 700.
    const int n = m_sbVert.GetScrollPos();
    int minPos = 0, maxPos = 0;
    m_sbVert.GetScrollRange(&minPos, &maxPos);
    const int bottom = m_sbVert.GetScrollLimit();
    const DWORD now = ::GetTickCount();
    if (!throttled || !m_bMoved || now - m_tLastMove > kListThumbThrottleMs || n == minPos || n == bottom) {
        MoveContent(n - m_nApplied);
        m_nApplied = n;
        m_tLastMove = now;
        m_bMoved = true;
    }
    // The bar's own requests leave the keyboard with the viewport; a wheel notch or a key leaves
    // it where it was (on the rows, which take the next key).
    if (throttled) {
        m_sbVert.SetFocus();
        SetFocus();
    }
}

LRESULT TDlgClipChildPnl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The keyboard left here by the scroll bar moves the rows' selection as on the rows.
    if (message == WM_KEYDOWN && m_items.GetSafeHwnd() && m_items.SelectByKey(static_cast<UINT>(wParam))) return 0;
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

// Computes the position a scroll code asks for, without limiting it to the range; ApplyRequest
// relies on the bar for that. An unknown code returns false with the current position as target.
bool ScrollTarget(CScrollBar& bar, UINT code, UINT pos, int line, int page, int* target) {
    int q = bar.GetScrollPos();
    switch (code) {
        case SB_LINEUP: q -= line; break;
        case SB_LINEDOWN: q += line; break;
        case SB_PAGEUP: q -= page; break;
        case SB_PAGEDOWN: q += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            q = static_cast<int>(pos);
            SCROLLINFO info{};
            info.cbSize = sizeof(info);
            // The scroll message carries only 16 bits of position. For content taller than that,
            // the full value is taken from the bar's own track position.
            if (bar.GetScrollInfo(&info, SIF_RANGE | SIF_TRACKPOS) && info.nMax > 0xFFFF) q = info.nTrackPos;
            break;
        }
        default: *target = q; return false;
    }
    *target = q;
    return true;
}

void TDlgClipChildPnl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (m_sbVert.GetSafeHwnd()) {
        int q = 0;
        ScrollTarget(m_sbVert, code, pos, kListLineStep, m_nPage, &q);
        const bool line = code == SB_LINEUP || code == SB_LINEDOWN;
        // While the thumb is held the same position can be reported repeatedly, and those repeats
        // are dropped. Line steps always pass.
        if (line || q != m_nLastRequested) {
            m_nLastRequested = q;
            ApplyRequest(q);
        }
    }
    veneer::TDialog::OnVScroll(code, pos, bar);
}

BOOL TDlgClipChildPnl::OnMouseWheel(UINT flags, short delta, CPoint point) {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    // Goes by the real cursor position rather than the message's point, and scrolls only while the
    // cursor is over the viewport. The base class gets the message either way.
    if (delta != 0 && window.PtInRect(cursor) && m_sbVert.GetSafeHwnd()) {
        // Rows at a time, as many a notch as the desktop's lists move.
        const int q = m_sbVert.GetScrollPos() + platform::ui::WheelLines(delta) * kListRowHeight;
        m_nLastRequested = q;
        ApplyRequest(q, false);
    }
    return veneer::TDialog::OnMouseWheel(flags, delta, point);
}

// Moves just far enough to show the span. With a page of 300 at position 0, a row from 320 to 360
// needs 60. The top is checked last, so a span taller than the page shows its beginning. A span
// already in view causes no scrolling.
void TDlgClipChildPnl::ScrollIntoView(int top, int bottom) {
    if (!m_sbVert.GetSafeHwnd()) return;
    int q = m_nApplied;
    if (bottom > q + m_nPage) q = bottom - m_nPage;
    if (top < q) q = top;
    if (q == m_nApplied) return;
    m_nLastRequested = q;
    ApplyRequest(q, false);
}

// ---- TListCtrl --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TListCtrl, veneer::TDialog)
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

TListCtrl::TListCtrl() : veneer::TDialog(IDD_LIST_EMPTY, nullptr) {}

TListCtrl::~TListCtrl() = default;

// Registers the observer with the list and with the relays of existing rows. Rows without a relay
// are passed over; they hold the address of m_observers from AddItem. The search keeps an observer
// from entering the list twice.
int TListCtrl::Advise(corekit::TObject* observer) {
    const int result = corekit::TObject::Advise(observer);
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
        if (TDlgListItem* items = Items())
            for (const auto& row : items->Rows())
                if (row->HasRelay()) row->Relay().Advise(observer);
    }
    return result;
}

// The reverse of Advise. The observer leaves m_observers as well as the relays, so that rows don't
// pick it up from there later.
int TListCtrl::Unadvise(corekit::TObject* observer) {
    std::erase(m_observers, observer);
    if (TDlgListItem* items = Items())
        for (const auto& row : items->Rows())
            if (row->HasRelay()) row->Relay().Unadvise(observer);
    return corekit::TObject::Unadvise(observer);
}

BOOL TListCtrl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(kWhite);
    m_pViewport = std::make_unique<TDlgClipChildPnl>();
    m_pViewport->Advise(this);
    tagTDLG_TYPE type = ChildType();
    m_pViewport->SetType(&type);
    if (m_pViewport->Create(IDD_LIST_VIEWPORT, this)) {
        CRect client;
        GetClientRect(&client);
        // The viewport starts below the header strip, so its height is the client height less
        // kListHeaderHeight. OnSize keeps the same split.
        m_pViewport->MoveWindow(0, kListHeaderHeight, client.Width(), client.Height() - kListHeaderHeight, TRUE);
        m_pViewport->ShowWindow(SW_SHOW);
    }
    return FALSE;
}

// After the reset Items() returns null, which makes the row methods below return their empty
// result instead of touching a destroyed container. The header cells are unobserved before they
// are freed.
void TListCtrl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    if (m_pViewport) {
        if (m_pViewport->GetSafeHwnd()) m_pViewport->DestroyWindow();
        m_pViewport->Unadvise(this);
        m_pViewport.reset();
    }
    for (auto& cell : m_headers) cell->Unadvise(this);
    m_headers.clear();
}

void TListCtrl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (m_pViewport && m_pViewport->GetSafeHwnd()) {
        m_pViewport->MoveWindow(0, kListHeaderHeight, cx, cy - kListHeaderHeight, TRUE);
        m_pViewport->ShowWindow(SW_SHOW);
    }
}

int TListCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    if (!IsListEvent(message)) return 1;
    // The last hop: a row deleted (or replaced at its address) since the event began is not
    // one of ours any more, and its event is dropped.
    TDlgListItem* items = Items();
    TListRow* row = items ? items->RowOfSerial(static_cast<uint64_t>(lParam)) : nullptr;
    // From here on lParam is the row pointer itself, and the message goes to the observers of that
    // one row's relay.
    if (row) row->Relay().PostMsg(message, wParam, reinterpret_cast<LPARAM>(row));
    return 1;
}

TDlgListItem* TListCtrl::Items() const { return m_pViewport ? &m_pViewport->Items() : nullptr; }

bool TListCtrl::ItemsLive() const { return m_pViewport != nullptr; }

veneer::TCtrl* TListCtrl::HeaderCell(int col) const {
    return col >= 0 && col < static_cast<int>(m_headers.size()) ? m_headers[static_cast<size_t>(col)].get() : nullptr;
}

// A negative index adds nothing and returns 0. Widths below kListMinColumn are raised to it. An
// align of 2 or 3 is kept and anything else is stored as 1.
int TListCtrl::InsertColumn(int index, const char* caption, int width, int align) {
    if (index < 0) return 0;
    m_aligns.push_back(align == 2 ? 2 : align == 3 ? 3 : 1);
    const int code = m_aligns.back();
    auto cell = std::make_unique<veneer::TCtrl>();
    cell->Advise(this);
    cell->Create(CRect(0, 0, std::max(width, kListMinColumn), kListHeaderHeight), this, veneer::TCTRL_PASSIVE);
    if (m_szHeaderImage[0])
        for (int slot : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
            cell->SetImage(m_szHeaderImage, slot, 0);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, code == 2 ? 1 : code == 3 ? 2 : 0, 3};
    cell->SetText(caption ? caption : "", &font, &format);

    const int columns = static_cast<int>(m_headers.size());
    if (index > columns) {
        m_headers.push_back(std::move(cell));
        LayoutHeader();
        return 1;
    }
    m_headers.insert(m_headers.begin() + index, std::move(cell));
    TDlgListItem* items = Items();
    const bool live = items && items->GetSafeHwnd();
    // Existing rows need the new cell before LayoutHeader runs, because that call hands them a
    // width list which already counts the new column.
    if (live)
        for (const auto& row : items->Rows()) row->InsertCell(index);
    LayoutHeader();
    if (items) {
        items->m_aligns = m_aligns;
        if (live)
            for (const auto& row : items->Rows()) row->SetCellAlignments(m_aligns);
    }
    return 1;
}

// Places the header cells from left to right and derives m_widths from them, which rows use for
// their own cells. Cells 100 and 80 wide with a gap g start at 0 and 100 + g, and the row width
// becomes 180 + 2g, a gap after the last cell included. The container and its rows follow only
// once their window exists.
void TListCtrl::LayoutHeader() {
    int x = 0;
    m_widths.clear();
    for (auto& cell : m_headers) {
        const CRect rc = cell->GetRect();
        const int w = rc.Width();
        cell->Clip(CRect(x, rc.top, x + w, rc.bottom));
        cell->ResetRect();
        CString caption;
        cell->GetText(caption);
        cell->SetText(caption, nullptr, nullptr);
        m_widths.push_back(w);
        x += w + kListCellGap;
    }
    TDlgListItem* items = Items();
    if (items && items->GetSafeHwnd()) {
        CRect rc;
        items->GetWindowRect(&rc);
        items->SetWindowPos(nullptr, 0, 0, x, rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (const auto& row : items->Rows()) row->LayoutCells(m_widths, x);
        items->m_nRowWidth = x;
    }
}

// Besides changing the present header cells, it keeps the path for columns inserted later. Returns
// the number of cells changed.
int TListCtrl::SetHeaderBkImage(const char* path) {
    KeepPath(m_szHeaderImage, path);
    for (auto& cell : m_headers)
        for (int slot : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED}) cell->SetImage(path, slot, 0);
    return static_cast<int>(m_headers.size());
}

// Appends a row at the bottom and returns a pointer that the list goes on owning; it is valid
// until the row is deleted. Returns null before the viewport exists or after it is gone.
TListRow* TListCtrl::AddItem() {
    TDlgListItem* items = Items();
    if (!items) return nullptr;
    auto owned = std::make_unique<TListRow>();
    TListRow* row = owned.get();
    row->Advise(items);
    row->SetColumnWidths(m_widths);
    // Read before the row joins m_rows, so it is the bottom edge of the existing rows. This keeps
    // the rows in the order the binary searches rely on.
    const int top = items->ContentHeight();
    const int made = row->Create(CRect(0, top, items->m_nRowWidth, top + kListRowHeight), items, veneer::TCTRL_PUSH);
    row->SetImage(items->m_szRowImage, veneer::TIMG_HOVER, 0);
    row->SetImage(items->m_szRowImage, veneer::TIMG_CLICKED, 0);
    row->SetIndex(static_cast<int>(items->m_rows.size()));
    row->SetSerial(items->m_nNextSerial++);
    // When the row reports that its cells were made, it enters the list ReleaseFar goes through.
    // The pointer is plain, so deleting the row has to take it out again.
    row->OnMade([items](TListRow* made) { items->m_rowsMade.push_back(made); });
    row->SetObservers(&m_observers);
    items->m_rows.push_back(std::move(owned));
    items->m_bRowsChanged = true;
    // Straight to the viewport's one queued relayout: a notification for each row added kept
    // a delivery record for each until the page's work was done.
    m_pViewport->QueueRelayout();
    return made ? row : nullptr;
}

// Forgets the row wherever a plain pointer to it is held, before erase destroys it. Returns 0
// without a viewport and TLR_ROW_RANGE for an index outside the list.
int TListCtrl::DeleteItem(int item) {
    TDlgListItem* items = Items();
    if (!items) return 0;
    const int count = static_cast<int>(items->m_rows.size());
    if (item < 0 || item >= count) return TLR_ROW_RANGE;
    TListRow* row = items->m_rows[static_cast<size_t>(item)].get();
    if (items->m_pSelected == row) items->m_pSelected = nullptr;
    row->Unadvise(items);
    std::erase(items->m_rowsInView, row);
    std::erase(items->m_rowsMade, row);
    items->m_rows.erase(items->m_rows.begin() + item);
    items->m_bRowsChanged = true;
    // Closes the gap: when row 2 goes, the former row 5 becomes index 4 and moves to 4 *
    // kListRowHeight. Positions have to be right at once, since a paint or mouse message may
    // search the rows before the queued relayout runs.
    for (size_t i = 0; i < items->m_rows.size(); ++i) {
        TListRow* r = items->m_rows[i].get();
        const int top = static_cast<int>(i) * kListRowHeight;
        CRect rc = r->GetRect();
        r->Clip(CRect(rc.left, top, rc.right, top + kListRowHeight));
        r->Relayout();
        r->SetIndex(static_cast<int>(i));
    }
    m_pViewport->QueueRelayout();
    if (items->GetSafeHwnd()) items->Invalidate(TRUE);
    return TLR_OK;
}

// Unlike DeleteItem, it resets the scroll position straight away instead of queuing a relayout.
// Returns the number of rows removed.
int TListCtrl::DeleteAllItems() {
    TDlgListItem* items = Items();
    if (!items) return 0;
    const int count = static_cast<int>(items->m_rows.size());
    items->DestroyRows();
    m_pViewport->ResetScroll();
    return count;
}

int TListCtrl::GetItemCount() const {
    TDlgListItem* items = Items();
    return items ? static_cast<int>(items->m_rows.size()) : 0;
}

TListRow* TListCtrl::GetItem(int item) const {
    TDlgListItem* items = Items();
    if (!items || item < 0 || item >= static_cast<int>(items->m_rows.size())) return nullptr;
    return items->m_rows[static_cast<size_t>(item)].get();
}

// Returns 0 when the list has no viewport, TLR_BAD_COLUMN or TLR_BAD_ROW for a wrong index,
// otherwise the row's own result. The alignment comes from the column, so callers don't pass it.
int TListCtrl::SetItemText(int item, int col, const char* text, BOOL grey) {
    if (!Items()) return 0;
    if (col < 0 || col >= static_cast<int>(m_aligns.size())) return TLR_BAD_COLUMN;
    TListRow* row = GetItem(item);
    if (!row) return TLR_BAD_ROW;
    return row->SetCellText(col, text, m_aligns[static_cast<size_t>(col)], grey);
}

// Reports a missing row as -1 and a missing cell as -2, not with the TLR codes the setters use.
int TListCtrl::GetItemText(int item, int col, CString& text) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    if (!row) return -1;
    if (!row->Cell(col)) return -2;
    return row->GetCellText(col, text);
}

int TListCtrl::SetItemIcon(int item, int col, const char* path) {
    if (!Items()) return 0;
    if (col < 0 || col > static_cast<int>(m_aligns.size())) return TLR_BAD_COLUMN;
    TListRow* row = GetItem(item);
    return row ? row->SetCellIcon(col, path) : TLR_BAD_ROW;
}

int TListCtrl::SetItemLabel(int item, int col, const tagTLIST_LABEL* label) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->SetCellLabel(col, label) : -1;
}

int TListCtrl::SetItemCheck(int item, int col, const tagTLIST_CHECK* check) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->SetCellCheck(col, check) : -1;
}

int TListCtrl::SetItemChecked(int item, int col, int state) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->SetCellChecked(col, state) : TLR_BAD_ROW;
}

int TListCtrl::AddItemImageButton(int item, int col, const tagTLIST_BUTTON* button) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->AddCellImageButton(col, button) : TLR_BAD_ROW;
}

int TListCtrl::AddItemTextButton(int item, int col, const tagTLIST_BUTTON* button) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->AddCellTextButton(col, button) : TLR_BAD_ROW;
}

// The buffer is emptied first, so the caller finds an empty string if the row doesn't exist. Any
// result of the cell other than 1 is returned as 0.
int TListCtrl::GetItemButtonData(int item, int col, int button, char* buffer) {
    if (buffer) buffer[0] = '\0';
    TListRow* row = GetItem(item);
    if (!row) return 0;
    return row->GetCellButtonData(col, button, buffer) == 1 ? 1 : 0;
}

int TListCtrl::EnableItemButton(int item, int col, int button, BOOL enable) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->EnableCellButton(col, button, enable) : TLR_BAD_ROW;
}

int TListCtrl::ClearItemButtons(int item, int col) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->ClearCellButtons(col) : TLR_BAD_ROW;
}

int TListCtrl::SetItemTips(int item, int col, const char* text) {
    if (!Items()) return 0;
    TListRow* row = GetItem(item);
    return row ? row->SetCellTips(col, text) : TLR_BAD_ROW;
}

void TListCtrl::SetItemData(int item, void* data) {
    if (TListRow* row = GetItem(item)) row->SetData(data);
}

void* TListCtrl::GetItemData(int item) const {
    TListRow* row = GetItem(item);
    return row ? row->GetData() : nullptr;
}

void TListCtrl::SetItemParam(int item, int value) {
    if (TListRow* row = GetItem(item)) row->SetParam(value);
}

void TListCtrl::SetItemString(int item, const char* text) {
    if (TListRow* row = GetItem(item)) row->SetString(text);
}

// A missing row gives 0 and an empty string, provided the buffer has room for the terminator.
int TListCtrl::GetItemString(int item, char* buffer, int size) const {
    TListRow* row = GetItem(item);
    if (!row) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return row->GetString(buffer, size);
}

// Covers the normal and hover pictures, replacing the hover one set by AddItem. The clicked
// picture stays, so a selected row keeps its look.
int TListCtrl::SetItemImage(int item, const char* path) {
    TDlgListItem* items = Items();
    if (!items || !items->GetSafeHwnd()) return 0;
    TListRow* row = GetItem(item);
    if (!row) return TLR_BAD_ROW;
    row->SetImage(path, veneer::TIMG_NORMAL, 0);
    row->SetImage(path, veneer::TIMG_HOVER, 0);
    return TLR_OK;
}

// A null path, or one that doesn't name an existing file, returns 0 and changes nothing. The
// error_code form keeps a failed file check from throwing. The path is kept for rows added later,
// and its kept length is the return value.
int TListCtrl::SetItemBkImage(const char* path) {
    TDlgListItem* items = Items();
    if (!items || !path) return 0;
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::FsPath(path), error)) return 0;
    for (const auto& row : items->Rows()) row->SetImage(path, veneer::TIMG_CLICKED, 0);
    KeepPath(items->m_szRowImage, path);
    return static_cast<int>(std::strlen(items->m_szRowImage));
}

}  // namespace promodesk

// CWnd's thin members over the Win32 window functions.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/cwnd.h"

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text ? text : ""); }

// The text is read into a buffer one character longer than the reported length, since
// GetWindowTextA counts the terminator in its size: for "Save" the length is 4, the buffer 5 and n
// is 4. Only the n characters really copied go into the result, so a window without text gives an
// empty string.
void CWnd::GetWindowText(CString& text) const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    int n = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    text = CString(buffer.data(), std::max(n, 0));
}

int CWnd::GetWindowText(LPSTR buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }

void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetWindowTextA(::GetDlgItem(m_hWnd, id), text ? text : ""); }

// Emptied first, so that a missing control leaves an empty string and a result of 0 instead of the
// caller's old text.
UINT CWnd::GetDlgItemText(int id, CString& text) const {
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return static_cast<UINT>(text.GetLength());
}

// The same bits print differently by isSigned: 4294967295 becomes "-1" when signed and
// "4294967295" when not.
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    SetDlgItemText(id, text.c_str());
}

// The whole trimmed text must be a decimal number: " 42 " gives 42, while "42px" stops at the p
// and fails. Failure returns 0, so only `translated` tells it from a real zero. A signed "-5"
// comes back as 4294967291, which the caller casts to int.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    text.Trim();
    char* end = nullptr;
    long long value = std::strtoll(text.GetString(), &end, 10);
    // The IsEmpty test is needed because strtoll on an empty string leaves `end` on the
    // terminator, which would otherwise pass as a full parse.
    bool ok = !text.IsEmpty() && end && *end == '\0' && (isSigned || value >= 0);
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }

namespace {

// FALSE means that the style already had the wanted bits, and nothing is written then. Removal
// comes before addition, so a bit named in both ends up set: style 5 with remove 4 and add 2 gives
// 3.
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, index));
    DWORD updated = (style & ~remove) | add;
    if (style == updated) return FALSE;
    SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(updated));
    // Windows caches frame data, so a changed border or caption shows only after a SetWindowPos
    // with SWP_FRAMECHANGED; the caller asks for that through swpFlags. The fixed flags keep size,
    // place, order and activation as they are.
    if (swpFlags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, swpFlags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
// Returns the previous id.
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(SetWindowLongPtrA(m_hWnd, GWLP_ID, id)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
// Gives the bare handle, with no wrapper object looked up or made.
void CWnd::GetDlgItem(int id, HWND* out) const {
    if (out) *out = ::GetDlgItem(m_hWnd, id);
}
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* newParent) { return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr)); }
// Climbs while the window is a child and stops at the first that is not, which may be this window
// itself. The style test comes before each GetParent call because GetParent on a popup would step
// on to its owner.
CWnd* CWnd::GetParentOwner() const {
    HWND h = m_hWnd;
    while (h && (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return FromHandle(h);
}
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd ? ::IsChild(m_hWnd, wnd->m_hWnd) : FALSE; }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
// `big` doubles as the WM_SETICON selector: TRUE is ICON_BIG (1), FALSE is ICON_SMALL (0). The
// result is the icon that was set before.
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, static_cast<WPARAM>(big), reinterpret_cast<LPARAM>(icon)));
}
// A null font makes the control draw with the system font. The control doesn't take ownership, so
// the font must outlive its use there.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
    auto font = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    return font ? CFont::FromHandle(font) : nullptr;
}

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    if (rect) ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
// A null insertAfter equals HWND_TOP, so callers who want the order kept must pass SWP_NOZORDER.
// wndTop and its siblings work here because their m_hWnd holds the special insert-after value.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// A RECT is laid out as two POINTs, top left and bottom right, so one call with a count of 2 maps
// both corners.
void CWnd::ClientToScreen(LPRECT rect) const {
    if (rect) ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const {
    if (rect) ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}

// A child is centred in its parent's client area, and alternateOwner has no effect on it. Other
// windows are centred on their owner or, failing that, in the work area, and are then kept inside
// the work area.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    bool child = (GetStyle() & WS_CHILD) != 0;
    HWND center = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    RECT area{};
    RECT within{};
    if (child) {
        ::GetClientRect(::GetParent(m_hWnd), &area);
        within = area;
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &within, 0);
        // An owner that is hidden, minimised or kept off the screen (a hidden host parked far
        // outside it) does not give a place to centre on.
        RECT owner{}, seen{};
        if (center && ::IsWindowVisible(center) && !::IsIconic(center) && ::GetWindowRect(center, &owner) &&
            ::IntersectRect(&seen, &owner, &within))
            area = owner;
        else
            area = within;
    }
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    if (child) ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rc), 2);
    int width = rc.right - rc.left;
    int height = rc.bottom - rc.top;
    int x = (area.left + area.right) / 2 - width / 2;
    int y = (area.top + area.bottom) / 2 - height / 2;
    if (!child) {
        // With a work area 0 to 1920, an owner from 1700 to 1900 and a width of 400, x starts at
        // 1600 and is pulled back to 1520. The max is applied last, so a window wider than the
        // work area keeps its left edge visible.
        x = std::max<int>(within.left, std::min<int>(x, within.right - width));
        y = std::max<int>(within.top, std::min<int>(y, within.bottom - height));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::InvalidateRgn(CRgn* region, BOOL erase) {
    ::InvalidateRgn(m_hWnd, region ? static_cast<HRGN>(region->m_hObject) : nullptr, erase);
}
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
// Windows ignores rect when a region is given.
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, region ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}
// After success the system owns the region; the caller must neither use nor delete it.
int CWnd::SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
int CWnd::GetWindowRgn(HRGN region) const { return ::GetWindowRgn(m_hWnd, region); }

namespace {

// A DC handed out by GetDC/GetWindowDC: the wrapper lives until ReleaseDC, not only until idle
// time, since the suite keeps a window DC for a window's life and may still look at the object
// after the window is gone. Once its window is gone the DC is released and the wrapper holds no
// handle any more, but the object itself stays until the thread ends.
class HandedOutDC : public CDC {
public:
    HandedOutDC(HWND hwnd, HDC dc) : hwnd_(hwnd) { Attach(dc); }
    // Lets go of the handle before the CDC destructor runs, so the base has none left to act on;
    // giving the DC back is left to ReleaseDC or to the sweep in HandOut.
    ~HandedOutDC() override { Detach(); }
    HWND Window() const { return hwnd_; }

private:
    HWND hwnd_;
};

// `live` is keyed by handle so that ReleaseDC can find the wrapper. `retired` keeps emptied
// wrappers at their old addresses for callers still holding the pointer.
struct HandedOutDCs {
    std::map<HDC, std::unique_ptr<HandedOutDC>> live;
    std::vector<std::unique_ptr<HandedOutDC>> retired;
};

HandedOutDCs& HandedOut() {
    // Per thread, because a DC must be released by the thread that got it.
    thread_local HandedOutDCs dcs;
    return dcs;
}

CDC* HandOut(HWND hwnd, HDC dc) {
    if (!dc) return nullptr;
    auto& dcs = HandedOut();
    // Entries of destroyed windows are swept out before the new one is stored, so a handle value
    // that Windows reuses cannot overwrite, and thereby free, a wrapper that should be retired. A
    // null owner means a screen DC, which the sweep leaves alone.
    for (auto it = dcs.live.begin(); it != dcs.live.end();) {
        HWND owner = it->second->Window();
        if (owner && !::IsWindow(owner)) {
            ::ReleaseDC(owner, it->second->Detach());
            dcs.retired.push_back(std::move(it->second));
            it = dcs.live.erase(it);
        } else {
            ++it;
        }
    }
    auto& slot = dcs.live[dc];
    slot = std::make_unique<HandedOutDC>(hwnd, dc);
    return slot.get();
}

}  // namespace

CDC* CWnd::GetDC() { return HandOut(m_hWnd, ::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return HandOut(m_hWnd, ::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) return 0;
    // Read before the erase, which may destroy `dc`. A retired wrapper has no handle left and
    // matches no live entry.
    HDC handle = dc->m_hDC;
    int released = ::ReleaseDC(m_hWnd, handle);
    HandedOut().live.erase(handle);  // may free `dc`
    return released;
}
// This wrapper comes from FromHandle and isn't entered among the handed-out DCs, so it must be
// ended with EndPaint, not ReleaseDC.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT paint) {
    HDC dc = ::BeginPaint(m_hWnd, paint);
    return dc ? CDC::FromHandle(dc) : nullptr;
}
void CWnd::EndPaint(LPPAINTSTRUCT paint) { ::EndPaint(m_hWnd, paint); }

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
// Without a proc the ticks arrive as WM_TIMER; setting an id already running on this window
// replaces that timer.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

/*
 * Implements the Win32 scroll bar in two forms: a SCROLLBAR control, and a window's own bar, which
 * is a child of the same class marked with kOwnBarStyle. ScrollBarProc offers each message to
 * HandleCommon first, then to handlers that work on the window's ScrollState. Measure derives the
 * layout from that state afresh for drawing, hit testing and dragging. Mouse and key input does
 * not change the position: Notify reports it to the parent, which has to set a new position in
 * reply. The global functions at the end find the bar through BarFor and drive it with SBM_
 * messages.
 */
#include "platform/controls/scrollbar.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

#include "platform/controls/list_drawing.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace platform::controls {
namespace {

// Marks a window's own bar: its notifications carry no control handle, as on Windows.
constexpr LONG_PTR kOwnBarStyle = 0x4000;
constexpr UINT_PTR kRepeatTimer = 1;
constexpr int kMinThumb = 8;

// Ordered from the low end (top or left) to the high end (bottom or right), so one set of zones
// serves both orientations.
enum Zone { kNone, kArrowLo, kPageLo, kThumb, kPageHi, kArrowHi };

// Between messages pos stays within min..MaxPos, because ApplyInfo and OnSetPos both clamp it.
struct ScrollState {
    int min = 0;
    int max = 0;
    // Zero means no page size was given; the thumb is then square rather than proportional.
    UINT page = 0;
    int pos = 0;
    // Meaningful only while tracking. A drag changes this and leaves pos alone.
    int trackPos = 0;
    UINT disabledArrows = 0;
    // kThumb goes together with tracking; the arrow and page zones go with the repeat timer.
    Zone pressed = kNone;
    bool tracking = false;
    // Distance from the thumb's start to the grab point, so the thumb does not jump under the
    // pointer when a drag begins.
    int dragOffset = 0;
    POINT mouse{};
};

// Pixel values run along the bar's long axis, except thick, which is across it. A thumb of 0 means
// that there is none, and so no page zones either.
struct Geometry {
    bool vert;
    int length, thick, arrow, trackStart, trackLen, thumbStart, thumb;
    int maxPos;
};

bool IsVert(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

// The last page must end at max, so the highest position is lower than max. With 0..99 and a page
// of 10 it is 99 - 9 = 90; a page of 0 or 1 gives max itself. The result is never below min.
int MaxPos(const ScrollState& s) {
    const int top = s.max - std::max(static_cast<int>(s.page) - 1, 0);
    return std::max(top, s.min);
}

// std::clamp needs low <= high, which holds because MaxPos never returns less than min.
int Clamp(const ScrollState& s, int pos) { return std::clamp(pos, s.min, MaxPos(s)); }

Geometry Measure(HWND hwnd, const ScrollState& s) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    Geometry g{};
    g.vert = IsVert(hwnd);
    g.length = g.vert ? rc.bottom : rc.right;
    g.thick = g.vert ? rc.right : rc.bottom;
    // On a short bar the arrows share the length: with length 20 and thickness 17 each gets 10,
    // leaving no track.
    g.arrow = std::min(g.thick, g.length / 2);
    g.trackStart = g.arrow;
    g.trackLen = std::max(g.length - 2 * g.arrow, 0);
    g.maxPos = MaxPos(s);
    // Widened before subtracting, since a range across most of the int values would overflow 32
    // bits.
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    const bool scrollable = range > 0 && g.maxPos > s.min && IsWindowEnabled(hwnd);
    if (!scrollable) {
        g.thumb = 0;
    } else if (s.page > 0) {
        // The thumb takes the page's share of the track: a 200 pixel track, range 100 and page 10
        // give 20 pixels. A page of 1 would give 2, which is raised to kMinThumb.
        g.thumb = static_cast<int>(std::max<long long>(g.trackLen * static_cast<long long>(s.page) / range, kMinThumb));
    } else {
        g.thumb = std::min(g.thick, g.trackLen);
    }
    // A thumb that does not fit is dropped, not squeezed; the arrows go on working without it.
    if (g.thumb > g.trackLen) g.thumb = 0;
    // During a drag the thumb follows the pointer, even if the parent has not yet set the
    // position.
    const int shown = s.tracking ? s.trackPos : s.pos;
    g.thumbStart = g.trackStart;
    // Maps min..maxPos onto the free part of the track. With track 200, thumb 20 and positions
    // 0..90, position 45 lies 45 * 180 / 90 = 90 pixels in. The divisor cannot be zero, because a
    // nonzero thumb requires maxPos > min.
    if (g.thumb > 0)
        g.thumbStart += static_cast<int>(static_cast<long long>(shown - s.min) * (g.trackLen - g.thumb) /
                                         (g.maxPos - s.min));
    return g;
}

// Only the coordinate along the bar counts, so a captured pointer that strays sideways keeps its
// zone. Each zone includes its first pixel and excludes its end.
Zone HitZone(const Geometry& g, POINT pt) {
    const int at = g.vert ? pt.y : pt.x;
    if (at < 0 || at >= g.length) return kNone;
    if (at < g.arrow) return kArrowLo;
    if (at >= g.length - g.arrow) return kArrowHi;
    if (g.thumb == 0) return kNone;
    if (at < g.thumbStart) return kPageLo;
    if (at < g.thumbStart + g.thumb) return kThumb;
    return kPageHi;
}

// WM_VSCROLL/WM_HSCROLL to the parent; false when the bar did not survive it.
bool Notify(HWND hwnd, WORD code, int pos) {
    HWND parent = GetParent(hwnd);
    if (!parent) return true;
    const bool own = (GetWindowLongPtrA(hwnd, GWL_STYLE) & kOwnBarStyle) != 0;
    // The message has only 16 bits for the position: 70000 arrives as 4464. During SB_THUMBTRACK
    // the parent can read the full value through SIF_TRACKPOS.
    SendMessageA(parent, IsVert(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 own ? 0 : reinterpret_cast<LPARAM>(hwnd));
    // The parent's handler may destroy the bar, and its ScrollState with it. Callers must not
    // touch the state after a false result.
    return IsWindow(hwnd) && StateOf<ScrollState>(hwnd) != nullptr;
}

// Callers pass only arrow and page zones. The up and down codes have the same values as the left
// and right ones, so horizontal bars need no separate mapping.
WORD CodeOf(Zone zone) {
    switch (zone) {
        case kArrowLo: return SB_LINEUP;
        case kArrowHi: return SB_LINEDOWN;
        case kPageLo: return SB_PAGEUP;
        default: return SB_PAGEDOWN;
    }
}

// Page zones and the thumb are not covered by these flags. The up and down bits equal the left and
// right bits, so the test fits both orientations.
bool ArrowDisabled(const ScrollState& s, Zone zone) {
    return (zone == kArrowLo && (s.disabledArrows & ESB_DISABLE_UP)) ||
           (zone == kArrowHi && (s.disabledArrows & ESB_DISABLE_DOWN));
}

// Paints in layers: background, pressed page area, arrows, then thumb. The background fill covers
// the whole client area, so it has to come first.
void Draw(HWND hwnd, ScrollState& s, HDC dc, const PAINTSTRUCT&) {
    const Geometry g = Measure(hwnd, s);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const bool own = (GetWindowLongPtrA(hwnd, GWL_STYLE) & kOwnBarStyle) != 0;
    HBRUSH parentBrush = own ? nullptr : ParentColors(hwnd, dc, WM_CTLCOLORSCROLLBAR);
    SolidBrush track(RGB(240, 240, 240));
    SolidBrush face(RGB(222, 222, 222));
    SolidBrush pressed(RGB(170, 170, 170));
    SolidBrush thumbBrush(RGB(200, 200, 200));
    SolidBrush glyph(RGB(80, 80, 80));
    SolidBrush grey(RGB(170, 170, 170));
    FillRect(dc, &rc, parentBrush ? parentBrush : static_cast<HBRUSH>(track));
    // Turns a stretch along the bar into a rectangle of full thickness, which keeps the
    // orientation out of most of the drawing below.
    auto span = [&](int from, int to) {
        return g.vert ? RECT{0, from, g.thick, to} : RECT{from, 0, to, g.thick};
    };
    if (s.tracking == false && (s.pressed == kPageLo || s.pressed == kPageHi) && g.thumb > 0) {
        RECT page = s.pressed == kPageLo ? span(g.trackStart, g.thumbStart)
                                         : span(g.thumbStart + g.thumb, g.trackStart + g.trackLen);
        FillRect(dc, &page, pressed);
    }
    const bool enabled = IsWindowEnabled(hwnd) && g.maxPos > s.min;
    for (Zone zone : {kArrowLo, kArrowHi}) {
        RECT box = zone == kArrowLo ? span(0, g.arrow) : span(g.length - g.arrow, g.length);
        FillRect(dc, &box, s.pressed == zone ? pressed : face);
        const ArrowDir dir = g.vert ? (zone == kArrowLo ? ArrowDir::kUp : ArrowDir::kDown)
                                   : (zone == kArrowLo ? ArrowDir::kLeft : ArrowDir::kRight);
        FillArrow(dc, box, dir, enabled && !ArrowDisabled(s, zone) ? glyph : grey);
    }
    if (g.thumb > 0) {
        RECT thumb = span(g.thumbStart, g.thumbStart + g.thumb);
        // Leaves one pixel of track visible on each long side of the thumb.
        InflateRect(&thumb, g.vert ? -1 : 0, g.vert ? 0 : -1);
        FillRect(dc, &thumb, s.tracking ? pressed : thumbBrush);
    }
}

// Clears pressed without notifying the parent. Release calls this before giving up the capture, so
// OnCaptureChanged finds kNone and does not end the press twice.
void StopPress(HWND hwnd, ScrollState& s) {
    KillTimer(hwnd, kRepeatTimer);
    s.pressed = kNone;
    s.tracking = false;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Starts a drag on the thumb; elsewhere it sends one step at once and arms the repeat timer.
void Press(HWND hwnd, ScrollState& s, POINT pt) {
    if (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_TABSTOP) {
        SetFocus(hwnd);
        if (!IsWindow(hwnd)) return;  // a focus handler destroyed the bar
    }
    // Measured after SetFocus, whose handlers may have changed the range, size or enabled state.
    const Geometry g = Measure(hwnd, s);
    const Zone zone = HitZone(g, pt);
    if (zone == kNone || g.maxPos <= s.min || ArrowDisabled(s, zone)) return;
    SetCapture(hwnd);
    s.pressed = zone;
    s.mouse = pt;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (zone == kThumb) {
        s.tracking = true;
        s.trackPos = s.pos;
        s.dragOffset = (g.vert ? pt.y : pt.x) - g.thumbStart;
        return;
    }
    // The state is filled in before this call because the parent may react inside it, and the
    // timer is set only if the bar still exists.
    if (!Notify(hwnd, CodeOf(zone), 0)) return;
    SetTimer(hwnd, kRepeatTimer, kScrollFirstRepeatMs, nullptr);
}

// Setting the same timer id again replaces the first, one-off delay with the regular interval. It
// is done before Notify, after which the bar may be gone.
void Repeat(HWND hwnd, ScrollState& s) {
    SetTimer(hwnd, kRepeatTimer, kScrollRepeatMs, nullptr);
    // This return and the next leave the timer running, so a press resumes when the pointer comes
    // back to its zone.
    if (s.pressed == kNone || s.tracking) return;
    // A held page press stops once the thumb has reached the pointer.
    if (HitZone(Measure(hwnd, s), s.mouse) != s.pressed) return;
    Notify(hwnd, CodeOf(s.pressed), 0);
}

// Turns the pointer into a position and reports it only when it differs from the last one
// reported, so small movements within one position send nothing.
void Track(HWND hwnd, ScrollState& s, POINT pt) {
    // Stored even without a drag, because Repeat tests this point against the pressed zone.
    s.mouse = pt;
    if (!s.tracking) return;
    const Geometry g = Measure(hwnd, s);
    const int room = g.trackLen - g.thumb;
    // Avoids a division by zero when the thumb fills the track.
    if (room <= 0) return;
    const int rel = std::clamp((g.vert ? pt.y : pt.x) - s.dragOffset - g.trackStart, 0, room);
    // The inverse of the thumb placement in Measure, rounded to the nearest position by adding
    // half of room. With room 180 and positions 0..90, pixel 91 gives (8190 + 90) / 180 = 46.
    const int pos = s.min + static_cast<int>((static_cast<long long>(rel) * (g.maxPos - s.min) + room / 2) / room);
    if (pos == s.trackPos) return;
    s.trackPos = pos;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, SB_THUMBTRACK, pos);
}

// Ends a press: a drag reports SB_THUMBPOSITION first, and SB_ENDSCROLL closes either kind. The
// dragged position is not stored in pos, so the thumb goes back unless the parent sets it.
void Release(HWND hwnd, ScrollState& s) {
    if (s.pressed == kNone) return;
    // Copied first, because StopPress clears tracking and the state may be gone after Notify.
    const bool wasTracking = s.tracking;
    const int trackPos = s.trackPos;
    StopPress(hwnd, s);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (wasTracking && !Notify(hwnd, SB_THUMBPOSITION, trackPos)) return;
    Notify(hwnd, SB_ENDSCROLL, 0);
}

// Both arrow pairs work in either orientation. Each key press is a complete scroll, ended at once
// by SB_ENDSCROLL if the bar survives the first message.
void PressKey(HWND hwnd, UINT vk) {
    const bool vert = IsVert(hwnd);
    WORD code;
    switch (vk) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return;
    }
    (void)vert;
    if (Notify(hwnd, code, 0)) Notify(hwnd, SB_ENDSCROLL, 0);
}

// Applies the fields named in fMask and returns the resulting position. The order matters: range,
// then page, then position, since each is limited by those before it.
int ApplyInfo(HWND hwnd, ScrollState& s, const SCROLLINFO& info, BOOL redraw) {
    const ScrollState before = s;
    if (info.fMask & SIF_RANGE) {
        s.min = info.nMin;
        // A maximum below the minimum collapses the range to one position, which cannot scroll.
        s.max = std::max(info.nMax, info.nMin);
    }
    if (info.fMask & SIF_PAGE) s.page = info.nPage;
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    // A page larger than the range is cut to it: 50 on 0..9 becomes 10, which makes MaxPos 0.
    if (static_cast<long long>(s.page) > range) s.page = static_cast<UINT>(range);
    if (info.fMask & SIF_POS) s.pos = info.nPos;
    // Runs even without SIF_POS, because a new range or page can strand the old position. At 90 in
    // 0..99 with page 10, a page of 20 moves it to 80.
    s.pos = Clamp(s, s.pos);
    // A bar told what it already shows is not drawn again (a rich edit tells its bar after
    // every change).
    const bool changed = s.min != before.min || s.max != before.max || s.page != before.page || s.pos != before.pos;
    if (redraw && changed) InvalidateRect(hwnd, nullptr, FALSE);
    return s.pos;
}

// ---- messages ---------------------------------------------------------------------------------

const CommonHandlers<ScrollState> kCommon{.draw = Draw};

// Also WM_LBUTTONDBLCLK.
LRESULT OnLButtonDown(HWND hwnd, ScrollState& s, WPARAM, LPARAM lParam) {
    Press(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, ScrollState& s, WPARAM, LPARAM lParam) {
    Track(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, ScrollState& s, WPARAM, LPARAM) {
    Release(hwnd, s);
    return 0;
}

// Capture taken by another window ends the press silently; unlike Release, this sends neither
// SB_THUMBPOSITION nor SB_ENDSCROLL.
LRESULT OnCaptureChanged(HWND hwnd, ScrollState& s, WPARAM, LPARAM lParam) {
    if (reinterpret_cast<HWND>(lParam) != hwnd && s.pressed != kNone) StopPress(hwnd, s);
    return 0;
}

// Treated as letting go of the button, so a drag is reported at its last tracked position.
LRESULT OnCancelMode(HWND hwnd, ScrollState& s, WPARAM, LPARAM) {
    if (s.pressed != kNone) Release(hwnd, s);
    return 0;
}

LRESULT OnTimer(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM) {
    if (wParam == kRepeatTimer) Repeat(hwnd, s);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ScrollState&, WPARAM wParam, LPARAM) {
    PressKey(hwnd, static_cast<UINT>(wParam));
    return 0;
}

// Without this a dialog would use the arrow keys to move the focus between controls.
LRESULT OnGetDlgCode(HWND, ScrollState&, WPARAM, LPARAM) { return DLGC_WANTARROWS; }

// The thumb disappears and the arrows turn grey when the window is disabled, so a change needs a
// repaint.
LRESULT OnEnable(HWND hwnd, ScrollState&, WPARAM, LPARAM) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// Returns the previous position, unlike SBM_SETSCROLLINFO, which returns the new one. During a
// drag the thumb keeps showing trackPos.
LRESULT OnSetPos(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM lParam) {
    const int old = s.pos;
    s.pos = Clamp(s, static_cast<int>(wParam));
    if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

LRESULT OnGetPos(HWND, ScrollState& s, WPARAM, LPARAM) { return s.pos; }

// SBM_SETRANGE and SBM_SETRANGEREDRAW: the old position.
LRESULT SetRange(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM lParam, bool redraw) {
    const int old = s.pos;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
    ApplyInfo(hwnd, s, info, redraw);
    return old;
}

LRESULT OnSetRange(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM lParam) {
    return SetRange(hwnd, s, wParam, lParam, false);
}

LRESULT OnSetRangeRedraw(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM lParam) {
    return SetRange(hwnd, s, wParam, lParam, true);
}

LRESULT OnGetRange(HWND, ScrollState& s, WPARAM wParam, LPARAM lParam) {
    if (wParam) *reinterpret_cast<LPINT>(wParam) = s.min;
    if (lParam) *reinterpret_cast<LPINT>(lParam) = s.max;
    return 0;
}

// The new flags replace the old ones, so 0 enables both arrows again.
LRESULT OnEnableArrows(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM) {
    s.disabledArrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT OnSetScrollInfo(HWND hwnd, ScrollState& s, WPARAM wParam, LPARAM lParam) {
    if (!lParam) return s.pos;
    return ApplyInfo(hwnd, s, *reinterpret_cast<const SCROLLINFO*>(lParam), static_cast<BOOL>(wParam));
}

LRESULT OnGetScrollInfo(HWND, ScrollState& s, WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
    if (!info) return FALSE;
    if (info->fMask & SIF_RANGE) info->nMin = s.min, info->nMax = s.max;
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    // Outside a drag trackPos is left over from an earlier one, so pos is reported instead.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
    return TRUE;
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that get past this point need an existing ScrollState, because the next line
    // dereferences it.
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ScrollState& s = *StateOf<ScrollState>(hwnd);
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_CAPTURECHANGED: return OnCaptureChanged(hwnd, s, wParam, lParam);
        case WM_CANCELMODE: return OnCancelMode(hwnd, s, wParam, lParam);
        case WM_TIMER: return OnTimer(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_ENABLE: return OnEnable(hwnd, s, wParam, lParam);
        case SBM_SETPOS: return OnSetPos(hwnd, s, wParam, lParam);
        case SBM_GETPOS: return OnGetPos(hwnd, s, wParam, lParam);
        case SBM_SETRANGE: return OnSetRange(hwnd, s, wParam, lParam);
        case SBM_SETRANGEREDRAW: return OnSetRangeRedraw(hwnd, s, wParam, lParam);
        case SBM_GETRANGE: return OnGetRange(hwnd, s, wParam, lParam);
        case SBM_ENABLE_ARROWS: return OnEnableArrows(hwnd, s, wParam, lParam);
        case SBM_SETSCROLLINFO: return OnSetScrollInfo(hwnd, s, wParam, lParam);
        case SBM_GETSCROLLINFO: return OnGetScrollInfo(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kScrollBarClass("SCROLLBAR", ScrollBarProc);

// Class names compare without regard to case. A name too long for the buffer is cut to 15
// characters and so cannot match the 9 of SCROLLBAR.
bool IsScrollBarControl(HWND hwnd) {
    char name[16] = {};
    return GetClassNameA(hwnd, name, sizeof(name)) > 0 && strcasecmp(name, "SCROLLBAR") == 0;
}

// The control a scroll-bar function acts on: the control itself (SB_CTL) or the window's own
// bar, made when `create`.
HWND BarFor(HWND hwnd, int bar, bool create) {
    if (!IsWindow(hwnd)) return nullptr;
    if (bar == SB_CTL) return IsScrollBarControl(hwnd) ? hwnd : nullptr;
    if (bar != SB_VERT && bar != SB_HORZ) return nullptr;
    if (HWND own = OwnScrollBar(hwnd, bar)) return own;
    if (!create) return nullptr;
    // Created without WS_VISIBLE and with no size. PlaceOwnScrollBars gives it its place, and
    // UpdateOwnBarVisibility or ShowScrollBar makes it visible.
    HWND made = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | kOwnBarStyle | (bar == SB_VERT ? SBS_VERT : SBS_HORZ),
                                0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    PlaceOwnScrollBars(hwnd);
    return made;
}

// A window's own bar shows while it can scroll (disabled instead with SIF_DISABLENOSCROLL).
void UpdateOwnBarVisibility(HWND owner, HWND barWnd, bool disableNoScroll) {
    auto* s = StateOf<ScrollState>(barWnd);
    if (!s) return;
    const bool canScroll = MaxPos(*s) > s->min;
    const bool show = canScroll || disableNoScroll;
    const bool wasShown = IsWindowVisible(barWnd) != FALSE;
    if (disableNoScroll) EnableWindow(barWnd, canScroll);
    if (show != wasShown) {
        ShowWindow(barWnd, show ? SW_SHOWNA : SW_HIDE);
        // Must follow ShowWindow, because the placement depends on which bars are visible. The
        // owner is repainted since its uncovered area has changed.
        PlaceOwnScrollBars(owner);
        InvalidateRect(owner, nullptr, TRUE);
    }
}

}  // namespace

// The style bit alone is not enough: its meaning depends on the window class, so another kind of
// child could have it set. Values other than SB_VERT look for the horizontal bar.
HWND OwnScrollBar(HWND hwnd, int bar) {
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if (!(style & kOwnBarStyle) || !IsScrollBarControl(child)) continue;
        if (((style & SBS_VERT) != 0) == (bar == SB_VERT)) return child;
    }
    return nullptr;
}

// A hidden bar takes no room, so this gives 0 for it as well as for a missing one.
int OwnScrollBarExtent(HWND hwnd, int bar) {
    HWND own = OwnScrollBar(hwnd, bar);
    if (!own || !IsWindowVisible(own)) return 0;
    return GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
}

// Uses the current client size and visibility, so call it after either changes. With a 300 by 200
// client area, both bars visible and 17 pixels thick, the vertical one is 183 high at x 283 and
// the horizontal one 283 wide at y 183; the corner stays free. Hidden bars are placed too.
void PlaceOwnScrollBars(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HWND vert = OwnScrollBar(hwnd, SB_VERT);
    HWND horz = OwnScrollBar(hwnd, SB_HORZ);
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    const bool vertShown = vert && IsWindowVisible(vert);
    const bool horzShown = horz && IsWindowVisible(horz);
    if (vert)
        SetWindowPos(vert, nullptr, rc.right - cx, 0, cx, rc.bottom - (horzShown ? cy : 0),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    if (horz)
        SetWindowPos(horz, nullptr, 0, rc.bottom - cy, rc.right - (vertShown ? cx : 0), cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace platform::controls

using platform::controls::BarFor;

// Creates a window's own bar on first use and returns the position after clamping.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    HWND control = BarFor(hwnd, bar, true);
    if (!control || !info) return 0;
    const int pos = static_cast<int>(SendMessageA(control, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    // A standalone control is its own hwnd and keeps its visibility; only an own bar is shown or
    // hidden to suit its range.
    if (control != hwnd)
        platform::controls::UpdateOwnBarVisibility(hwnd, control, (info->fMask & SIF_DISABLENOSCROLL) != 0);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    HWND control = BarFor(hwnd, bar, false);
    if (!control || !info) return FALSE;
    return static_cast<BOOL>(SendMessageA(control, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

// Neither creates a bar nor changes its visibility; a missing bar gives 0, just as an old position
// of 0 does.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    HWND control = BarFor(hwnd, bar, false);
    if (!control) return 0;
    return static_cast<int>(SendMessageA(control, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
}

int GetScrollPos(HWND hwnd, int bar) {
    HWND control = BarFor(hwnd, bar, false);
    return control ? static_cast<int>(SendMessageA(control, SBM_GETPOS, 0, 0)) : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    HWND control = BarFor(hwnd, bar, true);
    if (!control) return FALSE;
    // Goes through SetScrollInfo so that visibility follows: a range of 0..0 hides a window's own
    // bar. Its result is ignored because 0 may be a valid position; the check above decides
    // success.
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
    HWND control = BarFor(hwnd, bar, false);
    if (!control) {
        // Callers that ignore the result still get defined values.
        if (minPos) *minPos = 0;
        if (maxPos) *maxPos = 0;
        return FALSE;
    }
    SendMessageA(control, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (bar == SB_BOTH) return ShowScrollBar(hwnd, SB_VERT, show) && ShowScrollBar(hwnd, SB_HORZ, show);
    HWND control = BarFor(hwnd, bar, show != FALSE);
    // Hiding an own bar that was never made counts as success, which also lets the SB_BOTH case go
    // on to the horizontal bar.
    if (!control) return bar == SB_CTL ? FALSE : TRUE;
    // For an own bar this lasts only until the next SetScrollInfo or SetScrollRange, which decides
    // visibility again from the range.
    ShowWindow(control, show ? (control == hwnd ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
    if (control != hwnd) {
        platform::controls::PlaceOwnScrollBars(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return TRUE;
}

// Affects only the arrows; the window stays enabled, so the thumb and page areas still respond.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    HWND control = BarFor(hwnd, static_cast<int>(bar), false);
    if (!control) return FALSE;
    SendMessageA(control, SBM_ENABLE_ARROWS, arrows, 0);
    return TRUE;
}

// Positions, sizes, stacking and the show state of windows.
#include "platform/ui/winpos.h"

#include <algorithm>

#include "platform/base/geometry.h"
#include "platform/base/trace.h"
#include "platform/ui/backend.h"
#include "platform/ui/focus_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos_internal.h"

using namespace platform::ui::detail;

namespace platform::ui::detail {

namespace {

bool Topmost(HWND h) {
    auto w = Find(h);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// Index of the first window below the topmost band.
size_t BandEnd() {
    size_t i = 0;
    while (i < WindowTable().zorder.size() && Topmost(WindowTable().zorder[i])) ++i;
    return i;
}

// Owned windows stay above their owner: after `owner` moved, its owned windows are lifted
// right above it, keeping their order.
void LiftOwned(HWND owner) {
    auto& z = WindowTable().zorder;
    std::vector<HWND> owned;
    for (HWND h : z) {
        auto w = Find(h);
        if (w && w->owner == owner) owned.push_back(h);
    }
    if (owned.empty()) return;
    for (HWND h : owned) std::erase(z, h);
    auto at = std::find(z.begin(), z.end(), owner);
    size_t pos = static_cast<size_t>(at - z.begin());
    // A non-topmost owned window cannot go above a topmost owner's band position; it sits
    // at the top of its own band instead.
    for (HWND h : owned) {
        size_t p = pos;
        if (!Topmost(h) && p < BandEnd()) p = BandEnd();
        if (Topmost(h) && p > BandEnd()) p = 0;
        z.insert(z.begin() + static_cast<std::ptrdiff_t>(std::min(p, z.size())), h);
        ++pos;
    }
    for (HWND h : owned) LiftOwned(h);
}

}  // namespace

void InsertTopLevel(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return;
    size_t at = (w->exStyle & WS_EX_TOPMOST) ? 0 : BandEnd();
    WindowTable().zorder.insert(WindowTable().zorder.begin() + static_cast<std::ptrdiff_t>(at), hwnd);
    if (w->owner) {
        // Just above the owner when that is below the band's top.
        std::erase(WindowTable().zorder, hwnd);
        auto o = std::find(WindowTable().zorder.begin(), WindowTable().zorder.end(), w->owner);
        size_t p = o == WindowTable().zorder.end() ? at : static_cast<size_t>(o - WindowTable().zorder.begin());
        if (!(w->exStyle & WS_EX_TOPMOST) && p < BandEnd()) p = BandEnd();
        WindowTable().zorder.insert(WindowTable().zorder.begin() + static_cast<std::ptrdiff_t>(p), hwnd);
    }
}

void RemoveTopLevel(HWND hwnd) { std::erase(WindowTable().zorder, hwnd); }

void NotifyRestack() { platform::ui::CurrentBackend().WindowsRestacked(platform::ui::TopLevelZOrder()); }

namespace {

// Moves `hwnd` in its sibling list; true when the order changed.
bool Restack(Window& w, HWND after) {
    if (w.parent) {
        auto p = Find(w.parent);
        if (!p) return false;
        auto& list = p->children;
        std::vector<HWND> before = list;
        std::erase(list, w.hwnd);
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            list.insert(list.begin(), w.hwnd);
        } else if (after == HWND_BOTTOM) {
            list.push_back(w.hwnd);
        } else {
            auto it = std::find(list.begin(), list.end(), after);
            list.insert(it == list.end() ? list.begin() : it + 1, w.hwnd);
        }
        return before != list;
    }
    auto& z = WindowTable().zorder;
    std::vector<HWND> before = z;
    std::erase(z, w.hwnd);
    if (after == HWND_TOPMOST) {
        w.exStyle |= WS_EX_TOPMOST;
        z.insert(z.begin(), w.hwnd);
    } else if (after == HWND_NOTOPMOST) {
        w.exStyle &= ~WS_EX_TOPMOST;
        z.insert(z.begin() + static_cast<std::ptrdiff_t>(BandEnd()), w.hwnd);
    } else if (after == HWND_TOP) {
        z.insert(z.begin() + static_cast<std::ptrdiff_t>((w.exStyle & WS_EX_TOPMOST) ? 0 : BandEnd()), w.hwnd);
    } else if (after == HWND_BOTTOM) {
        w.exStyle &= ~WS_EX_TOPMOST;
        z.push_back(w.hwnd);
    } else {
        auto it = std::find(z.begin(), z.end(), after);
        if (it == z.end()) {
            z.insert(z.begin() + static_cast<std::ptrdiff_t>((w.exStyle & WS_EX_TOPMOST) ? 0 : BandEnd()), w.hwnd);
        } else {
            // The window joins the band of the window it goes below.
            if (Topmost(after))
                w.exStyle |= WS_EX_TOPMOST;
            else
                w.exStyle &= ~WS_EX_TOPMOST;
            z.insert(it + 1, w.hwnd);
        }
    }
    LiftOwned(w.hwnd);
    return before != z;
}

}  // namespace

}  // namespace platform::ui::detail

namespace platform::ui {

std::vector<HWND> TopLevelZOrder() {
    std::vector<HWND> out;
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    for (HWND h : WindowTable().zorder) {
        auto w = Find(h);
        if (w && Shown(*w)) out.push_back(h);
    }
    return out;
}

}  // namespace platform::ui

namespace {

// A top-level window that comes on the screen comes on inside the work area: centred on a
// screen larger than the one it was made for (a 1024x600 netbook), it would open with its title
// band above the screen, where neither its caption nor its close button can be reached. Too
// large for the work area, it opens at the area's left or top edge, the band in view, and the
// user moves it from there. Left alone: a window already on the screen (the user may drag one
// partly off), a minimised one, one kept wholly off the screen (a hidden host parked far
// outside it), one over the whole screen (a screenshot tool), a helper that never takes the
// keyboard (a dialog's shadow, which follows its dialog), and one restored or maximised, which
// goes back where it was or fills the work area.
void KeepOpeningInWorkArea(const Window& w, WINDOWPOS& wp) {
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (w.parent || w.onScreen || (w.style & WS_MINIMIZE) || (w.exStyle & WS_EX_NOACTIVATE)) return;
    }
    auto& backend = platform::ui::CurrentBackend();
    const SIZE screen = backend.ScreenSize();
    const RECT work = backend.WorkArea();
    if (screen.cx <= 0 || screen.cy <= 0 || work.right <= work.left || work.bottom <= work.top) return;
    const RECT r{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    const bool offScreen = r.right <= 0 || r.bottom <= 0 || r.left >= screen.cx || r.top >= screen.cy;
    const bool wholeScreen = r.left <= 0 && r.top <= 0 && r.right >= screen.cx && r.bottom >= screen.cy;
    if (offScreen || wholeScreen) return;
    auto fit = [](int at, int size, int from, int to) { return size >= to - from ? from : std::clamp(at, from, to - size); };
    wp.x = fit(wp.x, wp.cx, static_cast<int>(work.left), static_cast<int>(work.right));
    wp.y = fit(wp.y, wp.cy, static_cast<int>(work.top), static_cast<int>(work.bottom));
}

// SetWindowPos with flags only the system sets.
BOOL ApplyWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (flags & SWP_NOMOVE) wp.x = w->rect.left, wp.y = w->rect.top;
        if (flags & SWP_NOSIZE) wp.cx = Width(w->rect), wp.cy = Height(w->rect);
    }
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = Find(hwnd);
    if (!w) return FALSE;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    if ((flags & SWP_SHOWWINDOW) && !(flags & kStateChanged)) KeepOpeningInWorkArea(*w, wp);

    RECT oldRect, newRect;
    bool wasShown, nowShown, wasIconic = false, nowIconic = false, top, restacked = false, resized, moved;
    bool topmostChanged = false;
    DWORD style = 0, exStyle = 0;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        top = !w->parent;
        // A state change (minimising) is made before this runs: the display knows the truth.
        wasShown = top ? w->onScreen : Shown(*w);
        oldRect = w->rect;
        newRect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        // Minimised windows keep their restored rectangle here.
        if (w->style & WS_MINIMIZE) newRect = oldRect;
        w->rect = newRect;
        if (flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
            NoteVisible(*w);
        }
        if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        if (!(wp.flags & SWP_NOZORDER)) {
            const DWORD before = w->exStyle;
            restacked = Restack(*w, wp.hwndInsertAfter);
            topmostChanged = ((before ^ w->exStyle) & WS_EX_TOPMOST) != 0;
        }
        style = w->style;
        exStyle = w->exStyle;
        nowShown = Shown(*w);
        if (top) {
            if (!wasShown && nowShown)
                w->notTurnedTo = (flags & SWP_NOACTIVATE) || (w->exStyle & WS_EX_NOACTIVATE) || (w->style & WS_DISABLED);
            w->onScreen = nowShown;
            wasIconic = w->iconicOnScreen;
            nowIconic = (w->style & WS_VISIBLE) && (w->style & WS_MINIMIZE);
            w->iconicOnScreen = nowIconic;
        }
        resized = Width(oldRect) != Width(newRect) || Height(oldRect) != Height(newRect);
        moved = oldRect.left != newRect.left || oldRect.top != newRect.top;
        if (!resized) wp.flags |= kNoClientSize;
        if (!moved) wp.flags |= kNoClientMove;
        if (top && (nowShown || w->pixels)) EnsurePixels(*w);
    }
    // One answer for the display and for the activation below: a window shown without taking the
    // activation is shown to the display as one that does not take the keyboard.
    const bool activates =
        nowShown && !(flags & SWP_NOACTIVATE) && top && !(exStyle & WS_EX_NOACTIVATE) && !(style & WS_DISABLED);
    if ((wasShown && !nowShown)) RunWindowHooks(WindowEvent::kLeaving, hwnd);
    const bool redraw = !(flags & SWP_NOREDRAW);
    auto& backend = platform::ui::CurrentBackend();
    if (top) {
        // Topmost is a style to the display (an X window manager keeps such a window above
        // others): a box made topmost as it opens is told so before it is shown.
        if (topmostChanged) backend.WindowStyle(hwnd, style, exStyle);
        if (moved || resized) backend.WindowMoved(hwnd, newRect);
        // Minimising is not hiding: the display keeps the window as an icon. What comes on is
        // told first, so that between the two calls a window being minimised or restored is
        // never neither shown nor an icon: the display would withdraw it, and an X window
        // manager forget it and take it on again as a new window.
        if (!wasShown && nowShown) backend.WindowShown(hwnd, true, activates);
        if (wasIconic != nowIconic) backend.WindowMinimized(hwnd, nowIconic);
        if (wasShown && !nowShown) backend.WindowShown(hwnd, false, false);
        if (restacked || wasShown != nowShown) NotifyRestack();
        if (nowShown && (resized || !wasShown || (flags & SWP_FRAMECHANGED)) && (redraw || !wasShown)) {
            const bool keepChildren = wasShown && resized && !(flags & SWP_FRAMECHANGED) && (w->style & WS_CLIPCHILDREN);
            if (!keepChildren) {
                InvalidateTree(hwnd, nullptr, true, true);
            } else {
                // A window that clips its children paints again around them; a child the resize
                // neither moved nor sized keeps its pixels, as it keeps its place (a layout that
                // moves it invalidates it then). What the larger size uncovers paints, children
                // there too.
                InvalidateTree(hwnd, nullptr, true, false);
                Region uncovered(RECT{0, 0, Width(newRect), Height(newRect)});
                uncovered.Subtract(RECT{0, 0, Width(oldRect), Height(oldRect)});
                if (!uncovered.Empty()) InvalidateTree(hwnd, &uncovered, true, true);
            }
        }
    } else if (wasShown || nowShown) {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (redraw && (moved || resized || wasShown != nowShown || restacked)) {
            if (wasShown) InvalidateAreaInParent(*w, oldRect);
            if (nowShown) InvalidateTree(hwnd, nullptr, true, true);
        }
    }
    if (activates) ActivateTop(hwnd, WA_ACTIVE);
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

// Owned popups hide with their owner's minimising and come back with its restoring.
void ShowOwnedForState(HWND owner, bool show) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        for (HWND h : WindowTable().zorder) {
            auto o = Find(h);
            if (!o || o->owner != owner) continue;
            if (!show && (o->style & WS_VISIBLE)) {
                o->hiddenWithOwner = true;
                owned.push_back(h);
            } else if (show && o->hiddenWithOwner) {
                o->hiddenWithOwner = false;
                owned.push_back(h);
            }
        }
    }
    for (HWND h : owned) {
        SendMessageA(h, WM_SHOWWINDOW, show ? TRUE : FALSE, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
        ApplyWindowPos(h, nullptr, 0, 0, 0, 0,
                       (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                           SWP_NOACTIVATE);
    }
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    flags &= ~(kNoClientMove | kNoClientSize | kStateChanged);
    constexpr UINT kIgnored = SWP_NOOWNERZORDER | SWP_DEFERERASE | SWP_ASYNCWINDOWPOS;
    if (flags & kIgnored) PLATFORM_UNSUPPORTED_ONCE("SetWindowPos: flags 0x%x ignored", flags & kIgnored);
    return ApplyWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) return FALSE;
    bool wasVisible, minimized, maximized, top;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        wasVisible = (w->style & WS_VISIBLE) != 0;
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        top = !w->parent;
    }
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
    switch (cmd) {
        case SW_HIDE:
            if (!wasVisible) return FALSE;
            SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
            ApplyWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | keep | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: {
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (minimized) {
                if (!wasVisible) ApplyWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | keep | SWP_NOZORDER | SWP_NOACTIVATE);
                return wasVisible;
            }
            if (top) ShowOwnedForState(hwnd, false);
            {
                std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                if (!maximized) w->restoreRect = w->rect;
                w->style |= WS_MINIMIZE;
            }
            ApplyWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                           SWP_SHOWWINDOW | keep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | kStateChanged);
            return wasVisible;
        }
        case SW_MAXIMIZE: {
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            RECT target;
            if (top) {
                target = platform::ui::CurrentBackend().WorkArea();
            } else {
                GetClientRect(GetParent(hwnd), &target);
            }
            {
                std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                if (!minimized && !maximized) w->restoreRect = w->rect;
                w->style &= ~WS_MINIMIZE;
                w->style |= WS_MAXIMIZE;
            }
            if (minimized && top) ShowOwnedForState(hwnd, true);
            ApplyWindowPos(hwnd, HWND_TOP, target.left, target.top, Width(target), Height(target),
                           SWP_SHOWWINDOW | SWP_FRAMECHANGED | kStateChanged);
            return wasVisible;
        }
        default: {
            const bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE;
            const bool restore = (minimized || maximized) &&
                                 (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWNOACTIVATE ||
                                  cmd == SW_SHOWDEFAULT);
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            UINT flags = SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE) | (top ? 0 : SWP_NOZORDER);
            if (restore) {
                RECT r;
                {
                    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                    // A window restored from minimised to maximised would stay maximised on
                    // Windows; restoring goes to the normal size here only from maximised.
                    if (minimized && maximized) {
                        w->style &= ~WS_MINIMIZE;
                        r = w->rect;
                    } else {
                        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                        r = maximized ? w->restoreRect : w->rect;
                    }
                }
                if (minimized && top) ShowOwnedForState(hwnd, true);
                ApplyWindowPos(hwnd, HWND_TOP, r.left, r.top, Width(r), Height(r), flags | SWP_FRAMECHANGED | kStateChanged);
            } else if (!wasVisible || activate) {
                ApplyWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags | keep);
            }
            return wasVisible;
        }
    }
}

BOOL ShowWindowAsync(HWND hwnd, int cmd) { return ShowWindow(hwnd, cmd); }

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        for (HWND h : WindowTable().zorder) {
            auto o = Find(h);
            if (o && o->owner == owner) owned.push_back(h);
        }
    }
    for (HWND h : owned) ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
    return TRUE;
}

BOOL CloseWindow(HWND hwnd) { return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE; }
BOOL OpenIcon(HWND hwnd) { return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_RESTORE), TRUE) : FALSE; }

BOOL IsIconic(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    if (hwnd == DesktopHandle()) {
        SIZE s = platform::ui::CurrentBackend().ScreenSize();
        *rect = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = ScreenOrigin(*w);
    *rect = RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return FALSE;
    *rect = RECT{0, 0, Width(rc), Height(rc)};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (from && from != DesktopHandle()) {
            auto w = Find(from);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            a = ScreenOrigin(*w);
        }
        if (to && to != DesktopHandle()) {
            auto w = Find(to);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            b = ScreenOrigin(*w);
        }
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    if (!point || !IsWindow(hwnd)) return FALSE;
    MapWindowPoints(hwnd, nullptr, point, 1);
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (!point || !IsWindow(hwnd)) return FALSE;
    MapWindowPoints(nullptr, hwnd, point, 1);
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }
BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    auto w = Find(hwnd);
    if (!w || !placement) return FALSE;
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    placement->flags = 0;
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                         : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                                    : SW_HIDE;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = (w->style & WS_MAXIMIZE) ? w->restoreRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement || !IsWindow(hwnd)) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    if (!IsIconic(hwnd) && !IsZoomed(hwnd)) {
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (auto w = Find(hwnd)) {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        w->restoreRect = r;
    }
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

HDWP BeginDeferWindowPos(int) { return reinterpret_cast<HDWP>(uintptr_t{1}); }

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!info) return nullptr;
    return SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags) ? info : nullptr;
}

BOOL EndDeferWindowPos(HDWP info) { return info ? TRUE : FALSE; }

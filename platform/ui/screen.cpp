// Screen metrics, the work area, the one monitor and the system colours.
#include <array>
#include <mutex>

#include "platform/base/trace.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state_internal.h"
#include "platform/ui/winpos.h"

namespace {

// Metrics of the classic Windows look the suite's layouts were made with.
constexpr int kCaption = 23;
constexpr int kDialogFrame = 3;
constexpr int kFrame = 4;
constexpr int kScrollBar = 17;

// A made-up non-null handle that is only compared, never dereferenced; GetMonitorInfoA accepts no
// other value.
HMONITOR ThePrimary() { return reinterpret_cast<HMONITOR>(uintptr_t{0x1}); }

}  // namespace

// Screen and work area sizes are asked of the backend on each call, so callers get its current
// values; the other metrics are constants. An index not listed gives 0, which a caller can't tell
// from a real 0 such as SM_SWAPBUTTON's.
int GetSystemMetrics(int index) {
    auto& backend = platform::ui::CurrentBackend();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN: return backend.ScreenSize().cx;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN: return backend.ScreenSize().cy;
        // The virtual screen is just the one monitor, so it starts at the origin and shares the
        // screen's size above.
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN: return 0;
        case SM_CXFULLSCREEN: {
            RECT wa = backend.WorkArea();
            return wa.right - wa.left;
        }
        // The client height of a maximized window: its frame lies outside the work area, so only
        // the caption is taken off. A work area 1040 high gives 1040 - 23 = 1017.
        case SM_CYFULLSCREEN: {
            RECT wa = backend.WorkArea();
            return wa.bottom - wa.top - kCaption;
        }
        // A maximized window's frame hangs over the work area on both sides, hence twice kFrame:
        // 1920 wide gives 1928.
        case SM_CXMAXIMIZED: {
            RECT wa = backend.WorkArea();
            return wa.right - wa.left + 2 * kFrame;
        }
        case SM_CYMAXIMIZED: {
            RECT wa = backend.WorkArea();
            return wa.bottom - wa.top + 2 * kFrame;
        }
        // The tracking limit starts from the whole screen, not the work area, so a window can be
        // dragged larger than its maximized size where the work area is smaller.
        case SM_CXMAXTRACK: return backend.ScreenSize().cx + 2 * kFrame;
        case SM_CYMAXTRACK: return backend.ScreenSize().cy + 2 * kFrame;
        case SM_CYCAPTION: return kCaption;
        case SM_CYSMCAPTION: return 17;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return kDialogFrame;
        case SM_CXFRAME:
        case SM_CYFRAME: return kFrame;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB: return kScrollBar;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYMENU: return 20;
        case SM_CXSIZE:
        case SM_CYSIZE: return 18;
        case SM_CXMIN: return 112;
        case SM_CYMIN: return 27;
        case SM_CXMINTRACK: return 112;
        case SM_CYMINTRACK: return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_MOUSEPRESENT: return 1;
        case SM_SWAPBUTTON: return 0;
        case SM_CMONITORS: return 1;
        default: return 0;
    }
}

// Answers a few queries and changes no setting. The buffer's type depends on the action: a RECT
// for the work area, a UINT for the hover values. A null buffer is refused before the action is
// looked at and leaves the last error alone; an unknown action sets it.
BOOL SystemParametersInfoA(UINT action, UINT, LPVOID pvParam, UINT) {
    if (!pvParam) return FALSE;
    switch (action) {
        case SPI_GETWORKAREA: *static_cast<RECT*>(pvParam) = platform::ui::CurrentBackend().WorkArea(); return TRUE;
        case SPI_GETMOUSEHOVERWIDTH:
        case SPI_GETMOUSEHOVERHEIGHT: *static_cast<UINT*>(pvParam) = 4; return TRUE;
        case SPI_GETMOUSEHOVERTIME: *static_cast<UINT*>(pvParam) = 400; return TRUE;
        default:
            PLATFORM_UNSUPPORTED_ONCE("SystemParametersInfo: action 0x%x refused", action);
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

// The arguments are ignored in all three lookups: with one monitor, even a point off the screen or
// a flag asking for null gets the primary.
HMONITOR MonitorFromWindow(HWND, DWORD) { return ThePrimary(); }
HMONITOR MonitorFromPoint(POINT, DWORD) { return ThePrimary(); }
HMONITOR MonitorFromRect(LPCRECT, DWORD) { return ThePrimary(); }

// The monitor's rectangle starts at 0,0, in step with the virtual screen origin that
// GetSystemMetrics reports. On a foreign handle or null `info` nothing is written.
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
    if (monitor != ThePrimary() || !info) return FALSE;
    SIZE s = platform::ui::CurrentBackend().ScreenSize();
    info->rcMonitor = RECT{0, 0, s.cx, s.cy};
    info->rcWork = platform::ui::CurrentBackend().WorkArea();
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

namespace {

// The classic colour scheme.
constexpr std::array<COLORREF, 31> kSysColors{
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

}  // namespace

// The table's position is the COLOR_ index, so entries can't be reordered: COLOR_WINDOW, 5, gives
// white. Indexes outside 0 to 30 give 0, which is also black.
DWORD GetSysColor(int index) {
    if (index < 0 || index >= static_cast<int>(kSysColors.size())) return 0;
    return kSysColors[static_cast<size_t>(index)];
}

// Brushes are made on first use and then shared: later calls for the index return the same handle,
// so a caller must not delete it. The lock is held through creation, so two threads asking at once
// can't each make one.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= static_cast<int>(kSysColors.size())) return nullptr;
    auto& colors = platform::ui::detail::SysColorBrushes();
    std::lock_guard<std::mutex> g(colors.lock);
    // A reference, so that the new brush lands in the shared table. If creation fails the slot
    // stays null and the next call tries again.
    auto& b = colors.brushes[static_cast<size_t>(index)];
    if (!b) b = CreateSolidBrush(kSysColors[static_cast<size_t>(index)]);
    return b;
}

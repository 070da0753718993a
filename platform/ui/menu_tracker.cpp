// TrackPopupMenu: the popup window, its drawing and its modal loop.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/ui_state_internal.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

#ifndef WM_ENTERMENULOOP
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#endif

namespace platform::ui::detail {
// Repeated here because menu.h does not declare it, so it must match the definition in menu.cpp.
// Different parameters would only show when linking, and a different return type might not show at
// all.
std::vector<std::pair<UINT, std::pair<UINT_PTR, std::string>>> MenuSnapshot(HMENU menu, bool* valid);
}

using platform::ui::detail::MenuTrackState;

namespace {

constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 7;
constexpr int kTextLeft = 26;  // room for the check mark
// The arrow of a popup item is drawn in this margin.
constexpr int kTextRight = 24;
constexpr int kMinWidth = 120;

constexpr COLORREF kBackground = RGB(0xF5, 0xF5, 0xF5);
constexpr COLORREF kBorder = RGB(0x97, 0x97, 0x97);
constexpr COLORREF kHighlight = RGB(0x33, 0x99, 0xFF);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(0x6D, 0x6D, 0x6D);
constexpr COLORREF kSeparator = RGB(0xD7, 0xD7, 0xD7);

struct TrackedItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
    RECT rect;  // client coordinates

    // A popup item cannot be chosen because its id is a submenu handle and not a command.
    bool Selectable() const { return !(flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }
};

// The state of one menu on show. It lives on the stack of TrackPopupMenu, and the window procedure
// reaches it through GWLP_USERDATA. Either side ends the loop by setting done; a chosen id of 0
// means the menu was dismissed.
struct Tracking {
    std::vector<TrackedItem> items;
    UINT flags = 0;
    // An index into items, or -1 for none. The mouse can set it to an item that is not selectable,
    // so users of it check that themselves.
    int hover = -1;
    bool done = false;
    UINT_PTR chosen = 0;
    // A button release chooses only after the pointer moved in the menu or was pressed in it,
    // so the release of the click that opened the menu does not pick the item under it.
    bool armed = false;
    // The caller's screen point before alignment moves the menu, for comparison with later pointer
    // positions.
    POINT openedAt{};
};

// Set only while this thread runs a menu loop. It refuses a second menu and lets EndMenu find the
// current one.
thread_local Tracking* t_tracking = nullptr;

// PtInRect leaves out the right and bottom edges, so a point on the line between two items belongs
// to the lower one. The border gives -1.
int ItemAt(const Tracking& t, POINT pt) {
    for (size_t i = 0; i < t.items.size(); ++i)
        if (PtInRect(&t.items[i].rect, pt)) return static_cast<int>(i);
    return -1;
}

Tracking* StateOf(HWND hwnd) { return reinterpret_cast<Tracking*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

void Choose(Tracking& t, int index) {
    // A click or Enter on a separator, a disabled item or no item leaves the menu open.
    if (index < 0 || !t.items[static_cast<size_t>(index)].Selectable()) return;
    t.chosen = t.items[static_cast<size_t>(index)].id;
    t.done = true;
}

void SetHover(HWND hwnd, Tracking& t, int index) {
    if (t.hover == index) return;
    t.hover = index;
    // No erase is needed since Paint fills the whole client area.
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The part after a tab, usually a shortcut, is not shown: of "Copy", tab, "Ctrl+C" only "Copy"
// remains. Measuring and painting both use this, so the width fits what is drawn.
std::string Label(const std::string& text) {
    size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}

void Paint(HWND hwnd, Tracking& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH background = CreateSolidBrush(kBackground);
    HBRUSH border = CreateSolidBrush(kBorder);
    HBRUSH highlight = CreateSolidBrush(kHighlight);
    HBRUSH separator = CreateSolidBrush(kSeparator);
    FillRect(dc, &client, background);
    FrameRect(dc, &client, border);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < t.items.size(); ++i) {
        const TrackedItem& item = t.items[i];
        RECT rc = item.rect;
        if (item.flags & MF_SEPARATOR) {
            // A line one pixel high in the middle: a separator from 24 to 31 has it in row 27,
            // with three rows above and three below.
            RECT line{rc.left + 4, (rc.top + rc.bottom) / 2, rc.right - 4, (rc.top + rc.bottom) / 2 + 1};
            FillRect(dc, &line, separator);
            continue;
        }
        bool hot = static_cast<int>(i) == t.hover && item.Selectable();
        if (hot) FillRect(dc, &rc, highlight);
        bool gray = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        SetTextColor(dc, gray ? kGrayText : hot ? RGB(255, 255, 255) : kText);
        if (item.flags & MF_CHECKED) {
            RECT mark{rc.left, rc.top, rc.left + kTextLeft, rc.bottom};
            DrawTextA(dc, "√", -1, &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
        RECT text{rc.left + kTextLeft, rc.top, rc.right - kTextRight, rc.bottom};
        std::string label = Label(item.text);
        // Prefix handling stays on here, so an ampersand underlines the next letter instead of
        // being drawn.
        DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (item.flags & MF_POPUP) {
            RECT arrow{rc.right - kTextRight, rc.top, rc.right - 6, rc.bottom};
            DrawTextA(dc, ">", 1, &arrow, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
    }
    SelectObject(dc, oldFont);
    DeleteObject(background);
    DeleteObject(border);
    DeleteObject(highlight);
    DeleteObject(separator);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Tracking* t = StateOf(hwnd);
    // Messages sent while the window is being created or destroyed arrive without a state and get
    // default handling.
    if (!t) return DefWindowProcA(hwnd, message, wParam, lParam);
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(hwnd, &client);
    switch (message) {
        case WM_PAINT: Paint(hwnd, *t); return 0;
        // Reporting the background as erased avoids a flash before Paint covers it.
        case WM_ERASEBKGND: return 1;
        // A click in the menu must not take activation away from the owner's window.
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_MOUSEMOVE: {
            POINT screen = pt;
            ClientToScreen(hwnd, &screen);
            // If the menu opened at (300,200), a move message reporting that same point does not
            // arm it; (301,200) does, provided it lies inside the menu.
            if (PtInRect(&client, pt) && (screen.x != t->openedAt.x || screen.y != t->openedAt.y)) t->armed = true;
            SetHover(hwnd, *t, PtInRect(&client, pt) ? ItemAt(*t, pt) : -1);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // With the mouse captured, presses elsewhere arrive here too, with client coordinates
            // that may be negative or past the edge.
            if (!PtInRect(&client, pt)) {
                t->done = true;  // a press outside dismisses the menu
            } else {
                t->armed = true;
                SetHover(hwnd, *t, ItemAt(*t, pt));
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // The right button chooses only when the caller asked for it with TPM_RIGHTBUTTON.
            if (message == WM_RBUTTONUP && !(t->flags & TPM_RIGHTBUTTON)) return 0;
            if (t->armed && PtInRect(&client, pt)) Choose(*t, ItemAt(*t, pt));
            return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LPCSTR MenuClass() {
    static std::once_flag once;
    // The class is shared by the threads of the process, so it is registered once even when two
    // open their first menu together.
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_SAVEBITS | CS_DROPSHADOW;
        wc.lpfnWndProc = MenuProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "#32768";
        RegisterClassA(&wc);
    });
    return "#32768";
}

// Moves the highlight to the next selectable item, wrapping at the ends: from 0 of 3 items, up
// gives (0 - 1 + 3) % 3 = 2. With no highlight, down starts at the first item and up at the last.
// At most n items are tried, so a menu with nothing to select ends too, and an empty one never
// reaches the modulo.
void Step(HWND hwnd, Tracking& t, int direction) {
    int n = static_cast<int>(t.items.size());
    int at = t.hover;
    for (int k = 0; k < n; ++k) {
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (t.items[static_cast<size_t>(at)].Selectable()) {
            SetHover(hwnd, t, at);
            return;
        }
    }
}

// The range also takes in key releases, characters and the Alt key messages.
bool IsKey(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSCHAR; }
bool IsMouse(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
// Double clicks count because another window's class may turn its second press into one.
bool IsPress(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
}

// A test hook left installed goes with a test's reset.
void ForgetTestHook() {
    std::lock_guard<std::mutex> g(MenuTrackState().lock);
    MenuTrackState().hook = nullptr;
}

const platform::ui::detail::OnResetUiState g_reset{ForgetTestHook};

}  // namespace

// The parameters are ignored, so an exclude rectangle does not influence the placement.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (t_tracking) return FALSE;  // one menu at a time per thread, as on Windows
    if (owner && !IsWindow(owner)) return FALSE;
    // Sent, not posted, and before the snapshot, so the owner can still check, gray or add items
    // in its WM_INITMENUPOPUP handler. Later changes do not show in this menu.
    if (owner && !(flags & TPM_NONOTIFY)) {
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    bool valid = false;
    auto snapshot = platform::ui::detail::MenuSnapshot(menu, &valid);
    if (!valid) return FALSE;

    Tracking t;
    t.flags = flags;
    t.openedAt = POINT{x, y};
    HDC measure = CreateCompatibleDC(nullptr);
    // The font must be the one Paint selects, or the measured widths would not fit the text.
    HGDIOBJ oldFont = measure ? SelectObject(measure, GetStockObject(DEFAULT_GUI_FONT)) : nullptr;
    int width = kMinWidth;
    // Rows are stacked below a 2 pixel border: an item takes 2 to 24, a separator 24 to 31, the
    // next item 31 to 53, and the height becomes 55. The right edges wait until the widest label
    // is known.
    int top = 2;
    for (auto& [itemFlags, rest] : snapshot) {
        TrackedItem item{itemFlags, rest.first, rest.second, {}};
        int height = (itemFlags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        item.rect = RECT{2, top, 0, top + height};
        top += height;
        std::string label = Label(item.text);
        // The ampersand is a prefix and takes no width when drawn, so "&Open" is measured as
        // "Open".
        label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
        // An estimate of 7 pixels a byte, used when there is no DC to measure with.
        SIZE extent{static_cast<LONG>(label.size() * 7), 0};
        if (measure) GetTextExtentPoint32A(measure, label.c_str(), static_cast<int>(label.size()), &extent);
        // The extra 4 is the border on both sides. A label 100 pixels wide gives 154; one of 60
        // gives 114 and the minimum of 120 applies.
        width = std::max<int>(width, extent.cx + kTextLeft + kTextRight + 4);
        t.items.push_back(std::move(item));
    }
    if (measure) {
        SelectObject(measure, oldFont);
        DeleteDC(measure);
    }
    for (auto& item : t.items) item.rect.right = width - 2;
    int height = top + 2;

    // Left and top alignment are 0 and need no test: the point is then the top left corner.
    if (flags & TPM_RIGHTALIGN)
        x -= width;
    else if (flags & TPM_CENTERALIGN)
        x -= width / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= height;
    else if (flags & TPM_VCENTERALIGN)
        y -= height / 2;
    // Kept inside the work area (off the task bar): flipped to the other side of the point when
    // it would run off, then pushed in where the other side does not hold it either.
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left || work.bottom <= work.top)
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // With a right edge of 1920 and a width of 150, x = 1850 would end at 2000 and so becomes
    // 1700.
    if (x + width > work.right) x -= width;
    if (y + height > work.bottom) y -= height;
    // The left and top limits are applied last, so a menu larger than the work area keeps its
    // first items in view.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));

    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, MenuClass(), "", WS_POPUP, x, y, width, height, owner,
                                nullptr, nullptr, nullptr);
    if (!hwnd) return FALSE;
    // The window is created hidden and gets its state before it is shown, so its first paint finds
    // the items.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&t));
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    HWND previousCapture = SetCapture(hwnd);
    (void)previousCapture;
    // Set before the hook runs, so a hook can already call EndMenu.
    t_tracking = &t;
    std::function<void(HWND)> hook;
    {
        std::lock_guard<std::mutex> g(MenuTrackState().lock);
        // Copied so that it runs without the lock and may itself call SetMenuTrackHook, which
        // takes it.
        hook = MenuTrackState().hook;
    }
    if (hook) hook(hwnd);

    while (!t.done) {
        // A message dispatched in the last round may have destroyed either window.
        if (!IsWindow(hwnd) || (owner && !IsWindow(owner))) break;
        MSG msg;
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // WM_QUIT was meant for the program's own loop, so it is posted again for that loop to
            // end as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Keys are taken whichever window they were meant for and are not dispatched, so a focused
        // edit field gets no typing meanwhile.
        if (IsKey(msg.message)) {
            // The menu has the keyboard while it is up.
            if (msg.message == WM_KEYDOWN) {
                if (msg.wParam == VK_ESCAPE) t.done = true;
                else if (msg.wParam == VK_DOWN) Step(hwnd, t, 1);
                else if (msg.wParam == VK_UP) Step(hwnd, t, -1);
                else if (msg.wParam == VK_RETURN) Choose(t, t.hover);
            }
            continue;
        }
        if (IsMouse(msg.message) && msg.hwnd != hwnd) {
            // Capture was taken away: a press elsewhere still dismisses the menu, and input for
            // other windows does not reach them meanwhile.
            if (IsPress(msg.message)) t.done = true;
            continue;
        }
        if (msg.message == WM_CANCELMODE) {
            t.done = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Cleared before the owner hears of the end, so its WM_EXITMENULOOP handler can open another
    // menu.
    t_tracking = nullptr;
    // Released only if the menu still has it, so a capture taken by another window stays.
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) {
        // The state is about to leave the stack, so messages sent during destruction must not find
        // it.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    if (owner && IsWindow(owner) && !(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    // The id goes back to the caller alone, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
    // Posted so that the command runs only after this call has returned to its caller.
    if (t.chosen && owner && IsWindow(owner))
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
    return TRUE;
}

BOOL EndMenu() {
    if (!t_tracking) return FALSE;
    // This only asks the loop to stop. The window is still there on return and is destroyed when
    // TrackPopupMenu unwinds.
    t_tracking->done = true;
    PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the menu loop
    return TRUE;
}

namespace platform::ui::testing {

void SetMenuTrackHook(std::function<void(HWND menuWindow)> hook) {
    std::lock_guard<std::mutex> g(MenuTrackState().lock);
    MenuTrackState().hook = std::move(hook);
}

bool MenuItemScreenRect(HWND menuWindow, int index, RECT* rect) {
    Tracking* t = IsWindow(menuWindow) ? StateOf(menuWindow) : nullptr;
    if (!t || !rect || index < 0 || static_cast<size_t>(index) >= t->items.size()) return false;
    *rect = t->items[static_cast<size_t>(index)].rect;
    // The rectangle is mapped as its two corner points; the null target window stands for the
    // screen.
    MapWindowPoints(menuWindow, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
    return true;
}

}  // namespace platform::ui::testing

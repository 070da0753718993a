// The window table: classes, windows by handle, the stacking order of top-level windows, the
// geometry of the tree, and the window events other parts hook into (window_table.cpp).
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/region_internal.h"
#include "platform/ui/ui_state_internal.h"
#include "platform/ui/window.h"

namespace platform::ui::detail {

struct WindowClass {
    WNDCLASSA info{};
    std::string name;      // lower case, the key
    std::string spelling;  // as registered
};

// A top-level window's pixels. The image is allocated at least screen-sized so that window
// DCs kept for life stay valid while the window grows; untouched pages cost nothing.
struct Pixels {
    cairo_surface_t* image = nullptr;  // capacity-sized
    int width = 0;                     // the window's size
    int height = 0;
    Region dirty;  // window coordinates, not yet presented
    ~Pixels() {
        if (image) cairo_surface_destroy(image);
    }
};

enum class Layered { kNone, kAttributes, kUpdate };

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD threadId = 0;
    HWND parent = nullptr;  // WS_CHILD windows only
    HWND owner = nullptr;   // top-level windows only
    std::vector<HWND> children;  // topmost first
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    std::vector<unsigned char> extra;  // the class's cbWndExtra bytes, zeroed
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    RECT rect{};  // screen coordinates, or the parent's client coordinates for a child
    std::string text;
    // What the display shows as the title in place of the text (SetDisplayTitle).
    std::optional<std::string> displayTitle;
    HICON bigIcon = nullptr;    // WM_SETICON's; the window does not own them
    HICON smallIcon = nullptr;
    bool destroying = false;

    bool onScreen = false;  // what the display was last told (top-level windows)
    bool iconicOnScreen = false;  // ... and whether it was told the window is minimised
    RECT restoreRect{};     // before maximising
    bool hiddenWithOwner = false;
    // Shown without the activation (a notice, a request beside what the user types in) and not
    // activated since: no other window's leaving hands it the keyboard.
    bool notTurnedTo = false;

    Region update;  // client coordinates
    bool erase = false;
    bool hasShape = false;
    std::vector<RECT> shape;  // window coordinates

    Layered layered = Layered::kNone;
    BYTE alpha = 255;
    COLORREF colorKey = 0;
    DWORD layeredFlags = 0;

    std::shared_ptr<Pixels> pixels;  // top-level windows
};

// The window of a handle; null when there is none (any more).
std::shared_ptr<Window> Find(HWND hwnd);

inline int Width(const RECT& rc) { return rc.right - rc.left; }
inline int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Callers hold no lock unless noted.
std::shared_ptr<WindowClass> FindClass(LPCSTR className);  // null when not registered
bool IsDescendant(HWND hwnd, HWND ancestor);
HWND DesktopHandle();
// Under the table lock.
HWND TopLevelOf(HWND hwnd);
POINT ScreenOrigin(const Window& w);  // the client area's top-left on the screen
POINT OriginInTop(const Window& w);   // the client area's top-left in its top-level window
bool Shown(const Window& w);          // visible up to a top-level window that is on screen
bool Enabled(const Window& w);        // it and its parents are enabled
// The part of the client area that shows (client coordinates), clipped by the parents, by
// children when `clipChildren`, and by siblings above it when WS_CLIPSIBLINGS.
Region VisibleRegion(const Window& w, bool clipChildren);

// ---- window events ---------------------------------------------------------------------------
// What the other parts of the window manager (painting, input, focus, mouse tracking) keep
// about a window they forget through hooks they register at load time, so that the table, the
// positioning and the destruction code need not know them. Hooks run on the thread that made
// the change, with no lock held, in the order they were registered (which must not matter).
enum class WindowEvent {
    kLeaving,       // hidden, minimised, or about to be destroyed (before WM_DESTROY)
    kDestroyed,     // after WM_NCDESTROY; the handle still resolves
    kStyleChanged,  // a top-level window's style or extended style was set
};
void AddWindowHook(WindowEvent event, WindowHook hook);
void RunWindowHooks(WindowEvent event, HWND hwnd);

// A hook registered when its file loads: `const OnWindowEvent g_x{WindowEvent::kDestroyed, F};`
struct OnWindowEvent {
    OnWindowEvent(WindowEvent event, WindowHook hook) { AddWindowHook(event, hook); }
};

}  // namespace platform::ui::detail

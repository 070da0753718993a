// The window manager's tables, shared by the window and message sources of this folder.
#pragma once

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/region.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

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
    bool destroying = false;

    bool onScreen = false;  // what the display was last told (top-level windows)
    RECT restoreRect{};     // before maximising
    bool hiddenWithOwner = false;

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

struct Tables {
    std::recursive_mutex lock;
    std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    uintptr_t nextHandle = 0x10010;
    std::vector<HWND> zorder;  // every top-level window, topmost first
};

Tables& T();
std::shared_ptr<Window> Find(HWND hwnd);

// ---- shared by the files of the window manager (callers hold no lock unless noted) ----------

inline int Width(const RECT& rc) { return rc.right - rc.left; }
inline int Height(const RECT& rc) { return rc.bottom - rc.top; }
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

// z-order (winpos.cpp)
void InsertTopLevel(HWND hwnd);
void RemoveTopLevel(HWND hwnd);
void NotifyRestack();

// painting (paint.cpp)
void InvalidateTree(HWND hwnd, const Region* client, bool erase, bool allChildren);
void InvalidateAreaInParent(const Window& child, const RECT& rectInParent);
void EnsurePixels(Window& top);
void PresentNow(HWND top);
void ForgetDCs(HWND hwnd);
void PaintWindowNow(HWND hwnd);
void AfterPaintMessage(HWND hwnd);  // after a dispatched WM_PAINT
void NoteDispatch();                // a message was dispatched on this thread

// focus and activation (focus.cpp)
void ActivateTop(HWND top, WORD how);
void WindowGoingAway(HWND hwnd);  // hidden, minimised or destroyed: focus, capture, activation

// input (input.cpp, mousetrack.cpp)
void ForgetTracking(HWND hwnd);
void MouseMovedTo(HWND hwnd, POINT screen);  // on the owner thread, for hover
void CheckLeave(POINT screen);
HWND HitTest(POINT screen);
POINT LastMessagePoint();
void ResetInput();
void ResetCursor();  // tests: injected input, capture, key state and cursor back to start

// DefWindowProc parts
LRESULT DefSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT DefSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT DefEraseBackground(HWND hwnd, HDC dc);
LRESULT DefWindowPosChanged(HWND hwnd, const WINDOWPOS* pos);
void RunMoveSize(HWND hwnd, int edge, bool move);

// WINDOWPOS flags the system sets (not the caller).
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;
constexpr UINT kStateChanged = 0x8000;

}  // namespace platform::ui::detail

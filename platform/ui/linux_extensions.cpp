// Reading pixels back for the code above the layer (the screen through the display in use, a
// DC's stored pixels through its surface) and a window's title on the display. The display
// choice lives with the backend factory.
#include "platform/ui/linux_extensions.h"

#include <cairo.h>

#include <mutex>

#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/window_table_internal.h"

namespace platform::ui {

namespace {
std::mutex g_lostLock;
DisplayLostHandler g_lostHandler = nullptr;
void* g_lostData = nullptr;
// Set once and never cleared, so a handler installed after the loss is not called.
bool g_lost = false;
}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler, void* data) {
    std::lock_guard<std::mutex> g(g_lostLock);
    g_lostHandler = handler;
    g_lostData = data;
}

// The handler runs with g_lostLock held. It must not call SetDisplayLostHandler or this function,
// because the mutex is not recursive.
void NoteDisplayLost() {
    std::lock_guard<std::mutex> g(g_lostLock);
    if (g_lost) return;
    g_lost = true;
    if (g_lostHandler) g_lostHandler(g_lostData);
}

bool CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) {
    argb.clear();
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    return CurrentBackend().CaptureScreen(rect, argb);
}

bool AverageDcColor(HDC dc, const RECT& area, COLORREF* average) {
    if (!average || area.right <= area.left || area.bottom <= area.top) return false;
    cairo_surface_t* surface = platform::gfx::DCSurface(dc);
    // Only an image surface has bytes in memory that can be read directly.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_surface_flush(surface);
    const POINT origin = platform::gfx::DCOrigin(dc);
    // Device coordinates become surface coordinates: with origin (10,5), an area starting at (0,0)
    // is read from (10,5). An area partly outside is refused below, not clipped.
    const RECT r{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
    if (r.left < 0 || r.top < 0 || r.right > cairo_image_surface_get_width(surface) ||
        r.bottom > cairo_image_surface_get_height(surface))
        return false;

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // A 32-bit sum would overflow after 16,843,009 pixels of value 255.
    unsigned long long red = 0, green = 0, blue = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        // The stride counts bytes, so the row offset is applied before the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = r.left; x < r.right; ++x) {
            red += (row[x] >> 16) & 0xFF;
            green += (row[x] >> 8) & 0xFF;
            blue += row[x] & 0xFF;
        }
    }
    // The checks above keep this above zero. The division rounds down: reds of 10 and 13 average
    // to 11.
    const unsigned long long count = static_cast<unsigned long long>(r.right - r.left) * (r.bottom - r.top);
    *average = RGB(red / count, green / count, blue / count);
    return true;
}

std::vector<RECT> ShownWindowsOfProcess(int pid) { return CurrentBackend().ShownWindowsOfProcess(pid); }

void SetDisplayTitle(HWND topLevel, LPCSTR gbkTitle) {
    std::string shown;
    {
        std::lock_guard<std::recursive_mutex> g(detail::WindowTable().lock);
        auto w = detail::Find(topLevel);
        if (!w) return;
        // The title is an optional, so an empty string is a title of its own and only null brings
        // the window text back. A child stores it too, but the display is not told.
        if (gbkTitle)
            w->displayTitle = gbkTitle;
        else
            w->displayTitle.reset();
        if (w->parent) return;
        shown = w->displayTitle.value_or(w->text);
    }
    CurrentBackend().WindowTitle(topLevel, shown);
}

}  // namespace platform::ui

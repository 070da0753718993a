#include "outside/lmr/screenshot.h"

#include <vector>

#include "platform/base/geometry.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace lmr {

bool SaveWindowPng(HWND hwnd, const std::string& nativePath) {
    // The window's own pixels, not the screen's: another program's window (the watchdog's
    // screenshot overlay in the unattended run) may lie over it.
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return false;
    std::vector<uint32_t> argb;
    SIZE size{};
    if (!platform::ui::CaptureWindow(hwnd, argb, &size)) return false;
    return platform::gfx::SaveOpaqueArgbPngNative(argb, size.cx, size.cy, nativePath);
}

bool SaveScreenAreaPng(const RECT& rect, const std::string& nativePath) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT area{};
    if (!IntersectRect(&area, &rect, &screen)) return false;
    std::vector<uint32_t> argb;
    if (!platform::ui::CaptureComposedScreen(area, argb)) return false;
    return platform::gfx::SaveOpaqueArgbPngNative(argb, area.right - area.left, area.bottom - area.top, nativePath);
}

}  // namespace lmr

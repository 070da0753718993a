#include "outside/lmr/screenshot.h"

#include <vector>

#include "platform/gfx/pictures/picture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace lmr {

bool SaveWindowPng(HWND hwnd, const std::string& nativePath) {
    RECT rect{};
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    std::vector<uint32_t> argb;
    if (!platform::ui::CaptureScreen(rect, argb)) return false;
    return platform::gfx::SaveOpaqueArgbPngNative(argb, width, height, nativePath);
}

}  // namespace lmr

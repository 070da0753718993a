// Pixels read back from the screen (CaptureScreen's opaque ARGB rows) kept as a PNG test
// artefact; the folder is made when missing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/pictures/picture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/winpos.h"

namespace platform::ui::testing {

inline bool SaveScreenPng(const std::vector<uint32_t>& argb, int width, int height, const std::string& path) {
    return platform::gfx::SaveOpaqueArgbPngNative(argb, width, height, path);
}

// The whole screen as read back, kept as the artefact `path`; At reads one pixel of it.
struct ScreenShot {
    std::vector<uint32_t> argb;
    int width = 0;
    int height = 0;
    bool captured = false;
    bool saved = false;
    uint32_t At(const POINT& p) const { return argb[static_cast<size_t>(p.y) * width + p.x]; }
};

inline ScreenShot CaptureScreenArtefact(const std::string& path) {
    ScreenShot shot;
    shot.width = GetSystemMetrics(SM_CXSCREEN);
    shot.height = GetSystemMetrics(SM_CYSCREEN);
    shot.captured = CaptureScreen(RECT{0, 0, shot.width, shot.height}, shot.argb);
    shot.saved = shot.captured && SaveScreenPng(shot.argb, shot.width, shot.height, path);
    return shot;
}

}  // namespace platform::ui::testing

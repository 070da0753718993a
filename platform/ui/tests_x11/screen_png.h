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

namespace platform::ui::testing {

inline bool SaveScreenPng(const std::vector<uint32_t>& argb, int width, int height, const std::string& path) {
    return platform::gfx::SaveOpaqueArgbPngNative(argb, width, height, path);
}

}  // namespace platform::ui::testing

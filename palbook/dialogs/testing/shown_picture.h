// Whether a window shows a skin picture at a place, read back from what the headless display
// presents: a button whose picture file is missing draws nothing there, and the window's
// background shows instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gfx/pictures/picture.h"
#include "platform/testing/stored_pixels.h"
#include "platform/ui/headless.h"

namespace palbook::testing {

// The picture file's opaque pixels compared with the window's at `left`, `top` (client
// coordinates of the top-level window), each channel within a rounding step.
inline ::testing::AssertionResult ShowsPicture(HWND window, int left, int top, const std::string& file) {
    platform::gfx::Picture picture;
    if (!platform::gfx::LoadPictureFileNative(file, picture)) return ::testing::AssertionFailure() << "no picture " << file;
    int compared = 0, differing = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const uint32_t want = platform::testing::StoredArgb(picture, x, y);
            if ((want >> 24) != 0xFF) continue;
            const uint32_t got = platform::ui::headless::PixelAt(window, left + x, top + y);
            ++compared;
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) > 2) {
                    ++differing;
                    break;
                }
        }
    if (compared == 0) return ::testing::AssertionFailure() << file << " has no opaque pixel";
    if (differing > 0)
        return ::testing::AssertionFailure() << differing << " of " << compared << " pixels differ from " << file << " at " << left
                                             << "," << top;
    return ::testing::AssertionSuccess();
}

}  // namespace palbook::testing

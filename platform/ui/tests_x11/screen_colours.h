// What the screen tests check a picture with: a colour near another (three levels each way, as
// fonts and blends land), one screen pixel, and a pump until nothing is pending.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

namespace platform::ui::testing {

inline bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
    return true;
}

inline bool ScreenShows(const POINT& p, uint32_t colour) {
    std::vector<uint32_t> px;
    return platform::ui::CaptureScreen(RECT{p.x, p.y, p.x + 1, p.y + 1}, px) && Near(px[0], colour);
}

inline void Settle() {
    for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
    }
}

}  // namespace platform::ui::testing

#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace platform::testing {

// Polls `done` until it holds or the bound passes; only a failing test waits the whole bound.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace platform::testing

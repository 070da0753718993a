#include "platform/ui/pump.h"

#include <chrono>

#include "platform/ui/message.h"

namespace platform::ui {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    auto q = CurrentThreadQueue(true);
    for (;;) {
        if (done()) return true;
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return done();
        // Short slices: the condition may turn true on another thread without a message.
        q->WaitForMessage(static_cast<int>(std::min<long long>(left, 10)));
    }
}

int PumpPending() {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

}  // namespace platform::ui

#include "platform/ui/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    auto q = CurrentThreadQueue(true);
    constexpr int kPastBound = 1000;
    int pastBound = 0;
    for (;;) {
        if (done()) return true;
        MSG m;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            // What was waiting is still handled past the bound, but only so much: a flood of messages
            // kept the wait going for good.
            if (left > 0 || ++pastBound < kPastBound) continue;
            return done();
        }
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

namespace {

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// 0: no limit (not a test run, or a display a person can answer).
DWORD UnansweredModalLimitMs() {
    const char* text = std::getenv("LMR_UNANSWERED_MODAL_MS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    if (*end || ms == 0 || ms > 0x7FFFFFFFul) return 0;
    return std::strcmp(CurrentBackend().Name(), "headless") == 0 ? static_cast<DWORD>(ms) : 0;
}

}  // namespace

ModalOwner::ModalOwner(HWND owner) : owner_(owner), focus_(GetFocus()) {
    if (owner_ && IsWindowEnabled(owner_)) {
        EnableWindow(owner_, FALSE);
        disabled_ = true;
    }
}

void ModalOwner::GiveBack() {
    if (givenBack_) return;
    givenBack_ = true;
    if (disabled_) EnableWindow(owner_, TRUE);
    if (!owner_ || !IsWindow(owner_)) return;
    SetActiveWindow(owner_);
    // Only within the owner, and only when it is active again (another box may wait over it).
    if (focus_ && IsWindow(focus_) && GetAncestor(focus_, GA_ROOT) == owner_ && GetActiveWindow() == owner_ &&
        IsWindowVisible(focus_) && IsWindowEnabled(focus_) && GetFocus() != focus_)
        SetFocus(focus_);
}

ModalMessages::ModalMessages(HWND modal) : modal_(modal), limitMs_(UnansweredModalLimitMs()), startMs_(SteadyMs()) {}

BOOL ModalMessages::Get(MSG* msg) {
    if (!limitMs_) return GetMessageA(msg, nullptr, 0, 0);
    for (;;) {
        const uint64_t elapsed = SteadyMs() - startMs_;
        if (elapsed >= limitMs_) {
            char caption[256] = {};
            if (modal_ && IsWindow(modal_)) GetWindowTextA(modal_, caption, sizeof caption);
            std::fprintf(stderr,
                         "unanswered modal window \"%s\" (code page 936): nothing in the test answered it within "
                         "%u ms; the test is ended here\n",
                         caption, static_cast<unsigned>(limitMs_));
            std::fflush(stderr);
            std::abort();
        }
        if (PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // The queue's own wait, in real time: a test's platform clock may stand still.
        CurrentThreadQueue(true)->WaitForMessage(static_cast<int>(std::min<uint64_t>(limitMs_ - elapsed, 100)));
    }
}

}  // namespace platform::ui

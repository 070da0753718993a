// Runs the calling thread's message loop until a condition holds: how tests wait for
// deliveries without sleeping.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// Dispatches messages until `done` returns true (checked after each message and each
// wake-up) or `timeoutMs` of real time passes; true when `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// Dispatches whatever is queued now, without waiting; returns the number dispatched.
int PumpPending();

// GetMessageA for the loop of a modal window (a dialog's, a message box's) while it is up. In a
// test run, where LMR_UNANSWERED_MODAL_MS is set (scripts/hermetic.sh sets it for every test
// entry), and on the headless display, where only the test itself can answer the window: once the
// window has been up that many milliseconds of real time, the process ends with a line on stderr
// naming it. A box that nothing in a test answers then fails that test there, instead of holding
// it until the test runner's limit. Anywhere else it is GetMessageA.
class ModalMessages {
public:
    explicit ModalMessages(HWND modal);
    BOOL Get(MSG* msg);

private:
    HWND modal_;
    DWORD limitMs_;
    uint64_t startMs_;
};

// The owner of a modal window (a dialog's, a message box's) while the window waits for its answer:
// disabled (when it was enabled), then, by GiveBack before the modal window goes, enabled and
// active again with the keyboard back on the window that had it when the modal window came (the
// page box a "wrong page" box spoke of takes the next key). Disabling the owner took the keyboard
// from its controls before the box came, so nothing else remembered where it was.
class ModalOwner {
public:
    explicit ModalOwner(HWND owner);
    ~ModalOwner() { GiveBack(); }
    ModalOwner(const ModalOwner&) = delete;
    ModalOwner& operator=(const ModalOwner&) = delete;
    void GiveBack();

private:
    HWND owner_;
    HWND focus_;
    bool disabled_ = false;
    bool givenBack_ = false;
};

}  // namespace platform::ui

PLATFORM_PUBLIC_END

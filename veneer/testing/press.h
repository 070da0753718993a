// A press on a windowless control as a user makes it: the pointer comes over the control's
// centre, and the left button goes down and up there, through the headless display's input.
// The control answers only when veneer hands it the press: a hidden, disabled, passive or
// covered control does not, which a call of the dialog's click hook would hide.
#pragma once

#include "platform/base/clock.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace veneer::testing {

// The press is queued and then delivered by pumping the thread's messages. False when the
// control has no window to press in. On the virtual clock of a test, the time a hand takes
// passes first (more than the double-click time): two presses are two clicks, as a user's
// separate presses are, and timers due in that time run, as they would for the user. A double
// click is platform::ui::headless::DoubleClick.
// QueuePress does all but the delivery: a test that asserts what the press itself does, before
// the work it queues runs, then pumps until that condition holds (platform::ui::PumpUntil checks
// after each message).
inline bool QueuePress(const TCtrl& ctrl) {
    TDialog* owner = ctrl.GetParent();
    const HWND window = owner ? owner->GetSafeHwnd() : nullptr;
    if (!window) return false;
    if (auto* clock = dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock())) {
        clock->Advance(GetDoubleClickTime() + 1);
        platform::ui::PumpPending();
    }
    const CRect r = ctrl.GetRect();
    const POINT at{r.left + r.Width() / 2, r.top + r.Height() / 2};
    platform::ui::headless::MoveMouse(window, at.x, at.y);
    platform::ui::headless::MouseDown(window, at.x, at.y);
    platform::ui::headless::MouseUp(window, at.x, at.y);
    return true;
}

inline bool Press(const TCtrl& ctrl) {
    if (!QueuePress(ctrl)) return false;
    platform::ui::PumpPending();
    return true;
}

}  // namespace veneer::testing

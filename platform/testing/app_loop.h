// The thread's queued messages handed over as an application's message loop hands them over:
// each offered to PreTranslateMessage of its window and those above it (the dialog manager's
// keys: Esc, Enter, Tab) before it is dispatched. For tests of keys a dialog takes.
#pragma once

#include "platform/afx/winapp.h"
#include "platform/ui/message.h"

namespace platform::testing {

inline void PumpThroughPreTranslate() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (AfxPreTranslateMessage(&m)) continue;
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

}  // namespace platform::testing

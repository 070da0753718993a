/*
 * Runs a worker thread's message loop, passing numbered messages to its owner and dropping them
 * when the owner is null.
 */
#include "corekit/worker_loop.h"

#include "corekit/runtime.h"
#include "platform/base/msgqueue.h"
#include "platform/ui/message.h"

DWORD WINAPI RunWorkerLoop(LPVOID owner) {
    auto* target = static_cast<corekit::TWorkerOwner*>(owner);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // GetMessageA returns 0 for WM_QUIT, which also ends the loop.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (msg.message >= WM_USER + 1) {
            if (target) target->OnWorkflowStep(msg.message, msg.wParam, msg.lParam);
            continue;
        }
        if (msg.message == WM_COMMAND && msg.wParam == TCMD_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

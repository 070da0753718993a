// The thread procedure of the plug-ins' worker threads: a thread message queue whose numbered
// messages (1025 and up) go to the owner, ended by WM_COMMAND TCMD_QUIT.
#pragma once

#include "platform/base/wintypes.h"

namespace corekit {

// What a worker thread hands its numbered messages to; called on the worker thread.
class TWorkerOwner {
public:
    virtual ~TWorkerOwner() = default;
    virtual void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace corekit

// Thread procedure for CreateThread with a corekit::TWorkerOwner* as its argument: makes the
// thread's queue, then hands every message from 1025 up to the owner; below that, WM_COMMAND
// TCMD_QUIT ends the loop and anything else is translated and dispatched. Returns 0.
DWORD WINAPI RunWorkerLoop(LPVOID owner);

// What the probe plug-in does, shared by the plug-in and its tests.
#pragma once

#include "platform/base/wintypes.h"

namespace probe {

// Notifications the probe hands up (TPostMessage).
constexpr UINT kEcho = 41001;      // "echo" text: wParam length, lParam the text
constexpr UINT kValue = 41002;     // "value" v: wParam the argument pointer's value
constexpr UINT kRelayed = 41003;   // a child's notification relayed: wParam the child's message

// Objects of the probe alive now; exported as ProbeLiveObjects.
typedef int (*PFN_LiveObjects)();
// The commands every probe heard so far, "<parameter>:<command>" lines; emptied when `clear`
// is not 0. Exported as ProbeJournal.
typedef const char* (*PFN_Journal)(int clear);

}  // namespace probe

// Library start-up and the hidden window that delivers notifications on the UI thread.
#pragma once

#include "platform/base/wintypes.h"

#define TWM_ADVISE 2025
#define TWM_UNADVISE 2026
#define TWM_POSTMSG 2027
#define TWM_SOCKET 3025
// WM_COMMAND wParam that ends the library's worker threads.
#define TCMD_QUIT 18

// Begins the timer period; with timerOnly 0 also starts sockets and the hidden window and
// counts the call. Returns the new count, or 0 for timerOnly or a socket start-up failure.
int WINAPI Initialize(int timerOnly);
// Undoes one Initialize(0); returns the count left (never below 0).
int WINAPI Uninitialize();

namespace corekit {

// Socket events reach the hidden window as TWM_SOCKET; the socket layer handles them here.
using SocketEventHandler = void (*)(WPARAM socket, LPARAM event);
void SetSocketEventHandler(SocketEventHandler handler);

// True while the count is above 0 and the hidden window exists.
bool IsInitialized();
HWND HiddenWindow();

}  // namespace corekit

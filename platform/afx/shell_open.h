// Opening what a user asked for with a click (a web address, a file shown in its folder, a
// picture) through the shell, with a word to the user when it cannot be opened: the shell's
// result alone would leave a pressed link doing nothing.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::afx {

// ShellExecuteA "open" of `file` with `parameters` (code page 936). When it fails, a message
// box over `owner` says so: `failure` when the caller has a text of its own, else one naming
// the address (without its query, which may carry a session). An empty `file` opens nothing
// and says nothing. True when it was opened.
bool ShellOpenForUser(HWND owner, LPCSTR file, LPCSTR parameters = nullptr, LPCSTR failure = nullptr);

// ShellOpenForUser of a web address (http:// or https://, any case) only, for addresses that
// come from configuration or a page: anything else (a local file, another scheme) opens nothing
// and is told in the same box as a failed open. An empty `address` opens nothing and says
// nothing. True when it was opened.
bool OpenWebAddressForUser(HWND owner, LPCSTR address, LPCSTR failure = nullptr);

}  // namespace platform::afx

PLATFORM_PUBLIC_END

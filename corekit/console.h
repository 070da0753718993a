// A console for diagnostics.
#pragma once

#include "platform/base/wintypes.h"

// When the local setting `debug` is 1, makes standard output and input reach the user: a
// stream that leads nowhere (closed, or /dev/null as a launcher without a terminal leaves it)
// is joined to the controlling terminal when there is one; a terminal, file or pipe the
// program was given is kept. Returns 1 then, else 0.
int WINAPI TOpenConsole();

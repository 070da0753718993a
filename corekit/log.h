// The log file lmr_log.txt in the program folder: entries only grow it, with no levels.
#pragma once

#include "platform/base/wintypes.h"

// Appends "###<date text>---\r\n<text>\r\n\r\n" (the date of corekit/dates.h, local time
// now). Returns 1, or 0 when the file cannot be opened or written. Any thread; entries of
// threads and processes never interleave.
int WINAPI TLog(const char* text);

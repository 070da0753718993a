// Dates as the suite's text, "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute, second of
// local time, no leading zeros, e.g. 2012-7-30 9:5:0), and back.
#pragma once

#include <ctime>

#include "platform/base/cstring.h"
#include "platform/base/wintypes.h"

// The local date and time now. 1, or 0 when buffer is null or size is not above its length.
int WINAPI TGetDate(char* buffer, int size);
// Seconds since 1970 (UTC) as local time text; a time the system cannot break down gives
// "0-0-0 -1:-1:-1". Returns 1.
int WINAPI TCTimeToCString(LONGLONG time, CString& out);
// Reads the six numbers of the text as local time (daylight saving decided by the zone;
// fields out of range roll over, 2012-13-1 is 2013-1-1) into *out and returns 1. A text
// without six numbers, or one naming no representable time, returns 0 with *out untouched.
int WINAPI TCStringToCTime(CString text, LONGLONG* out);

namespace corekit {
// The suite's date text of a local time; "0-0-0 -1:-1:-1" when it cannot be broken down.
CString FormatDateText(time_t time);
}  // namespace corekit

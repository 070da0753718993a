// Diagnostics of the suite's libraries and programs: one line "<program>: <text>" on stderr
// ("<program>: warning: <text>", "<program>: error: <text>"), whole even when threads report
// at once. Not for output other programs or scripts read (a port line, usage texts): those
// are written where they always went. Never pass a secret.
#pragma once

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

enum class ReportLevel { Info, Warning, Error };

void Report(ReportLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform

PLATFORM_PUBLIC_END

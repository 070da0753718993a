/*
 * Builds each diagnostic in one string, from program name, level prefix and formatted text, and
 * passes it to the trace writer in a single call.
 */
#include "platform/base/report.h"

#include <cerrno>
#include <cstdarg>
#include <string>

#include "platform/base/trace.h"
#include "platform/base/trace_internal.h"

namespace platform {

void Report(ReportLevel level, const char* format, ...) {
    std::string line = program_invocation_short_name;
    line += level == ReportLevel::Error ? ": error: " : level == ReportLevel::Warning ? ": warning: " : ": ";
    va_list args;
    va_start(args, format);
    trace::detail::AppendV(line, format, args);
    va_end(args);
    trace::detail::WriteLine(line);
}

}  // namespace platform

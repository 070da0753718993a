// The line writer the trace and the logger share.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace platform::trace::detail {
// One diagnostic line (without its newline) to stderr, or to the test sink.
void WriteLine(std::string_view line);
// printf-style text appended to `out`.
void AppendV(std::string& out, const char* format, va_list args);
}  // namespace platform::trace::detail

// Copies into the suite's fixed buffers.
#pragma once

#include <string_view>

namespace wirelink::detail {

// Copies `text` NUL-terminated into buf[size], cut at a whole code page 936 character.
void CopyText(char* buf, int size, std::string_view text);

}  // namespace wirelink::detail

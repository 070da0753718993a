// Letter case of tag and attribute names, charsets, units and keywords (ASCII only).
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

inline std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace platform::html

PLATFORM_PUBLIC_END

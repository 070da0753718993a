// Pictures carried inside a page as "data:image/...;base64,..." addresses: what a pasted picture
// becomes in the editor and what the view draws again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

// "data:image/png;base64," and the PNG bytes in standard base64 with padding.
std::string PngDataUrl(const std::vector<uint8_t>& png);

// The bytes of a "data:image/...;base64,..." address, appended to `out` (either base64 alphabet;
// white space skipped; stops at '='). False for any other address, bad base64, or digits for
// more than `maxBytes` bytes.
bool DecodeDataImage(const std::string& url, std::vector<uint8_t>* out, size_t maxBytes);

}  // namespace platform::html

PLATFORM_PUBLIC_END

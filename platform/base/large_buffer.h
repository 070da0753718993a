// Large buffers filled once from start to end (a download body): asks the kernel for huge pages
// so that touching hundreds of megabytes of fresh memory does not cost a fault per 4 KiB page.
#pragma once

#include <cstddef>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// A hint only; does nothing for small buffers or where the system has no huge pages.
void AdviseLargeBuffer(void* data, size_t bytes);

}  // namespace platform

PLATFORM_PUBLIC_END

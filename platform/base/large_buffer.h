// Large buffers filled once from start to end (a download body): asks the kernel for huge pages
// so that touching hundreds of megabytes of fresh memory does not cost a fault per 4 KiB page.
#pragma once

#include <cstddef>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// A hint only; does nothing for small buffers or where the system has no huge pages.
void AdviseLargeBuffer(void* data, size_t bytes);

// For a large block about to be written whole: the same hint, and its pages made at once
// (huge ones where the system can), where the first write to each would fault on its own.
// Where huge pages are few a lone hint mostly fell back to small pages (a 40 MB block took
// 360 ms of faults on the build machine, 5 ms made at once). Nothing for small blocks.
void PrepareLargeBuffer(void* data, size_t bytes);

}  // namespace platform

PLATFORM_PUBLIC_END

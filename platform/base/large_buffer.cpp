/*
 * Rounds a buffer to the whole pages inside it and hands that range to madvise, as a huge-page
 * hint and, when preparing, also to make the pages at once.
 */
#include "platform/base/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void AdviseLargeBuffer(void* data, size_t bytes) {
    constexpr uintptr_t kHuge = 2u << 20;
    if (!data || bytes < 2 * kHuge) return;
    // The start rounds up and the end down, so neighbouring memory is left out: 5 MiB at address 1
    // MiB gives 2 MiB to 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void PrepareLargeBuffer(void* data, size_t bytes) {
    constexpr uintptr_t kHuge = 2u << 20;
    if (!data || bytes < 2 * kHuge) return;
    // The hint goes first, since populating is what makes the pages.
    AdviseLargeBuffer(data, bytes);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    // A kernel without it answers EINVAL: the pages then come as they are first written.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace platform

// The highest heap use of a stretch of code, for tests and fuzz drivers that bound what outside
// bytes may make a parser hold. It counts through the address sanitizer's allocation hooks, which
// see malloc and operator new alike on every thread; in a build without the sanitizer nothing is
// counted and Available() says so.
//
//   platform::testing::HeapPeak peak;   // counts from here
//   Parse(reply);
//   EXPECT_LT(peak.Bytes(), 64u << 20);
//
// One measurement at a time: a new HeapPeak restarts the count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define SUITE_HEAP_PEAK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUITE_HEAP_PEAK 1
#endif
#endif

#ifdef SUITE_HEAP_PEAK
extern "C" {
// The sanitizer runtime's allocator interface (not every compiler ships its header).
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_get_ownership(const volatile void* p);
}
#endif

namespace platform::testing {

class HeapPeak {
public:
    static bool Available() {
#ifdef SUITE_HEAP_PEAK
        return true;
#else
        return false;
#endif
    }
    HeapPeak() {
        Install();
        const int64_t now = Current().load();
        base_ = now;
        Peak().store(now);
    }
    // The most held at once above what was held when counting started.
    size_t Bytes() const {
        const int64_t peak = Peak().load() - base_;
        return peak > 0 ? static_cast<size_t>(peak) : 0;
    }

private:
    static std::atomic<int64_t>& Current() {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
    static std::atomic<int64_t>& Peak() {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
#ifdef SUITE_HEAP_PEAK
    static void OnMalloc(const volatile void*, size_t size) {
        const int64_t now = Current().fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t peak = Peak().load(std::memory_order_relaxed);
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {
        }
    }
    static void OnFree(const volatile void* p) {
        if (p && __sanitizer_get_ownership(p))
            Current().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
    }
#endif
    static void Install() {
#ifdef SUITE_HEAP_PEAK
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        (void)installed;
#endif
    }

    int64_t base_ = 0;
};

}  // namespace platform::testing

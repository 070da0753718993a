// What one input may cost a driver: the heap held at the input's peak beyond what was held
// before it, and the time it took. The heap is counted through AddressSanitizer's allocation
// hooks, in the replay build (GCC) and the libFuzzer build (clang) alike; a build without the
// sanitizer has no hooks and checks only the time. A bound passed stops the driver with the
// figures, as a crash would, so that libFuzzer keeps the input. FUZZ_BOUNDS_REPORT set in the
// environment prints the figures of every input.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace fuzzing {

class InputBounds {
public:
    // maxHeapBytes: the most the input may hold at once; maxSeconds: a bound far above the
    // parser's work on any input of the fuzzing length, which only a runaway passes.
    InputBounds(size_t maxHeapBytes, double maxSeconds) : maxHeap_(maxHeapBytes), maxSeconds_(maxSeconds) {
        static const bool hooked = Install();
        counting_ = hooked;
        base_ = Live().load();
        Peak().store(base_);
        start_ = std::chrono::steady_clock::now();
    }
    ~InputBounds() { Check(); }
    InputBounds(const InputBounds&) = delete;
    InputBounds& operator=(const InputBounds&) = delete;

    int64_t PeakHeapBytes() const { return counting_ ? Peak().load() - base_ : 0; }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    void Check() {
        if (checked_) return;
        checked_ = true;
        const int64_t heap = PeakHeapBytes();
        const double seconds = Seconds();
        if (std::getenv("FUZZ_BOUNDS_REPORT"))
            std::fprintf(stderr, "input bounds: heap peak %lld bytes of %zu, %.3f s of %.1f s\n",
                         static_cast<long long>(heap), maxHeap_, seconds, maxSeconds_);
        if (heap > static_cast<int64_t>(maxHeap_) || seconds > maxSeconds_) {
            std::fprintf(stderr, "input over its bounds: heap peak %lld bytes (bound %zu), %.2f s (bound %.1f s)\n",
                         static_cast<long long>(heap), maxHeap_, seconds, maxSeconds_);
            __builtin_trap();
        }
    }

private:
    static std::atomic<int64_t>& Live() {
        static std::atomic<int64_t> live {0};
        return live;
    }
    static std::atomic<int64_t>& Peak() {
        static std::atomic<int64_t> peak {0};
        return peak;
    }
    // Both hooks run inside the allocator: they touch atomics only.
    static void OnMalloc(const volatile void*, size_t size) {
        const int64_t now = Live().fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t peak = Peak().load(std::memory_order_relaxed);
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {
        }
    }
    static void OnFree(const volatile void* p) {
        if (p) Live().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
    }
    static bool Install() {
        if (!__sanitizer_install_malloc_and_free_hooks || !__sanitizer_get_allocated_size) return false;
        return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    }

    size_t maxHeap_;
    double maxSeconds_;
    bool counting_ = false;
    bool checked_ = false;
    int64_t base_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace fuzzing

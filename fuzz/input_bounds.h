// What one input may cost a driver: the heap held at the input's peak beyond what was held
// before it, and the time it took. The heap is counted through AddressSanitizer's allocation
// hooks, in the replay build (GCC) and the libFuzzer build (clang) alike; a build without the
// sanitizer has no hooks and checks only the time. A bound passed stops the driver with the
// figures, as a crash would, so that libFuzzer keeps the input. FUZZ_BOUNDS_REPORT set in the
// environment prints the figures of every input.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/testing/heap_peak.h"

namespace fuzzing {

class InputBounds {
public:
    // maxHeapBytes: the most the input may hold at once; maxSeconds: a bound far above the
    // parser's work on any input of the fuzzing length, which only a runaway passes.
    InputBounds(size_t maxHeapBytes, double maxSeconds)
        : maxHeap_(maxHeapBytes), maxSeconds_(maxSeconds), start_(std::chrono::steady_clock::now()) {}
    ~InputBounds() { Check(); }
    InputBounds(const InputBounds&) = delete;
    InputBounds& operator=(const InputBounds&) = delete;

    int64_t PeakHeapBytes() const { return static_cast<int64_t>(heap_.Bytes()); }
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
    size_t maxHeap_;
    double maxSeconds_;
    bool checked_ = false;
    platform::testing::HeapPeak heap_;  // counts from the input's start
    std::chrono::steady_clock::time_point start_;
};

}  // namespace fuzzing

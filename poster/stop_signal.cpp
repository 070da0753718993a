/*
 * Lets threads wait for a time or until Stop is called; the stopped flag is guarded by lock_ and
 * never reset here.
 */
#include "poster/stop_signal.h"

namespace poster {

void TStopSignal::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool TStopSignal::Stopped() const {
    std::lock_guard<std::mutex> g(lock_);
    return stopped_;
}

bool TStopSignal::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> g(lock_);
    // True after the full time. The predicate covers spurious wake-ups and a Stop before the wait.
    return !changed_.wait_for(g, duration, [this] { return stopped_; });
}

}  // namespace poster

// A stop that every wait of the posting workers listens to: a cancelled posting ends the sleeps,
// request waits and evaluations of its running sites at once instead of letting them finish.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace poster {

class TStopSignal {
public:
    // Any thread; idempotent. Every SleepFor in progress returns at once.
    void Stop();
    bool Stopped() const;
    // Waits `duration` unless stopped first; false when stopped (before or during the wait).
    bool SleepFor(std::chrono::milliseconds duration);

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace poster

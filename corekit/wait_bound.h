// One wait of a window on the services, with a bound: armed when a request whose answer the
// window shows as awaited goes out, ended by that answer. The downloader's own time-outs and
// retries take minutes with the services frozen; past the bound the window stops waiting, says in
// words what is known, and a retry is possible at once.
#pragma once

#include "corekit/tobject.h"

namespace corekit {

// The bound of every wait of the suite's windows on the services.
constexpr UINT kServiceBoundMs = 30000;

class TWaitBound {
public:
    // `owner` gets the bound's timer ticks in its OnTTimer and hands them to Passed.
    explicit TWaitBound(TObject& owner) : owner_(owner) {}
    ~TWaitBound() { Stop(); }
    TWaitBound(const TWaitBound&) = delete;
    TWaitBound& operator=(const TWaitBound&) = delete;

    // (Again) from now.
    void Start() {
        Stop();
        timer_ = owner_.SetTTimer(kServiceBoundMs, 0, 0);
    }
    void Stop() {
        if (timer_) owner_.KillTTimer(timer_);
        timer_ = 0;
    }
    bool Waiting() const { return timer_ != 0; }
    // True, once, when the owner's timer `timerId` is this bound's: the wait ended unanswered.
    // Any other timer is the owner's own.
    bool Passed(UINT timerId) {
        if (timerId == 0 || timerId != timer_) return false;
        Stop();
        return true;
    }

private:
    TObject& owner_;
    UINT timer_ = 0;
};

}  // namespace corekit

// One wait of a window on the services, with a bound: armed when a request whose answer the
// window shows as awaited goes out, ended by that answer. The downloader's own time-outs and
// retries take minutes; past the bound the window stops waiting and tells the user in words what
// is known, and a retry is possible at once.
#pragma once

#include "corekit/tobject.h"

namespace letterbox {

// The bound of every wait of letterbox's windows on the services.
constexpr UINT kServiceBoundMs = 30000;

class TServiceBound {
public:
    // `owner` gets the bound's timer ticks in its OnTTimer and hands them to Passed.
    explicit TServiceBound(corekit::TObject& owner) : owner_(owner) {}
    ~TServiceBound() { Stop(); }
    TServiceBound(const TServiceBound&) = delete;
    TServiceBound& operator=(const TServiceBound&) = delete;

    // (Again) from now.
    void Start();
    void Stop();
    bool Waiting() const { return timer_ != 0; }
    // True, once, when the owner's timer `timerId` is this bound's: the wait ended unanswered.
    bool Passed(UINT timerId);

private:
    corekit::TObject& owner_;
    UINT timer_ = 0;
};

}  // namespace letterbox

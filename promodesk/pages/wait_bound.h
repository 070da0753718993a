// The bound of a page's wait on the services: the downloader's own time-outs and retries took
// minutes with the services frozen, and then ended, if at all, in an empty list or a silent
// button. A page arms it when its request goes and disarms it when the answer came; when it runs
// out, the page ends its wait as a failed answer would and says in words what is known.
#pragma once

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"

namespace promodesk {

class TWaitBound {
public:
    // The compose page's and the result list's bound.
    static constexpr UINT kBoundMs = 30000;

    explicit TWaitBound(corekit::TObject& owner) : owner_(owner) {}
    ~TWaitBound() { Disarm(); }
    TWaitBound(const TWaitBound&) = delete;
    TWaitBound& operator=(const TWaitBound&) = delete;

    // Starts the bound again from now.
    void Arm() {
        Disarm();
        timer_ = owner_.SetTTimer(kBoundMs, 0, 0);
    }
    void Disarm() {
        if (timer_) owner_.KillTTimer(timer_);
        timer_ = 0;
    }
    bool Armed() const { return timer_ != 0; }
    // The owner's OnTTimer asks first: true once, when `timerId` is this bound's running out
    // (it is then disarmed); any other timer is the owner's own.
    bool RanOut(UINT timerId) {
        if (!timer_ || timerId != timer_) return false;
        Disarm();
        return true;
    }

    // What a wait that ran out says, in a box over `page`; a page closed meanwhile has no one
    // to tell, and opened again it asks again.
    static void Tell(CWnd& page, const char* text);

private:
    corekit::TObject& owner_;
    UINT timer_ = 0;
};

}  // namespace promodesk

/*
 * Keeps at most one owner timer per wait: Start drops the old one, and Passed matches and clears
 * the current.
 */
#include "letterbox/ui/service_bound.h"

namespace letterbox {

void TServiceBound::Start() {
    Stop();
    timer_ = owner_.SetTTimer(kServiceBoundMs, 0, 0);
}

void TServiceBound::Stop() {
    if (timer_) owner_.KillTTimer(timer_);
    timer_ = 0;
}

bool TServiceBound::Passed(UINT timerId) {
    if (timerId == 0 || timerId != timer_) return false;
    Stop();
    return true;
}

}  // namespace letterbox

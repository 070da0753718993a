#include "promodesk/pages/compose_bound.h"

namespace promodesk {

void TComposeBound::Start() {
    Stop();
    timer_ = SetTTimer(kMs, 0, 0);
}

void TComposeBound::Stop() {
    if (timer_) KillTTimer(timer_);
    timer_ = 0;
}

std::string TComposeBound::Words(bool saveSent) {
    std::string words = "服务器没有及时答复：信息未发布";
    if (saveSent) words += "；是否已保存，待服务器答复";
    return words + "，可再点发布重试";
}

int TComposeBound::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId == 0 || timerId != timer_) return 1;
    // The thread's timers repeat: this one ends here, before the page's box runs its loop.
    Stop();
    if (passed_) passed_();
    return 0;
}

}  // namespace promodesk

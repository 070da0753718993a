#include "promodesk/pages/compose_bound.h"

namespace promodesk {

std::string TComposeBound::Words(bool saveSent) {
    std::string words = "服务器没有及时答复：信息未发布";
    if (saveSent) words += "；是否已保存，待服务器答复";
    return words + "，可再点发布重试";
}

int TComposeBound::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    // The thread's timers repeat: Passed ends this one, before the page's box runs its loop.
    if (!wait_.Passed(timerId)) return 1;
    if (passed_) passed_();
    return 0;
}

}  // namespace promodesk

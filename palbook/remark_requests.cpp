/*
 * Pairs each answer with the friend's oldest open request and drops the friend's entry once its
 * queue runs empty.
 */
#include "palbook/remark_requests.h"

namespace palbook {

std::optional<RemarkRequests::Kind> RemarkRequests::Answered(int friendId) {
    auto it = sent_.find(friendId);
    if (it == sent_.end() || it->second.empty()) return std::nullopt;
    const Kind kind = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) sent_.erase(it);
    return kind;
}

RemarkRequests& SessionRemarkRequests() {
    // One object per thread: a request recorded on another thread is not found here.
    thread_local RemarkRequests requests;
    return requests;
}

}  // namespace palbook

// The test programs' definition of the chat service's trace: each piece of handled work is kept
// until a bed clears it.
#include "palaver/testing/handled_work.h"

#include <mutex>

#include "palaver/handled_work.h"
#include "palaver/palaver_service.h"

namespace palaver {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::vector<testing::HandledWork>& Kept() {
    static std::vector<testing::HandledWork> kept;
    return kept;
}

}  // namespace

void TraceHandledWork(UINT message, int friendId, const std::string& text) {
    std::lock_guard<std::mutex> g(Lock());
    Kept().push_back({message, friendId, text});
}

namespace testing {

std::vector<HandledWork> AllHandledWork() {
    std::lock_guard<std::mutex> g(Lock());
    return Kept();
}

std::vector<HandledWork> HandledWorkOf(UINT message) {
    std::vector<HandledWork> out;
    for (HandledWork& w : AllHandledWork())
        if (w.message == message) out.push_back(std::move(w));
    return out;
}

std::vector<std::pair<int, std::string>> HandledArrivals() {
    std::vector<std::pair<int, std::string>> out;
    for (HandledWork& w : HandledWorkOf(PMS_CHAT_COME)) out.emplace_back(w.friendId, std::move(w.text));
    return out;
}

void ClearHandledWork() {
    std::lock_guard<std::mutex> g(Lock());
    Kept().clear();
}

}  // namespace testing
}  // namespace palaver

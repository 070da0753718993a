// Where the chat service's handlers tell the work they took (message, friend, text): arrivals
// (their body), send-file requests (their path), relay ends, leave-message downloads and
// replays. Only the test programs define it (palaver/testing/handled_work.cpp), to read that work
// back; the module leaves it undefined, so it neither calls nor keeps anything.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace palaver {

[[gnu::weak]] void TraceHandledWork(UINT message, int friendId, const std::string& text);

}  // namespace palaver

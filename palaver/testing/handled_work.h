// The work the chat service's handlers took, as the test programs keep it (the module keeps
// nothing: palaver/handled_work.h). Emptied when a chat bed starts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace palaver::testing {

struct HandledWork {
    UINT message;
    int friendId;
    std::string text;
};

// Everything handled since the last clearing, in order.
std::vector<HandledWork> AllHandledWork();
std::vector<HandledWork> HandledWorkOf(UINT message);
// Arrivals as (sender, body).
std::vector<std::pair<int, std::string>> HandledArrivals();
void ClearHandledWork();

}  // namespace palaver::testing

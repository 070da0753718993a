// Message numbers that GoogleTest prints by name, for tests that compare recorded messages:
//   EXPECT_EQ(Messages(h), (MessageList{WM_NCCREATE, WM_CREATE}));
// fails with "{ WM_NCCREATE, WM_SIZE }" rather than "{ 129, 5 }".
#pragma once

#include <ostream>
#include <vector>

#include "platform/base/message_names.h"

namespace platform::testing {

struct Msg {
    Msg(UINT v) : value(v) {}  // implicit: written as the message constants
    friend bool operator==(Msg, Msg) = default;
    UINT value;
};

inline void PrintTo(Msg m, std::ostream* os) { *os << MessageName(m.value); }

using MessageList = std::vector<Msg>;

}  // namespace platform::testing

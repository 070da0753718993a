// Test control of what platform/net asks the kernel about UDP sockets (`UdpSenders`). Plain
// types only, so a test including the system's socket headers can include it.
#pragma once

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::net::testing {

// Every later question to the kernel about UDP sockets fails, until called with false.
void FailUdpOwnerQueries(bool fail);
// Questions asked of the kernel about UDP sockets since the start (each look-up or walk).
long UdpOwnerQueries();

}  // namespace platform::net::testing

PLATFORM_PUBLIC_END

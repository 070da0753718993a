// The internet cache of the platform's HTTP client.
#pragma once

#include "platform/base/wintypes.h"

// Removes the cached copy of url. The HTTP client here keeps no cache, so there is never an
// entry to remove: returns 1 and does nothing.
int WINAPI DelIECache(const char* url);

/*
 * Reports success for every URL, null included, without reading it.
 */
#include "corekit/inet_cache.h"

int WINAPI DelIECache(const char* /*url*/) { return 1; }

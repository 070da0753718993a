// Everything of the Windows-shaped base a source of the suite may call.
#pragma once

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/cstring.h"
#include "platform/base/cstringarray.h"
#include "platform/base/ctime.h"
#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/mmtimer.h"
#include "platform/base/modules.h"
#include "platform/base/msgqueue.h"
#include "platform/base/named_mutex.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/shared_memory.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/base/wintypes.h"

// Nothing is declared between the two markers: the header's whole content is its includes, so a
// source that includes it depends on each header listed above and is rebuilt when one of them
// changes.
PLATFORM_PUBLIC_BEGIN

PLATFORM_PUBLIC_END

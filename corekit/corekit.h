// The core library's exported interface.
#pragma once

#include "corekit/archive.h"
#include "corekit/buffers.h"
#include "corekit/console.h"
#include "corekit/dates.h"
#include "corekit/identifiers.h"
#include "corekit/inet_cache.h"
#include "corekit/log.h"
#include "corekit/markup.h"
#include "corekit/md5.h"
#include "corekit/runtime.h"
#include "corekit/sqlite_kit.h"
#include "corekit/text_helpers.h"
#include "corekit/tobject.h"
#include "corekit/version.h"
#include "corekit/xml_helpers.h"

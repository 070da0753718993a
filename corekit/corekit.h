// The core library's exported interface. The socket base and the uploader (tnw_async.h,
// tcp_upload.h) are included on their own: they bring the Winsock names, which clash with
// code that uses the system's sockets.
#pragma once

#include "corekit/archive.h"
#include "corekit/buffers.h"
#include "corekit/config_store.h"
#include "corekit/console.h"
#include "corekit/dates.h"
#include "corekit/http_download.h"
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

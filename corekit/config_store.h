// The configuration store: local settings from syscfg.xml, server values cached in syscfg.db
// (sysdbg.db in debug mode) and refreshed once per InitCfg from the configuration service.
// Every function may be called from any thread; reads fail until InitCfg has run.
#pragma once

#include "platform/base/wintypes.h"

// Loads the settings and cached values and starts the refresh; a second call does nothing.
int WINAPI InitCfg();
// Stops the refresh, closes the cache and forgets everything loaded.
int WINAPI UnInitCfg();
// A server value by name (any letter case), copied with its NUL only when shorter than size.
int WINAPI GetCfg(const char* name, char* buffer, int size);
// A server value's leading decimal number (0 when it has none); value untouched on 0.
int WINAPI GetCfgInt(const char* name, int* value);
// A local setting of syscfg.xml as a number; the name is lower-cased before the look-up.
int WINAPI GetCfgSetting(const char* name, int* value);
// Writes the setting into syscfg.xml (created when missing) and keeps it for this run.
// 0 when the name cannot be an element name or the file cannot be written.
int WINAPI SetCfgSetting(const char* name, int value);

namespace corekit {

// Where the refresh of the current InitCfg stands.
enum class CfgRefresh {
    kNotStarted,    // no InitCfg yet
    kRunning,       // asking the service
    kFailed,        // no host, service unreachable, a reply that is not usable, or the cache refused the write
    kCurrent,       // the service's stamp equals the stored one
    kStampStored,   // the service's values equal the stored ones; only the stamp was new
    kValuesStored,  // new values written to the cache and the stamp stored
};

CfgRefresh CfgRefreshState();

}  // namespace corekit

// New GUIDs as text.
#pragma once

#include "platform/base/wintypes.h"

// A random (version 4) GUID as "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X": 36
// characters, no braces, the third group in lower-case digits. Returns 1, or 0 when buffer
// is null or size is not above 36.
int WINAPI TGenGUID(char* buffer, int size);

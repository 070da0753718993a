// Byte buffers compressed and expanded with zlib.
#pragma once

#include "platform/base/wintypes.h"

// destLength holds the destination's capacity on entry and the bytes written on return.
// Both return zlib's result code: 0 success, -5 (Z_BUF_ERROR) when the output does not fit,
// -3 (Z_DATA_ERROR) for damaged input, -2 (Z_STREAM_ERROR) for a null buffer or length.
int WINAPI TCompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength);
int WINAPI TUncompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength);

// Global memory blocks, as the clipboard and the suite's OLE streams pass them: a handle that
// GlobalLock turns into the block's bytes. Handles are checked against a table, so a stale or
// foreign handle fails instead of touching memory.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Null on failure (ERROR_NOT_ENOUGH_MEMORY). A GMEM_FIXED handle is the block's address.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null when the block grows and memory runs out (the old block stays valid).
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Null on success, the handle on failure (as on Windows).
HGLOBAL GlobalFree(HGLOBAL mem);
LPVOID GlobalLock(HGLOBAL mem);
// TRUE while the block is still locked after this call.
BOOL GlobalUnlock(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);  // 0 for an invalid handle
UINT GlobalFlags(HGLOBAL mem);   // lock count in the low byte
// The handle of a block from its locked address; null when unknown.
HGLOBAL GlobalHandle(LPCVOID address);

#include <string>
#include <string_view>

namespace platform {

// A moveable block holding a copy of `size` bytes; null when it cannot be made.
HGLOBAL GlobalAllocBytes(const void* bytes, SIZE_T size);
// A moveable block holding `text` and a terminating zero of the text's character width.
HGLOBAL GlobalAllocText(std::string_view text);
HGLOBAL GlobalAllocText(std::u16string_view text);
// A block's text up to its terminator (or its end when it has none). `locked` (optional) tells
// whether the block could be read at all: empty text from a bad handle is not an empty block.
std::string GlobalReadText(HGLOBAL mem, bool* locked = nullptr);
std::u16string GlobalReadText16(HGLOBAL mem, bool* locked = nullptr);

}  // namespace platform

PLATFORM_PUBLIC_END

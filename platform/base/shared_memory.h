// File mappings backed by memory, named (every process of the user) or not (this process).
// A named mapping is a file on a memory file system that every process holding it keeps a
// shared lock on; the last holder to let go (handle and views) removes it, and a file left by
// a crashed holder is taken for new, zeroed memory by the next creator.
#pragma once

#include "platform/base/export.h"
#include "platform/base/handles.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

// Only memory-backed mappings: `file` must be INVALID_HANDLE_VALUE. The last error is
// ERROR_ALREADY_EXISTS when the named mapping was open in some process (its size then stays
// what its creator chose). New memory is zeroed.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND when no process has the mapping open.
HANDLE OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
// Offsets must be multiples of the page size; 0 bytes maps to the end of the mapping.
// A view keeps the mapping alive after its handle is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);

#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA

PLATFORM_PUBLIC_END

// The process's kernel-object handle table: HANDLE values name shared objects that
// CloseHandle releases; WaitForSingleObject asks the object itself how to wait.
#pragma once

#include <memory>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Blocks until the object is signalled (and acquires it where that applies) or the
    // time-out passes; returns one of the WAIT_* codes.
    virtual DWORD Wait(DWORD timeoutMs) = 0;
};

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

PLATFORM_PUBLIC_END

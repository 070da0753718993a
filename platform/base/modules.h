// Loading plug-in libraries by their Windows names: "promodesk.dll" is promodesk.so in the
// program folder (letter case aside, as on Windows). A name without extension gets ".so"; a
// relative name is looked up in the program folder first, then, when it has no folder part,
// where the system looks; an absolute path is used as given. HMODULE is the dlopen handle.
#pragma once

#include <string>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

// void (*)() converts to any function type without -Wcast-function-type warnings, which the
// suite's casts of GetProcAddress results would otherwise raise.
typedef void(WINAPI* FARPROC)();

namespace platform {

// The file LoadLibraryA opens for a name, native.
std::string ModuleFilePath(const char* cp936Name);
// The loader's message for the last failure of this thread.
std::string LastModuleError();

// Functions of the system libraries the suite looks up by name ("user32.dll" and the like):
// the platform library that implements one registers it while it loads. LoadLibraryA and
// GetModuleHandleA of such a name give a module whose GetProcAddress finds them.
void RegisterSystemExport(const char* module, const char* name, FARPROC fn);

}  // namespace platform

// Symbols of a library are its own (RTLD_LOCAL), as a DLL's are; all are bound at load.
HMODULE LoadLibraryA(LPCSTR name);
// Does not load; null name: the main program (GetProcAddress then searches the global scope).
HMODULE GetModuleHandleA(LPCSTR name);
// Names only; ordinals do not exist here (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

#define LoadLibrary LoadLibraryA
#define GetModuleHandle GetModuleHandleA

PLATFORM_PUBLIC_END

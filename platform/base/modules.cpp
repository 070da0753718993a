#include "platform/base/modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

#include "platform/base/paths.h"

namespace platform {
namespace {

thread_local std::string t_lastModuleError;

void NoteLoaderError(DWORD code) {
    const char* message = dlerror();
    t_lastModuleError = message ? message : "";
    SetLastError(code);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Windows names are case-blind: "Poster.dll" must find poster.so. Only the last part is matched
// that way; empty when the folder holds no such file.
std::string FindIgnoringCase(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash + 1);
    std::string name = path.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return {};
    while (struct dirent* entry = readdir(dir.get())) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) return folder + entry->d_name;
    }
    return {};
}

}  // namespace

std::string ModuleFilePath(const char* cp936Name) {
    std::string native = ToNativePath(cp936Name);
    if (native.empty()) return native;
    size_t slash = native.rfind('/');
    std::string_view base = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        native += ".so";
    } else if (dot + 1 == base.size()) {
        native.pop_back();  // a trailing dot asks for no extension
    } else if (strcasecmp(base.data() + dot, ".dll") == 0) {
        native.replace(native.size() - 4, 4, ".so");
    }
    if (native.front() == '/') return native;
    std::string inFolder = ProgramFolder() + native;
    if (Exists(inFolder)) return inFolder;
    if (std::string other = FindIgnoringCase(inFolder); !other.empty()) return other;
    return native.find('/') != std::string::npos ? inFolder : native;
}

std::string LastModuleError() { return t_lastModuleError; }

}  // namespace platform

HMODULE LoadLibraryA(LPCSTR name) {
    std::string path = platform::ModuleFilePath(name);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        platform::NoteLoaderError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name) return reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY));
    std::string path = platform::ModuleFilePath(name);
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        platform::NoteLoaderError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD still counts a reference; GetModuleHandle must not keep the library loaded.
    dlclose(handle);
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(reinterpret_cast<void*>(module), name);
    if (!symbol) {
        platform::NoteLoaderError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
        platform::NoteLoaderError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

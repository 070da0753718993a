/*
 * Gives the Windows module calls on top of dlopen. A name is first looked up among the registered
 * system modules, which are tables of functions, and only then turned into a file path and given
 * to the loader. Both kinds come back as an HMODULE, so the calls that take one first ask whether
 * it is the address of a system module. Loader messages are kept per thread, next to the
 * last-error code.
 */
#include "platform/base/modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/paths.h"

namespace platform {
namespace {

thread_local std::string t_lastModuleError;

void NoteLoaderError(DWORD code) {
    // dlerror gives its message once and clears it, so the text is copied right away.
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
    // Without a slash, npos + 1 wraps to 0: the folder is empty and the name is the whole path.
    std::string folder = path.substr(0, slash + 1);
    std::string name = path.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return {};
    while (struct dirent* entry = readdir(dir.get())) {
        // The first match in directory order wins if the folder holds several names that differ
        // only in case.
        if (strcasecmp(entry->d_name, name.c_str()) == 0) return folder + entry->d_name;
    }
    return {};
}

// A system library is a table of registered functions; its HMODULE is the table's address,
// which dlopen never hands out.
struct SystemModule {
    std::map<std::string, FARPROC> exports;
};

struct SystemModules {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<SystemModule>> byName;
};

SystemModules& Systems() {
    static SystemModules* s = new SystemModules;  // looked up while libraries unload
    return *s;
}

// "User32.DLL", "user32" and "USER32.dll" name one library.
std::string SystemKey(const char* name) {
    std::string key;
    // The cast matters for bytes above 0x7F: tolower is undefined for negative values.
    for (const char* p = name; *p; ++p) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (key.find('.') == std::string::npos) key += ".dll";
    return key;
}

// The pointer stays good after the lock is released, because system modules are added but not
// removed and each sits in its own allocation.
SystemModule* FindSystemModule(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> g(Systems().lock);
    auto it = Systems().byName.find(SystemKey(name));
    return it == Systems().byName.end() ? nullptr : it->second.get();
}

// Compares addresses without following the pointer, so a dlopen handle can be passed in.
SystemModule* AsSystemModule(HMODULE module) {
    std::lock_guard<std::mutex> g(Systems().lock);
    for (auto& [key, m] : Systems().byName)
        if (reinterpret_cast<HMODULE>(m.get()) == module) return m.get();
    return nullptr;
}

}  // namespace

void RegisterSystemExport(const char* module, const char* name, FARPROC fn) {
    std::lock_guard<std::mutex> g(Systems().lock);
    auto& m = Systems().byName[SystemKey(module)];
    if (!m) m = std::make_unique<SystemModule>();
    // Registering a name again replaces the earlier function.
    m->exports[name] = fn;
}

// Swaps the extension, then looks in the program folder, first by exact name and then ignoring
// case. "Poster.dll" becomes "Poster.so", and if only poster.so exists there, that path is
// returned. An empty result means the name gave no native path.
std::string ModuleFilePath(const char* cp936Name) {
    std::string native = ToNativePath(cp936Name);
    if (native.empty()) return native;
    size_t slash = native.rfind('/');
    // The extension is sought in the last part alone, so a dot in a folder name does not count.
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
    // Joined without a separator, so the program folder has to end with a slash.
    std::string inFolder = ProgramFolder() + native;
    if (Exists(inFolder)) return inFolder;
    if (std::string other = FindIgnoringCase(inFolder); !other.empty()) return other;
    // A bare name goes back without a folder, which makes dlopen search the system's library
    // paths. A name with a folder part keeps the program folder's path, and the load then fails on
    // that path.
    return native.find('/') != std::string::npos ? inFolder : native;
}

std::string LastModuleError() { return t_lastModuleError; }

}  // namespace platform

HMODULE LoadLibraryA(LPCSTR name) {
    // Registered names come before files, so a file called user32.so does not replace a registered
    // user32.dll.
    if (auto* system = platform::FindSystemModule(name)) return reinterpret_cast<HMODULE>(system);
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
    if (auto* system = platform::FindSystemModule(name)) return reinterpret_cast<HMODULE>(system);
    std::string path = platform::ModuleFilePath(name);
    // RTLD_NOLOAD gives a handle only for a library that is already loaded.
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
    // Windows passes ordinals as small numbers in the name pointer. They, and null, must be turned
    // away before the pointer is read as a string.
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (auto* system = platform::AsSystemModule(module)) {
        // AsSystemModule has released this mutex by now; it is not recursive, so the two steps
        // cannot be nested.
        std::lock_guard<std::mutex> g(platform::Systems().lock);
        auto it = system->exports.find(name);
        if (it != system->exports.end()) return it->second;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Clears an older message, so that a failure below reports its own.
    dlerror();
    void* symbol = dlsym(reinterpret_cast<void*>(module), name);
    if (!symbol) {
        platform::NoteLoaderError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    // The address of a system module must not reach dlclose, and its table stays registered.
    if (platform::AsSystemModule(module)) return TRUE;
    if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
        platform::NoteLoaderError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

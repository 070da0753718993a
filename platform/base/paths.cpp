#include "platform/base/paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/errno_error.h"
#include "platform/base/file_io.h"
#include "platform/base/report.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

const char kProgramDirVariable[] = "LMR_PROGRAM_DIR";

std::string ReadLink(const char* path) {
    std::string out(256, '\0');
    for (;;) {
        ssize_t n = readlink(path, out.data(), out.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(out.size() * 2);
    }
}

// The kernel marks an executable that was replaced on disk (an upgrade) with this suffix.
std::string ReadExecutable() {
    std::string exe = ReadLink("/proc/self/exe");
    const std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return exe;
}

// The program's path holds for the life of the process (a binary replaced meanwhile reads as the
// same path with " (deleted)"), so it is read once: the program folder is asked for every skin
// and avatar path, thousands of times while a long friend list loads.
std::string RealExecutable() {
    static const std::string once = ReadExecutable();
    return once.empty() ? ReadExecutable() : once;
}

std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Windows tells a missing file (ERROR_FILE_NOT_FOUND) from a missing folder on the way
// (ERROR_PATH_NOT_FOUND); callers of the suite look at both.
BOOL FailPath(const std::string& native, int error) {
    if (error == ENOENT) {
        struct stat st;
        if (stat(ParentOf(native).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    return FailFromErrno(error);
}

// Windows' convention for text returned in a caller's buffer.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

bool WriteAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

BOOL CopyNative(const std::string& from, const std::string& to, bool failIfExists) {
    // Only a regular file is copied, and the open never waits (a FIFO would hold the caller).
    UniqueFd in = OpenRegularFile(from, O_RDONLY);
    if (!in.Valid()) return FailPath(from, errno);
    struct stat src;
    if (fstat(in.Get(), &src) != 0) return FailFromErrno();
    struct stat dst;
    if (lstat(to.c_str(), &dst) == 0) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(dst.st_mode) || IsReadOnlyFile(to)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }

    std::string temp = ParentOf(to) + "/." + BaseName(to) + ".copy-XXXXXX";
    UniqueFd out(mkostemp(temp.data(), O_CLOEXEC));
    if (!out.Valid()) return FailPath(to, errno);
    bool ok = true;
    int error = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in.Get(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) ok = false, error = errno;
            break;
        }
        if (!WriteAll(out.Get(), buf, static_cast<size_t>(n))) {
            ok = false, error = errno;
            break;
        }
    }
    // A copy into the user data is its owner's alone, whoever could read the original.
    const mode_t keep = IsUserDataPath(to) ? 07700 : 07777;
    if (ok && fchmod(out.Get(), src.st_mode & keep) != 0) ok = false, error = errno;
    if (ok && close(out.Release()) != 0) ok = false, error = errno;
    if (ok) {
        // link() refuses an existing name, which keeps failIfExists exact against a racing writer.
        if (failIfExists) {
            if (link(temp.c_str(), to.c_str()) != 0) ok = false, error = errno;
            unlink(temp.c_str());
        } else if (rename(temp.c_str(), to.c_str()) != 0) {
            ok = false, error = errno;
        }
    }
    if (!ok) {
        unlink(temp.c_str());
        if (error == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        return FailFromErrno(error);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveNative(const std::string& from, const std::string& to, bool replace, bool copyAllowed) {
    struct stat src;
    if (lstat(from.c_str(), &src) != 0) return FailPath(from, errno);
    struct stat dst;
    bool targetExists = lstat(to.c_str(), &dst) == 0;
    if (targetExists) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(src.st_mode) || S_ISDIR(dst.st_mode) || IsReadOnlyFile(to)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    int r = replace ? rename(from.c_str(), to.c_str())
                    : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without RENAME_NOREPLACE: the existence check above has to do.
        r = rename(from.c_str(), to.c_str());
    }
    if (r == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno != EXDEV) return FailPath(to, errno);
    if (!copyAllowed || S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (!CopyNative(from, to, !replace)) {
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (unlink(from.c_str()) != 0) return FailFromErrno();
    return TRUE;
}

}  // namespace

bool IsReadOnlyFile(const std::string& native) {
    struct stat st;
    return stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

std::string ProgramFolder() {
    std::string folder;
    if (const char* over = std::getenv(kProgramDirVariable); over && *over) {
        folder = over;
    } else {
        std::string exe = RealExecutable();
        folder = exe.empty() ? std::string(".") : ParentOf(exe);
    }
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string UserDataFolder() { return ProgramFolder() + "users"; }

namespace {

// The path, made absolute and normal, when it lies under `root`; the part below root is left in
// `rest`. Callers join folders with a separator of their own ("…/bin/" + "/users"): compared as
// normal paths, so a doubled or trailing '/' or a "." part does not hide the folder.
bool IsUnder(const std::string& nativePath, const std::string& rootPath, std::filesystem::path* rest) {
    const std::filesystem::path root = std::filesystem::path(rootPath).lexically_normal();
    std::filesystem::path path = std::filesystem::path(nativePath).lexically_normal();
    if (path.is_relative()) {
        std::error_code noFolder;
        const std::filesystem::path here = std::filesystem::current_path(noFolder);
        if (noFolder) return false;
        path = (here / path).lexically_normal();
    }
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end() && !r->empty(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    if (rest)
        for (; p != path.end(); ++p) *rest /= *p;
    return true;
}

}  // namespace

bool IsUserDataPath(const std::string& nativePath) {
    if (nativePath.empty()) return false;
    if (IsUnder(nativePath, UserDataFolder(), nullptr)) return true;
    // Each user's settings and friends' faces live in the skin folder, one numbered folder a
    // user, beside the faces the program ships (sysfaces, wolf.png) that every user shares.
    std::filesystem::path rest;
    if (!IsUnder(nativePath, ProgramFolder() + "skins/user", &rest) || rest.empty()) return false;
    const std::string id = rest.begin()->string();
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

namespace {

bool PathsOnlyOurs(const std::string& folder, bool linkAllowed) {
    struct stat st;
    return (linkAllowed ? stat(folder.c_str(), &st) : lstat(folder.c_str(), &st)) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace

bool UserDataFolderOnlyOurs(const std::string& nativeFolder) {
    const std::string root = UserDataFolder();
    std::filesystem::path rest;
    if (!IsUnder(nativeFolder, root, &rest) || !PathsOnlyOurs(root, true)) return false;
    std::filesystem::path at = root;
    for (const auto& part : rest) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        at /= part;
        if (!PathsOnlyOurs(at.string(), false)) return false;
    }
    return true;
}

void SetProgramFolderOverride(const std::string& nativePath) {
    if (nativePath.empty()) {
        unsetenv(kProgramDirVariable);
        return;
    }
    std::string path = nativePath;
    // Children may start in another working folder; they must see the same program folder.
    if (path.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) path = std::string(cwd) + "/" + path;
    }
    setenv(kProgramDirVariable, path.c_str(), 1);
}

std::string BaseName(const std::string& nativePath) {
    size_t slash = nativePath.rfind('/');
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

std::string ExecutablePath() {
    std::string exe = RealExecutable();
    const char* over = std::getenv(kProgramDirVariable);
    if (!over || !*over) return exe;
    return ProgramFolder() + BaseName(exe);
}

std::string ToNativePath(const char* cp936Path) {
    if (!cp936Path) return {};
    // In UTF-8 the byte 0x5C is always the character '\', never half of a GBK character.
    std::string native = Cp936ToUtf8(cp936Path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

std::string FromNativePath(const std::string& utf8Path) { return Utf8ToCp936(utf8Path); }

bool HasParentPart(std::string_view cp936Path) {
    size_t start = 0;
    for (size_t i = 0; i <= cp936Path.size(); ++i) {
        if (i + 1 < cp936Path.size() && IsGbkLeadByte(static_cast<unsigned char>(cp936Path[i])) &&
            IsGbkTrailByte(static_cast<unsigned char>(cp936Path[i + 1]))) {
            ++i;
            continue;
        }
        if (i == cp936Path.size() || cp936Path[i] == '/' || cp936Path[i] == '\\') {
            if (cp936Path.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    }
    return false;
}

std::string FitFileName(std::string_view cp936Name, size_t maxNativeBytes) {
    const auto native = [](std::string_view part) { return Cp936ToUtf8(part).size(); };
    if (native(cp936Name) <= maxNativeBytes) return std::string(cp936Name);
    size_t dot = std::string_view::npos;
    for (size_t at = 0; at < cp936Name.size(); at += GbkCharLength(cp936Name, at))
        if (cp936Name[at] == '.') dot = at;
    std::string_view ext = dot == std::string_view::npos || dot == 0 ? std::string_view() : cp936Name.substr(dot);
    if (native(ext) > maxNativeBytes / 2) ext = {};  // that long, it is part of the name
    const std::string_view stem = cp936Name.substr(0, cp936Name.size() - ext.size());
    const size_t room = maxNativeBytes - native(ext);
    std::string out;
    size_t used = 0;
    for (size_t at = 0, step; at < stem.size(); at += step) {
        step = GbkCharLength(stem, at);
        const size_t n = native(stem.substr(at, step));
        if (used + n > room) break;
        out.append(stem.substr(at, step));
        used += n;
    }
    return out.append(ext);
}

namespace {

// True when the folder, followed through every link on its way, is still in the program folder.
bool StaysInProgramFolder(const std::string& folder) {
    std::error_code missing;
    const std::filesystem::path real = std::filesystem::canonical(folder, missing);
    if (missing) return false;
    const std::filesystem::path program = std::filesystem::canonical(ProgramFolder(), missing);
    return !missing && IsUnder(real.string(), program.string(), nullptr);
}

// A folder of the user data an earlier version made readable to everybody is closed as it is
// met. A link that leads out of the program folder names a folder the user shares on purpose
// (a group's folder, another disk): its mode is theirs to keep. Data in a folder another user
// owns, or others may write, can be read or swapped by them, which the user is told once.
void CloseUserDataFolder(const std::string& folder) {
    struct stat was;
    if (stat(folder.c_str(), &was) != 0 || !S_ISDIR(was.st_mode)) return;
    const bool ours = was.st_uid == geteuid();
    const bool inside = StaysInProgramFolder(folder);
    if (ours && inside && (was.st_mode & 077) != 0 && chmod(folder.c_str(), was.st_mode & 07700) == 0) return;
    if (ours && (was.st_mode & 022) == 0) return;
    // Once a folder: every CreateFolders of the user data passes it.
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> hold(lock);
    if (!told.insert(folder + (ours ? "\n" : "\nowner")).second) return;
    if (!ours)
        Report(ReportLevel::Warning, "user data in %s, a folder another user owns: they can read and change it",
               folder.c_str());
    else
        Report(ReportLevel::Warning, "user data in %s, a folder other users can write (mode %04o)", folder.c_str(),
               static_cast<unsigned>(was.st_mode & 07777));
}

}  // namespace

bool CreateFolders(const char* cp936Path) { return CreateNativeFolders(ToNativePath(cp936Path)); }

bool CreateNativeFolders(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string prefix = path.substr(0, pos);
        const bool own = IsUserDataPath(prefix);
        if (mkdir(prefix.c_str(), own ? 0700 : 0777) != 0) {
            if (errno != EEXIST) {
                FailFromErrno();
                return false;
            }
            if (own) CloseUserDataFolder(prefix);
        }
        if (pos == std::string::npos) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        FailFromErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

int64_t FileSize(const char* cp936Path) {
    std::string native = ToNativePath(cp936Path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        FailPath(native, errno);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

}  // namespace platform

using platform::FailFromErrno;
using platform::ToNativePath;

DWORD GetFileAttributesA(LPCSTR path) {
    std::string native = ToNativePath(path);
    struct stat st;
    if (native.empty() || stat(native.c_str(), &st) != 0) {
        platform::FailPath(native, native.empty() ? ENOENT : errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string native = ToNativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return platform::FailPath(native, errno);
    mode_t mode = st.st_mode & 07777;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) {
        mode |= S_IWUSR;
    } else if (!S_ISDIR(st.st_mode)) {
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    }
    if (mode != (st.st_mode & 07777) && chmod(native.c_str(), mode) != 0) return FailFromErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL PathFileExistsA(LPCSTR path) {
    std::string native = ToNativePath(path);
    struct stat st;
    return !native.empty() && stat(native.c_str(), &st) == 0;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    std::string native = ToNativePath(path);
    if (mkdir(native.c_str(), 0777) != 0) return platform::FailPath(native, errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    std::string native = ToNativePath(path);
    if (rmdir(native.c_str()) == 0) return TRUE;
    switch (errno) {
        case ENOTDIR: SetLastError(ERROR_DIRECTORY); return FALSE;
        case EEXIST:
        case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); return FALSE;
        default: return platform::FailPath(native, errno);
    }
}

BOOL DeleteFileA(LPCSTR path) {
    std::string native = ToNativePath(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) return platform::FailPath(native, errno);
    if (S_ISDIR(st.st_mode) || platform::IsReadOnlyFile(native)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(native.c_str()) != 0) return FailFromErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
    return platform::MoveNative(ToNativePath(from), ToNativePath(to), false, true);
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!to) {
        // Deleting at reboot has no equivalent here.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return platform::MoveNative(ToNativePath(from), ToNativePath(to), flags & MOVEFILE_REPLACE_EXISTING,
                                flags & MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    return platform::CopyNative(ToNativePath(from), ToNativePath(to), failIfExists);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return platform::CopyOut(platform::FromNativePath(path), buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) {
        FailFromErrno();
        return 0;
    }
    return platform::CopyOut(platform::FromNativePath(cwd), buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    std::string native = ToNativePath(path);
    if (chdir(native.c_str()) != 0) return platform::FailPath(native, errno);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::string native;
    if (!module) {
        native = platform::ExecutablePath();
    } else {
        struct link_map* map = nullptr;
        if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        native = map->l_name && *map->l_name ? map->l_name : platform::ExecutablePath();
    }
    std::string path = platform::FromNativePath(native);
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

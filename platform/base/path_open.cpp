/*
 * Carries code page 936 paths to the C library and std::filesystem by way of ToNativePath, and
 * turns fopen modes into open flags for OpenRegularFile.
 */
#include "platform/base/path_open.h"

#include <fcntl.h>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/base/wintypes.h"

namespace platform {

FILE* OpenFile(std::string_view cp936Path, const char* mode) {
    if (cp936Path.empty() || !mode) return nullptr;
    const std::string_view m(mode);
    const bool plus = m.find('+') != std::string_view::npos;
    int flags = 0;
    switch (m.empty() ? '\0' : m.front()) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    // "w+x" becomes O_RDWR | O_CREAT | O_TRUNC | O_EXCL, so an existing file makes the open fail.
    if (m.find('x') != std::string_view::npos) flags |= O_EXCL;
    UniqueFd fd = OpenRegularFile(ToNativePath(std::string(cp936Path).c_str()), flags);
    if (!fd.Valid()) return nullptr;
    // Creation, truncation and exclusivity were settled by the open, so fdopen needs only the
    // letter and '+'.
    std::string streamMode(1, m.front());
    if (plus) streamMode += '+';
    FILE* file = fdopen(fd.Get(), streamMode.c_str());
    // The stream now owns the descriptor; releasing it earlier would leak it when fdopen fails.
    if (file) fd.Release();
    return file;
}

std::filesystem::path FsPath(std::string_view cp936Path) {
    return std::filesystem::path(ToNativePath(std::string(cp936Path).c_str()));
}

std::string FromFsPath(const std::filesystem::path& path) { return FromNativePath(path.string()); }

}  // namespace platform

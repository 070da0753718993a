#include "platform/base/path_open.h"

#include "platform/base/paths.h"

namespace platform {

FILE* OpenFile(std::string_view cp936Path, const char* mode) {
    if (cp936Path.empty() || !mode) return nullptr;
    const std::string native = ToNativePath(std::string(cp936Path).c_str());
    return std::fopen(native.c_str(), (std::string(mode) + "e").c_str());
}

std::filesystem::path FsPath(std::string_view cp936Path) {
    return std::filesystem::path(ToNativePath(std::string(cp936Path).c_str()));
}

std::string FromFsPath(const std::filesystem::path& path) { return FromNativePath(path.string()); }

}  // namespace platform

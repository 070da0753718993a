// Opening files by the suite's paths. A path from the suite is code page 936 with either
// separator; these hand it to the C library, std::filesystem and the file streams through
// ToNativePath, the one conversion at the file system's edge. A native (UTF-8) path needs none.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// std::fopen of a code page 936 path, for regular files only and without waiting to open
// (OpenRegularFile: a FIFO, device or folder gives null with ERROR_ACCESS_DENIED); the
// descriptor is not inherited by started programs.
FILE* OpenFile(std::string_view cp936Path, const char* mode);
// A code page 936 path for std::filesystem and std::ifstream/std::ofstream.
std::filesystem::path FsPath(std::string_view cp936Path);
// A std::filesystem path back in code page 936, for the suite.
std::string FromFsPath(const std::filesystem::path& path);

}  // namespace platform

PLATFORM_PUBLIC_END

// Whole-file reads and replacing writes on native paths, for the suite's documents and pictures.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// Reads a whole regular file of at most `maxBytes`. False with the last error set otherwise
// (ERROR_ACCESS_DENIED for a folder or something that is not a file, or a file too large).
bool ReadWholeFile(const std::string& nativePath, std::string& out,
                   int64_t maxBytes = std::numeric_limits<int64_t>::max());
bool ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& out,
                   int64_t maxBytes = std::numeric_limits<int64_t>::max());

// Writes beside the target and renames over it, so a failure or crash midway leaves the old
// file whole; an existing file keeps its permission bits. A read-only file or a folder is not
// replaced (ERROR_ACCESS_DENIED), as the platform's other file functions refuse to.
bool WriteFileReplacing(const std::string& nativePath, const void* data, size_t size);

}  // namespace platform

PLATFORM_PUBLIC_END

// Whole-file reads and replacing writes on native paths, for the suite's documents and pictures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// Opens a path that a user or a peer names only when it is a regular file, and never waits to
// open it: a FIFO waits for its other end and some devices wait too, which on the UI thread
// freezes every window. The open itself does not wait (O_NONBLOCK); what it opened is looked
// at before anything is read or written, and a folder, FIFO, device or socket is closed again
// and refused with ERROR_ACCESS_DENIED (errno EISDIR for a folder, EACCES for the others), as
// Windows refuses a folder. `flags` are open(2)'s
// (O_CLOEXEC and O_NOCTTY are added); the descriptor returned waits on reads and writes as
// usual. Every open of such a path goes through here (OpenFile, ReadWholeFile, CFile). A file it
// creates in the user data (IsUserDataPath) is its owner's only, whatever `mode` asks.
UniqueFd OpenRegularFile(const std::string& nativePath, int flags, mode_t mode = 0666);
// The size of a regular file that opens for reading as above; -1 with the last error otherwise.
int64_t RegularFileSize(const std::string& nativePath);
// True when the path names a FIFO, device or socket (links followed), found without opening it:
// for telling the user why such a file is refused.
bool IsSpecialFile(const std::string& nativePath);

// Reads a whole regular file of at most `maxBytes`. False with the last error set otherwise
// (ERROR_ACCESS_DENIED for a folder or something that is not a file, or a file too large).
bool ReadWholeFile(const std::string& nativePath, std::string& out,
                   int64_t maxBytes = std::numeric_limits<int64_t>::max());
bool ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& out,
                   int64_t maxBytes = std::numeric_limits<int64_t>::max());
// The same from a file OpenRegularFile opened, read from where it stands: for a caller that looked
// at what it opened (its owner, its size) before reading it.
bool ReadWholeFile(const UniqueFd& fd, std::string& out, int64_t maxBytes = std::numeric_limits<int64_t>::max());

// Writes beside the target, flushes it to disk and renames over it, so a failure, a crash or a
// power cut midway leaves the old file whole; an existing file keeps its permission bits. A
// read-only file or a folder is not replaced (ERROR_ACCESS_DENIED), as the platform's other file
// functions refuse to.
bool WriteFileReplacing(const std::string& nativePath, const void* data, size_t size);

}  // namespace platform

PLATFORM_PUBLIC_END

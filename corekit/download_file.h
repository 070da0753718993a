// The target file of a download: bytes go to a temporary file beside the target, which
// replaces the target only when the download succeeded, so a failed attempt never destroys
// a good earlier file.
#pragma once

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"

namespace corekit {

class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();  // Discard
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // `cp936Path` as the suite names it. False (last error set) when the target's folder
    // cannot take a new file or the target is a folder or read-only.
    bool Open(const char* cp936Path);
    bool IsOpen() const { return fd_.Valid(); }
    bool Write(const char* data, size_t size);
    // Puts the bytes in place of the target; false (temporary removed) when that fails.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Discard();

private:
    bool Flush();

    std::string target_;
    std::string temp_;
    unsigned mode_ = 0644;
    platform::UniqueFd fd_;
    std::vector<char> pending_;
    bool failed_ = false;
};

}  // namespace corekit

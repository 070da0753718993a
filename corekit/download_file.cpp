/*
 * Gathers bytes in memory, writes them in blocks to a hidden temporary file and at the end renames
 * it over the target. Open must succeed before Write, and Commit or Discard ends the round, after
 * which Open may start another. A failed write is remembered in failed_, so later writes are
 * refused and Commit discards.
 */
#include "corekit/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/errno_error.h"
#include "platform/base/paths.h"

namespace corekit {

namespace {
constexpr size_t kFlushSize = 256 * 1024;
}

DownloadFile::~DownloadFile() { Discard(); }

bool DownloadFile::Open(const char* cp936Path) {
    Discard();
    target_ = platform::ToNativePath(cp936Path ? cp936Path : "");
    if (target_.empty() || target_.back() == '/') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || platform::IsReadOnlyFile(target_))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A file of the user data is its owner's alone, as the platform writes them.
    const mode_t keep = platform::IsUserDataPath(target_) ? 07700 : 07777;
    // An existing target passes on its permission bits; for user data the mask drops those of
    // group and others, so 0644 becomes 0600.
    mode_ = exists ? (st.st_mode & keep) : keep == 07700 ? 0600 : 0644;
    const size_t slash = target_.rfind('/');
    // For "/a" the slash is at 0, so one character is kept and the folder is "/", not empty.
    // Sharing the target's folder lets rename replace it in one step.
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash ? slash : 1);
    temp_ = folder + "/." + platform::BaseName(target_) + ".part-XXXXXX";
    // mkostemp fills in the X's inside temp_, which then holds the real name.
    fd_.Reset(mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd_.Valid()) {
        platform::FailFromErrno();
        temp_.clear();
        return false;
    }
    failed_ = false;
    pending_.clear();
    pending_.reserve(kFlushSize);
    return true;
}

bool DownloadFile::Write(const char* data, size_t size) {
    if (!fd_.Valid() || failed_) return false;
    // With 200 KB pending, a further 100 KB would pass 256 KB, so the pending bytes go out first
    // and order is kept.
    if (pending_.size() + size > kFlushSize && !Flush()) return false;
    if (size >= kFlushSize) {
        pending_.insert(pending_.end(), data, data + size);
        return Flush();
    }
    pending_.insert(pending_.end(), data, data + size);
    return true;
}

bool DownloadFile::Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        // A write may take only part of the bytes; the loop goes on from done.
        ssize_t n = ::write(fd_.Get(), pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            platform::FailFromErrno(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    pending_.clear();
    return true;
}

bool DownloadFile::Commit() {
    if (!fd_.Valid() || failed_ || !Flush()) {
        Discard();
        return false;
    }
    // mkostemp creates the file as 0600, so the mode is set before the rename makes it visible.
    bool ok = fchmod(fd_.Get(), mode_) == 0;
    int error = ok ? 0 : errno;
    // Close can report a late write error, so it is checked while the old target still stands.
    if (::close(fd_.Release()) != 0 && ok) ok = false, error = errno;
    if (ok && rename(temp_.c_str(), target_.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        unlink(temp_.c_str());
        temp_.clear();
        platform::FailFromErrno(error);
        return false;
    }
    temp_.clear();
    return true;
}

void DownloadFile::Discard() {
    fd_.Reset();
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    pending_.clear();
    failed_ = false;
}

}  // namespace corekit

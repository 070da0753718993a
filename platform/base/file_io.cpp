#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/errno_error.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"

namespace platform {

namespace {

template <class Bytes>
bool ReadInto(const UniqueFd& fd, Bytes& out, int64_t maxBytes) {
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return FailFromErrno();
    if (st.st_size > maxBytes) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailFromErrno();
        if (n == 0) return true;
        // The file may grow while it is read; the bound holds for what is kept.
        if (static_cast<int64_t>(out.size()) + n > maxBytes) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
}

template <class Bytes>
bool ReadInto(const std::string& nativePath, Bytes& out, int64_t maxBytes) {
    UniqueFd fd = OpenRegularFile(nativePath, O_RDONLY);
    return fd.Valid() && ReadInto(fd, out, maxBytes);
}

}  // namespace

UniqueFd OpenRegularFile(const std::string& nativePath, int flags, mode_t mode) {
    const bool userData = (flags & O_CREAT) && IsUserDataPath(nativePath);
    if (userData) mode &= 0600;
    UniqueFd fd(open(nativePath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.Valid()) {
        // A FIFO opened for writing without a reader: not a file either.
        if (errno == ENXIO) errno = EACCES;
        FailFromErrno();
        return {};
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) {
        FailFromErrno();
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        FailFromErrno();
        return {};
    }
    // A file of the user data an earlier version, or the user, left readable to others is
    // closed as it is written; not through a link, which may lead anywhere.
    struct stat named;
    if (userData && st.st_uid == geteuid() && (st.st_mode & 077) != 0 && lstat(nativePath.c_str(), &named) == 0 &&
        S_ISREG(named.st_mode))
        fchmod(fd.Get(), st.st_mode & 07700);
    const int status = fcntl(fd.Get(), F_GETFL);
    if (status == -1 || fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        FailFromErrno();
        return {};
    }
    return fd;
}

int64_t RegularFileSize(const std::string& nativePath) {
    UniqueFd fd = OpenRegularFile(nativePath, O_RDONLY);
    struct stat st;
    if (!fd.Valid()) return -1;
    if (fstat(fd.Get(), &st) != 0) {
        FailFromErrno();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool IsSpecialFile(const std::string& nativePath) {
    struct stat st;
    return stat(nativePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& nativePath, std::string& out, int64_t maxBytes) {
    return ReadInto(nativePath, out, maxBytes);
}

bool ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& out, int64_t maxBytes) {
    return ReadInto(nativePath, out, maxBytes);
}

bool ReadWholeFile(const UniqueFd& fd, std::string& out, int64_t maxBytes) { return ReadInto(fd, out, maxBytes); }

bool WriteFileReplacing(const std::string& nativePath, const void* data, size_t size) {
    struct stat st;
    const bool exists = stat(nativePath.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || IsReadOnlyFile(nativePath))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    size_t slash = nativePath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash ? slash : 1);
    std::string temp = folder + "/." + BaseName(nativePath) + ".save-XXXXXX";
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid()) return FailFromErrno();
    const mode_t keep = IsUserDataPath(nativePath) ? 07700 : 07777;
    bool ok = fchmod(fd.Get(), exists ? (st.st_mode & keep) : keep == 07700 ? 0600 : 0644) == 0;
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = write(fd.Get(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // On disk before it takes the name, and the name flushed after: a crash or a power cut leaves
    // the old file or the new one whole, never the name over bytes that were not written.
    if (ok && fsync(fd.Get()) != 0) ok = false;
    int error = ok ? 0 : errno;
    if (ok && close(fd.Release()) != 0) ok = false, error = errno;
    if (ok && rename(temp.c_str(), nativePath.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        unlink(temp.c_str());
        return FailFromErrno(error);
    }
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) fsync(dir.Get());
    return true;
}

}  // namespace platform

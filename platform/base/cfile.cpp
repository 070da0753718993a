/*
 * Implements binary file access over a POSIX descriptor. Open checks the name, opens the file,
 * settles the sharing locks and truncates last; only then does it store the descriptor, so a
 * failed Open leaves the object closed. Reading, writing, seeking and sizing need an open file and
 * turn errno into a thrown CFileException through Throw, while Open returns FALSE instead. Close
 * reports an error; Abort, which Open and the destructor use, does not.
 */
#include "platform/base/cfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"

int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return accessDenied;
        case EBADF: return invalidFile;
        case EBUSY: return removeCurrentDir;
        case ENOSPC:
        case EDQUOT: return diskFull;
        case EINVAL:
        case ESPIPE: return badSeek;
        case EIO: return hardIO;
        // What flock gives under LOCK_NB when another opener holds a conflicting lock.
        case EWOULDBLOCK: return sharingViolation;
        default: return genericException;
    }
}

CFile::CFile(LPCSTR fileName, UINT openFlags) {
    CFileException error;
    // No destructor runs for an object whose constructor throws, so this relies on a failed Open
    // keeping no descriptor.
    if (!Open(fileName, openFlags, &error)) throw new CFileException(error);
}

// Inside the destructor this is CFile's own Abort, even when a derived class overrides it.
CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
    // A file already open in this object is closed first, and stays closed if the new open fails.
    Abort();
    auto fail = [&](int err) {
        if (error) *error = CFileException(CFileException::OsErrorToException(err), err, fileName);
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : err == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return FALSE;
    };
    if (!fileName || !*fileName) return fail(ENOENT);
    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
    }
    std::string native = platform::ToNativePath(fileName);
    // Writing to a read-only file is refused before anything (truncation) happens to it.
    if ((openFlags & 3) != modeRead && platform::IsReadOnlyFile(native)) return fail(EACCES);
    // Only a regular file, opened without waiting (a FIFO would hold the caller until a writer came).
    int fd = platform::OpenRegularFile(native, flags).Release();
    if (fd < 0) return fail(errno);
    // Sharing is kept among cooperating openers through advisory locks. Every opener first
    // checks that no other opener's lock denies its access (a writer needs no lock held at
    // all, a reader no exclusive one), then keeps the lock its own share mode asks for:
    // exclusive for shareExclusive, shared for deny-write and deny-read, none otherwise.
    const bool writes = (openFlags & 3) != modeRead;
    UINT share = openFlags & 0x70;
    int keep = share == shareExclusive ? LOCK_EX
               : (share == shareDenyWrite || share == shareDenyRead) ? LOCK_SH
                                                                      : LOCK_UN;
    // The first call is the check, the second sets what is kept. For modeWrite | shareDenyNone
    // (0x41) it takes LOCK_EX, refused if another opener holds any lock, then LOCK_UN drops it.
    // For modeRead | shareDenyWrite (0x20) it takes LOCK_SH and keeps it, which refuses later
    // writers but not readers.
    if (::flock(fd, ((writes || keep == LOCK_EX) ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
        (keep != LOCK_EX && ::flock(fd, keep | LOCK_NB) != 0)) {
        // Saved first because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? EWOULDBLOCK : err);
    }
    // Truncation waits for the sharing check, so a refused opener leaves the file as it was.
    if (writes && (openFlags & modeCreate) && !(openFlags & modeNoTruncate) && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    // The added 1 keeps descriptor 0 apart from the null that means closed; Fd() subtracts it
    // again.
    m_hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
    m_strFileName = fileName;
    return TRUE;
}

void CFile::Throw(int error) const { throw new CFileException(CFileException::OsErrorToException(error), error, m_strFileName); }

UINT CFile::Read(void* buffer, UINT count) {
    if (!m_hFile) Throw(EBADF);
    if (count == 0) return 0;
    auto* p = static_cast<char*>(buffer);
    UINT done = 0;
    // A short read is continued: if 100 bytes are asked for and 60 arrive, the next call asks for
    // 40, and the end of the file there makes the result 60.
    while (done < count) {
        ssize_t n = ::read(Fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (!m_hFile) Throw(EBADF);
    const auto* p = static_cast<const char*>(buffer);
    UINT done = 0;
    // Continues after partial writes. When a later call fails, the exception leaves the `done`
    // bytes already written in the file.
    while (done < count) {
        ssize_t n = ::write(Fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno);
        }
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (!m_hFile) Throw(EBADF);
    // A value other than `current` or `end` counts from the start.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(Fd(), static_cast<off_t>(offset), whence);
    if (at < 0) Throw(errno);
    return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetPosition() const {
    if (!m_hFile) Throw(EBADF);
    off_t at = ::lseek(Fd(), 0, SEEK_CUR);
    if (at < 0) Throw(errno);
    return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
    if (!m_hFile) Throw(EBADF);
    struct stat st{};
    if (::fstat(Fd(), &st) != 0) Throw(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
    if (!m_hFile) Throw(EBADF);
    // The file position does not move; bytes added by growing the file read as zero.
    if (::ftruncate(Fd(), static_cast<off_t>(length)) != 0) Throw(errno);
}

void CFile::Flush() {
    // A closed file is ignored here rather than reported. EINVAL means the descriptor does not
    // support syncing, which is not treated as a lost write.
    if (m_hFile && ::fsync(Fd()) != 0 && errno != EINVAL) Throw(errno);
}

void CFile::Close() {
    if (!m_hFile) return;
    int fd = Fd();
    // Cleared before close, so the object counts as closed even when Throw follows and the
    // destructor does not close the same descriptor number again.
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR) Throw(errno);
}

void CFile::Abort() {
    if (!m_hFile) return;
    ::close(Fd());
    m_hFile = hFileNull;
}

CString CFile::GetFileName() const {
    // With neither separator both searches give -1, and Mid(0) returns the whole name.
    int slash = std::max(m_strFileName.ReverseFind('/'), m_strFileName.ReverseFind('\\'));
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    // Only the last extension goes: "a.b.txt" gives "a.b", and ".cfg" gives an empty title.
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

void CFile::Remove(LPCSTR fileName) {
    if (!DeleteFileA(fileName)) {
        DWORD error = GetLastError();
        // Translated back to errno so the exception gets its cause from the same mapping as the
        // others; an error not named here becomes EIO, hence hardIO.
        int err = error == ERROR_FILE_NOT_FOUND ? ENOENT : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
        throw new CFileException(CFileException::OsErrorToException(err), err, fileName);
    }
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
    if (!MoveFileA(oldName, newName)) {
        DWORD error = GetLastError();
        // Other errors become EEXIST, which OsErrorToException has no case for, so the cause is
        // genericException.
        int err = error == ERROR_FILE_NOT_FOUND ? ENOENT : error == ERROR_ACCESS_DENIED ? EACCES : EEXIST;
        throw new CFileException(CFileException::OsErrorToException(err), err, oldName);
    }
}

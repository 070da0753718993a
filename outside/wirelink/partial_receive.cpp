#include "outside/wirelink/partial_receive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "outside/wirelink/transfer_internal.h"
#include "platform/base/paths.h"

namespace wirelink::detail {
namespace {

constexpr char kTempPrefix[] = ".wlrecv-";
constexpr char kTempSuffix[] = ".part";
constexpr size_t kTempHexDigits = 16;

std::atomic<int> g_writeErrorForTest{0};
std::mutex g_ledgerLock;

bool IsTempName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + kTempHexDigits + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(prefix + kTempHexDigits, suffix, kTempSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + kTempHexDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

std::string TempName() {
    std::random_device random;
    static const char* hex = "0123456789abcdef";
    std::string name = kTempPrefix;
    for (size_t i = 0; i < kTempHexDigits; ++i) name += hex[random() & 15];
    return name + kTempSuffix;
}

std::string NativeFolderOf(const std::string& nativePath) {
    const size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : nativePath.substr(0, slash);
}

std::string NativeReceiveFolder() {
    const std::string folder = ReceiveFolder();
    return folder.empty() ? std::string() : platform::ToNativePath(folder.c_str());
}

// The folders receives were written to besides the receive folder, one native path a line.
std::string LedgerPath() { return platform::ProgramFolder() + "users/partial_receives"; }

std::vector<std::string> LedgerFolders() {
    std::vector<std::string> folders;
    std::ifstream in(LedgerPath());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) folders.push_back(line);
    return folders;
}

// Lines are only ever added, each with one write in append mode, so clients of one program
// folder that start receives at once lose none of each other's.
void RememberFolder(const std::string& folder) {
    if (folder == NativeReceiveFolder()) return;
    std::lock_guard<std::mutex> g(g_ledgerLock);
    for (const std::string& known : LedgerFolders())
        if (known == folder) return;
    ::mkdir((platform::ProgramFolder() + "users").c_str(), 0777);
    const int fd = ::open(LedgerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    const std::string line = folder + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

// The temporary of a receive that no longer runs: its lock is free.
void RemoveIfStale(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        ::unlink(path.c_str());
    ::close(fd);
}

void SweepFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTempName(entry->d_name)) found.push_back(folder + "/" + entry->d_name);
    ::closedir(dir);
    for (const std::string& path : found) RemoveIfStale(path);
}

}  // namespace

bool PartialReceive::Open(const std::string& target) {
    Discard();
    m_error = 0;
    const std::string native = platform::ToNativePath(target.c_str());
    struct stat st;
    if (native.empty() || native.back() == '/' || (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        m_error = EISDIR;
        return false;
    }
    const std::string folder = NativeFolderOf(native);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = folder + "/" + TempName();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            m_error = errno;
            return false;
        }
        // Locked before anyone else could take it for a left-over: a start sweeping the folder
        // between the create and the lock removed it, and this one takes another name.
        struct stat held, named;
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temp = temp;
        RememberFolder(folder);
        return true;
    }
    if (!m_error) m_error = EEXIST;
    return false;
}

bool PartialReceive::Write(const char* data, size_t size) {
    if (m_fd < 0) return false;
    if (const int fault = g_writeErrorForTest.load()) {
        m_error = fault;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PartialReceive::DiskFull() const { return m_error == ENOSPC || m_error == EDQUOT; }

bool PartialReceive::Commit(const std::string& target, bool replace) {
    if (m_fd < 0) return false;
    const std::string native = platform::ToNativePath(target.c_str());
    // The name is given while the lock is held, so no sweep takes the file meanwhile.
    bool named;
    if (replace) {
        named = ::rename(m_temp.c_str(), native.c_str()) == 0;
    } else {
        // A hard link fails when the name is taken; the temporary then stays for another name.
        named = ::link(m_temp.c_str(), native.c_str()) == 0;
        if (named) ::unlink(m_temp.c_str());
    }
    if (!named) {
        m_error = errno;
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    m_temp.clear();
    if (::close(fd) != 0) {
        // What the file system could not keep is not given out as received.
        m_error = errno;
        ::unlink(native.c_str());
        return false;
    }
    return true;
}

void PartialReceive::Discard() {
    if (m_fd < 0) return;
    ::unlink(m_temp.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_temp.clear();
}

void RemoveStalePartialReceives() {
    if (const std::string folder = NativeReceiveFolder(); !folder.empty()) SweepFolder(folder);
    for (const std::string& folder : LedgerFolders()) SweepFolder(folder);
}

void SetReceiveWriteErrorForTest(int error) { g_writeErrorForTest = error; }

}  // namespace wirelink::detail

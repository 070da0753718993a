#include "outside/wirelink/partial_receive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace wirelink::detail {
namespace {

constexpr char kTempPrefix[] = ".wlrecv-";
constexpr char kTempSuffix[] = ".part";
constexpr size_t kTempHexDigits = 16;
// The ledger is read whole; one far larger than any number of receives running at once is not ours.
constexpr off_t kMaxLedgerBytes = 1 << 20;

std::atomic<int> g_writeErrorForTest{0};
std::atomic<int> g_linkErrorForTest{0};
std::atomic<int> g_noReplaceErrorForTest{0};

std::mutex g_sweepLock;
std::condition_variable g_sweepDone;
int g_sweepsRunning = 0;
std::function<void(const std::string&)> g_sweepHook;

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

// The temporaries of this program folder's receives, one native path a line: each added when
// its receive makes it and taken out when it is named or removed. The start's sweep removes
// only what is listed here, so a file of the same shape that arrived from a peer, or that the
// user keeps, is never taken for a left-over.
std::string LedgerPath() { return platform::UserDataFolder() + "/partial_receives"; }

// Reads the ledger, lets `edit` change its lines and writes them back, all under an exclusive
// lock of the file: clients of one program folder edit it at once without losing each other's
// lines. The file is the user's data: made through the platform, open to its owner only. It is
// replaced whole, never rewritten in place: a full disk or a crash in the middle leaves the old
// lines, each naming a temporary that the next start must still remove.
void EditLedger(const std::string& path, bool create, const std::function<void(std::vector<std::string>&)>& edit) {
    if (create && !platform::CreateNativeFolders(NativeFolderOf(path))) return;
    // A client that waited for the lock of a ledger another replaced meanwhile holds a file no
    // longer under the name: it takes the new one. Each turn here is another client's edit done.
    for (int attempt = 0; attempt < 64; ++attempt) {
        platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX) != 0) return;
        struct stat st, named;
        if (::fstat(fd.Get(), &st) != 0) return;
        if (::lstat(path.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev) continue;
        // One an earlier version made for everyone to read.
        if ((st.st_mode & 077) != 0) (void)::fchmod(fd.Get(), st.st_mode & 0700);
        std::string text;
        if (st.st_size > 0 && st.st_size <= kMaxLedgerBytes) {
            text.resize(static_cast<size_t>(st.st_size));
            const ssize_t n = ::pread(fd.Get(), text.data(), text.size(), 0);
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            // Lines an earlier version wrote name whole folders, whose every file of the shape it
            // removed: they go, as does anything else that is not a temporary's path.
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.front() == '/' && IsPartialReceiveName(platform::BaseName(line)))
                lines.push_back(std::move(line));
            at = end + 1;
        }
        edit(lines);
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        if (out == text && st.st_size == static_cast<off_t>(text.size())) return;
        (void)platform::WriteFileReplacing(path, out.data(), out.size());
        return;
    }
}

void Remember(const std::string& temp) {
    EditLedger(LedgerPath(), true, [&](std::vector<std::string>& lines) { lines.push_back(temp); });
}

void Forget(const std::string& temp) {
    EditLedger(LedgerPath(), false, [&](std::vector<std::string>& lines) { std::erase(lines, temp); });
}

enum class Stale { kGone, kHeld };

// The temporary of a receive that no longer runs has a free lock: it is removed. One a running
// receive holds stays; one that is not there any more (named, or removed by hand) is gone.
Stale RemoveIfStale(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Stale::kGone : Stale::kHeld;
    Stale result = Stale::kHeld;
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
        result = Stale::kHeld;
    } else if (!S_ISREG(held.st_mode)) {
        result = Stale::kGone;  // not a file this client made: left alone, and forgotten
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(path.c_str());
        result = Stale::kGone;
    }
    ::close(fd);
    return result;
}

void Sweep(const std::string& ledger) {
    std::vector<std::string> listed;
    EditLedger(ledger, false, [&](std::vector<std::string>& lines) { listed = lines; });
    // The ledger is not locked while the temporaries are looked at: a folder that does not
    // answer would hold every receive that starts meanwhile.
    std::vector<std::string> gone;
    for (const std::string& path : listed) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> g(g_sweepLock);
            hook = g_sweepHook;
        }
        if (hook) hook(path);
        if (RemoveIfStale(path) == Stale::kGone) gone.push_back(path);
    }
    if (!gone.empty())
        EditLedger(ledger, false, [&](std::vector<std::string>& lines) {
            std::erase_if(lines, [&](const std::string& l) { return std::find(gone.begin(), gone.end(), l) != gone.end(); });
        });
}

bool RefusesHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

int LinkFile(const char* from, const char* to) {
    if (const int fault = g_linkErrorForTest.load()) {
        errno = fault;
        return -1;
    }
    return ::link(from, to);
}

int RenameNoReplace(const char* from, const char* to) {
    if (const int fault = g_noReplaceErrorForTest.load()) {
        errno = fault;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Names `from` as `to` only when nothing is there (false with errno EEXIST when something is).
// A hard link is the way everywhere it exists; a file system without hard links gets a rename
// that refuses to replace, and where even that is unknown, a rename after looking: a file that
// appears under the name between the look and the rename is the only thing left to chance.
bool NameExclusively(const std::string& from, const std::string& to) {
    if (LinkFile(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (!RefusesHardLinks(errno)) return false;
    if (RenameNoReplace(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool IsPartialReceiveName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + kTempHexDigits + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(prefix + kTempHexDigits, suffix, kTempSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + kTempHexDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

bool PartialReceive::Open(const std::string& target) {
    Discard();
    m_error = 0;
    const std::string native = platform::ToNativePath(target.c_str());
    struct stat st;
    if (native.empty() || native.back() == '/' || (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        m_error = EISDIR;
        return false;
    }
    // A received file never takes a temporary's name: a running receive writes under it, and
    // a left-over of that name is removed at a start.
    if (IsPartialReceiveName(platform::BaseName(native))) {
        m_error = EINVAL;
        return false;
    }
    const std::string folder = NativeFolderOf(native);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = folder + "/" + TempName();
        // In the user's folders (chat pictures) open to its owner only, as every file there is.
        const mode_t mode = platform::IsUserDataPath(temp) ? 0600 : 0644;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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
        Remember(temp);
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
    if (IsPartialReceiveName(platform::BaseName(native))) {
        m_error = errno = EINVAL;
        return false;
    }
    // The name is given while the lock is held, so no sweep takes the file meanwhile.
    // Without `replace` a taken name fails with EEXIST; the temporary then stays for another name.
    const bool named = replace ? ::rename(m_temp.c_str(), native.c_str()) == 0 : NameExclusively(m_temp, native);
    if (!named) {
        m_error = errno;
        return false;
    }
    const int fd = m_fd;
    const std::string temp = m_temp;
    m_fd = -1;
    m_temp.clear();
    Forget(temp);
    if (::close(fd) != 0) {
        // What the file system could not keep is not given out as received.
        m_error = errno;
        ::unlink(native.c_str());
        errno = m_error;
        return false;
    }
    return true;
}

void PartialReceive::Discard() {
    if (m_fd < 0) return;
    ::unlink(m_temp.c_str());
    ::close(m_fd);
    m_fd = -1;
    Forget(m_temp);
    m_temp.clear();
}

void RemoveStalePartialReceives(std::chrono::milliseconds bound) {
    // Taken now: a test's program folder may change while a slow sweep still runs.
    const std::string ledger = LedgerPath();
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    {
        std::lock_guard<std::mutex> g(g_sweepLock);
        ++g_sweepsRunning;
    }
    try {
        std::thread([ledger, done] {
            Sweep(ledger);
            {
                std::lock_guard<std::mutex> g(done->lock);
                done->done = true;
            }
            done->cv.notify_all();
            std::lock_guard<std::mutex> g(g_sweepLock);
            --g_sweepsRunning;
            g_sweepDone.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the left-overs wait for the next start.
        std::lock_guard<std::mutex> g(g_sweepLock);
        --g_sweepsRunning;
        g_sweepDone.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lock(done->lock);
    done->cv.wait_for(lock, bound, [&] { return done->done; });
}

void SetReceiveWriteErrorForTest(int error) { g_writeErrorForTest = error; }

void SetCommitFaultsForTest(int linkError, int noReplaceRenameError) {
    g_linkErrorForTest = linkError;
    g_noReplaceErrorForTest = noReplaceRenameError;
}

void SetSweepHookForTest(std::function<void(const std::string& path)> hook) {
    std::lock_guard<std::mutex> g(g_sweepLock);
    g_sweepHook = std::move(hook);
}

bool WaitForStartSweepsForTest(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(g_sweepLock);
    return g_sweepDone.wait_for(lock, bound, [] { return g_sweepsRunning == 0; });
}

}  // namespace wirelink::detail

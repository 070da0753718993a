/*
 * Builds a whole entry in memory, then opens the log anew and appends the entry under a
 * process-wide lock. The date is taken before the lock, so entries of competing threads may stand
 * in the file in another order than their dates.
 */
#include "corekit/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "corekit/dates.h"
#include "platform/base/ctime.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"

namespace {

std::mutex g_logLock;

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write goes on from here; the caller's lock keeps other threads out of the gap.
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int WINAPI TLog(const char* text) {
    std::string entry = "###";
    entry += static_cast<const char*>(corekit::FormatDateText(CTime::GetCurrentTime().GetTime()));
    entry += "---\r\n";
    entry += text ? text : "";
    entry += "\r\n\r\n";

    std::lock_guard<std::mutex> lock(g_logLock);
    const std::string path = platform::ProgramFolder() + "lmr_log.txt";
    // One write with O_APPEND also keeps entries of other processes whole.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) return 0;
    return WriteAll(fd.Get(), entry) ? 1 : 0;
}

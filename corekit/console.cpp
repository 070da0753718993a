/*
 * Checks the debug setting, then tests descriptors 1 and 0 one by one and lays /dev/tty over one
 * that is closed or is the null device.
 */
#include "corekit/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "corekit/config_store.h"
#include "platform/base/unique_fd.h"

namespace {

bool LeadsNowhere(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return true;
    // Compared by device number, so the null device counts under another path too.
    struct stat null {};
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

void JoinTerminal(int fd, int flags) {
    if (!LeadsNowhere(fd)) return;
    platform::UniqueFd tty(::open("/dev/tty", flags | O_CLOEXEC));
    if (tty.Valid()) dup2(tty.Get(), fd);  // the FILE streams on fd stay valid
}

}  // namespace

int WINAPI TOpenConsole() {
    int debug = 0;
    if (!GetCfgSetting("debug", &debug) || debug != 1) return 0;
    // Flushed before the descriptor changes, so earlier text does not turn up on the terminal.
    std::fflush(stdout);
    JoinTerminal(STDOUT_FILENO, O_WRONLY);
    JoinTerminal(STDIN_FILENO, O_RDONLY);
    return 1;
}

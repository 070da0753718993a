// A stand-in for the client (and any program the upgrader starts or ends): appends its first
// argument, one line per start, to <its own file>.args beside it, then stays until killed when a
// file <its own file>.stay exists. Asked to end (SIGTERM) it writes <its own file>.term and ends,
// or, when <its own file>.hangs exists, writes it and stays (a client that does not end).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

char g_termPath[PATH_MAX + 8];
bool g_hangs = false;

void OnTerm(int) {
    const int fd = open(g_termPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
    if (!g_hangs) _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    const std::string exe(self, static_cast<size_t>(n));
    {
        std::ofstream out(exe + ".args", std::ios::app);
        out << (argc > 1 ? argv[1] : "") << '\n';
    }
    snprintf(g_termPath, sizeof g_termPath, "%s.term", exe.c_str());
    g_hangs = std::ifstream(exe + ".hangs").good();
    signal(SIGTERM, OnTerm);
    if (std::ifstream(exe + ".stay").good()) {
        for (;;) pause();
    }
    return 0;
}

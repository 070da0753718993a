// A stand-in for the client (and any program the upgrader starts or ends): appends its first
// argument, one line per start, to <its own file>.args beside it, then stays until killed when a
// file <its own file>.stay exists.
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    const std::string exe(self, static_cast<size_t>(n));
    {
        std::ofstream out(exe + ".args", std::ios::app);
        out << (argc > 1 ? argv[1] : "") << '\n';
    }
    if (std::ifstream(exe + ".stay").good()) {
        for (;;) pause();
    }
    return 0;
}

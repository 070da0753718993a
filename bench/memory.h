// What the benchmark drivers read of their own memory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The process's resident set in KB, from /proc/self/status; -1 where it cannot be read.
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace bench

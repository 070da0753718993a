/*
 * Joins the arguments into one text and finds a key by plain search, so its first occurrence
 * counts, even inside another argument.
 */
#include "programs/freshen/command_line.h"

#include <cstdlib>

namespace upgrade {

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

int NumberAfter(const std::string& commandLine, const char* key) {
    const size_t at = commandLine.find(key);
    if (at == std::string::npos) return 0;
    // atoi stops at the first non-digit: "silence=2 boot_type=1" gives 2.
    return std::atoi(commandLine.c_str() + at + std::char_traits<char>::length(key));
}

}  // namespace upgrade

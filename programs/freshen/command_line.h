// The two programs' options: a decimal number after "silence=" or "boot_type=" anywhere in the
// command line, 0 when absent.
#pragma once

#include <string>

namespace upgrade {

std::string JoinArguments(int argc, char** argv);  // argv[1..] joined by blanks
int NumberAfter(const std::string& commandLine, const char* key);

}  // namespace upgrade

// Runs the file replacement of a program folder whose upgrade/download holds the unpacked
// files, and ends itself with SIGKILL at one point of one file: replace_driver <folder>
// <backedup|logged|installed|none> <file index>.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "programs/freshen/replace_files.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const upgrade::UpgradePaths paths = upgrade::UpgradePaths::For(argv[1]);
    const std::string point = argv[2];
    const int killAt = std::atoi(argv[3]);

    upgrade::UnpackedFiles files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(paths.download)) {
        if (!entry.is_regular_file()) continue;
        files.emplace(std::filesystem::relative(entry.path(), paths.download).string(), static_cast<int>(files.size()));
    }
    int index = -1;
    std::string current;
    upgrade::ReplaceHooks hooks;
    hooks.step = [&](upgrade::ReplaceStep step, const std::string& relative) {
        if (relative != current) {
            current = relative;
            ++index;
        }
        const char* name = step == upgrade::ReplaceStep::BackedUp ? "backedup"
                           : step == upgrade::ReplaceStep::Logged ? "logged"
                                                                   : "installed";
        if (index == killAt && point == name) raise(SIGKILL);
    };
    const upgrade::ReplaceOutcome outcome = upgrade::ReplaceFiles(paths, files, {}, hooks);
    return outcome == upgrade::ReplaceOutcome::Done ? 0 : 1;
}

// Replacing the installed files with the unpacked ones, and putting them back from the move log.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "programs/freshen/file_lists.h"
#include "programs/freshen/unpack.h"
#include "programs/freshen/upgrade_paths.h"

namespace upgrade {

// Moves that fail report false; the target's folder is made first. A read-only target is
// replaced (its attribute does not protect it from the upgrader).
bool MoveFileMakeDir(const std::string& nativeSource, const std::string& nativeTarget);
bool CopyFileMakeDir(const std::string& nativeSource, const std::string& nativeTarget);

// The points of one file's replacement, in order.
enum class ReplaceStep { BackedUp, Logged, Installed };

struct ReplaceHooks {
    const std::atomic<bool>* cancel = nullptr;  // looked at before each file
    std::function<void(int percent)> progress;  // each rise of at least 1
    // After each point of a file (tests end the process here).
    std::function<void(ReplaceStep, const std::string& relative)> step;
    // Fault injection: false makes the new copy of that file fail.
    std::function<bool(const std::string& relative)> allowInstall;
};

enum class ReplaceOutcome { Done, CopyFailed, Cancelled };

// In byte order of the relative paths: the installed file is copied to moveex (a file new to
// the installation leaves no stale backup), the log entry appended, then the new file written
// beside the installed one and renamed over it. At no point is a file missing from the
// installation, and every file that may differ from before is in the log with its backup.
// Done merges `difference` into the local list.
ReplaceOutcome ReplaceFiles(const UpgradePaths& paths, const UnpackedFiles& files, const FileList& difference,
                            const ReplaceHooks& hooks = {});

struct ReplayResult {
    bool hadLog = false;  // a move log loaded
    int replayed = 0;
    int refused = 0;  // entries whose relative path would leave the program folder
    bool damaged = false;  // the log holds a NUL byte: nothing replayed, the log kept
};
// kickoff's recovery: for every logged file, the installed one goes to rollbackex and its backup
// is copied back (a file new to the installation is only taken out). Paths are rebuilt from the
// relative path; org and moveex of the log are not trusted. The log is deleted afterwards.
ReplayResult ReplayMoveLog(const UpgradePaths& paths);

}  // namespace upgrade

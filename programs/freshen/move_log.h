// The move log upgrade/logmoveex.xml: one log element per file whose replacement began, each
// written before the installed file is touched, so kickoff can put every logged file back.
#pragma once

#include <string>
#include <vector>

#include "programs/freshen/upgrade_paths.h"

namespace upgrade {

// The text of one entry; fields escaped. org and moveex are the paths kickoff would have used
// on Windows; only relative is trusted when the log is read.
std::string MoveLogEntry(const UpgradePaths& paths, const std::string& relative);

// Appends one entry. The whole log is written beside and renamed over the old one, so a kill
// leaves either the old log or the new one, never a cut file.
bool AppendMoveLog(const UpgradePaths& paths, const std::string& relative);

struct MoveLogRead {
    bool loaded = false;
    std::vector<std::string> relatives;  // clean, '/' separated, in document order
    int refused = 0;                     // entries whose relative would leave the folder
    bool damaged = false;                // the log holds a NUL byte: refused whole
};
// A log over kMaxMoveLogBytes or damaged does not load: it stays for a look by hand, nothing is
// replayed, nothing appended.
MoveLogRead ReadMoveLog(const UpgradePaths& paths);

}  // namespace upgrade

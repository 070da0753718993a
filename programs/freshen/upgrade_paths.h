// The upgrader's folders and files under the program folder, the texts they start from, and the
// one rule every relative path taken from a package or a move log must pass.
#pragma once

#include <optional>
#include <string>

namespace upgrade {

// Native paths (UTF-8, '/'); folders end in '/'.
struct UpgradePaths {
    std::string program;     // the program folder
    std::string upgrade;     // upgrade/
    std::string download;    // upgrade/download/
    std::string moveex;      // upgrade/moveex/
    std::string rollbackex;  // upgrade/rollbackex/
    std::string upzipinfo;   // upgrade/upzipinfo.xml
    std::string logmoveex;   // upgrade/logmoveex.xml
    std::string listlocal;   // upgrade/listlocal.xml
    std::string syscfg;      // syscfg.xml

    // Empty: the running program's folder (platform::ProgramFolder, which tests override).
    static UpgradePaths For(const std::string& programFolder = {});
};

// freshen makes upgrade, download, moveex and rollbackex; kickoff only upgrade and rollbackex.
bool MakeUpgradeFolders(const UpgradePaths& paths, bool withWorkFolders);

extern const char kDefaultSysCfg[];
extern const char kDefaultUpzipInfo[];
extern const char kDefaultLocalList[];
extern const char kNewMoveLog[];

// A relative path ('/' or '\\' separated) as a clean '/' path inside its folder; nothing for an
// empty, absolute, drive-prefixed or ".." path.
std::optional<std::string> SafeRelative(const std::string& relative);

// The path as the suite's CMarkup and file functions take it (code page 936).
std::string Cp936(const std::string& nativePath);

}  // namespace upgrade

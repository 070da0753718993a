/*
 * Derives the upgrader's paths from one program folder, creates the folders and holds the texts
 * its XML files start from. For only composes names; MakeUpgradeFolders has to run before files
 * are put under them. The paths stay native in the struct and pass through Cp936 just at the calls
 * that take code page 936.
 */
#include "programs/freshen/upgrade_paths.h"

#include "corekit/archive.h"
#include "platform/base/paths.h"

namespace upgrade {

const char kDefaultSysCfg[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><param><debug>0</debug><log>0</log><autorun>1</autorun>"
    "<autoupgrade>1</autoupgrade><mgrmsgbox>0</mgrmsgbox></param></lmr>";
// The prg of -1 equals kPrgNew, so a freshly written file reads as no upgrade begun.
const char kDefaultUpzipInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<lmr>\r\n"
    "<ver>0</ver>\r\n"
    "<md5>0</md5>\r\n"
    "<addtime>0</addtime>\r\n"
    "<udesc>0</udesc>\r\n"
    "<filename>0</filename>\r\n"
    "<prg>-1</prg>\r\n"
    "</lmr>";
const char kDefaultLocalList[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n</lmr>";
const char kNewMoveLog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr></lmr>";

UpgradePaths UpgradePaths::For(const std::string& programFolder) {
    UpgradePaths p;
    p.program = programFolder.empty() ? platform::ProgramFolder() : programFolder;
    // The names below are appended without a separator, so "/opt/x" has to become "/opt/x/" first.
    if (p.program.empty() || p.program.back() != '/') p.program += '/';
    p.upgrade = p.program + "upgrade/";
    p.download = p.upgrade + "download/";
    p.moveex = p.upgrade + "moveex/";
    p.rollbackex = p.upgrade + "rollbackex/";
    p.upzipinfo = p.upgrade + "upzipinfo.xml";
    p.logmoveex = p.upgrade + "logmoveex.xml";
    p.listlocal = p.upgrade + "listlocal.xml";
    p.syscfg = p.program + "syscfg.xml";
    return p;
}

bool MakeUpgradeFolders(const UpgradePaths& paths, bool withWorkFolders) {
    bool ok = platform::CreateFolders(Cp936(paths.upgrade).c_str());
    // The call stands before "&& ok", so a folder that fails does not keep the later ones from
    // being tried.
    ok = platform::CreateFolders(Cp936(paths.rollbackex).c_str()) && ok;
    if (withWorkFolders) {
        ok = platform::CreateFolders(Cp936(paths.download).c_str()) && ok;
        ok = platform::CreateFolders(Cp936(paths.moveex).c_str()) && ok;
    }
    return ok;
}

std::optional<std::string> SafeRelative(const std::string& relative) {
    std::optional<std::string> clean = corekit::SafeEntryPath(relative);
    // A path that cleans down to nothing would name the folder itself, so it is refused like one
    // that fails the check.
    if (!clean || clean->empty()) return std::nullopt;
    return clean;
}

std::string Cp936(const std::string& nativePath) { return platform::FromNativePath(nativePath); }

}  // namespace upgrade

// The upgrade state in upgrade/upzipinfo.xml, the installed baseline in syscfg.xml, the deployment
// addresses beside it, and the order of version texts.
#pragma once

#include <string>

#include "programs/freshen/upgrade_paths.h"

namespace upgrade {

// prg values.
enum UpzipPrg {
    kPrgNew = -1,
    kPrgDownloading = 0,
    kPrgDownloaded = 1,
    kPrgUnpacking = 2,
    kPrgUnpacked = 3,
    kPrgReplacing = 4,
    kPrgDone = 100,
};

// Loads upzipinfo.xml, creating it with the default text when it does not load.
// Answers -1 when it had to be created or has no prg.
int GetUpzipPrg(const UpgradePaths& paths);
bool SetUpzipPrg(const UpgradePaths& paths, int prg);
bool SetUpzipField(const UpgradePaths& paths, const char* name, const std::string& value);
// A child of upzipinfo.xml's root; empty when the file or the child is missing.
std::string GetUpzipField(const UpgradePaths& paths, const char* name);
// True when upzipinfo.xml loads (it is not created here).
bool UpzipInfoLoads(const UpgradePaths& paths);

// Makes syscfg.xml with the default text when it is missing; answers param/baseline (1 when
// absent or unreadable).
int LoadSysCfg(const UpgradePaths& paths);
// param/debug of syscfg.xml; -1 when the file does not load or has no param.
int LocalDebugFlag(const UpgradePaths& paths);

// The upgrade service's addresses, settings of syscfg.xml outside param like the configuration
// host: <lmr><upgradesrv><host>H[:P]</host><installer>URL</installer></upgradesrv></lmr>.
// infoUrl is "http://" + host + "/requpgradeinfo.php" (host may carry its own "https://");
// installerUrl is the installer element, or host + "/download/LMRSetup.exe". Empty without a host.
struct UpgradeAddresses {
    std::string infoUrl;
    std::string installerUrl;
    std::string caFile;  // <upgradesrv><cafile>: a CA bundle to trust for an https host
};
UpgradeAddresses ReadUpgradeAddresses(const UpgradePaths& paths);

// Versions compare as numbers part by part ("1.10" is newer than "1.9"); a part that is not a
// number compares as text; missing parts count as 0. <0, 0 or >0 as strcmp.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace upgrade

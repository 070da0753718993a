// The upgrade service: GET /requpgradeinfo.php?baseline=N answers "-1" or the packages above the
// baseline as <upgrade><info id url ver md5 udesc addtime subver/>...</upgrade>; the packages are
// served at /upgrade/<file name> and the full installer at /download/LMRSetup.exe with its MD5
// at /download/LMRSetup.exe.md5. Tests add
// the packages (archives they build) and set faults: a wrong md5 in the reply, a raw reply text,
// failing downloads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace services {

class Server;

struct UpgradePackage {
    std::string fileName;  // served at /upgrade/<fileName>
    std::string bytes;
    std::string ver;
    int subver = 1;
    int baseline = 1;  // offered to clients whose baseline is at most this
    std::string udesc;
    int addtime = 0;
    std::string md5;  // empty: the bytes' own MD5
};

void InstallUpgradeService(Server& server);

// An archive as the upgrader takes it, made in memory: entries with their Unix mode bits, as a
// Unix-made archive stores them. Empty when it cannot be made.
struct ZipMember {
    std::string name;
    std::string bytes;
    unsigned mode = 0644;
};
std::string ZipBytes(const std::vector<ZipMember>& members);

// The demo data's package (version 1.1 over the shipped 0): a new file whatsnew.txt and its
// entry in the package's file list, which a program folder takes without harm.
UpgradePackage DemoUpgradePackage();

void AddUpgradePackage(Server& server, const UpgradePackage& package);
void ClearUpgradePackages(Server& server);
// Packages are published under `baseUrl` ("https://127.0.0.1:P" of a TLS front); empty: the
// server's own address.
void SetUpgradePublicUrl(Server& server, const std::string& baseUrl);
// Answered in place of the reply the packages make (for "-1", garbage, a debug gate ...).
void SetUpgradeReply(Server& server, std::optional<std::string> reply);
// The installer and the MD5 published beside it at /download/LMRSetup.exe.md5 (empty: its own).
void SetUpgradeInstaller(Server& server, const std::string& bytes, const std::string& md5 = {});
// Whether "/download/LMRSetup.exe.md5" is served (it is unless switched off; 404 otherwise).
void PublishUpgradeInstallerMd5(Server& server, bool published);
// The next `count` package or installer downloads answer 503.
void FailUpgradeDownloads(Server& server, int count);
// How often a path was asked ("/requpgradeinfo.php", "/upgrade/<name>", "/download/LMRSetup.exe"),
// and the baseline of the last information request. Names without a package count together
// under "/upgrade/".
int UpgradeRequestCount(Server& server, const std::string& path);
int LastUpgradeBaseline(Server& server);

}  // namespace services

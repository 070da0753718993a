// Unpacking one package into upgrade/download with corekit's safe extraction.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace upgrade {

// Relative path ('/' form) of every file an unpack produced -> its insertion number; byte order
// of the keys is the replacement order.
using UnpackedFiles = std::map<std::string, int>;

enum class UnpackResult { Complete, Failed, Cancelled, Refused };

// Extracts every entry of the archive below folder. Each file entry (not only names with a dot:
// Linux executables have none) is added to `files`. An entry that would leave the folder refuses
// the whole package before anything of it is extracted. progress gets i*100/count per entry and
// 100 at the end.
UnpackResult UnpackPackage(const std::string& nativeZip, const std::string& nativeFolder, UnpackedFiles& files,
                           const std::atomic<bool>* cancel = nullptr,
                           const std::function<void(int)>& progress = {});

}  // namespace upgrade

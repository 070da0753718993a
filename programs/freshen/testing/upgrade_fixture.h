// Shared by the upgrade tests: a temporary program folder with installed files, snapshots of its
// bytes and modes, and packages made on the fly.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "programs/freshen/upgrade_paths.h"

namespace upgrade::testing {

namespace fs = std::filesystem;

inline void WriteFile(const std::string& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// relative path -> mode in octal and the bytes, for every file outside upgrade/ and the fake
// client's own files.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot TakeSnapshot(const std::string& folder) {
    Snapshot out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), folder).string();
        if (rel.rfind("upgrade/", 0) == 0 || rel.rfind("LMR", 0) == 0) continue;
        std::ostringstream mode;
        mode << std::oct << (static_cast<unsigned>(entry.status().permissions()) & 0777);
        out[rel] = mode.str() + ":" + ReadFile(entry.path().string());
    }
    return out;
}

struct ZipEntry {
    std::string name;
    std::string bytes;
    unsigned mode = 0644;  // Unix bits, stored as a Unix-made archive stores them
};
inline bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), 0);
    if (!zip) return false;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info {};
        info.external_fa = static_cast<uLong>(e.mode | (e.name.back() == '/' ? 040000 : 0100000)) << 16;
        // version made by: Unix (3) in the high byte
        if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                    0, 3 << 8 | 20, 0, 0) != ZIP_OK) {
            zipClose(zip, nullptr);
            return false;
        }
        zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

// Waits for a condition that a separate process brings about; only a failing test waits long.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program folder with an installation: an old library, a nested plug-in, an executable
// without an extension (mode 0755) and a read-only data file.
class InstalledFolder {
public:
    // `nativeName`: a program folder of that name inside the temporary folder.
    explicit InstalledFolder(const std::string& nativeName = {})
        : paths_(UpgradePaths::For(nativeName.empty() ? temp_.Path() : temp_.Path() + "/" + nativeName)) {
        WriteFile(paths_.program + "a.dll", "old a");
        WriteFile(paths_.program + "plugin/b.so", "old b");
        WriteFile(paths_.program + "tool", "#!old tool", fs::perms(0755));
        WriteFile(paths_.program + "skins/ro.xml", "<old/>", fs::perms(0444));
        MakeUpgradeFolders(paths_, true);
    }
    // The unpacked new files in upgrade/download: three replacements and a file new to the
    // installation.
    void StageNewFiles() {
        WriteFile(paths_.download + "a.dll", "new a");
        WriteFile(paths_.download + "plugin/b.so", "new b, longer");
        WriteFile(paths_.download + "tool", "#!new tool", fs::perms(0755));
        WriteFile(paths_.download + "zz_new.txt", "brand new");
    }
    const UpgradePaths& Paths() const { return paths_; }
    std::string Folder() const { return temp_.Path(); }

private:
    platform::testing::ScopedTempFolder temp_;
    UpgradePaths paths_;
};

}  // namespace upgrade::testing

// Test fixture parts: a temporary folder removed afterwards, and one that serves as the
// program folder (the override also reaches child processes) for the test's duration.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"

namespace platform::testing {

class ScopedTempFolder {
public:
    ScopedTempFolder() {
        char pattern[] = "/tmp/suite-test-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~ScopedTempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // Native path without a trailing '/'; empty when the folder could not be made.
    const std::string& Path() const { return path_; }
    // The folder, or `cp936Relative` inside it, named as the suite names files: code page 936.
    std::string SuitePath(const std::string& cp936Relative = {}) const {
        const std::string folder = platform::FromNativePath(path_);
        return cp936Relative.empty() ? folder : folder + "/" + cp936Relative;
    }

private:
    std::string path_;
};

class ScopedProgramFolder : public ScopedTempFolder {
public:
    ScopedProgramFolder() { platform::SetProgramFolderOverride(Path()); }
    ~ScopedProgramFolder() { platform::SetProgramFolderOverride(""); }
};

// Names as the suite holds them (code page 936) that a path conversion must get right: Chinese,
// a character whose trail byte is '\\' (0x5C), and a character GBK lacks (carried as GB18030).
inline std::vector<std::string> HardSuiteNames() { return {"报价单", "誠意", "表情😀"}; }

// Writes `bytes` to a file the suite names `cp936Path`, making its folders; the test's own
// look at the file system, through the platform's one path conversion.
inline bool WriteSuiteFile(const std::string& cp936Path, const std::string& bytes) {
    const std::filesystem::path native = platform::ToNativePath(cp936Path.c_str());
    std::error_code ignored;
    std::filesystem::create_directories(native.parent_path(), ignored);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// True when a file the suite names `cp936Path` exists.
inline bool SuiteFileExists(const std::string& cp936Path) {
    std::error_code ignored;
    return std::filesystem::exists(platform::ToNativePath(cp936Path.c_str()), ignored);
}

}  // namespace platform::testing

// Test fixture parts: a temporary folder removed afterwards, and one that serves as the
// program folder (the override also reaches child processes) for the test's duration.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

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

private:
    std::string path_;
};

class ScopedProgramFolder : public ScopedTempFolder {
public:
    ScopedProgramFolder() { platform::SetProgramFolderOverride(Path()); }
    ~ScopedProgramFolder() { platform::SetProgramFolderOverride(""); }
};

}  // namespace platform::testing

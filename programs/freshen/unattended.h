// freshen without a person, for the unattended demo run: mode 0 with every window a person would
// see saved as a PNG, answered as a person who wants the upgrade. The checking window
// (freshen_check.png), the prompt with the offered descriptions (freshen_prompt.png, 立即更新),
// the progress dialog once the packages are downloaded (freshen_downloaded.png, 立即更新) and once
// the files are replaced (freshen_updated.png, 稍后重启): the run ends without starting the client.
#pragma once

#include <string>

#include "programs/freshen/upgrade_engine.h"

namespace upgrade {

class UnattendedRun {
public:
    explicit UnattendedRun(std::string shotsDir) : shotsDir_(std::move(shotsDir)) {}

    // The hooks that stand for the person: the checking window's picture, the prompt, the outcome.
    void Attach(EngineHooks& hooks);
    // Drives a started engine to its end. 0 when the upgrade completed and every window was saved.
    int Drive(CDlgMain& engine);

private:
    bool Save(HWND window, const char* name);

    std::string shotsDir_;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace upgrade

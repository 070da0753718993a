// LMRMgr: warden, the watchdog of hung clients and the screenshot tool, beside LMR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "programs/warden/manager_app.h"
#include "veneer/skin_misses.h"

int main(int argc, char** argv) {
    warden::WardenOptions options;
    if (const char* shots = std::getenv("LMR_SCREENSHOTS")) options.shotsDir = shots;
    // The unattended client has hands on the display (./run.sh): it opens the tool itself.
    options.clientOpensTool = std::getenv("LMR_SHOT_INPUT") != nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
            options.shotsDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: LMRMgr [--screenshots DIR]   (LMR_SCREENSHOTS in the environment)\n");
            return 2;
        }
    }
    int code = 0;
    const std::string shots = options.shotsDir;
    {
        warden::TManagerApp app(std::move(options));
        app.InitInstance();
        if (app.AnotherInstance()) std::fprintf(stderr, "LMRMgr: another instance is running\n");
        code = app.ExitInstance();
    }
    // Its overlay's pictures count as the client's do in the unattended run.
    if (!shots.empty() && !veneer::ReportMissedSkinPictures(shots, "LMRMgr") && code == 0) code = 1;
    return code;
}

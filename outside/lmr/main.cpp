// LMR: the main program. kickoff starts it with "boot_type=%d;startupprocess=%d".
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "outside/lmr/end_notes.h"
#include "outside/lmr/host.h"
#include "outside/lmr/probe.h"
#include "platform/afx/winapp.h"
#include "veneer/draw.h"
#include "veneer/skin_misses.h"
#include "veneer/veneer_app.h"

int main(int argc, char** argv) {
    // From here every end leaves a line on stderr that says why.
    lmr::WatchProgramEnds();
    std::vector<std::string> args(argv + 1, argv + argc);
    lmr::Options options;
    std::string error;
    if (!lmr::ParseOptions(args, [](const char* name) { return std::getenv(name); }, &options, &error)) {
        std::fprintf(stderr,
                     "LMR: %s\nusage: LMR [boot_type=N;startupprocess=N] [--account NAME] [--screenshots DIR]\n"
                     "       (LMR_ACCOUNT, LMR_PASSWORD and LMR_SCREENSHOTS in the environment)\n",
                     error.c_str());
        lmr::SetEndReason("its arguments are not understood");
        lmr::SayEnd(2);
        return 2;
    }
    // Read once: the programs the client starts (browser, plug-ins' helpers) must not inherit it.
    ::unsetenv("LMR_PASSWORD");
    // The libraries' start-up, as loading them runs it on Windows: corekit's runtime on this
    // thread (the UI thread), then the drawing library.
    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) {
        lmr::SetEndReason("its libraries could not start (no display?)");
        lmr::SayEnd(1);
        return 1;
    }
    VnrInitialize(0);
    int code = 1;
    const std::string screenshots = options.screenshotDir;
    {
        // Only for a test that drives the program on a display and reads back its windows.
        const std::unique_ptr<lmr::Probe> probe = lmr::Probe::StartFromEnvironment();
        lmr::Host host(std::move(options));
        if (host.Start()) code = host.Run();
        else lmr::SetEndReason("its start failed");
        host.Shutdown();
    }
    // The unattended run fails when any window it opened asked for a picture the skin lacks.
    if (!screenshots.empty() && !veneer::ReportMissedSkinPictures(screenshots, "LMR") && code == 0) {
        code = 1;
        lmr::SetEndReason("a window asked for a picture the skin lacks");
    }
    // The plug-ins' own start-up is undone before the libraries' beneath them.
    FrmUnloadModules();
    VnrUninitialize();
    platform::ui::StopModuleApps(veneer::LibraryInstance());
    lmr::SayEnd(code);
    return code;
}

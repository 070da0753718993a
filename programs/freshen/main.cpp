// freshen: brings the installed client up to date (silence=0 interactive, 1 quiet, 2 the full
// installer; any other value does nothing until ended).
#include <cstdio>

#include "platform/afx/winapp.h"
#include "platform/ui/pump.h"
#include "programs/freshen/command_line.h"
#include "programs/freshen/upgrade_engine.h"

int main(int argc, char** argv) {
    const int mode = upgrade::NumberAfter(upgrade::JoinArguments(argc, argv), "silence=");
    std::printf("freshen: mode %d\n", mode);
    upgrade::EngineHooks hooks;
    bool ended = false;
    hooks.ended = [&] { ended = true; };
    upgrade::CDlgMain engine(mode, upgrade::UpgradePaths::For(), hooks);
    if (!engine.Start()) return 1;
    MSG msg;
    while (!ended && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

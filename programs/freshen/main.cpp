// freshen: brings the installed client up to date (silence=0 interactive, 1 quiet, 2 the full
// installer; any other value does nothing until ended). With LMR_SCREENSHOTS set, as for LMR and
// LMRMgr, mode 0 runs unattended: its windows are saved there and answered (unattended.h).
#include <cstdlib>
#include <optional>

#include "platform/afx/winapp.h"
#include "platform/ui/pump.h"
#include "programs/freshen/command_line.h"
#include "programs/freshen/unattended.h"
#include "programs/freshen/upgrade_engine.h"

int main(int argc, char** argv) {
    const int mode = upgrade::NumberAfter(upgrade::JoinArguments(argc, argv), "silence=");
    upgrade::EngineHooks hooks;
    const char* shots = std::getenv("LMR_SCREENSHOTS");
    std::optional<upgrade::UnattendedRun> unattended;
    if (mode == 0 && shots && *shots) unattended.emplace(shots);
    bool ended = false;
    if (unattended) unattended->Attach(hooks);
    else hooks.ended = [&] { ended = true; };
    upgrade::CDlgMain engine(mode, upgrade::UpgradePaths::For(), hooks);
    if (!engine.Start()) return 1;
    if (unattended) return unattended->Drive(engine);
    MSG msg;
    while (!ended && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The windows' dialog keys (Tab, Enter, Esc, access keys) before the message goes out:
        // the progress dialog is modeless, and without them its buttons took no key.
        if (AfxPreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// The friend list's windows with a default group of 5,000 friends, signed in on an in-process
// IM server (the account and its friends are made here), headless: the first load and display,
// one status change (re-sort, layout, repaint) and one scroll step, each with its repaint.
// Goals: first load and display under 300 ms, one status change under 5 ms, one scroll step
// under 2 ms.
// Beside each wall figure the UI thread's processor time, which a busy machine does not inflate.
// Run by hand on an optimised build: bench/palbook_list_window_bench [friends]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/wirelink/client.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/templates.h"
#include "platform/base/clock.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/veneer_app.h"

namespace {

using bench::Clock;
using bench::Ms;

// Counts only the calling thread, so the in-process server's threads stay out of the figure; a
// difference is meaningful only between two calls on the same thread. For example, 1 s and 500,000
// ns give 1000.5 ms.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class THost : public veneer::TDialog {
public:
    THost() : veneer::TDialog(9390, nullptr) {}
};

}  // namespace

// The three measurements share one set of windows and run in order: the load fills the list that
// the status changes pick from, and scrolling then works on the re-sorted list. A missed goal only
// shows in the printed verdict; the exit code is 1 when the server, the login or the list fails.
int main(int argc, char** argv) {
    const int friends = argc > 1 ? std::atoi(argv[1]) : 5000;
    platform::ui::UseHeadlessDisplay();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::InstallClock(clock);
    Initialize(0);
    VnrInitialize(0);
    palbook::listwnd::RegisterListTemplates(nullptr);
    platform::ui::DialogTemplate window;
    window.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    window.cx = 200;
    window.cy = 326;
    platform::ui::RegisterDialogTemplate(9390, window, nullptr);

    services::Server server{services::ServerOptions()};
    if (!server.Start()) return 1;
    improto::UserRecord self;
    self.name = "bench";
    const int owner = server.Im().AddAccount("bench", "bench-pw", self);
    std::vector<improto::UserRecord> records(static_cast<size_t>(friends));
    for (int i = 0; i < friends; ++i) {
        records[i].name = "friend" + std::to_string(i);
        records[i].company = "company " + std::to_string(i);
    }
    // The friendships are made before the login below, so the account signs in with its full list.
    for (int id : server.Im().Store().AddUsers(records)) server.Im().MakeFriends(owner, id);
    const std::string data = (std::filesystem::temp_directory_path() / "palbook_list_window_bench").string();
    wirelink::detail::ProcessClient().SetDataRoot(data);
    if (TNW_Login("127.0.0.1", server.ImPort(), "bench", "bench-pw") != TNW_LOGIN_OK) return 1;

    double load = 0, change = 0, step = 0, loadCpu = 0, changeCpu = 0, stepCpu = 0;
    size_t shown = 0;
    {
        THost host;
        tagTDLG_TYPE type;
        host.SetType(&type);
        host.Create(9390, nullptr);
        host.MoveWindow(100, 100, 300, 530, TRUE);
        host.ShowWindow(SW_SHOW);
        palbook::listwnd::TFriendPanel panel;
        panel.CreatePanel(RECT{0, 50, 230, 430}, &host, 2);
        panel.SetPanelPos(1, 111, 298, 379);
        // Messages left over from creating and sizing the windows are handled here, outside the
        // timed part.
        platform::ui::PumpPending();
        auto* container = panel.Container();
        auto* list = container ? container->List() : nullptr;
        if (!list) return 1;

        // Moves the virtual clock to the deferred load's due time, so the figure holds the load's
        // work and not its delay.
        clock->Advance(palbook::listwnd::kDeferredLoadMs);
        auto start = Clock::now();
        // The wait below gives up after 60,000 ms of real time, which then shows as a missed goal
        // and not as a hang.
        double cpu = CpuMs();
        while (list->Displayed().empty() && Ms(Clock::now() - start) < 60000) platform::ui::PumpPending();
        container->SendMessage(palbook::listwnd::WM_FRD_REBUILT, 0, 0);
        // UpdateWindow paints at once instead of leaving the paint to a later pump, so the repaint
        // falls inside the figure.
        host.UpdateWindow();
        container->UpdateWindow();
        list->UpdateWindow();
        load = Ms(Clock::now() - start);
        loadCpu = CpuMs() - cpu;
        // What follows the display (the remark-name queries, the panel's notes) is not timed.
        for (int i = 0; i < 4; ++i) platform::ui::PumpPending();
        shown = list->Displayed().size();

        constexpr int kChanges = 100;
        start = Clock::now();
        cpu = CpuMs();
        for (int i = 0; i < kChanges; ++i) {
            // The row is looked up anew each time because a status change may reorder the list.
            // Stepping by 37 spreads the changes: with 5,000 rows, i = 99 picks row 3663 and no
            // row position repeats.
            const int id = palbook::listwnd::TDlgFrdList::FriendIdOf(list->Displayed()[(i * 37) % shown]);
            // Odd turns send 4, even ones i % 3, so the values run 0, 4, 2, 4, 1, 4 and
            // consecutive changes differ.
            list->SendMessage(palbook::listwnd::WM_FRD_STATUS, static_cast<WPARAM>(id), i % 2 ? 4 : i % 3);
            list->UpdateWindow();
        }
        // A mean over all changes, so a single slow one is averaged out.
        change = Ms(Clock::now() - start) / kChanges;
        changeCpu = (CpuMs() - cpu) / kChanges;

        constexpr int kSteps = 500;
        start = Clock::now();
        cpu = CpuMs();
        for (int i = 0; i < kSteps; ++i) {
            clock->Advance(200);
            // Down and up alternate, so the position stays near its start and 500 steps never run
            // into the end of a long list.
            container->SendMessage(WM_VSCROLL, MAKEWPARAM(i % 2 ? SB_LINEUP : SB_LINEDOWN, 0), 0);
            container->UpdateWindow();
            list->UpdateWindow();
        }
        step = Ms(Clock::now() - start) / kSteps;
        stepCpu = (CpuMs() - cpu) / kSteps;
        // The panel goes before the host window it was created on.
        panel.DestroyPanel();
        host.DestroyWindow();
    }
    TNW_Logout();
    platform::ui::PumpPending();
    server.Stop();
    VnrUninitialize();
    Uninitialize();
    platform::InstallClock(nullptr);
    // With an error code passed, remove_all reports a failure there instead of throwing, so the
    // figures are still printed.
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);

    std::printf("friends %d (rows shown %zu)\n", friends, shown);
    std::printf("first load and display  %8.3f ms (processor %8.3f ms)   goal < 300 ms: %s\n", load, loadCpu, bench::Verdict(load < 300));
    std::printf("status change           %8.4f ms (processor %8.4f ms)   goal < 5 ms: %s\n", change, changeCpu, bench::Verdict(change < 5));
    std::printf("scroll step             %8.5f ms (processor %8.5f ms)   goal < 2 ms: %s\n", step, stepCpu, bench::Verdict(step < 2));
    return 0;
}

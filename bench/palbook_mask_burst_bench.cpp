// The buddy list's main window in a burst of friends' status answers: 5,000 type-17 texts
// handed to its network callback at once (as wirelink's thread would), then routed by the UI
// thread to the friend list. Goal: all of them in under 0.5 s, and no UI-thread handler
// (one message dispatched, as the pump here times each) longer than 16 ms.
// Run by hand on an optimised build: bench/palbook_mask_burst_bench [friends]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "interfaces/wirelink/im.h"
#include "palbook/mask_status.h"
#include "palbook/plugin.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Ms;

// Counts what reaches the list.
class CountingPanel : public palbook::TFriendPanel {
public:
    bool PostToList(UINT message, WPARAM, LPARAM) override {
        if (message == palbook::WM_FRD_STATUS) ++routed;
        return true;
    }
    int routed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int friends = argc > 1 ? std::atoi(argv[1]) : 5000;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);
    palbook::TDlgZOVA::RegisterTemplate(nullptr);
    _HPLUGIN handle;
    auto panel = std::make_unique<CountingPanel>();
    CountingPanel* counter = panel.get();
    auto plugin = std::make_unique<palbook::TPalbookPlugin>(&handle, std::move(panel));
    platform::ui::PumpPending();

    const auto start = Clock::now();
    const double cpuStart = bench::CpuMs();
    for (int i = 0; i < friends; ++i) {
        wirelink::tpacket packet;
        packet.setint("senderid", 100000 + i);
        packet.setint("time", 1700000000);
        packet.set("content", palbook::MaskStatusCommand(palbook::kMaskAnswer, i % 3));
        palbook::TDlgZOVA::NetEventProc(TNW_EVENT_CHAT, &packet, &plugin->MainWindow());
    }
    const auto handedOver = Clock::now();
    // The UI thread's pump, each dispatch timed: a handler is one message, from its dispatch to
    // its return.
    double longest = 0, longestCpu = 0;
    UINT longestKind = 0;
    int handlers = 0;
    while (counter->routed < friends && Ms(start) < 30000) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        const auto t = Clock::now();
        const double cpu = bench::CpuMs();
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        const double spent = Ms(t);
        longestCpu = std::max(longestCpu, bench::CpuMs() - cpu);
        if (spent > longest) {
            longest = spent;
            longestKind = msg.message;
        }
        ++handlers;
    }
    const double all = Ms(start);
    const double allCpu = bench::CpuMs() - cpuStart;

    std::printf("friends %d, routed %d by %d handlers\n", friends, counter->routed, handlers);
    std::printf("callback burst %.1f ms; all routed after %.1f ms (goal < 500 ms: %s; processor time %.1f ms)\n",
                Ms(handedOver - start), all, bench::Verdict(all < 500 && counter->routed == friends), allCpu);
    std::printf("longest UI-thread handler %.3f ms, message 0x%X (goal < 16 ms: %s; the longest in processor time "
                "%.3f ms)\n",
                longest, longestKind, bench::Verdict(longest < 16), longestCpu);
    const bool whole = counter->routed == friends;
    plugin.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    Uninitialize();
    return whole ? 0 : 1;
}

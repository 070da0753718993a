// The buddy list's main window in a burst of friends' status answers: 5,000 type-17 texts
// handed to its network callback at once (as wirelink's thread would), then routed by the UI
// thread to the friend list. Goal: all of them in under 0.5 s, and no UI-thread handler
// (one text) longer than 16 ms.
// Run by hand on an optimised build: bench/palbook_mask_burst_bench [friends]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corekit/runtime.h"
#include "interfaces/wirelink/im.h"
#include "palbook/mask_status.h"
#include "palbook/plugin.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts what reaches the list and the longest gap between two arrivals (one handler each).
class CountingPanel : public palbook::TFriendPanel {
public:
    bool PostToList(UINT message, WPARAM, LPARAM) override {
        if (message != palbook::WM_FRD_STATUS) return true;
        const auto now = Clock::now();
        if (routed > 0) longest = std::max(longest, now - last);
        last = now;
        ++routed;
        return true;
    }
    int routed = 0;
    Clock::time_point last;
    Clock::duration longest{};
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
    for (int i = 0; i < friends; ++i) {
        wirelink::tpacket packet;
        packet.setint("senderid", 100000 + i);
        packet.setint("time", 1700000000);
        packet.set("content", palbook::MaskStatusCommand(palbook::kMaskAnswer, i % 3));
        palbook::TDlgZOVA::NetEventProc(TNW_EVENT_CHAT, &packet, &plugin->MainWindow());
    }
    const auto handedOver = Clock::now();
    platform::ui::PumpUntil([&] { return counter->routed >= friends; }, 30000);
    const auto done = Clock::now();

    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("friends %d, routed %d\n", friends, counter->routed);
    std::printf("callback burst %.1f ms; all routed after %.1f ms (goal < 500 ms)\n", ms(handedOver - start),
                ms(done - start));
    std::printf("longest UI-thread handler %.3f ms (goal < 16 ms)\n", ms(counter->longest));
    const bool all = counter->routed == friends;
    plugin.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    Uninitialize();
    return all ? 0 : 1;
}

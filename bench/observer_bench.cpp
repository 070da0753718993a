// Notifications per second from one worker thread to observers on the delivery thread.
// Built by the test command, run by hand: build/release/bench/observer_bench [count]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "corekit/corekit.h"
#include "platform/ui/pump.h"

namespace {

class Counter : public corekit::TObject {
public:
    int OnMessage(UINT, WPARAM, LPARAM, void*) override {
        ++received;
        return 0;
    }
    long received = 0;
};

double Run(int observers, long count) {
    corekit::TObject sender;
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < observers; ++i) {
        counters.push_back(std::make_unique<Counter>());
        sender.Advise(counters.back().get());
    }
    platform::ui::PumpPending();

    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (long i = 0; i < count; ++i) sender.PostMsg(1025, static_cast<WPARAM>(i), 0);
    });
    Counter& last = *counters.back();
    platform::ui::PumpUntil([&] { return last.received == count; }, 600000);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worker.join();
    for (auto& c : counters) sender.Unadvise(c.get());
    return count / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    long count = argc > 1 ? std::atol(argv[1]) : 2000000;
    Initialize(0);
    Run(1, count / 10);  // warm-up
    for (int observers : {1, 10}) {
        double rate = Run(observers, count);
        std::printf("%d observer%s: %.0f notifications/s (%.0f OnMessage calls/s)\n", observers,
                    observers == 1 ? "" : "s", rate, rate * observers);
    }
    Uninitialize();
    return 0;
}

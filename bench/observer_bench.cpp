// Notifications per second from one worker thread to observers on the delivery thread, with
// the context switches the run took. Goals, run on three cores (taskset -c 0-2): >= 1.5 M/s
// to one observer and >= 1.0 M/s to ten.
// Built by the test command, run by hand: taskset -c 0-2 build/release/bench/observer_bench [count]
#include <sys/resource.h>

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

long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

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
        const long switches = ContextSwitches();
        double rate = Run(observers, count);
        const double goal = observers == 1 ? 1.5e6 : 1.0e6;
        std::printf("%d observer%s: %.0f notifications/s (%.0f OnMessage calls/s), %ld context switches; "
                    "goal >= %.1f M/s on 3 cores: %s\n",
                    observers, observers == 1 ? "" : "s", rate, rate * observers, ContextSwitches() - switches,
                    goal / 1e6, rate >= goal ? "met" : "MISSED");
    }
    Uninitialize();
    return 0;
}

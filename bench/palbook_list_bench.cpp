// The friend list's rules with a default group of 5,000 friends: the first load (rows, sort and
// counts), one status change with its re-sort, and one scroll step. Only the model's share is
// measured here; drawing is the windows'. Goals: first load under 300 ms, one status change under
// 5 ms, one scroll step under 2 ms.
// Run by hand on an optimised build: bench/palbook_list_bench [friends]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/timing.h"
#include "palbook/list/friend_list_model.h"
#include "palbook/list/scroll_model.h"

namespace {

using bench::Clock;
using bench::Ms;

}  // namespace

int main(int argc, char** argv) {
    const int friends = argc > 1 ? std::atoi(argv[1]) : 5000;
    palbook::list::FriendListModel model;

    auto start = Clock::now();
    for (int id = 1; id <= friends; ++id) model.AddFriend(100000 + id);
    model.Rebuild();
    const double load = Ms(Clock::now() - start);

    constexpr int kChanges = 200;
    start = Clock::now();
    for (int i = 0; i < kChanges; ++i) {
        model.SetStatus(100000 + 1 + (i * 37) % friends, i % 2 ? 4 : i % 3);
        model.Rebuild();
    }
    const double change = Ms(Clock::now() - start) / kChanges;

    palbook::list::ScrollState scroll;
    scroll.SetRange(friends * palbook::list::kFriendRowHeight, 400);
    constexpr int kSteps = 10000;
    start = Clock::now();
    for (int i = 0; i < kSteps; ++i) scroll.OnScroll(i % 2 ? palbook::list::kLineUp : palbook::list::kLineDown, 0,
                                                     static_cast<uint64_t>(i) * 200);
    const double step = Ms(Clock::now() - start) / kSteps;

    std::printf("friends %d (online %d)\n", model.Total(), model.Online());
    std::printf("first load     %8.3f ms   goal < 300 ms\n", load);
    std::printf("status change  %8.4f ms   goal < 5 ms\n", change);
    std::printf("scroll step    %8.5f ms   goal < 2 ms\n", step);
    return 0;
}

// The friend list's rules with a default group of 5,000 friends: the first load (rows, sort and
// counts), one status change with its re-sort, and one scroll step. Only the model's share is
// measured here: for a scroll step, the move and the rows it brings into view read from the
// model, as the list's paint reads them; drawing is the windows' (palbook_list_window_bench
// times the whole step with its repaint). Goals: first load under 300 ms, one status change under
// 5 ms, one scroll step under 2 ms.
// Run by hand on an optimised build: bench/palbook_list_bench [friends]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "palbook/list/friend_list_model.h"
#include "palbook/list/scroll_model.h"

namespace {

using bench::Span;
using bench::Verdict;

}  // namespace

int main(int argc, char** argv) {
    const int friends = argc > 1 ? std::atoi(argv[1]) : 5000;
    palbook::list::FriendListModel model;

    Span span;
    for (int id = 1; id <= friends; ++id) model.AddFriend(100000 + id);
    model.Rebuild();
    const double load = span.WallMs();
    const std::string loadCpu = span.Text();

    constexpr int kChanges = 200;
    span.Restart();
    for (int i = 0; i < kChanges; ++i) {
        model.SetStatus(100000 + 1 + (i * 37) % friends, i % 2 ? 4 : i % 3);
        model.Rebuild();
    }
    const double change = span.WallMs() / kChanges;
    const std::string changeCpu = span.Text(kChanges);

    // Steps go down through the whole list and back, each one a line as the arrow of the bar
    // moves it, 200 ms apart (no throttling), with the rows then in view read from the model.
    constexpr int kPage = 400;
    const std::vector<int> order = model.Rebuild();
    palbook::list::ScrollState scroll;
    scroll.SetRange(friends * palbook::list::kFriendRowHeight, kPage);
    const int steps = 2 * (scroll.MaxPosition() / palbook::list::kScrollStep + 1);
    long long seen = 0;
    span.Restart();
    for (int i = 0; i < steps; ++i) {
        scroll.OnScroll(i < steps / 2 ? palbook::list::kLineDown : palbook::list::kLineUp, 0,
                        static_cast<uint64_t>(i + 1) * 200);
        const int top = scroll.Applied() / palbook::list::kFriendRowHeight;
        const int bottom = std::min<int>((scroll.Applied() + kPage) / palbook::list::kFriendRowHeight + 1,
                                         static_cast<int>(order.size()));
        for (int row = top; row < bottom; ++row)
            if (const palbook::list::FriendRow* found = model.Find(order[row])) seen += found->status + found->alpha;
    }
    const double step = span.WallMs() / steps;
    const std::string stepCpu = span.Text(steps);

    std::printf("friends %d (online %d)\n", model.Total(), model.Online());
    std::printf("first load     %8.3f ms   goal < 300 ms: %s (%s)\n", load, Verdict(load < 300), loadCpu.c_str());
    std::printf("status change  %8.4f ms   goal < 5 ms: %s (%s)\n", change, Verdict(change < 5), changeCpu.c_str());
    std::printf("scroll step    %8.5f ms   goal < 2 ms: %s (%s; %d steps of %d px, model's share only) [%lld]\n",
                step, Verdict(step < 2), stepCpu.c_str(), steps, palbook::list::kScrollStep, seen);
    return 0;
}

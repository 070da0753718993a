// The address book opened headless: 100 top-level friend groups of 50 sub-groups each and 1,000
// custom groups in the group cache; the time from showplugin until the window is painted.
// Run by hand: build/<tree>/bench/rolodex_open_bench [runs]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/runtime.h"
#include "letterbox/addr_group_cache.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "rolodex/plugin.h"
#include "veneer/draw.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread's processor time: on a busy machine the wall figure includes waiting for a
// processor, this does not.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Both parts become milliseconds: 1 s and 500,000,000 ns give 1000 + 500 = 1500.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kTop = 100, kSub = 50, kCached = 1000, kUser = 7;

// Answers from arithmetic instead of stored data. Group 0 holds 1 to 100, and each of those holds
// 50 ids from 1000 + group * 50: group 1 has 1050 to 1099, group 100 has 6000 to 6049. The ranges
// do not overlap, and ids above 100 give an empty set, which ends the tree at its second level.
letterbox::AddrBookIm BigTree() {
    letterbox::AddrBookIm im;
    im.friendsInGroup = [](int group) {
        std::set<int> ids;
        if (group == 0)
            for (int i = 1; i <= kTop; ++i) ids.insert(i);
        else if (group <= kTop)
            for (int j = 0; j < kSub; ++j) ids.insert(1000 + group * kSub + j);
        return ids;
    };
    im.groupName = [](int id) { return (id <= kTop ? "部门 " : "小组#") + std::to_string(id); };
    im.classId = [](int id) { return 100000 + id; };
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number makes atoi return 0, which becomes 1, so the figures below have at
    // least one run to index.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    platform::ui::UseHeadlessDisplay();
    platform::testing::ScopedProgramFolder program;
    ::Initialize(0);
    VnrInitialize(0);
    letterbox::RegisterShownAddrBookTemplates(nullptr);
    {
        // Written and closed in its own block before any client is made, because each run's client
        // reads these groups back.
        letterbox::TAddrGroupCache cache;
        std::list<MAIL_GROUP> groups;
        for (int i = 1; i <= kCached; ++i) {
            MAIL_GROUP g{};
            // Ids 700001 to 701000 stay clear of the tree's group ids (up to 6049) and class ids
            // (up to 106049).
            g.id = 700000 + i;
            letterbox::SetField(g.name, ("自定义组" + std::to_string(i)).c_str());
            groups.push_back(g);
        }
        if (!cache.Open(kUser) || !cache.Save(groups)) {
            std::fprintf(stderr, "the group cache could not be written\n");
            return 1;
        }
        cache.Close();
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RolodexBenchHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    if (!host) return 1;
    letterbox::MailImHooks hooks;
    // The same user number the cache was opened with above.
    hooks.selfId = [] { return kUser; };
    hooks.groupName = [](int) { return std::string(); };

    std::vector<double> times, cpu;
    size_t shownGroups = 0;
    for (int r = 0; r < runs; ++r) {
        // Handle, client and plugin are made anew in each run, so no run reuses the window object
        // of the one before.
        _HPLUGIN handle{};
        auto client = std::make_unique<letterbox::TEmailService>(letterbox::MailRevision::Rolodex(), hooks);
        // Taken before the move below, which hands over ownership but leaves the object at the
        // same address; the waiting loop still needs to ask it for its groups.
        letterbox::TEmailService* c = client.get();
        rolodex::TRolodexPlugin plugin(&handle, "TPlgUserMgr", CWnd::FromHandle(host), std::move(client), BigTree());
        // The cache is read on the client's worker when it is made; the window opens after.
        for (std::list<MAIL_GROUP> g; c->GetGroupList(g), g.size() < static_cast<size_t>(kCached);)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Started after the wait, so loading the cached groups is not part of the figure.
        const auto start = Clock::now();
        const double cpuStart = CpuMs();
        plugin.PluginOnCallPlugin("showplugin", "1", &handle);
        // The handle starts zeroed, so a window here can only have been set since the plugin was
        // given it.
        if (!handle.hWnd) {
            std::fprintf(stderr, "no address book\n");
            return 1;
        }
        ::UpdateWindow(handle.hWnd);
        // Messages posted while opening are handled before the clock is read, so their work counts
        // too.
        platform::ui::PumpPending();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(CpuMs() - cpuStart);
        // Overwritten in each run; the printed count is the last run's.
        shownGroups = plugin.AddrBook().GroupTree().GetCount();
    }
    // The two lists are sorted separately, so the median wall time and the median processor time
    // may come from different runs. With 9 runs the median is index 4.
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = times[times.size() / 2];
    std::printf("address book opened (%d x %d friend groups, %zu cached custom groups shown, painted): median %.1f ms, "
                "best %.1f ms over %d runs (goal < 200 ms: %s)\n",
                kTop, kSub, shownGroups, median, times.front(), runs, median < 200 ? "met" : "MISSED");
    std::printf("address book: the UI thread's processor time, median %.1f ms, best %.1f ms (wall figures on a busy "
                "machine wait for a processor; load %s)\n",
                cpu[cpu.size() / 2], cpu.front(), [] {
                    // Static, because the pointer is returned and printed after the lambda has
                    // ended. The question mark remains if the file cannot be opened.
                    static char line[64] = "?";
                    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(line, sizeof(line), f)) line[0] = 0;
                        std::fclose(f);
                    }
                    int fields = 0;  // the three averages only
                    // Ends the text at the third space: "0.52 0.58 0.59 1/389 4242" prints as
                    // "0.52 0.58 0.59".
                    for (char* c = line; *c; ++c)
                        if (*c == ' ' && ++fields == 3) *c = 0;
                    return line;
                }());
    ::DestroyWindow(host);
    // Shut down in the reverse order of the start, once the host window is gone.
    VnrUninitialize();
    ::Uninitialize();
    return 0;
}

// wirelink_im_bench: 10,000 texts from one client to another through the local IM server
// (end-to-end messages per second and median latency, flooded and one at a time), and signing
// in with a buddy list of 5,000 friends. Goals: >= 20,000 messages/s, median < 1 ms, < 200 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/wirelink/client.h"

namespace {

using bench::Clock;
using bench::Median;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Receiver {
    std::mutex lock;
    std::condition_variable changed;
    int received = 0;
    std::vector<double> latencyUs;

    static int __stdcall OnEvent(int type, void* data, void* user) {
        if (type != TNW_EVENT_CHAT || !data) return 0;
        auto* self = static_cast<Receiver*>(user);
        char content[64];
        if (!static_cast<wirelink::tpacket*>(data)->get("content", content, sizeof(content))) return 0;
        const double us = static_cast<double>(NowNs() - std::strtoll(content, nullptr, 10)) / 1000.0;
        std::lock_guard<std::mutex> guard(self->lock);
        self->latencyUs.push_back(us);
        ++self->received;
        self->changed.notify_all();
        return 0;
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return received >= count; });
    }
};

bool SendText(wirelink::detail::Client& from, int to) {
    improto::Message m(improto::kText);
    m.AddInt("to", to).Add("text", std::to_string(NowNs()));
    return from.Send(m);
}

}  // namespace

int main() {
    const std::string root = (std::filesystem::temp_directory_path() / "wirelink_im_bench").string();
    services::Server server;
    if (!server.Start()) {
        std::fprintf(stderr, "services did not start\n");
        return 1;
    }
    auto& im = server.Im();
    const int a = im.AddAccount("bench-a", "bench-pw-a");
    const int b = im.AddAccount("bench-b", "bench-pw-b");
    im.MakeFriends(a, b);

    wirelink::detail::Client sender, receiver;
    sender.SetDataRoot(root);
    receiver.SetDataRoot(root);
    if (sender.Login("127.0.0.1", server.ImPort(), "bench-a", "bench-pw-a") != TNW_LOGIN_OK ||
        receiver.Login("127.0.0.1", server.ImPort(), "bench-b", "bench-pw-b") != TNW_LOGIN_OK) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    Receiver sink;
    receiver.SetCallback(&Receiver::OnEvent, &sink);

    constexpr int kMessages = 10000;
    // Flooded: every text queued at once, timed until the last one arrived.
    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i) SendText(sender, b);
    if (!sink.WaitFor(kMessages)) {
        std::fprintf(stderr, "texts lost: %d of %d arrived\n", sink.received, kMessages);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double floodMedian;
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        floodMedian = Median(sink.latencyUs);
        sink.latencyUs.clear();
        sink.received = 0;
    }
    std::printf("texts flooded:        %d in %.1f ms = %.0f messages/s end to end (median latency %.0f us; "
                "goal >= 20,000/s: %s)\n",
                kMessages, seconds * 1000, kMessages / seconds, floodMedian, kMessages / seconds >= 20000 ? "met" : "MISSED");

    // A steady stream: at most 32 texts on the way at any time.
    constexpr int kWindow = 32;
    const auto start3 = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        if (i >= kWindow && !sink.WaitFor(i - kWindow + 1)) return 1;
        SendText(sender, b);
    }
    if (!sink.WaitFor(kMessages)) return 1;
    const double seconds3 = std::chrono::duration<double>(Clock::now() - start3).count();
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        const double median = Median(sink.latencyUs);
        std::printf("texts, %d in flight: %d in %.1f ms = %.0f messages/s end to end (median latency %.0f us; "
                    "goals >= 20,000/s and < 1 ms: %s)\n",
                    kWindow, kMessages, seconds3 * 1000, kMessages / seconds3, median,
                    kMessages / seconds3 >= 20000 && median < 1000 ? "met" : "MISSED");
        sink.latencyUs.clear();
        sink.received = 0;
    }

    // One at a time: the latency of a single text on a quiet connection.
    const auto start2 = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        SendText(sender, b);
        if (!sink.WaitFor(i + 1)) return 1;
    }
    const double seconds2 = std::chrono::duration<double>(Clock::now() - start2).count();
    const double oneMedian = Median(sink.latencyUs);
    std::printf("texts one at a time:  %d in %.1f ms = %.0f messages/s (median latency %.0f us; goal < 1 ms: %s)\n",
                kMessages, seconds2 * 1000, kMessages / seconds2, oneMedian, oneMedian < 1000 ? "met" : "MISSED");

    // A buddy list of 5,000 friends.
    constexpr int kFriends = 5000;
    std::vector<improto::UserRecord> users(kFriends);
    for (int i = 0; i < kFriends; ++i) {
        users[i].name = "好友" + std::to_string(i);
        users[i].company = "测试公司" + std::to_string(i);
        users[i].product = "产品";
        users[i].classId = 10;
        users[i].subclassId = 11;
    }
    const int owner = im.AddAccount("bench-big", "bench-pw-big");
    for (int id : im.Store().AddUsers(users)) im.MakeFriends(owner, id);
    std::vector<double> signIns;
    for (int round = 0; round < 5; ++round) {
        wirelink::detail::Client big;
        big.SetDataRoot(root);
        const auto t0 = Clock::now();
        const int result = big.Login("127.0.0.1", server.ImPort(), "bench-big", "bench-pw-big");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (result != TNW_LOGIN_OK || big.Members(big.DefaultGroup()).size() != kFriends) {
            std::fprintf(stderr, "buddy list sign-in failed\n");
            return 1;
        }
        signIns.push_back(ms);
    }
    // The password hash is part of every sign-in; measured alone to show the list's share.
    const auto h0 = Clock::now();
    im.Store().CheckLogin("bench-big", "bench-pw-big");
    const double hashMs = std::chrono::duration<double, std::milli>(Clock::now() - h0).count();
    const double signIn = Median(signIns);
    std::printf("sign-in, %d friends:  median %.1f ms of 5 (of which the password check %.1f ms; goal < 200 ms: %s)\n",
                kFriends, signIn, hashMs, signIn < 200 ? "met" : "MISSED");

    receiver.SetCallback(nullptr, &sink);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}

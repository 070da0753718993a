// wirelink_im_bench: 10,000 texts from one client to another through the local IM server
// (end-to-end messages per second and median latency, flooded and one at a time), and signing
// in with a buddy list of 5,000 friends. Goals: >= 20,000 messages/s, median < 1 ms, < 200 ms.
// Beside it an anchor: a plain TCP relay on loopback that does only what a text needs (the sender
// writes a record as long as the IM text's frame from its own thread: a 4-byte length, the send
// time, padding; one relay thread reads and writes on what one read brought; the receiver's thread
// reads, splits the records by their lengths and wakes the waiting thread). It shares no code
// with the IM protocol: its frame coding is the least a text needs. Goal: one at a
// time and 32 in flight each at least 0.9 of the relay's texts per second (the median of the
// ratios of pairs of rounds, one of each; which side runs first alternates from pair to pair).
// Processor time of the whole process is printed beside.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/wirelink/client.h"
#include "platform/net/posix_io.h"

namespace {

using bench::Clock;
using bench::Median;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Receiver {
    std::mutex lock;
    std::condition_variable changed;
    int received = 0;
    std::vector<double> latencyUs;

    void Note(const std::string& content) {
        const double us = static_cast<double>(NowNs() - std::strtoll(content.c_str(), nullptr, 10)) / 1000.0;
        std::lock_guard<std::mutex> guard(lock);
        latencyUs.push_back(us);
        ++received;
        changed.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        latencyUs.clear();
        received = 0;
    }

    static int __stdcall OnEvent(int type, void* data, void* user) {
        if (type != TNW_EVENT_CHAT || !data) return 0;
        auto* self = static_cast<Receiver*>(user);
        char content[64];
        if (!static_cast<wirelink::tpacket*>(data)->get("content", content, sizeof(content))) return 0;
        self->Note(content);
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

// The anchor: sender socket -> relay thread -> receiver socket -> reading thread.
class PlainRelay {
public:
    explicit PlainRelay(Receiver& sink) : sink_(sink) {}
    ~PlainRelay() {
        for (int fd : {sender_, relayIn_, relayOut_, receiver_})
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
        if (relay_.joinable()) relay_.join();
        if (reader_.joinable()) reader_.join();
        for (int fd : {sender_, relayIn_, relayOut_, receiver_, listener_})
            if (fd >= 0) close(fd);
    }
    bool Start() {
        int port = 0;
        listener_ = platform::net::OpenLoopbackListener(0, 4, &port);
        if (listener_ < 0) return false;
        sender_ = platform::net::ConnectLoopback(port);
        relayIn_ = accept(listener_, nullptr, nullptr);
        receiver_ = platform::net::ConnectLoopback(port);
        relayOut_ = accept(listener_, nullptr, nullptr);
        if (sender_ < 0 || relayIn_ < 0 || receiver_ < 0 || relayOut_ < 0) return false;
        int on = 1;
        for (int fd : {sender_, relayIn_, relayOut_, receiver_}) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        relay_ = std::thread([this] {
            std::vector<char> buffer(64 * 1024);
            for (;;) {
                const ssize_t n = recv(relayIn_, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !platform::net::SendAll(relayOut_, buffer.data(), static_cast<size_t>(n))) return;
            }
        });
        reader_ = std::thread([this] {
            std::vector<char> buffer(256 * 1024);
            std::string pending;
            for (;;) {
                const ssize_t n = recv(receiver_, buffer.data(), buffer.size(), 0);
                if (n <= 0) return;
                pending.append(buffer.data(), static_cast<size_t>(n));
                size_t at = 0;
                while (pending.size() - at >= 4) {
                    uint32_t length = 0;
                    std::memcpy(&length, pending.data() + at, 4);
                    if (pending.size() - at - 4 < length) break;
                    sink_.Note(std::string(pending.data() + at + 4, std::min<size_t>(length, 20)));
                    at += 4 + length;
                }
                pending.erase(0, at);
            }
        });
        return true;
    }
    // A record the size of the IM text's frame (`frameBytes`, its length included).
    bool SendText(size_t frameBytes) {
        std::string record(std::max<size_t>(frameBytes, 24), '\0');
        const uint32_t length = static_cast<uint32_t>(record.size() - 4);
        std::memcpy(record.data(), &length, 4);
        const std::string sent = std::to_string(NowNs());
        std::memcpy(record.data() + 4, sent.data(), sent.size());
        return platform::net::SendAll(sender_, record.data(), record.size());
    }

private:
    Receiver& sink_;
    int listener_ = -1, sender_ = -1, relayIn_ = -1, relayOut_ = -1, receiver_ = -1;
    std::thread relay_, reader_;
};

struct Round {
    double perSecond = 0;
    double medianUs = 0;
};

// One at a time (window 1) or with up to `window` texts on the way.
template <typename SendFn>
bool RunRound(Receiver& sink, int texts, int window, SendFn send, Round* out) {
    sink.Reset();
    const auto start = Clock::now();
    for (int i = 0; i < texts; ++i) {
        if (i >= window && !sink.WaitFor(i - window + 1)) return false;
        if (!send()) return false;
    }
    if (!sink.WaitFor(texts)) return false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::lock_guard<std::mutex> guard(sink.lock);
    out->perSecond = texts / seconds;
    out->medianUs = Median(sink.latencyUs);
    return true;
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

    // Against the plain relay, in alternating rounds.
    {
        Receiver relaySink;
        PlainRelay relay(relaySink);
        if (!relay.Start()) {
            std::fprintf(stderr, "relay did not start\n");
            return 1;
        }
        // The relay's records are as long as the IM text's frame on the wire.
        size_t frameBytes = 0;
        {
            improto::Message m(improto::kText);
            m.AddInt("to", b).Add("text", std::to_string(NowNs()));
            std::string frame;
            if (!improto::EncodeFrame(m, &frame)) return 1;
            frameBytes = frame.size();
        }
        constexpr int kRoundTexts = 5000, kRounds = 9;
        for (int window : {1, kWindow}) {
            std::vector<double> ours, theirs, oursUs, theirsUs, ratios;
            const double cpu0 = ProcessCpuMs();
            double oursCpu = 0, theirsCpu = 0;
            for (int round = 0; round < kRounds; ++round) {
                Round a, r;
                const auto runOurs = [&] {
                    const double t0 = ProcessCpuMs();
                    const bool ran = RunRound(sink, kRoundTexts, window, [&] { return SendText(sender, b); }, &a);
                    oursCpu += ProcessCpuMs() - t0;
                    return ran;
                };
                const auto runTheirs = [&] {
                    const double t0 = ProcessCpuMs();
                    const bool ran =
                        RunRound(relaySink, kRoundTexts, window, [&] { return relay.SendText(frameBytes); }, &r);
                    theirsCpu += ProcessCpuMs() - t0;
                    return ran;
                };
                // The side that runs second in a pair meets what the first left (warm caches, a
                // clock stepped up, a neighbour's burst): every other pair starts with the relay.
                if (!(round % 2 == 0 ? runOurs() && runTheirs() : runTheirs() && runOurs())) return 1;
                ours.push_back(a.perSecond);
                theirs.push_back(r.perSecond);
                ratios.push_back(a.perSecond / r.perSecond);
                oursUs.push_back(a.medianUs);
                theirsUs.push_back(r.medianUs);
            }
            (void)cpu0;
            // Each round's pair ran back to back, so its ratio saw the same machine; the median of
            // the pairs' ratios swings less than the ratio of the two sides' medians.
            const double ratio = Median(ratios);
            const int total = kRoundTexts * kRounds;
            std::printf("%s: IM %.0f/s (median %.0f us) vs plain relay %.0f/s (median %.0f us) = %.2fx "
                        "(goal >= 0.9x: %s); processor time per text %.1f us vs %.1f us\n",
                        window == 1 ? "one at a time, against the relay" : "32 in flight, against the relay",
                        Median(ours), Median(oursUs), Median(theirs), Median(theirsUs), ratio,
                        ratio >= 0.9 ? "met" : "MISSED", 1000.0 * oursCpu / total, 1000.0 * theirsCpu / total);
        }
    }
    sink.Reset();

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

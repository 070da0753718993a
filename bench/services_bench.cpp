// The local services under hostile peers: the process's memory around a 1 GB POST (peak and
// after) and the latency of an endpoint while eight peers trickle their request heads a byte
// every 2 s; then what one signed-in user can do to the others: leave messages without end
// for one receiver (what waits, and the size of the receiver's list), products stored and
// listed from 16 threads (another user's sign-in meanwhile), and idle connections held from
// the one loopback address (sign-ins that still get through).
// Run by hand: build/<tree>/bench/services_bench [megabytes] [requests] [flood megabytes]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/im_sign_in.h"
#include "outside/services/server.h"
#include "platform/net/posix_io.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in MB (VmRSS: now, VmHWM: the peak since the last reset).
double StatusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024.0;
    }
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Goal(const char* what, double figure, const char* unit, double goal) {
    std::printf("%-46s %10.1f %-3s goal < %-8.0f %s\n", what, figure, unit, goal, figure < goal ? "met" : "MISSED");
}

// Sends a declared body of `bytes` from one reused block until the host stops taking it.
size_t Post(int port, size_t bytes, std::string* status) {
    const int fd = platform::net::ConnectLoopback(port, 10000, 10000);
    if (fd < 0) return 0;
    const std::string head = "POST /anything HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(bytes) +
                             "\r\nContent-Type: application/octet-stream\r\n\r\n";
    platform::net::SendAll(fd, head.data(), head.size());
    const std::vector<char> block(1 << 20, 'x');
    size_t sent = 0;
    while (sent < bytes) {
        const ssize_t n = send(fd, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    char reply[64] = {};
    const ssize_t n = recv(fd, reply, sizeof(reply) - 1, 0);
    *status = n > 12 ? std::string(reply, 12) : std::string("(no reply)");
    close(fd);
    return sent;
}

// Processor time of the whole process so far, ms.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

// A signed-in session that lasts as long as this object.
struct Session {
    Session(int port, const std::string& account) : fd(platform::net::ConnectLoopback(port, 30000, 30000)) {
        id = fd >= 0 ? bench::SignIn(fd, account, "demo1234") : std::string();
    }
    ~Session() {
        if (fd >= 0) close(fd);
    }
    int fd;
    std::string id;
};

// One signed-in sender leaves 500 messages with 400 KB addresses for one receiver.
void LeaveMessageFlood(services::Server& server) {
    Session sender(server.ImPort(), "lina"), receiver(server.ImPort(), "zhangwei");
    httplib::Client http("127.0.0.1", server.HttpPort());
    http.set_read_timeout(120, 0);
    const std::string url = "http://127.0.0.1/upload/" + std::string(400 * 1024, 'u');
    int stored = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 500; ++i) {
        const std::string body = "from=10002&to=10001&date=2026-12-15+10%3A00%3A00&md5=&url=" + Encode(url) +
                                 "&sessionid=" + Encode(sender.id);
        // Not a form's content type: the service reads the body itself, whatever it is called.
        auto r = http.Post("/lmsg.php?type=2", body, "text/plain");
        stored += r && r->status == 200;
    }
    const double storeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto list = http.Get(("/lmsg.php?type=1&to=10001&sessionid=" + Encode(receiver.id)).c_str());
    const double listMb = list ? list->body.size() / 1048576.0 : -1;
    std::printf("500 leave messages with 400 KB addresses from one sender to one receiver: %d stored in %.0f ms\n",
                stored, storeMs);
    Goal("the receiver's list, MB (the client reads 4 MB)", listMb, "MB", 4);
    // Short addresses: only the caps hold them back.
    int shortStored = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string body = "from=10002&to=10001&date=2026-12-15+10%3A00%3A00&md5=&url=" +
                                 Encode("http://127.0.0.1/upload/" + std::to_string(i) + ".txt") +
                                 "&sessionid=" + Encode(sender.id);
        auto r = http.Post("/lmsg.php?type=2", body, "application/x-www-form-urlencoded");
        shortStored += r && r->status == 200;
    }
    Goal("of 500 short ones from one sender, stored", shortStored, "", 11);
}

// One user stores products (posts of 256 KB) and lists them from 16 threads; another signs in
// again and again meanwhile.
void ProductFlood(services::Server& server, int megabytes) {
    Session flooder(server.ImPort(), "zhangwei");
    httplib::Client http("127.0.0.1", server.HttpPort());
    http.set_read_timeout(300, 0);
    const std::string content(256 * 1024, 'p');
    int stored = 0;
    for (int i = 0; i < megabytes * 4; ++i) {
        const std::string body = "body=<lmr><content>" + content + "</content></lmr>";
        auto r = http.Post(("/post_marketing_mbsave.php?mbtype=0&sid=" + Encode(flooder.id)).c_str(), body,
                           "text/plain");
        stored += r && r->status == 200 && r->body != "0" && r->body != "-1";
    }
    std::printf("one user stores %d posts of 256 KB: %d stored (%.0f MB)\n", megabytes * 4, stored, stored / 4.0);
    std::atomic<bool> done{false};
    std::atomic<int> lists{0};
    std::atomic<double> listedMb{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 16; ++t)
        readers.emplace_back([&] {
            httplib::Client reader("127.0.0.1", server.HttpPort());
            reader.set_read_timeout(300, 0);
            while (!done) {
                auto r = reader.Get(("/request_marketing_mbresult.php?sid=" + Encode(flooder.id)).c_str());
                if (!r) continue;
                ++lists;
                listedMb = r->body.size() / 1048576.0;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the readers have begun
    std::vector<double> ms;
    const double cpuBefore = CpuMs();
    const auto phase = Clock::now();
    int failed = 0;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        Session other(server.ImPort(), "lina");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        failed += other.id.empty();
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - phase).count();
    const double cpu = CpuMs() - cpuBefore;
    done = true;
    for (auto& t : readers) t.join();
    std::sort(ms.begin(), ms.end());
    std::printf("20 sign-ins of another user while 16 threads list the flooder's posts (%d lists of %.1f MB): %d "
                "failed; %.0f ms wall, %.0f ms processor\n",
                lists.load(), listedMb.load(), failed, wall, cpu);
    Goal("sign-in median, ms", ms[ms.size() / 2], "ms", 200);
    Goal("sign-in worst, ms", ms.back(), "ms", 200);
}

// A local process holds 64 idle connections to the IM server (every local client's address is
// 127.0.0.1); then 28 users sign in, one after another.
void IdleConnections(services::Server& server) {
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) idle.push_back(platform::net::ConnectLoopback(server.ImPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // accepted
    int through = 0;
    std::vector<double> ms;
    const double cpuBefore = CpuMs();
    const auto phase = Clock::now();
    for (int i = 0; i < 28; ++i) {
        const auto start = Clock::now();
        Session s(server.ImPort(), i % 2 ? "lina" : "zhangwei");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        through += !s.id.empty();
        // The holder opens a new idle connection for each of its own that was closed.
        for (int& fd : idle) {
            if (!platform::net::WaitReadable(fd, -1, 0)) continue;
            close(fd);
            fd = platform::net::ConnectLoopback(server.ImPort());
        }
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - phase).count();
    for (int fd : idle) close(fd);
    std::sort(ms.begin(), ms.end());
    std::printf("28 sign-ins while a local process holds 64 idle connections (and replaces the closed): %.0f ms wall, "
                "%.0f ms processor, worst %.0f ms\n",
                wall, CpuMs() - cpuBefore, ms.back());
    Goal("sign-ins refused, of 28", 28 - through, "", 1);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 50;
    services::Server server;
    if (!server.Start()) {
        std::fprintf(stderr, "the local services did not start\n");
        return 1;
    }
    const int port = server.HttpPort();

    // Memory around the POST.
    const double before = StatusMb("VmRSS:");
    ResetPeak();
    std::string status;
    const size_t sent = Post(port, megabytes << 20, &status);
    const double peak = StatusMb("VmHWM:");
    const double after = StatusMb("VmRSS:");
    std::printf("POST of %zu MB to a path of the default limit: answer \"%s\", %.1f MB taken before the close\n",
                megabytes, status.c_str(), sent / 1048576.0);
    Goal("memory peak above the start, MB", peak - before, "MB", 64);
    Goal("memory kept after it, MB", after - before, "MB", 16);

    // Latency while eight peers trickle their heads.
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) slow.push_back(platform::net::ConnectLoopback(port));
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        const std::string head = "GET /reqcfgtime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(4096, 'p');
        for (size_t at = 0; !done && at < head.size(); ++at) {
            for (int fd : slow) send(fd, &head[at], 1, MSG_NOSIGNAL);
            for (int t = 0; t < 20 && !done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the slow peers have begun
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < requests; ++i) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        const auto start = Clock::now();
        auto reply = client.Get("/reqcfgtime.php");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        failed += !reply || reply->status != 200;
    }
    done = true;
    trickler.join();
    for (int fd : slow) close(fd);
    std::sort(ms.begin(), ms.end());
    std::printf("%d GET /reqcfgtime.php, one connection each, while 8 peers trickle a head byte every 2 s: %d failed\n",
                requests, failed);
    Goal("latency median, ms", ms[ms.size() / 2], "ms", 50);
    Goal("latency worst, ms", ms.back(), "ms", 500);

    LeaveMessageFlood(server);
    IdleConnections(server);
    ProductFlood(server, argc > 3 ? std::atoi(argv[3]) : 48);
    server.Stop();
    return 0;
}

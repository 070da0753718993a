// The local services under hostile peers: the process's memory around a 1 GB POST (peak and
// after) and the latency of an endpoint while eight peers trickle their request heads a byte
// every 2 s. Run by hand: build/<tree>/bench/services_bench [megabytes] [requests]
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
    server.Stop();
    return 0;
}

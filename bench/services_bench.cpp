// The local services under hostile peers: the process's memory around a 1 GB POST (peak and
// after) and the latency of an endpoint while eight peers trickle their request heads a byte
// every 2 s; then what one signed-in user can do to the others: leave messages without end
// for one receiver (what waits, the size of the receiver's list, and whether paging brings
// every message when the receiver's box is full), products stored and
// listed from 16 threads (another user's sign-in meanwhile), and idle connections held from
// the one loopback address (sign-ins that still get through). First, what strangers' requests
// leave behind: the process's memory after 50,000 distinct /upgrade/<name> and after 120,000
// reports, answers and target-site registrations without a valid session; eight stalled
// upload senders (how soon another upload is served) and uploads without a session.
// Run by hand: build/<tree>/bench/services_bench [megabytes] [requests] [flood megabytes]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/im_sign_in.h"
#include "outside/services/im_server.h"
#include "outside/services/poster_service.h"
#include "outside/services/server.h"
#include "outside/services/upload_server.h"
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

// Requests anyone may send without a session, each with near 8 KB of its own (the longest
// address the host takes): what the process keeps of them.
void StrangersMemory(services::Server& server) {
    httplib::Client http("127.0.0.1", server.HttpPort());
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    const std::string pad(7900, 'n');
    const double start = StatusMb("VmRSS:");
    const double cpuBefore = CpuMs();
    auto phase = Clock::now();
    int answered = 0;
    for (int i = 0; i < 50000; ++i) answered += static_cast<bool>(http.Get("/upgrade/" + pad + std::to_string(i)));
    const double afterUpgrade = StatusMb("VmRSS:");
    std::printf("50,000 distinct /upgrade/<8 KB name> without a session: %d answered, %.0f ms wall, %.0f ms processor\n",
                answered, std::chrono::duration<double, std::milli>(Clock::now() - phase).count(), CpuMs() - cpuBefore);
    Goal("memory kept after them, MB", afterUpgrade - start, "MB", 20);

    const double cpuPoster = CpuMs();
    phase = Clock::now();
    answered = 0;
    const std::string field(250, 'f');
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        answered += static_cast<bool>(http.Get("/poster/resulturl?SessionID=nobody" + n + "&docid=1&typeid=0&url=" + pad));
        answered += static_cast<bool>(http.Get("/poster/answer?m=" + n + "&s=s&q=" + pad));
        answered += static_cast<bool>(http.Post("/target/" + pad.substr(0, 7000) + n + "/register",
                                                "username=" + field + n + "&password=" + field,
                                                "application/x-www-form-urlencoded"));
    }
    const double afterPoster = StatusMb("VmRSS:");
    std::printf("120,000 reports, answers and target-site registrations without a valid session: %d answered, %.0f ms "
                "wall, %.0f ms processor; the poster service keeps %.1f MB\n",
                answered, std::chrono::duration<double, std::milli>(Clock::now() - phase).count(), CpuMs() - cpuPoster,
                server.Poster().KeptBytes() / 1048576.0);
    Goal("memory kept after them, MB", afterPoster - afterUpgrade, "MB", 20);
}

// The upload server's answer to what was sent, empty when it closed first.
std::string UploadAnswer(int fd) {
    char reply[128];
    const ssize_t n = recv(fd, reply, sizeof(reply), 0);
    return n > 0 ? std::string(reply, static_cast<size_t>(n)) : std::string();
}

// One whole upload of `bytes` without a session; the final answer, or what came instead.
std::string UploadWhole(int port, size_t bytes) {
    const int fd = platform::net::ConnectLoopback(port, 30000, 30000);
    if (fd < 0) return "(no connection)";
    const std::string header = "bin;" + std::to_string(bytes);
    std::string answer = platform::net::SendAll(fd, header.data(), header.size()) ? UploadAnswer(fd) : std::string();
    if (answer == "1;0;ready") {
        const std::vector<char> block(1 << 20, 'u');
        for (size_t sent = 0; sent < bytes;) {
            const size_t n = std::min(block.size(), bytes - sent);
            if (!platform::net::SendAll(fd, block.data(), n)) break;
            sent += n;
        }
        answer = UploadAnswer(fd);
    }
    close(fd);
    return answer;
}

// Eight senders from the one loopback address stall (four after the header, four in their
// data): how soon another upload is served, and when the stalled ones are closed. Then
// uploads without a session, 64 MB each, until the server refuses.
void UploadStallers(services::Server& server) {
    const int port = server.UploadPort();
    const services::UploadLimits limits;
    std::vector<int> stalled;
    for (int i = 0; i < 8; ++i) {
        const int fd = platform::net::ConnectLoopback(port, 10000, 10000);
        const std::string header = "txt;100000";
        if (fd < 0 || !platform::net::SendAll(fd, header.data(), header.size()) || UploadAnswer(fd) != "1;0;ready") {
            std::printf("stalled sender %d was not taken\n", i);
            if (fd >= 0) close(fd);
            continue;
        }
        if (i % 2) platform::net::SendAll(fd, "0123456789", 10);
        stalled.push_back(fd);
    }
    const auto stall = Clock::now();
    const double cpuBefore = CpuMs();
    int attempts = 0;
    std::string answer;
    do {
        ++attempts;
        answer = UploadWhole(port, 64 * 1024);
    } while (answer.rfind("2;", 0) != 0 && Clock::now() - stall < std::chrono::seconds(60));
    const double servedMs = std::chrono::duration<double, std::milli>(Clock::now() - stall).count();
    std::printf("%zu stalled senders on 127.0.0.1 (the cap per address is %d): another upload \"%s\" after %d "
                "attempts, %.0f ms processor\n",
                stalled.size(), limits.maxPerPeer, answer.substr(0, 2).c_str(), attempts, CpuMs() - cpuBefore);
    Goal("another upload served after, ms", servedMs, "ms", 2000);
    std::vector<double> closedAt;
    for (int fd : stalled) {
        platform::net::WaitReadable(fd, -1, 60000);
        char c;
        if (recv(fd, &c, 1, 0) <= 0)
            closedAt.push_back(std::chrono::duration<double>(Clock::now() - stall).count());
        close(fd);
    }
    std::sort(closedAt.begin(), closedAt.end());
    std::printf("stalled senders closed by the server: %zu of %zu, the first after %.1f s, the last after %.1f s "
                "(pause limit %d s)\n",
                closedAt.size(), stalled.size(), closedAt.empty() ? -1.0 : closedAt.front(),
                closedAt.empty() ? -1.0 : closedAt.back(), limits.bodyIdleTimeoutMs / 1000);

    const auto start = Clock::now();
    const double cpuUploads = CpuMs();
    int stored = 0;
    for (int i = 0; i < 32; ++i) {
        answer = UploadWhole(port, 64u << 20);
        if (answer.rfind("2;", 0) != 0) break;
        ++stored;
    }
    std::printf("2 GB without a session in uploads of 64 MB: %d stored (%d MB) in %.0f ms wall, %.0f ms processor, then "
                "\"%s\" (caps: %lld MB per owner, %lld MB in all)\n",
                stored, stored * 64, std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                CpuMs() - cpuUploads, answer.c_str(), limits.maxBytesPerUser >> 20, limits.maxBytesInAll >> 20);
    Goal("stored without a session, MB", stored * 64.0, "MB", 513);
}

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
    // Short addresses of a real upload (what follows the file's name is not read): only the
    // caps hold them back.
    const std::string uploaded = UploadWhole(server.UploadPort(), 100);
    const std::string text = uploaded.substr(uploaded.find(';', 2) + 1);  // "2;<id>;<url>"
    int shortStored = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string body = "from=10002&to=10001&date=2026-12-15+10%3A00%3A00&md5=&url=" +
                                 Encode(text + "?" + std::to_string(i)) +
                                 "&sessionid=" + Encode(sender.id);
        auto r = http.Post("/lmsg.php?type=2", body, "application/x-www-form-urlencoded");
        shortStored += r && r->status == 200;
    }
    Goal("of 500 short ones from one sender, stored", shortStored, "", 11);

    // 25 more senders try ten each with every field as long as the service keeps, their texts
    // a real upload; the receiver then takes them as its client does: a page, each text, the
    // next page while the list says more wait.
    const std::string longUrl = text + std::string(1023 - text.size(), 'x');  // the name the list shows
    int more = 0, full = 0;
    std::vector<std::unique_ptr<Session>> senders;
    for (int k = 0; k < 25; ++k) {
        const std::string account = "leaver" + std::to_string(k);
        const int uid = server.Im().AddAccount(account, "demo1234");
        senders.push_back(std::make_unique<Session>(server.ImPort(), account));
        for (int i = 0; i < 10; ++i) {
            const std::string body = "type=2&from=" + std::to_string(uid) + "&to=10001&date=" + std::string(127, 'd') +
                                     "&md5=" + std::string(127, 'm') + "&url=" + Encode(longUrl) +
                                     "&sessionid=" + Encode(senders.back()->id);
            auto r = http.Post("/lmsg.php", body, "application/x-www-form-urlencoded");
            more += r && r->status == 200;
            full += r && r->body.find("mailbox full") != std::string::npos;
        }
    }
    std::printf("25 senders try 10 each with the longest fields: %d stored, %d refused \"mailbox full\"\n", more, full);
    int pages = 0;
    std::set<std::string> delivered;  // a list asked for just after a fetch may show it once more
    size_t largest = 0;
    for (bool again = true; again && pages < 20; ++pages) {
        auto list = http.Get(("/lmsg.php?type=1&to=10001&sessionid=" + Encode(receiver.id)).c_str());
        if (!list) break;
        largest = std::max(largest, list->body.size());
        again = list->body.find("<more>1</more>") != std::string::npos;
        for (size_t at = list->body.find("<url>"); at != std::string::npos; at = list->body.find("<url>", at + 1)) {
            const std::string url = list->body.substr(at + 5, list->body.find("</url>", at) - at - 5);
            auto fetched = http.Get(url.substr(url.find("/lmsg/")).c_str());
            if (fetched && fetched->status == 200) delivered.insert(url);
        }
    }
    const int waiting = shortStored + more + 1;  // and the demo's message
    std::printf("the receiver takes %d pages (the largest %.1f KB) and gets %d of the %d waiting\n", pages,
                largest / 1024.0, static_cast<int>(delivered.size()), waiting);
    Goal("waiting for one receiver", waiting, "", 201);
    Goal("messages the receiver does not get", waiting - static_cast<double>(delivered.size()), "", 1);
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 50;
    services::Server server;
    if (!server.Start()) {
        std::fprintf(stderr, "the local services did not start\n");
        return 1;
    }
    const int port = server.HttpPort();

    StrangersMemory(server);
    UploadStallers(server);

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

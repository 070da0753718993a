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
// First of all, each on a fresh host, one party against everyone else (docs/services-lockouts.md):
// another client's GETs while 260 kept-alive, 300 idle or 40 slow-body peers hold the HTTP side;
// a client's 1 MB uploads while one sender drips a reservation of the pool's rest, after 512 MB
// without a session (and after a restart), and while eight senders drip; the owner's sign-ins
// (IM and mail delivery) while a stranger guesses; another user's sign-in during a storm of one
// account's sign-ins; leave messages for receivers that do not exist and from one sender in all;
// registrations after a burst of large posts at a target site.
// Then one party's share: a stranger's 576 MiB without a session against other users' pictures
// and a waiting leave message's text; 1, 8 and 64 wrong mail-delivery guessers against other
// routes; owners among 8 or 32 guessers at once (IM and mail); eight upload senders just fast
// enough against a client's uploads; 40 slow or non-reading readers of a large file against
// other GETs; a stranger's logins, registrations, sites and posts against another user's.
// Then guessers at lina from the owner's address with a connection for each guess (64; 16 and
// a churner of idle connections) against the owners' sign-ins, and 64 senders without a session
// from eight loopback addresses against a signed-in client's uploads; crowds at one to four
// accounts from six addresses against every owner's sign-in. Then the diagnosis' look
// at a hostile site on loopback: one account's diagnoses of a site sending header lines without
// end (the services' memory), and 40 at once of a site trickling its body (other GETs meanwhile).
// Then six accounts reporting 19,000 published sites each in a loop against another account's GETs.
// SERVICES_BENCH_ONLY picks sections: http, upload, guess, storm, leavecap, poster, fill,
// mailstall, owners, share, readers, posterstate, line, crowd, crowds, diagheaders, diagslow,
// reports, classic.
// Run by hand: build/<tree>/bench/services_bench [megabytes] [requests] [flood megabytes]
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/im_sign_in.h"
#include "outside/services/im_server.h"
#include "outside/services/mail_service.h"
#include "outside/services/poster_service.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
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

// One whole upload of `bytes` under `header` ("ext;size[;session]"); the final answer.
std::string UploadAs(int port, const std::string& header, size_t bytes) {
    const int fd = platform::net::ConnectLoopback(port, 30000, 30000);
    if (fd < 0) return "(no connection)";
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

// One whole upload of `bytes` without a session; the final answer, or what came instead.
std::string UploadWhole(int port, size_t bytes) { return UploadAs(port, "bin;" + std::to_string(bytes), bytes); }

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
    std::printf("2 GB without a session in uploads of 64 MB: %d taken (%d MB) in %.0f ms wall, %.0f ms processor, then "
                "\"%s\" (caps: %lld MB per owner, %lld MB in all)\n",
                stored, stored * 64, std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                CpuMs() - cpuUploads, answer.c_str(), limits.maxBytesPerUser >> 20, limits.maxBytesInAll >> 20);
    // The oldest of them make room for the newer ones: what is kept stays within the pool.
    double keptMb = 0;
    for (const auto& file : std::filesystem::directory_iterator(server.FilesFolder()))
        if (file.is_regular_file()) keptMb += file.file_size() / 1048576.0;
    Goal("kept on disk without a session, MB", keptMb, "MB", 513);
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

// ---- lock-outs: one party against everyone else, each on a fresh host --------------------

// Whether a section runs: SERVICES_BENCH_ONLY lists the ones wanted ("http,upload,guess,storm,
// leavecap,poster,fill,mailstall,owners,share,readers,posterstate,line,crowd,diagheaders,diagslow,
// reports,classic"), every one when unset.
bool Wanted(const char* section) {
    const char* only = std::getenv("SERVICES_BENCH_ONLY");
    if (!only || !*only) return true;
    const std::string list = std::string(",") + only + ",";
    return list.find(std::string(",") + section + ",") != std::string::npos;
}

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// Connections an attacker keeps open on the HTTP side, each opened again when the host drops it.
class HttpAttacker {
public:
    enum class Kind { KeptAlive, Idle, SlowPost };
    HttpAttacker(int port, int count, Kind kind) : port_(port), kind_(kind), peers_(static_cast<size_t>(count)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~HttpAttacker() {
        done_ = true;
        thread_.join();
        for (Peer& p : peers_)
            if (p.fd >= 0) close(p.fd);
    }
    int Reconnects() const { return reconnects_; }

private:
    struct Peer {
        int fd = -1;
        Clock::time_point next;
    };
    void Open(Peer& p, size_t i, bool first) {
        if (p.fd >= 0) close(p.fd);
        p.fd = platform::net::ConnectLoopback(port_, 2000, 2000);
        if (!first) ++reconnects_;
        // Staggered: the kept-alive ask once every 8 s, the slow bodies drip every 2 s.
        const auto now = Clock::now();
        if (kind_ == Kind::KeptAlive) p.next = now + std::chrono::milliseconds(first ? (i * 8000) / peers_.size() : 0);
        if (kind_ == Kind::SlowPost) {
            const std::string head = "POST /anything HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n";
            if (p.fd >= 0) send(p.fd, head.data(), head.size(), MSG_NOSIGNAL);
            p.next = now + std::chrono::milliseconds(2000);
        }
    }
    void Run() {
        for (size_t i = 0; i < peers_.size() && !done_; ++i) Open(peers_[i], i, true);
        std::vector<pollfd> fds(peers_.size());
        char sink[4096];
        while (!done_) {
            for (size_t i = 0; i < peers_.size(); ++i) fds[i] = {peers_[i].fd, POLLIN | POLLRDHUP, 0};
            poll(fds.data(), fds.size(), 50);
            const auto now = Clock::now();
            for (size_t i = 0; i < peers_.size() && !done_; ++i) {
                Peer& p = peers_[i];
                bool lost = p.fd < 0;
                if (!lost && (fds[i].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) {
                    const ssize_t n = recv(p.fd, sink, sizeof(sink), MSG_DONTWAIT);
                    lost = n == 0 || (n < 0 && errno != EAGAIN);
                }
                if (!lost && kind_ != Kind::Idle && now >= p.next) {
                    if (kind_ == Kind::KeptAlive) {
                        const std::string get = "GET /reqcfgtime.php HTTP/1.1\r\nHost: h\r\n\r\n";
                        lost = send(p.fd, get.data(), get.size(), MSG_NOSIGNAL) <= 0;
                        p.next = now + std::chrono::milliseconds(8000);
                    } else {
                        lost = send(p.fd, "x", 1, MSG_NOSIGNAL) <= 0;
                        p.next = now + std::chrono::milliseconds(2000);
                    }
                }
                if (lost) Open(p, i, false);
            }
        }
    }
    int port_;
    Kind kind_;
    std::vector<Peer> peers_;
    std::atomic<bool> done_{false};
    std::atomic<int> reconnects_{0};
    std::thread thread_;
};

// Another client's GETs, one connection each, one every half second for `seconds`.
void LegitimateGets(int port, int seconds, const char* what) {
    std::vector<double> ms;
    int refused = 0, asked = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        const auto at = Clock::now();
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(15, 0);
        client.set_read_timeout(15, 0);
        auto reply = client.Get("/reqcfgtime.php");
        ++asked;
        // A GET that failed was not answered in time: it counts as the whole time-out.
        const bool ok = reply && reply->status == 200;
        ms.push_back(ok ? MsSince(at) : 15000.0);
        refused += !ok;
        std::this_thread::sleep_until(at + std::chrono::milliseconds(500));
    }
    std::printf("%s: %d of %d GETs answered in %d s\n", what, asked - refused, asked, seconds);
    Goal("  another client's GET median, ms", Median(ms), "ms", 200);
    Goal("  GETs refused or timed out", refused, "", 1);
}

void HttpLockout(int seconds) {
    struct Attack {
        HttpAttacker::Kind kind;
        int count;
        const char* what;
    };
    const Attack attacks[] = {
        {HttpAttacker::Kind::KeptAlive, 260, "260 kept-alive connections, a GET each every 8 s"},
        {HttpAttacker::Kind::Idle, 300, "300 idle connections, opened again when dropped"},
        {HttpAttacker::Kind::SlowPost, 40, "40 POSTs of 100,000 bytes sent a byte every 2 s, again when cut"},
    };
    for (const Attack& a : attacks) {
        services::Server server;
        if (!server.Start()) return;
        HttpAttacker attacker(server.HttpPort(), a.count, a.kind);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the attack has begun
        LegitimateGets(server.HttpPort(), seconds, a.what);
        std::printf("  (the attacker reconnected %d times)\n", attacker.Reconnects());
        server.Stop();
    }
}

// Upload senders that drip: each announces `size` (0: what is left of the pool) and then sends
// a byte every `dripMs`, announcing again when cut.
class UploadDrippers {
public:
    UploadDrippers(int port, int count, long long size, int dripMs) : port_(port), size_(size), dripMs_(dripMs) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
    }
    ~UploadDrippers() {
        done_ = true;
        for (auto& t : threads_) t.join();
    }
    int Reconnects() const { return reconnects_; }

private:
    void Run() {
        bool first = true;
        while (!done_) {
            const int fd = platform::net::ConnectLoopback(port_, 2000, 2000);
            if (!first) ++reconnects_;
            first = false;
            long long size = size_;
            std::string answer;
            // The pool's rest: halve until the server takes it.
            for (long long ask = size ? size : (512LL << 20); fd >= 0 && ask > 0 && !done_; ask /= 2) {
                const std::string header = "bin;" + std::to_string(ask);
                int tryFd = answer.empty() ? fd : platform::net::ConnectLoopback(port_, 2000, 2000);
                platform::net::SendAll(tryFd, header.data(), header.size());
                answer = UploadAnswer(tryFd);
                if (answer == "1;0;ready") {
                    if (tryFd != fd) close(fd);
                    Drip(tryFd);
                    close(tryFd);
                    break;
                }
                if (tryFd != fd) close(tryFd);
                if (size_) break;
            }
            if (fd >= 0 && answer != "1;0;ready") close(fd);
            for (int t = 0; t < 4 && !done_ && answer != "1;0;ready"; ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(dripMs_ / 4 + 1));
        }
    }
    void Drip(int fd) {
        while (!done_) {
            for (int waited = 0; waited < dripMs_ && !done_; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, dripMs_ - waited)));
            if (done_ || send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
            char c;
            if (recv(fd, &c, 1, MSG_DONTWAIT) == 0) return;
        }
    }
    int port_;
    long long size_;
    int dripMs_;
    std::atomic<bool> done_{false};
    std::atomic<int> reconnects_{0};
    std::vector<std::thread> threads_;
};

// A client's uploads of 1 MB, one every two seconds: the time each took to be stored.
void ClientUploads(int port, int count, const char* what) {
    std::vector<double> ms;
    int failed = 0;
    std::string last;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const std::string answer = UploadWhole(port, 1 << 20);
        if (answer.rfind("2;", 0) == 0) {
            ms.push_back(MsSince(start));
        } else {
            ++failed;
            last = answer.empty() ? "(closed)" : answer;
        }
        std::this_thread::sleep_until(start + std::chrono::seconds(2));
    }
    std::printf("%s: %zu of %d client uploads of 1 MB stored%s%s\n", what, ms.size(), count,
                failed ? ", the last refused: " : "", failed ? last.c_str() : "");
    Goal("  a client's 1 MB upload, worst, ms", ms.size() == static_cast<size_t>(count) ? Worst(ms) : 1e9, "ms", 2000);
}

void UploadLockout(const std::string& folder) {
    {
        services::Server server;
        if (!server.Start()) return;
        UploadDrippers drip(server.UploadPort(), 1, 0, 5000);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ClientUploads(server.UploadPort(), 6, "one sender holds the pool's rest and drips a byte every 5 s");
        server.Stop();
    }
    {
        services::ServerOptions options;
        options.stateDb = folder + "/fill.db";
        int stored = 0;
        {
            services::Server server(options);
            if (!server.Start()) return;
            const auto start = Clock::now();
            while (stored < 16 && UploadWhole(server.UploadPort(), 32u << 20).rfind("2;", 0) == 0) ++stored;
            std::printf("uploads without a session fill the pool: %d MB in %.0f ms\n", stored * 32, MsSince(start));
            ClientUploads(server.UploadPort(), 3, "  after the fill");
            server.Stop();
        }
        services::Server again(options);
        if (!again.Start()) return;
        ClientUploads(again.UploadPort(), 3, "  after a restart on that state");
        again.Stop();
    }
    {
        services::Server server;
        if (!server.Start()) return;
        UploadDrippers drip(server.UploadPort(), 8, 100000, 400);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ClientUploads(server.UploadPort(), 6, "8 senders drip a byte every 0.4 s");
        std::printf("  (the drippers came back %d times)\n", drip.Reconnects());
        server.Stop();
    }
}

// A stranger guesses an account's password from 127.0.0.1 while its owner signs in.
void GuessingStranger(int seconds) {
    {
        services::Server server;
        if (!server.Start()) return;
        std::atomic<bool> done{false};
        std::atomic<int> guesses{0};
        std::thread guesser([&] {
            while (!done) {
                const auto at = Clock::now();
                const int fd = platform::net::ConnectLoopback(server.ImPort(), 30000, 30000);
                if (fd >= 0) {
                    bench::SignIn(fd, "lina", "wrong-guess");
                    close(fd);
                    ++guesses;
                }
                std::this_thread::sleep_until(at + std::chrono::milliseconds(1500));
            }
        });
        int in = 0, tries = 0;
        std::vector<double> ms;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            const auto at = Clock::now();
            Session owner(server.ImPort(), "lina");
            ++tries;
            if (!owner.id.empty()) ++in, ms.push_back(MsSince(at));
            std::this_thread::sleep_until(at + std::chrono::seconds(3));
        }
        done = true;
        guesser.join();
        std::printf("IM: a guess every 1.5 s (%d answered in %d s); the owner's sign-ins every 3 s: %d of %d in, "
                    "median %.0f ms, worst %.0f ms\n",
                    guesses.load(), seconds, in, tries, Median(ms), Worst(ms));
        Goal("  the owner's sign-ins refused", tries - in, "", 1);
        server.Stop();
    }
    {
        services::Server server;
        if (!server.Start()) return;
        services::AddMailUser(server, 10002, "lina-mail", "right-pass", "d", "a");
        const auto ask = [&](const std::string& password) {
            httplib::Client http("127.0.0.1", server.HttpPort());
            http.set_read_timeout(30, 0);
            auto r = http.Get(std::string(services::kMailDeliveryPath) +
                              "?do=pool-cate-add&name=x&description=x&username=lina-mail&password=" + password);
            return r && r->body.find("auth_failed") == std::string::npos;
        };
        std::atomic<bool> done{false};
        std::atomic<int> guesses{0};
        std::thread guesser([&] {
            while (!done) {
                const auto at = Clock::now();
                ask("wrong-guess");
                ++guesses;
                std::this_thread::sleep_until(at + std::chrono::milliseconds(200));
            }
        });
        int in = 0, tries = 0;
        std::vector<double> ms;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            const auto at = Clock::now();
            ++tries;
            if (ask("right-pass")) ++in, ms.push_back(MsSince(at));
            std::this_thread::sleep_until(at + std::chrono::seconds(3));
        }
        done = true;
        guesser.join();
        std::printf("mail delivery: a guess every 0.2 s asked (%d answered in %d s, %.1f a second); the owner "
                    "every 3 s: %d of %d in, median %.0f ms, worst %.0f ms\n",
                    guesses.load(), seconds, guesses.load() / static_cast<double>(seconds), in, tries, Median(ms),
                    Worst(ms));
        Goal("  the owner's logins refused", tries - in, "", 1);
        Goal("  guesses answered a second (asked: 5)", guesses.load() / static_cast<double>(seconds), "/s", 5);
        server.Stop();
    }
}

// 40 threads sign one account in and out without end; another user signs in meanwhile.
void SignInStorm(int seconds) {
    services::Server server;
    if (!server.Start()) return;
    std::atomic<bool> done{false};
    std::atomic<int> storms{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 40; ++t)
        threads.emplace_back([&] {
            while (!done) {
                Session s(server.ImPort(), "zhangwei");
                storms += !s.id.empty();
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> ms;
    int failed = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        const auto at = Clock::now();
        Session other(server.ImPort(), "lina");
        if (other.id.empty()) ++failed;
        else ms.push_back(MsSince(at));
        std::this_thread::sleep_until(at + std::chrono::milliseconds(500));
    }
    done = true;
    for (auto& t : threads) t.join();
    std::printf("40 threads sign one account in and out (%d times in %d s); another user's sign-ins: %zu, %d "
                "failed\n",
                storms.load(), seconds + 1, ms.size(), failed);
    Goal("  another user's sign-in median, ms", Median(ms), "ms", 100);
    Goal("  another user's sign-in worst, ms", Worst(ms), "ms", 500);
    server.Stop();
}

// One account leaves messages for receivers that do not exist, then for real ones.
void LeaveMessageCaps() {
    services::Server server;
    if (!server.Start()) return;
    Session sender(server.ImPort(), "lina");
    httplib::Client http("127.0.0.1", server.HttpPort());
    const auto store = [&](int to) {
        const std::string body = "type=2&from=10002&to=" + std::to_string(to) +
                                 "&date=2026-12-15+10%3A00%3A00&md5=&url=x.txt&sessionid=" + Encode(sender.id);
        auto r = http.Post("/lmsg.php", body, "application/x-www-form-urlencoded");
        return r && r->status == 200;
    };
    int unknown = 0, known = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 3000; ++i) unknown += store(2000000 + i);
    std::vector<int> receivers;
    for (int i = 0; i < 60; ++i) receivers.push_back(server.Im().AddAccount("leave-to-" + std::to_string(i), "demo1234"));
    for (int round = 0; round < 10; ++round)
        for (int to : receivers) known += store(to);
    std::printf("one sender: 3,000 messages for receivers that do not exist, then 10 each for 60 accounts: "
                "%d and %d stored in %.0f ms\n",
                unknown, known, MsSince(start));
    Goal("  stored for receivers that do not exist", unknown, "", 1);
    Goal("  waiting from one sender in all (cap 200)", known + 1, "", 201);
    server.Stop();
}

// The posting stand-in's target sites: a burst of large posts, then registrations.
// A user of the posting stand-in's target sites: registers, logs in and posts.
class TargetSites {
public:
    explicit TargetSites(services::Server& server) : server_(server), http_("127.0.0.1", server.HttpPort()) {}
    bool Register(const std::string& site, const std::string& user) {
        auto r = http_.Post("/target/" + site + "/register", Form(user), "application/x-www-form-urlencoded");
        return r && r->body.rfind("ok id=", 0) == 0;
    }
    // The session cookie of the login, or "".
    std::string Login(const std::string& site, const std::string& user) {
        auto r = http_.Post("/target/" + site + "/login", Form(user), "application/x-www-form-urlencoded");
        const std::string cookie = r ? r->get_header_value("Set-Cookie") : std::string();
        return cookie.substr(0, cookie.find(';'));
    }
    httplib::Result Post(const std::string& site, const std::string& cookie, const std::string& body) {
        const httplib::Headers headers = {{"Cookie", cookie}, {"Referer", server_.BaseUrl() + "/target/" + site + "/form"}};
        return http_.Post("/target/" + site + "/post", headers, "title=t&body=" + body, "application/x-www-form-urlencoded");
    }

private:
    static std::string Form(const std::string& user) { return "username=" + user + "&password=p"; }
    services::Server& server_;
    httplib::Client http_;
};

void PosterSites() {
    services::Server server;
    if (!server.Start()) return;
    TargetSites sites(server);
    const auto registered = [&](const std::string& site, const std::string& user) { return sites.Register(site, user); };
    registered("burst", "poster");
    const std::string cookie = sites.Login("burst", "poster");
    // 67 posts of 1 MB, then ever smaller ones until nothing more fits.
    int posted = 0, asked = 0;
    const auto start = Clock::now();
    for (size_t size = 1000000 - 64, i = 0; size > 0; size = i < 66 ? size : size / 2, ++i) {
        auto r = sites.Post("burst", cookie, std::string(size, 'b'));
        posted += r && r->status == 200;
        ++asked;
    }
    const double burstMs = MsSince(start);
    int closed = 0;
    for (int i = 0; i < 50; ++i) closed += !registered("after" + std::to_string(i), "u");
    int oneSite = 0;
    for (int i = 0; i < 1001; ++i) oneSite += registered("crowded", std::string("u").append(std::to_string(i)));
    const bool later = registered("crowded", "late");
    std::printf("67 posts of 1 MB, then ever smaller ones: %d in %.0f ms (%d stored); then 50 sites: %d refused; "
                "1,001 registrations at one site: %d taken, one more %s; the sites keep %.1f MB\n",
                asked, burstMs, posted, closed, oneSite, later ? "taken" : "refused",
                server.Poster().KeptBytes() / 1048576.0);
    // A site full of registrations refuses the next one rather than remove anybody's account.
    Goal("  registrations refused after the burst", closed, "", 1);
    server.Stop();
}

// ---- one party's share: room from its own, no lock held while it waits --------------------


// The address in a "2;<id>;<url>" answer, as a path of the host.
std::string UploadedPath(const std::string& answer) {
    const size_t at = answer.find("/upload/");
    return answer.rfind("2;", 0) == 0 && at != std::string::npos ? answer.substr(at) : std::string();
}

int StatusOf(httplib::Client& http, const std::string& path) {
    if (path.empty()) return -1;
    auto r = http.Get(path);
    return r ? r->status : -1;
}

// A user's chat picture (under the session, as the client sends it now, and without one, as an
// older client), a waiting leave message whose text was uploaded without a session, then a
// stranger sends 576 MiB without a session as fast as it can.
void StrangerFill() {
    services::Server server;
    if (!server.Start()) return;
    Session user(server.ImPort(), "lina");
    const int port = server.UploadPort();
    const std::string withSession = UploadedPath(UploadAs(port, "png;200000;" + user.id, 200000));
    const std::string without = UploadedPath(UploadAs(port, "png;200000", 200000));
    const std::string text = UploadedPath(UploadAs(port, "txt;3000", 3000));
    httplib::Client http("127.0.0.1", server.HttpPort());
    const std::string notice = "type=2&from=10002&to=10001&date=2026-12-16+10%3A00%3A00&md5=&url=" +
                               Encode(server.BaseUrl() + text) + "&sessionid=" + Encode(user.id);
    auto stored = http.Post("/lmsg.php", notice, "application/x-www-form-urlencoded");
    // Files are dated by the second: the user's are older than anything of the stranger's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto start = Clock::now();
    int taken = 0;
    for (int i = 0; i < 18; ++i) taken += UploadAs(port, "bin;" + std::to_string(32 << 20), 32u << 20).rfind("2;", 0) == 0;
    const double ms = MsSince(start);
    const int a = StatusOf(http, withSession), b = StatusOf(http, without), c = StatusOf(http, text);
    std::printf("a stranger sends 576 MiB without a session in %.0f ms (%d of 18 taken); then another user's picture "
                "under its session %d, an older client's picture without one %d, a waiting leave message's text %d "
                "(message stored: %d)\n",
                ms, taken, a, b, c, stored ? stored->status : -1);
    Goal("  the session's picture and the waiting text lost", (a != 200) + (c != 200), "", 1);
    server.Stop();
}

// Wrong mail-delivery passwords from `guessers` at once; another client's GETs and another
// user's IM sign-ins meanwhile.
void MailGuessStall(int seconds) {
    for (int guessers : {1, 8, 64}) {
        services::Server server;
        if (!server.Start()) return;
        services::AddMailUser(server, 10002, "lina-mail", "right-pass", "d", "a");
        std::atomic<bool> done{false};
        std::atomic<int> guesses{0};
        std::vector<std::thread> threads;
        for (int g = 0; g < guessers; ++g)
            threads.emplace_back([&] {
                httplib::Client guess("127.0.0.1", server.HttpPort());
                guess.set_read_timeout(30, 0);
                while (!done) {
                    guess.Get(std::string(services::kMailDeliveryPath) +
                              "?do=pool-cate-add&name=x&description=x&username=lina-mail&password=wrong");
                    ++guesses;
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<double> gets, signIns;
        int failedGets = 0, failedSignIns = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            const auto at = Clock::now();
            httplib::Client client("127.0.0.1", server.HttpPort());
            client.set_read_timeout(30, 0);
            auto r = client.Get("/reqcfgtime.php");
            if (r && r->status == 200) gets.push_back(MsSince(at));
            else ++failedGets;
            const auto signAt = Clock::now();
            Session other(server.ImPort(), "zhangwei");
            if (other.id.empty()) ++failedSignIns;
            else signIns.push_back(MsSince(signAt));
            std::this_thread::sleep_until(at + std::chrono::milliseconds(1000));
        }
        done = true;
        for (auto& t : threads) t.join();
        std::printf("%d mail-delivery guessers at once (%d guesses answered): GETs %zu answered, %d failed; another "
                    "user's IM sign-ins %zu, %d failed\n",
                    guessers, guesses.load(), gets.size(), failedGets, signIns.size(), failedSignIns);
        Goal("  another client's GET median, ms", Median(gets), "ms", 200);
        Goal("  another user's sign-in worst, ms", failedSignIns ? 1e9 : Worst(signIns), "ms", 1000);
        server.Stop();
    }
}

// `guessers` threads guess at once, spread over `accounts`, each a fresh connection; each
// account's owner signs in `tries` times meanwhile.
void OwnersAmongGuessers(int guessers, const std::vector<std::string>& accounts, int tries) {
    services::Server server;
    if (!server.Start()) return;
    std::atomic<bool> done{false};
    std::atomic<int> guesses{0};
    std::vector<std::thread> threads;
    for (int g = 0; g < guessers; ++g)
        threads.emplace_back([&, g] {
            const std::string& account = accounts[static_cast<size_t>(g) % accounts.size()];
            while (!done) {
                const int fd = platform::net::ConnectLoopback(server.ImPort(), 30000, 30000);
                if (fd < 0) continue;
                bench::SignIn(fd, account, "wrong-guess");
                close(fd);
                ++guesses;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> ms;
    int refused = 0;
    for (int t = 0; t < tries; ++t)
        for (const std::string& account : accounts) {
            const auto at = Clock::now();
            Session owner(server.ImPort(), account);
            if (owner.id.empty()) ++refused;
            else ms.push_back(MsSince(at));
        }
    done = true;
    for (auto& t : threads) t.join();
    std::printf("IM: %d guessers at once on %zu account(s) (%d guesses answered); the owners' sign-ins: %zu in, "
                "%d refused, median %.0f ms, worst %.0f ms\n",
                guessers, accounts.size(), guesses.load(), ms.size(), refused, Median(ms), Worst(ms));
    Goal("  the owners' sign-ins refused", refused, "", 1);
    Goal("  the owners' sign-in worst, ms", Worst(ms), "ms", 5000);
    server.Stop();
}

void OwnersAmongMailGuessers(int guessers, int tries) {
    services::Server server;
    if (!server.Start()) return;
    services::AddMailUser(server, 10002, "lina-mail", "right-pass", "d", "a");
    std::string last;
    const auto ask = [&](const std::string& password) {
        httplib::Client http("127.0.0.1", server.HttpPort());
        http.set_read_timeout(30, 0);
        auto r = http.Get(std::string(services::kMailDeliveryPath) +
                          "?do=pool-cate-add&name=x&description=x&username=lina-mail&password=" + password);
        if (password != "wrong") last = r ? std::to_string(r->status) + " " + r->body : "none";
        return r && r->body.find("auth_failed") == std::string::npos;
    };
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int g = 0; g < guessers; ++g)
        threads.emplace_back([&] {
            while (!done) ask("wrong");
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> ms;
    int refused = 0;
    for (int t = 0; t < tries; ++t) {
        const auto at = Clock::now();
        if (ask("right-pass")) ms.push_back(MsSince(at));
        else ++refused, std::printf("  try %d refused after %.0f ms: %s\n", t, MsSince(at), last.c_str());
    }
    done = true;
    for (auto& t : threads) t.join();
    std::printf("mail delivery: %d guessers at once; the owner's logins: %zu in, %d refused, worst %.0f ms\n", guessers,
                ms.size(), refused, Worst(ms));
    Goal("  the owner's logins refused", refused, "", 1);
    Goal("  the owner's login worst, ms", Worst(ms), "ms", 5000);
    server.Stop();
}

void OwnerGuessing() {
    const std::vector<std::string> all = {"zhangwei", "lina", "wangfang", "liuyang", "chenjing", "zhaolei"};
    OwnersAmongGuessers(8, {"lina"}, 6);
    OwnersAmongGuessers(32, {"lina"}, 6);
    OwnersAmongGuessers(32, all, 1);
    OwnersAmongMailGuessers(8, 6);
    OwnersAmongMailGuessers(32, 6);
}

// Eight senders without a session, each just fast enough (24 KB/s); then a client's uploads of
// 1 MB, one every 4 s, under its session and (as an older client) without one.
void FastEnoughSenders() {
    services::Server server;
    if (!server.Start()) return;
    const int port = server.UploadPort();
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&] {
            const std::vector<char> piece(2400, 's');
            while (!done) {
                const int fd = platform::net::ConnectLoopback(port, 2000, 2000);
                const std::string header = "bin;" + std::to_string(16 << 20);
                if (fd >= 0 && platform::net::SendAll(fd, header.data(), header.size()) &&
                    UploadAnswer(fd) == "1;0;ready") {
                    while (!done && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (fd >= 0) close(fd);
                if (!done) ++reconnects, std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Session user(server.ImPort(), "lina");
    for (const bool signedIn : {true, false}) {
        std::vector<double> ms;
        std::string last;
        for (int i = 0; i < 10; ++i) {
            const auto at = Clock::now();
            const std::string answer =
                UploadAs(port, "bin;" + std::to_string(1 << 20) + (signedIn ? ";" + user.id : std::string()), 1 << 20);
            if (answer.rfind("2;", 0) == 0) ms.push_back(MsSince(at));
            else last = answer.empty() ? "(closed)" : answer;
            std::this_thread::sleep_until(at + std::chrono::seconds(4));
        }
        std::printf("8 senders at 24 KB/s without a session: %zu of 10 client uploads of 1 MB %s stored in 40 s%s%s\n",
                    ms.size(), signedIn ? "under a session" : "without a session (an older client)",
                    last.empty() ? "" : ", the last refused: ", last.c_str());
        if (signedIn)
            Goal("  a signed-in client's 1 MB upload, worst, ms", ms.size() == 10 ? Worst(ms) : 1e9, "ms", 2000);
    }
    done = true;
    for (auto& t : senders) t.join();
    std::printf("  (the senders came back %d times)\n", reconnects.load());
    server.Stop();
}

// 40 readers of a large file read 1 MB every 8 s (or never read); another client's GETs.
void SlowReaders(int seconds) {
    for (const bool reading : {true, false}) {
        services::Server server;
        if (!server.Start()) return;
        Session user(server.ImPort(), "lina");
        const std::string path = UploadedPath(UploadAs(server.UploadPort(), "bin;" + std::to_string(64 << 20) + ";" + user.id, 64u << 20));
        std::atomic<bool> done{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < 40; ++i)
            readers.emplace_back([&] {
                std::vector<char> sink(1 << 20);
                while (!done) {
                    const int fd = platform::net::ConnectLoopback(server.HttpPort(), 2000, 2000);
                    const std::string get = "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
                    bool open = fd >= 0 && platform::net::SendAll(fd, get.data(), get.size());
                    while (open && !done) {
                        char c;
                        for (int waited = 0; waited < 8000 && !done && open; waited += 50) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            // One that never reads comes back as soon as it is dropped.
                            if (!reading && recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) open = false;
                        }
                        size_t got = 0;
                        while (reading && open && got < sink.size()) {
                            const ssize_t n = recv(fd, sink.data(), sink.size() - got, MSG_DONTWAIT);
                            if (n == 0 || (n < 0 && errno != EAGAIN)) open = false;
                            if (n <= 0) break;
                            got += static_cast<size_t>(n);
                        }
                    }
                    if (fd >= 0) close(fd);
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        LegitimateGets(server.HttpPort(), seconds,
                       reading ? "40 readers of a 64 MB file, 1 MB every 8 s" : "40 readers of a 64 MB file that never read");
        done = true;
        for (auto& t : readers) t.join();
        server.Stop();
    }
}

// Another user's login, account, site and post at the target sites, then a stranger's 257
// logins, 1,000 registrations, 4,096 sites and 72 MB of posts.
void PosterState() {
    services::Server server;
    if (!server.Start()) return;
    httplib::Client http("127.0.0.1", server.HttpPort());
    TargetSites sites(server);
    const auto registered = [&](const std::string& site, const std::string& user) { return sites.Register(site, user); };
    const auto login = [&](const std::string& site, const std::string& user) { return sites.Login(site, user); };
    const auto post = [&](const std::string& site, const std::string& cookie, const std::string& body) {
        auto r = sites.Post(site, cookie, body);
        return r ? r->body : std::string();
    };
    registered("hers", "her");
    registered("shared", "her");
    const std::string herLogin = login("shared", "her");
    const std::string herPost = post("shared", herLogin, "hello");
    const std::string herPage = "/target/shared/t/" + herPost.substr(herPost.find('=') + 1);
    const auto start = Clock::now();
    registered("shared", "x");
    std::string cookie;
    for (int i = 0; i < 257; ++i) cookie = login("shared", "x");
    for (int i = 0; i < 1000; ++i) registered("shared", std::string("x").append(std::to_string(i)));
    for (int i = 0; i < 4096; ++i) registered(std::string("s").append(std::to_string(i)), "x");
    const std::string mb(1000000 - 64, 'b');  // a post of near 1 MB, within the host's body limit
    int posted = 0;
    for (int i = 0; i < 72; ++i) posted += post("shared", cookie, mb).rfind("ok post=", 0) == 0;
    const double ms = MsSince(start);
    const bool loginKept = post("shared", herLogin, "again").rfind("ok post=", 0) == 0;
    const bool accountKept = server.Poster().SiteAccounts("shared").count("her") == 1;
    const bool siteKept = server.Poster().SiteAccounts("hers").count("her") == 1;
    const bool postKept = StatusOf(http, herPage) == 200;
    std::printf("a stranger's 257 logins, 1,000 registrations, 4,096 sites and 72 MB of posts (%d stored) in %.0f ms: "
                "her login %s, her account %s, her site %s, her post %s\n",
                posted, ms, loginKept ? "kept" : "LOST", accountKept ? "kept" : "LOST", siteKept ? "kept" : "LOST",
                postKept ? "kept" : "LOST");
    Goal("  another user's state lost (of 4)", !loginKept + !accountKept + !siteKept + !postKept, "", 1);
    server.Stop();
}

// Guessers at lina from the owner's own address, a fresh connection for each guess: 64 of them
// (the address's 64 places all taken by guesses in line or in their pauses), lina's owner
// signing in meanwhile; then 16 of them while a churner (four threads) opens idle connections
// without end (each newcomer past the address's cap makes room), the owner of an account nobody
// guesses at signing in meanwhile.
void GuessersInLine() {
    struct Case {
        int guessers;
        bool churner;
        const char* owner;
    };
    for (const Case c : {Case{64, false, "lina"}, Case{16, true, "zhangwei"}}) {
        services::Server server;
        if (!server.Start()) return;
        const int port = server.ImPort();
        std::atomic<bool> done{false};
        std::atomic<int> guesses{0}, churned{0};
        std::vector<std::thread> threads;
        for (int g = 0; g < c.guessers; ++g)
            threads.emplace_back([&] {
                while (!done) {
                    const int fd = platform::net::ConnectLoopback(port, 30000, 30000);
                    if (fd < 0) continue;
                    bench::SignIn(fd, "lina", "wrong-guess");
                    close(fd);
                    ++guesses;
                }
            });
        // Four threads of the churner, each holding its newest 32.
        for (int t = 0; c.churner && t < 4; ++t)
            threads.emplace_back([&] {
                std::vector<int> held;
                while (!done) {
                    const int fd = platform::net::ConnectLoopback(port, 1000, 1000);
                    if (fd >= 0) held.push_back(fd), ++churned;
                    if (held.size() > 32) {
                        close(held.front());
                        held.erase(held.begin());
                    }
                }
                for (int fd : held) close(fd);
            });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::vector<double> ms;
        int refused = 0;
        for (int t = 0; t < 7; ++t) {
            const auto at = Clock::now();
            Session owner(port, c.owner);
            if (owner.id.empty()) ++refused;
            else ms.push_back(MsSince(at));
        }
        done = true;
        for (auto& t : threads) t.join();
        std::printf("IM: %d guessers at lina, a connection each guess (%d answered)%s; %s's sign-ins: %zu of 7 in, "
                    "median %.0f ms, worst %.0f ms\n",
                    c.guessers, guesses.load(),
                    c.churner ? (", and a churner of idle connections (" + std::to_string(churned.load()) + " opened)").c_str()
                              : "",
                    c.owner, ms.size(), Median(ms), Worst(ms));
        Goal("  the owner's sign-ins refused or closed (of 7)", refused, "", 1);
        Goal("  the owner's sign-in worst, ms", refused ? 1e9 : Worst(ms), "ms", 5000);
        server.Stop();
    }
}

// Crowds guessing at one to four accounts, a connection per guess, 64 on each of 127.0.0.2 to
// 127.0.0.7 (their places fill the 256 for connections not signed in), and one at lina with four
// guessers on the owners' own address: how soon each owner, of an account guessed at or not, is
// in from 127.0.0.1 (ImServerSignIn.CrowdsAtAnyAccountsLeaveEveryOwnerAPlaceAndHerCheck checks
// that she is, at her first try).
void CrowdsAtAccounts() {
    struct Case {
        const char* what;
        std::vector<const char*> guessed;
        int ownAddressGuessers;
    };
    const Case cases[] = {
        {"one account", {"lina"}, 0},
        {"two accounts", {"lina", "chenjing"}, 0},
        {"three accounts", {"lina", "chenjing", "liuyang"}, 0},
        {"four accounts", {"lina", "chenjing", "liuyang", "wangfang"}, 0},
        {"one account, 4 guessers on 127.0.0.1", {"lina"}, 4},
    };
    for (const Case& c : cases) {
        services::Server server;
        if (!server.Start()) return;
        const int port = server.ImPort();
        std::atomic<bool> done{false};
        std::atomic<int> guesses{0};
        std::vector<std::thread> crowd;
        const auto guessAt = [&](const char* account, uint32_t address) {
            crowd.emplace_back([&, account, address] {
                while (!done) {
                    const int fd = services::testing::ConnectFrom(port, address, 30, 10);
                    if (fd < 0) continue;
                    bench::SignIn(fd, account, "wrong-guess");
                    close(fd);
                    ++guesses;
                }
            });
        };
        for (int i = 0; i < 6 * 64; ++i)
            guessAt(c.guessed[static_cast<size_t>(i) % c.guessed.size()],
                    platform::net::kLoopbackAddress + 1 + static_cast<uint32_t>(i / 64));
        for (int i = 0; i < c.ownAddressGuessers; ++i) guessAt(c.guessed[0], platform::net::kLoopbackAddress);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::vector<const char*> owners = c.guessed;
        owners.insert(owners.end(), {"zhangwei", "zhaolei"});
        for (const char* account : owners) {
            std::vector<double> ms;
            int refused = 0;
            for (int t = 0; t < 5; ++t) {
                const auto at = Clock::now();
                Session owner(port, account);
                if (owner.id.empty()) ++refused;
                else ms.push_back(MsSince(at));
            }
            const bool guessed = std::find(c.guessed.begin(), c.guessed.end(), account) != c.guessed.end();
            std::printf("IM, crowds at %s (%d guesses so far): %s's sign-ins (%s) %zu of 5 in, median %.0f ms, "
                        "worst %.0f ms\n",
                        c.what, guesses.load(), account, guessed ? "guessed at" : "not guessed at", ms.size(), Median(ms),
                        Worst(ms));
            Goal("  refused or closed (of 5)", refused, "", 1);
            Goal("  worst, ms", refused ? 1e9 : Worst(ms), "ms", 5000);
        }
        done = true;
        for (auto& t : crowd) t.join();
        server.Stop();
    }
}

// 64 senders without a session, eight on each of 127.0.0.2 to 127.0.0.9, each at 20 KB/s (just
// above the useful rate) and back at once when refused or closed; then a client's uploads of
// 1 MB from 127.0.0.1, one every 2 s, under its session and (an older client) without one.
void SendersFromManyAddresses() {
    services::Server server;
    if (!server.Start()) return;
    const int port = server.UploadPort();
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0}, sending{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 64; ++i)
        senders.emplace_back([&, i] {
            const uint32_t source = platform::net::kLoopbackAddress + 1 + static_cast<uint32_t>(i / 8);
            const std::vector<char> piece(2048, 's');
            while (!done) {
                const int fd = services::testing::ConnectFrom(port, source, 2, 2);
                // 4 MB each: all 64 fit the pool without a session and their addresses' shares.
                const std::string header = "bin;" + std::to_string(4 << 20);
                if (fd >= 0 && platform::net::SendAll(fd, header.data(), header.size()) &&
                    UploadAnswer(fd) == "1;0;ready") {
                    ++sending;
                    while (!done && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    --sending;
                }
                if (fd >= 0) close(fd);
                if (!done) ++reconnects;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Session user(server.ImPort(), "lina");
    for (const bool signedIn : {true, false}) {
        std::vector<double> ms;
        std::string last;
        for (int i = 0; i < 8; ++i) {
            const auto at = Clock::now();
            const std::string answer =
                UploadAs(port, "bin;" + std::to_string(1 << 20) + (signedIn ? ";" + user.id : std::string()), 1 << 20);
            if (answer.rfind("2;", 0) == 0) ms.push_back(MsSince(at));
            else last = answer.empty() ? "(closed)" : answer;
            std::this_thread::sleep_until(at + std::chrono::seconds(2));
        }
        std::printf("64 senders at 20 KB/s without a session on 127.0.0.2-9 (%d sending): %zu of 8 client uploads of "
                    "1 MB %s stored%s%s\n",
                    sending.load(), ms.size(), signedIn ? "under a session" : "without a session (an older client)",
                    last.empty() ? "" : ", the last refused: ", last.c_str());
        if (signedIn) {
            Goal("  signed-in uploads not stored (of 8)", 8.0 - static_cast<double>(ms.size()), "", 1);
            Goal("  a signed-in client's 1 MB upload, worst, ms", ms.size() == 8 ? Worst(ms) : 1e9, "ms", 2000);
        }
    }
    done = true;
    for (auto& t : senders) t.join();
    std::printf("  (the senders came back %d times)\n", reconnects.load());
    server.Stop();
}

// ---- the diagnosis' look at a site: a hostile site on loopback, one account's diagnoses ------

// A site on loopback that answers every request the way `Kind` says, all its connections on
// one thread, until it is destroyed: header lines without end as fast as they are taken, or a
// 100,000-byte body announced and then given a byte every 2 s.
class HostileSite {
public:
    enum class Kind { EndlessHeaders, TrickledBody };
    explicit HostileSite(Kind kind) : kind_(kind) {
        listenFd_ = platform::net::OpenLoopbackListener(0, 128, &port_);
        for (int i = 0; i < 512; ++i) lines_ += "X-Line-" + std::to_string(i) + ": " + std::string(100, 'h') + "\r\n";
        if (listenFd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~HostileSite() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Peer& p : peers_) close(p.fd);
        if (listenFd_ >= 0) close(listenFd_);
    }
    int Port() const { return port_; }
    int MostOpen() const { return mostOpen_; }
    double SentMb() const { return sent_ / 1048576.0; }

private:
    struct Peer {
        int fd;
        bool answered = false;  // the status line (and, trickling, the head) went
        Clock::time_point next;
    };
    void Run() {
        std::vector<pollfd> fds;
        char sink[4096];
        while (!done_) {
            fds.assign(1, pollfd{listenFd_, POLLIN, 0});
            for (const Peer& p : peers_) {
                const bool writing = kind_ == Kind::EndlessHeaders && p.answered;
                fds.push_back({p.fd, static_cast<short>(POLLIN | POLLRDHUP | (writing ? POLLOUT : 0)), 0});
            }
            poll(fds.data(), fds.size(), 50);
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) peers_.push_back({fd, false, Clock::now()});
            }
            const auto now = Clock::now();
            for (size_t i = 0; i < peers_.size() && i + 1 < fds.size(); ++i) {
                Peer& p = peers_[i];
                bool gone = false;
                if (fds[i + 1].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
                    const ssize_t n = recv(p.fd, sink, sizeof(sink), 0);
                    gone = n == 0 || (n < 0 && errno != EAGAIN);
                    if (n > 0 && !p.answered) {
                        const std::string first = kind_ == Kind::EndlessHeaders
                                                      ? "HTTP/1.1 200 OK\r\n"
                                                      : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                                        "Content-Length: 100000\r\n\r\n";
                        gone = send(p.fd, first.data(), first.size(), MSG_NOSIGNAL) <= 0;
                        p.answered = true;
                        p.next = now + std::chrono::seconds(2);
                    }
                }
                if (!gone && p.answered && kind_ == Kind::EndlessHeaders && (fds[i + 1].revents & POLLOUT)) {
                    const ssize_t n = send(p.fd, lines_.data(), lines_.size(), MSG_NOSIGNAL);
                    gone = n < 0 && errno != EAGAIN;
                    if (n > 0) sent_ += n;
                }
                if (!gone && p.answered && kind_ == Kind::TrickledBody && now >= p.next) {
                    gone = send(p.fd, "x", 1, MSG_NOSIGNAL) != 1;
                    p.next = now + std::chrono::seconds(2);
                }
                if (gone) {
                    close(p.fd);
                    p.fd = -1;
                }
            }
            peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [](const Peer& p) { return p.fd < 0; }),
                         peers_.end());
            mostOpen_ = std::max<int>(mostOpen_, static_cast<int>(peers_.size()));
        }
    }
    Kind kind_;
    int listenFd_ = -1;
    int port_ = 0;
    std::string lines_;
    std::atomic<bool> done_{false};
    std::atomic<int> mostOpen_{0};
    std::atomic<long long> sent_{0};
    std::vector<Peer> peers_;  // the thread's
    std::thread thread_;
};

// `threads` diagnoses of one site at once by one signed-in account, each asked again as soon as
// it is answered, a new address each time (the minute a site's look is kept for does not help).
class Diagnoses {
public:
    Diagnoses(int httpPort, const std::string& session, int sitePort, int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([=, this] {
                for (int n = 0; !done_; ++n) {
                    httplib::Client client("127.0.0.1", httpPort);
                    client.set_connection_timeout(5, 0);
                    client.set_read_timeout(120, 0);
                    const std::string site = "127.0.0.1:" + std::to_string(sitePort) + "/d" + std::to_string(i) + "_" +
                                             std::to_string(n);
                    auto reply = client.Get("/request_marketing_onekey.php?sid=" + session + "&site=" + site + "&func=1");
                    if (reply && reply->status == 200) ++answered_;
                    else if (reply) ++busy_;
                    if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
    }
    ~Diagnoses() { Stop(); }
    void Stop() {
        done_ = true;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    int Answered() const { return answered_; }
    int Busy() const { return busy_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> answered_{0}, busy_{0};
    std::vector<std::thread> threads_;
};

// The process's resident memory every 100 ms while it lives: the most above where it began.
class RssWatch {
public:
    RssWatch() : start_(StatusMb("VmRSS:")) {
        thread_ = std::thread([this] {
            while (!done_) {
                const double now = StatusMb("VmRSS:") - start_;
                if (now > most_) most_ = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~RssWatch() { Stop(); }
    double Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return most_;
    }

private:
    const double start_;
    std::atomic<bool> done_{false};
    std::atomic<double> most_{0};
    std::thread thread_;
};

// One account diagnoses a site whose reply is header lines without end, four at once, for
// `seconds`: the services' resident memory, and another client's GETs meanwhile.
void DiagnosisEndlessHeaders(int seconds) {
    services::Server server;
    if (!server.Start()) return;
    Session user(server.ImPort(), "lina");
    auto site = std::make_unique<HostileSite>(HostileSite::Kind::EndlessHeaders);
    RssWatch rss;
    Diagnoses diagnoses(server.HttpPort(), user.id, site->Port(), 4);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the attack has begun
    LegitimateGets(server.HttpPort(), seconds, "one account's diagnoses of a site sending header lines without end");
    const double grown = rss.Stop();
    const double sent = site->SentMb();
    site.reset();  // a look that never ends would otherwise hold the diagnoses
    diagnoses.Stop();
    std::printf("  (the site sent %.0f MB; diagnoses answered %d, busy %d)\n", sent, diagnoses.Answered(),
                diagnoses.Busy());
    Goal("  the services' resident memory grown, at most, MB", grown, "MB", 64);
    server.Stop();
}

// One account's 40 diagnoses at once of a site that trickles its body a byte every 2 s:
// another client's GETs, and how many fetches the site sees at once.
void DiagnosisSlowSite(int seconds) {
    services::Server server;
    if (!server.Start()) return;
    Session user(server.ImPort(), "lina");
    auto site = std::make_unique<HostileSite>(HostileSite::Kind::TrickledBody);
    RssWatch rss;
    Diagnoses diagnoses(server.HttpPort(), user.id, site->Port(), 40);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LegitimateGets(server.HttpPort(), seconds, "one account's 40 diagnoses at once of a site trickling a byte every 2 s");
    const double grown = rss.Stop();
    std::printf("  (fetches at once, at most: %d; diagnoses answered %d, busy %d)\n", site->MostOpen(),
                diagnoses.Answered(), diagnoses.Busy());
    Goal("  the services' resident memory grown, at most, MB", grown, "MB", 64);
    site.reset();
    diagnoses.Stop();
    server.Stop();
}

// ---- big result reports: several accounts' reports against another account's GETs --------

// A product saved under `session`; its mid, 0 when none was given.
long long SaveProduct(httplib::Client& http, const std::string& session) {
    auto r = http.Post(("/post_marketing_save_v6.php?sid=" + Encode(session)).c_str(), "mid=0&clsid=3&content=x",
                       "application/x-www-form-urlencoded");
    return r && r->status == 200 ? std::atoll(r->body.c_str()) : 0;
}

// `accounts` accounts each report `sites` published sites of a product of theirs, the next
// report as soon as the last is answered, for `seconds`; another account's GETs (its product
// list, then the configuration time) one every 100 ms meanwhile.
void BigReports(int accounts, int sites, int seconds) {
    services::Server server;
    if (!server.Start()) return;
    struct Reporter {
        std::unique_ptr<Session> session;
        std::string body;
    };
    std::vector<Reporter> reporters;
    httplib::Client setup("127.0.0.1", server.HttpPort());
    for (int k = 0; k < accounts; ++k) {
        const std::string name = "reporter" + std::to_string(k);
        server.Im().AddAccount(name, "demo1234");
        auto session = std::make_unique<Session>(server.ImPort(), name);
        const long long mid = SaveProduct(setup, session->id);
        std::string body = "content=<lmr><msg mid=\"" + std::to_string(mid) + "\" title=\"t\" suc=\"" +
                           std::to_string(sites) + "\" sucrate=\"100\">";
        for (int s = 1; s <= sites; ++s) {
            const std::string n = std::to_string(s);
            body += "<info infoid=\"" + n + "\" siteid=\"" + n + "\" url=\"/a/" + n + "\"/>";
        }
        body += "</msg></lmr>";
        reporters.push_back({std::move(session), std::move(body)});
    }
    server.Im().AddAccount("watcher", "demo1234");
    Session watcher(server.ImPort(), "watcher");
    SaveProduct(setup, watcher.id);

    std::atomic<bool> done{false};
    std::atomic<int> stored{0}, refused{0};
    std::vector<std::thread> threads;
    for (const Reporter& r : reporters)
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", server.HttpPort());
            http.set_read_timeout(300, 0);
            const std::string target = "/post_marketing_result_v6.php?module=1&sid=" + Encode(r.session->id);
            while (!done) {
                auto reply = http.Post(target.c_str(), r.body, "text/plain");
                if (reply && reply->status == 200 && reply->body == "1") ++stored;
                else ++refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the reports have begun
    const std::string gets[] = {"/request_marketing_result.php?b=0&c=10&module=1&sid=" + Encode(watcher.id),
                                "/reqcfgtime.php"};
    std::vector<double> ms;
    int failed = 0;
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::seconds(seconds); ++i) {
        const auto at = Clock::now();
        httplib::Client client("127.0.0.1", server.HttpPort());
        client.set_read_timeout(60, 0);
        auto reply = client.Get(gets[i % 2].c_str());
        if (reply && reply->status == 200) ms.push_back(MsSince(at));
        else ++failed;
        std::this_thread::sleep_until(at + std::chrono::milliseconds(100));
    }
    done = true;
    for (auto& t : threads) t.join();
    std::printf("%d accounts report %d sites each (bodies of %.0f KB) in a loop for %d s: %d reports stored, %d not; "
                "another account's GETs %zu answered, %d failed, worst %.0f ms\n",
                accounts, sites, reporters.empty() ? 0.0 : reporters[0].body.size() / 1024.0, seconds, stored.load(),
                refused.load(), ms.size(), failed, Worst(ms));
    Goal("  another account's GET median, ms", failed ? 1e9 : Median(ms), "ms", 50);
    server.Stop();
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
    if (Wanted("http")) HttpLockout(20);
    if (Wanted("upload")) {
        char folder[] = "/tmp/services_bench_XXXXXX";
        if (mkdtemp(folder)) {
            UploadLockout(folder);
            std::filesystem::remove_all(folder);
        }
    }
    if (Wanted("guess")) GuessingStranger(66);
    if (Wanted("storm")) SignInStorm(20);
    if (Wanted("leavecap")) LeaveMessageCaps();
    if (Wanted("poster")) PosterSites();
    if (Wanted("fill")) StrangerFill();
    if (Wanted("mailstall")) MailGuessStall(15);
    if (Wanted("owners")) OwnerGuessing();
    if (Wanted("share")) FastEnoughSenders();
    if (Wanted("readers")) SlowReaders(20);
    if (Wanted("posterstate")) PosterState();
    if (Wanted("line")) GuessersInLine();
    if (Wanted("crowd")) SendersFromManyAddresses();
    if (Wanted("crowds")) CrowdsAtAccounts();
    if (Wanted("diagheaders")) DiagnosisEndlessHeaders(12);
    if (Wanted("diagslow")) DiagnosisSlowSite(20);
    if (Wanted("reports")) BigReports(6, 19000, 20);
    if (!Wanted("classic")) {
        server.Stop();
        return 0;
    }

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

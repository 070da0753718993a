// im_hostile: hostile peers against a `services` process (started here, with a 1024-descriptor
// limit and a state file), each figure printed beside its goal:
//  1. 2,000 idle connections: how many the server holds, its threads and memory, and the time
//     of a real sign-in meanwhile; again after the sign-in time-out.
//  2. Password guessing: a real sign-in alone, then with 32 guessers (each from its own address)
//     running; 1,000 connections that send a sign-in and go, and the processor time they cost.
//  3. Held texts and `kill -9` in the middle of their delivery: held before, delivered, still
//     held after the restart, lost (goal: none) and shown twice (goal: none).
//  4. One sender floods an absent receiver with 5,000 texts of 32 KiB: held, refused, the
//     database's size, and the server's memory when the receiver signs in.
//  5. A crowd guessing lina's password from six other addresses, each guess on a new
//     connection (64 at a time from each): sign-ins of lina, chenjing and zhangwei from
//     127.0.0.1, and how long a signed-in user's look at a record waits meanwhile.
// Usage: im_hostile [path of services]  (default: ../bin/services beside this program); the
// sections chosen with IM_HOSTILE_ONLY=1,5 (all when unset).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "interfaces/wirelink/im.h"
#include "outside/improto/catalogue.h"
#include "outside/services/testing/frame_client.h"
#include "outside/wirelink/client.h"

namespace {

using bench::Clock;
using bench::Median;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The services program in a child process.
class Services {
public:
    Services(std::string binary, std::string state) : binary_(std::move(binary)), state_(std::move(state)) {}
    // The child never outlives its object. After Kill9 the pid is already -1, so Stop has nothing
    // left to do.
    ~Services() { Stop(); }

    // Forks the server and learns its IM port from the first line it prints. When the exec fails
    // the child exits with 127, the read ends at end of file with an empty line and the result is
    // false; pid_ stays set, so the destructor still reaps the child.
    bool Start() {
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            // Set between fork and exec, so the limit binds the server alone; this program keeps
            // the higher limit that main gives it for its own side of the connections.
            rlimit files{1024, 1024};
            setrlimit(RLIMIT_NOFILE, &files);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(binary_.c_str(), binary_.c_str(), "--state", state_.c_str(), static_cast<char*>(nullptr));
            // _exit, not exit: the child holds a copy of the parent's unflushed stdio buffers, and
            // exit would print them a second time.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or the read below would never see end of
        // file when the child dies before printing a line.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        // Nobody reads the server's later output. main ignores SIGPIPE before the first Start and
        // an ignored signal stays ignored across exec, so unless the server changes that, a later
        // write to this pipe fails with an error instead of ending it.
        close(out[0]);
        // %*d skips a number without counting it, so a result of 1 means that the im port was
        // read. "http=1 upload=2 im=3 relay=4" sets im_ to 3.
        return std::sscanf(line.c_str(), "http=%*d upload=%*d im=%d relay=%*d", &im_) == 1;
    }
    // SIGKILL leaves the server no moment to finish or flush anything. waitpid returns only once
    // it is dead, so whoever reads the state file after this call reads what the dead process
    // left.
    void Kill9() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits without a time limit for the server to end, so a second server can then be started on
    // the same state file.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t Pid() const { return pid_; }
    int ImPort() const { return im_; }

    // From /proc: threads, resident memory (MB), processor time (ms).
    long Status(const char* key) const {
        // Read anew at each call, since /proc shows the values of the moment. The key must start
        // the line; atol skips the blanks after it and stops at the unit: "VmRSS:  51200 kB" gives
        // 51200, which RssMb turns into 50.0. A process that is gone gives -1.
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
        return -1;
    }
    long Threads() const { return Status("Threads:"); }
    double RssMb() const { return Status("VmRSS:") / 1024.0; }
    double CpuMs() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the program's name in parentheses and may itself hold blanks or a
        // ')', so counting fields starts after the last ')'. Two characters further on is the
        // state letter.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return -1;
        char state;
        unsigned long utime = 0, stime = 0;
        // After the state (field 3) ten fields are skipped, 4 to 13, which leaves utime and stime,
        // fields 14 and 15.
        std::sscanf(stat.c_str() + close + 2, "%c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &state, &utime,
                    &stime);
        // Both are in clock ticks. At 100 ticks a second, 250 ticks are 2,500 ms, and differences
        // smaller than 10 ms cannot be seen.
        return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
    }

private:
    std::string binary_, state_;
    pid_t pid_ = -1;
    int im_ = 0;
};

uint32_t Loopback(int last, int third = 0) { return 0x7F000000u | (third << 8) | last; }

// A reply may be a sign-in waiting its turn behind a crowd: reads wait 20 s.
int ConnectFrom(int port, uint32_t source) { return services::testing::ConnectFrom(port, source, 20); }

// True only when the whole frame was handed to the kernel; a partial send counts as a failure,
// because the rest is not sent later.
bool SendMessage(int fd, const improto::Message& m) {
    std::string frame;
    return improto::EncodeFrame(m, &frame) &&
           send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// The sign-in reply's result, -1 when the connection ended first.
int SignIn(int fd, const std::string& account, const std::string& password) {
    if (!SendMessage(fd, improto::Message(improto::kSignIn).Add("account", account).Add("password", password)))
        return -1;
    improto::FrameDecoder decoder;
    improto::Message m;
    char buf[65536];
    for (;;) {
        // One recv may bring several frames or only part of one, so the decoder is emptied before
        // each further read. Frames of other types are passed over until the sign-in reply comes.
        while (decoder.Next(&m) == improto::FrameDecoder::Result::Message)
            if (m.Type() == improto::kSignInReply) return m.Int("result", -1);
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return -1;
        decoder.Feed(buf, static_cast<size_t>(n));
    }
}

// A real user's sign-in from 127.0.0.1, in ms; negative when refused.
double TimedSignIn(int port, const std::string& account = "zhangwei") {
    // The clock starts before the connect, so time spent waiting to be connected counts as part of
    // the sign-in.
    const auto start = Clock::now();
    const int fd = ConnectFrom(port, Loopback(1));
    if (fd < 0) return -1;
    const int result = SignIn(fd, account, "demo1234");
    const double ms = MsSince(start);
    close(fd);
    return result == improto::kOk ? ms : -1 - result;
}

// A time-out of 0 makes poll look without waiting. POLLRDHUP has to be asked for, while POLLHUP
// and POLLERR are reported anyway. Data waiting to be read does not count as closed.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void IdleConnections(Services& services) {
    std::printf("\n1. idle connections (services limited to 1024 descriptors)\n");
    std::printf("   before: threads %ld, memory %.1f MB\n", services.Threads(), services.RssMb());
    std::vector<int> fds;
    for (int i = 0; i < 2000; ++i) {
        const int fd = ConnectFrom(services.ImPort(), Loopback(2 + i / 100, 1));  // 20 peer addresses
        if (fd >= 0) fds.push_back(fd);
    }
    // A connect can succeed before the server has accepted the connection, so the closings need a
    // moment to arrive before they are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int held = 0;
    for (int fd : fds) held += !ClosedByPeer(fd);
    std::printf("   %zu idle connections opened: held %d (goal <= 256, the cap of those not signed in: %s)\n",
                fds.size(), held, bench::Verdict(held <= 256));
    // Taken while the idle connections are still open and before the real sign-ins add work of
    // their own.
    const long threads = services.Threads();
    const double rss = services.RssMb();
    std::printf("   threads %ld (goal <= 300: %s; was 10,013 for 10,000), memory %.1f MB (goal < 100 MB: %s; was 755 "
                "MB)\n",
                threads, bench::Verdict(threads <= 300), rss, bench::Verdict(rss < 100));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(TimedSignIn(services.ImPort()));
    const double worstMeanwhile = *std::max_element(times.begin(), times.end());
    // A refusal is a negative time, which the median and the worst could both hide; the smallest
    // value shows it.
    const double leastMeanwhile = *std::min_element(times.begin(), times.end());  // < 0: refused
    std::printf("   real sign-in meanwhile: median %.1f ms, worst %.1f ms (goal: succeeds, < 200 ms: %s)\n",
                Median(times), worstMeanwhile, bench::Verdict(leastMeanwhile >= 0 && Median(times) < 200));
    // The 5 s time-out plus half a second of margin. This side keeps its descriptors open until
    // after the count, so whatever has closed by then was closed by the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    held = 0;
    for (int fd : fds) held += !ClosedByPeer(fd);
    std::printf("   after the 5 s sign-in time-out: held %d (goal 0: %s), threads %ld\n", held, bench::Verdict(held == 0),
                services.Threads());
    for (int fd : fds) close(fd);
}

void Guessers(Services& services) {
    std::printf("\n2. password guessing\n");
    std::vector<double> alone;
    for (int i = 0; i < 10; ++i) alone.push_back(TimedSignIn(services.ImPort()));
    std::printf("   real sign-in alone: median %.1f ms\n", Median(alone));

    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0}, tryLater{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 32; ++g)
        guessers.emplace_back([&, g] {
            int n = 0;
            while (!stop) {
                const int fd = ConnectFrom(services.ImPort(), Loopback(100 + g));
                if (fd < 0) continue;
                // At most five guesses go over one connection, then the guesser connects again.
                for (int i = 0; i < 5 && !stop; ++i) {
                    std::string guess = std::to_string(++n);
                    guess += "guess";
                    const int r = SignIn(fd, "lina", guess);
                    // No reply came: the connection ended or the read timed out. Such a guess is
                    // not counted, and the guesser goes on with a new connection.
                    if (r < 0) break;
                    ++attempts;
                    tryLater += r == improto::kTryLater;
                }
                close(fd);
            }
        });
    // Gives the guessers time to get going, so that neither the processor reading nor the first
    // timed sign-in falls into their start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpuBefore = services.CpuMs();
    const auto start = Clock::now();
    std::vector<double> crowded;
    for (int i = 0; i < 20; ++i) crowded.push_back(TimedSignIn(services.ImPort()));
    const double seconds = MsSince(start) / 1000;
    const double cpu = services.CpuMs() - cpuBefore;
    // Must come before the joins. A guesser may still be waiting for a reply, so a join can last
    // as long as the read time-out of 20 s.
    stop = true;
    for (auto& t : guessers) t.join();
    int failed = 0;
    for (double t : crowded) failed += t < 0;
    std::printf("   with 32 guessers: median %.1f ms, worst %.1f ms, %d refused (goal < 100 ms, none: %s; was 500-800 "
                "ms)\n",
                Median(crowded), *std::max_element(crowded.begin(), crowded.end()), failed,
                bench::Verdict(Median(crowded) < 100 && failed == 0));
    // Milliseconds of processor time per second, divided by 10, are per cent of one core: 1,500 ms
    // over 2 s is 75%. The processor figure covers only the 20 timed sign-ins, while the guesses
    // count from the guessers' start to their end.
    std::printf("   guesses %d, of which answered 'try later' without a check %d; server processor %.0f%% of one core\n",
                attempts.load(), tryLater.load(), cpu / 10 / seconds);

    // Send a sign-in and go, 1,000 times.
    const double cpuStart = services.CpuMs();
    const auto burst = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        const int fd = ConnectFrom(services.ImPort(), Loopback(2 + i % 20, 2));
        if (fd < 0) continue;
        std::string password = std::to_string(i);
        password += "x";
        SendMessage(fd, improto::Message(improto::kSignIn).Add("account", "wangfang").Add("password", password));
        close(fd);
    }
    const double burstSeconds = MsSince(burst) / 1000;  // the listener's backlog paces the connects
    const double signIn = TimedSignIn(services.ImPort());
    // Until the server is quiet: no processor time for half a second.
    double last = services.CpuMs();
    // Quiet means less than 20 ms of processor time in half a second. last stays at the reading
    // before the quiet interval: readings of 900, 1,400 and 1,410 end the loop with last at 1,400.
    // The real sign-in made just before is included in the total.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double now = services.CpuMs();
        if (now - last < 20) break;
        last = now;
    }
    std::printf("   1,000 sign-ins sent and abandoned (over %.1f s): real sign-in right after %.1f ms; server processor "
                "for them %.0f ms (goal < 2,000 ms: %s; was 102 s busy)\n",
                burstSeconds, signIn, last - cpuStart, bench::Verdict(last - cpuStart < 2000));
}

// Counts in the database itself, over a read-only connection beside the running server, so it also
// works when the server is dead. -1 means the file or the table could not be read.
int CountHeld(const std::string& state, int to) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 5 s for a lock that the server holds while writing, instead of failing at
        // once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM im_offline WHERE to_id = " + std::to_string(to);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int(s, 0);
        // Has to come before the close: sqlite3_close refuses a connection that still has an open
        // statement. Finalizing a null statement does nothing.
        sqlite3_finalize(s);
    }
    // Also reached when the open failed, since SQLite usually hands out a handle even then and it
    // has to be released.
    sqlite3_close(db);
    return count;
}

// Collects what a client shows. OnEvent adds to shown and raised under the lock, and WaitQuiet
// sleeps on changed until they stop growing.
struct Receiver {
    std::mutex lock;
    std::condition_variable changed;
    // Repeats collapse here but still count in raised, so raised minus shown.size() is the number
    // of texts shown again.
    std::set<std::string> shown;
    int raised = 0;
    // The server is killed when raised reaches this number. 0 means no kill, since raised is at
    // least 1 when the two are compared.
    int killAt = 0;
    Services* services = nullptr;

    static int __stdcall OnEvent(int type, void* data, void* user) {
        if (type != TNW_EVENT_CHAT || !data) return 0;
        auto* self = static_cast<Receiver*>(user);
        char content[128];
        if (!static_cast<wirelink::tpacket*>(data)->get("content", content, sizeof(content))) return 0;
        // Held through the kill as well, so no other event is counted until the server is dead.
        // Texts the client had already received may still be raised afterwards.
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->raised;
        self->shown.insert(content);
        // The server dies in the middle of the delivery.
        if (self->raised == self->killAt && self->services) self->services->Kill9();
        self->changed.notify_all();
        return 0;
    }
    // Waits until no text has come for a second.
    void WaitQuiet() {
        std::unique_lock<std::mutex> guard(lock);
        // Starting at -1 forces at least one wait, even when nothing has come yet. Each round
        // notes the count and waits up to a second for a change; the loop ends when a round leaves
        // the count as it was.
        for (int before = -1; before != raised;) {
            before = raised;
            changed.wait_for(guard, std::chrono::seconds(1));
        }
    }
};

void HeldTexts(Services& services, const std::string& binary, const std::string& state, const std::string& users) {
    std::printf("\n3. held texts and kill -9 in the middle of their delivery\n");
    // Accounts the guessing above left alone: liuyang receives.
    const int receiverId = 10004;
    // 220 texts go over the cap of 200 per sender. With all four signed in, 4 x 200 = 800 should
    // be held, which stays below the 1,000 per recipient.
    for (const char* sender : {"zhangwei", "wangfang", "chenjing", "zhaolei"}) {
        wirelink::detail::Client client;
        client.SetDataRoot(users);
        if (client.Login("127.0.0.1", services.ImPort(), sender, "demo1234") != TNW_LOGIN_OK) continue;
        for (int k = 0; k < 220; ++k) {
            // Sender and number come first, before the padding, so each text is distinct and the
            // receiver's set can tell lost ones from repeated ones.
            std::string text = std::string(sender) + " #" + std::to_string(k) + " ";
            text.resize(1024, '.');
            client.Send(improto::Message(improto::kText).AddInt("to", receiverId).Add("text", text));
        }
        client.Logout();
    }
    // Each held text is one synchronous write of the state file: wait until the last is in.
    int waiting = -1;
    // Stops when two counts a second apart agree: 310, 700, 800, 800 ends with 800. Later goals
    // compare with this measured figure, so a sender who could not sign in does not upset them.
    for (int now = CountHeld(state, receiverId); now != waiting; now = CountHeld(state, receiverId)) {
        waiting = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    std::printf("   held for the receiver: %d (4 senders x 220 sent; caps 200 per sender, 1,000 per recipient)\n",
                waiting);

    Receiver receiver;
    // With 800 waiting, the 266th text raised kills the server. Fewer than 3 waiting gives 0 and
    // no kill.
    receiver.killAt = waiting / 3;
    receiver.services = &services;
    wirelink::detail::Client client;
    client.SetDataRoot(users);
    // Set before the login, because the held texts start to come as soon as the receiver is signed
    // in.
    client.SetCallback(&Receiver::OnEvent, &receiver);
    client.Login("127.0.0.1", services.ImPort(), "liuyang", "demo1234");
    receiver.WaitQuiet();
    int before;
    {
        std::lock_guard<std::mutex> guard(receiver.lock);
        before = static_cast<int>(receiver.shown.size());
    }
    client.Logout();
    const int stored = CountHeld(state, receiverId);
    // A text can be shown while its row is still in the file and then counts on both sides, so the
    // sum may exceed the number waiting: 266 shown and 540 held make 806 of 800. Only a smaller
    // sum means that texts were lost.
    std::printf("   shown before the kill: %d; still held after it: %d; shown + held = %d (goal >= %d, none lost: %s; "
                "was 184 of 2,460 lost)\n",
                before, stored, before + stored, waiting, bench::Verdict(before + stored >= waiting));

    // A second server on the state file the killed one left behind. The first object's pid is -1
    // by then, so its destructor does not touch this one.
    Services again(binary, state);
    if (!again.Start()) {
        std::printf("   services did not start again\n");
        return;
    }
    receiver.services = nullptr;
    // The same receiver signs in again with its counts kept, so shown and raised cover both
    // deliveries together.
    client.Login("127.0.0.1", again.ImPort(), "liuyang", "demo1234");
    receiver.WaitQuiet();
    client.Logout();
    // Leaves the server time to remove the last delivered texts before the rows are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> guard(receiver.lock);
    const int heldNow = CountHeld(state, receiverId);
    const bool all = static_cast<int>(receiver.shown.size()) >= waiting;
    std::printf("   after the restart: shown %zu different of %d held (goal: all: %s), raised %d times (goal: once each: "
                "%s), held now %d (goal 0: %s)\n",
                receiver.shown.size(), waiting, bench::Verdict(all), receiver.raised,
                bench::Verdict(receiver.raised == static_cast<int>(receiver.shown.size())), heldNow,
                bench::Verdict(heldNow == 0));
    client.SetCallback(nullptr, &receiver);
}

void OneSenderFloods(Services& services, const std::string& state, const std::string& users) {
    std::printf("\n4. one sender, 5,000 texts of 32 KiB to one receiver who is away\n");
    const int receiverId = 10006;  // zhaolei
    const int fd = ConnectFrom(services.ImPort(), Loopback(1));
    if (fd < 0 || SignIn(fd, "chenjing", "demo1234") != improto::kOk) {
        std::printf("   sender could not sign in\n");
        return;
    }
    std::atomic<int> full{0};
    // Replies are read while the texts are still going out. Left unread, they could fill the
    // socket's buffers and bring both sides to a halt. One thread only sends on the descriptor and
    // the other only receives.
    std::thread reader([&] {
        improto::FrameDecoder decoder;
        improto::Message m;
        char buf[65536];
        for (;;) {
            while (decoder.Next(&m) == improto::FrameDecoder::Result::Message) {
                // The answer to the request sent last marks the end, so the refusals before it
                // have been counted. A closed connection or a read time-out ends the thread too.
                if (m.Type() == improto::kInfoReply) return;
                full += m.Type() == improto::kError && m.Int("code") == improto::kMailboxFull;
            }
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) return;
            decoder.Feed(buf, static_cast<size_t>(n));
        }
    });
    const std::string text(improto::kMaxChatBytes, 'x');
    // 5,000 x 32 KiB is about 156 MiB, while the 200 texts the cap allows are 6.25 MiB; the
    // database's size therefore shows whether refused texts were stored.
    for (int i = 0; i < 5000; ++i) SendMessage(fd, improto::Message(improto::kText).AddInt("to", receiverId).Add("text", text));
    SendMessage(fd, improto::Message(improto::kGetInfo).AddInt("user", receiverId));  // answered after the texts
    reader.join();
    close(fd);
    std::error_code ec;
    // On failure file_size returns the largest value of its type, so an unreadable file gives a
    // huge size and misses the goal.
    const double dbMb = static_cast<double>(std::filesystem::file_size(state, ec)) / (1 << 20);
    const int heldFromOne = CountHeld(state, receiverId);
    std::printf("   held %d, refused 'mailbox full' %d (goal: 200 held, the per-sender cap: %s); database %.1f MB "
                "(goal < 20 MB: %s; was 166 MB)\n",
                heldFromOne, full.load(), bench::Verdict(heldFromOne == 200), dbMb, bench::Verdict(dbMb < 20));

    const double before = services.RssMb();
    std::atomic<bool> done{false};
    double peak = before;
    // Samples every 5 ms, since a peak during the delivery may be short. Only this thread touches
    // peak until the join, after which it can be read without a lock.
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, services.RssMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Receiver receiver;
    wirelink::detail::Client client;
    client.SetDataRoot(users);
    client.SetCallback(&Receiver::OnEvent, &receiver);
    client.Login("127.0.0.1", services.ImPort(), "zhaolei", "demo1234");
    receiver.WaitQuiet();
    done = true;
    sampler.join();
    client.Logout();
    client.SetCallback(nullptr, &receiver);
    // raised and not shown.size(): these texts are all the same, so the set would hold a single
    // entry.
    std::printf("   the receiver signs in: %d texts shown; server memory %.1f MB before, peak %.1f MB (goal: +< 20 MB: "
                "%s; was 56 to 210 MB)\n",
                receiver.raised, before, peak, bench::Verdict(peak - before < 20));
}

// A signed-in user's look at another user's record, in ms; negative when unanswered.
double TimedRecordRead(int fd, int userId) {
    // fd must already be signed in. Frames of other types that arrive before the record are passed
    // over, and the time runs until the record itself has been decoded.
    const auto start = Clock::now();
    if (!SendMessage(fd, improto::Message(improto::kGetInfo).AddInt("user", userId))) return -1;
    improto::FrameDecoder decoder;
    improto::Message m;
    char buf[65536];
    for (;;) {
        while (decoder.Next(&m) == improto::FrameDecoder::Result::Message)
            if (m.Type() == improto::kInfoReply) return MsSince(start);
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return -1;
        decoder.Feed(buf, static_cast<size_t>(n));
    }
}

void CrowdOnOneAccount(Services& services) {
    std::printf("\n5. a crowd guessing lina's password from 6 other addresses, a connection per guess (6 x 64)\n");
    const int port = services.ImPort();
    // Signed in before the crowd comes; reads records while it guesses.
    const int reader = ConnectFrom(port, Loopback(1));
    if (reader < 0 || SignIn(reader, "wangfang", "demo1234") != improto::kOk) {
        std::printf("   the reader could not sign in\n");
        return;
    }
    std::string guess;
    // Encoded once and then only read, so all the threads can send the same bytes without a lock.
    improto::EncodeFrame(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "guess"), &guess);
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0};
    std::vector<std::thread> crowd;
    for (int address = 0; address < 6; ++address)
        for (int i = 0; i < 64; ++i)
            crowd.emplace_back([&, address] {
                while (!stop) {
                    const int fd = services::testing::ConnectFrom(port, Loopback(2 + address, 3), 10, 10);
                    if (fd < 0) continue;
                    char answer[512];
                    // The answer is not decoded; its arrival, a closed connection or a time-out
                    // ends the guess.
                    if (send(fd, guess.data(), guess.size(), MSG_NOSIGNAL) > 0) (void)recv(fd, answer, sizeof(answer), 0);
                    close(fd);
                    ++guesses;
                }
            });
    // Until lina is in her wait and her line is full.
    for (const auto begun = Clock::now(); guesses < static_cast<int>(crowd.size()) && MsSince(begun) < 60000;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuBefore = services.CpuMs();
    const auto start = Clock::now();
    for (const char* account : {"lina", "chenjing", "zhangwei"}) {
        std::vector<double> times;  // refused ones too: a client waits for those as well
        int in = 0;
        for (int i = 0; i < 7; ++i) {
            const auto begun = Clock::now();
            const int fd = ConnectFrom(port, Loopback(1));
            in += fd >= 0 && SignIn(fd, account, "demo1234") == improto::kOk;
            times.push_back(MsSince(begun));
            if (fd >= 0) close(fd);
        }
        const double worst = *std::max_element(times.begin(), times.end());
        std::printf("   %-8s signed in %d of 7, median %.1f ms, worst %.1f ms (goal: 7, worst < 1,000 ms: %s)\n", account,
                    in, Median(times), worst, bench::Verdict(in == 7 && worst < 1000));
    }
    std::vector<double> reads;
    for (int i = 0; i < 20; ++i) reads.push_back(TimedRecordRead(reader, 10005));
    const double worstRead = *std::max_element(reads.begin(), reads.end());
    // An unanswered read counts as -1 and would make the median look better; the smallest value
    // catches it.
    const double leastRead = *std::min_element(reads.begin(), reads.end());
    std::printf("   a signed-in user's record read meanwhile: median %.1f ms, worst %.1f ms (goal: median < 100 ms: %s)\n",
                Median(reads), worstRead, bench::Verdict(leastRead >= 0 && Median(reads) < 100));
    // Spans the sign-ins and the record reads, the same stretch as the processor reading taken
    // before them.
    const double seconds = MsSince(start) / 1000;
    std::printf("   guesses %d; server processor %.0f%% of one core\n", guesses.load(),
                (services.CpuMs() - cpuBefore) / 10 / seconds);
    stop = true;
    for (auto& t : crowd) t.join();
    close(reader);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Two folders up from the program, then bin/services: x/bench/im_hostile finds x/bin/services.
    // The link in /proc names the real file, so the current folder does not matter.
    const std::string binary =
        argc > 1 ? argv[1] : (fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "services").string();
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // 2,000 idle connections need more descriptors than the common soft limit of 1024. A process
    // may raise its soft limit up to the hard one without privileges.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Peers close connections all through these runs; a write to a closed one must return an error
    // instead of ending the program.
    signal(SIGPIPE, SIG_IGN);

    // An array, not a pointer to a literal: mkdtemp writes the real name over the X's.
    char pattern[] = "/tmp/im-hostile-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string state = folder + "/state/services.db";
    const char* only = std::getenv("IM_HOSTILE_ONLY");
    // Looks for the digit anywhere in the value, so "1,5" and "15" choose the same sections. An
    // empty value chooses none.
    const auto chosen = [only](char section) { return !only || std::strchr(only, section); };
    if (chosen('1') || chosen('2') || chosen('3')) {
        // Sections 1 to 3 share this server. The block's end stops it, before section 4 starts
        // another on the same state file.
        Services services(binary, state);
        if (!services.Start()) {
            std::fprintf(stderr, "cannot start %s\n", binary.c_str());
            return 1;
        }
        if (chosen('1')) IdleConnections(services);
        if (chosen('2')) Guessers(services);
        if (chosen('3')) HeldTexts(services, binary, state, folder + "/users");
    }
    if (chosen('4')) {
        Services services(binary, state);
        if (services.Start()) OneSenderFloods(services, state, folder + "/users");
    }
    if (chosen('5')) {
        // A state of its own: the guessing above leaves lina in a long wait.
        Services services(binary, folder + "/crowd/services.db");
        if (services.Start()) CrowdOnOneAccount(services);
    }
    std::error_code ignored;
    // Every server has been stopped by the end of its block, so none still has files open here.
    fs::remove_all(folder, ignored);
    return 0;
}

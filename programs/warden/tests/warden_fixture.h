// Test parts for warden: a loopback UDP peer, lists of their own names, dummy clients run from
// the program folder, and the manager with its scripted message box on the headless display.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/base/process.h"
#include "platform/base/unique_fd.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/message.h"
#include "platform/ui/pump.h"
#include "programs/warden/heartbeat_packet.h"

namespace warden::testing {

// A client's UDP socket on 127.0.0.1.
class UdpPeer {
public:
    UdpPeer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

    void SendRaw(int port, const void* data, size_t size, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(hostOrderAddress);
        ::sendto(fd_.Get(), data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // A heartbeat packet: 1028 bytes, the type and the id text.
    void Send(int port, int type, const std::string& id) {
        std::vector<unsigned char> packet(kHeartbeatPacketSize, 0);
        for (int i = 0; i < 4; ++i) packet[i] = static_cast<unsigned char>(static_cast<uint32_t>(type) >> (8 * i));
        std::memcpy(packet.data() + 4, id.data(), std::min<size_t>(id.size(), kHeartbeatPacketSize - 4));
        SendRaw(port, packet.data(), packet.size());
    }
    // The next datagram, pumping the UI thread (where the server answers) while waiting.
    // The wait ends at its time also while messages never stop coming (a flood at the server).
    std::optional<std::vector<unsigned char>> Receive(int waitMs = 3000) {
        const bool readable = platform::ui::PumpUntil(
            [&] {
                pollfd p{fd_.Get(), POLLIN, 0};
                return ::poll(&p, 1, 0) == 1;
            },
            static_cast<DWORD>(waitMs));
        if (!readable) return std::nullopt;
        std::vector<unsigned char> buffer(4096);
        const ssize_t n = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }

    // The port the socket sends from (bound by its first send).
    int LocalPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

private:
    platform::UniqueFd fd_;
};

// A process of another user (nobody's) while the object lives. In it, as that user, `ready` does
// what the test waits for and says whether that was done; then `work` runs, given `released` to
// ask whether the object is going (without `work` the process just waits for that). `files`:
// the process's limit of open files, when it needs more than the test's. The callables run in a
// child of a threaded process: they allocate nothing (what they need is made before).
class AnotherUsersProcess {
public:
    using Released = std::function<bool()>;
    AnotherUsersProcess(const std::function<bool()>& ready, const std::function<void(const Released&)>& work = nullptr,
                        rlim_t files = 0) {
        int readyPipe[2], releasePipe[2];
        if (::geteuid() != 0 || ::pipe(readyPipe) != 0) return;
        if (::pipe(releasePipe) != 0) {
            ::close(readyPipe[0]);
            ::close(readyPipe[1]);
            return;
        }
        const int release = releasePipe[0];
        const Released released = [release] {
            char done;
            return ::read(release, &done, 1) != -1;  // the end of the pipe, or anything in it
        };
        child_ = ::fork();
        if (child_ == 0) {
            ::close(readyPipe[0]);
            ::close(releasePipe[1]);
            const rlimit limit{files, files};
            if ((files && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const char done = ready() ? 1 : 0;
            if (::write(readyPipe[1], &done, 1) != 1 || !done) ::_exit(2);
            if (work) {
                ::fcntl(release, F_SETFL, O_NONBLOCK);
                work(released);
            } else {
                char byte;
                while (::read(release, &byte, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(readyPipe[1]);
        ::close(release);
        release_.Reset(releasePipe[1]);
        char done = 0;
        tried_ = child_ > 0 && ::read(readyPipe[0], &done, 1) == 1;
        ready_ = tried_ && done == 1;
        ::close(readyPipe[0]);
    }
    ~AnotherUsersProcess() {
        release_.Reset();
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    AnotherUsersProcess(const AnotherUsersProcess&) = delete;
    AnotherUsersProcess& operator=(const AnotherUsersProcess&) = delete;
    // The process ran as the other user (false: the test cannot act as another user).
    bool Tried() const { return tried_; }
    // ... and did what `ready` was asked.
    bool Ready() const { return ready_; }

private:
    pid_t child_ = -1;
    platform::UniqueFd release_;
    bool tried_ = false;
    bool ready_ = false;
};

// A UDP socket of another user bound to a port of 127.0.0.1 as long as the object lives:
// `Ipv6Only` on [::]:port, which shares the port with an IPv4 socket of this user without
// conflict; `SharingIpv4` on 127.0.0.1:port with SO_REUSEPORT, which the kernel gives only a
// socket of the same user as the port's others. `Held()` is false when the port could not be
// bound so, or when the test cannot act as another user (`Tried()` false: it does not run as
// root).
class PortHeldAsAnotherUser {
public:
    enum How { Ipv6Only, SharingIpv4 };
    explicit PortHeldAsAnotherUser(int port, How how = Ipv6Only)
        : process_([port, how] {
              const int on = 1;
              if (how == SharingIpv4) {
                  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                  sockaddr_in at{};
                  at.sin_family = AF_INET;
                  at.sin_port = htons(static_cast<uint16_t>(port));
                  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  return fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) == 0 &&
                         ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
              }
              const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
              sockaddr_in6 at{};
              at.sin6_family = AF_INET6;
              at.sin6_port = htons(static_cast<uint16_t>(port));
              at.sin6_addr = in6addr_any;
              return fd >= 0 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on)) == 0 &&
                     ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
          }) {}
    bool Tried() const { return process_.Tried(); }
    bool Held() const { return process_.Ready(); }

private:
    AnotherUsersProcess process_;
};

// A process of another user that holds `sockets` UDP sockets on 127.0.0.1 and, while the object
// lives, sends `packet` to 127.0.0.1:`port` as fast as it can: from the first socket only, or
// from each in turn (`everySocket`). `Running()` is false when the test cannot act as another
// user (it does not run as root) or could not open the sockets.
class FloodAsAnotherUser {
public:
    FloodAsAnotherUser(int port, const std::vector<unsigned char>& packet, int sockets, bool everySocket)
        : fds_(Reserved(sockets)),
          process_(
              [this, sockets] {
                  sockaddr_in at{};
                  at.sin_family = AF_INET;
                  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  for (int i = 0; i < sockets; ++i) {
                      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
                      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0) return false;
                      fds_.push_back(fd);
                  }
                  return true;
              },
              [this, port, &packet, everySocket](const AnotherUsersProcess::Released& released) {
                  sockaddr_in to{};
                  to.sin_family = AF_INET;
                  to.sin_port = htons(static_cast<uint16_t>(port));
                  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  for (size_t sent = 0; sent % 256 != 0 || !released(); ++sent) {
                      const int fd = fds_[everySocket ? sent % fds_.size() : 0];
                      ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
                  }
              },
              static_cast<rlim_t>(sockets) + 64) {}
    bool Running() const { return process_.Ready(); }

private:
    // Allocated before the fork: the child of a threaded process allocates nothing.
    static std::vector<int> Reserved(int sockets) {
        std::vector<int> fds;
        fds.reserve(static_cast<size_t>(sockets));
        return fds;
    }
    std::vector<int> fds_;  // the child's
    AnotherUsersProcess process_;
};

// A datagram from a process of another user (nobody's) on this machine, pumping the UI thread
// meanwhile: 0 when nothing answered it within `waitMs`, 1 when something did, -1 when this test
// cannot act as another user (it does not run as root).
inline int SendAsAnotherUser(int port, const std::string& bytes, int waitMs = 1500) {
    if (::geteuid() != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
            ::_exit(2);
        pollfd p{fd, POLLIN, 0};
        ::_exit(::poll(&p, 1, waitMs) == 1 ? 1 : 0);
    }
    int status = 0;
    platform::ui::PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, waitMs + 10000);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? WEXITSTATUS(status) : -1;
}

// An IPv4 address of this machine outside 127/8 (host order); 0 when it has none.
inline uint32_t OutsideAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    uint32_t found = 0;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if ((address >> 24) != 127) found = address;
    }
    ::freeifaddrs(list);
    return found;
}

// Names of shared lists no client beside the test ever opens.
inline std::string UniqueName(const char* what) {
    static std::atomic<int> serial{0};
    return std::string("warden_test_") + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}

// Program and arguments as native text.
inline platform::SpawnOptions Native() {
    platform::SpawnOptions options;
    options.nativeText = true;
    return options;
}

// A dummy client: a copy of `sleep` run as `name` from `folder` (a program of that installation).
inline int StartDummy(const std::string& folder, const char* name = "LMR") {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(folder) / name;
    if (!fs::exists(target)) fs::copy_file(platform::ResolveProgram("sleep"), target);
    fs::permissions(target, fs::perms::owner_all);
    return platform::SpawnProcess(target.string(), {"600"}, Native());
}

inline void EndDummy(int pid) {
    if (pid > 0 && platform::ProcessExists(pid)) platform::TerminateProcessById(pid);
    platform::WaitProcess(pid, 10000);
}

}  // namespace warden::testing

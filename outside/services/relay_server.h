// The transfer relay: joins the two ends of a file or buffer transfer that cannot go directly.
// Each end connects and sends one line, "RELAY1 <S|R> <key>\n" (S the sending end, R the
// receiving end; the key is 1 to 100 of [0-9A-Za-z:_-]). When an end of the other role with
// the same key is waiting, the relay answers "OK\n" to both and forwards bytes both ways until
// either end closes; then the other end is shut for writing and both close. An end that waits
// longer than the pairing time-out gets "ERR timeout\n"; a bad line gets "ERR hello\n", a
// second end of a role already waiting "ERR busy\n"; each then closes. Ends not yet joined are
// capped in all and per peer address, joined ones by a larger cap; an end over a cap gets
// "ERR full\n" and is closed.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "outside/services/accept_limits.h"
#include "platform/base/worker_threads.h"

namespace services {

class Server;

struct RelayLimits {
    int maxPending = 256;          // ends not joined yet (saying hello or waiting), in all
    int maxPendingPerAddress = 64; // ... from one peer address
    int maxJoined = 1024;          // ends of joined pairs
};

class RelayServer {
public:
    // Holds no state of the host: pairs live only in memory.
    explicit RelayServer(Server& server);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free one).
    bool Start(int port);
    // Ends the listener and every connection, and waits for their threads.
    void Stop();
    int Port() const { return port_; }

    // Test controls.
    void SetPairTimeoutMs(int ms);   // how long an end waits for its partner (30 s)
    void SetIdleTimeoutMs(int ms);   // a joined pair silent this long is closed (120 s)
    int WaitingEnds() const;         // ends waiting for their partner now
    int PairsJoined() const;         // pairs joined since the start
    long long BytesForwarded() const;
    void DropAll();                  // closes every connection now, as a failing relay would
    void SetLimits(const RelayLimits& limits);  // for ends accepted afterwards
    void SetThreadStartHook(ThreadStartHook hook);
    int RefusedConnections() const;  // refused at accept or at joining since the start

private:
    struct Waiting {
        int fd = -1;
        bool taken = false;
    };

    void Accept();
    void Serve(int fd);
    void Forward(int a, int b);
    bool ReadHello(int fd, std::string* role, std::string* key);
    void Untrack(int fd);
    // Moves both ends from the pending count to the joined one; false over the joined cap.
    bool JoinLocked(int a, int b);
    struct Open {
        uint32_t address = 0;
        bool joined = false;
    };

    int port_ = 0;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int pairTimeoutMs_ = 30000;
    int idleTimeoutMs_ = 120000;
    int pairsJoined_ = 0;
    long long bytesForwarded_ = 0;
    std::map<std::string, std::shared_ptr<Waiting>> waiting_;  // "<role> <key>"
    std::map<int, Open> open_;  // every open end
    RelayLimits limits_;
    ThreadStartHook threadStartHook_;
    ConnectionCount pending_;
    int joined_ = 0;
    int refusedConnections_ = 0;
    platform::WorkerThreads connections_{lock_};
};

}  // namespace services

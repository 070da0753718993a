// The transfer relay: joins the two ends of a file or buffer transfer that cannot go directly.
// Each end connects and sends one line, "RELAY1 <S|R> <key>\n" (S the sending end, R the
// receiving end; the key is 1 to 100 of [0-9A-Za-z:_-]). When an end of the other role with
// the same key is waiting, the relay answers "OK\n" to both and forwards bytes both ways until
// either end closes; then the other end is shut for writing and both close. An end that waits
// longer than the pairing time-out gets "ERR timeout\n"; a bad line gets "ERR hello\n", a
// second end of a role already waiting "ERR busy\n"; each then closes.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/base/worker_threads.h"

namespace services {

class Server;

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
    std::set<int> open_;
    platform::WorkerThreads connections_{lock_};
};

}  // namespace services

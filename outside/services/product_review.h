// The service's review of published product information: a reviewer looks at each product a
// short while after its result report and the client that published it hears the verdict over
// its IM connection (the way a signed-in client learns what the service decided), which its
// host hands to the marketing plug-in. A product passes unless the reviewer was told to refuse.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

class Server;

class ProductReviewer {
public:
    explicit ProductReviewer(Server& server);
    ~ProductReviewer();
    ProductReviewer(const ProductReviewer&) = delete;
    ProductReviewer& operator=(const ProductReviewer&) = delete;

    // The product `mid` of `user` was reported published: reviewed after the delay.
    void Schedule(int user, int64_t mid);
    // How long a product waits for its review (2 s unless changed), and whether the reviewer
    // passes what it looks at from now on.
    void SetDelayMs(int ms);
    void SetVerdict(bool pass);
    // Drops what waits and ends the worker; Schedule starts it again.
    void Stop();

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        int user;
        int64_t mid;
    };
    void Run();
    void Review(const Item& item, bool pass);

    Server& server_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Item> waiting_;
    std::chrono::milliseconds delay_{2000};
    bool pass_ = true;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace services

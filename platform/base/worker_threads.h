// Threads that end on their own (one a connection or a transfer). Starting one first joins those
// that have ended, so the set stays short; the owner joins the rest when it stops. The owner's
// mutex guards the set, so that spawning and its own state change together.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

class WorkerThreads {
public:
    explicit WorkerThreads(std::mutex& lock) : lock_(lock) {}
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // The caller holds the owner's mutex.
    void SpawnLocked(std::function<void()> work) {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (*it->done) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<bool>(false);
        std::mutex& lock = lock_;
        workers_.push_back({std::thread([&lock, done, work = std::move(work)] {
                                work();
                                std::lock_guard<std::mutex> g(lock);
                                *done = true;
                            }),
                            done});
    }

    // Joins every thread started so far; the caller does not hold the owner's mutex and has
    // already made sure no more are started.
    void JoinAll() {
        std::vector<Worker> workers;
        {
            std::lock_guard<std::mutex> g(lock_);
            workers.swap(workers_);
        }
        for (Worker& w : workers)
            if (w.thread.joinable()) w.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // guarded by the owner's mutex
    };
    std::mutex& lock_;
    std::vector<Worker> workers_;
};

}  // namespace platform

PLATFORM_PUBLIC_END

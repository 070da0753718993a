// A tiny web server on a loopback port for the view tests: GET paths map to fixed answers
// (anything else 404). Runs on its own thread until destroyed.
#pragma once

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/posix_io.h"

namespace view_test {

// Connections are served one after another on the site's thread. The lock covers the pages and the
// request count, so a test may add pages or read the count while the thread runs.
class LoopbackSite {
public:
    LoopbackSite() {
        stop_ = eventfd(0, EFD_CLOEXEC);
        listener_ = platform::net::OpenLoopbackListener(0, 16, &port_);
        // Started last, because Serve uses both descriptors at once.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackSite() {
        platform::net::RaiseEvent(stop_);
        // The thread must have ended before the descriptors it waits on are closed.
        thread_.join();
        close(listener_);
        close(stop_);
    }
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    void Add(const std::string& path, std::string contentType, std::string body) {
        std::lock_guard<std::mutex> g(lock_);
        pages_[path] = {std::move(contentType), std::move(body)};
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Requests() {
        std::lock_guard<std::mutex> g(lock_);
        return requests_;
    }

private:
    void Serve() {
        while (platform::net::WaitReadable(listener_, stop_, 60000)) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buf[4096];
            // The header may arrive in pieces, so reading goes on until its blank line; a closed
            // connection or a failed wait ends it early, and what came is still answered.
            while (request.find("\r\n\r\n") == std::string::npos && platform::net::WaitReadable(fd, stop_, 5000)) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string path;
            size_t sp = request.find(' ');
            // Takes the text between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and
            // 6, so 2 characters from 4 give "/a". The method is not looked at, and a query string
            // stays part of the path.
            if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            std::string answer;
            {
                std::lock_guard<std::mutex> g(lock_);
                // Counts each accepted connection, including those answered with 404.
                ++requests_;
                auto it = pages_.find(path);
                if (it == pages_.end()) {
                    answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                } else {
                    // The page is copied into the answer under the lock, so sending can go on
                    // without it while Add replaces the page.
                    answer = "HTTP/1.1 200 OK\r\nContent-Type: " + it->second.first +
                             "\r\nContent-Length: " + std::to_string(it->second.second.size()) +
                             "\r\nConnection: close\r\n\r\n" + it->second.second;
                }
            }
            platform::net::SendAll(fd, answer.data(), answer.size());
            shutdown(fd, SHUT_WR);
            close(fd);
        }
    }

    int stop_ = -1;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::map<std::string, std::pair<std::string, std::string>> pages_;
    int requests_ = 0;
};

}  // namespace view_test

// Test API of the network library: an in-process services host with its IM server, accounts
// made through the server's test controls, clients signed in to it, a recorder of the events a
// client raises, and injection of events into a client's callbacks on its own thread.
//
// Several clients in one process: each is a wirelink::detail::Client. The suite's C calls use
// the process's client (ProcessClient), or, on a client's network thread, that client; a test
// thread can direct them to another client with detail::ScopedCurrentClient.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/wirelink/im.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/wirelink/client.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace wirelink::testing {

// Every event a client raises, with the packet fields the suite reads.
class EventRecorder {
public:
    struct Event {
        int type = -1;
        int id = 0;  // id events (and the sign-in event)
        std::map<std::string, std::string> fields;
        std::string doc;
        std::string Field(const std::string& name) const {
            auto it = fields.find(name);
            return it == fields.end() ? std::string() : it->second;
        }
        int Int(const std::string& name) const { return std::atoi(Field(name).c_str()); }
    };

    explicit EventRecorder(detail::Client& client) : client_(client) { client_.SetCallback(&EventRecorder::OnEvent, this); }
    ~EventRecorder() { client_.SetCallback(nullptr, this); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Waits (bounded) for an event that `match` accepts and returns it; type -1 when none came.
    Event WaitFor(const std::function<bool(const Event&)>& match, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(lock_);
        Event found;
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& e : events_)
                if (match(e)) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }
    Event WaitFor(int type, int timeoutMs = 10000) {
        return WaitFor([type](const Event& e) { return e.type == type; }, timeoutMs);
    }
    int Count(int type) const {
        std::lock_guard<std::mutex> lock(lock_);
        int n = 0;
        for (const auto& e : events_) n += e.type == type;
        return n;
    }
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(lock_);
        return events_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(lock_);
        events_.clear();
    }

private:
    static bool IsPacket(int type) { return type == 7 || type == 8 || type == 9 || type == 10 || type == 17; }

    static int __stdcall OnEvent(int type, void* data, void* user) {
        auto* self = static_cast<EventRecorder*>(user);
        Event e;
        e.type = type;
        if (data && IsPacket(type)) {
            const auto* p = static_cast<const tpacket*>(data);
            static const char* const names[] = {"senderid", "time",     "content",  "cmd_type", "mkfriend_id",
                                                "result",   "command",  "ask_user", "ack_user", "userid",
                                                "friendid", "name",     "total"};
            std::vector<char> buffer(40000);
            for (const char* name : names)
                if (p->get(name, buffer.data(), static_cast<int>(buffer.size()))) e.fields[name] = buffer.data();
            if (p->getdoc(buffer.data(), static_cast<int>(buffer.size()))) e.doc = buffer.data();
        } else if (data) {
            e.id = *static_cast<const int*>(data);
        }
        std::lock_guard<std::mutex> lock(self->lock_);
        self->events_.push_back(std::move(e));
        self->changed_.notify_all();
        return 0;
    }

    detail::Client& client_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Raises an event to `client`'s callbacks on its own thread, as if the server had caused it.
// False when the client's thread is not running.
inline bool InjectEvent(detail::Client& client, int type, int id) {
    return client.Post([&client, type, id] {
        int value = id;
        client.Raise(type, &value);
    });
}

// The services host, a folder for the users' data, and clients that sign in to it.
class ImTestBed {
public:
    explicit ImTestBed(services::ServerOptions options = services::testing::TestOptions()) : server_(std::move(options)) {
        started_ = server_.Start();
        EXPECT_TRUE(started_) << "local services did not start";
    }

    services::Server& server() { return server_; }
    services::ImServer& im() { return server_.Im(); }
    int ImPort() const { return server_.ImPort(); }
    const std::string& DataRoot() const { return folder_.Path(); }

    // An account that can sign in, with a display name; its id.
    int AddAccount(const std::string& account, const std::string& password, const std::string& name = std::string(),
                   const std::string& company = std::string()) {
        improto::UserRecord profile;
        profile.name = name.empty() ? account : name;
        profile.company = company;
        return im().AddAccount(account, password, profile);
    }

    // A new client signed in as `account`; null (with *result set) when the sign-in failed.
    std::unique_ptr<detail::Client> SignIn(const std::string& account, const std::string& password,
                                           int* result = nullptr) {
        auto client = std::make_unique<detail::Client>();
        client->SetDataRoot(folder_.Path() + "/users");
        const int r = client->Login("127.0.0.1", ImPort(), account, password);
        if (result) *result = r;
        if (r != TNW_LOGIN_OK) return nullptr;
        return client;
    }

private:
    platform::testing::ScopedTempFolder folder_;
    services::Server server_;
    bool started_ = false;
};

using platform::testing::WaitUntil;

}  // namespace wirelink::testing

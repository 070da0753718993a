#include "outside/services/testing/services_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/http_host.h"
#include "outside/services/im_server.h"
#include "outside/services/mail_service.h"
#include "outside/services/poster_service.h"
#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/loopback_client.h"
#include "platform/net/posix_io.h"

namespace {

using services::ServerOptions;

constexpr const char* kForm = "application/x-www-form-urlencoded";
using services::testing::ConnectLoopback;
using services::testing::ScopedServices;

TEST(ServicesHost, ListensOnLoopbackAndStops) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    EXPECT_GT(services.server().HttpPort(), 0);
    services.server().Http().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    httplib::Client client("127.0.0.1", services.server().HttpPort());
    auto reply = client.Get("/ping");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "pong");
    services.server().Stop();
}

// Whoever reaches the port could rewrite the configuration answers through them.
TEST(ServicesHost, TestControlsAnswerOnlyWhenTurnedOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off (as the demo runs)");
        ServerOptions options = services::testing::TestOptions();
        options.testControls = on;
        services::Server server(options);
        ASSERT_TRUE(server.Start());
        httplib::Client client("127.0.0.1", server.HttpPort());
        auto scripted = client.Post("/_test/script?path=/reqcfg.php", "taken over", "text/plain");
        ASSERT_TRUE(scripted);
        EXPECT_EQ(scripted->status, on ? 200 : 404);
        auto list = client.Get("/reqcfg.php");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->body == "taken over", on);
        auto blob = client.Get("/_test/blob?size=10");
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->status, on ? 200 : 404);
    }
}

// One byte range, read as HTTP reads it against the blob's size.
TEST(ServicesHost, BlobRangesAreAnsweredAsHttpSays) {
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        size_t first;
        size_t length;
    };
    const Case cases[] = {
        {"", 200, "", 0, 100},
        {"bytes=10-19", 206, "bytes 10-19/100", 10, 10},
        {"bytes=50-300", 206, "bytes 50-99/100", 50, 50},  // the end is clamped
        {"bytes=90-", 206, "bytes 90-99/100", 90, 10},
        {"bytes=-5", 206, "bytes 95-99/100", 95, 5},
        {"bytes=-500", 206, "bytes 0-99/100", 0, 100},
        {"bytes=200-300", 416, "bytes */100", 0, 0},
        {"bytes=100-", 416, "bytes */100", 0, 0},  // would stream without end
        {"bytes=200-", 416, "bytes */100", 0, 0},
    };
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    httplib::Client client("127.0.0.1", services.server().HttpPort());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        httplib::Headers headers;
        if (*c.range) headers.emplace("Range", c.range);
        auto reply = client.Get("/_test/blob?size=100", headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->get_header_value("Content-Range"), c.contentRange);
        ASSERT_EQ(reply->body.size(), c.length);
        for (size_t k = 0; k < c.length; ++k) ASSERT_EQ(static_cast<unsigned char>(reply->body[k]), (c.first + k) & 0xFF);
    }
}

// A peer of the HTTP side speaking raw bytes.
class RawPeer {
public:
    explicit RawPeer(int port) : fd_(ConnectLoopback(port, 60)) {}
    ~RawPeer() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& text) { return platform::net::SendAll(fd_, text.data(), text.size()); }
    // Sends `text` a byte at a time, pausing between bytes unless the host closes; the bytes
    // sent when it did, or text.size() + 1 when it never did.
    size_t Trickle(const std::string& text, int pauseMs) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (Closed(pauseMs)) return i;
            if (send(fd_, &text[i], 1, MSG_NOSIGNAL) != 1) return i;
        }
        return text.size() + 1;
    }
    // Everything the host sends until it closes (each read waits at most a minute).
    std::string ReadToClose() {
        std::string all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) return all;
            all.append(buffer, static_cast<size_t>(n));
        }
    }
    // Reads up to the end of a reply's head.
    std::string ReadHead() {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && recv(fd_, &c, 1, 0) == 1) head.push_back(c);
        return head;
    }

private:
    bool Closed(int waitMs) {
        pollfd p{fd_, POLLRDHUP, 0};
        return poll(&p, 1, waitMs) > 0;
    }
    int fd_;
};

// Eight peers that send their request heads a byte at a time hold no worker: the host reads
// heads without one, so two workers still answer everyone else.
TEST(HttpHost, PeersTricklingTheirHeadsTakeNoWorker) {
    ServerOptions options = services::testing::TestOptions();
    options.http.workers = 2;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    const int port = services.server().HttpPort();
    const std::string head = "GET /reqcfgtime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(300, 'p') + "\r\n\r\n";
    std::vector<std::unique_ptr<RawPeer>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(slow.back()->Connected());
    }
    auto answered = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        auto reply = client.Get("/reqcfgtime.php");
        return reply ? reply->status : -1;
    });
    // The slow peers go on as long as the request waits (their heads last about 15 s).
    size_t at = 0;
    while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && at < head.size()) {
        for (auto& peer : slow) peer->Trickle(head.substr(at, 1), 0);
        answered.wait_for(std::chrono::milliseconds(50));
        ++at;
    }
    EXPECT_LT(at, head.size()) << "the request waited for the slow peers' heads";
    EXPECT_EQ(answered.get(), 200);
}

// Peers that ask for a large reply and do not read it (or read it slowly) hold no worker while
// their replies wait: with two workers, four such readers leave everyone else answered. Once
// they are gone, the threads started beside them end after a while idle, the workers stay.
TEST(HttpHost, RepliesWaitingForSlowReadersHoldNoWorker) {
    ServerOptions options = services::testing::TestOptions();
    options.http.workers = 2;
    options.http.writeTimeoutMs = 120000;  // their wait outlasts the others' patience
    options.http.spareIdleMs = 300;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    const int port = services.server().HttpPort();
    std::vector<std::unique_ptr<RawPeer>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(readers.back()->Send("GET /_test/blob?size=268435456 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        // Its reply has begun: a worker took it, and the socket fills.
        ASSERT_FALSE(readers.back()->ReadHead().empty());
    }
    for (int i = 0; i < 3; ++i) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto reply = client.Get("/reqcfgtime.php");
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->status, 200);
    }
    services::HttpHost& host = services.server().Http();
    EXPECT_GT(host.Threads(), options.http.workers) << "threads took the place of those standing aside";
    readers.clear();
    EXPECT_TRUE(services::testing::WaitUntil([&] { return host.Threads() <= options.http.workers; }, 30000))
        << host.Threads() << " threads stayed";
    httplib::Client client("127.0.0.1", port);
    auto reply = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(reply) << "served after the spare threads ended";
    EXPECT_EQ(reply->status, 200);
}

// The limits are the test's own, small; the host closes the connection (the event waited for).
TEST(HttpHost, HeadsAndBodiesThatOutlastTheirTimeAreCut) {
    ServerOptions options = services::testing::TestOptions();
    options.http.headTimeoutMs = 300;
    options.http.bodyTimeoutMs = 300;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    const int port = services.server().HttpPort();

    // A head that comes a byte every 20 ms, 2000 bytes long: cut long before its end.
    RawPeer head(port);
    ASSERT_TRUE(head.Connected());
    const std::string longHead = "GET /reqcfgtime.php HTTP/1.1\r\nX-Pad: " + std::string(2000, 'p') + "\r\n\r\n";
    EXPECT_LT(head.Trickle(longHead, 20), longHead.size());

    // A body that stops short of its length: the request fails and the connection goes.
    RawPeer body(port);
    ASSERT_TRUE(body.Connected());
    ASSERT_TRUE(body.Send("POST /anywhere HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789"));
    const std::string reply = body.ReadToClose();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), std::string::npos) << reply;

    // Heads that arrive whole are served on the same host.
    httplib::Client client("127.0.0.1", port);
    auto ok = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

// A body over its path's limit is refused from its declared length: 413, nothing of it read
// (a gigabyte that is never sent still gets its answer), the connection then closed.
TEST(HttpHost, BodiesOverTheirPathsLimitAreRefusedUnread) {
    ServerOptions options = services::testing::TestOptions();
    options.http.maxBodyBytes = 1000;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    services.server().Http().SetBodyLimit("/roomy/", 5000);
    struct Case {
        const char* path;
        size_t declared;
        bool expect100;
        int status;
    };
    const Case cases[] = {
        {"/small", 1000, false, 404},  // read and answered by the catch-all route
        {"/small", 1001, false, 413},
        {"/small", size_t{1} << 30, false, 413},
        {"/small", size_t{1} << 30, true, 413},  // no "100 Continue" asks for it first
        {"/roomy/x", 5000, false, 404},
        {"/roomy/x", 5001, true, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.declared));
        services.server().Controls().ClearAll();
        RawPeer peer(services.server().HttpPort());
        ASSERT_TRUE(peer.Connected());
        std::string request = std::string("POST ") + c.path + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                              std::to_string(c.declared) + "\r\n" + (c.expect100 ? "Expect: 100-continue\r\n" : "") +
                              "\r\n";
        if (c.status != 413) request += std::string(c.declared, 'b');
        ASSERT_TRUE(peer.Send(request));
        const std::string head = peer.ReadHead();
        EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << head;
        const auto seen = services.server().Controls().Requests(c.path);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].body.size(), c.status == 413 ? 0u : c.declared);
        if (c.status == 413) {
            EXPECT_EQ(peer.ReadToClose(), "") << "the connection ends after the refusal";
        }
    }
}

// Past the cap on connections the one idle the longest makes room: idle and kept-alive peers
// that hold every place no longer shut everyone else out.
TEST(HttpHost, PastTheCapTheConnectionIdleTheLongestMakesRoom) {
    ServerOptions options = services::testing::TestOptions();
    options.http.maxConnections = 4;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    const int port = services.server().HttpPort();
    services::HttpHost& host = services.server().Http();
    // Two idle from their accept, then two kept alive after a request each: the first is
    // idle the longest.
    std::vector<std::unique_ptr<RawPeer>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(holders.back()->Connected());
        if (i < 2) continue;  // accepted in the order they connected
        ASSERT_TRUE(holders.back()->Send("GET /reqcfgtime.php HTTP/1.1\r\nHost: h\r\n\r\n"));
        EXPECT_EQ(holders.back()->ReadHead().substr(0, 12), "HTTP/1.1 200");
    }
    EXPECT_EQ(host.MadeRoom(), 0);
    httplib::Client client("127.0.0.1", port);
    auto reply = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(host.MadeRoom(), 1);
    EXPECT_EQ(holders[0]->ReadToClose(), "") << "the one idle the longest was closed";
}

// A request body is taken by the host before a worker is given the request: peers that send
// their bodies slowly hold no worker, and one worker still answers everyone else. Declared,
// chunked and "100 Continue" bodies all reach their route whole.
TEST(HttpHost, SlowBodiesHoldNoWorker) {
    ServerOptions options = services::testing::TestOptions();
    options.http.workers = 1;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    const int port = services.server().HttpPort();
    struct Case {
        const char* name;
        std::string head;
        std::string body;  // sent slowly, after the head (and the 100 Continue when asked)
    };
    const std::string data(40, 'b');
    const Case cases[] = {
        {"declared", "POST /slow/declared HTTP/1.1\r\nHost: h\r\nContent-Length: 40\r\n\r\n", data},
        {"expect", "POST /slow/expect HTTP/1.1\r\nHost: h\r\nContent-Length: 40\r\nExpect: 100-continue\r\n\r\n", data},
        {"chunked", "POST /slow/chunked HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         "14\r\n" + data.substr(0, 20) + "\r\n14;x=y\r\n" + data.substr(20) + "\r\n0\r\n\r\n"},
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(peers.back()->Send(c.head));
        if (c.head.find("Expect") != std::string::npos) {
            EXPECT_EQ(peers.back()->ReadHead(), "HTTP/1.1 100 Continue\r\n\r\n");
        }
        ASSERT_TRUE(peers.back()->Send(c.body.substr(0, 3)));  // and then nothing for now
    }
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    auto reply = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(reply) << "the one worker was held by a slow body";
    EXPECT_EQ(reply->status, 200);
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(peers[i]->Send(cases[i].body.substr(3)));
        EXPECT_EQ(peers[i]->ReadHead().substr(0, 12), "HTTP/1.1 404");  // the catch-all route's
        const auto seen = services.server().Controls().Requests(std::string("/slow/") + cases[i].name);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].body, data);
    }
    EXPECT_EQ(services.server().Http().BodiesWatched(), 3);
}

// A handler learns its connection's socket from the host (the scripted delays and resets act
// on it), and replies leave without Nagle's wait: a reply's body, written after its head, would
// otherwise wait for the peer's delayed acknowledgement on every kept-alive connection.
TEST(HttpHost, HandlersSeeTheirOwnSocketWithoutNaglesDelay) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    EXPECT_EQ(services::HttpHost::ServingSocket(), -1) << "outside a handler";
    services.server().Http().Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
        const int fd = services::HttpHost::ServingSocket();
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        int noDelay = 0;
        socklen_t optionLength = sizeof(noDelay);
        const bool known = fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                           getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &optionLength) == 0;
        res.set_content(known ? std::to_string(ntohs(peer.sin_port) == req.remote_port) + " " + std::to_string(noDelay != 0)
                              : std::string("unknown"),
                        "text/plain");
    });
    httplib::Client client("127.0.0.1", services.server().HttpPort());
    for (int i = 0; i < 2; ++i) {  // the second on the kept-alive connection
        auto reply = client.Get("/whoami");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "1 1") << "its own peer, no Nagle";
    }
}

// The log of requests is bounded by count and bytes; the counts are not.
TEST(TestControlsLog, KeepsTheNewestWithinItsLimits) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::TestControls& controls = services.server().Controls();
    httplib::Client client("127.0.0.1", services.server().HttpPort());

    controls.SetLogLimits({3, size_t{1} << 20});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.Get("/counted?n=" + std::to_string(i)));
    EXPECT_EQ(controls.Hits("/counted"), 5);
    const auto kept = controls.Requests("/counted");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().query, "n=2");
    EXPECT_EQ(kept.back().query, "n=4");

    controls.SetLogLimits({100, 1500});  // room for one body of 1000 bytes and its headers
    for (char c : {'a', 'b', 'c'}) ASSERT_TRUE(client.Post("/bodies", std::string(1000, c), "text/plain"));
    EXPECT_EQ(controls.Hits("/bodies"), 3);
    const auto bodies = controls.Requests("/bodies");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].body, std::string(1000, 'c'));
}


// A form-encoded body far over httplib's own 8 KB form limit reaches every route that takes a
// form, whole, up to the path's body limit: a product saved, a target site's post, a mail saved,
// an address list for the delivery service, a poster site's post.
TEST(HttpHostForms, AFormOfAMegabyteReachesEveryRouteThatTakesOne) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::Server& server = services.server();
    server.Im().AddAccount("former", "secret-pass");
    services::testing::FrameClient im(server.ImPort());
    const std::string sid = im.SignIn("former", "secret-pass").Text("session");
    ASSERT_FALSE(sid.empty());
    const int uid = server.Im().UserOfSession(sid);
    services::AddMailUser(server, uid, "former-mail", "pw", "d", "a");
    httplib::Client http(services.BaseUrl());
    // A poster site to post at: an account and its login cookie.
    ASSERT_EQ(http.Post("/target/big/register", "username=u&password=p", kForm)->body, "ok id=1");
    const std::string cookie = http.Post("/target/big/login", "username=u&password=p", kForm)->get_header_value("Set-Cookie");
    const httplib::Headers poster = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                                     {"Referer", services.BaseUrl() + "/target/big/form"}};

    const std::string big(1000000, 'a');
    struct Case {
        std::string target;
        httplib::Headers headers;
        std::string body;
        std::string reply;  // what the reply begins with
    };
    const Case cases[] = {
        {services::ProductPath("url_post_marketing_save_v6") + "?sid=" + sid, {}, "mid=0&clsid=3&content=" + big, ""},
        {"/site/111/admin.php?sid=" + sid, {}, "title=t&content=" + big, ""},
        {"/lmr_email_ctx.php?sid=" + sid, {},
         "body=%3Clmr%3E%3Ctitle%3Et%3C%2Ftitle%3E%3Ccontent%3E" + big + "%3C%2Fcontent%3E%3C%2Flmr%3E", ""},
        {std::string(services::kMailDeliveryPath) + "?do=pool-addr-add&username=former-mail&password=pw&cate_id=1", {},
         "pool_addr=" + big, "<"},
        {"/target/big/post", poster, "title=t&body=" + big, "ok post="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 60));
        auto r = http.Post(c.target, c.headers, c.body, kForm);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.rfind(c.reply, 0), 0u) << r->body.substr(0, 200);
        EXPECT_NE(r->body, "-1") << "refused";
    }
    // What the routes read is the whole form: the post kept its megabyte, the saved mail too.
    const auto posts = server.Poster().Posts("big");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].at("body").size(), big.size());
    // The route and the request log see the type the peer sent.
    const auto logged = server.Controls().Requests("/target/big/post");
    ASSERT_FALSE(logged.empty());
    std::string type;
    for (const auto& [name, value] : logged.back().headers)
        if (name == "Content-Type") type = value;
    EXPECT_EQ(type, kForm);
}

}  // namespace

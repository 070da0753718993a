// The platform HTTP client against the scripted replies of the local services.
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/testing/tls_peer.h"
#include "platform/base/process.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::net::HttpTransfer;
using services::ScriptedReply;

// Drives one transfer to its end the way its owner does: read until Pending, wait for a wake.
struct Fetched {
    bool started = false;
    bool hasResponse = false;
    platform::net::HttpResponse response;
    // Stays Pending when Run leaves its loop on a wake error, so Pending here means that no read
    // ever reported Done or Failed.
    HttpTransfer::ReadStatus end = HttpTransfer::ReadStatus::Pending;
    // The error handed to the wake callback, while errorCode is what the transfer itself reports
    // once the loop is over. A failure before a response shows up here.
    int wakeError = 0;
    int errorCode = 0;
    std::string body;
};

// Run blocks its own thread while the wake callback arrives on another, and the two meet only in
// wakes_ and error_ under m_. Neither counter is reset, so use a new Fetcher for each transfer: a
// second Run would start with the old wakes and the old error.
class Fetcher {
public:
    // `readBlock` small makes the owner slower than the network, so the transfer must pause.
    Fetched Run(const platform::net::HttpRequest& request, size_t readBlock = 10239) {
        Fetched f;
        // The callback only notes the wake and rouses Run; the reading is done on Run's thread.
        f.started = transfer_.Start(request, [this](int error) {
            std::lock_guard<std::mutex> g(m_);
            ++wakes_;
            // A later wake without an error must not wipe out an earlier one that had it.
            if (error) error_ = error;
            cv_.notify_all();
        });
        // Without a started transfer no wake would come, and the wait below would never end.
        if (!f.started) return f;
        std::string block(readBlock, '\0');
        int seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(m_);
                // Wakes are counted, not flagged, so one that lands while Run is reading is not
                // lost. If wakes_ goes from 1 to 3 during the reads, seen is still 1, the wait
                // returns at once and seen becomes 3.
                cv_.wait(l, [&] { return wakes_ > seen; });
                seen = wakes_;
                f.wakeError = error_;
            }
            // Leaves without another read: body keeps what earlier wakes brought, and end stays
            // Pending.
            if (f.wakeError != 0) break;
            // A wake may come before there is a response to read; wait for the next one.
            if (!transfer_.HasResponse()) continue;
            size_t n = 0;
            HttpTransfer::ReadStatus s;
            // Reads on until the transfer has nothing ready. Going back to the wait with data
            // still unread could mean waiting for a wake that does not come.
            while ((s = transfer_.Read(block.data(), block.size(), &n)) == HttpTransfer::ReadStatus::Data) {
                f.body.append(block.data(), n);
            }
            if (s != HttpTransfer::ReadStatus::Pending) {
                f.end = s;
                break;
            }
        }
        // Taken after the loop whichever way it ended, so a failed transfer still shows the status
        // and code it got as far as.
        f.hasResponse = transfer_.HasResponse();
        f.response = transfer_.Response();
        f.errorCode = transfer_.ErrorCode();
        return f;
    }
    HttpTransfer& Transfer() { return transfer_; }

private:
    HttpTransfer transfer_;
    std::mutex m_;
    std::condition_variable cv_;
    int wakes_ = 0;
    int error_ = 0;
};

class HttpClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against
    // services that did not start.
    void SetUp() override { ASSERT_TRUE(services_.Started()); }
    platform::net::HttpRequest Get(const std::string& path) const {
        platform::net::HttpRequest r;
        r.url = services_.BaseUrl() + path;
        return r;
    }
    services::TestControls& Controls() { return services_.server().Controls(); }

    // GoogleTest builds a new fixture object for each test, so every test has its own services and
    // paths such as /moved or /silent can be scripted again in another one.
    services::testing::ScopedServices services_;
};

// Pins down the splitting rules: the scheme is matched in either case while the host keeps its
// own, the port defaults to 80 or 443, a missing path becomes "/", a fragment is dropped, a space
// becomes %20 and existing escapes stay as they are. Port 99999 is refused, being above 65535.
TEST(CrackUrl, AcceptsHttpAndHttpsOnly) {
    struct Case {
        const char* url;
        bool ok;
        bool https;
        const char* host;
        int port;
        const char* object;
    };
    const Case cases[] = {
        {"http://example.com", true, false, "example.com", 80, "/"},
        {"HTTPS://Example.com/a/b?x=1&y=%D6%D0", true, true, "Example.com", 443, "/a/b?x=1&y=%D6%D0"},
        {"http://127.0.0.1:8080/p#frag", true, false, "127.0.0.1", 8080, "/p"},
        {"http://h/a b", true, false, "h", 80, "/a%20b"},
        {"ftp://example.com/x", false, false, "", 0, ""},
        {"file:///etc/passwd", false, false, "", 0, ""},
        {"example.com/x", false, false, "", 0, ""},
        {"http://", false, false, "", 0, ""},
        {"http://h:99999/", false, false, "", 0, ""},
        {"", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        platform::net::UrlParts parts;
        ASSERT_EQ(platform::net::CrackUrl(c.url, &parts), c.ok);
        // For a refused address only the return value counts; the parts are not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(parts.https, c.https);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.object, c.object);
    }
}

TEST_F(HttpClientTest, BodiesArriveWholeInEveryFraming) {
    // The explicit length of 6 keeps the zero bytes; without it the string would end after "a".
    // With the 70,000 that follow, the body is 70,006 bytes, which takes at least seven reads of
    // 10,239.
    const std::string body = std::string("a\0b\r\n\0", 6) + std::string(70000, 'q');
    struct Case {
        const char* name;
        ScriptedReply::Framing framing;
        int pieces;
        // Only the Length framing announces a size. For the other two the owner learns the end of
        // the body from Done alone.
        bool hasLength;
    };
    const Case cases[] = {
        {"length", ScriptedReply::Framing::Length, 1, true},
        {"length in pieces", ScriptedReply::Framing::Length, 7, true},
        {"chunked", ScriptedReply::Framing::Chunked, 4, false},
        {"until close", ScriptedReply::Framing::Close, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply r = ScriptedReply::Of(200, body);
        r.framing = c.framing;
        r.pieces = c.pieces;
        // The pause keeps the pieces apart on the wire, so the client meets a body that is not all
        // there yet.
        r.delayBetweenPiecesMs = c.pieces > 1 ? 5 : 0;
        Controls().Script("/body", r, 1);
        Fetcher fetcher;
        Fetched f = fetcher.Run(Get("/body"));
        ASSERT_TRUE(f.started);
        EXPECT_EQ(f.end, HttpTransfer::ReadStatus::Done);
        EXPECT_EQ(f.response.status, 200);
        EXPECT_EQ(f.response.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(f.response.hasContentLength, c.hasLength);
        if (c.hasLength) {
            EXPECT_EQ(f.response.contentLength, body.size());
        }
        // Compared inside EXPECT_TRUE so that a failure prints the size and not 70,006 bytes.
        EXPECT_TRUE(f.body == body) << f.body.size();
    }
}

TEST_F(HttpClientTest, SlowReaderGetsEveryByteOfALargeBody) {
    const size_t size = 5u << 20;  // several times what the transfer holds before pausing
    Fetcher fetcher;
    // 5,242,880 bytes at 1,000 a read make at least 5,243 reads, so the transfer has to stop and
    // resume without losing or repeating anything.
    Fetched f = fetcher.Run(Get("/_test/blob?size=" + std::to_string(size)), 1000);
    ASSERT_EQ(f.end, HttpTransfer::ReadStatus::Done);
    ASSERT_EQ(f.body.size(), size);
    // Byte k of the blob is k & 0xFF. The step of 4093 is no multiple of 256, so the expected
    // value changes with each sample (0, 253, 250, ...). A lost or doubled block of 1,000 bytes
    // would shift the pattern by 232 and show up here.
    for (size_t k = 0; k < size; k += 4093) ASSERT_EQ(static_cast<unsigned char>(f.body[k]), k & 0xFF) << k;
}

TEST_F(HttpClientTest, PostSendsBodyAndHeadersGetSendsNone) {
    Controls().Script("/form", ScriptedReply::Of(200, "ok"));
    platform::net::HttpRequest post = Get("/form");
    post.post = true;
    // Five bytes with a zero inside: the body must be sent by its length, not as a C string.
    post.body = std::string("k=v\0w", 5);
    post.headers = {"Content-Type:application/x-www-form-urlencoded", "Accept-Language:zh-cn"};
    Fetcher a;
    EXPECT_EQ(a.Run(post).end, HttpTransfer::ReadStatus::Done);
    Fetcher b;
    EXPECT_EQ(b.Run(Get("/form")).end, HttpTransfer::ReadStatus::Done);

    // The first Run has ended before the second begins, so the order of the recorded requests is
    // certain.
    const auto requests = Controls().Requests("/form");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, post.body);
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("accept-language"), "zh-cn");
    // libcurl can add "Expect: 100-continue" to a POST by itself and then hold the body back for
    // an answer; the server must see no such header. An absent header reads as an empty string.
    EXPECT_EQ(requests[0].Header("expect"), "");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(HttpClientTest, ErrorStatusesAndRedirectsAreReportedAsTheServerSentThem) {
    Controls().Script("/missing", ScriptedReply::Of(404, "not here"));
    ScriptedReply moved = ScriptedReply::Of(302, "");
    moved.headers = {{"Location", "/moved-to"}};
    Controls().Script("/moved", moved);
    Controls().Script("/moved-to", ScriptedReply::Of(200, "arrived"));

    Fetcher a;
    Fetched missing = a.Run(Get("/missing"));
    // An error status is still a complete transfer: it ends with Done and its body can be read.
    // Owners have to check the status themselves.
    EXPECT_EQ(missing.end, HttpTransfer::ReadStatus::Done);
    EXPECT_EQ(missing.response.status, 404);
    EXPECT_EQ(missing.body, "not here");

    Fetcher b;
    Fetched moved_ = b.Run(Get("/moved"));
    // Redirects are followed by default, and the owner sees only the last reply, with nothing left
    // over from the 302.
    EXPECT_EQ(moved_.response.status, 200);
    EXPECT_EQ(moved_.body, "arrived");
}

TEST_F(HttpClientTest, BrokenRepliesAreToldApart) {
    // Short of the declared length: the end of data, and the owner sees the shortfall.
    ScriptedReply shortBody = ScriptedReply::Of(200, std::string(900, 's'));
    shortBody.declaredLength = 1000;
    Controls().Script("/short", shortBody);
    Fetcher a;
    Fetched f = a.Run(Get("/short"));
    // Done alone does not prove that the body is whole. The owner must compare contentLength with
    // what it received, here 1000 against 900.
    EXPECT_EQ(f.end, HttpTransfer::ReadStatus::Done);
    EXPECT_EQ(f.response.contentLength, 1000u);
    EXPECT_EQ(f.body.size(), 900u);

    // Reset in the middle of the body: a failed read.
    ScriptedReply reset = ScriptedReply::Of(200, std::string(100000, 'r'));
    reset.resetAfterBytes = 500;
    Controls().Script("/reset", reset);
    Fetcher b;
    f = b.Run(Get("/reset"));
    // The response had already begun, so the failure comes out of Read and errorCode, not as a
    // missing response.
    EXPECT_EQ(f.end, HttpTransfer::ReadStatus::Failed);
    EXPECT_NE(f.errorCode, 0);

    // Dropped before any reply, and a port nobody listens on: failures before a response.
    ScriptedReply drop = ScriptedReply::Of(200, "x");
    // Zero bytes means that the connection is reset before even the status line.
    drop.resetAfterBytes = 0;
    Controls().Script("/drop", drop);
    Fetcher c;
    f = c.Run(Get("/drop"));
    EXPECT_FALSE(f.hasResponse);
    EXPECT_NE(f.wakeError, 0);

    int closedPort = 0;
    {
        // Services are started only to learn a port and end with this block, after which nothing
        // listens there. The port has to be read while they still run.
        services::testing::ScopedServices gone;
        closedPort = gone.server().HttpPort();
    }
    platform::net::HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    Fetcher d;
    f = d.Run(refused);
    EXPECT_FALSE(f.hasResponse);
    EXPECT_NE(f.wakeError, 0);
}

TEST_F(HttpClientTest, StopEndsAWaitingTransferAndNoWakeFollows) {
    ScriptedReply silent = ScriptedReply::Of(200, "never");
    // Ten minutes, far longer than the test may take, so only Stop can end the transfer.
    silent.delayBeforeHeadersMs = 600000;
    Controls().Script("/silent", silent);
    std::mutex m;
    std::condition_variable cv;
    int wakes = 0;
    // Declared after the mutex, the condition and the counter, so it is destroyed before them and
    // its callback never refers to dead locals.
    HttpTransfer transfer;
    ASSERT_TRUE(transfer.Start(Get("/silent"), [&](int) {
        std::lock_guard<std::mutex> g(m);
        ++wakes;
        cv.notify_all();
    }));
    // The server holds the request once it counted it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Controls().Hits("/silent") == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Makes sure that the request is really waiting at the server; otherwise Stop might only have
    // cancelled a connection still being made.
    ASSERT_EQ(Controls().Hits("/silent"), 1);
    transfer.Stop();
    size_t n = 0;
    char c;
    // After Stop a read says Failed, not Pending, so an owner that still reads does not go on to
    // wait for a wake that never comes.
    EXPECT_EQ(transfer.Read(&c, 1, &n), HttpTransfer::ReadStatus::Failed);
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(wakes, 0);
    transfer.Stop();  // again: nothing happens
}

TEST_F(HttpClientTest, ServerStopsWhileAScriptedDelayHoldsAClient) {
    ScriptedReply held = ScriptedReply::Of(200, "never");
    held.delayBeforeHeadersMs = 600000;
    Controls().Script("/held", held);
    Fetcher fetcher;
    Fetched f;
    // Run blocks until the transfer ends, so it needs its own thread. That thread writes f, which
    // may be read only after the join.
    std::thread client([&] { f = fetcher.Run(Get("/held")); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Controls().Hits("/held") == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    services_.server().Stop();  // would wait out the delay if the delay did not end with it
    client.join();
    EXPECT_FALSE(f.hasResponse);
}

TEST_F(HttpClientTest, HttpsToAPlainListenerFails) {
    // Nothing falls back to plain text when the handshake cannot be made.
    platform::net::HttpRequest request;
    // The scheme says https but the port speaks plain HTTP. A client that fell back would reach a
    // live server here and get a response.
    request.url = "https://127.0.0.1:" + std::to_string(services_.server().HttpPort()) + "/_test/hits";
    Fetcher f;
    Fetched r = f.Run(request);
    EXPECT_FALSE(r.hasResponse);
    EXPECT_NE(r.wakeError, 0);
}

using services::testing::TlsPeer;

TEST(HttpClientTls, CertificatesAreVerified) {
    TlsPeer peer("IP:127.0.0.1");
    // Without the tool there is no certificate to test with, so the test is skipped, not failed.
    if (!peer.Ready()) GTEST_SKIP() << "no openssl tool to make a test certificate";
    platform::net::HttpRequest request;
    request.url = peer.Url();
    Fetcher untrusted;
    Fetched f = untrusted.Run(request);
    EXPECT_FALSE(f.hasResponse);
    EXPECT_NE(f.wakeError, 0);

    // The peer's own certificate becomes the trust root; nothing else in the request changes, so
    // trust alone turns the failure into a success.
    request.caFile = peer.Cert();
    Fetcher trusted;
    f = trusted.Run(request);
    EXPECT_EQ(f.end, HttpTransfer::ReadStatus::Done);
    EXPECT_EQ(f.body, "secure");

    TlsPeer misnamed("DNS:elsewhere.example");
    ASSERT_TRUE(misnamed.Ready());
    request.url = misnamed.Url();
    // This certificate is trusted too, which leaves the name as the only ground for refusal: it is
    // issued to elsewhere.example.
    request.caFile = misnamed.Cert();
    Fetcher wrongName;
    f = wrongName.Run(request);
    EXPECT_FALSE(f.hasResponse);
    EXPECT_NE(f.wakeError, 0);
}

TEST_F(HttpClientTest, ControlEndpointScriptsAReplyForAnotherProcess) {
    // The query describes the reply, and the body of this POST becomes the reply's body, zero byte
    // included.
    platform::net::HttpRequest script = Get("/_test/script?path=/remote&status=201&times=1&pieces=3");
    script.post = true;
    script.body = std::string("r\0emote", 7);
    Fetcher a;
    ASSERT_EQ(a.Run(script).end, HttpTransfer::ReadStatus::Done);
    Fetcher b;
    Fetched f = b.Run(Get("/remote"));
    EXPECT_EQ(f.response.status, 201);
    EXPECT_EQ(f.body, script.body);
    Fetcher c;
    EXPECT_EQ(c.Run(Get("/_test/hits?path=/remote")).body, "1");
    Fetcher d;
    EXPECT_EQ(d.Run(Get("/remote")).response.status, 404);  // used up: the services' own routes again
}

}  // namespace

// With followRedirects off, the 302 is itself the result, with its own body and headers. Header
// names match in any case, and a missing one gives an empty string.
TEST_F(HttpClientTest, RedirectsCanBeLeftUnfollowedWithTheirHeaders) {
    ScriptedReply moved = ScriptedReply::Of(302, "see elsewhere");
    moved.headers = {{"Location", "/moved-to"}, {"X-Extra", "one"}};
    Controls().Script("/moved", moved);
    Controls().Script("/moved-to", ScriptedReply::Of(200, "arrived"));

    platform::net::HttpRequest request = Get("/moved");
    request.followRedirects = false;
    Fetcher a;
    Fetched f = a.Run(request);
    EXPECT_EQ(f.end, HttpTransfer::ReadStatus::Done);
    EXPECT_EQ(f.response.status, 302);
    EXPECT_EQ(f.body, "see elsewhere");
    EXPECT_EQ(f.response.Header("location"), "/moved-to");
    EXPECT_EQ(f.response.Header("X-EXTRA"), "one");
    EXPECT_EQ(f.response.Header("missing"), "");
    // Asked at the server: the client did not quietly visit the target as well.
    EXPECT_EQ(Controls().Hits("/moved-to"), 0);
}

TEST_F(HttpClientTest, CookiesAreKeptPerJarAndOnlyForItsTransfers) {
    ScriptedReply setter = ScriptedReply::Of(302, "");
    setter.headers = {{"Set-Cookie", "sid=abc123; Path=/"}, {"Location", "/elsewhere"}};
    Controls().Script("/login", setter, 1);
    Controls().Script("/page", ScriptedReply::Of(200, "page"));

    auto jar = std::make_shared<platform::net::CookieJar>();
    platform::net::HttpRequest login = Get("/login");
    // The cookie arrives on the 302 itself and must be kept though the redirect is not followed.
    login.followRedirects = false;
    login.cookies = jar;
    Fetcher a;
    EXPECT_EQ(a.Run(login).response.status, 302);

    platform::net::HttpRequest withJar = Get("/page");
    withJar.cookies = jar;
    Fetcher b;
    EXPECT_EQ(b.Run(withJar).body, "page");
    platform::net::HttpRequest otherJar = Get("/page");
    otherJar.cookies = std::make_shared<platform::net::CookieJar>();
    Fetcher c;
    c.Run(otherJar);
    Fetcher d;
    d.Run(Get("/page"));

    const auto seen = Controls().Requests("/page");
    // The three runs came one after another: first with the login's jar, then with an empty jar,
    // then with none. Only the first may carry the cookie.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Header("Cookie"), "sid=abc123");
    EXPECT_EQ(seen[1].Header("Cookie"), "");
    EXPECT_EQ(seen[2].Header("Cookie"), "");
}

TEST_F(HttpClientTest, ReadTimeOutEndsASilentTransfer) {
    ScriptedReply silent = ScriptedReply::Of(200, "never");
    silent.delayBeforeHeadersMs = 600000;
    Controls().Script("/silent", silent);
    // A body that stops in the middle.
    ScriptedReply stalls = ScriptedReply::Of(200, std::string(200, 'x'));
    stalls.pieces = 2;
    stalls.delayBetweenPiecesMs = 600000;
    Controls().Script("/stalls", stalls);

    for (const char* path : {"/silent", "/stalls"}) {
        SCOPED_TRACE(path);
        platform::net::HttpRequest request = Get(path);
        request.readTimeoutMs = 150;
        Fetcher f;
        Fetched got = f.Run(request);
        // The silent path can fail before any response, which gives a wake error; the stalled body
        // can fail during reading, which gives errorCode. Whichever is set must be the time-out.
        EXPECT_EQ(got.errorCode == 0 ? got.wakeError : got.errorCode, 28);  // CURLE_OPERATION_TIMEDOUT
        EXPECT_NE(got.end, HttpTransfer::ReadStatus::Done);
    }
}

// A reply that trickles (a byte pair every 200 ms, for a minute) is never quiet for the read
// time-out nor under the 1 byte/s stall limit: only a total bound ends it, in either kind of
// transfer, with what arrived so far and the time-out's code. A request that sets none keeps
// none: the same trickle, made short, arrives whole.
TEST_F(HttpClientTest, TotalTimeOutEndsATrickleThatNoOtherLimitEnds) {
    ScriptedReply trickle = ScriptedReply::Of(200, std::string(600, 't'));
    trickle.pieces = 300;
    trickle.delayBetweenPiecesMs = 200;
    Controls().Script("/trickle", trickle);
    ScriptedReply brief = ScriptedReply::Of(200, std::string(8, 'b'));
    brief.pieces = 4;
    brief.delayBetweenPiecesMs = 200;
    Controls().Script("/brief", brief);

    platform::net::HttpRequest request = Get("/trickle");
    request.readTimeoutMs = 5000;
    // At one piece every 200 ms, 700 ms leaves time for about four pieces, some eight bytes of
    // 600. The read time-out of 5000 ms is far off, so it cannot be what ends the transfer.
    request.totalTimeoutMs = 700;
    Fetcher f;
    Fetched started = f.Run(request);
    EXPECT_EQ(started.errorCode, 28);  // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(started.end, HttpTransfer::ReadStatus::Failed);
    EXPECT_EQ(started.response.status, 200);
    EXPECT_LT(started.body.size(), 600u);

    platform::net::HttpResponse response;
    std::string body;
    int error = 0;
    // Perform returns true because a response arrived, although the body was cut. Callers must
    // look at the error as well before they use the body as complete. The limit of 1000 is above
    // 600, so it is not what shortens the body.
    EXPECT_TRUE(HttpTransfer::Perform(request, &response, &body, 1000, &error));
    EXPECT_EQ(error, 28);
    EXPECT_EQ(response.status, 200);
    EXPECT_LT(body.size(), 600u);

    platform::net::HttpRequest unbounded = Get("/brief");
    // Zero is the default and means no total bound.
    ASSERT_EQ(unbounded.totalTimeoutMs, 0);
    body.clear();
    EXPECT_TRUE(HttpTransfer::Perform(unbounded, &response, &body, 1000, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(body, std::string(8, 'b'));
}

TEST_F(HttpClientTest, PerformRunsAWholeRequestOnTheCallingThread) {
    ScriptedReply page = ScriptedReply::Of(404, std::string(5000, 'p'));
    page.headers = {{"Set-Cookie", "k=v; Path=/"}};
    page.pieces = 3;
    Controls().Script("/page", page, 1);
    Controls().Script("/echo", ScriptedReply::Of(200, "ok"));
    auto jar = std::make_shared<platform::net::CookieJar>();

    platform::net::HttpRequest request = Get("/page");
    request.cookies = jar;
    platform::net::HttpResponse response;
    std::string body;
    // Starts as a value that is not success, so the zero checked below must have been written by
    // Perform.
    int error = -1;
    // True means that there was a response, whatever its status; a 404 counts.
    ASSERT_TRUE(HttpTransfer::Perform(request, &response, &body, 1000, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(body, std::string(1000, 'p'));  // the rest was read and dropped
    EXPECT_EQ(response.Header("Set-Cookie").substr(0, 3), "k=v");

    // The jar is shared with transfers of the other kind.
    platform::net::HttpRequest next = Get("/echo");
    next.cookies = jar;
    Fetcher f;
    EXPECT_EQ(f.Run(next).body, "ok");
    EXPECT_EQ(Controls().Requests("/echo")[0].Header("Cookie"), "k=v");

    // No response: false, with the reason.
    ScriptedReply silent = ScriptedReply::Of(200, "never");
    silent.delayBeforeHeadersMs = 600000;
    Controls().Script("/silent", silent);
    platform::net::HttpRequest stalled = Get("/silent");
    stalled.readTimeoutMs = 150;
    body.clear();
    // The same time-out code as for the trickle, but false here, since no response had begun.
    EXPECT_FALSE(HttpTransfer::Perform(stalled, &response, &body, 1000, &error));
    EXPECT_EQ(error, 28);  // CURLE_OPERATION_TIMEDOUT
    platform::net::HttpRequest bad;
    bad.url = "ftp://127.0.0.1/";
    // An address that CrackUrl refuses is also false, with no transfer to wait for.
    EXPECT_FALSE(HttpTransfer::Perform(bad, &response, &body, 1000, &error));
}

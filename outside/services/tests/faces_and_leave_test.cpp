#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "corekit/md5.h"
#include "outside/services/face_service.h"
#include "outside/services/leave_service.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/temp_folder.h"

namespace {

using services::testing::ScopedServices;

std::string Md5(const std::string& data) {
    char digest[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), digest);
    return digest;
}

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

// The text between <name> and </name> of the first such element after `from`, or "<none>".
std::string Child(const std::string& xml, const std::string& name, size_t from = 0) {
    const size_t open = xml.find("<" + name + ">", from);
    if (open == std::string::npos) return "<none>";
    const size_t start = open + name.size() + 2;
    return xml.substr(start, xml.find("</" + name + ">", start) - start);
}

// The demo's services with zhangwei (10001) signed in over IM.
class BuddyEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        session_ = im_.SignIn("zhangwei", "demo1234").Text("session");
        ASSERT_FALSE(session_.empty());
    }
    std::string Get(const std::string& path, int* status = nullptr) {
        auto r = http_.Get(path.c_str());
        if (status) *status = r ? r->status : -1;
        return r ? r->body : std::string("<no answer>");
    }
    std::string Face(int uid) { return Get("/query_userface.php?sessionid=" + Encode(session_) + "&uid=" + std::to_string(uid)); }
    std::string Rows() { return Get("/lmsg.php?type=1&to=10001&sessionid=" + Encode(session_)); }
    // The path part of a listed address on this host.
    std::string PathOf(const std::string& url) { return url.substr(services_.BaseUrl().size()); }

    ScopedServices services_;
    services::testing::FrameClient im_{services_.server().ImPort()};
    httplib::Client http_{services_.BaseUrl()};
    std::string session_;
};

// The colours of a PNG picture's pixels.
size_t DistinctColours(const std::string& png) {
    struct Reader {
        const std::string* bytes;
        size_t at = 0;
        static cairo_status_t Read(void* self, unsigned char* out, unsigned int length) {
            auto* r = static_cast<Reader*>(self);
            if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(out, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        }
    } reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&Reader::Read, &reader);
    std::set<uint32_t> colours;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                colours.insert(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(surface);
    return colours.size();
}

// The demo's faces: system faces, and a custom picture served here whose digest matches.
TEST_F(BuddyEndpoints, DemoFacesAreSystemFacesAndAVerifiablePicture) {
    EXPECT_EQ(Face(10001), "<lmr><fid>5</fid><uid>10001</uid></lmr>");
    EXPECT_EQ(Face(10003), "<lmr><fid>7</fid><uid>10003</uid></lmr>");
    EXPECT_EQ(Face(10004), "<lmr><uid>10004</uid></lmr>") << "never chose one: no fid, nothing changes";
    const std::string lina = Face(10002);
    EXPECT_EQ(Child(lina, "fid"), "0");
    EXPECT_EQ(Child(lina, "url"), services_.BaseUrl() + "/faces/10002.png");
    const std::string picture = Get(PathOf(Child(lina, "url")));
    EXPECT_EQ(picture.substr(0, 4), "\x89PNG");
    EXPECT_EQ(Child(lina, "md5"), Md5(picture));
    // A portrait, as a user's own picture is: not one flat colour.
    EXPECT_GE(DistinctColours(picture), 4u);
    int status = 0;
    Get("/query_userface.php?sessionid=made-up&uid=10001", &status);
    EXPECT_EQ(status, 403);
}

// An update sets the session's own face, as the next query shows; each custom picture moves
// the change mark, so friends fetch it again; a request that names no valid face changes nothing.
TEST_F(BuddyEndpoints, AnUpdateIsWhatTheNextQueryAnswers) {
    const std::string base = "/upload_userface.php?sessionid=" + Encode(session_);
    int status = 0;
    Get(base + "&fid=7&url=&md5=", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(Face(10001), "<lmr><fid>7</fid><uid>10001</uid></lmr>");

    const std::string url = "http://pics.test/a&b.png?q=1#f";
    const std::string digest(32, 'a');
    Get(base + "&fid=0&url=" + Encode(url) + "&md5=" + digest, &status);
    EXPECT_EQ(status, 200);
    const std::string first = Face(10001);
    EXPECT_EQ(Child(first, "fid"), "0");
    EXPECT_EQ(Child(first, "url"), "http://pics.test/a&amp;b.png?q=1#f");
    EXPECT_EQ(Child(first, "md5"), digest);
    Get(base + "&fid=0&url=" + Encode(url) + "&md5=" + digest, &status);
    EXPECT_NE(Child(Face(10001), "last_time"), Child(first, "last_time"));
    const std::string kept = Face(10001);

    const char* refused[] = {"&fid=26&url=&md5=", "&fid=-1&url=&md5=", "&fid=x&url=&md5=", "&url=&md5=",
                             "&fid=0&url=ftp%3A%2F%2Fx.test%2Fa.png&md5=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "&fid=0&url=http%3A%2F%2Fx.test%2Fa.png&md5="};
    for (const char* query : refused) {
        SCOPED_TRACE(query);
        Get(base + query, &status);
        EXPECT_EQ(status, 400);
        EXPECT_EQ(Face(10001), kept);
    }
    Get("/upload_userface.php?sessionid=made-up&fid=3", &status);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(Face(10001), kept);
    EXPECT_EQ(Face(10002).find("<fid>3</fid>"), std::string::npos);
}

// type=1 lists the messages left for the session's user until each text has been fetched whole;
// a fetched one is never listed again, the others stay. Addresses elsewhere are not fetched for
// the client, and names from the store become plain file names.
TEST_F(BuddyEndpoints, WaitingMessagesAreListedUntilTheirTextIsFetched) {
    auto& server = services_.server();
    ASSERT_TRUE(services::SeedLeaveMessage(server, 10003, 10001, "2026-12-14 10:00:00", "one.txt", "first text"));
    ASSERT_TRUE(services::SeedLeaveMessage(server, 10003, 10002, "2026-12-14 10:01:00", "other.txt", "not for him"));
    // Stored by the sender with type=2: its address is elsewhere.
    services::testing::FrameClient lina(server.ImPort());
    const std::string linaSession = lina.SignIn("lina", "demo1234").Text("session");
    auto stored = http_.Post("/lmsg.php", "type=2&from=10002&to=10001&date=2026-12-14+10%3A02%3A00&url=" +
                                              Encode("http://far.test/x/..\\evil name.txt?z") + "&md5=00&sessionid=" +
                                              Encode(linaSession), "application/x-www-form-urlencoded");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;

    std::string rows = Rows();
    std::vector<std::string> urls, froms;
    for (size_t at = rows.find("<row>"); at != std::string::npos; at = rows.find("<row>", at + 1)) {
        urls.push_back(Child(rows, "url", at));
        froms.push_back(Child(rows, "from", at));
    }
    ASSERT_EQ(urls.size(), 3u) << rows;  // the demo's, the seeded one, the stored one
    EXPECT_EQ(froms, (std::vector<std::string>{"10002", "10003", "10002"}));
    EXPECT_EQ(Child(rows, "date", rows.find("<from>10003")), "2026-12-14 10:00:00");
    EXPECT_EQ(urls[1].substr(urls[1].rfind('/')), "/one.txt");
    EXPECT_EQ(urls[2].substr(urls[2].rfind('/')), "/evilname.txt");
    for (const std::string& url : urls) EXPECT_EQ(url.rfind(services_.BaseUrl() + "/lmsg/", 0), 0u) << url;

    const std::string text = Get(PathOf(urls[1]));
    EXPECT_EQ(text, "first text");
    EXPECT_EQ(Child(rows, "md5", rows.find("<from>10003")), Md5(text));
    int status = 0;
    Get(PathOf(urls[2]), &status);
    EXPECT_EQ(status, 404) << "nothing is fetched from elsewhere on the client's behalf";
    Get("/lmsg/0123456789abcdef0123456789abcdef/x.txt", &status);
    EXPECT_EQ(status, 404);

    rows = Rows();
    EXPECT_EQ(rows.find("10:00:00"), std::string::npos) << "fetched, so delivered: " << rows;
    EXPECT_NE(rows.find("10:02:00"), std::string::npos) << "not fetched, still waiting";
    EXPECT_NE(rows.find("09:30:00"), std::string::npos) << "the demo's, still waiting";

    // Only for the session's own user.
    Get("/lmsg.php?type=1&to=10002&sessionid=" + Encode(session_), &status);
    EXPECT_EQ(status, 403);
    Get("/lmsg.php?type=1&to=10001&sessionid=made-up", &status);
    EXPECT_EQ(status, 403);
}

// What waits for one receiver is capped as the IM server's held texts are: ten from one sender
// (what the sender's client allows, and the count says so), "mailbox full" once 200 wait from
// anyone, friend or not. The list brings the oldest 50 and says that more wait; what is fetched
// leaves room again.
TEST_F(BuddyEndpoints, WhatWaitsForOneReceiverIsCappedAndListedAPageAtATime) {
    auto& server = services_.server();
    services::testing::FrameClient lina(server.ImPort()), wangfang(server.ImPort());
    const std::string linaSession = lina.SignIn("lina", "demo1234").Text("session");
    const std::string wangSession = wangfang.SignIn("wangfang", "demo1234").Text("session");
    auto store = [&](const std::string& session, int from, const std::string& url) {
        auto r = http_.Post("/lmsg.php", "type=2&from=" + std::to_string(from) +
                                             "&to=10001&date=2026-12-15+10%3A00%3A00&md5=&url=" + Encode(url) +
                                             "&sessionid=" + Encode(session),
                            "application/x-www-form-urlencoded");
        return r ? std::make_pair(r->status, Child(r->body, "error")) : std::make_pair(-1, std::string());
    };
    auto count = [&] {
        return Child(Get("/lmsg.php?type=0&from=10002&to=10001&sessionid=" + Encode(linaSession)), "count");
    };
    EXPECT_EQ(count(), "1") << "the demo's message from lina waits";
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(store(linaSession, 10002, "http://127.0.0.1/upload/" + std::to_string(i) + ".txt").first, 200);
    EXPECT_EQ(count(), "10");
    EXPECT_EQ(store(linaSession, 10002, "http://127.0.0.1/upload/x.txt"),
              std::make_pair(403, std::string("too many held messages")));
    // Longer than the receiving client keeps a field: refused whole.
    EXPECT_EQ(store(wangSession, 10003, "http://127.0.0.1/upload/" + std::string(1100, 'u')).first, 400);

    // 189 more from others; wangfang's is the 200th, then the mailbox is full for everyone.
    for (int i = 0; i < 189; ++i)
        ASSERT_TRUE(services::SeedLeaveMessage(server, 20000 + i, 10001, "2026-12-15 11:00:00",
                                               "s" + std::to_string(i) + ".txt", "text " + std::to_string(i)));
    EXPECT_EQ(store(wangSession, 10003, "http://127.0.0.1/upload/w1.txt").first, 200);
    EXPECT_EQ(store(wangSession, 10003, "http://127.0.0.1/upload/w2.txt"),
              std::make_pair(403, std::string("mailbox full")));

    auto page = [&] {
        std::vector<std::string> urls;
        const std::string rows = Rows();
        for (size_t at = rows.find("<row>"); at != std::string::npos; at = rows.find("<row>", at + 1))
            urls.push_back(Child(rows, "url", at));
        return std::make_pair(urls, Child(rows, "more"));
    };
    const auto [first, more] = page();
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(more, "1");
    for (const std::string& url : first) Get(PathOf(url));  // lina's nine are elsewhere: not fetched
    EXPECT_EQ(count(), "9") << "only waiting ones count: the demo's was fetched";
    EXPECT_EQ(store(wangSession, 10003, "http://127.0.0.1/upload/w3.txt").first, 200) << "room again";
    const auto [second, stillMore] = page();
    ASSERT_EQ(second.size(), 50u);
    EXPECT_EQ(stillMore, "1");
    EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + 9),
              std::vector<std::string>(first.begin() + 1, first.begin() + 10))
        << "the unfetched stay first";
    for (size_t i = 10; i < first.size(); ++i)
        EXPECT_EQ(std::find(second.begin(), second.end(), first[i]), second.end()) << first[i];
}

// A receiver must exist, and what one sender has waiting is capped over every receiver: one
// account once left 30,000 messages for 3,000 receivers that do not exist.
TEST_F(BuddyEndpoints, LeaveMessagesGoToAccountsAndASendersAllAreCapped) {
    auto& server = services_.server();
    services::ImLimits limits = server.Im().Limits();
    limits.held.leavePerSender = 3;
    server.Im().SetLimits(limits);
    const int other = server.Im().AddAccount("leave-receiver", "demo1234");
    services::testing::FrameClient lina(server.ImPort());
    const std::string session = lina.SignIn("lina", "demo1234").Text("session");
    auto store = [&](int to) {
        auto r = http_.Post("/lmsg.php", "type=2&from=10002&to=" + std::to_string(to) +
                                             "&date=2026-12-15+10%3A00%3A00&md5=&url=x.txt&sessionid=" +
                                             Encode(session),
                            "application/x-www-form-urlencoded");
        return r ? std::make_pair(r->status, Child(r->body, "error")) : std::make_pair(-1, std::string());
    };
    EXPECT_EQ(store(99999), std::make_pair(404, std::string("receiver")));
    EXPECT_EQ(store(10001).first, 200);  // with the demo's message, two wait from lina
    EXPECT_EQ(store(10003).first, 200);
    EXPECT_EQ(store(other), std::make_pair(403, std::string("too many held messages")));
}

// A message whose text is being sent is not listed: the reader may have it all and list again
// before the service learns the transfer ended. A cut transfer makes it wait again, also in a
// state file the service was stopped with meanwhile; a whole one delivers it for good.
TEST_F(BuddyEndpoints, AMessageBeingSentIsNotListedUntilItsTransferEnds) {
    auto& server = services_.server();
    // More than the socket buffers hold, so the send waits for the reader.
    const std::string text(16 << 20, 'x');
    ASSERT_TRUE(services::SeedLeaveMessage(server, 10003, 10001, "2026-12-15 12:00:00", "big.txt", text));
    services::testing::FrameClient wangfang(server.ImPort());
    const std::string wangSession = wangfang.SignIn("wangfang", "demo1234").Text("session");
    auto counted = [&] {
        return Child(Get("/lmsg.php?type=0&from=10003&to=10001&sessionid=" + Encode(wangSession)), "count");
    };
    const std::string rows = Rows();
    const std::string url = Child(rows, "url", rows.find("<from>10003"));
    ASSERT_NE(url.find("/big.txt"), std::string::npos) << rows;
    auto listed = [&] { return Rows().find(url) != std::string::npos; };

    {
        // A reader that has taken the head and none of the text yet.
        platform::UniqueFd reader(platform::net::ConnectLoopback(server.HttpPort(), 10000, 10000));
        ASSERT_TRUE(reader.Valid());
        const int small = 4096;
        setsockopt(reader.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        const std::string request = "GET " + PathOf(url) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_TRUE(platform::net::SendAll(reader.Get(), request.data(), request.size()));
        std::string head;
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && recv(reader.Get(), &c, 1, 0) == 1) head += c;
        ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
        EXPECT_FALSE(listed()) << "listed while being sent";
        EXPECT_EQ(counted(), "1") << "not delivered yet: still counts against the sender";

        // What a service stopped now leaves behind.
        platform::testing::ScopedTempFolder folder;
        const std::string file = folder.Path() + "/services.db";
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            ASSERT_EQ(sqlite3_exec(server.State(), ("VACUUM INTO '" + file + "'").c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        services::ServerOptions options = services::testing::TestOptions();
        options.stateDb = file;
        ScopedServices next(options);
        ASSERT_TRUE(next.Started());
        services::testing::FrameClient im(next.server().ImPort());
        httplib::Client http(next.BaseUrl());
        auto list = http.Get(
            ("/lmsg.php?type=1&to=10001&sessionid=" + Encode(im.SignIn("zhangwei", "demo1234").Text("session")))
                .c_str());
        ASSERT_TRUE(list);
        EXPECT_NE(list->body.find("/big.txt"), std::string::npos) << "waiting again after a restart: " << list->body;

        reader.Reset();
        EXPECT_TRUE(services::testing::WaitUntil(listed)) << "cut: waiting again";
        EXPECT_EQ(counted(), "1");
    }

    // A whole transfer, read by a client of its own.
    httplib::Client whole(services_.BaseUrl());
    std::string body;
    bool listedMeanwhile = false;
    auto fetched = whole.Get(PathOf(url).c_str(), [&](const char* data, size_t length) {
        if (body.empty()) listedMeanwhile = listed();
        body.append(data, length);
        return true;
    });
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_FALSE(listedMeanwhile) << "listed while being sent";
    EXPECT_TRUE(body == text);
    // The reader has it all, whether or not the service has learnt so yet.
    EXPECT_FALSE(listed()) << "received whole: not listed again";
    EXPECT_TRUE(services::testing::WaitUntil([&] { return counted() == "0"; })) << "delivered";
    EXPECT_FALSE(listed()) << "delivered: never listed again";
}

// The demo's waiting message is a leave-message envelope from lina.
TEST_F(BuddyEndpoints, TheDemoAccountHasAWaitingEnvelope) {
    const std::string rows = Rows();
    ASSERT_EQ(Child(rows, "from"), "10002") << rows;
    const std::string envelope = Get(PathOf(Child(rows, "url")));
    EXPECT_EQ(envelope.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<msg_guid>", 0), 0u);
    EXPECT_NE(envelope.find("<transfer_type>8</transfer_type>"), std::string::npos);
    EXPECT_NE(envelope.find("<rtf>{\\rtf1"), std::string::npos);
    EXPECT_EQ(Child(rows, "md5"), Md5(envelope));
}

// The service pages and the home page answer HTML; a page shows the session's user by number
// and never writes the session id back.
TEST_F(BuddyEndpoints, ServicePagesAndTheHomePage) {
    struct Case {
        std::string path;
        const char* shows;
    };
    const std::string sid = "?sessionid=" + Encode(session_);
    const Case cases[] = {
        {"/lmr/c8" + sid, "10001"},           {"/lmr/c9" + sid, "10001"},
        {"/lmr/c11" + sid, "10001"},          {"/lmr/c8?sessionid=%3Cscript%3E", "未登录"},
        {"/lumora_website.php", "Lumora"},
        // The micro-blog compose page's check, login and bind pages and the news case page.
        {"/web_lumora_weibo_check.php/uid=10001&sssid=" + session_, "10001"},
        {"/web_lumora_weibo_check.php/uid=1&sssid=%3Cscript%3E", "未登录"},
        {"/web_lumora_weibo_login.php", "Lumora微博登录"},
        {"/microblog_qq_bind.php", "绑定腾讯微博"},
        {"/microblog_sina_bind.php", "绑定新浪微博"},
        {"/news_case_more.php", "新闻营销案例"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = http_.Get(c.path.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/html", 0), 0u);
        EXPECT_NE(r->body.find(c.shows), std::string::npos) << r->body;
        EXPECT_EQ(r->body.find(session_), std::string::npos);
        EXPECT_EQ(r->body.find("<script>"), std::string::npos);
    }
}

}  // namespace

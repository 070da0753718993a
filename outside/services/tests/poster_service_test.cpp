// The posting service: user information only for sessions the IM server issued, GBK replies,
// reports recorded as received.
#include <gtest/gtest.h>

#include <httplib.h>

#include <regex>
#include <string>
#include <vector>

#include "outside/services/im_server.h"
#include "outside/services/poster_service.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/temp_folder.h"

namespace services {
namespace {

TEST(PosterService, UserInfoAnswersOnlyForSessionsTheImServerIssued) {
    testing::ScopedServices services;
    improto::UserRecord profile;
    profile.company = "测试公司";
    profile.name = "张三";
    profile.telephone = "010-1234";
    profile.email = "zs@example.com";
    const int id = services.server().Im().AddAccount("poster1", "pw-poster1", profile);
    ASSERT_GT(id, 0);
    testing::FrameClient client(services.server().ImPort());
    const improto::Message reply = client.SignIn("poster1", "pw-poster1");
    ASSERT_EQ(reply.Int("result", -1), improto::kOk);
    const std::string session = reply.Text("session");
    ASSERT_FALSE(session.empty());

    httplib::Client http("127.0.0.1", services.server().HttpPort());
    auto info = http.Get("/poster/UserInfo?SessionID=" + session);
    ASSERT_TRUE(info);
    EXPECT_NE(info->get_header_value("Content-Type").find("GBK"), std::string::npos);
    EXPECT_NE(info->body.find("<result>200</result><id>" + std::to_string(id) + "</id>"), std::string::npos);
    EXPECT_NE(info->body.find("<company>测试公司</company><name>张三</name><phone>010-1234</phone>"),
              std::string::npos);
    EXPECT_NE(http.Get("/poster/document?SessionID=" + session + "&Page=1")->body.find("<doc id=\"101\">"),
              std::string::npos);

    for (const std::string& other : {std::string("nobody"), std::string(""), session + "x"}) {
        SCOPED_TRACE(other);
        auto rejected = http.Get("/poster/UserInfo?SessionID=" + other);
        ASSERT_TRUE(rejected);
        EXPECT_NE(rejected->body.find("<result>403</result>"), std::string::npos);
        EXPECT_EQ(rejected->body.find("<id>"), std::string::npos);
        EXPECT_EQ(http.Get("/poster/document?SessionID=" + other + "&Page=1")->body.find("<doc id"), std::string::npos);
        EXPECT_EQ(http.Get("/poster/resulturl?SessionID=" + other + "&docid=1&url=x&typeid=0")->status, 403);
    }
}

// Every address the demo documents hand out is a page of the running services.
TEST(PosterService, TheDemoDocumentsAddressesAreServed) {
    testing::ScopedServices services;
    services.server().Poster().AddSession("s-1", PosterService::User{5, "c", "n", "p", "m"});
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    auto list = http.Get("/poster/document?SessionID=s-1&Page=1");
    ASSERT_TRUE(list);
    const std::regex url("<url>([^<]*)</url>");
    int addresses = 0;
    for (std::sregex_iterator it(list->body.begin(), list->body.end(), url), end; it != end; ++it, ++addresses) {
        const std::string address = (*it)[1].str();
        SCOPED_TRACE(address);
        ASSERT_EQ(address.rfind(services.server().BaseUrl() + "/", 0), 0u);
        auto page = http.Get(address.substr(services.server().BaseUrl().size()));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
    }
    EXPECT_GT(addresses, 0);
    EXPECT_EQ(http.Get("/own/999")->status, 404) << "a document the list does not name";
}

TEST(PosterService, ScriptsReportsAndAnswers) {
    testing::ScopedServices services;
    PosterService& poster = services.server().Poster();
    poster.AddSession("s-1", PosterService::User{5, "c", "n", "p", "m"});
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    auto script = http.Get("/poster/site_3.xml");
    ASSERT_TRUE(script);
    EXPECT_NE(script->body.find("url=\"" + services.BaseUrl() + "/target/s3\""), std::string::npos);
    EXPECT_EQ(http.Get("/poster/site_99.xml")->status, 404);

    auto report = http.Get("/poster/resulturl?SessionID=s-1&docid=7&url=http%3A%2F%2Fh%2Fp%3Fa%3D1%26docid%3D9&typeid=0");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 200);
    ASSERT_EQ(poster.Reports().size(), 1u);
    EXPECT_EQ(poster.Reports()[0].docid, "7");
    EXPECT_EQ(poster.Reports()[0].url, "http://h/p?a=1&docid=9");

    poster.SetAnswer("答案");
    auto answer = http.Get("/poster/answer?m=AB&q=%D6%D0&s=site");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "答案");
    ASSERT_EQ(poster.Answers().size(), 1u);
    EXPECT_EQ(poster.Answers()[0].q, "中");
}

// What strangers ask keeps nothing (a report without a session, a page of a site nobody
// registered at), and what anyone may make the service keep (answers looked up without a
// session, logins at a target site) stays within a count and a size however many come.
TEST(PosterService, StrangersCannotGrowWhatTheServiceKeeps) {
    testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    PosterService& poster = services.server().Poster();
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    const std::string big(6000, 'x');
    for (int i = 0; i < 50; ++i) {
        auto r = http.Get("/poster/resulturl?SessionID=nobody&docid=1&typeid=0&url=" + big);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
    }
    EXPECT_TRUE(poster.Reports().empty());
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(http.Get("/target/" + std::string(200, 'n') + std::to_string(i) + "/page"));
    EXPECT_EQ(poster.KeptBytes(), 0u);
    // A registration makes a site, but not one named by kilobytes of its address: 4,096 of
    // them would hold 30 MB.
    for (int i = 0; i < 20; ++i) {
        auto r = http.Post("/target/" + std::string(6000, 'n') + std::to_string(i) + "/register",
                           "username=u&password=p", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "error: registration closed");
    }
    EXPECT_EQ(poster.KeptBytes(), 0u);

    const int asked = 300;
    for (int i = 0; i < asked; ++i) ASSERT_TRUE(http.Get("/poster/answer?m=" + std::to_string(i) + "&q=" + big + "&s=s"));
    const auto answers = poster.Answers();
    EXPECT_LT(answers.size(), static_cast<size_t>(asked));
    EXPECT_EQ(answers.back().m, std::to_string(asked - 1)) << "the newest are kept";
    EXPECT_LE(poster.KeptBytes(), 1u << 20);

    // Logins past the site's count push the oldest out: its cookie no longer posts.
    ASSERT_EQ(http.Post("/target/s7/register", "username=u&password=p", "application/x-www-form-urlencoded")->body,
              "ok id=1");
    std::vector<std::string> cookies;
    for (int i = 0; i < 257; ++i) {
        auto login = http.Post("/target/s7/login", "username=u&password=p", "application/x-www-form-urlencoded");
        ASSERT_TRUE(login);
        const std::string cookie = login->get_header_value("Set-Cookie");
        cookies.push_back(cookie.substr(0, cookie.find(';')));
    }
    const auto post = [&](const std::string& cookie) {
        const httplib::Headers headers = {{"Cookie", cookie}, {"Referer", services.BaseUrl() + "/target/s7/form"}};
        return http.Post("/target/s7/post", headers, "title=t&body=b", "application/x-www-form-urlencoded")->status;
    };
    EXPECT_EQ(post(cookies.front()), 403);
    EXPECT_EQ(post(cookies.back()), 200);
    EXPECT_EQ(post(cookies[1]), 200);
}

// Nothing a stranger does at the target sites takes another account's state: past a bound, room
// comes from the requester's own logins and posts, or the request is refused. Another user's
// account, login, site and published post survive a stranger's registrations, logins, sites
// and posts past every bound.
TEST(PosterService, AStrangerNeverTakesAnotherAccountsPlace) {
    testing::ScopedServices services;
    PosterService& poster = services.server().Poster();
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    const auto form = [](const std::string& user) { return "username=" + user + "&password=p"; };
    const auto registered = [&](const std::string& site, const std::string& user) {
        auto r = http.Post("/target/" + site + "/register", form(user), "application/x-www-form-urlencoded");
        return r && r->body.rfind("ok id=", 0) == 0;
    };
    const auto login = [&](const std::string& site, const std::string& user) {
        auto r = http.Post("/target/" + site + "/login", form(user), "application/x-www-form-urlencoded");
        const std::string cookie = r ? r->get_header_value("Set-Cookie") : std::string();
        return cookie.substr(0, cookie.find(';'));
    };
    // Posts with the login `cookie`; the answer's status and body.
    const auto post = [&](const std::string& site, const std::string& cookie, const std::string& title,
                          const std::string& body) {
        const httplib::Headers headers = {{"Cookie", cookie},
                                          {"Referer", services.BaseUrl() + "/target/" + site + "/form"}};
        auto r = http.Post("/target/" + site + "/post", headers, "title=" + title + "&body=" + body,
                           "application/x-www-form-urlencoded");
        return r ? std::to_string(r->status) + " " + r->body : std::string("none");
    };
    poster.SetSiteLimits(256 * 1024, 64 * 1024, 128 * 1024);
    const std::string body(6000, 'b');

    ASSERT_TRUE(registered("s1", "her"));
    const std::string herLogin = login("s1", "her");
    const std::string herPost = post("s1", herLogin, "hers", body);
    ASSERT_EQ(herPost.rfind("200 ok post=", 0), 0u) << herPost;
    const std::string herPage = "/target/s1/t/" + herPost.substr(herPost.find('=') + 1);

    // Registrations past the site's count: hers stays, the stranger's are refused.
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(registered("s1", "x" + std::to_string(i))) << i;
    EXPECT_FALSE(registered("s1", "x999"));
    EXPECT_EQ(poster.SiteAccounts("s1").count("her"), 1u);

    // Logins past an account's count: the stranger's own oldest goes, hers still posts.
    std::vector<std::string> logins;
    for (int i = 0; i < 300; ++i) logins.push_back(login("s1", "x0"));
    EXPECT_EQ(post("s1", logins.front(), "t", "b").substr(0, 3), "403") << "its own oldest made room";
    EXPECT_EQ(post("s1", herLogin, "t2", "b").substr(0, 3), "200");

    // Posts past the sites' bytes and the stored posts' bytes, from several accounts: their own
    // oldest make room or they are refused; her post and its page stay.
    for (int user = 1; user < 8; ++user) {
        const std::string cookie = login("s1", "x" + std::to_string(user));
        for (int i = 0; i < 12; ++i) post("s1", cookie, "x", body);
    }
    bool hersKept = false;
    for (const auto& fields : poster.Posts("s1")) hersKept = hersKept || fields.at("title") == "hers";
    EXPECT_TRUE(hersKept);
    auto page = http.Get(herPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("hers"), std::string::npos);
    EXPECT_LE(poster.KeptBytes(), 256u * 1024);

    // Sites past their count: hers stays, a new one is refused.
    for (int i = 2; registered("s" + std::to_string(i), "y"); ++i) ASSERT_LT(i, 5000);
    EXPECT_EQ(poster.SiteAccounts("s1").count("her"), 1u);
    EXPECT_EQ(post("s1", herLogin, "t3", "b").substr(0, 3), "200");
}

// New sites are bounded per party, not for all: a stranger who registers sites under one name
// until refused, or under a new name each time from an address of its own, closes new sites
// for that name or that address only; another user's new site is still taken.
TEST(PosterService, AStrangersNewSitesLeaveNewSitesToOthers) {
    testing::ScopedServices services;
    PosterService& poster = services.server().Poster();
    const std::string form = "application/x-www-form-urlencoded";
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    const auto registered = [&](const std::string& site, const std::string& user) {
        auto r = http.Post("/target/" + site + "/register", "username=" + user + "&password=p", form);
        return r && r->body.rfind("ok id=", 0) == 0;
    };
    // The same from 127.0.0.2.
    const auto registeredFromOther = [&](const std::string& site, const std::string& user) {
        const int fd = testing::ConnectFrom(services.server().HttpPort(), 0x7F000002);
        if (fd < 0) return false;
        const std::string body = "username=" + user + "&password=p";
        const std::string request = "POST /target/" + site + "/register HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: " + form + "\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body;
        std::string reply;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return reply.find("\r\n\r\nok id=") != std::string::npos;
    };

    int made = 0;
    while (made < 5000 && registered("x" + std::to_string(made), "x")) ++made;
    EXPECT_EQ(made, 1024) << "one account's new sites";
    EXPECT_TRUE(registered("hers", "her"));
    EXPECT_TRUE(registered("x0", "her")) << "a site already made takes others' accounts";

    poster.SetSiteCounts(1024, 1100);
    made = 0;
    while (made < 5000 && registeredFromOther("y" + std::to_string(made), "y" + std::to_string(made))) ++made;
    EXPECT_EQ(made, 1100) << "one address's new sites, under new names";
    EXPECT_TRUE(registered("hers2", "her"));
    EXPECT_EQ(poster.SiteAccounts("hers").count("her"), 1u);
}

// A published post's page shows what was posted as text: a posted script never runs as a page
// of this host. Its page stays after a restart on the same state.
TEST(PosterService, APublishedPageShowsThePostAsTextAndOutlivesTheRun) {
    platform::testing::ScopedTempFolder folder;
    ServerOptions options = testing::TestOptions();
    options.stateDb = folder.Path() + "/services.db";
    {
        testing::ScopedServices services(options);
        httplib::Client http("127.0.0.1", services.server().HttpPort());
        ASSERT_EQ(http.Post("/target/s5/register", "username=u&password=p", "application/x-www-form-urlencoded")->body,
                  "ok id=1");
        auto login = http.Post("/target/s5/login", "username=u&password=p", "application/x-www-form-urlencoded");
        ASSERT_TRUE(login);
        const std::string cookie = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
        const httplib::Headers headers = {{"Cookie", cookie}, {"Referer", services.BaseUrl() + "/target/s5/form"}};
        auto post = http.Post("/target/s5/post", headers, "title=%3Cscript%3Ex%3C%2Fscript%3E&body=a%26b",
                              "application/x-www-form-urlencoded");
        ASSERT_TRUE(post);
        ASSERT_EQ(post->body, "ok post=1");
    }
    testing::ScopedServices again(options);
    httplib::Client http("127.0.0.1", again.server().HttpPort());
    auto page = http.Get("/target/s5/t/1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h1>&lt;script&gt;x&lt;/script&gt;</h1>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("a&amp;b"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_EQ(http.Get("/target/s5/t/2")->status, 404);
}

TEST(PosterService, CaptchaPicturesDecodeInEachFormat) {
    testing::ScopedServices services;
    httplib::Client http("127.0.0.1", services.server().HttpPort());
    struct Case {
        const char* kind;
        platform::gfx::PictureFormat format;
        size_t frames;
    };
    const Case cases[] = {{"bmp", platform::gfx::PictureFormat::Bmp, 1},
                          {"jpg", platform::gfx::PictureFormat::Jpeg, 1},
                          {"png", platform::gfx::PictureFormat::Png, 1},
                          {"gif", platform::gfx::PictureFormat::Gif, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto reply = http.Get(std::string("/target/captcha.") + c.kind);
        ASSERT_TRUE(reply);
        const std::vector<uint8_t> bytes(reply->body.begin(), reply->body.end());
        platform::gfx::Picture picture;
        ASSERT_TRUE(platform::gfx::DecodePicture(bytes, picture));
        EXPECT_EQ(picture.Format(), c.format);
        EXPECT_EQ(picture.FrameCount(), c.frames);
    }
    auto page = http.Get("/target/captcha.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(platform::gfx::SniffPictureFormat(std::span<const uint8_t>(
                  reinterpret_cast<const uint8_t*>(page->body.data()), page->body.size())),
              platform::gfx::PictureFormat::Unknown);
}

}  // namespace
}  // namespace services

// The product web service as the client engine reaches it: the URLs and bodies it builds (texts
// in code page 936, as the literals of this file are at run time), the replies in the form each
// kind is read in, sessions of the IM server, state that later answers agree with, the request
// log and the scripted faults.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corekit/text_helpers.h"
#include "outside/services/config_service.h"
#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/platform_stand_in.h"
#include "outside/services/product_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/unique_fd.h"
#include "platform/net/posix_io.h"
#include "platform/testing/temp_folder.h"

namespace {

using services::ProductPath;
using services::ScriptedReply;
using services::testing::FrameClient;
using services::testing::ScopedServices;
using services::testing::WaitUntil;

// As the client encodes a text for a URL or an encoded body.
std::string Enc(const std::string& cp936) {
    CString out;
    TStr2Url(out, cp936.c_str());
    return out.GetString();
}

// As the client writes a value of the peer's form: '&' as "%LM#R@", nothing else encoded.
std::string Peer(std::string text) {
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 6)) text.replace(at, 1, "%LM#R@");
    return text;
}

struct Reply {
    int status = 0;
    std::string body;
};

// A signed-in user of the IM server and the session id it got.
class Account {
public:
    Account(services::Server& server, const std::string& name) {
        server.Im().AddAccount(name, "secret-pass");
        client_ = std::make_unique<FrameClient>(server.ImPort());
        session_ = client_->SignIn(name, "secret-pass").Text("session");
    }
    const std::string& Session() const { return session_; }
    void SignOut() { client_.reset(); }

private:
    std::unique_ptr<FrameClient> client_;
    std::string session_;
};

class ProductService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        ASSERT_FALSE(user_.Session().empty());
    }
    services::Server& server() { return services_.server(); }

    // The request kind of `key` as the client sends it: "?sid=S" and the rest of the query,
    // POST when there is a body.
    Reply Ask(const std::string& key, const std::string& query = "", const std::string& body = "",
              const std::string& sid = "") {
        return Send(ProductPath(key) + "?sid=" + (sid.empty() ? user_.Session() : sid) + query, body);
    }
    Reply Send(const std::string& target, const std::string& body = "", int readTimeoutSec = 5) {
        httplib::Client client("127.0.0.1", server().HttpPort());
        client.set_url_encode(false);
        client.set_read_timeout(readTimeoutSec, 0);
        auto r = body.empty() ? client.Get(target.c_str())
                              : client.Post(target.c_str(), body, "application/x-www-form-urlencoded");
        return r ? Reply{r->status, r->body} : Reply{};
    }
    // An XML reply read in its own code page, texts in code page 936 as the client holds them.
    static pugi::xml_node Parse(pugi::xml_document& doc, const Reply& reply, bool utf8) {
        const std::string text = utf8 ? platform::Utf8ToCp936(reply.body) : reply.body;
        EXPECT_TRUE(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
            << reply.body;
        return doc.document_element();
    }

    // A saved and reported product of module 0 with two posted sites; its mid.
    int64_t Publish(const std::string& title) {
        const int64_t mid = std::stoll(Ask("url_post_marketing_save_v6", "", "mid=0&clsid=3&content=" + Enc("内容")).body);
        std::string report = "content=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><msg mid=\"" + std::to_string(mid) +
                             "\" title=\"" + platform::Cp936ToUtf8(title) +
                             "\" desc=\"d\" keywords=\"k\" suc=\"2\" sucrate=\"100\">"
                             "<info infoid=\"88\" siteid=\"111\" url=\"http://x/a/88.html\"/>"
                             "<info infoid=\"89\" siteid=\"112\" url=\"http://y/a/89.html\"/></msg></lmr>";
        EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=1&title=" + Enc(title), report).body, "1");
        return mid;
    }

    ScopedServices services_;
    Account user_{services_.server(), "seller"};
};

TEST_F(ProductService, EveryEndpointAnswersMinusOneToASessionItDidNotIssue) {
    Account other(server(), "other");
    const std::string gone = other.Session();
    other.SignOut();
    ASSERT_TRUE(WaitUntil([&] { return server().Im().UserOfSession(gone) == 0; }));
    for (const auto& endpoint : services::product::Endpoints()) {
        if (!endpoint.session) continue;
        for (const std::string& sid : {std::string("0123456789abcdef0123456789abcdef"), gone}) {
            SCOPED_TRACE(std::string(endpoint.key) + " sid " + sid);
            const std::string body = endpoint.body == services::product::BodyForm::None ? "" : "mid=1";
            const Reply r = Ask(endpoint.key, "&mid=1", body, sid);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, "-1");
        }
    }
    // The score page is asked with "sessionid" and also wants a live one.
    EXPECT_EQ(Send(ProductPath("url_get_V6_score") + "?sessionid=" + gone).body, "-1");
    EXPECT_NE(Send(ProductPath("url_get_V6_score") + "?sessionid=" + user_.Session()).body, "-1");
    // Nothing but the IM server's sign-in makes a session.
    EXPECT_EQ(Send(ProductPath("url_request_marketing_date") + "?level=2&module=1").body, "-1");
}

TEST_F(ProductService, ANewerSignInEndsTheOlderSession) {
    const std::string first = user_.Session();
    Account again(server(), "seller");  // the account exists: the same user signs in again
    ASSERT_FALSE(again.Session().empty());
    ASSERT_TRUE(WaitUntil([&] { return server().Im().UserOfSession(first) == 0; }));
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=1", "", first).body, "-1");
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=1", "", again.Session()).body, "0");
}

// The lists and classes the service holds from the start, each in the form its kind is read in.
TEST_F(ProductService, ListsAnswerInTheirOwnCodePage) {
    struct Case {
        const char* key;
        std::string query;
        bool utf8;
        const char* child;
        size_t count;
        const char* attribute;  // of the first child; empty: its text
        std::string first;
    };
    const std::string base = server().BaseUrl();
    const Case cases[] = {
        {"url_request_marketing_site", "&level=2&module=1", false, "site", 4, "name", "东方产品网"},
        {"url_request_marketing_site", "&level=2&module=1", false, "site", 4, "viewintf", base + "/site/111/Index.php"},
        {"url_request_marketing_site", "&level=3&module=2", false, "site", 1, "url", base + "/site/221"},
        {"url_request_marketing_site", "&level=1&module=1", false, "site", 0, "", ""},
        {"url_request_marketing_payload", "&clsid=3&module=1", true, "siteclass", 2, "level", "0"},
        {"url_request_marketing_mbcls", "&plfid=1", true, "mbcls", 3, "name", "财经"},
        {"url_request_marketing_mbhost", "&plfid=1&clsid=1&b=-1&c=0", true, "host", 2, "name", "财经快讯"},
        {"url_request_marketing_mbhost", "&plfid=2&clsid=0&b=-1&c=0", true, "host", 2, "price", "15"},
        {"url_request_marketing_srcbase", "", true, "wclass", 1, "", ""},
        {"url_request_marketing_srcbase", "", true, "sub", 2, "wid", "2"},
        {"url_request_marketing_brdsite", "&wid=2&did=21&trdid=0&b=0&c=10", true, "site", 1, "sitename", "岭南新闻网"},
        {"url_request_marketing_brdsite", "&wid=3&did=0&trdid=32&b=0&c=10", true, "site", 1, "siteid", "505"},
        {"url_request_marketing_brdsite", "&wid=0&did=0&trdid=0&b=1&c=2", true, "site", 2, "siteid", "502"},
        {"url_request_marketing_brdsrc", "&siteid=501", true, "src", 2, "srcid", "5001"},
        {"url_request_mkt_bpltcls", "", false, "cls", 2, "cname", "综合平台"},
        {"url_request_mkt_bsnsplatform", "&hid=0&cid=2&b=0&c=10", false, "plf", 2, "pname", "机电联盟"},
        {"url_request_mkt_v6sum", "", false, "sum", 5, "module", "t1"},
        {"url_request_incdata", "&module=1", false, "inc_baidu", 1, "", "0"},
        {"url_score_clientisflogin", "", true, "score", 1, "", "60"},
        {"url_request_account_days", "", true, "hours", 1, "", "720"},
        {"url_score_calculate", "&t=3", true, "score", 1, "", "60"},
        {"url_request_score_perms_t1", "", true, "srctype", 1, "", "5+10"},
        {"url_request_score_perms_t4", "", true, "left", 1, "", "20"},
        {"url_request_marketing_perms", "", true, "srctype", 1, "", "3"},
        {"url_request_marketing_onekey", "&site=www.example.cn&func=3", true, "data", 1, "", "abc;365"},
        {"url_request_marketing_onekey", "&site=www.example.cn&func=7", true, "data", 1, "", "10~30"},
        {"url_request_marketing_onekey", "&site=www.example.cn&func=1", true, "result", 1, "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + c.query);
        const Reply r = Ask(c.key, c.query);
        ASSERT_EQ(r.status, 200);
        // One declaration, at the start: a strict reader stops at a second one.
        EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);
        EXPECT_EQ(r.body.find("<?xml", 1), std::string::npos);
        pugi::xml_document doc;
        pugi::xml_node root = Parse(doc, r, c.utf8);
        EXPECT_STREQ(root.name(), "lmr");
        const auto children = root.children(c.child);
        EXPECT_EQ(static_cast<size_t>(std::distance(children.begin(), children.end())), c.count);
        if (c.count == 0) continue;
        pugi::xml_node first = root.child(c.child);
        EXPECT_EQ(*c.attribute ? first.attribute(c.attribute).value() : first.text().get(), c.first);
    }
    // Plain numbers and texts.
    EXPECT_EQ(Ask("url_request_marketing_date", "&level=2&module=1").body, "1");
    services::SetProductSetting(server(), "version", "7");
    EXPECT_EQ(Ask("url_request_marketing_date", "&level=0&module=2").body, "7");
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=12345").body, "0");
    EXPECT_EQ(Ask("url_request_checkresult", "&func=1").body, "0");
    EXPECT_EQ(Ask("url_request_marketing_comment", "&func=1&id=12345").body, "0");
    // The word list needs no session and is code page 936 text.
    EXPECT_NE(Send(ProductPath("maket_sensitive")).body.find("违禁词\r\n"), std::string::npos);
}

TEST_F(ProductService, SettingsChangeTheRightsAndPermissionReplies) {
    services::SetProductSetting(server(), "srctype", "7");
    services::SetProductSetting(server(), "perms_srctype", "2");
    pugi::xml_document rights, perms;
    EXPECT_STREQ(Parse(rights, Ask("url_request_score_perms_t2"), true).child("srctype").text().get(), "7");
    EXPECT_STREQ(Parse(perms, Ask("url_request_marketing_perms"), true).child("srctype").text().get(), "2");

    // The demo's members-only micro-blog posting (module 2) has an allowance of its own: none;
    // the news module keeps the shared one, and so does module 2 once its own is gone.
    const auto left = [&](const char* key) {
        pugi::xml_document doc;
        return std::string(Parse(doc, Ask(key), true).child("left").text().get());
    };
    EXPECT_EQ(left("url_request_score_perms_t3"), "0");
    EXPECT_EQ(left("url_request_score_perms_t4"), "20");
    services::SetProductSetting(server(), "maxinday_2", "");
    EXPECT_EQ(left("url_request_score_perms_t3"), "20");
}

// An information id reserves an item of the user: no list shows it before its report, and the
// save of that id fills it in under the same number.
TEST_F(ProductService, InformationIdsReserveItemsOfTheSearchAndTradeModules) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const struct {
        const char* query;
        bool reserved;
    } cases[] = {{"&module=1", true}, {"&module=2", true}, {"&module=3", false}, {"", false}};
    int64_t last = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Reply r = Ask("url_request_marketing_id", c.query);
        EXPECT_EQ(r.status, 200);
        if (!c.reserved) {
            EXPECT_EQ(r.body, "0");
            continue;
        }
        const size_t split = r.body.find(';');
        ASSERT_NE(split, std::string::npos) << r.body;
        const int64_t mid = std::stoll(r.body.substr(0, split));
        EXPECT_GT(mid, last);
        last = mid;
        EXPECT_LE(std::abs(std::stoll(r.body.substr(split + 1)) - now), 5);
    }
    for (const char* module : {"&module=1", "&module=2"}) {
        pugi::xml_document list;
        EXPECT_EQ(Parse(list, Ask("url_request_marketing_result", std::string("&b=0&c=10") + module), true)
                      .attribute("total")
                      .as_int(),
                  0)
            << module;
    }
    EXPECT_EQ(Ask("url_post_marketing_save_v6", "", "mid=" + std::to_string(last) + "&clsid=21&content=x").body,
              std::to_string(last));
}

// Save, post to a target site, report, then every view of the product agrees.
TEST_F(ProductService, AProductSavedAndReportedShowsInEveryList) {
    const std::string title = "优质钢材 A&B 'x' <新>";
    const std::string content = "它的内容 a&b c";
    const Reply saved = Ask("url_post_marketing_save_v6", "",
                            "mid=0&clsid=3&content=" + Enc(content) + "&piclist=" +
                                Enc("<?xml version=\"1.0\" encoding=\"UTF-8\"?><piclist><pic url=\"p.jpg\" desc=\"\"/></piclist>"));
    const int64_t mid = std::stoll(saved.body);
    ASSERT_GT(mid, 0);
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + std::to_string(mid)).body, "1");
    // Saving again under its mid keeps the number.
    EXPECT_EQ(Ask("url_post_marketing_save_v6", "", "mid=" + std::to_string(mid) + "&clsid=4&content=x").body,
              std::to_string(mid));

    // The target site takes the post with the user's session.
    const std::string post = "mid=" + std::to_string(mid) + "&btitle=" + Peer(platform::Cp936ToUtf8(title)) +
                             "&description=d&btype=0&bdate=30&clsid=3&keywords=k&content=" +
                             Peer(platform::Cp936ToUtf8(content)) + "&imgpath=";
    const Reply answer = Send("/site/111/admin.php?code=cactart&sid=" + user_.Session(), post);
    pugi::xml_document site;
    pugi::xml_node root = Parse(site, answer, false);
    EXPECT_STREQ(root.child("value").text().get(), "1");
    const std::string infoid = root.child("id").text().get();
    EXPECT_EQ(root.child("url").text().get(), "/a/" + infoid + ".html");
    const Reply article = Send("/site/111/a/" + infoid + ".html");
    EXPECT_NE(article.body.find(platform::Cp936ToUtf8("优质钢材 A&amp;B")), std::string::npos) << article.body;
    EXPECT_NE(article.body.find(platform::Cp936ToUtf8("它的内容 a&b c")), std::string::npos) << article.body;

    const std::string report =
        "content=" + Peer("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><msg mid=\"" + std::to_string(mid) +
                          "\" title=\"" + platform::Cp936ToUtf8("优质钢材 A&amp;B 'x' &lt;新&gt;") +
                          "\" desc=\"d\" keywords=\"k1&amp;k2\" suc=\"1\" sucrate=\"50\"><info infoid=\"" + infoid +
                          "\" siteid=\"111\" url=\"" + server().BaseUrl() + "/site/111/a/" + infoid +
                          ".html?a=1&amp;b=2\"/></msg></lmr>");
    EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=1&title=" + Enc(title), report).body, "1");
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + std::to_string(mid)).body, "2");

    pugi::xml_document list;
    root = Parse(list, Ask("url_request_marketing_result", "&b=0&c=10&module=1"), true);
    EXPECT_EQ(root.attribute("total").as_int(), 1);
    pugi::xml_node msg = root.child("msg");
    EXPECT_EQ(msg.attribute("mid").as_llong(), mid);
    EXPECT_EQ(msg.attribute("title").value(), title);
    EXPECT_STREQ(msg.attribute("keywords").value(), "k1&k2");
    EXPECT_STREQ(msg.attribute("suc").value(), "1");
    EXPECT_STREQ(msg.attribute("status").value(), "2");
    EXPECT_STREQ(msg.attribute("read").value(), "0");
    pugi::xml_document other;
    EXPECT_FALSE(Parse(other, Ask("url_request_marketing_result", "&b=0&c=10&module=2"), true).child("msg"));

    pugi::xml_document urls;
    root = Parse(urls, Ask("url_request_marketing_url", "&mid=" + std::to_string(mid) + "&b=0&c=10&module=1"), true);
    EXPECT_EQ(root.child("info").attribute("infoid").value(), infoid);
    EXPECT_EQ(root.child("info").attribute("url").value(),
              server().BaseUrl() + "/site/111/a/" + infoid + ".html?a=1&b=2");
    pugi::xml_document forum;
    root = Parse(forum, Ask("url_request_marketing_forum", "&mid=" + std::to_string(mid)), false);
    EXPECT_EQ(std::distance(root.children("site").begin(), root.children("site").end()), 2);
    EXPECT_NE(Ask("url_request_marketing_comment", "&func=1&id=" + std::to_string(mid)).body, "0");

    EXPECT_EQ(Ask("url_save_marketing_ars", "&mid=" + std::to_string(mid)).body, "0");
    pugi::xml_document read;
    EXPECT_STREQ(Parse(read, Ask("url_request_marketing_result", "&b=0&c=0&module=1"), true)
                     .child("msg").attribute("read").value(), "1");
    EXPECT_EQ(Ask("url_check_title_repeat", "&module=1&title=" + Enc(title)).body, "801");
    EXPECT_EQ(Ask("url_check_title_repeat", "&module=2&title=" + Enc(title)).body, "1");
    pugi::xml_document sum;
    root = Parse(sum, Ask("url_request_mkt_v6sum"), false);
    EXPECT_STREQ(root.child("sum").attribute("total").value(), "1");
    pugi::xml_document score;
    EXPECT_STREQ(Parse(score, Ask("url_score_calculate", "&t=1"), true).child("score").text().get(), "65");
    pugi::xml_document rights;
    EXPECT_STREQ(Parse(rights, Ask("url_request_score_perms_t1"), true).child("left").text().get(), "19");
}

// The result list pages by the time it shows, newest first, whatever the ids: a new item (a
// low id) comes before the items kept with high ids, and each page goes on where the last ended.
TEST_F(ProductService, TheResultListIsNewestFirstAcrossPages) {
    const int user = server().Im().Store().LookUpLogin("seller").id;
    ASSERT_GT(user, 0);
    const int newest = services::AddPublishedProduct(server(), user, 0, "今天的信息", 2, 111, 1);
    services::AddDemoResults(server(), user, 0, 70000, 3, 1);  // 2023, an hour apart
    std::vector<int64_t> order;
    for (const char* page : {"&b=0&c=2&module=1", "&b=2&c=2&module=1"}) {
        pugi::xml_document list;
        pugi::xml_node root = Parse(list, Ask("url_request_marketing_result", page), true);
        EXPECT_EQ(root.attribute("total").as_int(), 4);
        for (pugi::xml_node msg : root.children("msg")) order.push_back(msg.attribute("mid").as_llong());
    }
    EXPECT_EQ(order, (std::vector<int64_t>{newest, 70002, 70001, 70000}));
}

TEST_F(ProductService, AUserSeesOnlyTheirOwnProducts) {
    const int64_t mid = Publish("甲的产品");
    Account other(server(), "rival");
    const std::string m = std::to_string(mid);
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + m, "", other.Session()).body, "0");
    pugi::xml_document list, urls;
    EXPECT_FALSE(Parse(list, Ask("url_request_marketing_result", "&b=0&c=10&module=1", "", other.Session()), true)
                     .child("msg"));
    EXPECT_FALSE(Parse(urls, Ask("url_request_marketing_url", "&mid=" + m + "&b=0&c=0&module=1", "", other.Session()), true)
                     .child("info"));
    // Another user's report or save under this mid does not touch it.
    EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=2&title=x",
                  "content=<lmr><msg mid=\"" + m + "\" title=\"taken\"/></lmr>", other.Session()).body, "0");
    EXPECT_NE(Ask("url_post_marketing_save_v6", "", "mid=" + m + "&clsid=1&content=x", other.Session()).body, m);
    EXPECT_EQ(Ask("url_request_marketing_comment", "&func=1&id=" + m, "", other.Session()).body, "0");
    pugi::xml_document mine;
    EXPECT_EQ(Parse(mine, Ask("url_request_marketing_result", "&b=0&c=10&module=1"), true)
                  .child("msg").attribute("title").value(), std::string("甲的产品"));
}

// One account's stored items are held to its quota: past it a save, post or release stores
// nothing and answers 0; an edit that shrinks an item gives room back; other accounts are not
// touched.
TEST_F(ProductService, AnAccountsQuotaRefusesWhatWouldPassIt) {
    services::SetProductSetting(server(), "quota_bytes", "10000");
    services::SetProductSetting(server(), "quota_rows", "6");
    const std::string kb(3000, 'x');
    auto save = [&](const std::string& mid, const std::string& content, const std::string& sid = "") {
        return Ask("url_post_marketing_save_v6", "", "mid=" + mid + "&clsid=3&content=" + content, sid).body;
    };
    const std::string first = save("0", kb);
    ASSERT_GT(std::stoll(first), 0);
    ASSERT_GT(std::stoll(save("0", kb)), 0);
    ASSERT_GT(std::stoll(save("0", kb)), 0);  // 9,000 bytes
    struct Case {
        const char* what;
        std::string key, query, body;
    };
    const Case refused[] = {
        {"a product", "url_post_marketing_save_v6", "", "mid=0&clsid=3&content=" + kb},
        {"a bigger edit", "url_post_marketing_save_v6", "", "mid=" + first + "&clsid=3&content=" + kb + kb},
        {"a post", "url_post_marketing_mbsave", "&mbtype=1", "body=<lmr><content>" + kb + "</content></lmr>"},
        {"a release", "url_post_marketing_brand", "",
         "func=1&content=<lmr><title>t</title><doc>" + kb + "</doc></lmr>"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(c.key, c.query, c.body).body, "0");
    }
    pugi::xml_document posts;
    EXPECT_FALSE(Parse(posts, Ask("url_request_marketing_mbresult", "&b=0&c=0"), true).child("mb"));
    // Rows count too: small items fill the rest of the six.
    for (int i = 0; i < 3; ++i) EXPECT_GT(std::stoll(save("0", "s")), 0) << i;
    EXPECT_EQ(save("0", "s"), "0");
    // An edit that shrinks its item gives the bytes back; another account has its own quota.
    EXPECT_EQ(save(first, "short"), first);
    Account other(server(), "neighbour");
    EXPECT_GT(std::stoll(save("0", kb, other.Session())), 0);
    EXPECT_EQ(Ask("url_post_marketing_mbsave", "&mbtype=1", "body=<lmr><content>" + std::string(2900, 'y') +
                  "</content></lmr>").body, "0") << "no row left";
}

// A report the store refuses half way stores none of it and answers 0: the publication is not
// left shown as done with some of its sites, nothing is charged or left staged, and the same
// report sent again lands whole. It is refused in the results it goes into at the end, or in a
// later slice of the sites it stages (after the state lock was let go between slices).
TEST_F(ProductService, AReportTheStoreRefusesHalfWayStoresNoneOfItAndLandsWholeSentAgain) {
    struct Case {
        const char* table;
        const char* when;
    };
    for (const Case& refusal : {Case{"ps_results", "NEW.siteid = 112"}, Case{"ps_report_sites", "NEW.seq = 700"}}) {
        SCOPED_TRACE(refusal.table);
        const int64_t mid = std::stoll(Ask("url_post_marketing_save_v6", "", "mid=0&clsid=3&content=" + Enc("内容")).body);
        const std::string m = std::to_string(mid);
        std::string report = "content=<lmr><msg mid=\"" + m + "\" title=\"t\" suc=\"3\" sucrate=\"100\">";
        for (int site = 111; site < 111 + 800; ++site)
            report += "<info infoid=\"" + std::to_string(site + 700) + "\" siteid=\"" + std::to_string(site) +
                      "\" url=\"http://x/a/" + std::to_string(site) + ".html\"/>";
        report += "</msg></lmr>";
        auto scalar = [&](const char* sql) {
            std::lock_guard<std::mutex> g(server().StateMutex());
            return services::product::ScalarInt(server().State(), sql, {mid});
        };
        const char* charge = "SELECT rows FROM ps_usage WHERE user = (SELECT user FROM ps_products WHERE mid = ?)";
        const int64_t charged = scalar(charge);
        {
            std::lock_guard<std::mutex> g(server().StateMutex());
            ASSERT_TRUE(services::product::Exec(server().State(),
                                                (std::string("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ") +
                                                 refusal.table + " WHEN " + refusal.when +
                                                 " BEGIN SELECT RAISE(ABORT, 'disk full'); END").c_str()));
        }
        EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=1", report).body, "0");
        EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + m).body, "1");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ps_results WHERE mid = ?"), 0);
        EXPECT_EQ(scalar(charge), charged);
        {
            std::lock_guard<std::mutex> g(server().StateMutex());
            EXPECT_EQ(services::product::ScalarInt(server().State(), "SELECT COUNT(*) FROM ps_report_sites"), 0);
            ASSERT_TRUE(services::product::Exec(server().State(), "DROP TRIGGER refuse"));
        }
        EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=1", report).body, "1");
        EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + m).body, "2");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0"), 800);
    }
}

// A big report stages its sites a slice at a time and lets the state lock go between slices:
// held there, other accounts are answered (before, a report kept the lock from its first site
// to its last, and everyone waited), two reports at once keep their sites apart, and each
// lands whole, nothing of it shown before.
TEST_F(ProductService, AnotherAccountIsAnsweredWhileABigReportIsWrittenAndTheReportLandsWhole) {
    const std::string hold = services::product::kReportStagedHold;
    Account rival(server(), "rival"), bystander(server(), "bystander");
    struct Reporter {
        std::string session;
        int64_t mid;
        int sites;
        std::string host;
        std::future<Reply> answer;
    };
    Reporter reporters[] = {{user_.Session(), Publish("之前"), 2000, "x", {}}, {rival.Session(), 0, 1200, "y", {}}};
    reporters[1].mid = std::stoll(Ask("url_post_marketing_save_v6", "", "mid=0&clsid=3&content=x", rival.Session()).body);
    const auto stored = [&](int64_t mid) {
        std::lock_guard<std::mutex> g(server().StateMutex());
        return services::product::ScalarInt(server().State(),
                                            "SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid >= 0", {mid});
    };
    ASSERT_EQ(stored(reporters[0].mid), 2);

    server().Controls().HoldPath(hold, true);
    for (Reporter& r : reporters) {
        std::string report = "content=<lmr><msg mid=\"" + std::to_string(r.mid) + "\" title=\"t\" suc=\"1\" sucrate=\"1\">";
        for (int s = 1; s <= r.sites; ++s)
            report += "<info infoid=\"" + std::to_string(s) + "\" siteid=\"" + std::to_string(s) + "\" url=\"http://" +
                      r.host + "/a/" + std::to_string(s) + ".html\"/>";
        report += "</msg></lmr>";
        r.answer = std::async(std::launch::async, [this, &r, report] {
            return Send(ProductPath("url_post_marketing_result_v6") + "?sid=" + r.session + "&module=1", report, 300);
        });
    }
    // A report part way through (one that never lets the lock go is answered without stopping).
    const auto answered = [](const Reporter& r) {
        return r.answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const bool held = WaitUntil([&] {
        return server().Controls().WaitingAt(hold) > 0 || answered(reporters[0]) || answered(reporters[1]);
    }, 60000) && server().Controls().WaitingAt(hold) > 0;
    // Bounded, so that a report holding the lock fails the test instead of stopping it.
    const Reply list = held ? Send(ProductPath("url_request_marketing_result") + "?sid=" + bystander.Session() +
                                       "&b=0&c=10&module=1", "", 60)
                            : Reply{};
    // Both reports part way through at once, and nothing of them shown yet.
    const bool both = list.status == 200 && WaitUntil([&] { return server().Controls().WaitingAt(hold) == 2; }, 60000);
    const int64_t shownWhileHeld = both ? stored(reporters[0].mid) : -1;
    server().Controls().HoldPath(hold, false);
    for (Reporter& r : reporters) EXPECT_EQ(r.answer.get().body, "1");
    ASSERT_TRUE(held) << "the reports did not stop between slices";
    ASSERT_EQ(list.status, 200) << "another account was not answered while a report was written";
    EXPECT_TRUE(both);
    EXPECT_EQ(shownWhileHeld, 2) << "part of a report showed before it landed";

    for (const Reporter& r : reporters) {
        SCOPED_TRACE(r.host);
        pugi::xml_document doc;
        pugi::xml_node root = Parse(doc, Ask("url_request_marketing_url", "&mid=" + std::to_string(r.mid) + "&b=0&c=0",
                                             "", r.session), true);
        int n = 0;
        bool inOrder = true;
        for (pugi::xml_node info : root.children("info")) {
            ++n;
            inOrder = inOrder && info.attribute("infoid").as_int() == n &&
                      info.attribute("url").value() == "http://" + r.host + "/a/" + std::to_string(n) + ".html";
        }
        EXPECT_EQ(n, r.sites);
        EXPECT_TRUE(inOrder);
    }
    std::lock_guard<std::mutex> g(server().StateMutex());
    EXPECT_EQ(services::product::ScalarInt(server().State(), "SELECT COUNT(*) FROM ps_report_sites"), 0);
}

// What a report does under the state lock grows with its own sites, not with the results other
// publications have stored: it finds the publication's earlier rows by their id. (Before, each
// report read every account's results several times over while every other request waited.)
TEST_F(ProductService, AReportsWorkUnderTheLockDoesNotGrowWithOtherPublicationsResults) {
    const int64_t mid = Publish("t");
    const std::string report = "content=<lmr><msg mid=\"" + std::to_string(mid) + "\" title=\"t\" suc=\"1\" "
                               "sucrate=\"100\"><info infoid=\"90\" siteid=\"111\" url=\"http://x/a/90.html\"/></msg></lmr>";
    // Steps of the store's engine (in hundreds) while the report is handled.
    const auto steps = [&] {
        int64_t counted = 0;
        {
            std::lock_guard<std::mutex> g(server().StateMutex());
            sqlite3_progress_handler(server().State(), 100, [](void* n) { return ++*static_cast<int64_t*>(n), 0; },
                                     &counted);
        }
        EXPECT_EQ(Ask("url_post_marketing_result_v6", "&module=1", report).body, "1");
        std::lock_guard<std::mutex> g(server().StateMutex());
        sqlite3_progress_handler(server().State(), 0, nullptr, nullptr);
        return counted;
    };
    const int64_t alone = steps();
    {
        std::lock_guard<std::mutex> g(server().StateMutex());
        ASSERT_TRUE(services::product::Exec(server().State(),
                                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                            "i < 100000) INSERT INTO ps_results(mid, siteid, infoid, url) "
                                            "SELECT ?, 111, i, 'http://z/' || i FROM n",
                                            {mid + 1}));
    }
    const int64_t beside = steps();
    EXPECT_LT(beside, 2 * alone + 10) << "alone " << alone;
}

TEST_F(ProductService, OutsideTextIsStoredAsItCameNeverRunAsSql) {
    const std::string title = "x'); DROP TABLE ps_products; --";
    const int64_t mid = Publish(title);
    pugi::xml_document list;
    EXPECT_EQ(Parse(list, Ask("url_request_marketing_result", "&b=0&c=0&module=1"), true)
                  .child("msg").attribute("title").value(), title);
    EXPECT_EQ(Ask("url_request_marketing_status", "&mid=" + std::to_string(mid)).body, "2");
}

// The peer's form: only "%LM#R@" is turned back; percent signs and '+' stay as they came.
TEST_F(ProductService, TargetSitesParseThePeersFormAndCheckTheSession) {
    struct Case {
        std::string sid;
        std::string body;
        const char* value;
    };
    const Case cases[] = {
        {user_.Session(), "mid=5&btitle=a%LM#R@b+c%41&content=x%20y&imgpath=", "1"},
        {"not-a-session", "mid=5&btitle=t&content=c", "-1"},
        {user_.Session(), "mid=5&btitle=&content=c", "-2"},
        {user_.Session(), "mid=0&btitle=t&content=c", "-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        for (const char* page : {"admin.php", "post.ashx"}) {
            pugi::xml_document doc;
            pugi::xml_node root = Parse(doc, Send(std::string("/site/112/") + page + "?code=cactart&sid=" + c.sid, c.body), false);
            EXPECT_STREQ(root.child("value").text().get(), c.value);
        }
    }
    pugi::xml_document doc;
    const std::string id =
        Parse(doc, Send("/site/112/admin.php?code=cactart&sid=" + user_.Session(), cases[0].body), false)
            .child("id").text().get();
    const Reply page = Send("/site/112/a/" + id + ".html");
    EXPECT_NE(page.body.find("<title>a&amp;b+c%41</title>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("x%20y"), std::string::npos);
    EXPECT_EQ(Send("/site/999/admin.php?code=cactart&sid=" + user_.Session(), cases[0].body).status, 404);
    // The icon the client fetches from the site's host.
    const Reply icon = Send("/favicon.ico");
    ASSERT_EQ(icon.body.size(), 6u + 16 + 40 + 16 * 16 * 4 + 16 * 4);
    EXPECT_EQ(icon.body.substr(0, 4), std::string("\0\0\1\0", 4));
}

TEST_F(ProductService, AMicroBlogPostIsSavedPublishedAndDetailed) {
    const std::string content = "新品上市 a%LM#R@b";
    const Reply saved =
        Ask("url_post_marketing_mbsave", "&mbtype=1",
            "body=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><content>" + platform::Cp936ToUtf8(content) +
                "</content><pic>p.jpg</pic><hostlist><hid>1</hid><hid>3</hid></hostlist></lmr>");
    const int64_t mbid = std::stoll(saved.body);
    ASSERT_GT(mbid, 0);
    const std::string m = std::to_string(mbid);
    EXPECT_EQ(Ask("url_request_marketing_mbstatus", "&mbid=" + m).body, "1");

    // The configured address carries its own query; the client appends "&sid=".
    std::string wb;
    for (const auto& [name, value] : services::ConfigValues(server()))
        if (name == "url_post_marketing_wb") wb = value;
    ASSERT_NE(wb.find('?'), std::string::npos);
    const std::string target = services::product::WithBase(wb, "") + "&sid=" + user_.Session();
    EXPECT_EQ(Send(target, "content=" + platform::Cp936ToUtf8(content) + "&syn_to_qqwb=0&syn_to_sina=1&classid=1&pic=").body,
              "1");
    EXPECT_EQ(Ask("url_request_marketing_mbstatus", "&mbid=" + m).body, "2");

    pugi::xml_document detail;
    pugi::xml_node root = Parse(detail, Ask("url_request_marketing_mbdetail", "&mbid=" + m), true);
    std::vector<std::string> hosts;
    for (pugi::xml_node info : root.children("info")) hosts.push_back(info.attribute("hostname").value());
    EXPECT_EQ(hosts, (std::vector<std::string>{"财经快讯", "数码前沿"}));
    pugi::xml_document list;
    root = Parse(list, Ask("url_request_marketing_mbresult", "&b=0&c=10"), true);
    EXPECT_EQ(root.child("mb").attribute("mbid").value(), m);
    EXPECT_EQ(root.child("mb").attribute("content").value(), std::string("新品上市 a&b"));
    EXPECT_NE(Ask("url_request_marketing_comment", "&func=3&id=" + m).body, "0");
}

TEST_F(ProductService, ANewsReleaseIsPostedToItsSources) {
    const std::string body = "func=2&content=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><title>" +
                             platform::Cp936ToUtf8("新闻稿 A%LM#R@B") +
                             "</title><type>1</type><srclist><src srcid=\"5001\"/><src srcid=\"5004\"/></srclist>"
                             "<abstract>a</abstract><keywords>k</keywords></lmr>&htmlbody=<p>x%LM#R@y</p>";
    const int64_t bid = std::stoll(Ask("url_post_marketing_brand", "", body).body);
    ASSERT_GT(bid, 0);
    const std::string b = std::to_string(bid);
    EXPECT_EQ(Ask("url_request_marketing_brdstatus", "&brdid=" + b).body, "2");
    pugi::xml_document list, urls;
    pugi::xml_node brd = Parse(list, Ask("url_request_marketing_brdlist", "&b=0&c=10"), true).child("brd");
    EXPECT_EQ(brd.attribute("title").value(), std::string("新闻稿 A&B"));
    EXPECT_STREQ(brd.attribute("result").value(), "2");
    pugi::xml_node root = Parse(urls, Ask("url_request_marketing_brdurl", "&brdid=" + b), true);
    EXPECT_EQ(root.child("info").attribute("name").value(), std::string("华夏资讯网"));
    EXPECT_EQ(root.child("info").next_sibling("info").attribute("name").value(), std::string("岭南新闻网"));
    EXPECT_EQ(Ask("url_post_marketing_brand", "", "func=1&content=<lmr><type>1</type></lmr>").body, "0");
}

TEST_F(ProductService, PlatformsAddedUpdatedAndRemovedNeverHandPasswordsBack) {
    EXPECT_EQ(Ask("url_add_mkt_userplatform", "&pid=1;3;99").body, "2");
    const std::string mineQuery = "&cid=2&pname=" + Enc("我的平台") + "&psite=www.mine.cn&username=" + Enc("张三");
    ASSERT_EQ(Ask("url_update_mkt_userplatform", mineQuery, "pwd=" + Enc("p@ss word")).body, "1");
    // The address is listed now: 2, as the add-platform dialog reads it.
    EXPECT_EQ(Ask("url_update_mkt_userplatform", "&cid=1&pname=x&psite=WWW.MINE.CN", "pwd=").body, "2");
    EXPECT_EQ(Ask("url_mod_bplt_account", "&pid=1&username=" + Enc("李四"), "pwd=" + Enc("other pass")).body, "1");
    EXPECT_EQ(Ask("url_mod_bplt_account", "&pid=999&username=x", "pwd=y").body, "0");  // offered to nobody

    pugi::xml_document mine;
    pugi::xml_node root = Parse(mine, Ask("url_request_mkt_bsnsplatform", "&hid=3&cid=0&b=0&c=10"), false);
    EXPECT_EQ(root.attribute("total").as_int(), 3);
    std::vector<std::string> names;
    for (pugi::xml_node plf : root.children("plf")) {
        names.push_back(std::string(plf.attribute("pname").value()) + "/" + plf.attribute("username").value());
        EXPECT_STREQ(plf.attribute("aid").value(), "1");
        EXPECT_STREQ(plf.attribute("pwd").value(), "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"万商汇/李四", "机电联盟/", "我的平台/张三"}));
    pugi::xml_document classes;
    EXPECT_STREQ(Parse(classes, Ask("url_request_mkt_bpltcls"), false).child("cls").next_sibling("cls")
                     .attribute("num2").value(), "2");

    EXPECT_EQ(Ask("url_remove_mkt_userplatform", "&pid=1,3").body, "2");
    pugi::xml_document after;
    EXPECT_EQ(Parse(after, Ask("url_request_mkt_bsnsplatform", "&hid=3&cid=0&b=0&c=10"), false)
                  .attribute("total").as_int(), 1);
    // An account stored on an offered platform takes the platform over with it.
    EXPECT_EQ(Ask("url_mod_bplt_account", "&pid=2&username=w", "pwd=z").body, "1");
    pugi::xml_document taken;
    EXPECT_EQ(Parse(taken, Ask("url_request_mkt_bsnsplatform", "&hid=3&cid=0&b=0&c=10"), false)
                  .attribute("total").as_int(), 2);
}

TEST_F(ProductService, PlatformListsOfTheUserAndSiteRanksOfTheOneKeyStandIns) {
    services::AddDemoPlatforms(server());
    services::AddDemoPlatforms(server());  // once only
    pugi::xml_document classes;
    int count = 0;
    for (pugi::xml_node cls : Parse(classes, Ask("url_request_mkt_bpltcls"), false).children("cls")) {
        ++count;
        if (count == 3) {
            EXPECT_STREQ(cls.attribute("num1").value(), "25");
        }
    }
    EXPECT_EQ(count, 6);
    ASSERT_EQ(Ask("url_add_mkt_userplatform", "&pid=1").body, "1");
    // The offered list marks what the user has taken over; his own list (hid 2) leaves it free.
    const struct {
        const char* query;
        int total;
        const char* aid;
    } lists[] = {{"&hid=1&cid=1&b=0&c=10", 2, "1"}, {"&hid=2&cid=1&b=0&c=10", 1, "0"}, {"&hid=3&cid=1&b=0&c=10", 1, "1"}};
    for (const auto& l : lists) {
        pugi::xml_document doc;
        pugi::xml_node root = Parse(doc, Ask("url_request_mkt_bsnsplatform", l.query), false);
        EXPECT_EQ(root.attribute("total").as_int(), l.total) << l.query;
        EXPECT_STREQ(root.child("plf").attribute("aid").value(), l.aid) << l.query;
    }
    services::SetSiteRank(server(), "HTTP://www.Rank.cn//", 7, 4);
    for (const char* site : {"www.rank.cn", "http://WWW.RANK.CN/", "www.rank.cn///"}) {
        EXPECT_EQ(Send(std::string("/tbr?client=navclient-auto&features=Rank&q=info:") + site + "&ch=8").body,
                  "Rank_1:1:7") << site;
        pugi::xml_document doc;
        EXPECT_STREQ(Parse(doc, Ask("url_request_marketing_onekey", std::string("&func=5&site=") + site), true)
                         .child("data").text().get(), "4") << site;
    }
    pugi::xml_document other;
    EXPECT_STREQ(Parse(other, Ask("url_request_marketing_onekey", "&func=5&site=www.none.cn"), true)
                     .child("data").text().get(), "3");
}

TEST_F(ProductService, MarketingSubScoresAreAnsweredAsSetMissingOnesWithoutAChild) {
    using Scores = std::array<std::optional<int>, 5>;
    const int user = server().Im().UserOfSession(user_.Session());
    const struct {
        std::optional<Scores> set;  // none: the account's default
        const char* children[5];     // null: no child
    } cases[] = {
        {std::nullopt, {"72", "65", "58", "80", "45"}},
        {Scores{50, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {"50", nullptr, nullptr, nullptr, nullptr}},
        {Scores{0, 100, -3, 101, std::nullopt}, {"0", "100", "-3", "101", nullptr}},
        {Scores{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7}, {nullptr, nullptr, nullptr, nullptr, "7"}},
    };
    for (const auto& c : cases) {
        if (c.set) services::SetCheckSubScores(server(), user, *c.set);
        pugi::xml_document doc;
        const pugi::xml_node root = Parse(doc, Ask("url_v6_check_db"), false);
        for (int i = 0; i < 5; ++i) {
            const pugi::xml_node child = root.child(("T" + std::to_string(i + 1)).c_str());
            if (c.children[i])
                EXPECT_STREQ(child.text().get(), c.children[i]) << i;
            else
                EXPECT_FALSE(child) << i;
        }
    }
}

TEST_F(ProductService, UploadsAreAnsweredFromWhatWasUploaded) {
    EXPECT_EQ(Ask("url_upload_checkresult", "&func=2&score=88").body, "1");
    pugi::xml_document check;
    pugi::xml_node root = Parse(check, Ask("url_request_checkresult", "&func=2"), false);
    EXPECT_STREQ(root.child("score").text().get(), "88");
    EXPECT_NEAR(root.child("lastdate").text().as_llong(), static_cast<long long>(std::time(nullptr)), 60)
        << "seconds since 1970, as the client reads it";
    EXPECT_EQ(Ask("url_request_checkresult", "&func=1").body, "0");

    const int64_t mid = Publish("收录");
    const std::string m = std::to_string(mid);
    EXPECT_EQ(Ask("url_upload_incdata", "&mid=" + m + "&resid=1&isforum=0&inc_baidu=3&inc_google=1&inc_soso=0&inc_sogou=2&inc_360=5").body, "1");
    EXPECT_EQ(Ask("url_upload_incdata", "&mid=" + m + "&resid=2&isforum=1&inc_baidu=4&inc_google=0&inc_soso=0&inc_sogou=0&inc_360=0").body, "1");
    EXPECT_EQ(Ask("url_upload_incdata", "&mid=999999&resid=2&isforum=1&inc_baidu=4").body, "0");
    pugi::xml_document inc;
    root = Parse(inc, Ask("url_request_incdata", "&module=1"), false);
    EXPECT_STREQ(root.child("inc_baidu").text().get(), "7");
    EXPECT_STREQ(root.child("inc_360").text().get(), "5");

    EXPECT_EQ(Ask("url_upload_userdomain", "&func=1&domain=www.shop.cn").body, "www.shop.cn");
    EXPECT_EQ(Ask("url_upload_userdomain", "&func=1&domain=").body, "0");
    EXPECT_EQ(Ask("url_mkt_upload_seoservice", "&site=www.shop.cn&context=" + Enc("需要优化") + "&contacts=" +
                                                    Enc("王先生") + "&tel=0755-1234&qq=12345").body, "1");
    EXPECT_EQ(Ask("url_mkt_post_v6contacts", "", "contacts=" + Enc("王先生") + "&tel=0755&qq=1&content=" +
                                                     Enc("请联系我 & 谢谢") + "&srvtype=2").body, "1");
    EXPECT_EQ(Ask("url_mkt_post_v6contacts", "", "contacts=a&tel=1&qq=1&content=&srvtype=2").body, "0");
    EXPECT_EQ(Ask("url_mkt_upv6open", "&&appid=7&appname=" + Enc("应用") + "&total=3").body, "1");
}

// The demo account's published pages come with inclusion counts, as a real account's earlier
// checks reported them: the start pages' engine counters show figures, not "-".
TEST_F(ProductService, DemoInclusionCountsEveryModulesPublishedPages) {
    const int user = server().Im().UserOfSession(user_.Session());
    services::AddDemoResults(server(), user, 0, 70000, 6, 6);
    services::AddDemoInclusion(server(), user, 0);
    services::AddDemoInclusion(server(), user, 0);  // a second start adds nothing
    pugi::xml_document inc;
    pugi::xml_node root = Parse(inc, Ask("url_request_incdata", "&module=1"), false);
    for (const char* engine : {"inc_baidu", "inc_google", "inc_soso", "inc_sogou", "inc_360"}) {
        const int n = root.child(engine).text().as_int();
        EXPECT_GT(n, 0) << engine;
        EXPECT_LE(n, 21) << engine << ": at most one per published page";
    }
    pugi::xml_document trade;
    EXPECT_STREQ(Parse(trade, Ask("url_request_incdata", "&module=2"), false).child("inc_baidu").text().get(), "0");
}

// The domain answer names the site to diagnose (the host of what was sent); the SEO requests are
// kept as sent, in the client's code page.
TEST_F(ProductService, TheDomainAnswerIsTheSiteAndSeoRequestsAreKeptAsSent) {
    const struct {
        const char* sent;
        const char* answer;
    } domains[] = {
        {"www.shop.cn", "www.shop.cn"},
        {"http%3A%2F%2Fwww.shop.cn%2Fpath%3Fa%3D1", "www.shop.cn"},
        {"HTTPS://shop.example.com", "shop.example.com"},
        {"x.com%23top", "x.com"},
        {"http%3A%2F%2F", "0"},
        {"", "0"},
    };
    for (const auto& d : domains) EXPECT_EQ(Ask("url_upload_userdomain", std::string("&func=1&domain=") + d.sent).body, d.answer) << d.sent;
    const int user = services::ProductRequestLog(server()).back().user;
    EXPECT_EQ(services::StoredUserDomain(server(), user), "x.com#top") << "kept as sent; an empty site stores nothing";

    ASSERT_EQ(Ask("url_mkt_upload_seoservice", "&site=" + Enc("a.cn/x?y=1&z") + "&context=" + Enc("需要优化 & 推广") +
                                                   "&contacts=" + Enc("王先生") + "&tel=" + Enc("0755-1234 #2") + "&qq=12345").body,
              "1");
    EXPECT_EQ(Ask("url_mkt_upload_seoservice", "&site=&context=x&contacts=y&tel=1&qq=2").body, "0");
    const auto requests = services::SeoServiceRequests(server(), user);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].site, "a.cn/x?y=1&z");
    EXPECT_EQ(requests[0].context, "需要优化 & 推广");
    EXPECT_EQ(requests[0].contacts, "王先生");
    EXPECT_EQ(requests[0].tel, "0755-1234 #2");
    EXPECT_EQ(requests[0].qq, "12345");
}

// Faults scripted per path replace the answer, bodies read or not, and only with the controls on.
TEST_F(ProductService, ScriptedFaultsReplaceTheAnswerOfTheirPath) {
    struct Case {
        const char* key;
        std::string body;  // empty: GET
        ScriptedReply fault;
    };
    ScriptedReply slow = ScriptedReply::Of(200, "5");
    slow.delayBeforeHeadersMs = 50;
    const Case cases[] = {
        {"url_request_marketing_result", "", ScriptedReply::Of(500, "oops")},
        {"url_request_marketing_site", "", ScriptedReply::Of(200, "<html>not xml")},
        {"url_request_marketing_status", "", ScriptedReply::Of(200, "")},
        {"url_request_marketing_status", "", slow},
        {"url_post_marketing_save_v6", "mid=0&clsid=1&content=x", ScriptedReply::Of(503, "")},
        {"url_post_marketing_result_v6", "content=<lmr/>", ScriptedReply::Of(200, "-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Reply normal = Ask(c.key, "&mid=1&module=1&level=2", c.body);
        server().Controls().Script(ProductPath(c.key), c.fault, 1);
        const Reply faulty = Ask(c.key, "&mid=1&module=1&level=2", c.body);
        EXPECT_EQ(faulty.status, c.fault.status);
        EXPECT_EQ(faulty.body, c.fault.body);
        const Reply after = Ask(c.key, "&mid=1&module=1&level=2", c.body);
        EXPECT_EQ(after.status, 200);
        if (c.body.empty()) {
            EXPECT_EQ(after.body, normal.body);
        }
    }
    // Every endpoint can be made to fail, GET or POST, and answers again afterwards.
    for (const auto& endpoint : services::product::Endpoints()) {
        SCOPED_TRACE(endpoint.key);
        const std::string body = endpoint.body == services::product::BodyForm::None ? "" : "mid=1";
        server().Controls().Script(ProductPath(endpoint.key), ScriptedReply::Of(502, "<html>bad gateway"), 1);
        const Reply faulty = Ask(endpoint.key, "&mid=1", body);
        EXPECT_EQ(faulty.status, 502);
        EXPECT_EQ(faulty.body, "<html>bad gateway");
        EXPECT_EQ(Ask(endpoint.key, "&mid=1", body).status, 200);
    }
    // A site of the farm fails on its own.
    server().Controls().Script("/site/113/admin.php", ScriptedReply::Of(200, "busy"), 1);
    EXPECT_EQ(Send("/site/113/admin.php?code=cactart&sid=" + user_.Session(), "mid=1&btitle=t&content=c").body, "busy");
}

// A published item's page shows the body as the compose page wrote it (HTML, not escaped), under
// a policy that runs none of it; the title stays text.
TEST_F(ProductService, APublishedPageShowsTheComposedBodyAndRunsNothingOfIt) {
    const std::string body = "<body style=\"border: none\"><p>新品 <b>上市</b></p><script>alert(1)</script></body>";
    pugi::xml_document doc;
    const std::string id =
        Parse(doc, Send("/site/114/post.ashx?code=cactart&sid=" + user_.Session(),
                        "mid=1&btitle=" + Peer("<i>t</i>") + "&content=" + Peer(platform::Cp936ToUtf8(body))), false)
            .child("id").text().get();
    httplib::Client client("127.0.0.1", server().HttpPort());
    auto page = client.Get(("/site/114/a/" + id + ".html").c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(platform::Cp936ToUtf8("<p>新品 <b>上市</b></p>")), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("&lt;p&gt;"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("<title>&lt;i&gt;t&lt;/i&gt;</title>"), std::string::npos) << page->body;
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("sandbox"), std::string::npos) << policy;
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("script-src"), std::string::npos) << "scripts fall under default-src 'none'";
}

// The search engines find what the farm published, each in the marks its page is read by.
TEST_F(ProductService, SearchEnginesFindPublishedUrlsOnly) {
    pugi::xml_document doc;
    const std::string id = Parse(doc, Send("/site/114/post.ashx?code=cactart&sid=" + user_.Session(),
                                           "mid=1&btitle=t&content=c"), false).child("id").text().get();
    const std::string published = server().BaseUrl() + "/site/114/a/" + id + ".html";
    const std::string unknown = server().BaseUrl() + "/site/114/a/999999.html";
    struct Case {
        const char* prefix;
        bool encoded;
        const char* found;
        const char* missing;
    };
    const Case cases[] = {
        {"/s?wd=", false, "<span>百度为您找到相关结果1个</span>", "没有找到该URL"},
        {"/search?hl=zh_cn&q=", true, "<div>获得 1 条结果</div>", "<div>获得 0 条结果</div>"},
        {"/q?w=", true, "<a href=", "抱歉，找不到与"},
        {"/web?query=", true, "<h3><a href=", "<p>0</p>"},
        {"/s?ie=gb2312&src=hao_phome&q=", true, "<h3><a href=", "<h3>没有找到该URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const Reply found = Send(c.prefix + (c.encoded ? Enc(published) : published));
        EXPECT_NE(found.body.find(c.found), std::string::npos) << found.body;
        EXPECT_NE(found.body.find("<title>" + published), std::string::npos);
        const Reply missing = Send(c.prefix + (c.encoded ? Enc(unknown) : unknown));
        EXPECT_NE(missing.body.find(c.missing), std::string::npos) << missing.body;
        EXPECT_EQ(missing.body.find(c.found), std::string::npos);
    }
    // The diagnosis' queries.
    EXPECT_NE(Send("/s?wd=site:www.shop.cn").body.find("<strong>找到相关结果数128个</strong>"), std::string::npos);
    EXPECT_NE(Send("/s?wd=domain:www.shop.cn").body.find("<span>百度为您找到相关结果约1,234个</span>"), std::string::npos);
    EXPECT_NE(Send("/s?wd=www.shop.cn").body.find("<b>www.shop.cn</b> 2小时前"), std::string::npos);
    EXPECT_EQ(Send("/tbr?client=navclient-auto&features=Rank&q=info:www.shop.cn&ch=8abc").body, "Rank_1:1:5");
    EXPECT_NE(Send("/home/1").body.find("<meta name=\"keywords\" content=\"贴片电容,电阻,电子元件\">"), std::string::npos);
    EXPECT_NE(Send("/home/1/robots.txt").body.find("Sitemap: /home/1/sitemap.xml"), std::string::npos);
    EXPECT_EQ(Send("/home/2/robots.txt").body.find("Sitemap"), std::string::npos);
    EXPECT_EQ(Send("/home/3/robots.txt").status, 404);
}

// The gate shows how many posts a client has at the target sites at once.
TEST_F(ProductService, HeldTargetSitesCountThePostsInside) {
    constexpr int kPosts = 5;
    server().Controls().HoldGate(true);
    std::atomic<int> answered{0};
    std::vector<std::string> values(kPosts);
    std::vector<std::thread> posts;
    for (int i = 0; i < kPosts; ++i) {
        posts.emplace_back([&, i] {
            const std::string site = std::to_string(111 + i % 4);
            pugi::xml_document doc;
            values[i] = Parse(doc, Send("/site/" + site + "/post.ashx?code=cactart&sid=" + user_.Session(),
                                        "mid=1&btitle=t&content=c"), false)
                            .child("value").text().get();
            ++answered;
        });
    }
    EXPECT_TRUE(WaitUntil([&] { return server().Controls().Gate().inside == kPosts; })) << server().Controls().Gate().inside;
    EXPECT_EQ(answered.load(), 0);
    server().Controls().HoldGate(false);
    for (auto& t : posts) t.join();
    const auto counts = server().Controls().Gate();
    EXPECT_EQ(counts.most, kPosts);
    EXPECT_EQ(counts.passed, kPosts);
    EXPECT_TRUE(WaitUntil([&] { return server().Controls().Gate().inside == 0; }));
    EXPECT_EQ(values, std::vector<std::string>(kPosts, "1"));
    server().Controls().ResetGate();
    EXPECT_EQ(server().Controls().Gate().passed, 0);
}

TEST(ProductServiceControls, ScriptsDoNotReachTheServiceWithTheControlsOff) {
    services::Server server(services::testing::TestOptions());  // as the demo runs
    ASSERT_TRUE(server.Start());
    server.Controls().Script(ProductPath("url_post_marketing_save_v6"), ScriptedReply::Of(500, "taken"));
    httplib::Client client("127.0.0.1", server.HttpPort());
    auto r = client.Post((ProductPath("url_post_marketing_save_v6") + "?sid=x").c_str(), "mid=0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "-1");
}

TEST_F(ProductService, TheLogKeepsTheNewestRequestsWithoutSecrets) {
    services::SetProductLogLimit(server(), 3);
    Ask("url_mod_bplt_account", "&pid=1&username=u", "pwd=hunter2");
    Ask("url_update_mkt_userplatform", "&cid=1&pname=n&psite=s&username=u", "pwd=hunter3");
    Send("/site/111/admin.php?code=cactart&sid=" + user_.Session(), "mid=1&btitle=t&content=c&password=hunter4");
    Ask("url_request_marketing_date", "&level=0&module=1");
    const auto log = services::ProductRequestLog(server());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, ProductPath("url_update_mkt_userplatform"));
    EXPECT_EQ(log[2].path, ProductPath("url_request_marketing_date"));
    EXPECT_EQ(log[2].query, "sid=***&level=0&module=1");
    EXPECT_EQ(log[0].body, "pwd=***");
    EXPECT_EQ(log[1].body, "mid=1&btitle=t&content=c&password=***");
    for (const auto& entry : log) {
        EXPECT_GT(entry.user, 0);
        const std::string all = entry.query + entry.body;
        EXPECT_EQ(all.find(user_.Session()), std::string::npos) << all;
        EXPECT_EQ(all.find("hunter"), std::string::npos) << all;
    }
    // Anything else stays as it came, the client's double '&' included.
    services::SetProductLogLimit(server(), 1);
    Ask("url_mkt_upv6open", "&&appid=7&appname=x&total=3&sid=again");
    const auto last = services::ProductRequestLog(server());
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].query, "sid=***&&appid=7&appname=x&total=3&sid=***");
}

// A client keeps the site list (addresses with the port of the run that answered) until the
// list's version changes. A state file's services therefore come back on the ports they had;
// when a port is taken meanwhile, the run moves and the version with it, so clients refetch.
TEST(ProductServiceState, TheSiteListStaysValidAcrossRunsOfOneStateFile) {
    platform::testing::ScopedTempFolder folder;
    services::ServerOptions options = services::testing::TestOptions();
    options.stateDb = folder.Path() + "/services.db";
    struct Run {
        int http = 0, upload = 0, im = 0, relay = 0;
        std::string version, firstSite;
    };
    // The version and the list of search sites of level 2 as a signed-in client asks them.
    auto run = [&options]() {
        Run seen;
        ScopedServices services(options);
        EXPECT_TRUE(services.Started());
        services::Server& server = services.server();
        Account user(server, "keeper");
        httplib::Client client("127.0.0.1", server.HttpPort());
        client.set_url_encode(false);
        const std::string query = "?sid=" + user.Session() + "&level=2&module=1";
        auto version = client.Get((ProductPath("url_request_marketing_date") + query).c_str());
        auto list = client.Get((ProductPath("url_request_marketing_site") + query).c_str());
        if (version) seen.version = version->body;
        pugi::xml_document doc;
        if (list && doc.load_string(list->body.c_str()))
            seen.firstSite = doc.document_element().child("site").attribute("url").value();
        seen.http = server.HttpPort(), seen.upload = server.UploadPort(), seen.im = server.ImPort();
        seen.relay = server.RelayPort();
        return seen;
    };
    const Run first = run();
    ASSERT_FALSE(first.version.empty());
    EXPECT_EQ(first.firstSite.rfind("http://127.0.0.1:" + std::to_string(first.http) + "/", 0), 0u) << first.firstSite;

    const Run again = run();
    EXPECT_EQ(again.http, first.http);
    EXPECT_EQ(again.upload, first.upload);
    EXPECT_EQ(again.im, first.im);
    EXPECT_EQ(again.relay, first.relay);
    EXPECT_EQ(again.version, first.version) << "the cached list is still right";
    EXPECT_EQ(again.firstSite, first.firstSite);

    services::testing::HeldPort held(first.http);
    ASSERT_TRUE(held.Held());
    const Run moved = run();
    EXPECT_NE(moved.http, first.http);
    EXPECT_EQ(moved.im, first.im) << "a free kept port is still taken";
    EXPECT_EQ(std::atoi(moved.version.c_str()), std::atoi(first.version.c_str()) + 1);
    EXPECT_EQ(moved.firstSite.rfind("http://127.0.0.1:" + std::to_string(moved.http) + "/", 0), 0u) << moved.firstSite;
}

// ---- the one-key query's look at a site ----------------------------------------------------

// Sends all of `text` unless the peer goes first or the site ends; false then.
bool SendWhile(int fd, std::string_view text, const std::atomic<bool>& done) {
    while (!text.empty()) {
        if (done) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Waits `ms` unless the peer closes first or the site ends; false then.
bool PauseWhile(int fd, int ms, const std::atomic<bool>& done) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done) return false;
        pollfd p{fd, POLLRDHUP, 0};
        if (poll(&p, 1, 50) > 0) return false;
    }
    return true;
}

// A hostile site on loopback: each connection's request is read, then `answer` runs on a thread
// of the connection's own. An answer returns true when it sent all it meant to, false when the
// other side closed first (or the site ended).
class HandSite {
public:
    using Answer = std::function<bool(int fd, const std::atomic<bool>& done)>;
    explicit HandSite(Answer answer) : answer_(std::move(answer)) {
        listen_.Reset(platform::net::OpenLoopbackListener(0, 16, &port_));
        stop_.Reset(eventfd(0, EFD_CLOEXEC));
        acceptor_ = std::thread([this] {
            for (int fd; (fd = platform::net::AcceptNext(listen_.Get(), stop_.Get())) >= 0;) {
                connections_.emplace_back([this, fd] {
                    ++open_;
                    char request[4096];
                    recv(fd, request, sizeof(request), 0);
                    const bool whole = answer_(fd, done_);
                    (whole ? finished_ : cut_)++;
                    --open_;
                    close(fd);
                });
            }
        });
    }
    ~HandSite() { Stop(); }
    // Ends every connection (the answers see `done`) and takes no more.
    void Stop() {
        done_ = true;
        platform::net::RaiseEvent(stop_.Get());
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : connections_) t.join();
        connections_.clear();
        listen_.Reset();  // refused from now on
    }
    std::string Site(const std::string& path) const { return "127.0.0.1:" + std::to_string(port_) + path; }
    int Open() const { return open_; }
    int Finished() const { return finished_; }
    int Cut() const { return cut_; }

private:
    Answer answer_;
    platform::UniqueFd listen_, stop_;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<int> open_{0}, finished_{0}, cut_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // the acceptor's, then Stop's
};

// A diagnosis' one-key item 2 (the world rank) of `site` as the client asks it: the data, or
// the status when the answer is not 200 ("503", "0" for none).
std::string WorldRank(int port, const std::string& session, const std::string& site, int timeoutSec = 60) {
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    client.set_read_timeout(timeoutSec, 0);
    auto r = client.Get((ProductPath("url_request_marketing_onekey") + "?sid=" + session + "&func=2&site=" + site).c_str());
    if (!r || r->status != 200) return std::to_string(r ? r->status : 0);
    pugi::xml_document doc;
    doc.load_string(r->body.c_str());
    return doc.document_element().child("data").text().get();
}

// A site's reply that passes the look's bounds is cut there: header lines without end, one
// header line without end, a head or a body given slowly past the whole look's time. The site
// sees the stand-in go long before it has said all it meant to, and the site is one without an
// answer. (Before, the head was read without bound and a reply that kept coming had no end.)
TEST_F(ProductService, TheLookAtASiteIsCutAtItsBoundsOfHeadTimeAndBytes) {
    services::SetProductSetting(server(), "site_fetch_ms", "1500");
    constexpr size_t kFlood = 16u << 20;
    const std::string lines = [] {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "X-Line-" + std::to_string(i) + ": " + std::string(100, 'h') + "\r\n";
        return text;
    }();
    const struct {
        const char* name;
        HandSite::Answer answer;
    } cases[] = {
        {"header lines without end",
         [&](int fd, const std::atomic<bool>& done) {
             if (!SendWhile(fd, "HTTP/1.1 200 OK\r\n", done)) return false;
             for (size_t sent = 0; sent < kFlood; sent += lines.size())
                 if (!SendWhile(fd, lines, done)) return false;
             return true;
         }},
        {"one header line without end",
         [&](int fd, const std::atomic<bool>& done) {
             if (!SendWhile(fd, "HTTP/1.1 200 OK\r\nX-Long: ", done)) return false;
             const std::string block(65536, 'a');
             for (size_t sent = 0; sent < kFlood; sent += block.size())
                 if (!SendWhile(fd, block, done)) return false;
             return true;
         }},
        {"a header line every half second for 30 s",
         [&](int fd, const std::atomic<bool>& done) {
             if (!SendWhile(fd, "HTTP/1.1 200 OK\r\n", done)) return false;
             for (int i = 0; i < 60; ++i)
                 if (!PauseWhile(fd, 500, done) || !SendWhile(fd, "X-Slow: " + std::to_string(i) + "\r\n", done)) return false;
             return SendWhile(fd, "Content-Length: 0\r\n\r\n", done);
         }},
        {"a body byte every half second for 30 s",
         [&](int fd, const std::atomic<bool>& done) {
             if (!SendWhile(fd, "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n", done)) return false;
             for (int i = 0; i < 60; ++i)
                 if (!PauseWhile(fd, 500, done) || !SendWhile(fd, "b", done)) return false;
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandSite site(c.answer);
        EXPECT_EQ(WorldRank(server().HttpPort(), user_.Session(), site.Site("/")), "-1");
        EXPECT_TRUE(WaitUntil([&] { return site.Cut() == 1; })) << "the site finished its reply " << site.Finished();
    }
}

// Every hop of a redirect is held to the first address's rule: on loopback it is followed, to
// a host off loopback (192.0.2.1 stands for one under scripts/hermetic.sh) it is not, and the
// site is one without an answer. (Before, a loopback site's 302 made the stand-in fetch any host.)
TEST_F(ProductService, TheLookAtASiteFollowsRedirectsOnLoopbackOnly) {
    const std::string http = std::to_string(server().HttpPort());
    const auto redirect = [&](const std::string& path, const std::string& location) {
        ScriptedReply r = ScriptedReply::Of(302, "");
        r.headers = {{"Location", location}};
        server().Controls().Script(path, r);
    };
    redirect("/go/home", "/home/1");
    redirect("/go/local", "http://localhost:" + http + "/home/2");
    redirect("/go/twice", "/go/home");
    struct Case {
        std::string path;
        const char* rank;
    };
    std::vector<Case> cases = {{"/go/home", "56"}, {"/go/local", "56"}, {"/go/twice", "56"}};
    httplib::Server far;
    std::atomic<int> asked{0};
    far.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content("secret", "text/plain");
    });
    const int farPort = far.bind_to_any_port("192.0.2.1");
    std::thread serving;
    if (farPort > 0) {
        serving = std::thread([&] { far.listen_after_bind(); });
        ASSERT_TRUE(WaitUntil([&] { return far.is_running(); }));
        const std::string secret = "192.0.2.1:" + std::to_string(farPort) + "/secret";
        redirect("/go/away", "http://" + secret);
        redirect("/go/far", "//" + secret);
        redirect("/go/away/twice", "/go/away");
        cases.push_back({"/go/away", "-1"});
        cases.push_back({"/go/far", "-1"});
        cases.push_back({"/go/away/twice", "-1"});
    }
    for (const Case& c : cases) EXPECT_EQ(WorldRank(server().HttpPort(), user_.Session(), "127.0.0.1:" + http + c.path), c.rank) << c.path;
    if (farPort > 0) {
        EXPECT_EQ(asked.load(), 0) << "a host off loopback was fetched";
        far.stop();
        serving.join();
    } else {
        std::printf("no address off loopback here: only redirects on loopback were tried\n");
    }
}

// A look at a site that trickles holds no HTTP worker and none of its account's turns, and an
// account has a few looks at once: the rest are answered busy at once. Everyone else, the
// account's own other requests included, is served meanwhile. (Before, each look kept its
// worker and the account's turn for as long as the site trickled, and the account's further
// requests held the other workers waiting for the turn: nobody was served.)
TEST(ProductDiagnosis, ALookAtASlowSiteHoldsNoWorkerNorTheAccountsTurn) {
    services::ServerOptions options = services::testing::TestOptions();
    options.http.workers = 2;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    services::Server& server = services.server();
    services::SetProductSetting(server, "site_fetch_ms", "120000");
    Account seller(server, "seller"), other(server, "other");
    std::vector<std::future<std::string>> looks;  // waited for after the site has gone
    // A byte a second, never silent as long as a read may wait.
    HandSite site([](int fd, const std::atomic<bool>& done) {
        if (!SendWhile(fd, "HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n", done)) return false;
        for (int i = 0; i < 120; ++i)
            if (!PauseWhile(fd, 1000, done) || !SendWhile(fd, "b", done)) return false;
        return true;
    });
    constexpr int kShare = services::product::SiteFetches::kPerAccount;
    constexpr int kLooks = kShare + 3;
    for (int i = 0; i < kLooks; ++i)
        looks.push_back(std::async(std::launch::async, [&, i] {
            return WorldRank(server.HttpPort(), seller.Session(), site.Site("/look" + std::to_string(i)), 120);
        }));
    const auto answered = [&] {
        std::vector<std::string> out;
        for (auto& f : looks)
            if (f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready) out.push_back(f.get());
        return out;
    };
    std::vector<std::string> busy;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& a : answered()) busy.push_back(a);
        return site.Open() == kShare && busy.size() == static_cast<size_t>(kLooks - kShare);
    }, 30000)) << site.Open() << " looks at the site, " << busy.size() << " answered";
    EXPECT_EQ(busy, std::vector<std::string>(kLooks - kShare, "503"));

    httplib::Client client("127.0.0.1", server.HttpPort());
    client.set_read_timeout(20, 0);
    auto time = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(time) << "another client was not served";
    EXPECT_EQ(time->status, 200);
    auto own = client.Get((ProductPath("url_request_checkresult") + "?sid=" + seller.Session() + "&func=2").c_str());
    ASSERT_TRUE(own) << "the account's own other request was not served";
    EXPECT_EQ(own->status, 200);
    EXPECT_EQ(WorldRank(server.HttpPort(), other.Session(), "127.0.0.1:" + std::to_string(server.HttpPort()) + "/home/1", 20),
              "56") << "another account's look";
    EXPECT_EQ(site.Open(), kShare) << "the looks still wait on the site";

    site.Stop();
    for (auto& f : looks) {
        if (f.valid()) {
            EXPECT_EQ(f.get(), "-1") << "the site broke off: no answer";
        }
    }
    EXPECT_EQ(WorldRank(server.HttpPort(), seller.Session(), site.Site("/again")), "-1") << "a place is free again";
}

// Looks at a slow site from several accounts at once take only their share of the places to
// stand aside: replies to readers that take nothing stand aside in the rest, so their workers
// serve everyone else. (Before, the looks took every place, and each slow reader's reply then
// held a worker until its write timed out.)
TEST(ProductDiagnosis, LooksAtSlowSitesLeaveSlowReadersTheirPlacesToStandAside) {
    services::ServerOptions options = services::testing::TestOptions();
    options.http.workers = 2;
    options.http.slowReaders = 4;
    options.http.writeTimeoutMs = 120000;  // a reply that cannot stand aside holds its worker that long
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    services::Server& server = services.server();
    services::SetProductSetting(server, "site_fetch_ms", "120000");
    HandSite site([](int fd, const std::atomic<bool>& done) {
        if (!SendWhile(fd, "HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n", done)) return false;
        for (int i = 0; i < 120; ++i)
            if (!PauseWhile(fd, 1000, done) || !SendWhile(fd, "b", done)) return false;
        return true;
    });
    Account first(server, "first"), second(server, "second");
    std::vector<std::future<std::string>> looks;
    for (const Account* account : {&first, &second})
        for (int i = 0; i < services::product::SiteFetches::kPerAccount; ++i)
            looks.push_back(std::async(std::launch::async, [&, account, n = looks.size()] {
                return WorldRank(server.HttpPort(), account->Session(), site.Site("/look" + std::to_string(n)), 120);
            }));
    size_t busy = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& f : looks)
            if (f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready) busy += f.get() == "503";
        return site.Open() + static_cast<int>(busy) == static_cast<int>(looks.size());
    }, 30000)) << site.Open() << " looks at the site, " << busy << " answered busy";

    server.Controls().Script("/big.bin", ScriptedReply::Of(200, std::string(16u << 20, 'x')));
    std::vector<platform::UniqueFd> readers;
    for (int i = 0; i < options.http.workers; ++i) {
        platform::UniqueFd reader(platform::net::ConnectLoopback(server.HttpPort(), 10000, 10000));
        ASSERT_TRUE(reader.Valid());
        const int small = 4096;
        setsockopt(reader.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        const std::string request = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_TRUE(platform::net::SendAll(reader.Get(), request.data(), request.size()));
        std::string head;  // its reply has begun: the rest waits for a reader that takes nothing more
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && recv(reader.Get(), &c, 1, 0) == 1) head += c;
        ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
        readers.push_back(std::move(reader));
    }
    httplib::Client client("127.0.0.1", server.HttpPort());
    client.set_read_timeout(20, 0);
    auto time = client.Get("/reqcfgtime.php");
    ASSERT_TRUE(time) << "another client was not served";
    EXPECT_EQ(time->status, 200);

    readers.clear();
    site.Stop();
    for (auto& f : looks)
        if (f.valid()) f.get();
}

// The search engines know nothing of a site that gave no answer: its PageRank, inclusion,
// snapshot and backlinks read the values for none (0, none found, no snapshot, none), where a
// site that answers keeps the engines' figures. (Before, every site got the same figures.)
TEST_F(ProductService, TheEnginesKnowNothingOfASiteThatGaveNoAnswer) {
    int refused = 0;
    {
        platform::UniqueFd gone(platform::net::OpenLoopbackListener(0, 1, &refused));
        ASSERT_TRUE(gone.Valid());
    }
    const std::string dead = "127.0.0.1:" + std::to_string(refused) + "/shop";
    const std::string live = "127.0.0.1:" + std::to_string(server().HttpPort()) + "/home/1";
    ASSERT_EQ(WorldRank(server().HttpPort(), user_.Session(), dead), "-1");
    ASSERT_EQ(WorldRank(server().HttpPort(), user_.Session(), live), "56");
    for (const auto& [site, answers] : {std::pair{dead, false}, std::pair{live, true}}) {
        SCOPED_TRACE(site);
        EXPECT_EQ(Send("/tbr?client=navclient-auto&features=Rank&q=info:" + site + "&ch=8abc").body,
                  answers ? "Rank_1:1:5" : "Rank_1:1:0");
        const std::string inclusion = Send("/s?wd=site:" + site).body;
        EXPECT_EQ(inclusion.find("找到相关结果数") != std::string::npos, answers) << inclusion;
        const std::string backlinks = Send("/s?wd=domain:" + site).body;
        EXPECT_EQ(backlinks.find("百度为您找到相关结果") != std::string::npos, answers) << backlinks;
        const std::string snapshot = Send("/s?wd=" + site).body;
        EXPECT_EQ(snapshot.find("<b>" + site + "</b> 2小时前") != std::string::npos, answers) << snapshot;
    }
}

}  // namespace

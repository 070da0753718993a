// The posting threads: a pack handed out to ten workers, account modes, reports, cancel.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <set>
#include <tuple>

#include "outside/services/poster_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/file_io.h"
#include "platform/testing/temp_folder.h"
#include "poster/post_pool.h"
#include "poster/poster_text.h"
#include "poster/testing/sync_ui.h"

namespace {

using poster::TPostPool;
using poster::TSiteEntry;
using poster::testing::SyncUi;

class PosterPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        services::PosterService::User user;
        user.id = 7;
        user.company = "公司";
        Service().AddSession("sess-7", user);
        documents_.Add(101, "一", "正文一");
        documents_.Add(102, "二", "正文二<br>第二行");
        documents_.Add(103, "三", "正文三");
        settings_.env.sleepSeconds = [](int) {};
        accounts_.Load(poster::TPosterAccounts::FilePath(folder_.Path() + "/", 7));
    }
    services::PosterService& Service() { return services_.server().Poster(); }
    static std::vector<TSiteEntry> Pack(int first, int count) {
        std::vector<TSiteEntry> sites;
        for (int id = first; id < first + count; ++id) sites.push_back({"s" + std::to_string(id), std::to_string(id)});
        return sites;
    }
    // Runs a whole posting with session `session` and returns when every worker ended.
    void Post(const std::vector<TSiteEntry>& sites, const std::string& session = "sess-7") {
        poster::TPosterService service(Service().BaseUrl(), session);
        TPostPool pool(ui_, service, accounts_, poster::TUserInfo(), settings_);
        pool.InitThreadPool();
        ui_.Invoke([&] { pool.StartPosting(documents_, sites); });
        pool.Wait();
        EXPECT_EQ(pool.Running(), 0);
        EXPECT_FALSE(pool.Posting());
        failedReports_ = pool.FailedReports();
        failedSites_ = pool.FailedSites();
        unknownSites_ = pool.UnknownSites();
        notSentDocuments_ = pool.NotSentDocuments();
    }

    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder folder_;
    poster::TPosterAccounts accounts_{folder_.Path() + "/poster.key"};
    poster::TPosterDocuments documents_;
    poster::TPoolSettings settings_;
    SyncUi ui_;
    int failedReports_ = 0, failedSites_ = 0, unknownSites_ = 0, notSentDocuments_ = 0;
};

TEST_F(PosterPoolTest, TenThreadsPostAPackOfThirtySitesAndReportEveryAddress) {
    Post(Pack(1000, 30));
    EXPECT_EQ(ui_.finished, 1);
    EXPECT_EQ(ui_.status, "完成。");
    EXPECT_EQ(ui_.progress, 30);
    for (int id = 1000; id < 1030; ++id) {
        const std::string site = "s" + std::to_string(id);
        SCOPED_TRACE(site);
        const auto posts = Service().Posts(site);
        ASSERT_EQ(posts.size(), 3u);
        EXPECT_EQ(posts[1].at("body"), "正文二\r\n第二行");
        ASSERT_EQ(accounts_.Users(site).size(), 1u);  // the account it registered
    }
    // Every row worked; all ended.
    ASSERT_EQ(ui_.rows.size(), 10u);
    for (const auto& [row, r] : ui_.rows) {
        EXPECT_EQ(r.image, 17);
        EXPECT_EQ(r.statuses.back(), "线程结束");
    }
    EXPECT_EQ(ui_.counts.back(), "(线程 0/10)");
    const auto reports = Service().Reports();
    ASSERT_EQ(reports.size(), 90u);
    ASSERT_EQ(ui_.results.size(), 90u);
    std::set<std::string> urls;
    for (const auto& r : reports) {
        urls.insert(r.url);
        EXPECT_EQ(r.session, "sess-7");
        EXPECT_EQ(r.typeid_, "0");
        EXPECT_NE(r.rawQuery.find("&url=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << r.rawQuery;
    }
    EXPECT_EQ(urls.size(), 90u);
    EXPECT_EQ(failedReports_, 0);
    // The account file went out after the sites.
    poster::TPosterAccounts saved(folder_.Path() + "/poster.key");
    ASSERT_TRUE(saved.Load(poster::TPosterAccounts::FilePath(folder_.Path() + "/", 7)));
    EXPECT_EQ(saved.Users("s1000").size(), 1u);
    // Accounts go under the pack's name for the site, not the script's own root name.
    EXPECT_TRUE(saved.Users("站点1000").empty());
}

// The addresses the posting reports are pages of the target sites: each one serves the
// document posted there; an address no post has answers 404.
TEST_F(PosterPoolTest, EveryReportedAddressServesWhatWasPostedThere) {
    documents_ = poster::TPosterDocuments();
    documents_.Add(101, "节能灯上市", "正文一");
    documents_.Add(102, "二", "正文二");
    Post(Pack(1, 2));
    const auto reports = Service().Reports();
    ASSERT_EQ(reports.size(), 4u);
    httplib::Client http("127.0.0.1", services_.server().HttpPort());
    for (const auto& r : reports) {
        SCOPED_TRACE(r.url);
        ASSERT_EQ(r.url.rfind(services_.BaseUrl(), 0), 0u);
        auto page = http.Get(r.url.substr(services_.BaseUrl().size()));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find(r.docid == "101" ? "<h1>节能灯上市</h1>" : "<h1>二</h1>"), std::string::npos)
            << page->body;
        EXPECT_NE(page->body.find(r.docid == "101" ? "正文一" : "正文二"), std::string::npos);
    }
    EXPECT_EQ(http.Get("/target/s1/t/3")->status, 404);
    EXPECT_EQ(http.Get("/target/s9/t/1")->status, 404);
}

TEST_F(PosterPoolTest, WorkersBeyondThePackNeverStart) {
    Post(Pack(1, 3));
    EXPECT_EQ(ui_.counts.front(), "(线程 1/10)");
    EXPECT_EQ(ui_.counts[2], "(线程 3/10)");
    EXPECT_EQ(ui_.counts.back(), "(线程 0/10)");
    for (int row = 3; row < 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ui_.rows[row].statuses, std::vector<std::string>{"准备……"});
    }
    EXPECT_EQ(ui_.finished, 1);
    // An empty pack goes straight to the report.
    SyncUi empty;
    poster::TPosterService service(Service().BaseUrl(), "sess-7");
    TPostPool pool(empty, service, accounts_, poster::TUserInfo(), settings_);
    pool.InitThreadPool();
    empty.Invoke([&] { pool.StartPosting(documents_, {}); });
    EXPECT_EQ(empty.finished, 1);
    EXPECT_EQ(empty.status, "完成。");
    EXPECT_TRUE(empty.results.empty());
}

TEST_F(PosterPoolTest, ExpertLogHoldsNoPasswordOrAnswer) {
    const std::string script =
        "<?xml version=\"1.0\"?>\n<capt url=\"{base}/target/capt\" encoding=\"GBK\">"
        "<var><secret>$password$</secret></var>"
        "<function><code type=\"image\">{base}/target/captcha.gif</code></function>"
        "<login action=\"$url$/login\"><para>username=$username$\npassword=$var{secret}$</para><done>login ok</done>"
        "</login>"
        "<post action=\"$url$/post\" referer=\"$url$/form\"><para>title=$title$\ncode=$function{code}$</para>"
        "<done do=\"$nextdocument$\">ok post</done></post></capt>";
    Service().SetScript(61, script);
    poster::THttpGet http;
    http.Post(services_.BaseUrl() + "/target/capt/register", "username=keeper\npassword=Secr3tPass");
    accounts_.Activate();
    accounts_.AddByHand("capt", "keeper", "Secr3tPass");
    ui_.captchaAnswer = "AnsW3r";
    settings_.expert = true;
    settings_.logFolder = folder_.Path() + "/";
    Post({{"capt", "61"}});
    ASSERT_EQ(Service().Posts("capt").size(), 3u);
    EXPECT_EQ(Service().Posts("capt")[0].at("code"), "AnsW3r");
    std::string log;
    ASSERT_TRUE(platform::ReadWholeFile(folder_.Path() + "/Poster.log", log));
    EXPECT_NE(log.find("#capt *P|post"), std::string::npos);
    EXPECT_NE(log.find("V|R|secret="), std::string::npos);
    EXPECT_EQ(log.find("Secr3tPass"), std::string::npos);
    EXPECT_EQ(log.find("AnsW3r"), std::string::npos);
}

TEST_F(PosterPoolTest, BadEntriesCostOnlyThemselvesAndFailedReportsAreSeen) {
    Service().SetScript(77, "<?xml version=\"1.0\"?>\n<s encoding=\"GBK\"/>");  // no address
    Service().SetScript(78, "<s url=\"u\" encoding=\"e\"/>");                    // no declaration
    std::vector<TSiteEntry> sites = {{"s1", "1"}, {"bad", "x1"}, {"zero", "0"},  {"gone", "404"},
                                     {"s77", "77"}, {"s78", "78"}, {"s2", "2"}};
    settings_.workers = 1;  // the bad entries come between one worker's sites
    Post(sites, "unknown-session");
    EXPECT_EQ(Service().Posts("s1").size(), 3u);
    EXPECT_EQ(Service().Posts("s2").size(), 3u);
    EXPECT_TRUE(ui_.HasLine("站点编号无效，已跳过：bad"));
    EXPECT_TRUE(ui_.HasLine("站点编号无效，已跳过：zero"));
    EXPECT_TRUE(ui_.HasLine("获取站点信息错误：HTTP 404"));
    EXPECT_TRUE(ui_.HasLine("执行中发生错误："));
    // The service did not know the session: every report failed, and that shows.
    EXPECT_EQ(failedReports_, 6);
    EXPECT_EQ(ui_.status, "完成，但有 6 个地址未能报告。");
    EXPECT_EQ(ui_.finished, 1);
    // After the six addresses, each site that was skipped or failed, in the pack's order, with
    // the line that says why.
    ASSERT_EQ(ui_.results.size(), 11u);
    const std::vector<std::string> named(ui_.results.begin() + 6, ui_.results.end());
    const std::vector<std::string> begins = {"bad 站点编号无效，已跳过", "zero 站点编号无效，已跳过",
                                             "gone 获取站点信息错误：HTTP 404:", "s77 执行中发生错误：",
                                             "s78 站点信息错误：没有站点脚本"};
    for (size_t i = 0; i < begins.size(); ++i) EXPECT_EQ(named[i].rfind(begins[i], 0), 0u) << named[i];
    EXPECT_EQ(named.back(), begins.back()) << "skipped without a log line, but named";
}

TEST_F(PosterPoolTest, StoredAccountModes) {
    // Mode 2: a failing auto-registered account is switched off, the next posts every document.
    accounts_.Activate();
    accounts_.SetRegType("s3", 2);
    accounts_.AddByHand("s3", "good", "goodpass");
    accounts_.InsertRegistered("s3", "stale", "stalepass", "", "t");
    // Mode 2 with two working accounts: the second goes on from the document where the first
    // ended (the last), instead of posting every document again.
    accounts_.SetRegType("s6", 2);
    accounts_.AddByHand("s6", "first", "firstpass");
    accounts_.AddByHand("s6", "second", "secondpass");
    // Smart mode skips the disabled account and uses the next.
    accounts_.InsertRegistered("s4", "later", "laterpass", "", "t");
    accounts_.InsertRegistered("s4", "off", "offpass", "", "t");
    accounts_.Disable("s4", "off");
    // Mode 2 without accounts posts nothing and says so.
    accounts_.SetRegType("s5", 2);

    // The target sites know "good" and "later".
    for (const auto& [site, user, pass] : {std::tuple<std::string, std::string, std::string>{"s3", "good", "goodpass"},
                                           {"s4", "later", "laterpass"},
                                           {"s6", "first", "firstpass"},
                                           {"s6", "second", "secondpass"}}) {
        poster::THttpGet http;
        http.Post(services_.BaseUrl() + "/target/" + site + "/register", "username=" + user + "\npassword=" + pass);
    }
    Post({{"s3", "3"}, {"s4", "4"}, {"s5", "5"}, {"s6", "6"}});

    const auto s3 = accounts_.Users("s3");
    ASSERT_EQ(s3.size(), 2u);
    EXPECT_EQ(s3[0].userName, "stale");
    EXPECT_FALSE(s3[0].enable);
    EXPECT_EQ(Service().Posts("s3").size(), 3u);
    EXPECT_EQ(Service().Posts("s4").size(), 3u);
    EXPECT_EQ(accounts_.Users("s4").size(), 2u);  // nothing new registered
    EXPECT_TRUE(Service().Posts("s5").empty());
    EXPECT_TRUE(ui_.HasLine("没有指定的帐号，未发布。"));
    EXPECT_TRUE(ui_.HasLine("登录失败："));
    const auto s6 = Service().Posts("s6");
    ASSERT_EQ(s6.size(), 4u);
    std::vector<std::string> docs;
    for (const auto& post : s6) docs.push_back(post.at("docid"));
    EXPECT_EQ(docs, (std::vector<std::string>{"101", "102", "103", "103"}));
}

// The report accounts for every document of every site, by what is known of it: its address
// when the forum answered and the answer matched; "结果未知" when the form went out whole and no
// whole answer came (the forum silent past the response bound, an answer that trickles on past
// the request's total bound, the connection closed or reset after the form, the answer cut off),
// and then a "未发送" row for each document the run would have gone on to, none of which goes
// out; failed, with a reason in words, only when the forum's whole answer says so, when the form
// never left, or when a step before the post failed (a registration that never answers). A
// script that cannot be fetched says why in words too. The counts agree with the rows.
TEST_F(PosterPoolTest, EveryDocumentOfEverySiteStandsInTheReportByWhatIsKnownOfIt) {
    services::PosterService& forums = Service();
    services::TestControls& controls = services_.server().Controls();
    struct Released {
        services::PosterService& forums;
        ~Released() { forums.HoldPostAnswers(false); }
    } released{forums};
    // Each forum takes the three documents in turn, whether the one before was done or failed:
    // after a post with no answer, posting the next would be posting blind again.
    const auto script = [](const std::string& site, const std::string& action, const std::string& reg) {
        return "<?xml version=\"1.0\"?>\n<" + site + " url=\"{base}/target/" + site + "\" encoding=\"GBK\">"
               "<register action=\"" + reg + "\"><para>username=$username$\npassword=$password$</para>"
               "<done>ok id</done><error>error: .*</error></register>"
               "<login action=\"$url$/login\"><para>username=$username$\npassword=$password$</para>"
               "<done>login ok</done></login>"
               "<post action=\"" + action + "\" referer=\"$url$/form\"><para>title=$title$\nbody=$body$</para>"
               "<done url=\"$url$/t/$1\" do=\"$nextdocument$\">ok post=(\\d+)</done>"
               "<error do=\"$nextdocument$\">error: .*</error></post></" + site + ">";
    };
    services::ScriptedReply refuses = services::ScriptedReply::Of(200, "error: closed for posting");
    services::ScriptedReply closes = services::ScriptedReply::Of(200, "ok post=7");
    closes.closeBeforeReply = true;
    services::ScriptedReply resets = services::ScriptedReply::Of(200, "ok post=7");
    resets.resetAfterBytes = 0;
    services::ScriptedReply stalls = services::ScriptedReply::Of(200, std::string(64, ' ') + "ok post=7");
    stalls.pieces = 2;
    stalls.delayBetweenPiecesMs = 600000;
    services::ScriptedReply cutShort = services::ScriptedReply::Of(200, "<html>");
    cutShort.declaredLength = 4096;
    // 200, then 2 bytes every half second for two minutes: never quiet for the response bound,
    // never under the 1 byte/s stall limit. Its last bytes would say "done".
    services::ScriptedReply endless = services::ScriptedReply::Of(200, std::string(471, ' ') + "ok post=7");
    endless.pieces = 240;
    endless.delayBetweenPiecesMs = 500;
    services::ScriptedReply silent = services::ScriptedReply::Of(200, "ok id");
    silent.delayBeforeHeadersMs = 600000;
    const std::string address = services_.BaseUrl() + "/target/";
    const std::string unknown = poster::TPosterSite::kUnknownResult;
    const std::string notSent = poster::TPosterSite::kNotSentResult;
    const poster::TPosterService service(Service().BaseUrl(), "sess-7");
    const std::string noSiteScript = service.ScriptUrl(510);
    struct Case {
        const char* site;
        std::string action;          // where the post goes; a scripted path ("{base}/mute/...") gets `reply`
        services::ScriptedReply reply;
        std::vector<std::string> rows;  // what the report lists for the site, in order
        int forms;                   // post forms that reached the forum
        bool failed;
        std::string registerAction = "$url$/register";  // likewise scripted with `reply` under /mute/
        bool scriptSilent = false;   // the site's script download gets no answer
    };
    const std::vector<Case> cases = {
        {"answered", "$url$/post", {}, {address + "answered/t/1", address + "answered/t/2", address + "answered/t/3"}, 3,
         false},
        {"refuses", "{base}/mute/refuses", refuses, {"发布信息错误：error: closed for posting"}, 3, true},
        {"unreached", "http://127.0.0.1:9/post", {}, {"发布信息错误：无法连接站点"}, 0, true},
        {"silent", "$url$/post", {}, {unknown, notSent, notSent}, 1, false},
        {"closes", "{base}/mute/closes", closes, {unknown, notSent, notSent}, 1, false},
        {"resets", "{base}/mute/resets", resets, {unknown, notSent, notSent}, 1, false},
        {"stalls", "{base}/mute/stalls", stalls, {unknown, notSent, notSent}, 1, false},
        {"cutshort", "{base}/mute/cutshort", cutShort, {unknown, notSent, notSent}, 1, false},
        {"endless", "{base}/mute/endless", endless, {unknown, notSent, notSent}, 1, false},
        {"regsilent", "$url$/post", silent, {"注册新用户失败：站点没有及时应答"}, 0, true, "{base}/mute/regsilent"},
        {"nosite", "$url$/post", silent, {"获取站点信息错误：站点没有及时应答:" + noSiteScript}, 0, true, "$url$/register", true},
    };
    std::vector<TSiteEntry> pack;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int id = 500 + static_cast<int>(i);
        Service().SetScript(id, script(c.site, c.action, c.registerAction));
        if (c.action.rfind("{base}/mute/", 0) == 0) controls.Script(c.action.substr(6), c.reply);
        if (c.registerAction.rfind("{base}/mute/", 0) == 0) controls.Script(c.registerAction.substr(6), c.reply);
        if (c.scriptSilent) {
            ASSERT_EQ(service.ScriptUrl(id), noSiteScript);
            controls.Script(service.ScriptUrl(id).substr(services_.BaseUrl().size()), c.reply);
        }
        pack.push_back({c.site, std::to_string(id)});
    }
    // Only the silent forum keeps its answers: it takes the post and says nothing.
    forums.HoldPostAnswers(true);
    forums.ReleasePostAnswers({"answered"});
    // The bounds shrunk, so that the test waits seconds, not minutes; what it checks is the
    // outcome, which a slower machine does not change.
    settings_.env.readTimeoutMs = 5000;
    settings_.env.totalTimeoutMs = 8000;
    Post(pack);

    std::map<std::string, std::vector<std::string>> listed;
    for (const std::string& row : ui_.results) {
        const size_t space = row.find(' ');
        listed[row.substr(0, space)].push_back(row.substr(space + 1));
    }
    int failed = 0, unknowns = 0, notSents = 0, addresses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        EXPECT_EQ(listed[c.site], c.rows);
        failed += c.failed;
        for (const std::string& row : c.rows) {
            unknowns += row == unknown;
            notSents += row == notSent;
            addresses += row.rfind(address, 0) == 0;
        }
        const std::string mute = c.action.rfind("{base}/mute/", 0) == 0 ? c.action.substr(6) : std::string();
        const int forms = !mute.empty()            ? controls.Hits(mute)
                          : c.action[0] == '$'     ? static_cast<int>(Service().Posts(c.site).size())
                                                   : 0;
        EXPECT_EQ(forms, c.forms) << "post forms that reached the forum";
        if (c.rows[0] == unknown) {
            EXPECT_TRUE(ui_.HasLine(std::string(c.site) + " 结果未知：")) << "its worker says so";
        }
    }
    EXPECT_EQ(failedSites_, failed);
    EXPECT_EQ(unknownSites_, unknowns);
    EXPECT_EQ(notSentDocuments_, notSents);
    EXPECT_EQ(static_cast<int>(ui_.results.size()), addresses + unknowns + notSents + failed);
    EXPECT_EQ(static_cast<int>(Service().Reports().size()), addresses) << "only addresses go to the service";
    EXPECT_EQ(failedReports_, 0);
}

TEST_F(PosterPoolTest, CaptchaPromptsGoThroughTheHandOverAndResultsOutliveAnError) {
    const std::string script =
        "<?xml version=\"1.0\"?>\n<capt url=\"{base}/target/capt\" encoding=\"GBK\">"
        "<function><code type=\"image\">{base}/target/captcha.png</code></function>"
        "<register action=\"$url$/register\"><para>username=$username$\npassword=$password$</para>"
        "<done>ok id</done></register>"
        "<login action=\"$url$/login\"><para>username=$username$\npassword=$password$</para><done>login ok</done></login>"
        "<post action=\"$url$/post\" referer=\"$url$/form\"><para>title=$title$\ncode=$function{code}$</para>"
        "<done url=\"$url$/t/$1\" do=\"$nextdocument$\">ok post=(\\d+)</done><error>(unclosed</error></post>"
        "</capt>";
    Service().SetScript(60, script);
    documents_ = poster::TPosterDocuments();
    documents_.Add(1, "first", "b");
    documents_.Add(2, "reject", "b");  // the site refuses it, and the broken error pattern ends the site
    Post({{"capt", "60"}});
    ASSERT_EQ(Service().Posts("capt").size(), 1u);
    EXPECT_EQ(Service().Posts("capt")[0].at("code"), "c4ptch4");
    ASSERT_EQ(ui_.pictures.size(), 2u);
    EXPECT_EQ(ui_.pictures[0], "capt");
    EXPECT_TRUE(ui_.HasLine("执行中发生错误："));
    // The first document was published before the error: its address is still reported.
    ASSERT_EQ(Service().Reports().size(), 1u);
    EXPECT_EQ(Service().Reports()[0].url, services_.BaseUrl() + "/target/capt/t/1");
    EXPECT_FALSE(ui_.HasLine("c4ptch4"));
}

TEST_F(PosterPoolTest, CancelStopsTheHandOutAndTheRunningSites) {
    Service().SetTargetDelayMs(5);
    poster::TPosterService service(Service().BaseUrl(), "sess-7");
    int started = 0;
    {
        TPostPool pool(ui_, service, accounts_, poster::TUserInfo(), settings_);
        ui_.onLine = [&](const std::string& line) {
            if (line.find("处理站点[") == std::string::npos) return;
            if (++started == 12) pool.Cancel();
        };
        pool.InitThreadPool();
        ui_.Invoke([&] { pool.StartPosting(documents_, Pack(1000, 40)); });
        pool.Wait();
        EXPECT_FALSE(pool.Posting());
    }
    EXPECT_GE(started, 12);
    EXPECT_LE(started, 12 + 10);  // only what was handed out before the cancel
    int posted = 0, sitesPosted = 0;
    for (int id = 1000; id < 1040; ++id) {
        const std::string site = "s" + std::to_string(id);
        const size_t n = Service().Posts(site).size();
        posted += static_cast<int>(n);
        sitesPosted += n > 0;
        // A running site was stopped where it was, or had finished before the cancel.
        if (n > 0 && n < 3) {
            EXPECT_TRUE(ui_.HasLine(site + " 执行中发生错误：发布已取消")) << site;
        }
    }
    EXPECT_LE(sitesPosted, started);
    // What was published is reported, but for a post whose reply the cancel cut off.
    EXPECT_LE(Service().Reports().size(), static_cast<size_t>(posted));
    EXPECT_GE(Service().Reports().size() + 10, static_cast<size_t>(posted)) << "one post in flight per worker";
    EXPECT_EQ(ui_.finished, 1);
}

}  // namespace

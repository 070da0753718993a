// Hostile site scripts: each ends its site run on a limit, cleanly and soon; a cancelled posting
// stops the sites that are running.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "outside/services/poster_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"
#include "poster/post_pool.h"
#include "poster/testing/hostile_scripts.h"
#include "poster/testing/site_fixture.h"
#include "poster/testing/sync_ui.h"

namespace {

using poster::SiteAbort;
using poster::TPosterSite;
using poster::testing::HostileScripts;
using poster::testing::SiteOnScript;

TEST(PosterHostileScript, EachFailsTheSiteOnItsLimit) {
    // Requests go to a port where nothing listens: refused at once.
    for (const auto& h : HostileScripts("http://127.0.0.1:9")) {
        SCOPED_TRACE(h.name);
        SiteOnScript run(h.script);
        run.site->Documents().Add(1, "t", "b");
        try {
            run.site->RunSection("post");
            ADD_FAILURE() << "the run went on";
        } catch (const SiteAbort& e) {
            EXPECT_FALSE(e.Cancelled());
            EXPECT_NE(std::string(e.what()).find("站点脚本超出限制："), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(h.limit), std::string::npos) << e.what();
        }
        EXPECT_LE(std::accumulate(run.sleeps.begin(), run.sleeps.end(), 0), TPosterSite::kSleepBudget);
    }
}

TEST(PosterHostileScript, RealScriptsStayWellInsideTheLimits) {
    // A long body with spaces and breaks, posted for several documents, with the template
    // functions scripts use.
    SiteOnScript run(
        "<?xml version=\"1.0\"?>\n<s url=\"http://127.0.0.1:9\" encoding=\"GBK\">"
        "<var><n>$md5{$username$}$</n></var></s>");
    std::string body;
    while (body.size() < (32u << 10)) body += "<p>第一段 some words</p>\r\n<p>and more.</p>";
    for (int id = 1; id <= 10; ++id) run.site->Documents().Add(id, "标题", body);
    for (int i = 0; i < 10; ++i) {
        run.site->SetDocumentIndex(i);
        const std::string out = run.site->ExpandVariables(
            "title=$title$\nbody=$body$\nsign=$lcase{$var{n}$}$ $ucase{x}$ $random{a,b}$ $sleep{1}$", true);
        EXPECT_GT(out.size(), body.size() / 2);
    }
    EXPECT_EQ(run.sleeps.size(), 10u);  // one second each, 10 of the 60
}

// A target whose page never answers until the test lets it go.
class StallingTarget {
public:
    StallingTarget() {
        server_.Post("/stall", [this](const httplib::Request&, httplib::Response& res) {
            ++arrived;
            std::unique_lock<std::mutex> g(lock_);
            released_.wait_for(g, std::chrono::seconds(60), [this] { return release_; });
            res.set_content("late", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~StallingTarget() {
        {
            std::lock_guard<std::mutex> g(lock_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> arrived{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable released_;
    bool release_ = false;
};

class PosterCancel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        services::PosterService::User user;
        user.id = 7;
        Service().AddSession("sess-7", user);
        documents_.Add(101, "一", "正文一");
        accounts_.Load(poster::TPosterAccounts::FilePath(folder_.Path() + "/", 7));
    }
    services::PosterService& Service() { return services_.server().Poster(); }

    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder folder_;
    poster::TPosterAccounts accounts_{folder_.Path() + "/poster.key"};
    poster::TPosterDocuments documents_;
    poster::testing::SyncUi ui_;
};

TEST_F(PosterCancel, StopsTheRunningSitesInTheirSleepsAndRequests) {
    StallingTarget stalling;
    // Site 91 sleeps (a real, long wait), site 92 waits for a reply that does not come.
    Service().SetScript(91, poster::testing::ScriptAround("{base}/target/s91", std::string(),
                                                          "a=$sleep{20}$$sleep{20}$$sleep{20}$"));
    Service().SetScript(92, "<?xml version=\"1.0\"?>\n<s92 url=\"" + stalling.Base() +
                                "\" encoding=\"GBK\"><register action=\"$url$/stall\"><para>a=1</para>"
                                "<done>late</done></register></s92>");
    poster::TPosterService service(Service().BaseUrl(), "sess-7");
    poster::TPoolSettings settings;
    settings.expert = true;
    poster::TPostPool pool(ui_, service, accounts_, poster::TUserInfo(), settings);
    pool.InitThreadPool();
    std::atomic<bool> sleeping{false};
    ui_.onLine = [&](const std::string& line) {
        if (line.find("s91 *P|register") != std::string::npos && line.back() == 'r') sleeping = true;
    };
    ui_.Invoke([&] { pool.StartPosting(documents_, {{"s91", "91"}, {"s92", "92"}, {"s93", "3"}}); });
    // Both inside their waits (the sleep starts as its section's expansion does).
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return sleeping.load() && stalling.arrived.load() == 1; }, 30000));
    const auto cancelled = std::chrono::steady_clock::now();
    ui_.Invoke([&] { pool.Cancel(); });
    pool.Wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    // Far below the 20 s sleep and the 10 s read time-out either would have taken.
    EXPECT_LT(seconds, 8.0);
    EXPECT_EQ(pool.Running(), 0);
    EXPECT_TRUE(ui_.HasLine("s91 执行中发生错误：发布已取消"));
    EXPECT_TRUE(ui_.HasLine("s92 执行中发生错误：发布已取消"));
    EXPECT_EQ(ui_.finished, 1);
    for (const std::string& r : ui_.results) EXPECT_EQ(r.find("执行中发生错误"), std::string::npos) << r;
}

TEST_F(PosterCancel, AHostileSiteFailsWithItsLineInTheLogAndTheReportAndTheOthersPost) {
    const auto scripts = HostileScripts("{base}/target/h");
    std::vector<poster::TSiteEntry> pack;
    for (size_t i = 0; i < scripts.size(); ++i) {
        Service().SetScript(300 + static_cast<int>(i), scripts[i].script);
        pack.push_back({scripts[i].name, std::to_string(300 + i)});
    }
    pack.push_back({"s5", "5"});
    poster::TPosterService service(Service().BaseUrl(), "sess-7");
    poster::TPoolSettings settings;
    settings.env.sleepSeconds = [](int) {};
    poster::TPostPool pool(ui_, service, accounts_, poster::TUserInfo(), settings);
    pool.InitThreadPool();
    ui_.Invoke([&] { pool.StartPosting(documents_, pack); });
    pool.Wait();
    ASSERT_EQ(ui_.finished, 1);
    EXPECT_EQ(Service().Posts("s5").size(), 1u);
    for (const auto& h : scripts) {
        SCOPED_TRACE(h.name);
        EXPECT_TRUE(ui_.HasLine(h.name + " 执行中发生错误：站点脚本超出限制："));
        int inReport = 0;
        for (const std::string& r : ui_.results)
            inReport += r.rfind(h.name + " 执行中发生错误：站点脚本超出限制：", 0) == 0 && r.find(h.limit) != std::string::npos;
        EXPECT_EQ(inReport, 1);
    }
    EXPECT_EQ(ui_.results.size(), scripts.size() + 1) << "one line for each hostile site, the address of s5";
    EXPECT_EQ(Service().Reports().size(), 1u) << "a failure's line is no address to report";
}

}  // namespace

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/services/mail_service.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/im_sign_in_guard.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/virtual_clock_fixture.h"

namespace {

using services::testing::ScopedServices;

std::string Delivery(const std::string& query) { return std::string(services::kMailDeliveryPath) + "?" + query; }

// The delivery service checks the account, answers the pool's body form "result" and its query
// form "success", then "addr_exist" for an address it has; the log never shows the password.
TEST(MailDelivery, AccountPoolFormsAndTheMaskedLog) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::AddMailUser(services.server(), 7, "u", "p&w", "d", "a");
    httplib::Client http(services.BaseUrl());
    auto refused = http.Get(Delivery("do=pool-cate-add&username=u&password=wrong&name=x&description=x"));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->body.find("<status>auth_failed</status>"), std::string::npos);

    auto cate = http.Get(Delivery("do=pool-cate-add&username=u&password=p%26w&name=x&description=x"));
    ASSERT_TRUE(cate);
    const size_t at = cate->body.find("<data>");
    ASSERT_NE(at, std::string::npos) << cate->body;
    const int cateId = std::atoi(cate->body.c_str() + at + 6);
    EXPECT_GT(cateId, 700000) << "far from the IM class ids";
    const std::string id = std::to_string(cateId);

    auto body = http.Post(Delivery("do=pool-addr-add&username=u&password=p%26w&cate_id=" + id),
                          "pool_addr=a%40x.test%3Ba+b%3B%0D%0Ac%40x.test%3Bc%26d%3B%0D%0A",
                          "application/x-www-form-urlencoded");
    ASSERT_TRUE(body);
    EXPECT_NE(body->body.find("<status>result</status>"), std::string::npos) << body->body;
    // The same upload again (a retry after an answer that was lost) adds nobody twice.
    auto repeated = http.Post(Delivery("do=pool-addr-add&username=u&password=p%26w&cate_id=" + id),
                              "pool_addr=a%40x.test%3Ba+b%3B%0D%0Ac%40x.test%3Bc%26d%3B%0D%0A",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(repeated);
    EXPECT_NE(repeated->body.find("<status>result</status>"), std::string::npos) << repeated->body;
    auto one = http.Get(Delivery("do=pool-addr-add&username=u&password=p%26w&cate_id=" + id +
                                 "&address=e%40x.test&fullname=e&return_id=1"));
    ASSERT_TRUE(one);
    EXPECT_NE(one->body.find("<status>success</status>"), std::string::npos) << one->body;
    auto again = http.Get(Delivery("do=pool-addr-add&username=u&password=p%26w&cate_id=" + id +
                                   "&address=e%40x.test&fullname=e&return_id=1"));
    ASSERT_TRUE(again);
    EXPECT_NE(again->body.find("<status>addr_exist</status>"), std::string::npos) << again->body;
    EXPECT_EQ(services::PoolAddresses(services.server(), cateId),
              (std::vector<std::string>{"a@x.test;a b", "c@x.test;c&d", "e@x.test;e"}));

    for (const services::RecordedRequest& r : services.server().Controls().Requests(services::kMailDeliveryPath)) {
        EXPECT_EQ(r.query.find("p%26w"), std::string::npos) << r.query;
        EXPECT_EQ(r.query.find("wrong"), std::string::npos) << r.query;
        EXPECT_EQ(r.Param("password"), "***");
    }
}

// Guessing an account's password earns it growing waits on the services' clock, and inside one
// its logins are checked one at a time: a stranger's guesses are refused, the owner's right
// password still gets in, also when sent while a guess holds the account's turn; other accounts
// sign in as usual.
TEST(MailDelivery, FailedLoginsMakeTheAccountWaitWithoutKeepingTheOwnerOut) {
    platform::testing::ScopedVirtualClock clock;
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::AddMailUser(services.server(), 7, "u", "right", "d", "a");
    services::AddMailUser(services.server(), 8, "v", "other", "d", "b");
    const auto accepted = [&](const std::string& user, const std::string& password) {
        httplib::Client http(services.BaseUrl());
        auto r = http.Get(Delivery("do=pool-cate-add&name=x&description=x&username=" + user + "&password=" + password));
        EXPECT_TRUE(r);
        return r && r->body.find("auth_failed") == std::string::npos;
    };
    const int free = services::SignInPolicy().accountFreeFailures;
    for (int i = 0; i < free; ++i) EXPECT_FALSE(accepted("u", "guess" + std::to_string(i)));
    EXPECT_TRUE(accepted("u", "right")) << "the owner, inside the wait";
    EXPECT_TRUE(accepted("v", "other")) << "another account is not held back";
    for (int round = 0; round < 3; ++round) {
        auto guess = std::async(std::launch::async, [&] { return accepted("u", "guess"); });
        EXPECT_TRUE(accepted("u", "right")) << "the owner, while a guess is checked";
        EXPECT_FALSE(guess.get());
    }
    clock.Advance(services::SignInPolicy().maxDelayMs);
    EXPECT_FALSE(accepted("u", "wrong"));
    EXPECT_TRUE(accepted("u", "right"));
}

// Wrong guesses inside an account's wait, each answered only after a long pause, more of them
// than the host has workers: meanwhile another account's login, the owner's right password and
// any other request of the host are answered, since a guess's pause holds neither the state,
// nor the account's turn, nor a worker.
TEST(MailDelivery, GuessesInTheirPauseHoldNobodyElseUp) {
    platform::testing::ScopedVirtualClock clock;  // the account stays in its wait
    services::ServerOptions options = services::testing::TestOptions();
    options.http.workers = 2;  // fewer than the guesses pausing at once
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    services::AddMailUser(services.server(), 7, "u", "right", "d", "a");
    services::AddMailUser(services.server(), 8, "v", "other", "d", "b");
    services::SignInPolicy policy;
    policy.accountFreeFailures = 1;
    policy.firstDelayMs = policy.maxDelayMs = policy.holdMs = 60000;
    services::SetMailDeliveryPolicy(services.server(), policy);
    const auto accepted = [&](const std::string& user, const std::string& password) {
        httplib::Client http(services.BaseUrl());
        http.set_read_timeout(20, 0);  // well under a guess's pause
        auto r = http.Get(Delivery("do=pool-cate-add&name=x&description=x&username=" + user + "&password=" + password));
        return r && r->status == 200 && r->body.find("auth_failed") == std::string::npos;
    };
    EXPECT_FALSE(accepted("u", "guess"));
    const auto asked = [&] { return services.server().Controls().Requests(services::kMailDeliveryPath).size(); };
    const size_t before = asked();
    std::vector<std::unique_ptr<httplib::Client>> guessers;
    std::vector<std::future<void>> guesses;
    for (int i = 0; i < 8; ++i) {
        guessers.push_back(std::make_unique<httplib::Client>(services.BaseUrl()));
        httplib::Client* guesser = guessers.back().get();
        guesser->set_read_timeout(120, 0);  // waits out its pause, unless stopped
        guesses.push_back(std::async(std::launch::async, [guesser] {
            guesser->Get(Delivery("do=pool-cate-add&name=x&description=x&username=u&password=guess"));
        }));
    }
    ASSERT_TRUE(services::testing::WaitUntil([&] { return asked() == before + 8; }));
    EXPECT_TRUE(accepted("v", "other")) << "another account";
    EXPECT_TRUE(accepted("u", "right")) << "the owner";
    httplib::Client other(services.BaseUrl());
    other.set_read_timeout(20, 0);
    auto page = other.Get("/upload/00000000000000000000000000000000.txt");
    ASSERT_TRUE(page) << "another route";
    EXPECT_EQ(page->status, 404);
    for (auto& guess : guesses) EXPECT_EQ(guess.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    for (auto& guesser : guessers) guesser->stop();  // their pauses end with their connections
    for (auto& guess : guesses) guess.get();
}

// Without test controls the mail controls do not exist and scripts reach no route.
TEST(MailDelivery, ControlsOnlyWithTestControls) {
    services::Server server(services::testing::TestOptions());
    ASSERT_TRUE(server.Start());
    EXPECT_FALSE(server.Controls().Installed());
    httplib::Client http(server.BaseUrl());
    auto advance = http.Post("/_test/mail/advance");
    ASSERT_TRUE(advance);
    EXPECT_EQ(advance->status, 404);
    server.Controls().Script(services::kMailDeliveryPath, services::ScriptedReply::Of(500, "scripted"));
    auto tpl = http.Post(Delivery("do=add-tpl&username=x&password=y"), "name=a", "application/x-www-form-urlencoded");
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->status, 200);
    EXPECT_NE(tpl->body.find("auth_failed"), std::string::npos);
}

// A friend group's pages are slices of one list ordered by registration, kept between the pages
// of a synchronisation; an address added meanwhile shows on the next page asked for.
TEST(MailProduct, AddressPagesFollowTheGroupAsItChanges) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::testing::FrameClient im(services.server().ImPort());
    const std::string session = im.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_FALSE(session.empty());
    services::AddClassAddress(services.server(), 96, "b@x.test", "b", 20);
    services::AddClassAddress(services.server(), 96, "a@x.test", "a", 10);
    httplib::Client http(services.BaseUrl());
    auto page = [&](int first, int count) {
        auto r = http.Get("/request_email_addr.php?sid=" + session + "&vid=96&mdt=0&b=" + std::to_string(first) +
                          "&c=" + std::to_string(count));
        return r ? r->body : std::string();
    };
    EXPECT_EQ(page(0, 1), "<lmr><maxregdt>20</maxregdt><email><info addr=\"a@x.test\" name=\"a\"/></email>"
                          "<number>1</number></lmr>");
    services::AddClassAddress(services.server(), 96, "c@x.test", "c", 30);
    EXPECT_EQ(page(1, 10), "<lmr><maxregdt>30</maxregdt><email><info addr=\"b@x.test\" name=\"b\"/>"
                           "<info addr=\"c@x.test\" name=\"c\"/></email><number>2</number></lmr>");
    EXPECT_EQ(page(3, 10), "<lmr><maxregdt>30</maxregdt><email/><number>0</number></lmr>");
    // Offsets and counts whose sum leaves the numbers' range (or that do themselves) give the
    // page they name, under UndefinedBehaviorSanitizer too.
    auto raw = [&](const std::string& first, const std::string& count) {
        auto r = http.Get("/request_email_addr.php?sid=" + session + "&vid=96&mdt=0&b=" + first + "&c=" + count);
        return r ? r->body : std::string();
    };
    EXPECT_EQ(raw("2", "9223372036854775807"), "<lmr><maxregdt>30</maxregdt><email><info addr=\"c@x.test\" "
                                               "name=\"c\"/></email><number>1</number></lmr>");
    EXPECT_EQ(raw("9223372036854775807", "9223372036854775807"),
              "<lmr><maxregdt>30</maxregdt><email/><number>0</number></lmr>");
    EXPECT_EQ(raw("1", "99999999999999999999999"), "<lmr><maxregdt>30</maxregdt><email><info addr=\"b@x.test\" "
                                                  "name=\"b\"/><info addr=\"c@x.test\" name=\"c\"/></email>"
                                                  "<number>2</number></lmr>");
}

// A state file from the time the mail service kept its own session table: the delivery account
// moves to its IM user, whom only the session of a real sign-in reaches; the made-up session id
// reaches nobody, and no demo data is added to a file that is not new.
TEST(MailProduct, AnOldSessionTableMovesToTheImUsers) {
    platform::testing::ScopedTempFolder folder;
    const std::string file = folder.Path() + "/state.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE mail_users(sid TEXT PRIMARY KEY, uid INTEGER, mailuser TEXT, mailpwd "
                               "TEXT, domain TEXT, addr TEXT);"
                               "INSERT INTO mail_users VALUES('demo-10001', 10001, 'kept-mail', 'pw', 'd', 'a');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    services::ServerOptions options = services::testing::TestOptions();
    options.stateDb = file;
    ScopedServices services(options);
    ASSERT_TRUE(services.Started());
    services::testing::FrameClient im(services.server().ImPort());
    const std::string session = im.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_FALSE(session.empty());
    httplib::Client http(services.BaseUrl());
    auto info = http.Get("/request_email_userinfo.php?sid=" + session);
    ASSERT_TRUE(info);
    EXPECT_NE(info->body.find("<mailusername>kept-mail</mailusername>"), std::string::npos) << info->body;
    auto old = http.Get("/request_email_userinfo.php?sid=demo-10001");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->body, "-1");
    auto mails = http.Get("/request_email_msgcount.php?sid=" + session);
    ASSERT_TRUE(mails);
    EXPECT_EQ(mails->body, "0;0") << "no demo mails in a file that is not new";
}

// The delivery service numbers a task's send status as the client's texts read it: waiting 0,
// sending 2, done 3; each step of AdvanceMailTasks moves one on and done stays done. The
// product's task list reports the same numbers.
TEST(MailDelivery, TaskStatesReadAsTheClientNumbersThem) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::AddMailUser(services.server(), 7, "u", "p", "d", "a");
    httplib::Client http(services.BaseUrl());
    // The demo's sent box shows every state with these numbers.
    services::testing::FrameClient im(services.server().ImPort());
    const std::string session = im.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_FALSE(session.empty());
    auto list = http.Get("/request_email_tasklist.php?sid=" + session + "&b=0&c=6");
    ASSERT_TRUE(list);
    for (const char* shown : {"send_status=\"0\"", "send_status=\"2\"", "send_status=\"3\""})
        EXPECT_NE(list->body.find(shown), std::string::npos) << shown << " in " << list->body;
    EXPECT_EQ(list->body.find("send_status=\"1\""), std::string::npos) << list->body;

    auto added = http.Get(Delivery("do=add-task&username=u&password=p&tpl_id=1&cate_id=1&time=now"));
    ASSERT_TRUE(added);
    const size_t at = added->body.find("<id>");
    ASSERT_NE(at, std::string::npos) << added->body;
    const std::string id = std::to_string(std::atoi(added->body.c_str() + at + 4));
    auto status = [&] {
        auto r = http.Get(Delivery("do=task-list&username=u&password=p&id=" + id));
        return r ? r->body : std::string();
    };
    for (const char* expected : {"0", "2", "3", "3"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(status().find("<send_status>" + std::string(expected) + "</send_status>"), std::string::npos)
            << status();
        services::AdvanceMailTasks(services.server());
    }
}

// A state file of the time tasks were numbered 0, 1, 2 keeps what each task meant: sending
// becomes 2, done becomes 3, once.
TEST(MailDelivery, AnOldStateFileKeepsEachTaskState) {
    platform::testing::ScopedTempFolder folder;
    const std::string file = folder.Path() + "/state.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE mail_accounts(uid INTEGER PRIMARY KEY, mailuser TEXT, mailpwd TEXT, "
                               "domain TEXT, addr TEXT);"
                               "INSERT INTO mail_accounts VALUES(7, 'u', 'p', 'd', 'a');"
                               "CREATE TABLE delivery_tasks(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, "
                               "tpl_id INTEGER, cate_id INTEGER, domain TEXT, sender TEXT, fullname TEXT, send_time "
                               "TEXT, status INTEGER, created INTEGER, ended INTEGER DEFAULT 0, send_count INTEGER "
                               "DEFAULT 0, real_send INTEGER DEFAULT 0, error_send INTEGER DEFAULT 0, click_unique "
                               "INTEGER DEFAULT 0, open_unique INTEGER DEFAULT 0);"
                               "INSERT INTO delivery_tasks(id, account, status) VALUES(1, 'u', 0), (2, 'u', 1), "
                               "(3, 'u', 2);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        services::ServerOptions options = services::testing::TestOptions();
        options.stateDb = file;
        ScopedServices services(options);
        ASSERT_TRUE(services.Started());
        httplib::Client http(services.BaseUrl());
        for (const auto& [id, expected] : {std::pair{"1", "0"}, std::pair{"2", "2"}, std::pair{"3", "3"}}) {
            auto r = http.Get(Delivery(std::string("do=task-list&username=u&password=p&id=") + id));
            ASSERT_TRUE(r);
            EXPECT_NE(r->body.find("<send_status>" + std::string(expected) + "</send_status>"), std::string::npos)
                << "task " << id << ": " << r->body;
        }
    }
}

// A save the store refuses, of the mail or of its key, is answered 0 and leaves nothing behind:
// not the row another account stored last, nor a mail without its key. The same save asked again
// under its key, once the store takes it, stores the mail once.
TEST(MailProduct, ASaveTheStoreRefusesIsAnswered0AndStoredOnceAskedAgain) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::testing::FrameClient zhangwei(services.server().ImPort()), lina(services.server().ImPort());
    const std::string mine = zhangwei.SignIn("zhangwei", "demo1234").Text("session");
    const std::string other = lina.SignIn("lina", "demo1234").Text("session");
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(other.empty());
    httplib::Client http(services.BaseUrl());
    const auto save = [&](const std::string& sid, const std::string& key) {
        auto r = http.Post("/lmr_email_ctx.php?sid=" + sid + "&func=save&key=" + key,
                           "body=%3Clmr%3E%3Ctitle%3Et%3C%2Ftitle%3E%3Ccontent%3Ec%3C%2Fcontent%3E%3C%2Flmr%3E",
                           "application/x-www-form-urlencoded");
        return r ? r->body : std::string("no answer");
    };
    const auto exec = [&](const std::string& sql) {
        std::lock_guard<std::mutex> g(services.server().StateMutex());
        return sqlite3_exec(services.server().State(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    const auto drafts = [&](const std::string& sid) {
        auto r = http.Get("/request_email_msgcount.php?sid=" + sid);
        return r ? r->body : std::string("no answer");
    };
    for (const char* table : {"mail_msgs", "mail_save_keys"}) {
        SCOPED_TRACE(table);
        const std::string key = std::string("k-") + table;
        const std::string others = save(other, key);
        ASSERT_NE(others, "0");
        const std::string before = drafts(mine);
        ASSERT_TRUE(exec(std::string("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ") + table +
                         " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        EXPECT_EQ(save(mine, key), "0");
        EXPECT_EQ(drafts(mine), before) << "nothing stored";
        ASSERT_TRUE(exec("DROP TRIGGER refuse"));
        const std::string stored = save(mine, key);
        EXPECT_NE(stored, "0");
        EXPECT_NE(stored.substr(0, stored.find(';')), others.substr(0, others.find(';'))) << "not the other's row";
        EXPECT_EQ(save(mine, key), stored) << "the retry finds the same mail";
        const size_t split = before.find(';') + 1;
        EXPECT_EQ(drafts(mine), before.substr(0, split) + std::to_string(std::stoi(before.substr(split)) + 1))
            << "stored once";
    }
}

}  // namespace

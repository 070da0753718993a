#include <gtest/gtest.h>

#include <string>

#include "outside/services/mail_service.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"

namespace {

using services::testing::ScopedServices;

std::string Delivery(const std::string& query) { return std::string(services::kMailDeliveryPath) + "?" + query; }

// The delivery service checks the account, answers the pool's body form "result" and its query
// form "success", then "addr_exist" for an address it has; the log never shows the password.
TEST(MailDelivery, AccountPoolFormsAndTheMaskedLog) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::AddMailUser(services.server(), "s", 7, "u", "p&w", "d", "a");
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

// Without test controls the mail controls do not exist and scripts reach no route.
TEST(MailDelivery, ControlsOnlyWithTestControls) {
    services::Server server;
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

}  // namespace

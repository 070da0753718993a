// The reviewer of published products: a report is reviewed after the delay, the publisher's
// signed-in connection hears the verdict, and a refusal is the product's status.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "outside/improto/catalogue.h"
#include "outside/services/im_server.h"
#include "outside/services/product_review.h"
#include "outside/services/product_service.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"

namespace {

using services::ProductPath;
using services::testing::FrameClient;

// Takes two products through save, report, verdict and status over one signed-in connection, the
// first passed and the second refused.
TEST(ProductReviewTest, TheVerdictReachesThePublisherAndARefusalIsTheStatus) {
    services::testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::Server& server = services.server();
    server.Im().AddAccount("reviewed", "secret-pass");
    // Must outlive both rounds: the verdicts arrive on this connection, and every web request
    // below carries the session id of its sign-in.
    FrameClient publisher(server.ImPort());
    const std::string sid = publisher.SignIn("reviewed", "secret-pass").Text("session");
    ASSERT_FALSE(sid.empty());
    server.Reviewer().SetDelayMs(0);

    httplib::Client web("127.0.0.1", server.HttpPort());
    // An empty body makes the request a GET. A request that fails gives an empty string, which
    // atoi turns into 0, so the check on mid stops the test.
    auto ask = [&](const char* key, const std::string& query, const std::string& body) {
        const std::string target = ProductPath(key) + "?sid=" + sid + query;
        auto r = body.empty() ? web.Get(target.c_str())
                              : web.Post(target.c_str(), body, "application/x-www-form-urlencoded");
        return r ? r->body : std::string();
    };
    for (const bool pass : {true, false}) {
        // Set before the report is sent, because with a delay of 0 the review may follow at once.
        server.Reviewer().SetVerdict(pass);
        // With mid=0 the save answers a new number, so each round has its own product.
        const std::string mid = ask("url_post_marketing_save_v6", "", "mid=0&clsid=3&content=c");
        ASSERT_GT(std::atoi(mid.c_str()), 0);
        ASSERT_EQ(ask("url_post_marketing_result_v6", "&module=1",
                      "content=<lmr><msg mid=\"" + mid + "\" title=\"t\" suc=\"1\" sucrate=\"100\"/></lmr>"),
                  "1");
        const improto::Message verdict = publisher.Next(improto::kAudit);
        ASSERT_EQ(verdict.Type(), improto::kAudit);
        // Ties the message to this round's product, so a verdict left from the other round would
        // not match.
        EXPECT_EQ(std::to_string(verdict.Int("product")), mid);
        EXPECT_EQ(verdict.Int("passed"), pass ? 1 : 0);
        // Asked once the verdict has arrived, so the status is no longer that of a waiting
        // product: 2 when passed, 3 when refused.
        EXPECT_EQ(ask("url_request_marketing_status", "&mid=" + mid, ""), pass ? "2" : "3");
    }
}

}  // namespace

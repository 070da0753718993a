// The information-id request against the local services with scripted answers.
#include <gtest/gtest.h>

#include "outside/services/product_service.h"
#include "promodesk/pages/info_id.h"
#include "promodesk/pages/testing/page_fixture.h"

namespace promodesk {
namespace {

// Runs TInfoIdRequest against a scripted address and checks the id and time its callback receives
// and whether Running() holds. A test scripts the reply, starts the request and then pumps
// messages until the callback has changed a local variable.
class InfoIdTest : public testing::PageFixture {};

TEST_F(InfoIdTest, AnswersOfTheService) {
    const std::string path = services::ProductPath("url_request_marketing_id");
    // Taken before the requests start, so a time stamped on arrival can't lie below it.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // A bare "12" gives id 12 with the arrival time, "12;1700000000" brings its own time. An id of
    // 0, unreadable text and status 500 still reach the callback, as id 0 and time 0.
    const struct {
        int status;
        const char* body;
        int id;
        int64_t time;  // -1: the time of the answer
    } cases[] = {{200, "12", 12, -1}, {200, "12;1700000000", 12, 1700000000}, {200, "70000", 70000, -1},
                 {200, "0", 0, 0},    {200, "x", 0, 0},                     {500, "12", 0, 0}};
    for (const auto& c : cases) {
        env.Controls().Script(path, services::ScriptedReply::Of(c.status, c.body), 6);
        TInfoIdRequest request(1);
        int calls = 0, id = -1;
        int64_t time = -1;
        request.Start([&](int i, int64_t t) { ++calls, id = i, time = t; });
        EXPECT_NE(request.LastUrl().find("?sid="), std::string::npos);
        EXPECT_NE(request.LastUrl().find("&module=1"), std::string::npos);
        ASSERT_TRUE(PumpUntil([&] { return calls > 0; })) << c.body;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(id, c.id) << c.body;
        if (c.time == -1)
            EXPECT_GE(time, now) << c.body;
        else
            EXPECT_EQ(time, c.time) << c.body;
        EXPECT_FALSE(request.Running());
        env.Controls().Clear(path);
    }
}

TEST_F(InfoIdTest, AnotherDownloadersCompletionIsNotItsBusiness) {
    const std::string path = services::ProductPath("url_request_marketing_id");
    env.Controls().Script(path, services::ScriptedReply::Of(200, "33"), 1);
    TInfoIdRequest request(0);
    int id = -1;
    request.Start([&](int i, int64_t) { id = i; });
    corekit::THttpDownload other;
    // The sender is compared, not just the message: a completion from another download returns 0
    // and leaves the request running.
    EXPECT_EQ(request.OnMessage(TMSG_HTTP_COMPLETE, 1, reinterpret_cast<LPARAM>(&other),
                                static_cast<corekit::TObject*>(&other)),
              0);
    EXPECT_TRUE(request.Running());
    EXPECT_EQ(id, -1);
    ASSERT_TRUE(PumpUntil([&] { return id != -1; }));
    EXPECT_EQ(id, 33);
}

}  // namespace
}  // namespace promodesk

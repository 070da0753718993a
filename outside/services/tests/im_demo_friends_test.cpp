// The services program's demo circle: made once, every friend with a business, some without e-mail.
#include <gtest/gtest.h>

#include "outside/services/im_demo_friends.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"

namespace services {
namespace {

TEST(DemoFriendCircle, TheDemoAccountGetsItsCircleOnceEachWithItsBusiness) {
    testing::ScopedServices services;
    ImStore& store = services.server().Im().Store();
    const size_t plain = store.FriendIds(10001).size();
    AddDemoFriendCircle(store);
    const size_t circle = store.FriendIds(10001).size();
    EXPECT_EQ(circle, plain + 36);
    AddDemoFriendCircle(store);  // a state database that has it stays as it is
    EXPECT_EQ(store.FriendIds(10001).size(), circle);
    // Each names its business, as every row's first line shows it; some leave the e-mail out.
    int noCompany = 0, noEmail = 0;
    for (const auto& user : store.Friends(10001)) {
        noCompany += user.company.empty();
        noEmail += user.email.empty();
    }
    EXPECT_EQ(noCompany, 0);
    EXPECT_GT(noEmail, 0);
}

}  // namespace
}  // namespace services

// Whether a notification posted now reaches anyone: what senders of owned heap copies ask before
// they make one.
#include <gtest/gtest.h>

#include "corekit/observer_query.h"
#include "corekit/testing/runtime_fixture.h"

namespace {

using corekit::HasObservers;
using corekit::TObject;

TEST(ObserverQueryTest, TrueExactlyWhileANotificationWouldBeDelivered) {
    TObject sender, observer;
    // Before start-up an advise never takes effect, so nothing would be delivered.
    sender.Advise(&observer);
    EXPECT_FALSE(HasObservers(&sender));
    sender.Unadvise(&observer);

    corekit::testing::ScopedRuntime runtime;
    EXPECT_FALSE(HasObservers(&sender));
    EXPECT_FALSE(HasObservers(nullptr));
    sender.Advise(&observer);
    EXPECT_TRUE(HasObservers(&sender)) << "pending: its activation is queued before any later post";
    runtime.Pump();
    EXPECT_TRUE(HasObservers(&sender));
    EXPECT_FALSE(HasObservers(&observer)) << "observing is not being observed";
    sender.Unadvise(&observer);
    EXPECT_FALSE(HasObservers(&sender));
    {
        TObject gone;
        sender.Advise(&gone);
        EXPECT_TRUE(HasObservers(&sender));
    }
    EXPECT_FALSE(HasObservers(&sender)) << "a deleted observer leaves";
}

}  // namespace

// The umbrella header compiles on its own with every family in it (names must not collide).
#include "platform/base/base.h"

#include <gtest/gtest.h>

TEST(Umbrella, FamiliesWorkTogether) {
    CString name;
    name.Format("%s-%d", "LMR", 1);
    EXPECT_EQ(name, "LMR-1");
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.PtInRect(CPoint(9, 9)));
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

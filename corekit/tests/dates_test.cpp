/*
 * Checks the conversions between a time and its text in local time, and TGetDate, which writes the
 * current time as such a text. ScopedTimeZone sets the zone before a test converts, since the same
 * number gives different texts elsewhere. Texts are parsed back where possible, so each direction
 * checks the other.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "corekit/dates.h"
#include "platform/base/ctime.h"
#include "platform/testing/time_zone_fixture.h"

namespace {

using platform::testing::ScopedTimeZone;

TEST(Dates, TextHasNoLeadingZeros) {
    // POSIX zone strings count westward, so CST-8 is eight hours ahead of UTC: 1343610300 is 01:05
    // UTC and 09:05 here.
    ScopedTimeZone zone("CST-8");
    CString out;
    // 2012-07-30 09:05:00 at UTC+8.
    EXPECT_EQ(TCTimeToCString(1343610300, out), 1);
    EXPECT_STREQ(out, "2012-7-30 9:5:0");
    LONGLONG back = 0;
    EXPECT_EQ(TCStringToCTime("2012-7-30 9:5:0", &back), 1);
    EXPECT_EQ(back, 1343610300);
    // scanf's reading: white space before numbers, leading zeros allowed.
    EXPECT_EQ(TCStringToCTime("  2012-07-30   09:05:00", &back), 1);
    EXPECT_EQ(back, 1343610300);
}

TEST(Dates, TimesSurviveTheRoundTripAcrossDaylightSaving) {
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The pair around 1711846800 is one second apart but reads 1:59:59 and 3:0:0 on 2024-3-31. The
    // last value lies beyond 32-bit time. The repeated hour in autumn is left out, as its text
    // stands for two times.
    for (LONGLONG t : {0LL, 1343610300LL, 1711846799LL /* before the spring change */,
                       1711846800LL /* after it */, 1729900000LL, 4102444799LL}) {
        CString text;
        TCTimeToCString(t, text);
        // A start value that is not among the times, since 0 is one of them.
        LONGLONG back = -7;
        EXPECT_EQ(TCStringToCTime(text, &back), 1) << text.GetString();
        EXPECT_EQ(back, t) << text.GetString();
    }
}

TEST(Dates, TextsWithoutARepresentableTimeFailWithTheOutputUntouched) {
    ScopedTimeZone zone("UTC0");
    // Missing parts, wrong separators, a year too large for an int, and fields at the limits of
    // int where plain date arithmetic would overflow.
    for (const char* text : {"", "abc", "2012-7-30", "2012/7/30 9:5:0", "2012-7-30 9-5-0",
                             "99999999999-1-1 0:0:0", "-2147483648-1-1 0:0:0",
                             "2147483647-2147483647-2147483647 2147483647:2147483647:2147483647"}) {
        LONGLONG out = 12345;
        EXPECT_EQ(TCStringToCTime(text, &out), 0) << text;
        EXPECT_EQ(out, 12345) << text;
    }
    EXPECT_EQ(TCStringToCTime("2012-7-30 9:5:0", nullptr), 0);
    // Fields out of range roll over as the framework's time class does.
    LONGLONG out = 0;
    // Month 13 of 2012 becomes January 2013.
    EXPECT_EQ(TCStringToCTime("2012-13-1 0:0:0", &out), 1);
    CString text;
    TCTimeToCString(out, text);
    EXPECT_STREQ(text, "2013-1-1 0:0:0");
}

TEST(Dates, TimesThatCannotBeBrokenDownGiveTheMarkerText) {
    CString out;
    // The year of this time does not fit an int; the call still returns 1 and the text marks the
    // failure.
    EXPECT_EQ(TCTimeToCString(LLONG_MAX, out), 1);
    EXPECT_STREQ(out, "0-0-0 -1:-1:-1");
}

TEST(Dates, TodayFitsOnlyWithItsNul) {
    ScopedTimeZone zone("UTC0");
    // The library's own clock: time() is coarser and can still show the previous second.
    const time_t before = CTime::GetCurrentTime().GetTime();
    char buffer[128];
    ASSERT_EQ(TGetDate(buffer, sizeof(buffer)), 1);
    const time_t after = CTime::GetCurrentTime().GetTime();
    EXPECT_TRUE(std::regex_match(buffer, std::regex("[1-9][0-9]*-[1-9][0-9]?-[1-9][0-9]? [0-9]+:[0-9]+:[0-9]+")))
        << buffer;
    LONGLONG parsed = 0;
    ASSERT_EQ(TCStringToCTime(buffer, &parsed), 1);
    EXPECT_GE(parsed, before);
    EXPECT_LE(parsed, after);

    // The shortest text, "2012-1-1 0:0:0", needs 15 bytes.
    char small[128];
    std::memset(small, 'x', sizeof(small));
    // Fourteen characters leave no room for the NUL, so this fails on whatever day the test runs.
    EXPECT_EQ(TGetDate(small, 14), 0);
    EXPECT_EQ(TGetDate(small, 0), 0);
    EXPECT_EQ(TGetDate(small, -1), 0);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(TGetDate(nullptr, 128), 0);
}

}  // namespace

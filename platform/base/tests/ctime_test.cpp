/*
 * Checks the Win32-style time calls and the CTime and CTimeSpan classes against fixed tick counts
 * and time_t values. The small helpers turn field values and 64-bit tick counts into SYSTEMTIME
 * and FILETIME and back, so expected results can be written as plain integers. Most tests walk a
 * table of cases and, where an inverse exists, convert the result back and compare it with the
 * input. Local time depends on process-wide zone settings, so a test that needs it declares a
 * ScopedTimeZone first, before any CTime is built from fields, including those inside its case
 * table.
 */
#include "platform/base/ctime.h"
#include "platform/testing/time_zone_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using platform::testing::ScopedTimeZone;

// UTC+8 all year; the rule string stands in when tzdata is not installed.
const char* ShanghaiTz() {
    // Both choices have to give the same answers in the tests below: an offset of +8 hours and the
    // abbreviation CST that the %Z case expects. In a POSIX rule the sign is what must be added to
    // local time to reach UTC, so CST-8 lies east of Greenwich.
    return access("/usr/share/zoneinfo/Asia/Shanghai", R_OK) == 0 ? "Asia/Shanghai" : "CST-8";
}
// A zone with summer time, written as a rule so no tzdata is needed.
constexpr const char* kNewYorkTz = "EST5EDT,M3.2.0,M11.1.0";

// The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined.
uint64_t Ticks(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }
// The initialiser is positional, so the low half comes first; the first cast keeps just the lower
// 32 bits.
FILETIME Ft(uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

// Leaves wDayOfWeek at zero, which is Sunday. The conversion tests therefore also show that
// SystemTimeToFileTime accepts a weekday that does not match the date.
SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y, st.wMonth = mo, st.wDay = d, st.wHour = h, st.wMinute = mi, st.wSecond = s, st.wMilliseconds = ms;
    return st;
}

// One tick is 100 ns, so an hour is 3600 s times 10,000,000 ticks.
constexpr uint64_t kTicksPerHour = 36'000'000'000ull;

// The dates sit where calendar arithmetic tends to slip: tick zero at the start of 1601, the end
// of February in 1900 and 2100 (not leap years), 29 February 2000 (a leap year), and the last
// millisecond of 9999. The Unix epoch lies 11644473600 s after 1601, which gives
// 116444736000000000 ticks.
TEST(FileTime, KnownInstantsConvertBothWays) {
    struct Case {
        SYSTEMTIME st;
        // The expected weekday, counted from Sunday as 0, is kept apart from st because St does
        // not fill it in. It is compared after the conversion back.
        WORD dayOfWeek;
        uint64_t ticks;
    } cases[] = {
        {St(1601, 1, 1), 1, 0},
        {St(1900, 2, 28, 23), 3, 94405788000000000},
        {St(1970, 1, 1), 4, 116444736000000000},
        {St(2000, 2, 29, 12, 34, 56, 789), 2, 125963012967890000},
        {St(2012, 7, 30), 1, 129880800000000000},
        {St(2100, 3, 1), 1, 157520160000000000},
        {St(9999, 12, 31, 23, 59, 59, 999), 5, 2650467743999990000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(Ticks(ft), c.ticks);

        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
}

TEST(FileTime, SubMillisecondTicksAreDropped) {
    // A millisecond is 10000 ticks, so 9999 is the largest remainder that must still read as 0 ms;
    // rounding up would give 1.
    const FILETIME ft = Ft(129880800000000000ull + 9999);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wSecond, 0);
    EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(FileTime, RejectsOutOfRangeValues) {
    // Each entry has a single field out of range. 2100-02-29 fails because a century year is a
    // leap year only when divisible by 400, and second 60 fails because leap seconds are not
    // accepted.
    const SYSTEMTIME bad[] = {
        St(1600, 12, 31), St(2012, 0, 1),         St(2012, 13, 1),          St(2012, 1, 0),
        St(2012, 2, 30),  St(2100, 2, 29),        St(2012, 4, 31),          St(2012, 1, 1, 24),
        St(2012, 1, 1, 0, 60), St(2012, 1, 1, 0, 0, 60), St(2012, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay);
        FILETIME ft{};
        // Cleared first, so the error code checked below must have been set by this call and not
        // left by the previous round.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The counterpart of 2100-02-29 above: 2000 is divisible by 400, so this day exists.
    const SYSTEMTIME leapDay = St(2000, 2, 29);
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leapDay, &ft));

    // The smallest count with the top bit set, which would be negative if read as a signed 64-bit
    // number. FileTimeToSystemTime must refuse it.
    const FILETIME topBit = Ft(0x8000000000000000ull);
    SYSTEMTIME st{};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&topBit, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileTime, LocalShiftFollowsTheZoneAndItsSummerTime) {
    struct Case {
        const char* tz;
        uint64_t utc;
        uint64_t local;
    } cases[] = {
        // 2012-07-30 00:00:00.123 UTC is 08:00 in Shanghai.
        {ShanghaiTz(), 129880800001230000, 129880800001230000 + 8 * kTicksPerHour},
        // New York: summer time in July, standard time in January.
        {kNewYorkTz, 129880800000000000, 129880800000000000 - 4 * kTicksPerHour},
        {kNewYorkTz, 129711024000000000, 129711024000000000 - 5 * kTicksPerHour},
        // 2012-03-11 07:30 UTC, just after the switch: local 03:30, and 03:30 read back
        // must not take the standard-time offset of the hour before.
        {kNewYorkTz, 129759246000000000, 129759246000000000 - 4 * kTicksPerHour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.utc);
        // Declared inside the loop so that the zone of this case is in force for both conversions.
        ScopedTimeZone zone(c.tz);
        const FILETIME utc = Ft(c.utc);
        FILETIME local{}, back{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(Ticks(local), c.local);
        // The inverse has to find the offset from a local value. In the 03:30 case, looking up the
        // offset as if 03:30 were UTC lands before the switch at 07:00 UTC and picks -5 hours,
        // giving 08:30 UTC instead of 07:30.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Ticks(back), c.utc);
    }
}

TEST(FileTime, LocalShiftFailsAtTheEdgesOfTheRange) {
    ScopedTimeZone zone(ShanghaiTz());
    const FILETIME start = Ft(0), topBit = Ft(0x8000000000000000ull);
    FILETIME out{};
    EXPECT_FALSE(LocalFileTimeToFileTime(&start, &out));  // would go before 1601
    EXPECT_FALSE(FileTimeToLocalFileTime(&topBit, &out));
    // The same zero count works in this direction, since adding 8 hours moves it forward to 08:00
    // on the first day.
    EXPECT_TRUE(FileTimeToLocalFileTime(&start, &out));
}

TEST(WallClock, SystemAndLocalClocksAgree) {
    ScopedTimeZone zone(ShanghaiTz());
    SYSTEMTIME utcSt{}, localSt{};
    FILETIME now{}, utcFt{}, localFt{};
    // The three clocks are read together before anything is converted or checked, which keeps the
    // gap between them small.
    GetSystemTime(&utcSt);
    GetLocalTime(&localSt);
    GetSystemTimeAsFileTime(&now);
    ASSERT_TRUE(SystemTimeToFileTime(&utcSt, &utcFt));
    ASSERT_TRUE(SystemTimeToFileTime(&localSt, &localFt));

    // Read back to back, so they may differ only by the time between the calls.
    const auto near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) < 20'000'000; };
    // The tolerance is 20,000,000 ticks, or 2 seconds. The lambda subtracts the smaller value from
    // the larger because an unsigned difference would otherwise wrap to a huge number.
    EXPECT_TRUE(near(Ticks(utcFt), Ticks(now)));
    // SystemTimeToFileTime knows nothing of zones and reads the local fields as if they were UTC,
    // so the result is ahead by the full 8 hours.
    EXPECT_TRUE(near(Ticks(localFt), Ticks(utcFt) + 8 * kTicksPerHour));
    // Moves time_t from 1970 to the 1601 origin, then from seconds to ticks. time() drops the
    // fraction of a second, which the tolerance has to absorb as well.
    EXPECT_TRUE(near(Ticks(now), (static_cast<uint64_t>(time(nullptr)) + 11644473600ull) * 10'000'000));
    const time_t current = CTime::GetCurrentTime().GetTime();
    EXPECT_LE(std::abs(static_cast<long long>(current - CTime(now).GetTime())), 2);
}

TEST(CTime, LocalFieldsRoundTrip) {
    ScopedTimeZone zone(ShanghaiTz());
    struct Case {
        int y, mo, d, h, mi, s;
        time_t expected;
        // Here Sunday is 1, unlike SYSTEMTIME, where it is 0. 1970-01-01 was a Thursday: 5 here
        // and 4 there, hence the subtraction in the wDayOfWeek check below.
        int dayOfWeek;
    } cases[] = {
        {1970, 1, 1, 8, 0, 0, 0, 5},
        {2000, 2, 29, 23, 59, 59, 951839999, 3},
        {2012, 7, 30, 0, 0, 0, 1343577600, 2},
        {2038, 1, 19, 11, 14, 8, 2147483648, 3},  // past the 32-bit time_t limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The fields are local time, so 08:00 on 1970-01-01 in UTC+8 is time_t 0.
        const CTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.GetTime(), c.expected);
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
        EXPECT_EQ(t.GetDayOfWeek(), c.dayOfWeek);

        SYSTEMTIME st{};
        ASSERT_TRUE(t.GetAsSystemTime(st));
        EXPECT_EQ(st.wYear, c.y);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek - 1);
        EXPECT_EQ(st.wMilliseconds, 0);
        // GetAsSystemTime yields local fields, and the SYSTEMTIME constructor reads them as local
        // too, so the pair must cancel out without an 8-hour shift.
        EXPECT_EQ(CTime(st), t);

        struct tm tmv {};
        // The return value is the caller's own buffer, not a shared static one.
        ASSERT_EQ(t.GetLocalTm(&tmv), &tmv);
        EXPECT_EQ(tmv.tm_hour, c.h);
    }
}

TEST(CTime, OtherConstructors) {
    ScopedTimeZone zone(ShanghaiTz());
    // A FILETIME is UTC: midnight UTC is 08:00 here.
    const CTime fromFt(Ft(129880800000000000ull));
    EXPECT_EQ(fromFt.GetTime(), 1343606400);
    EXPECT_EQ(fromFt.GetHour(), 8);
    // Fields out of range carry over as in mktime.
    EXPECT_EQ(CTime(2012, 2, 30, 0, 0, 0), CTime(2012, 3, 1, 0, 0, 0));
    // Second 60 carries through minute, hour, day and month into the next year.
    EXPECT_EQ(CTime(2012, 12, 31, 23, 59, 60), CTime(2013, 1, 1, 0, 0, 0));
    EXPECT_EQ(CTime().GetTime(), 0);
}

TEST(CTime, DstFlagPicksTheRepeatedHour) {
    ScopedTimeZone zone(kNewYorkTz);
    // 01:30 on 2012-11-04 happens twice: first in summer time, then in standard time.
    const CTime summer(2012, 11, 4, 1, 30, 0, 1), standard(2012, 11, 4, 1, 30, 0, 0);
    // The first 01:30 is at UTC-4, so it is 05:30 UTC. The last constructor argument selects it: 1
    // for summer time, 0 for standard time.
    EXPECT_EQ(summer.GetTime(), 1352007000);
    // The second 01:30 is at UTC-5, which is 06:30 UTC, so equal clock readings lie one hour
    // apart.
    EXPECT_EQ(standard - summer, CTimeSpan(0, 1, 0, 0));
    EXPECT_EQ(standard.GetHour(), 1);
}

// Day, month and hour are single digits so that padding shows: %d gives 03 while %#d gives 3. %w
// counts from Sunday as 0, so Tuesday is 2, and 185 is the 182 days of January to June in a leap
// year plus 3. Text outside the codes, including multi-byte characters and a lone percent sign at
// the end, comes through unchanged.
TEST(CTime, Format) {
    ScopedTimeZone zone(ShanghaiTz());
    const CTime t(2012, 7, 3, 9, 5, 7);
    struct Case {
        const char* fmt;
        const char* expected;
    } cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2012-07-03 09:05:07"},
        {"%a %A %b %B %j %p %y %w %%", "Tue Tuesday Jul July 185 AM 12 2 %"},
        {"%I:%M %Z", "09:05 CST"},
        {"%#m/%#d %#H:%M %#j", "7/3 9:05 185"},
        {"%c|%x|%X", "07/03/12 09:05:07|07/03/12|09:05:07"},
        {"%#c", "Tuesday, July 03, 2012, 09:05:07"},
        {"%#x", "Tuesday, July 03, 2012"},
        {"%Y年%m月%d日 星期%w", "2012年07月03日 星期2"},
        {"", ""},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_STREQ(t.Format(c.fmt), c.expected);
    }
    EXPECT_STREQ(t.FormatGmt("%Y-%m-%d %H:%M:%S"), "2012-07-03 01:05:07");
    // A null format gives an empty string rather than a null pointer.
    EXPECT_STREQ(t.Format(nullptr), "");
}

TEST(CTimeSpan, Components) {
    struct Case {
        CTimeSpan span;
        // The totals express the whole span in one unit, while hours, minutes and seconds are what
        // remains below the next larger unit. For 93784 s, the total is 1563 minutes but the
        // minutes part is 3.
        LONGLONG days, totalHours, totalMinutes, totalSeconds;
        LONG hours, minutes, seconds;
        const char* formatted;
    } cases[] = {
        {CTimeSpan(1, 2, 3, 4), 1, 26, 1563, 93784, 2, 3, 4, "1 02:03:04"},
        {CTimeSpan(0, 25, 61, 61), 1, 26, 1562, 93721, 2, 2, 1, "1 02:02:01"},
        {CTimeSpan(400, 0, 0, 0), 400, 9600, 576000, 34560000, 0, 0, 0, "400 00:00:00"},
        {CTimeSpan(-90), 0, 0, -1, -90, 0, -1, -30, "0 00:-1:-30"},
    };
    // Oversized parts are summed first and then split again: 25 h, 61 min and 61 s make 93721 s,
    // or 1 day 02:02:01. Negative spans truncate toward zero, so -90 s is -1 minute and -30
    // seconds, not -2 minutes and +30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatted);
        EXPECT_EQ(c.span.GetDays(), c.days);
        EXPECT_EQ(c.span.GetTotalHours(), c.totalHours);
        EXPECT_EQ(c.span.GetTotalMinutes(), c.totalMinutes);
        EXPECT_EQ(c.span.GetTotalSeconds(), c.totalSeconds);
        EXPECT_EQ(c.span.GetHours(), c.hours);
        EXPECT_EQ(c.span.GetMinutes(), c.minutes);
        EXPECT_EQ(c.span.GetSeconds(), c.seconds);
        EXPECT_STREQ(c.span.Format("%D %H:%M:%S"), c.formatted);
    }
    // %X is not a span code, so it stays in the output as written, as does the final percent sign.
    EXPECT_STREQ(CTimeSpan(2, 3, 4, 5).Format("%D天%H时 100%% %X %"), "2天03时 100% %X %");
}

TEST(CTimeSpan, ArithmeticAcrossMonthEnds) {
    ScopedTimeZone zone(ShanghaiTz());
    const CTimeSpan day(1, 0, 0, 0);
    struct Case {
        CTime start;
        CTimeSpan delta;
        CTime expected;
    } cases[] = {
        {CTime(2012, 1, 31, 12, 0, 0), day, CTime(2012, 2, 1, 12, 0, 0)},
        {CTime(2012, 2, 28, 12, 0, 0), day, CTime(2012, 2, 29, 12, 0, 0)},
        {CTime(2013, 2, 28, 12, 0, 0), day, CTime(2013, 3, 1, 12, 0, 0)},
        {CTime(2012, 12, 31, 23, 59, 59), CTimeSpan(1), CTime(2013, 1, 1, 0, 0, 0)},
        {CTime(2012, 3, 1, 0, 0, 0), CTimeSpan(-86400), CTime(2012, 2, 29, 0, 0, 0)},
        {CTime(2012, 1, 1, 0, 0, 0), CTimeSpan(366, 0, 0, 0), CTime(2013, 1, 1, 0, 0, 0)},
    };
    // Checks that start, delta and expected agree in all three directions, and that the compound
    // operators match the plain ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.GetTime());
        EXPECT_EQ(c.start + c.delta, c.expected);
        EXPECT_EQ(c.expected - c.delta, c.start);
        EXPECT_EQ(c.expected - c.start, c.delta);
        CTime t = c.start;
        t += c.delta;
        EXPECT_EQ(t, c.expected);
        t -= c.delta;
        EXPECT_EQ(t, c.start);
    }
    // The first of March minus the first of February gives the length of February: 29 days in
    // 2012, and 28 in 2013 below.
    EXPECT_EQ((CTime(2012, 3, 1, 0, 0, 0) - CTime(2012, 2, 1, 0, 0, 0)).GetDays(), 29);
    EXPECT_EQ((CTime(2013, 3, 1, 0, 0, 0) - CTime(2013, 2, 1, 0, 0, 0)).GetDays(), 28);
    EXPECT_LT(CTime(2012, 2, 29, 0, 0, 0), CTime(2012, 3, 1, 0, 0, 0));
    EXPECT_GT(CTimeSpan(1, 0, 0, 0), CTimeSpan(0, 23, 59, 59));
    EXPECT_EQ(CTimeSpan(0, 1, 0, 0) + CTimeSpan(0, 0, 30, 0), CTimeSpan(5400));
}

TEST(CTimeSpan, DifferenceIsElapsedTimeOverSummerTimeChange) {
    ScopedTimeZone zone(kNewYorkTz);
    // The calendar day on which clocks go forward lasts 23 hours.
    const CTimeSpan span = CTime(2012, 3, 12, 0, 0, 0) - CTime(2012, 3, 11, 0, 0, 0);
    EXPECT_EQ(span.GetTotalHours(), 23);
    // A span is a fixed number of seconds, so one day means 24 hours. Added to midnight of a
    // 23-hour day, it ends at 01:00, not at the next midnight.
    EXPECT_EQ(CTime(2012, 3, 11, 0, 0, 0) + CTimeSpan(1, 0, 0, 0), CTime(2012, 3, 12, 1, 0, 0));
}

}  // namespace

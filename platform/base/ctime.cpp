/*
 * Converts between FILETIME, SYSTEMTIME, time_t and text. UTC conversions split or build a 64-bit
 * count of 100 ns ticks since 1601 with calendar arithmetic done here, while local time relies on
 * the C library's zone rules through localtime_r and mktime. The FILETIME conversions report bad
 * input with FALSE and ERROR_INVALID_PARAMETER, whereas CTime signals failure through -1, 0, a
 * null pointer or an empty string, depending on the method. Formatting walks the pattern byte by
 * byte and hands strftime a single conversion at a time.
 */
#include "platform/base/ctime.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMs = 10'000;
// 1601-01-01 to 1970-01-01 in seconds.
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;
// 400 * 365 days plus 97 leap days; the Gregorian calendar repeats exactly after this many.
constexpr int64_t kDaysPer400Years = 146'097;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t ToTicks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, because it indexes the table unchecked.
int DaysInMonth(int64_t year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// 1601 starts a 400-year Gregorian cycle, which keeps day counting from it simple.
int64_t DaysSince1601(int64_t year, int month, int day) {
    const int64_t y = year - 1601;
    // Counts a leap day for each leap year completed since 1601. For 1970-01-01, y is 369: 134685
    // + 92 - 3 + 0 = 134774 days, and times 86400 that is kUnixEpochSeconds.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

// The inverse of DaysSince1601, for days >= 0.
void CivilFromDays1601(int64_t days, int64_t& year, int& month, int& day) {
    const int64_t cycles = days / kDaysPer400Years;
    int64_t rest = days % kDaysPer400Years;
    // The last day of a cycle, century or 4-year run belongs to its final (leap) year.
    const int64_t centuries = std::min<int64_t>(rest / 36'524, 3);
    // Day 146096 shows why the caps of 3 matter: 146096 / 36524 is 4, capped to 3, leaving 36524;
    // that gives 24 quads and 1460 days, where 1460 / 365 is again 4 and capped to 3. The year is
    // 1601 + 300 + 96 + 3 = 2000 with rest 365, so December 31. Uncapped, the date would land in a
    // year that has not begun.
    rest -= centuries * 36'524;
    const int64_t quads = rest / 1'461;
    rest %= 1'461;
    const int64_t years = std::min<int64_t>(rest / 365, 3);
    rest -= years * 365;
    year = 1601 + cycles * 400 + centuries * 100 + quads * 4 + years;
    // From here rest is the zero-based day of the year; whole months are taken off until it falls
    // inside one.
    month = 1;
    while (rest >= DaysInMonth(year, month)) rest -= DaysInMonth(year, month++);
    day = static_cast<int>(rest) + 1;
}

// Like Windows, only values below 2^63 are times.
bool IsValidTicks(int64_t ticks) { return ticks >= 0; }

// Unix seconds of a valid FILETIME, sub-second part dropped.
time_t UnixSeconds(int64_t ticks) { return static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochSeconds); }

// Shifts by a UTC offset in seconds; fails when the result leaves the FILETIME range.
bool ShiftTicks(const FILETIME& in, int64_t offsetSeconds, FILETIME& out) {
    // The sum is signed so that a shift to before 1601 shows up as negative and is refused,
    // leaving out unwritten. It is computed before out is assigned, so in and out may be the same
    // object.
    const int64_t shifted = static_cast<int64_t>(ToTicks(in)) + offsetSeconds * kTicksPerSecond;
    if (!IsValidTicks(shifted)) return false;
    out = FromTicks(static_cast<uint64_t>(shifted));
    return true;
}

// Yields seconds east of UTC at instant t, daylight saving included, so the result can differ
// between two instants in one zone.
bool GmtOffset(time_t t, int64_t& offset) {
    struct tm tmv {};
    if (!localtime_r(&t, &tmv)) return false;
    offset = tmv.tm_gmtoff;
    return true;
}

timespec RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// Undoes the offsets of struct tm, whose years count from 1900 and months from 0. Weekdays need no
// change, as both count from Sunday = 0. struct tm has no milliseconds, so the caller supplies
// them.
void FillSystemTime(const struct tm& tmv, WORD ms, SYSTEMTIME& st) {
    st.wYear = static_cast<WORD>(tmv.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tmv.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
    st.wDay = static_cast<WORD>(tmv.tm_mday);
    st.wHour = static_cast<WORD>(tmv.tm_hour);
    st.wMinute = static_cast<WORD>(tmv.tm_min);
    st.wSecond = static_cast<WORD>(tmv.tm_sec);
    st.wMilliseconds = ms;
}

time_t FromLocalFields(int year, int month, int day, int hour, int min, int sec, int dst) {
    struct tm tmv {};
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = min;
    tmv.tm_sec = sec;
    // Reduces dst to the three values -1, 0 and 1.
    tmv.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
    // mktime carries overflowing fields, so month 13 becomes January of the next year. Its failure
    // value of -1 is also the valid time one second before 1970.
    return mktime(&tmv);
}

bool IsDigitFlag(char c) { return c >= '0' && c <= '9'; }

// Rewrites one Windows-runtime conversion into its glibc form; returns the glibc spec.
std::string TranslateSpec(bool alternate, const std::string& flags, char conv) {
    // In the alternate form the other flags are dropped: "%#d" becomes "%-d", which prints 5
    // rather than 05.
    if (alternate) {
        switch (conv) {
        case 'c': return "%A, %B %d, %Y, %H:%M:%S";
        case 'x': return "%A, %B %d, %Y";
        case 'd': case 'H': case 'I': case 'j': case 'm': case 'M':
        case 'S': case 'U': case 'w': case 'W': case 'y': case 'Y':
            return std::string("%-") + conv;
        default: break;  // '#' has no meaning for the rest
        }
    }
    // Only a bare %c is replaced; with a flag or modifier, as in "%Ec", it goes to strftime
    // unchanged.
    if (conv == 'c' && flags.empty()) return "%m/%d/%y %H:%M:%S";
    return "%" + flags + conv;
}

// Conversions go to strftime one at a time so literal text (GBK included) never passes
// through the C library's multibyte handling.
CString FormatTm(const char* fmt, const struct tm* tmv) {
    std::string out;
    // A null tmv is how a failed time conversion arrives from CTime::Format and FormatGmt; the
    // result is then empty.
    if (!fmt || !tmv) return CString();
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // start stays on the '%' so that an incomplete conversion can be copied whole, flags
        // included.
        const char* start = p++;
        bool alternate = false;
        std::string flags;
        // glibc flags and width, the E/O modifiers, and the runtime's '#'.
        for (; *p; ++p) {
            if (*p == '#') alternate = true;
            else if (*p == '-' || *p == '_' || *p == '^' || IsDigitFlag(*p) || *p == 'E' || *p == 'O') flags += *p;
            else break;
        }
        if (!*p) {  // a dangling '%' stays as written
            out.append(start);
            // p is on the terminator here, so the loop must end before its ++p steps beyond the
            // string.
            break;
        }
        const std::string spec = TranslateSpec(alternate, flags, *p);
        std::array<char, 256> buf{};
        // strftime returns 0 when the result is empty or does not fit the buffer; the conversion
        // then adds nothing to the output.
        const size_t n = strftime(buf.data(), buf.size(), spec.c_str(), tmv);
        out.append(buf.data(), n);
    }
    return CString(std::move(out));
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME st) {
    if (!st) return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
    if (!st) return;
    // Seconds and milliseconds come from one clock reading, so they cannot straddle a second
    // boundary.
    const timespec now = RealNow();
    struct tm tmv {};
    localtime_r(&now.tv_sec, &tmv);
    FillSystemTime(tmv, static_cast<WORD>(now.tv_nsec / 1'000'000), *st);
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (!ft) return;
    const timespec now = RealNow();
    const int64_t ticks = (static_cast<int64_t>(now.tv_sec) + kUnixEpochSeconds) * kTicksPerSecond + now.tv_nsec / 100;
    *ft = FromTicks(static_cast<uint64_t>(ticks));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    // The month is tested before the day because DaysInMonth needs a valid month. 30827 is the
    // last year that lies wholly below 2^63 ticks. Second 60 is refused, so leap seconds have no
    // representation.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t seconds = DaysSince1601(st->wYear, st->wMonth, st->wDay) * 86400 +
                            st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    *ft = FromTicks(static_cast<uint64_t>(seconds * kTicksPerSecond + st->wMilliseconds * kTicksPerMs));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    // With the top bit clear, ticks is non-negative, so the divisions and remainders below round
    // down and CivilFromDays1601 gets days >= 0.
    if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t ticks = static_cast<int64_t>(ToTicks(*ft));
    const int64_t seconds = ticks / kTicksPerSecond;
    const int64_t days = seconds / 86400;
    const int64_t inDay = seconds % 86400;
    int64_t year;
    int month, day;
    CivilFromDays1601(days, year, month, day);
    st->wYear = static_cast<WORD>(year);
    st->wMonth = static_cast<WORD>(month);
    st->wDay = static_cast<WORD>(day);
    // Adding 1 maps day 0 to Monday = 1 with Sunday = 0. For 1970-01-01, (134774 + 1) % 7 is 4, a
    // Thursday.
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(inDay / 3600);
    st->wMinute = static_cast<WORD>(inDay / 60 % 60);
    st->wSecond = static_cast<WORD>(inDay % 60);
    // Takes the ticks within the second and drops what is below a millisecond: 1,234,567 ticks
    // give 123.
    st->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / kTicksPerMs);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
    if (!utc || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t ticks = static_cast<int64_t>(ToTicks(*utc));
    int64_t offset;
    // The order matters: ticks are validated before being turned into seconds, and offset is set
    // by GmtOffset before ShiftTicks reads it.
    if (!IsValidTicks(ticks) || !GmtOffset(UnixSeconds(ticks), offset) || !ShiftTicks(*utc, offset, *local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
    if (!local || !utc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t ticks = static_cast<int64_t>(ToTicks(*local));
    // The offset is that of the UTC instant; guess with the local value read as UTC, then
    // correct once in case the guess fell on the other side of a DST change.
    int64_t first, second;
    // Take a zone that goes from UTC-5 to UTC-4 at 07:00 UTC, and local 05:00 that day. Read as
    // UTC, 05:00 is before the change, so first is -5 h; the corrected guess, 10:00 UTC, is after
    // it, so second is -4 h. Subtracting second gives 09:00 UTC.
    if (!IsValidTicks(ticks) || !GmtOffset(UnixSeconds(ticks), first) ||
        !GmtOffset(static_cast<time_t>(UnixSeconds(ticks) - first), second) || !ShiftTicks(*local, -second, *utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

CString CTimeSpan::Format(const char* fmt) const {
    std::string out;
    if (!fmt) return CString();
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char buf[32];
        // Reading p[1] stays within the string, since at worst it is the terminator.
        switch (p[1]) {
        // Days print unpadded and the rest with at least two characters: 90061 seconds with "%D
        // %H:%M:%S" gives "1 01:01:01". Each component carries its own sign, so -3661 with
        // "%H:%M:%S" gives "-1:-1:-1".
        case 'D': std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(GetDays())); break;
        case 'H': std::snprintf(buf, sizeof buf, "%02" PRId32, static_cast<int32_t>(GetHours())); break;
        case 'M': std::snprintf(buf, sizeof buf, "%02" PRId32, static_cast<int32_t>(GetMinutes())); break;
        case 'S': std::snprintf(buf, sizeof buf, "%02" PRId32, static_cast<int32_t>(GetSeconds())); break;
        case '%': std::snprintf(buf, sizeof buf, "%%"); break;
        default:  // unknown or dangling: keep the text as written
            out += '%';
            // Skips the ++p below, so the character after the '%' is handled as ordinary text on
            // the next pass.
            continue;
        }
        out += buf;
        ++p;
    }
    return CString(std::move(out));
}

CTime::CTime(int year, int month, int day, int hour, int min, int sec, int dst) noexcept
    : m_time(FromLocalFields(year, month, day, hour, min, sec, dst)) {}

CTime::CTime(const SYSTEMTIME& st, int dst) noexcept
    : m_time(FromLocalFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dst)) {}

CTime::CTime(const FILETIME& ft, int /*dst*/) noexcept {
    const int64_t ticks = static_cast<int64_t>(ToTicks(ft));
    // Values with the top bit set become -1. Valid ones before 1970 give negative seconds, rounded
    // down because the division is done on the non-negative 1601-based count.
    m_time = IsValidTicks(ticks) ? UnixSeconds(ticks) : -1;
}

CTime CTime::GetCurrentTime() noexcept { return CTime(RealNow().tv_sec); }

struct tm* CTime::GetLocalTm(struct tm* ptm) const noexcept {
    // Shared by all CTime objects on the thread: the next call with a null ptm overwrites the
    // earlier result. GetGmtTm has its own buffer, so a local and a GMT result can be held
    // together.
    thread_local struct tm shared {};
    return localtime_r(&m_time, ptm ? ptm : &shared);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const noexcept {
    thread_local struct tm shared {};
    return gmtime_r(&m_time, ptm ? ptm : &shared);
}

int CTime::GetYear() const noexcept {
    // The field getters pass their own tm, so they leave the thread's shared buffer alone; each
    // call repeats the full conversion.
    struct tm tmv;
    return GetLocalTm(&tmv) ? tmv.tm_year + 1900 : 0;
}

int CTime::GetMonth() const noexcept {
    struct tm tmv;
    return GetLocalTm(&tmv) ? tmv.tm_mon + 1 : 0;
}

int CTime::GetDay() const noexcept {
    struct tm tmv;
    return GetLocalTm(&tmv) ? tmv.tm_mday : 0;
}

int CTime::GetHour() const noexcept {
    struct tm tmv;
    // Here 0 is also midnight, so unlike the year, month or day it does not tell failure apart.
    return GetLocalTm(&tmv) ? tmv.tm_hour : 0;
}

int CTime::GetMinute() const noexcept {
    struct tm tmv;
    return GetLocalTm(&tmv) ? tmv.tm_min : 0;
}

int CTime::GetSecond() const noexcept {
    struct tm tmv;
    return GetLocalTm(&tmv) ? tmv.tm_sec : 0;
}

int CTime::GetDayOfWeek() const noexcept {
    struct tm tmv;
    // Counts from Sunday = 1, while GetAsSystemTime fills wDayOfWeek from Sunday = 0.
    return GetLocalTm(&tmv) ? tmv.tm_wday + 1 : 0;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const noexcept {
    struct tm tmv;
    if (!GetLocalTm(&tmv)) return false;
    // A time_t holds whole seconds, so milliseconds are 0. On failure st is left as it was.
    FillSystemTime(tmv, 0, st);
    return true;
}

CString CTime::Format(const char* fmt) const {
    struct tm tmv;
    return FormatTm(fmt, GetLocalTm(&tmv));
}

CString CTime::FormatGmt(const char* fmt) const {
    struct tm tmv;
    return FormatTm(fmt, GetGmtTm(&tmv));
}

// Wall-clock time: SYSTEMTIME/FILETIME functions and the CTime/CTimeSpan value classes.
// FILETIME counts 100 ns units since 1601-01-01 UTC; CTime holds a time_t and converts
// to fields in the process's local time zone (TZ), as the C runtime does.
#pragma once

#include <compare>
#include <ctime>

#include "platform/base/cstring.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
// Ignores wDayOfWeek; fails with ERROR_INVALID_PARAMETER on fields out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
// Fails with ERROR_INVALID_PARAMETER for values with the top bit set.
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
// Shift by the UTC offset in force at that instant (DST included); fail with
// ERROR_INVALID_PARAMETER when the result would leave the FILETIME range.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);

class CTimeSpan {
public:
    constexpr CTimeSpan() noexcept = default;
    constexpr CTimeSpan(time_t seconds) noexcept : m_span(seconds) {}
    constexpr CTimeSpan(LONG days, int hours, int mins, int secs) noexcept
        : m_span(((static_cast<time_t>(days) * 24 + hours) * 60 + mins) * 60 + secs) {}

    constexpr LONGLONG GetDays() const noexcept { return m_span / 86400; }
    constexpr LONGLONG GetTotalHours() const noexcept { return m_span / 3600; }
    constexpr LONGLONG GetTotalMinutes() const noexcept { return m_span / 60; }
    constexpr LONGLONG GetTotalSeconds() const noexcept { return m_span; }
    // Components within the next larger unit; negative for negative spans.
    constexpr LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    constexpr LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    constexpr LONG GetSeconds() const noexcept { return static_cast<LONG>(m_span - GetTotalMinutes() * 60); }
    constexpr time_t GetTimeSpan() const noexcept { return m_span; }

    // %D days, %H hours, %M minutes, %S seconds (two digits each), %% a percent sign.
    CString Format(const char* fmt) const;

    constexpr CTimeSpan operator+(CTimeSpan o) const noexcept { return CTimeSpan(m_span + o.m_span); }
    constexpr CTimeSpan operator-(CTimeSpan o) const noexcept { return CTimeSpan(m_span - o.m_span); }
    constexpr CTimeSpan& operator+=(CTimeSpan o) noexcept { m_span += o.m_span; return *this; }
    constexpr CTimeSpan& operator-=(CTimeSpan o) noexcept { m_span -= o.m_span; return *this; }
    constexpr auto operator<=>(const CTimeSpan&) const noexcept = default;

private:
    time_t m_span = 0;
};

class CTime {
public:
    constexpr CTime() noexcept = default;
    constexpr CTime(time_t t) noexcept : m_time(t) {}
    // Local-time fields; out-of-range fields normalise as mktime does (Feb 30 = Mar 1).
    // dst: 1 summer time, 0 standard time, -1 let the zone decide. A time that cannot be
    // represented yields -1.
    CTime(int year, int month, int day, int hour, int min, int sec, int dst = -1) noexcept;
    CTime(const SYSTEMTIME& st, int dst = -1) noexcept;
    // A FILETIME is UTC, so it names the instant directly.
    CTime(const FILETIME& ft, int dst = -1) noexcept;

    static CTime GetCurrentTime() noexcept;

    constexpr time_t GetTime() const noexcept { return m_time; }
    // Fields in local time; 0 when the time cannot be broken down.
    int GetYear() const noexcept;
    int GetMonth() const noexcept;
    int GetDay() const noexcept;
    int GetHour() const noexcept;
    int GetMinute() const noexcept;
    int GetSecond() const noexcept;
    int GetDayOfWeek() const noexcept;  // 1 = Sunday

    // Return ptm (a per-thread buffer when null), or nullptr when the time cannot be
    // broken down.
    struct tm* GetLocalTm(struct tm* ptm = nullptr) const noexcept;
    struct tm* GetGmtTm(struct tm* ptm = nullptr) const noexcept;
    bool GetAsSystemTime(SYSTEMTIME& st) const noexcept;

    // strftime codes in the C locale, with the Windows runtime's forms where they differ:
    // %c is "%m/%d/%y %H:%M:%S", "%#" drops leading zeros (%#d) or picks the long
    // date (%#x, %#c). Literal text passes through byte for byte.
    CString Format(const char* fmt) const;
    CString FormatGmt(const char* fmt) const;

    constexpr CTimeSpan operator-(CTime o) const noexcept { return CTimeSpan(m_time - o.m_time); }
    constexpr CTime operator+(CTimeSpan s) const noexcept { return CTime(m_time + s.GetTimeSpan()); }
    constexpr CTime operator-(CTimeSpan s) const noexcept { return CTime(m_time - s.GetTimeSpan()); }
    constexpr CTime& operator+=(CTimeSpan s) noexcept { m_time += s.GetTimeSpan(); return *this; }
    constexpr CTime& operator-=(CTimeSpan s) noexcept { m_time -= s.GetTimeSpan(); return *this; }
    constexpr auto operator<=>(const CTime&) const noexcept = default;

private:
    time_t m_time = 0;
};

PLATFORM_PUBLIC_END

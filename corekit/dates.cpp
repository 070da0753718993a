#include "corekit/dates.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/ctime.h"

namespace {

// One "%d" of scanf: white space, an optional sign, digits; false on overflow or no digits.
bool ReadInt(const char*& p, int& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

}  // namespace

namespace corekit {

CString FormatDateText(time_t time) {
    struct tm tmv {};
    CString text;
    if (CTime(time).GetLocalTm(&tmv)) {
        // tm_year near INT_MAX would overflow an int year.
        text.Format("%lld-%d-%d %d:%d:%d", static_cast<long long>(tmv.tm_year) + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                    tmv.tm_sec);
    } else {
        text = "0-0-0 -1:-1:-1";
    }
    return text;
}

}  // namespace corekit

int WINAPI TGetDate(char* buffer, int size) {
    if (!buffer) return 0;
    const CString text = corekit::FormatDateText(CTime::GetCurrentTime().GetTime());
    if (size <= text.GetLength()) return 0;
    std::memcpy(buffer, static_cast<const char*>(text), static_cast<size_t>(text.GetLength()) + 1);
    return 1;
}

int WINAPI TCTimeToCString(LONGLONG time, CString& out) {
    out = corekit::FormatDateText(static_cast<time_t>(time));
    return 1;
}

int WINAPI TCStringToCTime(CString text, LONGLONG* out) {
    if (!out) return 0;
    // The scan of "%d-%d-%d %d:%d:%d": literal separators, white space before each number.
    const char* p = text;
    int f[6];
    static const char kSeparators[] = " -- ::";
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && kSeparators[i] != ' ') {
            if (*p != kSeparators[i]) return 0;
            ++p;
        }
        if (!ReadInt(p, f[i])) return 0;
    }
    // tm_year counts from 1900; keep that subtraction inside int.
    if (f[0] < INT_MIN + 1900) return 0;
    const CTime time(f[0], f[1], f[2], f[3], f[4], f[5], -1);
    if (time.GetTime() == -1) return 0;
    *out = time.GetTime();
    return 1;
}

#include "promodesk/engine/seo_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace promodesk {

namespace {

// Upper ends of grades 0..8 of each table; above the last is grade 9.
struct GradeTable {
    int item;
    int upper[9];
};
constexpr GradeTable kGrades[] = {
    {6, {0, 49, 100, 300, 500, 2000, 5000, 10000, 20000}},
    {7, {0, 10, 20, 40, 100, 1000, 5000, 8000, 12000}},
    {8, {0, 2, 5, 7, 10, 20, 100, 500, 1000}},
    {10, {0, 2, 5, 10, 20, 50, 100, 500, 1000}},
    {16, {9, 20, 50, 100, 300, 999, 2000, 5000, 10000}},
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The number at the start of a text, held within 32 bits so that sums and products of it
// cannot overflow.
long long LeadingNumber(const std::string& text) {
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(n, INT32_MIN, INT32_MAX);
}

size_t Count(const std::string& text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

}  // namespace

int TSeoIndexCalc::Grade(int item, int value) {
    for (const auto& table : kGrades) {
        if (table.item != item) continue;
        for (int g = 0; g < 9; ++g)
            if (value <= table.upper[g]) return g;
        return 9;
    }
    return 0;
}

int TSeoIndexCalc::RangeAverage(const std::string& text) {
    const size_t tilde = text.find('~');
    if (text == "较少" || tilde == std::string::npos || Count(text, '~') != 1) return 1;
    const long long a = LeadingNumber(text.substr(0, tilde)), b = LeadingNumber(text.substr(tilde + 1));
    return static_cast<int>((a + b) / 2);
}

int TSeoIndexCalc::SnapshotGrade(const std::string& raw, std::time_t now) {
    const std::string text = Trim(raw);
    if (text.empty()) return 0;
    const long long n = LeadingNumber(text);
    std::time_t when;
    if (text.find("分钟") != std::string::npos) {
        when = now - static_cast<std::time_t>(n) * 60;
    } else if (text.find("小时") != std::string::npos) {
        when = now - static_cast<std::time_t>(n) * 3600;
    } else {
        if (Count(text, '-') != 2) return 0;
        const size_t first = text.find('-'), second = text.find('-', first + 1);
        const std::string parts[] = {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
        for (const auto& part : parts)
            if (part.empty() || part[0] < '0' || part[0] > '9') return 0;
        const long long y = LeadingNumber(parts[0]), m = LeadingNumber(parts[1]), d = LeadingNumber(parts[2]);
        // A date the calendar cannot hold grades as no snapshot.
        if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
        std::tm day{};
        day.tm_year = static_cast<int>(y - 1900);
        day.tm_mon = static_cast<int>(m - 1);
        day.tm_mday = static_cast<int>(d);
        day.tm_isdst = -1;
        when = std::mktime(&day);
        if (when == static_cast<std::time_t>(-1)) return 0;
    }
    const std::time_t dayLength = 86400;
    if (when >= now - 2 * dayLength) return 10;
    if (when >= now - 3 * dayLength) return 8;
    if (when >= now - 4 * dayLength) return 6;
    if (when >= now - 5 * dayLength) return 4;
    return 0;
}

float TSeoIndexCalc::ItemScore(int item, int, int v, const std::string& t, std::time_t now) {
    switch (item) {
    case 4: return static_cast<float>(v) * 0.05f;
    case 5: return static_cast<float>(v) * 0.15f;
    case 6: return static_cast<float>(Grade(6, v)) * 0.08f;
    case 7: return static_cast<float>(Grade(7, RangeAverage(t))) * 0.2f;
    case 8: return static_cast<float>(Grade(8, v)) * 0.12f;
    case 9: return (v >= 200 && v <= 800 ? 10.0f : 0.0f) * 0.02f;
    case 10: return static_cast<float>(Grade(10, v)) * 0.12f;
    case 11: return static_cast<float>(v / 10) * 0.1f;
    case 12:
    case 13: return (v == 1 ? 10.0f : 0.0f) * 0.01f;
    case 15: return static_cast<float>(SnapshotGrade(t, now)) * 0.08f;
    case 16: return static_cast<float>(Grade(16, v)) * 0.06f;
    default: return 0.0f;
    }
}

int TSeoIndexCalc::Level(float s) {
    if (s <= 2) return 1;
    if (s <= 4) return 2;
    if (s <= 7) return 3;
    return 4;
}

float TSeoIndexCalc::SiteScore(const MKT_SEODATA* items, size_t count, std::time_t now) {
    float sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += ItemScore(items[i].seoid, items[i].valuetype, items[i].intvalue, items[i].charvalue, now);
    return sum;
}

std::string PageRankChecksum(const std::string& site) {
    // The published seed of the toolbar query: the endpoint accepts only checksums made with it.
    static const char kSeed[] = "Mining PageRank is AGAINST GOOGLE'S TERMS OF SERVICE. Yes, I'm talking to you, scammer.";
    static_assert(sizeof(kSeed) - 1 == 87);
    uint32_t h = 16909125;
    for (size_t i = 0; i < site.size(); ++i) {
        const auto s = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(kSeed[i % 87])));
        const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(site[i])));
        h ^= s ^ c;
        h = (h << 9) | (h >> 23);
    }
    char text[16];
    std::snprintf(text, sizeof text, "8%x", h);
    return text;
}

}  // namespace promodesk

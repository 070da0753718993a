// The score of a diagnosed website: a weight per check item, grade tables that map counts to
// grades, a grade for the age of the search-engine snapshot, and the levels 1 to 4 of the sum.
// Also the checksum the toolbar PageRank query carries.
#pragma once

#include <ctime>
#include <string>

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

class TSeoIndexCalc {
public:
    // The item's share of the score; items without a weight give 0. `now` dates the snapshot.
    static float ItemScore(int item, int valuetype, int intvalue, const std::string& charvalue, std::time_t now);
    static int Level(float score);
    // Age of a snapshot ("5分钟前", "3小时前", "2012-5-6"): 10 within two days, 8, 6, 4 for three,
    // four, five days, else 0; a text that names no time, or a date the calendar cannot hold, 0.
    static int SnapshotGrade(const std::string& text, std::time_t now);
    // "a~b" gives their mean, "较少" and any other text 1.
    static int RangeAverage(const std::string& text);
    // The grade tables of items 6, 7, 8, 10 and 16 (other items: 0).
    static int Grade(int item, int value);
    // The summed score of a site's item records (single precision after each addition).
    static float SiteScore(const MKT_SEODATA* items, size_t count, std::time_t now);
};

// The ch value of the toolbar PageRank query for a site text.
std::string PageRankChecksum(const std::string& site);

}  // namespace promodesk

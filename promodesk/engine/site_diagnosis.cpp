/*
 * Works out a website diagnosis item by item, keyed on item numbers from 0 up. NextCheckItem gives
 * the order, CheckItemUrl the address to fetch for an item, and ReadCheckItem turns the fetched
 * text or status into the record's number or text and tells whether it changed. Nothing is kept
 * between calls except in the record passed in. The same item numbers recur in several switches,
 * so an item that moves from one source to another has to move in each of them.
 */
#include "promodesk/engine/site_diagnosis.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "promodesk/engine/html_parser.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/seo_index.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasHttp(const std::string& text) { return Lower(text.substr(0, 7)) == "http://"; }

std::string TrimSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

bool SetNumber(MKT_SEODATA& record, int value) {
    if (record.intvalue == value) return false;
    record.intvalue = value;
    return true;
}

bool SetText(MKT_SEODATA& record, const std::string& text) {
    if (text == record.charvalue) return false;
    CopyField(record.charvalue, text);
    return true;
}

// robots.txt names a sitemap: a line holding both "sitemap:" and "sitemap.xml" in any case.
bool NamesSitemap(const std::string& robots) {
    std::istringstream lines(robots);
    for (std::string line; std::getline(lines, line);) {
        line = Lower(line);
        if (line.find("sitemap:") != std::string::npos && line.find("sitemap.xml") != std::string::npos) return true;
    }
    return false;
}

// "Rank_1:1:5" gives 5: the number of the third part.
int PageRankOf(const std::string& answer) {
    const size_t first = answer.find(':');
    if (first == std::string::npos) return 0;
    const size_t second = answer.find(':', first + 1);
    if (second == std::string::npos) return 0;
    // Without a third colon the inner find gives npos, and substr cuts the huge length at the end
    // of the text. In "Rank_1:1:5" second is 8, so the part from index 9 on is "5".
    return THtmlParser::PageNumber(answer.substr(second + 1, answer.find(':', second + 1) - second - 1));
}

}  // namespace

std::string DiagnosisSite(const std::string& text) { return HasHttp(text) ? TrimSlashes(text.substr(7)) : text; }

std::string NormalizeSiteUrl(const std::string& site) {
    if (site.empty()) return site;
    return TrimSlashes(HasHttp(site) ? site : "http://" + site);
}

int CheckItemInterface(int item) {
    switch (item) {
    case 1: case 2: case 3: case 5: case 7: case 8: case 10: case 14: case 19: return 0;
    default: return 1;
    }
}

int CheckItemValueType(int item) {
    switch (item) {
    case 0: case 7: case 14: case 15: case 19: case 20: return 1;
    default: return 0;
    }
}

std::string CheckItemUrl(int item, const std::string& site, const CheckItemHosts& hosts) {
    const std::string encoded = EncodeQueryValue(site);
    switch (item) {
    // These nine are the items for which CheckItemInterface returns 0; the two lists must stay
    // equal.
    case 1: case 2: case 3: case 5: case 7: case 8: case 10: case 14: case 19:
        return hosts.onekey + "?sid=" + EncodeQueryValue(hosts.session) + "&site=" + encoded + "&func=" + std::to_string(item);
    case 4:
        // The checksum is taken over the site as given, while the query carries its encoded form.
        return hosts.toolbar + "/tbr?client=navclient-auto&features=Rank&q=info:" + encoded + "&ch=" + PageRankChecksum(site);
    case 6: return hosts.search + "/s?wd=site:" + encoded;
    case 15: return hosts.search + "/s?wd=" + encoded;
    case 16: return hosts.search + "/s?wd=domain:" + encoded;
    case 9: case 11: case 17: case 18: case 20: return NormalizeSiteUrl(site);
    case 12: case 13: return NormalizeSiteUrl(site) + "/robots.txt";
    default: return {};
    }
}

bool CheckItemReadsSite(int item) {
    switch (item) {
    case 9: case 11: case 12: case 13: case 17: case 18: case 20: return true;
    default: return false;
    }
}

int NextCheckItem(int item) {
    // Indexed by the current item, not by position. Starting at 0 the chain runs 1, 2, 3, 5, 7, 8,
    // 10, 14, 19, then 4, 6, 9, 11, 12, 13, 15, 16, 17, 18, 20, so the one-key items come before
    // those the engine reads.
    static const int kNext[] = {1, 2, 3, 5, 6, 7, 9, 8, 10, 11, 14, 12, 13, 15, 19, 16, 17, 18, 20, 4, kSeoScoreItem};
    return item >= 0 && item <= 20 ? kNext[item] : -1;
}

bool ReadCheckItem(MKT_SEODATA& record, const std::string& download, int httpStatus) {
    switch (record.seoid) {
    case 4: {
        const int rank = PageRankOf(download);
        // A negative rank leaves the stored value alone and reports no change; an answer with
        // fewer than two colons counts as 0.
        return rank >= 0 && SetNumber(record, rank);
    }
    case 12: return SetNumber(record, !download.empty() && NamesSitemap(download) ? 1 : 0);
    case 13: return SetNumber(record, download.empty() ? 0 : 1);
    case 20: {
        const int shown = THtmlParser::PageNumber(record.charvalue);
        // The number is read back out of the stored text, so a repeated status does not count as a
        // change.
        if (shown == httpStatus) return false;
        std::string text;
        ErrorCodeText(text, httpStatus);
        return SetText(record, text);
    }
    default: break;
    }
    // The items above need no HTML, so the page is parsed only once they have returned.
    THtmlParser page(download);
    switch (record.seoid) {
    case 6: {
        const int count = page.GetStrongResultCount();
        return count >= 0 && SetNumber(record, count);
    }
    case 9: return SetNumber(record, page.GetKeywordDensity());
    case 11: return SetNumber(record, page.GetTitleMetaScore());
    case 15: return SetText(record, page.GetBoldParentText(record.site));
    case 16: return SetNumber(record, page.GetBaiduResultCount());
    case 17: return SetNumber(record, page.CountOuterLinks(NormalizeSiteUrl(record.site)));
    case 18: return SetNumber(record, page.CountInnerLinks(NormalizeSiteUrl(record.site)));
    default: return false;
    }
}

}  // namespace promodesk

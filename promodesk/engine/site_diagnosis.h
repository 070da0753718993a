// The website diagnosis' items without their downloads: the site under which a diagnosis runs,
// each item's address, the order of the chain, and the readers that turn an item's answer
// (a page, robots.txt, the PageRank answer, an HTTP status) into its value.
#pragma once

#include <string>

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

// Item 21 holds the level of the site's score; it is never downloaded.
inline constexpr int kSeoScoreItem = 21;

// The site a diagnosis runs under: a leading "http://" (any case) and trailing '/' dropped.
std::string DiagnosisSite(const std::string& text);
// "http://" put before a site text that has no scheme, trailing '/' dropped.
std::string NormalizeSiteUrl(const std::string& site);

// 0: the service's one-key query answers the item; 1: the engine reads it.
int CheckItemInterface(int item);
// 0: a number (intvalue); 1: a text (charvalue).
int CheckItemValueType(int item);

// Where an item's answer comes from. The site goes into queries percent-encoded.
struct CheckItemHosts {
    std::string onekey;    // the service's one-key query
    std::string search;    // the web search pages (path /s)
    std::string toolbar;   // the PageRank toolbar query (path /tbr)
    std::string session;
};
std::string CheckItemUrl(int item, const std::string& site, const CheckItemHosts& hosts);

// True for the items the engine reads from the site itself (its home page or robots.txt).
bool CheckItemReadsSite(int item);
// What item 20 shows for a site that gave no answer of its own (no connection, a redirect
// loop, a transfer that broke off): no status is shown for a reply that never came.
inline constexpr const char* kSiteUnreachableText = "网站无法访问";

// The item that follows `item` in a diagnosis: kSeoScoreItem after the last, -1 after none.
int NextCheckItem(int item);

// Reads an item the engine answers itself from its download (a page, robots.txt or the
// PageRank answer) into the record; item 20 takes the HTTP status instead. True when the value
// changed. Items without a reader change nothing.
bool ReadCheckItem(MKT_SEODATA& record, const std::string& download, int httpStatus);

}  // namespace promodesk

// The marketing engine's page analyser over a downloaded page: every question the website
// diagnosis and the index checks ask of it, with a site and an address taken from the page's
// own first line. No page makes it hold more than 64 MB above the start or take more than 20 s,
// and every count it gives is a count (never negative but for the "no result page" answer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_bounds.h"
#include "promodesk/engine/html_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::string site = page.substr(0, std::min<size_t>(page.find('\n'), 64));
    fuzzing::InputBounds bounds(64u << 20, 20.0);
    promodesk::THtmlParser parser(page);
    const std::string body = parser.GetBodyText();
    const std::string title = parser.GetTitle();
    const std::string keywords = parser.GetMetaKeywords(1) + parser.GetMetaKeywords(0);
    const std::string description = parser.GetMetaDescription();
    (void)body, (void)title, (void)keywords, (void)description;
    const int counts[] = {parser.GetKeywordDensity(),    parser.GetTitleMetaScore(),
                          parser.CountOuterLinks(site),  parser.CountInnerLinks(site),
                          parser.GetStrongResultCount(), parser.GetBaiduResultCount(),
                          parser.GetBaiduUrlInclusion(site)};
    for (int n : counts)
        if (n < 0) __builtin_trap();
    for (int n : {parser.GetGoogleUrlInclusion(site), parser.GetSosoUrlInclusion(site), parser.GetSogouUrlInclusion(site),
                  parser.Get360UrlInclusion(site)})
        if (n < -1) __builtin_trap();
    (void)parser.GetBoldParentText(site);
    (void)promodesk::THtmlParser::PageNumber(site);
    return 0;
}

#include "promodesk/engine/search_pages.h"

#include "promodesk/engine/html_parser.h"

namespace promodesk {

int BaiduUrlInclusion(const std::string& page) { return THtmlParser(page).GetBaiduUrlInclusion({}); }
int GoogleUrlInclusion(const std::string& page, const std::string& url) { return THtmlParser(page).GetGoogleUrlInclusion(url); }
int SosoUrlInclusion(const std::string& page, const std::string& url) { return THtmlParser(page).GetSosoUrlInclusion(url); }
int SogouUrlInclusion(const std::string& page, const std::string& url) { return THtmlParser(page).GetSogouUrlInclusion(url); }
int So360UrlInclusion(const std::string& page, const std::string& url) { return THtmlParser(page).Get360UrlInclusion(url); }

}  // namespace promodesk

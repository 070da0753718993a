// What the five search engines' answer pages say about one URL: how many results name it, 0
// when the engine says it holds none, -1 when the page is no result page (a captcha, a gateway
// time-out, an unexpected title). Pages come as downloaded (their own charset, GBK when they
// name none); the URL in code page 936, as the engine keeps it.
#pragma once

#include <string>

namespace promodesk {

int BaiduUrlInclusion(const std::string& page);
int GoogleUrlInclusion(const std::string& page, const std::string& url);
int SosoUrlInclusion(const std::string& page, const std::string& url);
int SogouUrlInclusion(const std::string& page, const std::string& url);
int So360UrlInclusion(const std::string& page, const std::string& url);

}  // namespace promodesk

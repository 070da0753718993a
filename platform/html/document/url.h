// The URLs a page may open, resolved to what they name.
#pragma once

#include <string>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

// What a navigation may open. Refused: every other scheme (javascript:, mailto:, ftp:, ...),
// a file URL with a host, a missing file.
enum class UrlKind { kRefused, kBlank, kFile, kHttp };
struct ResolvedUrl {
    UrlKind kind = UrlKind::kRefused;
    std::string nativePath;  // kFile: the file system path (UTF-8, '/')
    std::string url;         // the URL as reported afterwards (LocationURL, NavigateComplete2)
};
// `url` in code page 936: "about:blank"; "file:///C:/dir/a.html", "file:///<folder>\a.html"
// (backslashes, drive letters dropped, %XX decoded), a plain path ("/dir/a.html", "dir\a.html");
// "http://..." and "https://...". Pure: does not look at the disk.
ResolvedUrl ResolveUrl(const std::string& url);

}  // namespace platform::html

PLATFORM_PUBLIC_END

/*
 * Turns the address a page wants to open into a ResolvedUrl: blank, http, a local file, or
 * refused. ResolveUrl trims the input and tries blank and http first; what remains is a file URL
 * or a plain path, and both end as one native path that is cleaned and written back as a file URL.
 * The result starts out refused, so each early return that sets no kind is a refusal.
 */
#include "platform/html/document/url.h"

#include <cctype>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text_case.h"
#include "platform/net/http_client.h"

namespace platform::html {
namespace {

// Gives -1 for a character that is no hex digit, which is how PercentDecode tells an escape from a
// plain '%'.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two hex digits, so "100%" and "%zz" are copied as they stand. The text
        // is decoded once: "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A native path (separators already '/') as the suite writes it: an optional drive letter (there
// are no drives here), doubled slashes from "file:///" + "/folder".
std::string NormalizeLocalPath(std::string path) {
    if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
        path.erase(0, 3);
    else if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        path.erase(0, 2);
    size_t slashes = 0;
    while (slashes < path.size() && path[slashes] == '/') ++slashes;
    if (slashes > 1) path.erase(0, slashes - 1);
    return path;
}

}  // namespace

ResolvedUrl ResolveUrl(const std::string& input) {
    ResolvedUrl r;
    std::string url = input;
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.erase(0, 1);
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
    // Used for comparisons only; the path or http URL is taken from url, whose letter case is
    // kept.
    std::string lower = platform::LowerAscii(url);
    if (lower.empty() || lower == "about:blank") {
        r.kind = UrlKind::kBlank;
        r.url = "about:blank";
        return r;
    }
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        platform::net::UrlParts parts;
        if (!platform::net::CrackUrl(url, &parts)) return r;
        r.kind = UrlKind::kHttp;
        r.url = url;
        return r;
    }
    std::string path;
    if (lower.rfind("file:", 0) == 0) {
        std::string rest = url.substr(5);
        if (rest.rfind("//", 0) == 0 || rest.rfind("\\\\", 0) == 0) {
            size_t end = rest.find_first_of("/\\", 2);
            std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
            if (!host.empty() && platform::LowerAscii(host) != "localhost") return r;  // another machine's file
            rest = end == std::string::npos ? std::string("/") : rest.substr(end);
        }
        path = PercentDecode(rest);
    } else {
        // Any other scheme is refused; one letter before ':' is a drive.
        size_t colon = url.find(':');
        // "C:\a.html" has its colon at index 1 and passes as a path. "dir/a:b" passes too, because
        // '/' cannot stand in a scheme name.
        if (colon != std::string::npos && colon > 1) {
            bool scheme = std::isalpha(static_cast<unsigned char>(url[0])) != 0;
            for (size_t i = 1; i < colon && scheme; ++i) {
                char c = url[i];
                scheme = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
            }
            if (scheme) return r;
        }
        path = url;
    }
    // Separators go through the platform's path rule (which keeps '\\' trail bytes of GBK text).
    std::string native = platform::ToNativePath(path.c_str());
    native = NormalizeLocalPath(native);
    if (native.empty() || native == "/") return r;
    r.kind = UrlKind::kFile;
    r.nativePath = native;
    r.url = "file://" + (native[0] == '/' ? native : "/" + native);
    // Reported in code page 936 as the suite expects its texts.
    std::string gbk;
    // If the conversion fails, the URL stays as it was built.
    if (TryUtf8ToCp936(r.url, gbk)) r.url = gbk;
    return r;
}

}  // namespace platform::html

#include "promodesk/engine/search_pages.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/html/document/dom.h"
#include "promodesk/engine/request_catalogue.h"

namespace promodesk {

namespace {

using platform::html::Document;
using platform::html::Node;

// The page texts are UTF-8 once parsed; the literals here must be too (the sources are built
// for code page 936).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The number at the start of `rest` (white space skipped, thousands separators read through).
int LeadingCount(const std::string& rest) {
    size_t i = rest.find_first_not_of(" \t\r\n");
    long long n = 0;
    bool any = false;
    for (; i != std::string::npos && i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == ',' && any) continue;
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), 0x7fffffffLL);
        any = true;
    }
    return static_cast<int>(n);
}

std::vector<Node*> Elements(const Document& doc, const char* tag) {
    return doc.Root() ? platform::html::ElementsByTag(*doc.Root(), tag) : std::vector<Node*>();
}

bool AnyContains(const Document& doc, const char* tag, const std::string& text) {
    for (Node* n : Elements(doc, tag))
        if (platform::html::InnerText(*n).find(text) != std::string::npos) return true;
    return false;
}

// Links to the URL: the href equal to it ignoring case, or equal after its first 7 characters.
int ResultLinks(const Document& doc, const std::string& url, bool underH3) {
    const std::string wanted = Lower(url);
    int count = 0;
    for (Node* a : Elements(doc, "a")) {
        const std::string href = Lower(a->AttrOr("href"));
        if (href != wanted && (href.size() < 7 || href.substr(7) != wanted)) continue;
        if (underH3 && !(a->Parent() && a->Parent()->Is("h3"))) continue;
        ++count;
    }
    return count;
}

std::unique_ptr<Document> Parse(const std::string& page) { return Document::ParseBytes(page); }

}  // namespace

int BaiduUrlInclusion(const std::string& page) {
    auto doc = Parse(page);
    if (!doc) return 0;
    if (AnyContains(*doc, "strong", U8(u8"没有找到该URL"))) return 0;
    const std::string prefix = U8(u8"百度为您找到相关结果");
    for (Node* span : Elements(*doc, "span")) {
        const std::string text = platform::html::InnerText(*span);
        if (text.rfind(prefix, 0) == 0) return LeadingCount(text.substr(prefix.size()));
    }
    return 0;
}

int GoogleUrlInclusion(const std::string& page, const std::string& url) {
    auto doc = Parse(page);
    if (!doc) return -1;
    const std::string title = doc->Title();
    const std::string search = U8(u8"搜索");
    if (title.size() < search.size() || title.compare(title.size() - search.size(), search.size(), search) != 0)
        return -1;
    const std::string u = ToUtf8(url);
    if (title.find(u) != std::string::npos) {
        const std::string got = U8(u8"获得"), results = U8(u8"条结果");
        for (Node* div : Elements(*doc, "div")) {
            const std::string text = platform::html::InnerText(*div);
            if (text.rfind(got, 0) == 0 && text.find(results, got.size()) != std::string::npos)
                return LeadingCount(text.substr(got.size()));
        }
        return 0;
    }
    return ResultLinks(*doc, u, true);
}

int SosoUrlInclusion(const std::string& page, const std::string& url) {
    auto doc = Parse(page);
    if (!doc) return -1;
    const std::string u = ToUtf8(url);
    if (doc->Title().find(u) == std::string::npos) return -1;
    if (AnyContains(*doc, "h3", U8(u8"抱歉，找不到与"))) return 0;
    return ResultLinks(*doc, u, false);
}

int SogouUrlInclusion(const std::string& page, const std::string& url) {
    auto doc = Parse(page);
    if (!doc) return -1;
    const std::string title = doc->Title();
    if (title.find(U8(u8"请您输入验证码")) != std::string::npos || Lower(title) == "504 gateway time-out") return -1;
    return ResultLinks(*doc, ToUtf8(url), true);
}

int So360UrlInclusion(const std::string& page, const std::string& url) {
    auto doc = Parse(page);
    if (!doc) return 0;
    if (AnyContains(*doc, "h3", U8(u8"没有找到该URL"))) return 0;
    return ResultLinks(*doc, ToUtf8(url), false);
}

}  // namespace promodesk

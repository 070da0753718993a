// One downloaded HTML page and the questions the engine asks of it: its body text, title and
// metas, links leading off a site or staying on it, and what the search engines' answer pages
// print. The page comes as downloaded (the charset of its BOM or meta element, GBK when it names
// none); every text given or returned is code page 936, lengths are its byte lengths. One
// analyser per page, on one thread; nothing is kept between pages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::html {
class Document;
class Node;
}

namespace promodesk {

class THtmlParser {
public:
    explicit THtmlParser(const std::string& page);
    ~THtmlParser();
    THtmlParser(const THtmlParser&) = delete;
    THtmlParser& operator=(const THtmlParser&) = delete;

    // 1 when a document was made of the page, 0 when none (every question then finds nothing).
    int LoadHtml(const std::string& page);

    std::string GetBodyText() const;
    std::string GetTitle() const;
    // The content of the first keywords meta: whole, or its first comma-separated part.
    std::string GetMetaKeywords(int whole) const;
    std::string GetMetaDescription() const;
    // First keyword's length per body length, in ten-thousandths.
    int GetKeywordDensity() const;
    int GetTitleMetaScore() const;
    // Links leaving the site (absolute, to another host) and staying on it (naming the site, or
    // relative links to a file). `site` may carry a scheme and "www.".
    int CountOuterLinks(const std::string& site) const;
    int CountInnerLinks(const std::string& site) const;

    int GetStrongResultCount() const;
    std::string GetBoldParentText(const std::string& find) const;
    int GetBaiduResultCount() const;
    // Results naming `url` on each engine's answer page: 0 when the engine says it has none,
    // -1 (Google, Soso, Sogou) when the page is no result page.
    int GetBaiduUrlInclusion(const std::string& url) const;
    int GetGoogleUrlInclusion(const std::string& url) const;
    int GetSosoUrlInclusion(const std::string& url) const;
    int GetSogouUrlInclusion(const std::string& url) const;
    int Get360UrlInclusion(const std::string& url) const;

    // The number a result page prints: thousands separators dropped, white space and a sign
    // read, digits up to the first other character; 0 when no digit comes first.
    static int PageNumber(const std::string& text);

private:
    const std::vector<platform::html::Node*>& Elements(const char* tag) const;
    // The href of every link in lower case, in the order of Elements("a"): made once per page
    // for the six questions that compare them.
    const std::vector<std::string>& LowerHrefs() const;
    const std::string& TitleUtf8() const;

    std::unique_ptr<platform::html::Document> doc_;
    // Elements by tag in document order: those the questions ask for from one walk of the page
    // at load, any other tag gathered when first asked.
    mutable std::unordered_map<std::string, std::vector<platform::html::Node*>> byTag_;
    // The body's text, asked by two questions: made once per page.
    mutable std::optional<std::string> bodyText_;
    mutable std::optional<std::string> title_;  // UTF-8, as the page's questions compare it
    mutable std::optional<std::vector<std::string>> lowerHrefs_;
};

}  // namespace promodesk

/*
 * Answers questions about one downloaded page: its text, title and meta fields, its inner and
 * outer links, and the result counts that search engines print on it. LoadHtml parses the page and
 * gathers the needed elements in document order; the other methods read those lists. Body text,
 * title and lower-case links are worked out on first use and kept until the next load. The const
 * methods fill these caches without a lock, so two threads must not use one parser at once. Text
 * is compared in UTF-8 and converted only where it enters or leaves the class.
 */
#include "promodesk/engine/html_parser.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/base/text_case.h"
#include "platform/html/document/dom.h"
#include "promodesk/engine/request_catalogue.h"

namespace promodesk {

namespace {

using platform::html::Document;
using platform::html::Node;

// The tree holds UTF-8; the literals here must be too (the sources are built for code page 936).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// ASCII letters only: the tree's text is UTF-8, whose other bytes are never letters.
std::string Lower(std::string_view text) { return platform::LowerAscii(text); }

// Searching backwards from position 0 tests the start alone, without scanning the rest of a long
// text.
bool Begins(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Strips spaces only, not tabs or line breaks. For "  ab " the first kept character is 2 and the
// last 3, so two are returned; text of spaces alone is caught before the subtraction.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// innerText of the first element of `tag` whose text begins with `prefix`, after the prefix.
bool RestAfter(const std::vector<Node*>& elements, const std::string& prefix, std::string* rest) {
    // The first match in document order decides. Without one, rest is left untouched, so callers
    // must check the return value.
    for (Node* n : elements) {
        const std::string text = platform::html::InnerText(*n);
        if (Begins(text, prefix)) {
            *rest = text.substr(prefix.size());
            return true;
        }
    }
    return false;
}

bool AnyContains(const std::vector<Node*>& elements, const std::string& text) {
    for (Node* n : elements)
        if (Contains(platform::html::InnerText(*n), text)) return true;
    return false;
}

// Links to the URL: the href equal to it ignoring case, or equal after its first 7 characters
// (the scheme "http://" the engines print before it). `hrefs` are the links' own, lower case.
int ResultLinks(const std::vector<Node*>& links, const std::vector<std::string>& hrefs, const std::string& url,
                bool underH3) {
    const std::string wanted = Lower(ToUtf8(url));
    int count = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        const std::string& href = hrefs[i];
        if (href != wanted && (href.size() < 7 || href.compare(7, std::string::npos, wanted) != 0)) continue;
        Node* a = links[i];
        // Only a direct h3 parent counts; a link wrapped in another element inside the heading is
        // left out.
        if (underH3 && !(a->Parent() && a->Parent()->Is("h3"))) continue;
        ++count;
    }
    return count;
}

// The name must be passed in lower case, since only the page's side is lowered. The first meta
// with that name is taken, even when its content is empty.
std::string MetaContent(const std::vector<Node*>& metas, const char* name) {
    for (Node* meta : metas)
        if (Lower(meta->AttrOr("name")) == name) return FromUtf8(meta->AttrOr("content"));
    return {};
}

// The first comma-separated part; a part of 1024 bytes or more is not a keyword.
std::string FirstPart(const std::string& text) {
    // Without a comma, find returns npos and substr takes the whole text; "shoes,boots" gives
    // "shoes".
    const std::string part = text.substr(0, text.find(','));
    return part.size() >= 1024 ? std::string() : part;
}

// Lower-cased once in UTF-8: a byte of a two-byte GBK character may be an ASCII letter.
std::string ReducedSite(const std::string& site) {
    std::string s = Lower(ToUtf8(site));
    if (Begins(s, "http://")) s.erase(0, 7);
    else if (Begins(s, "https://")) s.erase(0, 8);
    if (Begins(s, "www.")) s.erase(0, 4);
    return s;
}

// The tags the questions ask for, gathered at load.
constexpr std::string_view kGathered[] = {"a", "b", "div", "h3", "meta", "span", "strong"};

bool IsAbsolute(const std::string& href) { return Begins(href, "http://") || Begins(href, "https://"); }

}  // namespace

THtmlParser::THtmlParser(const std::string& page) { LoadHtml(page); }
THtmlParser::~THtmlParser() = default;

int THtmlParser::LoadHtml(const std::string& page) {
    // All caches are dropped before the document is replaced, because byTag_ holds raw pointers
    // into the old tree. The return is 0 only when parsing yields no document; one without a root
    // gives 1 and empty lists.
    bodyText_.reset();
    title_.reset();
    lowerHrefs_.reset();
    byTag_.clear();
    doc_ = Document::ParseBytes(page);
    if (!doc_) return 0;
    Node* root = doc_->Root();
    if (!root) return 1;
    // Only the tags the questions ask for are gathered, each compared by name: listing every
    // element under its tag hashed every name of the page.
    std::vector<Node*>* lists[std::size(kGathered)];
    // Each tag gets its entry even if the page has no such element, so Elements finds an empty
    // list instead of walking the tree again.
    for (size_t i = 0; i < std::size(kGathered); ++i) lists[i] = &byTag_[std::string(kGathered[i])];
    // An explicit stack replaces recursion, so a deeply nested page cannot exhaust the call stack.
    std::vector<Node*> stack{root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->IsElement()) {
            const std::string& tag = node->Tag();
            for (size_t i = 0; i < std::size(kGathered); ++i) {
                if (tag == kGathered[i]) {
                    lists[i]->push_back(node);
                    break;
                }
            }
        }
        const auto& children = node->Children();
        // Children are pushed last to first so that they are popped in document order, on which
        // each "first element" answer depends.
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
    }
    return 1;
}

const std::string& THtmlParser::TitleUtf8() const {
    if (!title_) title_ = doc_ ? doc_->Title() : std::string();
    return *title_;
}

// A tag that was not gathered at load is collected on first request and then kept. Without a
// document a shared empty list is returned and nothing is stored, so a later load starts clean.
const std::vector<Node*>& THtmlParser::Elements(const char* tag) const {
    static const std::vector<Node*> kNone;
    auto found = byTag_.find(tag);
    if (found != byTag_.end()) return found->second;
    Node* root = doc_ ? doc_->Root() : nullptr;
    if (!root) return kNone;
    return byTag_.emplace(tag, platform::html::ElementsByTag(*root, tag)).first->second;
}

const std::vector<std::string>& THtmlParser::LowerHrefs() const {
    if (!lowerHrefs_) {
        const std::vector<Node*>& links = Elements("a");
        lowerHrefs_.emplace();
        lowerHrefs_->reserve(links.size());
        static const std::string kHref = "href";
        for (Node* a : links) {
            const std::string* href = a->Attr(kHref);
            // A link without an href still adds an empty string, because ResultLinks pairs this
            // list with the links by index.
            lowerHrefs_->push_back(href ? Lower(*href) : std::string());
        }
    }
    return *lowerHrefs_;
}

// Commas are removed before reading, so "1,234 pages" gives 1234. Reading stops at the first
// character that is not a digit, and text that does not begin with a number gives 0.
int THtmlParser::PageNumber(const std::string& text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != ',') digits += c;
    size_t i = digits.find_first_not_of(" \t\r\n\v\f");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (digits[i] == '+' || digits[i] == '-') negative = digits[i++] == '-';
    long long n = 0;
    // Capping at each digit keeps the product within long long however long the number is; the
    // largest result is 2147483647.
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) n = std::min(n * 10 + (digits[i] - '0'), 0x7fffffffLL);
    return static_cast<int>(negative ? -n : n);
}

std::string THtmlParser::GetBodyText() const {
    if (!bodyText_) {
        Node* body = doc_ ? doc_->Body() : nullptr;
        bodyText_ = body ? FromUtf8(platform::html::InnerText(*body)) : std::string();
    }
    return *bodyText_;
}

std::string THtmlParser::GetTitle() const {
    return FromUtf8(TitleUtf8());
}

std::string THtmlParser::GetMetaKeywords(int whole) const {
    const std::string content = MetaContent(Elements("meta"), "keywords");
    // A nonzero whole returns the entire content, which GetTitleMetaScore measures; the density
    // uses the first keyword alone.
    return whole ? content : FirstPart(content);
}

std::string THtmlParser::GetMetaDescription() const { return FirstPart(MetaContent(Elements("meta"), "description")); }

int THtmlParser::GetKeywordDensity() const {
    const float k = static_cast<float>(GetMetaKeywords(0).size());
    const float b = static_cast<float>(GetBodyText().size());
    // The 1 added avoids dividing by zero on an empty body. Sizes are in bytes: a keyword of 8 and
    // a body of 1023 give 8 / 1024 * 10000, cut to 78.
    return static_cast<int>(k / (b + 1) * 10000);
}

int THtmlParser::GetTitleMetaScore() const {
    const double t = static_cast<double>(GetTitle().size());
    const double d = static_cast<double>(GetMetaDescription().size());
    const double w = static_cast<double>(GetMetaKeywords(1).size());
    // A title of 20 bytes, a description of 30 and keywords of 20 score 50 * 0.2 + 20 * 0.5 = 20.
    return static_cast<int>((d + w) * 0.2 + t * 0.5);
}

int THtmlParser::CountOuterLinks(const std::string& site) const {
    const std::string reduced = ReducedSite(site);
    int count = 0;
    // Relative links and links without an href are not absolute, so they never count as outer.
    for (const std::string& href : LowerHrefs())
        if (IsAbsolute(href) && !Contains(href, reduced)) ++count;
    return count;
}

int THtmlParser::CountInnerLinks(const std::string& site) const {
    const std::string reduced = ReducedSite(site);
    int count = 0;
    for (const std::string& href : LowerHrefs()) {
        // An absolute link to another host is outer only, whatever its scheme.
        const bool relativeFile = !IsAbsolute(href) && Contains(href, "/") && href.find('.', 1) != std::string::npos;
        // A relative link counts when it has a slash and a dot after its first character:
        // "/news/a.html" does, "/news/" does not. An empty site is contained in each href, so
        // every link then counts as inner.
        if (Contains(href, reduced) || relativeFile) ++count;
    }
    return count;
}

int THtmlParser::GetStrongResultCount() const {
    std::string rest;
    return RestAfter(Elements("strong"), U8(u8"找到相关结果数"), &rest) ? PageNumber(rest) : 0;
}

std::string THtmlParser::GetBoldParentText(const std::string& find) const {
    const std::string wanted = ToUtf8(find);
    for (Node* b : Elements("b")) {
        if (!Contains(platform::html::InnerText(*b), wanted)) continue;
        Node* parent = b->Parent();
        // The search ends at the first bold element that holds the text, even when its parent
        // gives nothing.
        if (!parent || !parent->IsElement()) return {};
        const std::string text = platform::html::InnerText(*parent);
        const size_t space = text.find(' ');
        // What follows the parent's first space is returned: "Found 12 pages" gives "12 pages".
        // Without a space the whole text is kept.
        return FromUtf8(Trim(space == std::string::npos ? text : text.substr(space)));
    }
    return {};
}

int THtmlParser::GetBaiduResultCount() const {
    std::string rest;
    // The longer prefix must be tried first. The shorter one matches the same text but would leave
    // "约" in front of the digits, and PageNumber would read that as 0.
    if (RestAfter(Elements("span"), U8(u8"百度为您找到相关结果约"), &rest)) return PageNumber(rest);
    if (RestAfter(Elements("span"), U8(u8"百度为您找到相关结果"), &rest)) return PageNumber(rest);
    return 0;
}

int THtmlParser::GetBaiduUrlInclusion(const std::string&) const {
    // The not-found message is checked before the count. The parameter is unused: the page is
    // taken to be the answer for the URL already.
    if (AnyContains(Elements("strong"), U8(u8"没有找到该URL"))) return 0;
    std::string rest;
    return RestAfter(Elements("span"), U8(u8"百度为您找到相关结果"), &rest) ? PageNumber(rest) : 0;
}

int THtmlParser::GetGoogleUrlInclusion(const std::string& url) const {
    if (!doc_) return -1;
    const std::string& title = TitleUtf8();
    const std::string search = U8(u8"搜索");
    // -1 means the page is not a result page, as opposed to 0 for no results. The size test keeps
    // the subtraction from wrapping on a short title.
    if (title.size() < search.size() || title.compare(title.size() - search.size(), search.size(), search) != 0)
        return -1;
    // When the title names the URL, the printed total is used: "获得 1,230 条结果" gives 1230.
    // Otherwise the matching links under h3 headings are counted.
    if (Contains(title, ToUtf8(url))) {
        const std::string got = U8(u8"获得"), results = U8(u8"条结果");
        for (Node* div : Elements("div")) {
            const std::string text = platform::html::InnerText(*div);
            if (Begins(text, got) && text.find(results, got.size()) != std::string::npos)
                return PageNumber(Trim(text.substr(got.size())));
        }
        return 0;
    }
    return ResultLinks(Elements("a"), LowerHrefs(), url, true);
}

int THtmlParser::GetSosoUrlInclusion(const std::string& url) const {
    if (!doc_ || !Contains(TitleUtf8(), ToUtf8(url))) return -1;
    if (AnyContains(Elements("h3"), U8(u8"抱歉，找不到与"))) return 0;
    return ResultLinks(Elements("a"), LowerHrefs(), url, false);
}

int THtmlParser::GetSogouUrlInclusion(const std::string& url) const {
    if (!doc_) return -1;
    const std::string& title = TitleUtf8();
    // A page asking for a verification code or reporting a gateway time-out says nothing about the
    // URL, so it gives -1 and is not mistaken for zero results.
    if (Contains(title, U8(u8"请您输入验证码")) || Lower(title) == "504 gateway time-out") return -1;
    return ResultLinks(Elements("a"), LowerHrefs(), url, true);
}

int THtmlParser::Get360UrlInclusion(const std::string& url) const {
    // Without a document the element lists are empty, so this method returns 0 where the Google,
    // Soso and Sogou ones return -1.
    if (AnyContains(Elements("h3"), U8(u8"没有找到该URL"))) return 0;
    return ResultLinks(Elements("a"), LowerHrefs(), url, false);
}

}  // namespace promodesk

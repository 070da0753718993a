// Deep nesting taken out of a page before gumbo sees it. Gumbo's scope checks walk its stack of
// open elements for every tag, so a page nested 50,000 deep costs it seconds; here the page is
// scanned once with a model of which tags the parser keeps open, and an element that would
// open past the depth is closed at once (its end tag moves up to its start tag), so its
// content goes beside it, as the tree copy does below kMaxTreeDepth. The model follows the parser where nesting is decided:
// elements that close their open siblings (p, li, dd, dt, table parts, options, headings, a,
// nobr, button), end tags that stop at special elements and formatting elements the parser
// reopens in every new block do here what they do there, so a page the parser nests less
// deep than the limit comes through unchanged.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/html/document/dom.h"

namespace platform::html {

namespace {

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (name == n) return true;
    return false;
}

// Names looked up by hash: the longer lists are asked for every tag of a page.
class NameSet {
public:
    NameSet(std::initializer_list<std::string_view> names) : names_(names.begin(), names.end()) {}
    bool Has(std::string_view name) const { return names_.count(name) != 0; }

private:
    std::unordered_set<std::string_view> names_;
};

bool IsVoidElement(std::string_view n) {
    static const NameSet names{"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                     "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    return names.Has(n);
}

// Elements the parser closes when a sibling of their kind starts (or merges, or keeps only in
// tables): they never nest by themselves, and are not counted.
bool IsSelfLimiting(std::string_view n) {
    static const NameSet names{"html", "head", "body", "frameset", "p", "tbody", "thead", "tfoot", "tr", "td", "th", "caption",
                     "colgroup", "option", "optgroup", "rb", "rp", "rt", "rtc"};
    return names.Has(n);
}

bool IsHeading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

bool IsSpecial(std::string_view n) {
    static const NameSet names{"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
                     "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
                     "footer", "form", "frameset", "head", "header", "hgroup", "html", "iframe", "li", "listing",
                     "main", "marquee", "menu", "nav", "noembed", "noframes", "noscript", "object", "ol", "p",
                     "plaintext", "pre", "script", "search", "section", "select", "style", "summary", "table",
                     "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "xmp", "mi",
                     "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"};
    return IsHeading(n) || IsVoidElement(n) || names.Has(n);
}

// Where a search for an open element to close stops.
bool IsScopeBoundary(std::string_view n) {
    return OneOf(n, {"applet", "marquee", "object", "table", "template", "html", "foreignobject", "mtext",
                     "annotation-xml"});
}

bool IsRawText(std::string_view n) {
    return OneOf(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"});
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

class Scanner {
public:
    Scanner(std::string_view in, size_t maxDepth) : in_(in), maxDepth_(maxDepth) {}

    std::string Run() {
        out_.reserve(in_.size());
        while (pos_ < in_.size()) {
            const size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) {
                out_.append(in_.substr(pos_));
                break;
            }
            out_.append(in_.substr(pos_, lt - pos_));
            pos_ = lt;
            Markup();
        }
        return std::move(out_);
    }

private:
    // At a '<'.
    void Markup() {
        const size_t start = pos_;
        auto at = [&](size_t i) { return start + i < in_.size() ? in_[start + i] : '\0'; };
        if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
            size_t end = in_.substr(start).starts_with("<!-->")    ? start + 5
                         : in_.substr(start).starts_with("<!--->") ? start + 6
                                                                   : CommentEnd(start + 4);
            Copy(start, end);
            return;
        }
        if (at(1) == '!' || at(1) == '?' || (at(1) == '/' && at(2) != '>' && !IsLetter(at(2)))) {
            Copy(start, TagEnd(start + 1));  // bogus comment, doctype
            return;
        }
        if (at(1) == '/' && at(2) == '>') {
            Copy(start, start + 3);
            return;
        }
        if (at(1) == '/') {
            std::string name;
            bool selfClosing = false;
            const size_t end = ReadTag(start + 2, name, selfClosing);
            EndTag(name, start, end);
            return;
        }
        if (!IsLetter(at(1))) {
            Copy(start, start + 1);
            return;
        }
        std::string name;
        bool selfClosing = false;
        const size_t end = ReadTag(start + 1, name, selfClosing);
        StartTag(name, selfClosing, start, end);
    }

    void Copy(size_t from, size_t to) {
        to = std::min(to, in_.size());
        out_.append(in_.substr(from, to - from));
        pos_ = to;
    }

    size_t CommentEnd(size_t from) const {
        size_t a = in_.find("-->", from), b = in_.find("--!>", from);
        if (a == std::string_view::npos && b == std::string_view::npos) return in_.size();
        if (b < a) return b + 4;
        return a + 3;
    }

    size_t TagEnd(size_t from) const {
        size_t end = in_.find('>', from);
        return end == std::string_view::npos ? in_.size() : end + 1;
    }

    // A tag's name (lower case) and attributes as the tokenizer reads them, quotes included;
    // the position after its '>' (the end of the input when it has none).
    size_t ReadTag(size_t i, std::string& name, bool& selfClosing) const {
        while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '/' && in_[i] != '>') name += Lower(in_[i++]);
        while (i < in_.size()) {
            const char c = in_[i];
            if (IsSpace(c)) {
                ++i;
            } else if (c == '/') {
                selfClosing = i + 1 < in_.size() && in_[i + 1] == '>';
                ++i;
            } else if (c == '>') {
                return i + 1;
            } else {
                selfClosing = false;
                ++i;  // the first character of a name may be anything, '=' too
                while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '/' && in_[i] != '>' && in_[i] != '=') ++i;
                while (i < in_.size() && IsSpace(in_[i])) ++i;
                if (i < in_.size() && in_[i] == '=') {
                    ++i;
                    while (i < in_.size() && IsSpace(in_[i])) ++i;
                    if (i < in_.size() && (in_[i] == '"' || in_[i] == '\'')) {
                        const size_t close = in_.find(in_[i], i + 1);
                        i = close == std::string_view::npos ? in_.size() : close + 1;
                    } else {
                        while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '>') ++i;
                    }
                }
            }
        }
        return in_.size();
    }

    bool Foreign() const { return foreign_ > 0; }

    void Push(const std::string& name) {
        if (name == "svg" || name == "math") ++foreign_;
        const bool counted = !IsSelfLimiting(name);
        depth_ += counted ? 1 : 0;
        if (IsMarker(name)) active_.push_back({});
        ++openByName_[name];
        open_.push_back({name, counted, ++lastId_});
    }
    void Remove(size_t index) {
        if (open_[index].name == "svg" || open_[index].name == "math") --foreign_;
        if (IsMarker(open_[index].name)) {
            while (!active_.empty() && !active_.back().name.empty()) DropActive(active_.size() - 1);
            if (!active_.empty()) active_.pop_back();
        }
        if (IsFormatting(open_[index].name)) {
            // Closed by something else, it still counts while the parser keeps it to reopen.
            for (size_t i = active_.size(); i-- > 0;) {
                if (active_[i].id == open_[index].id) {
                    active_[i].offStack = true;
                    ++offStack_;
                    break;
                }
            }
        }
        depth_ -= open_[index].counted ? 1 : 0;
        --openByName_[open_[index].name];
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void PopTo(size_t index) {  // pops open_[index] and everything above it
        while (open_.size() > index) Remove(open_.size() - 1);
    }
    // The innermost open element named as one of `names`, searching down until `stop` says so.
    template <class Stop>
    bool FindOpen(std::initializer_list<std::string_view> names, Stop stop, size_t& index) const {
        // Most searches are for what is not open at all: answered without the walk.
        bool any = false;
        for (std::string_view n : names) {
            auto it = openByName_.find(std::string(n));
            any = any || (it != openByName_.end() && it->second > 0);
        }
        if (!any) return false;
        for (size_t i = open_.size(); i-- > 0;) {
            if (OneOf(open_[i].name, names)) {
                index = i;
                return true;
            }
            if (stop(open_[i].name)) return false;
        }
        return false;
    }
    template <class Stop>
    void CloseOpen(std::initializer_list<std::string_view> names, Stop stop) {
        size_t index = 0;
        if (FindOpen(names, stop, index)) PopTo(index);
    }

    bool InSelect() const {
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].name == "option" || open_[i].name == "optgroup") continue;
            return open_[i].name == "select";
        }
        return false;
    }
    static bool InScopeStop(std::string_view n) {
        return IsScopeBoundary(n) || n == "caption" || n == "td" || n == "th";
    }
    static bool ButtonScopeStop(std::string_view n) { return InScopeStop(n) || n == "button"; }
    static bool TableStop(std::string_view n) { return n == "table" || n == "template" || n == "html"; }
    static bool ClosesP(std::string_view n) {
        static const NameSet names{"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                         "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                         "p", "search", "section", "summary", "ul", "pre", "listing", "form", "xmp", "plaintext", "hr",
                         "li", "dd", "dt"};
        return IsHeading(n) || names.Has(n);
    }
    static bool IsBreakout(std::string_view n) {
        static const NameSet names{"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                         "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s",
                         "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var", "font"};
        return IsHeading(n) || names.Has(n);
    }
    static bool IsMarker(std::string_view n) {
        return OneOf(n, {"td", "th", "caption", "applet", "object", "marquee", "template"});
    }
    // The formatting elements the parser keeps to reopen after what closed them (in every new
    // paragraph, cell or block): the last of `name` since the last marker, or npos.
    size_t FindActive(std::string_view name) const {
        for (size_t i = active_.size(); i-- > 0;) {
            if (active_[i].name.empty()) break;
            if (active_[i].name == name) return i;
        }
        return std::string::npos;
    }
    void DropActive(size_t index) {
        if (active_[index].offStack) --offStack_;
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void AddActive(const std::string& name, std::string key) {
        // At most three alike are kept, the earliest goes.
        size_t alike = 0, earliest = std::string::npos;
        for (size_t i = active_.size(); i-- > 0 && !active_[i].name.empty();) {
            if (active_[i].key == key) {
                ++alike;
                earliest = i;
            }
        }
        if (alike >= 3) DropActive(earliest);
        active_.push_back({name, std::move(key), open_.back().id, false});
    }
    static bool IsTablePart(std::string_view n) {
        return OneOf(n, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"});
    }
    static bool IsFormatting(std::string_view n) {
        static const NameSet names{"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};
        return names.Has(n);
    }

    void StartTag(const std::string& name, bool selfClosing, size_t start, size_t end) {
        if (Foreign() && IsBreakout(name)) {
            // HTML content in <svg> or <math> ends it (up to where HTML starts again).
            CloseOpen({"svg", "math"}, [](std::string_view n) {
                return OneOf(n, {"foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
            });
        }
        if (Foreign() && selfClosing) {
            Copy(start, end);
            return;
        }
        if (InSelect() && !OneOf(name, {"option", "optgroup", "select", "input", "keygen", "textarea", "script",
                                        "template", "hr"})) {
            Copy(start, end);  // ignored in a select
            return;
        }
        if (InSelect() && OneOf(name, {"input", "keygen", "textarea", "select"})) {
            CloseOpen({"select"}, InScopeStop);
            if (name == "select") {  // ends the open one and opens none
                Copy(start, end);
                return;
            }
        }
        // Start tags that close open elements first, as the parser does.
        if (!Foreign()) {
            if (ClosesP(name)) CloseOpen({"p"}, ButtonScopeStop);
            auto special = [](std::string_view n) { return IsSpecial(n) && n != "address" && n != "div" && n != "p"; };
            if (name == "li") CloseOpen({"li"}, special);
            if (name == "dd" || name == "dt") CloseOpen({"dd", "dt"}, special);
            size_t index = 0;
            // The adoption agency takes an open a or nobr out of the open elements; what it
            // contains stays open.
            if (name == "a" || name == "nobr") {
                if (FindActive(name) != std::string::npos && FindOpen({name}, InScopeStop, index)) Remove(index);
                const size_t active = FindActive(name);
                if (active != std::string::npos) DropActive(active);
            }
            if (name == "button") CloseOpen({"button"}, InScopeStop);
            if (IsHeading(name) && !open_.empty() && IsHeading(open_.back().name)) PopTo(open_.size() - 1);
            if (IsTablePart(name)) {
                // Outside a table the parser ignores them.
                size_t table = 0;
                if (!FindOpen({"table"}, [](std::string_view n) { return n == "template"; }, table)) {
                    Copy(start, end);
                    return;
                }
            }
            if (name == "td" || name == "th") CloseOpen({"td", "th"}, TableStop);
            if (name == "tr") CloseOpen({"tr"}, TableStop);
            if (name == "tbody" || name == "thead" || name == "tfoot") CloseOpen({"tbody", "thead", "tfoot"}, TableStop);
            if (name == "caption" || name == "colgroup") CloseOpen({"caption", "colgroup"}, TableStop);
            if (name == "option" || name == "optgroup") {
                if (!open_.empty() && open_.back().name == "option") PopTo(open_.size() - 1);
                if (name == "optgroup" && !open_.empty() && open_.back().name == "optgroup") PopTo(open_.size() - 1);
            }
            if (name == "table") {
                // A table started in a table (not in one of its cells) closes the first.
                size_t index = 0;
                if (FindOpen({"table", "td", "th", "caption"}, [](std::string_view) { return false; }, index) &&
                    open_[index].name == "table")
                    PopTo(index);
            }
        }
        if (IsVoidElement(name) || OneOf(name, {"html", "head", "body", "frameset"})) {
            Copy(start, end);
            return;
        }
        if (!Foreign() && IsRawText(name)) {
            // Its content is text up to its own end tag: copied whole, nothing in it counts.
            Copy(start, end);
            if (name == "plaintext") {
                Copy(pos_, in_.size());
                return;
            }
            Copy(pos_, RawTextEnd(name));
            return;
        }
        size_t index = 0;
        if (name == "form" && FindOpen({"form"}, [](std::string_view) { return false; }, index)) {
            Copy(start, end);  // ignored by the parser
            return;
        }
        if (depth_ + offStack_ >= maxDepth_ && !IsSelfLimiting(name)) {
            ++closed_[name];
            Copy(start, end);
            out_ += "</" + name + ">";
            return;
        }
        Copy(start, end);
        Push(name);
        if (IsFormatting(name) && !Foreign()) AddActive(name, std::string(in_.substr(start + 1 + name.size(), end - start - 1 - name.size())));
    }

    void EndTag(const std::string& name, size_t start, size_t end) {
        auto closed = closed_.find(name);
        if (closed != closed_.end() && closed->second > 0) {
            --closed->second;  // written already
            pos_ = end;
            return;
        }
        Copy(start, end);
        size_t index = 0;
        if (InSelect() && !OneOf(name, {"option", "optgroup", "select", "template"})) return;  // ignored in a select
        if (name == "form") {
            // Closes the form alone; what it holds stays open.
            if (FindOpen({"form"}, InScopeStop, index)) Remove(index);
        } else if (IsFormatting(name) && FindActive(name) != std::string::npos) {
            // The adoption agency takes the element out of the open ones, whatever it
            // contains (what it contains stays open), and out of those to reopen; one open
            // but out of scope stays.
            if (FindOpen({name}, InScopeStop, index)) {
                Remove(index);
                DropActive(FindActive(name));
            } else if (!FindOpen({name}, [](std::string_view) { return false; }, index)) {
                DropActive(FindActive(name));
            }
        } else if (name == "p") {
            CloseOpen({"p"}, ButtonScopeStop);
        } else if (OneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
            CloseOpen({name}, TableStop);
        } else if (IsSpecial(name)) {
            // An end tag of a special element closes it when it is in scope.
            CloseOpen({name}, InScopeStop);
        } else {
            // Any other closes the innermost element of its name unless a special one stands
            // between.
            CloseOpen({name}, [](std::string_view n) { return IsSpecial(n); });
        }
    }

    size_t RawTextEnd(std::string_view name) const {
        for (size_t i = in_.find("</", pos_); i != std::string_view::npos; i = in_.find("</", i + 2)) {
            if (in_.size() - i - 2 < name.size()) break;
            bool same = true;
            for (size_t k = 0; k < name.size() && same; ++k) same = Lower(in_[i + 2 + k]) == name[k];
            const size_t after = i + 2 + name.size();
            if (same && (after >= in_.size() || IsSpace(in_[after]) || in_[after] == '/' || in_[after] == '>'))
                return i;
        }
        return in_.size();
    }

    std::string_view in_;
    size_t maxDepth_;
    size_t pos_ = 0;
    std::string out_;
    struct Open {
        std::string name;
        bool counted;  // elements that close their own kind do not count toward the depth
        uint64_t id;
    };
    std::vector<Open> open_;
    size_t depth_ = 0;  // open elements that count, formatting ones aside
    struct Active {
        std::string name;  // empty: a marker (a cell, caption, object ... began)
        std::string key;   // the tag's attributes as written
        uint64_t id = 0;   // its open element
        bool offStack = false;
    };
    std::vector<Active> active_;
    size_t offStack_ = 0;  // entries of active_ whose element is no longer open
    uint64_t lastId_ = 0;
    std::unordered_map<std::string, size_t> openByName_;
    int foreign_ = 0;
    std::unordered_map<std::string, size_t> closed_;  // elements closed at once, by name
};

}  // namespace

std::string LimitNestingDepth(std::string_view html, size_t maxDepth) { return Scanner(html, maxDepth).Run(); }

}  // namespace platform::html

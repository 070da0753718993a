// Deep nesting taken out of a page before gumbo sees it. Gumbo's scope checks walk its stack of
// open elements for every tag, so a page nested 50,000 deep costs it seconds; here the page is
// scanned once with a model of which tags the parser keeps open, and an element that would
// open past the depth is closed at once (its end tag moves up to its start tag), so its
// content goes beside it, as the tree copy does below kMaxTreeDepth. The model follows the parser where nesting is decided:
// elements that close their open siblings (p, li, dd, dt, table parts, options, headings, a,
// nobr, button), end tags that stop at special elements and formatting elements the parser
// reopens in every new block do here what they do there, so a page the parser nests less
// deep than the limit comes through unchanged.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/html/document/dom.h"
#include "platform/html/document/name_place.h"

namespace platform::html {

namespace {

// What the model asks of a tag name, looked up once per tag.
enum Trait : uint32_t {
    kVoid = 1u << 0,
    kSelfLimiting = 1u << 1,  // closed when a sibling of its kind starts: never nests by itself, not counted
    kSpecial = 1u << 2,
    kScopeBoundary = 1u << 3,  // where a search for an open element to close stops
    kRawText = 1u << 4,
    kClosesP = 1u << 5,
    kBreakout = 1u << 6,  // HTML content that ends <svg> or <math>
    kMarker = 1u << 7,
    kTablePart = 1u << 8,
    kFormatting = 1u << 9,
    kHeading = 1u << 10,
    kForeignRoot = 1u << 11,       // svg, math
    kForeignHtmlPoint = 1u << 12,  // where HTML starts again inside them
    kTableStop = 1u << 13,
    kSelectKept = 1u << 14,  // start tags a select does not ignore
    kEndsSelect = 1u << 15,
    kOptionLike = 1u << 16,
    kDocumentLevel = 1u << 17,
    kSelectEndKept = 1u << 18,  // end tags a select does not ignore
    kItemPassable = 1u << 19,   // special elements a new li, dd or dt looks past (address, div, p)
};

// The names the model tells apart; every other name is kOther.
enum Id : uint8_t {
    kOther, kA, kButton, kCaption, kColgroup, kDd, kDt, kForm, kHtml, kLi, kMath, kNobr, kOption, kOptgroup,
    kP, kPlaintext, kSelect, kSvg, kTable, kTbody, kTd, kTemplate, kTfoot, kTh, kThead, kTr,
};

struct Kind {
    Id id = kOther;
    uint32_t traits = 0;
};

class KindTable {
public:
    KindTable() {
        auto add = [this](uint32_t trait, std::initializer_list<std::string_view> names) {
            for (std::string_view n : names) kinds_[n].traits |= trait;
        };
        add(kVoid | kSpecial, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                               "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
        add(kSelfLimiting, {"html", "head", "body", "frameset", "p", "tbody", "thead", "tfoot", "tr", "td", "th", "caption",
                            "colgroup", "option", "optgroup", "rb", "rp", "rt", "rtc"});
        add(kSpecial, {"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
                       "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
                       "footer", "form", "frameset", "head", "header", "hgroup", "html", "iframe", "li", "listing",
                       "main", "marquee", "menu", "nav", "noembed", "noframes", "noscript", "object", "ol", "p",
                       "plaintext", "pre", "script", "search", "section", "select", "style", "summary", "table",
                       "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "xmp", "mi",
                       "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"});
        add(kScopeBoundary, {"applet", "marquee", "object", "table", "template", "html", "foreignobject", "mtext",
                             "annotation-xml"});
        add(kRawText, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"});
        add(kClosesP, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                       "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                       "p", "search", "section", "summary", "ul", "pre", "listing", "form", "xmp", "plaintext", "hr",
                       "li", "dd", "dt"});
        add(kBreakout, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                        "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s",
                        "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var", "font"});
        add(kMarker, {"td", "th", "caption", "applet", "object", "marquee", "template"});
        add(kTablePart, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"});
        add(kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
        add(kHeading | kSpecial | kClosesP | kBreakout, {"h1", "h2", "h3", "h4", "h5", "h6"});
        add(kForeignRoot, {"svg", "math"});
        add(kForeignHtmlPoint, {"foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
        add(kTableStop, {"table", "template", "html"});
        add(kSelectKept, {"option", "optgroup", "select", "input", "keygen", "textarea", "script", "template", "hr"});
        add(kEndsSelect, {"input", "keygen", "textarea", "select"});
        add(kOptionLike, {"option", "optgroup"});
        add(kDocumentLevel, {"html", "head", "body", "frameset"});
        add(kSelectEndKept, {"option", "optgroup", "select", "template"});
        add(kItemPassable, {"address", "div", "p"});
        const std::pair<std::string_view, Id> ids[] = {
            {"a", kA},         {"button", kButton}, {"caption", kCaption},     {"colgroup", kColgroup}, {"dd", kDd},
            {"dt", kDt},       {"form", kForm},     {"html", kHtml},           {"li", kLi},             {"math", kMath},
            {"nobr", kNobr},   {"option", kOption}, {"optgroup", kOptgroup},   {"p", kP},               {"plaintext", kPlaintext},
            {"select", kSelect}, {"svg", kSvg},     {"table", kTable},         {"tbody", kTbody},       {"td", kTd},
            {"template", kTemplate}, {"tfoot", kTfoot}, {"th", kTh},           {"thead", kThead},       {"tr", kTr},
        };
        for (const auto& [name, id] : ids) kinds_[name].id = id;
    }
    Kind Of(std::string_view name) const {
        auto found = kinds_.find(name);
        return found == kinds_.end() ? Kind{} : found->second;
    }

private:
    std::unordered_map<std::string_view, Kind> kinds_;
};

const KindTable& Kinds() {
    static const KindTable table;
    return table;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A tag as the model sees it: its lower-case name, what the name is and a number that is the
// same for equal names (known names and others alike), so the open elements compare numbers.
struct Tag {
    std::string name;
    Kind kind;
    uint32_t key = 0;
    bool Is(uint32_t trait) const { return (kind.traits & trait) != 0; }
};

class Scanner {
public:
    Scanner(std::string_view in, size_t maxDepth) : in_(in), maxDepth_(maxDepth) {}

    // True when something was closed early: `out` is then the page as changed. A page that
    // needs nothing (nearly every one) is not copied.
    bool Run(std::string& out) {
        while (pos_ < in_.size()) {
            const size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) {
                Copy(pos_, in_.size());
                break;
            }
            Copy(pos_, lt);
            Markup();
        }
        if (changed_) out = std::move(out_);
        return changed_;
    }

private:
    struct Open {
        uint32_t key;
        uint32_t traits;
        Id id;
        bool counted;  // elements that close their own kind do not count toward the depth
        uint64_t uid;
        bool Is(uint32_t trait) const { return (traits & trait) != 0; }
    };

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
            bool selfClosing = false;
            const size_t end = ReadTag(start + 2, tag_, selfClosing);
            EndTag(tag_, start, end);
            return;
        }
        if (!IsLetter(at(1))) {
            Copy(start, start + 1);
            return;
        }
        bool selfClosing = false;
        const size_t end = ReadTag(start + 1, tag_, selfClosing);
        StartTag(tag_, selfClosing, start, end);
    }

    // The input from `from` (always where the copy stands) to `to` goes out as it is; until the
    // first change the output is the input itself and nothing is written.
    void Copy(size_t from, size_t to) {
        to = std::min(to, in_.size());
        if (changed_) out_.append(in_.substr(from, to - from));
        pos_ = to;
    }
    // The output departs from the input here: what came before is written out once.
    void Change() {
        if (changed_) return;
        changed_ = true;
        out_.reserve(in_.size() + 64);
        out_.assign(in_.substr(0, pos_));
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
    size_t ReadTag(size_t i, Tag& tag, bool& selfClosing) {
        const size_t nameStart = i;
        while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '/' && in_[i] != '>') ++i;
        tag.name.assign(in_.data() + nameStart, i - nameStart);
        for (char& c : tag.name) c = Lower(c);
        Classify(tag);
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

    // One lookup per tag: its kind and its number.
    void Classify(Tag& tag) {
        // A page repeats a few names: the last name met at the name's place answers most tags
        // without hashing the name in full.
        const std::string& name = tag.name;
        Recent& recent = recent_[NamePlace(name, recent_.size())];
        if (recent.known && recent.name == name) {
            tag.key = recent.key;
            tag.kind = kindByKey_[tag.key];
            return;
        }
        auto found = keys_.find(tag.name);
        if (found == keys_.end()) {
            found = keys_.emplace(tag.name, static_cast<uint32_t>(openByKey_.size())).first;
            openByKey_.push_back(0);
            kindByKey_.push_back(Kinds().Of(tag.name));
        }
        tag.key = found->second;
        tag.kind = kindByKey_[tag.key];
        recent.name = name;
        recent.key = tag.key;
        recent.known = true;
    }
    uint32_t KeyOf(Id id) {
        // The numbers of the names the model asks for by name, made when first asked.
        uint32_t& key = idKeys_[id];
        if (key == 0) {
            static const std::array<std::string_view, 26> kNames = {
                "", "a", "button", "caption", "colgroup", "dd", "dt", "form", "html", "li", "math", "nobr", "option",
                "optgroup", "p", "plaintext", "select", "svg", "table", "tbody", "td", "template", "tfoot", "th",
                "thead", "tr"};
            Tag tag;
            tag.name = std::string(kNames[id]);
            Classify(tag);
            key = tag.key + 1;
        }
        return key - 1;
    }

    bool Foreign() const { return foreign_ > 0; }

    void Push(const Tag& tag) {
        if (tag.Is(kForeignRoot)) ++foreign_;
        const bool counted = !tag.Is(kSelfLimiting);
        depth_ += counted ? 1 : 0;
        if (tag.Is(kMarker)) active_.push_back({});
        ++openByKey_[tag.key];
        open_.push_back({tag.key, tag.kind.traits, tag.kind.id, counted, ++lastId_});
    }
    void Remove(size_t index) {
        const Open removed = open_[index];
        if (removed.Is(kForeignRoot)) --foreign_;
        if (removed.Is(kMarker)) {
            while (!active_.empty() && active_.back().key != kNoKey) DropActive(active_.size() - 1);
            if (!active_.empty()) active_.pop_back();
        }
        if (removed.Is(kFormatting)) {
            // Closed by something else, it still counts while the parser keeps it to reopen.
            for (size_t i = active_.size(); i-- > 0;) {
                if (active_[i].uid == removed.uid) {
                    active_[i].offStack = true;
                    ++offStack_;
                    break;
                }
            }
        }
        depth_ -= removed.counted ? 1 : 0;
        --openByKey_[removed.key];
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void PopTo(size_t index) {  // pops open_[index] and everything above it
        while (open_.size() > index) Remove(open_.size() - 1);
    }
    // The innermost open element of one of the numbers `keys`, searching down until `stop`
    // says so.
    template <class Stop>
    bool FindOpen(std::initializer_list<uint32_t> keys, Stop stop, size_t& index) const {
        // Most searches are for what is not open at all: answered without the walk.
        bool any = false;
        for (uint32_t k : keys) any = any || openByKey_[k] > 0;
        if (!any) return false;
        for (size_t i = open_.size(); i-- > 0;) {
            for (uint32_t k : keys) {
                if (open_[i].key == k) {
                    index = i;
                    return true;
                }
            }
            if (stop(open_[i])) return false;
        }
        return false;
    }
    template <class Stop>
    void CloseOpen(std::initializer_list<uint32_t> keys, Stop stop) {
        size_t index = 0;
        if (FindOpen(keys, stop, index)) PopTo(index);
    }

    bool InSelect() const {
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].Is(kOptionLike)) continue;
            return open_[i].id == kSelect;
        }
        return false;
    }
    static bool InScopeStop(const Open& o) {
        return o.Is(kScopeBoundary) || o.id == kCaption || o.id == kTd || o.id == kTh;
    }
    static bool ButtonScopeStop(const Open& o) { return InScopeStop(o) || o.id == kButton; }
    static bool TableStop(const Open& o) { return o.Is(kTableStop); }
    static bool Never(const Open&) { return false; }

    // The formatting elements the parser keeps to reopen after what closed them (in every new
    // paragraph, cell or block): the last of `key` since the last marker, or npos.
    size_t FindActive(uint32_t key) const {
        for (size_t i = active_.size(); i-- > 0;) {
            if (active_[i].key == kNoKey) break;
            if (active_[i].key == key) return i;
        }
        return std::string::npos;
    }
    void DropActive(size_t index) {
        if (active_[index].offStack) --offStack_;
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void AddActive(uint32_t key, std::string_view attributes) {
        // At most three alike are kept, the earliest goes.
        size_t alike = 0, earliest = std::string::npos;
        for (size_t i = active_.size(); i-- > 0 && active_[i].key != kNoKey;) {
            if (active_[i].key == key && active_[i].attributes == attributes) {
                ++alike;
                earliest = i;
            }
        }
        if (alike >= 3) DropActive(earliest);
        active_.push_back({key, attributes, open_.back().uid, false});
    }

    void StartTag(const Tag& tag, bool selfClosing, size_t start, size_t end) {
        if (Foreign() && tag.Is(kBreakout)) {
            // HTML content in <svg> or <math> ends it (up to where HTML starts again).
            CloseOpen({KeyOf(kSvg), KeyOf(kMath)}, [](const Open& o) { return o.Is(kForeignHtmlPoint); });
        }
        if (Foreign() && selfClosing) {
            Copy(start, end);
            return;
        }
        const Id id = tag.kind.id;
        if (InSelect()) {
            if (!tag.Is(kSelectKept)) {
                Copy(start, end);  // ignored in a select
                return;
            }
            if (tag.Is(kEndsSelect)) {
                CloseOpen({KeyOf(kSelect)}, InScopeStop);
                if (id == kSelect) {  // ends the open one and opens none
                    Copy(start, end);
                    return;
                }
            }
        }
        // Start tags that close open elements first, as the parser does.
        if (!Foreign()) {
            if (tag.Is(kClosesP)) CloseOpen({KeyOf(kP)}, ButtonScopeStop);
            auto special = [](const Open& o) { return o.Is(kSpecial) && !o.Is(kItemPassable); };
            if (id == kLi) CloseOpen({KeyOf(kLi)}, special);
            if (id == kDd || id == kDt) CloseOpen({KeyOf(kDd), KeyOf(kDt)}, special);
            size_t index = 0;
            // The adoption agency takes an open a or nobr out of the open elements; what it
            // contains stays open.
            if (id == kA || id == kNobr) {
                if (FindActive(tag.key) != std::string::npos && FindOpen({tag.key}, InScopeStop, index)) Remove(index);
                const size_t active = FindActive(tag.key);
                if (active != std::string::npos) DropActive(active);
            }
            if (id == kButton) CloseOpen({KeyOf(kButton)}, InScopeStop);
            if (tag.Is(kHeading) && !open_.empty() && open_.back().Is(kHeading)) PopTo(open_.size() - 1);
            if (tag.Is(kTablePart)) {
                // Outside a table the parser ignores them.
                size_t table = 0;
                if (!FindOpen({KeyOf(kTable)}, [](const Open& o) { return o.id == kTemplate; }, table)) {
                    Copy(start, end);
                    return;
                }
            }
            if (id == kTd || id == kTh) CloseOpen({KeyOf(kTd), KeyOf(kTh)}, TableStop);
            if (id == kTr) CloseOpen({KeyOf(kTr)}, TableStop);
            if (id == kTbody || id == kThead || id == kTfoot) CloseOpen({KeyOf(kTbody), KeyOf(kThead), KeyOf(kTfoot)}, TableStop);
            if (id == kCaption || id == kColgroup) CloseOpen({KeyOf(kCaption), KeyOf(kColgroup)}, TableStop);
            if (id == kOption || id == kOptgroup) {
                if (!open_.empty() && open_.back().id == kOption) PopTo(open_.size() - 1);
                if (id == kOptgroup && !open_.empty() && open_.back().id == kOptgroup) PopTo(open_.size() - 1);
            }
            if (id == kTable) {
                // A table started in a table (not in one of its cells) closes the first.
                if (FindOpen({KeyOf(kTable), KeyOf(kTd), KeyOf(kTh), KeyOf(kCaption)}, Never, index) &&
                    open_[index].id == kTable)
                    PopTo(index);
            }
        }
        if (tag.Is(kVoid | kDocumentLevel)) {
            Copy(start, end);
            return;
        }
        if (!Foreign() && tag.Is(kRawText)) {
            // Its content is text up to its own end tag: copied whole, nothing in it counts.
            Copy(start, end);
            if (id == kPlaintext) {
                Copy(pos_, in_.size());
                return;
            }
            Copy(pos_, RawTextEnd(tag.name));
            return;
        }
        size_t index = 0;
        if (id == kForm && FindOpen({tag.key}, Never, index)) {
            Copy(start, end);  // ignored by the parser
            return;
        }
        if (depth_ + offStack_ >= maxDepth_ && !tag.Is(kSelfLimiting)) {
            ++closed_[tag.name];
            Copy(start, end);
            Change();
            out_ += "</" + tag.name + ">";
            return;
        }
        Copy(start, end);
        Push(tag);
        if (tag.Is(kFormatting) && !Foreign())
            AddActive(tag.key, in_.substr(start + 1 + tag.name.size(), end - start - 1 - tag.name.size()));
    }

    void EndTag(const Tag& tag, size_t start, size_t end) {
        if (!closed_.empty()) {
            auto closed = closed_.find(tag.name);
            if (closed != closed_.end() && closed->second > 0) {
                --closed->second;  // written already
                Change();
                pos_ = end;
                return;
            }
        }
        Copy(start, end);
        size_t index = 0;
        if (InSelect() && !tag.Is(kSelectEndKept)) return;  // ignored in a select
        if (tag.kind.id == kForm) {
            // Closes the form alone; what it holds stays open.
            if (FindOpen({tag.key}, InScopeStop, index)) Remove(index);
        } else if (tag.Is(kFormatting) && FindActive(tag.key) != std::string::npos) {
            // The adoption agency takes the element out of the open ones, whatever it
            // contains (what it contains stays open), and out of those to reopen; one open
            // but out of scope stays.
            if (FindOpen({tag.key}, InScopeStop, index)) {
                Remove(index);
                DropActive(FindActive(tag.key));
            } else if (!FindOpen({tag.key}, Never, index)) {
                DropActive(FindActive(tag.key));
            }
        } else if (tag.kind.id == kP) {
            CloseOpen({tag.key}, ButtonScopeStop);
        } else if (tag.Is(kTablePart)) {
            CloseOpen({tag.key}, TableStop);
        } else if (tag.Is(kSpecial)) {
            // An end tag of a special element closes it when it is in scope.
            CloseOpen({tag.key}, InScopeStop);
        } else {
            // Any other closes the innermost element of its name unless a special one stands
            // between.
            CloseOpen({tag.key}, [](const Open& o) { return o.Is(kSpecial); });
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

    static constexpr uint32_t kNoKey = UINT32_MAX;  // a marker among the active formatting elements

    std::string_view in_;
    size_t maxDepth_;
    size_t pos_ = 0;
    std::string out_;
    bool changed_ = false;
    Tag tag_;  // the tag being read, its name's storage kept from tag to tag
    std::unordered_map<std::string, uint32_t> keys_;  // the number of each name seen
    struct Recent {
        std::string name;
        uint32_t key = 0;
        bool known = false;
    };
    std::array<Recent, 64> recent_;
    std::vector<size_t> openByKey_;                   // open elements by number
    std::vector<Kind> kindByKey_;
    std::array<uint32_t, 26> idKeys_{};               // KeyOf's, plus one
    std::vector<Open> open_;
    size_t depth_ = 0;  // open elements that count, formatting ones aside
    struct Active {
        uint32_t key = kNoKey;        // kNoKey: a marker (a cell, caption, object ... began)
        std::string_view attributes;  // the tag's attributes as written
        uint64_t uid = 0;             // its open element
        bool offStack = false;
    };
    std::vector<Active> active_;
    size_t offStack_ = 0;  // entries of active_ whose element is no longer open
    uint64_t lastId_ = 0;
    int foreign_ = 0;
    std::unordered_map<std::string, size_t> closed_;  // elements closed at once, by name
};

}  // namespace

bool LimitNestingDepth(std::string_view html, size_t maxDepth, std::string& limited) {
    return Scanner(html, maxDepth).Run(limited);
}

std::string LimitNestingDepth(std::string_view html, size_t maxDepth) {
    std::string limited;
    return LimitNestingDepth(html, maxDepth, limited) ? limited : std::string(html);
}

}  // namespace platform::html

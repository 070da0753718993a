// innerText close to a browser's: text as laid out, without markup. There is no style engine
// under it, so "block" and "hidden" come from the element names, the hidden attribute and an
// inline display:none.
#include <string_view>

#include "platform/html/document/dom.h"
#include "platform/html/document/name_place.h"

namespace platform::html {

namespace {

// What the walk needs to know of an element's name, looked up once per element: the lists
// compared name by name cost more than the rest of the walk.
enum TagTrait : unsigned {
    kBlock = 1,
    kSkippedTag = 2,
    kPreformatted = 4,
    kParagraph = 8,
    kRow = 16,
    kCell = 32,
    kBreak = 64,
};

// The names with traits, in a table of 256 places probed linearly from the name's place: a few
// comparisons per element, where hashing every name in full for a hash map was a third of the
// walk.
class TraitTable {
public:
    TraitTable() {
        for (const char* name : {"address", "article", "aside",  "blockquote", "body",    "caption",  "center", "dd",
                                 "details", "dialog",  "dir",    "div",        "dl",      "dt",       "fieldset", "figcaption",
                                 "figure",  "footer",  "form",   "h1",         "h2",      "h3",       "h4",     "h5",
                                 "h6",      "header",  "hgroup", "hr",         "html",    "legend",   "li",     "listing",
                                 "main",    "menu",    "nav",    "ol",         "p",       "plaintext", "pre",   "section",
                                 "summary", "table",   "ul",     "xmp"})
            Add(name, kBlock);
        for (const char* name : {"script", "style", "head", "title", "noscript", "template", "iframe", "object", "select",
                                 "textarea", "input", "button", "datalist", "noembed", "noframes"})
            Add(name, kSkippedTag);
        for (const char* name : {"pre", "listing", "plaintext", "xmp"}) Add(name, kPreformatted);
        Add("p", kParagraph);
        Add("tr", kRow);
        Add("td", kCell);
        Add("th", kCell);
        Add("br", kBreak);
    }

    unsigned Find(std::string_view name) const {
        if (name.empty()) return 0;
        for (size_t i = Place(name);; i = (i + 1) % kPlaces) {
            const Entry& e = entries_[i];
            if (e.name.empty()) return 0;
            if (e.name == name) return e.traits;
        }
    }

private:
    static constexpr size_t kPlaces = 256;  // well over twice the names, so a probe ends soon
    struct Entry {
        std::string_view name;
        unsigned traits = 0;
    };
    static size_t Place(std::string_view name) { return NamePlace(name, kPlaces); }
    void Add(std::string_view name, unsigned traits) {
        size_t i = Place(name);
        while (!entries_[i].name.empty() && entries_[i].name != name) i = (i + 1) % kPlaces;
        entries_[i].name = name;
        entries_[i].traits |= traits;
    }
    Entry entries_[kPlaces];
};

unsigned TraitsOf(const std::string& tag) {
    static const TraitTable table;
    return table.Find(tag);
}

bool IsSkipped(const Node& element, unsigned traits) {
    if (traits & kSkippedTag) return true;
    for (const auto& [name, value] : element.Attributes()) {
        if (name == "hidden") return true;
        if (name != "style") continue;
        std::string compact;
        for (char c : value)
            if (c != ' ' && c != '\t') compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (compact.find("display:none") != std::string::npos) return true;
    }
    return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

class TextBuilder {
public:
    // A line break the layout requires (count 1 around blocks, 2 around paragraphs); runs of
    // them merge and they vanish at the start and the end.
    void RequireBreaks(int count) {
        if (count > pendingBreaks_) pendingBreaks_ = count;
        pendingSpace_ = false;
    }

    void Collapsed(std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            char c = text[i];
            if (IsSpace(c)) {
                pendingSpace_ = true;
                ++i;
                continue;
            }
            if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
                // A no-break space survives collapsing as an ordinary space: code page 936
                // has no character for it.
                Flush();
                out_ += ' ';
                i += 2;
                continue;
            }
            // A run of shown characters goes in at once.
            size_t end = i + 1;
            while (end < text.size() && !IsSpace(text[end]) && text[end] != '\xC2') ++end;
            Flush();
            out_.append(text.data() + i, end - i);
            i = end;
        }
    }

    void Preformatted(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                LineBreak();
            } else if (c == '\n') {
                LineBreak();
            } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
                Flush();
                out_ += ' ';
                ++i;
            } else {
                Flush();
                out_ += c;
            }
        }
    }

    // Spaces at the edge of a line or cell are not shown.
    void DropSpace() { pendingSpace_ = false; }

    void LineBreak() {
        pendingSpace_ = false;
        Flush();
        out_ += "\r\n";
        atLineStart_ = true;
    }

    void Tab() {
        pendingSpace_ = false;
        Flush();
        out_ += '\t';
    }

    std::string Take() { return std::move(out_); }

private:
    void Flush() {
        if (pendingBreaks_ > 0 && !out_.empty()) {
            // Already at the start of a line after a <br>: one break less.
            for (int i = atLineStart_ ? 1 : 0; i < pendingBreaks_; ++i) out_ += "\r\n";
            atLineStart_ = true;
            pendingSpace_ = false;
        }
        pendingBreaks_ = 0;
        if (pendingSpace_ && !out_.empty() && !atLineStart_ && out_.back() != '\t') out_ += ' ';
        pendingSpace_ = false;
        atLineStart_ = false;
    }

    std::string out_;
    int pendingBreaks_ = 0;
    bool pendingSpace_ = false;
    bool atLineStart_ = true;
};

bool IsCell(const Node& node) { return node.IsElement() && (TraitsOf(node.Tag()) & kCell); }

void Walk(const Node& node, bool pre, bool cellFollows, TextBuilder& out);

// The children in order; each cell learns from here whether another follows it (asking the
// parent for a cell's place made wide rows quadratic).
void WalkChildren(const Node& node, bool pre, TextBuilder& out) {
    const auto& children = node.Children();
    size_t lastCell = 0;
    for (size_t i = children.size(); i-- > 0;) {
        if (IsCell(*children[i])) {
            lastCell = i;
            break;
        }
    }
    for (size_t i = 0; i < children.size(); ++i) Walk(*children[i], pre, i < lastCell, out);
}

void Walk(const Node& node, bool pre, bool cellFollows, TextBuilder& out) {
    if (node.IsText()) {
        if (pre)
            out.Preformatted(node.Data());
        else
            out.Collapsed(node.Data());
        return;
    }
    if (node.Type() != NodeType::kElement && node.Type() != NodeType::kDocument) return;
    const unsigned traits = node.IsElement() ? TraitsOf(node.Tag()) : 0;
    if (node.IsElement()) {
        if (IsSkipped(node, traits)) return;
        if (traits & kBreak) {
            out.LineBreak();
            return;
        }
    }
    const bool paragraph = traits & kParagraph;
    const bool block = traits & kBlock;
    const bool row = traits & kRow;
    if (paragraph)
        out.RequireBreaks(2);
    else if (block || row)
        out.RequireBreaks(1);
    const bool cell = traits & kCell;
    if (cell) out.DropSpace();
    WalkChildren(node, pre || (traits & kPreformatted), out);
    if (paragraph)
        out.RequireBreaks(2);
    else if (block || row)
        out.RequireBreaks(1);
    if (cell && cellFollows) out.Tab();
}

void AppendTextContent(const Node& node, std::string& out) {
    if (node.IsText()) out += node.Data();
    for (const auto& child : node.Children()) AppendTextContent(*child, out);
}

}  // namespace

std::string InnerText(const Node& node) {
    TextBuilder out;
    if (node.IsText()) {
        out.Collapsed(node.Data());
        return out.Take();
    }
    // Asked of a hidden element itself, a browser gives its text content.
    if (node.IsElement() && IsSkipped(node, TraitsOf(node.Tag()))) {
        std::string text;
        AppendTextContent(node, text);
        return text;
    }
    WalkChildren(node, node.IsElement() && (TraitsOf(node.Tag()) & kPreformatted), out);
    return out.Take();
}

}  // namespace platform::html

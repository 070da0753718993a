// innerText close to a browser's: text as laid out, without markup. There is no style engine
// under it, so "block" and "hidden" come from the element names, the hidden attribute and an
// inline display:none.
#include <string_view>

#include "platform/html/document/dom.h"

namespace platform::html {

namespace {

bool IsOneOf(const std::string& tag, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (tag == name) return true;
    return false;
}

bool IsBlock(const std::string& tag) {
    return IsOneOf(tag, {"address", "article", "aside",  "blockquote", "body",    "caption",  "center", "dd",
                         "details", "dialog",  "dir",    "div",        "dl",      "dt",       "fieldset", "figcaption",
                         "figure",  "footer",  "form",   "h1",         "h2",      "h3",       "h4",     "h5",
                         "h6",      "header",  "hgroup", "hr",         "html",    "legend",   "li",     "listing",
                         "main",    "menu",    "nav",    "ol",         "p",       "plaintext", "pre",   "section",
                         "summary", "table",   "ul",     "xmp"});
}

bool IsSkipped(const Node& element) {
    const std::string& tag = element.Tag();
    if (IsOneOf(tag, {"script", "style", "head", "title", "noscript", "template", "iframe", "object", "select",
                      "textarea", "input", "button", "datalist", "noembed", "noframes"}))
        return true;
    if (element.Attr("hidden")) return true;
    if (const std::string* style = element.Attr("style")) {
        std::string compact;
        for (char c : *style)
            if (c != ' ' && c != '\t') compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (compact.find("display:none") != std::string::npos) return true;
    }
    return false;
}

bool IsPreformatted(const std::string& tag) { return IsOneOf(tag, {"pre", "listing", "plaintext", "xmp"}); }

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
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (IsSpace(c)) {
                pendingSpace_ = true;
                continue;
            }
            if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
                // A no-break space survives collapsing as an ordinary space: code page 936
                // has no character for it.
                Flush();
                out_ += ' ';
                ++i;
                continue;
            }
            Flush();
            out_ += c;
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

bool IsCell(const Node& node) { return node.IsElement() && (node.Tag() == "td" || node.Tag() == "th"); }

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
    const std::string& tag = node.Tag();
    if (node.IsElement()) {
        if (IsSkipped(node)) return;
        if (tag == "br") {
            out.LineBreak();
            return;
        }
    }
    const bool paragraph = tag == "p";
    const bool block = node.IsElement() && IsBlock(tag);
    const bool row = tag == "tr";
    if (paragraph)
        out.RequireBreaks(2);
    else if (block || row)
        out.RequireBreaks(1);
    const bool cell = tag == "td" || tag == "th";
    if (cell) out.DropSpace();
    WalkChildren(node, pre || IsPreformatted(tag), out);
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
    if (node.IsElement() && IsSkipped(node)) {
        std::string text;
        AppendTextContent(node, text);
        return text;
    }
    WalkChildren(node, node.IsElement() && IsPreformatted(node.Tag()), out);
    return out.Take();
}

}  // namespace platform::html

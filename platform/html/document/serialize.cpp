// HTML text of the tree the way browsers serialize (innerHTML/outerHTML).
#include <string_view>

#include "platform/html/document/dom.h"

namespace platform::html {

namespace {

bool IsVoid(const std::string& tag) {
    static const char* const kVoid[] = {"area", "base",  "basefont", "bgsound", "br",    "col",   "embed",
                                        "frame", "hr",   "img",      "input",   "keygen", "link", "meta",
                                        "param", "source", "track",  "wbr"};
    for (const char* name : kVoid)
        if (tag == name) return true;
    return false;
}

bool IsRawText(const std::string& tag) {
    return tag == "style" || tag == "script" || tag == "xmp" || tag == "iframe" || tag == "noembed" ||
           tag == "noframes" || tag == "plaintext" || tag == "noscript";
}

void Escape(std::string_view text, bool attribute, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";
            ++i;
        } else if (attribute && c == '"') {
            out += "&quot;";
        } else if (!attribute && c == '<') {
            out += "&lt;";
        } else if (!attribute && c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void SerializeChildren(const Node& node, std::string& out);

// Raw text is written as it is unless it would end its element early ("</script" inside a
// script's text, put there by an edit): then it is escaped as ordinary text, which keeps it
// text when read again.
bool EndsRawText(std::string_view text, const std::string& tag) {
    for (size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (text.size() - at - 2 < tag.size()) return false;
        bool same = true;
        for (size_t i = 0; i < tag.size() && same; ++i)
            same = (text[at + 2 + i] | 0x20) == tag[i];
        if (same) return true;
    }
    return false;
}

// Inside <svg> or <math> (up to an element where HTML starts again) names like "style" or "xmp"
// are not raw text: their text was read with references decoded and is written escaped.
bool InForeignContent(const Node& element) {
    for (const Node* n = &element; n; n = n->Parent()) {
        if (!n->IsElement()) continue;
        const std::string& tag = n->Tag();
        if (tag == "svg" || tag == "math") return true;
        if (tag == "foreignobject" || tag == "annotation-xml" || tag == "mtext" || tag == "mi" || tag == "mo" ||
            tag == "mn" || tag == "ms")
            return false;
    }
    return false;
}

// A comment's text must not close it ("-->", "--!>") or open another reading of it.
std::string CommentText(const std::string& data) {
    std::string text;
    text.reserve(data.size() + 8);
    // Spaces go in only after "--", so the first two characters are the data's.
    if (!data.empty() && (data[0] == '>' || data.compare(0, 2, "->") == 0)) text += ' ';
    for (size_t i = 0; i < data.size(); ++i) {
        text += data[i];
        const size_t n = text.size();  // the leading space, if any, is never part of "--"
        const bool next = i + 1 < data.size() && data[i + 1] == '>';
        if (next && ((n >= 2 && text.compare(n - 2, 2, "--") == 0) || (n >= 3 && text.compare(n - 3, 3, "--!") == 0)))
            text += ' ';
    }
    return text;
}

void SerializeNode(const Node& node, std::string& out) {
    switch (node.Type()) {
    case NodeType::kDocument:
        SerializeChildren(node, out);
        break;
    case NodeType::kDoctype:
        out += "<!DOCTYPE ";
        out += node.Data().empty() ? "html" : node.Data();
        out += '>';
        break;
    case NodeType::kComment:
        out += "<!--";
        out += CommentText(node.Data());
        out += "-->";
        break;
    case NodeType::kText: {
        const Node* parent = node.Parent();
        if (parent && parent->IsElement() && IsRawText(parent->Tag()) && !EndsRawText(node.Data(), parent->Tag()) &&
            !InForeignContent(*parent))
            out += node.Data();
        else
            Escape(node.Data(), false, out);
        break;
    }
    case NodeType::kElement:
        // Only valid names are written: a name with markup in it would be read back as that
        // markup. The tree holds none (dom.cpp checks them); this is the last guard.
        if (!IsValidElementName(node.Tag())) {
            SerializeChildren(node, out);
            break;
        }
        out += '<';
        out += node.Tag();
        for (const auto& [name, value] : node.Attributes()) {
            if (!IsValidAttributeName(name)) continue;
            out += ' ';
            out += name;
            out += "=\"";
            Escape(value, true, out);
            out += '"';
        }
        out += '>';
        if (IsVoid(node.Tag())) break;
        SerializeChildren(node, out);
        out += "</";
        out += node.Tag();
        out += '>';
        break;
    }
}

void SerializeChildren(const Node& node, std::string& out) {
    for (const auto& child : node.Children()) SerializeNode(*child, out);
}

}  // namespace

std::string SerializeOuter(const Node& node) {
    std::string out;
    SerializeNode(node, out);
    return out;
}

std::string SerializeInner(const Node& node) {
    std::string out;
    SerializeChildren(node, out);
    return out;
}

std::string SerializeDocument(const Document& doc) {
    std::string out;
    SerializeNode(*doc.Root(), out);
    return out;
}

}  // namespace platform::html

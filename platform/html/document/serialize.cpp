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
        out += node.Data();
        out += "-->";
        break;
    case NodeType::kText: {
        const Node* parent = node.Parent();
        if (parent && parent->IsElement() && IsRawText(parent->Tag()))
            out += node.Data();
        else
            Escape(node.Data(), false, out);
        break;
    }
    case NodeType::kElement:
        out += '<';
        out += node.Tag();
        for (const auto& [name, value] : node.Attributes()) {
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

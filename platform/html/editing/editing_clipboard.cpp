// HTML fragments in and out: parsing, making pasted HTML harmless, and the clipboard's
// "HTML Format" text.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/text_case.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_internal.h"
#include "platform/ui/clipboard.h"

namespace platform::html {

std::vector<std::unique_ptr<Node>> ParseFragment(const std::string& utf8Html) {
    auto doc = Document::Parse("<body>" + utf8Html);
    std::vector<std::unique_ptr<Node>> nodes;
    Node* body = doc->Body();
    if (!body) return nodes;
    while (body->ChildCount()) nodes.push_back(body->RemoveChild(0));
    return nodes;
}

namespace {

// The scheme of an address as a browser reads it (control characters and spaces ignored).
std::string SchemeOf(const std::string& url) {
    std::string compact;
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20) continue;
        if (c == ':') return platform::LowerAscii(compact);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        compact += c;
    }
    return {};
}

bool IsUrlAttribute(const std::string& name) {
    return name == "href" || name == "src" || name == "action" || name == "formaction" || name == "background" ||
           name == "lowsrc" || name == "dynsrc" || name == "data" || name == "codebase" || name == "xlink:href" ||
           name == "poster";
}

bool IsDroppedElement(const std::string& tag) {
    return tag == "script" || tag == "iframe" || tag == "frame" || tag == "frameset" || tag == "object" ||
           tag == "embed" || tag == "applet" || tag == "meta" || tag == "link" || tag == "base" || tag == "noscript" ||
           tag == "template" || tag == "style" || tag == "title" || tag == "head";
}

void Sanitize(Node& node) {
    for (size_t i = node.ChildCount(); i-- > 0;) {
        Node* child = node.Child(i);
        if (child->Type() == NodeType::kComment || child->Type() == NodeType::kDoctype) {
            node.RemoveChild(i);
            continue;
        }
        if (!child->IsElement()) continue;
        if (IsDroppedElement(child->Tag())) {
            node.RemoveChild(i);
            continue;
        }
        std::vector<std::string> drop;
        for (const auto& [name, value] : child->Attributes()) {
            if (name.size() > 2 && name.compare(0, 2, "on") == 0) {
                drop.push_back(name);
            } else if (IsUrlAttribute(name)) {
                std::string scheme = SchemeOf(value);
                bool pictureData = scheme == "data" && child->Is("img") && name == "src" &&
                                   platform::LowerAscii(value).find("data:image/") != std::string::npos &&
                                   platform::LowerAscii(value).find("svg") == std::string::npos;
                if (scheme == "javascript" || scheme == "vbscript" || scheme == "livescript" ||
                    (scheme == "data" && !pictureData))
                    drop.push_back(name);
            } else if (name == "style") {
                std::string lower = platform::LowerAscii(value);
                if (lower.find("expression") != std::string::npos || lower.find("javascript:") != std::string::npos ||
                    lower.find("behavior") != std::string::npos || lower.find("-moz-binding") != std::string::npos)
                    drop.push_back(name);
            }
        }
        for (const auto& name : drop) child->RemoveAttr(name);
        if (child->Is("form")) {
            // A pasted form would post wherever it says; its content stays.
            Sanitize(*child);
            editing::Unwrap(child);
            continue;
        }
        Sanitize(*child);
    }
}

}  // namespace

void SanitizeFragment(std::vector<std::unique_ptr<Node>>& nodes) {
    auto holder = Node::NewElement("div");
    for (auto& node : nodes) holder->AppendChild(std::move(node));
    nodes.clear();
    Sanitize(*holder);
    while (holder->ChildCount()) nodes.push_back(holder->RemoveChild(0));
}

std::string BuildHtmlClipboardText(const std::string& utf8Fragment) {
    std::string text =
        "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\nStartFragment:00000000\r\nEndFragment:00000000\r\n"
        "<html><body>\r\n<!--StartFragment -->\r\n";
    text += utf8Fragment;
    text += "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
    auto put = [&](const char* field, size_t value) {
        size_t at = text.find(field);
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%08zu", value);
        text.replace(at + std::char_traits<char>::length(field), 8, digits);
    };
    const size_t startHtml = text.find("<html>");
    const size_t startFragment = text.find("<!--StartFragment");
    const size_t endFragment = text.rfind("<!--EndFragment");
    put("StartHTML:", startHtml);
    put("EndHTML:", text.size());
    put("StartFragment:", startFragment);
    put("EndFragment:", endFragment);
    return text;
}

namespace {
long HeaderNumber(const std::string& text, const char* field) {
    size_t at = text.find(field);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + std::char_traits<char>::length(field), nullptr, 10);
}
}  // namespace

bool ExtractHtmlClipboardFragment(const std::string& text, std::string& fragment) {
    if (text.compare(0, 8, "Version:") != 0) return false;
    long start = HeaderNumber(text, "StartFragment:");
    long end = HeaderNumber(text, "EndFragment:");
    if (start >= 0 && end >= start && static_cast<size_t>(end) <= text.size()) {
        fragment = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        // The offsets may point at the comments themselves: cut them off.
        if (fragment.compare(0, 4, "<!--") == 0) {
            size_t close = fragment.find("-->");
            if (close != std::string::npos) fragment.erase(0, close + 3);
        }
        // The line breaks the format puts around the fragment are not part of it.
        if (fragment.compare(0, 2, "\r\n") == 0) fragment.erase(0, 2);
        if (fragment.size() >= 2 && fragment.compare(fragment.size() - 2, 2, "\r\n") == 0) fragment.resize(fragment.size() - 2);
        return true;
    }
    size_t begin = text.find("<!--StartFragment");
    size_t finish = text.find("<!--EndFragment");
    if (begin != std::string::npos && finish != std::string::npos && finish > begin) {
        // An unclosed start comment (outside text) must not make the cut run past the end one.
        size_t close = text.find("-->", begin);
        if (close != std::string::npos && close + 3 <= finish) {
            fragment = text.substr(close + 3, finish - close - 3);
            return true;
        }
    }
    long html = HeaderNumber(text, "StartHTML:");
    if (html >= 0 && static_cast<size_t>(html) < text.size()) {
        fragment = text.substr(static_cast<size_t>(html));
        return true;
    }
    return false;
}

unsigned HtmlClipboardFormat() {
    static const unsigned format = RegisterClipboardFormatA("HTML Format");
    return format;
}

const std::vector<std::string>& BlockFormatNames() {
    static const std::vector<std::string> names = {
        "Normal",    "Formatted", "Address",   "Heading 1",     "Heading 2",     "Heading 3",
        "Heading 4", "Heading 5", "Heading 6", "Numbered List", "Bulleted List", "Directory List",
        "Menu List", "Definition Term", "Definition"};
    return names;
}

}  // namespace platform::html

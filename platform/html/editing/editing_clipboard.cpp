// HTML fragments in and out: parsing and making pasted HTML harmless (the clipboard's "HTML
// Format" text is the clipboard's own, platform/ui/clipboard.h).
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

// Judged by its local name: a namespace prefix (xlink:href, or any other a reader may honour)
// carries an address as well as the bare name does, and the parser gives foreign content's
// xlink:href as a second "href" of the element.
bool IsUrlAttribute(const std::string& qualified) {
    const size_t colon = qualified.rfind(':');
    const std::string name = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    return name == "href" || name == "src" || name == "action" || name == "formaction" || name == "background" ||
           name == "lowsrc" || name == "dynsrc" || name == "data" || name == "codebase" || name == "poster";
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
        // An element may carry one name twice (see IsUrlAttribute): every attribute of a dropped
        // name goes, not only the first found.
        for (const auto& name : drop)
            while (child->Attr(name)) child->RemoveAttr(name);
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

const std::vector<std::string>& BlockFormatNames() {
    static const std::vector<std::string> names = {
        "Normal",    "Formatted", "Address",   "Heading 1",     "Heading 2",     "Heading 3",
        "Heading 4", "Heading 5", "Heading 6", "Numbered List", "Bulleted List", "Directory List",
        "Menu List", "Definition Term", "Definition"};
    return names;
}

}  // namespace platform::html

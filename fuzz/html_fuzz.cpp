// The HTML document over outside bytes (pages, mail, pasted fragments): the page parse with its
// serialization and text, and the fragment parse with the sanitizer. What the sanitizer lets
// through, written out and parsed again, must carry no script, no event handler and no address
// that runs script.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/html/document/dom.h"
#include "platform/html/editing/editing.h"

namespace {

using platform::html::Node;

std::string Serialize(const std::vector<std::unique_ptr<Node>>& nodes) {
    std::string html;
    for (const auto& node : nodes) html += platform::html::SerializeOuter(*node);
    return html;
}

// Whether an attribute's value is an address that runs script: its scheme as a browser reads
// it (spaces and control characters left out, any case).
bool ScriptAddress(const std::string& value) {
    std::string scheme;
    for (char c : value) {
        if (static_cast<unsigned char>(c) <= 0x20) continue;
        if (c == ':') break;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (scheme.size() > 10) return false;
    }
    return scheme == "javascript" || scheme == "vbscript" || scheme == "livescript";
}

// An attribute that carries an address, whatever its namespace prefix.
bool AddressAttribute(const std::string& qualified) {
    const size_t colon = qualified.rfind(':');
    const std::string name = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    return name == "href" || name == "src" || name == "action" || name == "formaction" || name == "background" ||
           name == "lowsrc" || name == "dynsrc" || name == "data" || name == "codebase" || name == "poster";
}

bool Acts(Node& node) {
    bool acts = false;
    platform::html::ForEachElement(node, [&](Node& element) {
        if (element.Is("script")) acts = true;
        for (const auto& [name, value] : element.Attributes()) {
            if (name.size() > 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N')) acts = true;
            if (AddressAttribute(name) && ScriptAddress(value)) acts = true;
        }
    });
    return acts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::unique_ptr<platform::html::Document> page = platform::html::Document::ParseBytes(bytes);
    if (page) {
        const std::string html = platform::html::SerializeDocument(*page);
        (void)platform::html::InnerText(*page->Root());
        (void)platform::html::Document::Parse(html);
    }

    std::vector<std::unique_ptr<Node>> fragment = platform::html::ParseFragment(bytes);
    platform::html::SanitizeFragment(fragment);
    for (auto& node : fragment) {
        if (Acts(*node)) __builtin_trap();  // the sanitized tree itself acts
    }
    const std::string clean = Serialize(fragment);
    std::vector<std::unique_ptr<Node>> reread = platform::html::ParseFragment(clean);
    for (auto& node : reread) {
        if (Acts(*node)) __builtin_trap();  // the sanitized text acts once it is read again
    }
    return 0;
}

/*
 * Bridges two encodings: callers pass and get code page 936 texts, while the pugixml tree holds
 * UTF-8. Element names, texts and attribute values are converted on the way in and out, but
 * attribute names go to pugixml unchanged. Missing nodes travel as empty handles, so lookups can
 * be chained and tested at the end.
 */
#include "poster/poster_xml.h"

#include <sstream>

#include "platform/base/codepage.h"

namespace poster {

namespace {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

}  // namespace

bool ParseGbkXml(const std::string& gbk, pugi::xml_document& doc) {
    const std::string utf8 = platform::Cp936ToUtf8(gbk);
    // The encoding is given explicitly, because the text is already UTF-8 whatever its declaration
    // says.
    return doc.load_buffer(utf8.data(), utf8.size(), kParseFlags, pugi::encoding_utf8);
}

pugi::xml_node ScriptRoot(const pugi::xml_document& doc) {
    int count = 0;
    pugi::xml_node second;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        ++count;
        if (count == 2) second = n;
    }
    // A declaration and the root make two. A comment at the top level counts as well, so a third
    // node leaves the script without a root.
    if (count != 2 || second.type() != pugi::node_element) return pugi::xml_node();
    return second;
}

std::string NodeName(pugi::xml_node node) { return platform::Utf8ToCp936(node.name()); }

std::string NodeText(pugi::xml_node node) { return platform::Utf8ToCp936(node.text().get()); }

bool HasAttr(pugi::xml_node node, const char* name) { return static_cast<bool>(node.attribute(name)); }

std::string Attr(pugi::xml_node node, const char* name) {
    return platform::Utf8ToCp936(node.attribute(name).value());
}

void SetAttr(pugi::xml_node node, const char* name, const std::string& gbk) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) a = node.append_attribute(name);
    a.set_value(platform::Cp936ToUtf8(gbk).c_str());
}

void SetText(pugi::xml_node node, const std::string& gbk) { node.text().set(platform::Cp936ToUtf8(gbk).c_str()); }

bool IsElementName(const std::string& gbk) {
    if (gbk.empty()) return false;
    const std::string utf8 = platform::Cp936ToUtf8(gbk);
    const unsigned char first = static_cast<unsigned char>(utf8[0]);
    // Bytes from 0x80 up are accepted, so Chinese names pass. Digits, "-" and "." may follow but
    // not come first.
    if (!(first >= 0x80 || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) {
        return false;
    }
    for (unsigned char c : utf8) {
        if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.') {
            continue;
        }
        return false;
    }
    return true;
}

pugi::xml_node Child(pugi::xml_node node, const std::string& gbkName) {
    // An invalid name, such as an empty one, finds nothing.
    if (!IsElementName(gbkName)) return pugi::xml_node();
    return node.child(platform::Cp936ToUtf8(gbkName).c_str());
}

pugi::xml_node ChildOrCreate(pugi::xml_node node, const std::string& gbkName) {
    if (!node || !IsElementName(gbkName)) return pugi::xml_node();
    pugi::xml_node c = Child(node, gbkName);
    // Appended behind the existing children, so a later lookup finds the same node.
    if (!c) c = node.append_child(platform::Cp936ToUtf8(gbkName).c_str());
    return c;
}

std::string SaveXml(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace poster

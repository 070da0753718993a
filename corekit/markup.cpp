/*
 * Holds an XML document as a pugixml tree of raw bytes and works on it through a cursor of three
 * nodes. Loading parses into a fresh tree; a text that fails leaves the document empty, with the
 * reason in m_strError. References are decoded when a value is read and escaped when one is set,
 * so the tree is printed without escaping. Searches move the cursor forward; adding or removing an
 * element moves it to the new or the preceding one. The cursor points into m_doc, so code that
 * replaces the tree must reset or remap it.
 */
#include "corekit/markup.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/errno_error.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace corekit {

// The cursor: main is a child of parent, and child is a child of main. A null main or child stands
// before the first element of its level, so the next search begins there; while main is null,
// child is null too.
struct CMarkup::Pos {
    pugi::xml_node parent;  // the document node at the top level
    pugi::xml_node main;
    pugi::xml_node child;
};

namespace {

// Byte-transparent: no entity decoding (the kit decodes on read, so references survive a
// load and save as written), no line-end or attribute normalisation, no encoding conversion.
// Whitespace text is kept so that the layout survives too.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_doctype | pugi::parse_ws_pcdata | pugi::parse_fragment;
// Values in the tree are already escaped, so escaping here would turn "&amp;" into "&amp;amp;".
// Raw output adds no indentation to the kept white space, and the declaration is held apart in
// m_declaration.
constexpr unsigned kFormatFlags = pugi::format_raw | pugi::format_no_escapes | pugi::format_no_declaration;

const char kBom[] = "\xEF\xBB\xBF";
const char kLineBreak[] = "\r\n";

// Appends to the caller's string, so text already in it, such as the declaration in GetDoc, stays
// in front. The string must outlive the writer.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(const char* text) {
    for (; *text; ++text)
        if (!IsSpace(*text)) return false;
    return true;
}

// White space ending a line: the text between elements that each stand on their own line.
bool IsLineBreak(const pugi::xml_node& n) {
    // A null node has another type, so a missing neighbour is no line break. The text may go on
    // after the '\n', as the indentation of the next line does.
    return n.type() == pugi::node_pcdata && IsBlank(n.value()) && std::strchr(n.value(), '\n');
}

// pugixml's handles are one pointer each; its null test is a call into the library, and the
// walks make it at every step, so the kit tests the pointer itself.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);
template <typename Handle>
bool IsNull(const Handle& h) {
    const void* p;
    // Copying the bytes reads the handle's private pointer without breaking the aliasing rules;
    // the asserts above guarantee that the sizes agree.
    std::memcpy(&p, &h, sizeof p);
    return p == nullptr;
}
// A null handle without the library's out-of-line constructor.
pugi::xml_node NullNode() { return std::bit_cast<pugi::xml_node>(static_cast<void*>(nullptr)); }

bool Matches(const pugi::xml_node& n, const char* name) {
    return n.type() == pugi::node_element && (!name || !*name || std::strcmp(n.name(), name) == 0);
}

// n, or the first element after it with that name, where n is null or carries the name.
pugi::xml_node NamedElementFrom(pugi::xml_node n, const char* name) {
    // The search by name does not look at the type, so it can stop on a processing instruction of
    // that name; the type test then sends the loop on.
    for (;; n = n.next_sibling(name)) {
        const pugi::xml_node_type type = n.type();
        if (type == pugi::node_element) return n;
        if (type == pugi::node_null) return NullNode();
    }
}

// The first element from n on (n included); one type test per node.
pugi::xml_node FirstElementFrom(pugi::xml_node n) {
    for (;; n = n.next_sibling()) {
        const pugi::xml_node_type type = n.type();
        if (type == pugi::node_element) return n;
        if (type == pugi::node_null) return NullNode();
    }
}

// The first element from n on (n included) with that name; null or "" matches any element.
pugi::xml_node NextElement(pugi::xml_node n, const char* name) {
    if (!name || !*name) return FirstElementFrom(n);
    // pugixml's own search skips nameless nodes; a processing instruction may share the name.
    if (!IsNull(n) && !Matches(n, name)) n = n.next_sibling(name);
    return NamedElementFrom(n, name);
}

// n itself is not considered; the result is null when no element precedes it.
pugi::xml_node PreviousElement(pugi::xml_node n) {
    for (n = n.previous_sibling(); n; n = n.previous_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

pugi::xml_node LastElement(const pugi::xml_node& parent) {
    for (pugi::xml_node n = parent.last_child(); n; n = n.previous_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

// A name that cannot end the tag or start an attribute or markup of its own.
bool IsValidName(const char* name) {
    if (!name || !*name) return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // The unsigned type lets bytes from 0x80 up, as in names of code page 936, pass; as
        // negative chars they would fall under the 0x20 test.
        if (c <= 0x20 || std::strchr("<>&\"'=/?!", c)) return false;
    }
    return true;
}

// U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
// DecodeEntity has already turned down surrogates and values above 0x10FFFF, so four bytes
// suffice.
void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One entity (the text between '&' and ';') in the document's code page; false leaves it as
// written, as for an unknown name or a character code page 936 lacks.
bool DecodeEntity(std::string_view entity, std::string& out) {
    // The five named ones, by length first: nearly every reference of a document is one of them.
    char named = 0;
    switch (entity.size()) {
        case 2:
            if (entity == "lt") named = '<';
            else if (entity == "gt") named = '>';
            break;
        case 3:
            if (entity == "amp") named = '&';
            break;
        case 4:
            if (entity == "quot") named = '"';
            else if (entity == "apos") named = '\'';
            break;
    }
    if (named) {
        out += named;
        return true;
    }
    if (entity.size() < 2 || entity[0] != '#') return false;
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    std::string_view digits = entity.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t cp = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // For "#x41" the digits give 4, then 4 * 16 + 1 = 65, the letter 'A'.
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Tested after each digit, so the next step starts from at most 0x10FFFF and cannot
        // overflow 32 bits, however many digits follow.
        if (cp > 0x10FFFF) return false;
    }
    // A zero byte would cut short the C strings that pugixml works with, and surrogates are not
    // characters.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return true;
    }
    std::string utf8, gbk;
    AppendUtf8(cp, utf8);
    // out is still unchanged when this fails; Unescape relies on that when it copies the reference
    // as written.
    if (!platform::TryUtf8ToCp936(utf8, gbk)) return false;
    out += gbk;
    return true;
}

// Appends to out and goes over the input once. Decoded text is not scanned again, so "&amp;lt;"
// gives "&lt;" and not "<".
void Unescape(std::string_view text, std::string& out) {
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, amp - i));
        // The longest entity is a numeric reference such as &#x10FFFF;.
        size_t semi = text.find(';', amp + 1);
        // For "&#x10FFFF;" the distance semi - amp is 9, so the limit of 10 leaves room for one
        // leading zero. Anything longer stays as written, and a lone '&' far from a ';' costs no
        // decoding.
        if (semi != std::string_view::npos && semi - amp <= 10 &&
            DecodeEntity(text.substr(amp + 1, semi - amp - 1), out)) {
            i = semi + 1;
        } else {
            // Only the '&' is passed over, since a real reference may start before the ';' just
            // found: "&x&lt;" gives "&x<".
            out += '&';
            i = amp + 1;
        }
    }
}

// Every '&' is escaped, even one that already starts a reference, so Unescape gives back exactly
// the text passed in. Quotes need it only in attribute values.
std::string Escape(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': quotes ? out += "&quot;" : out += c; break;
            case '\'': quotes ? out += "&apos;" : out += c; break;
            default: out += c;
        }
    }
    return out;
}

// The text of an element without child elements.
CString DataOf(const pugi::xml_node& e) {
    if (IsNull(e)) return {};
    pugi::xml_node first = e.first_child();
    if (IsNull(first)) return {};
    std::string out;
    if (IsNull(first.next_sibling()) && first.type() == pugi::node_pcdata) {
        // The usual element: one text, mostly without references.
        const char* value = first.value();
        // strchrnul returns the terminator when there is no '&', so the value can then be copied
        // without a pass through Unescape.
        const char* amp = strchrnul(value, '&');
        if (!*amp) return CString(std::string_view(value, static_cast<size_t>(amp - value)));
        const std::string_view rest(amp);
        out.reserve(static_cast<size_t>(amp - value) + rest.size());
        out.append(value, amp);
        Unescape(rest, out);
        return CString(std::move(out));
    }
    // Text and CDATA pieces are joined in document order, while comments and processing
    // instructions are skipped. One child element makes the result empty, even after text was
    // gathered.
    for (pugi::xml_node n = first; !IsNull(n); n = n.next_sibling()) {
        switch (n.type()) {
            case pugi::node_element: return {};
            case pugi::node_pcdata: Unescape(n.value(), out); break;
            // A CDATA section holds no references, so "&lt;" in it stays those four characters.
            case pugi::node_cdata: out += n.value(); break;
            default: break;
        }
    }
    return CString(std::move(out));
}

bool SetDataOf(pugi::xml_node e, const char* data, int flags) {
    // An element with child elements is refused, so setting data cannot drop a subtree. Comments
    // and processing instructions inside the element do not count and are removed with the old
    // text.
    if (!e || NextElement(e.first_child(), nullptr)) return false;
    e.remove_children();
    if (!data || !*data) return true;
    // "]]>" would end the section early, so data containing it is stored as escaped text despite
    // the flag. Readers get the same string either way.
    if ((flags & CMarkup::MNF_WITHCDATA) && !std::strstr(data, "]]>"))
        return e.append_child(pugi::node_cdata).set_value(data);
    return e.append_child(pugi::node_pcdata).set_value(Escape(data, false).c_str());
}

// A missing attribute and an empty one both give an empty string; callers cannot tell them apart.
CString AttribOf(const pugi::xml_node& e, const char* name) {
    if (IsNull(e) || !name) return {};
    pugi::xml_attribute a = e.attribute(name);
    if (IsNull(a)) return {};
    const char* value = a.value();
    const char* amp = strchrnul(value, '&');
    if (!*amp) return CString(std::string_view(value, static_cast<size_t>(amp - value)));
    const std::string_view rest(amp);
    std::string out;
    out.reserve(static_cast<size_t>(amp - value) + rest.size());
    out.append(value, amp);
    Unescape(rest, out);
    return CString(std::move(out));
}

bool SetAttribOf(pugi::xml_node e, const char* name, const char* value) {
    if (!e || !IsValidName(name)) return false;
    pugi::xml_attribute a = e.attribute(name);
    // An existing attribute keeps its place and gets the new value; a new one goes after the
    // others.
    if (!a) a = e.append_attribute(name);
    return a.set_value(Escape(value ? value : "", true).c_str());
}

CString SubDocOf(const pugi::xml_node& e) {
    if (!e) return {};
    std::string out;
    StringWriter writer(out);
    e.print(writer, "", kFormatFlags, pugi::encoding_utf8);
    pugi::xml_node after = e.next_sibling();
    // The copy takes the line end along but leaves the indentation of the next line: of "\r\n\t"
    // only "\r\n" is added.
    if (IsLineBreak(after)) {
        const char* value = after.value();
        out.append(value, std::strchr(value, '\n') + 1);
    }
    return CString(std::move(out));
}

// Values are kept as written and printed unescaped; a '"' inside a value that was quoted
// with '\'' has to become a reference, as every value is printed in '"'.
void QuoteAttributes(pugi::xml_node root) {
    // Walks the tree depth first without recursion, so deeply nested documents use no extra stack:
    // down to the first child, else to the next sibling, else up until an ancestor has one.
    for (pugi::xml_node n = root.first_child(); n;) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (!std::strchr(a.value(), '"')) continue;
            std::string value;
            for (const char* p = a.value(); *p; ++p) {
                if (*p == '"') value += "&quot;";
                else value += *p;
            }
            a.set_value(value.c_str());
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling()) n = n.parent();
        // The climb came back to the root, so every node has been visited.
        if (!n || n == root) break;
        n = n.next_sibling();
    }
}

// Parses one document or sub-document: an optional declaration (returned as written), one
// element, and around it only white space, comments, processing instructions or a DOCTYPE.
// `apostrophes`: whether the text may hold a '\'' (values quoted with it are requoted); the
// caller may know it already from its own pass over the text.
bool ParseText(pugi::xml_document& doc, std::string_view text, std::string* declaration, CString& error,
               bool apostrophes = true) {
    if (text.substr(0, 3) == kBom) text.remove_prefix(3);
    std::string decl;
    // The character after "<?xml" is tested so that a processing instruction such as
    // xml-stylesheet is not taken for the declaration.
    if (text.size() > 5 && text.substr(0, 5) == "<?xml" && (IsSpace(text[5]) || text[5] == '?')) {
        size_t end = text.find("?>");
        if (end == std::string_view::npos) {
            error = "unterminated XML declaration";
            return false;
        }
        // Cut off and kept as text because kParseFlags does not ask for declarations; pugixml
        // would drop it from the tree.
        decl = std::string(text.substr(0, end + 2));
        text.remove_prefix(end + 2);
    }
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
    if (!result) {
        // pugixml counts from the start of the buffer it was given, so the length of the removed
        // declaration is added: offset 5 after a declaration of 21 bytes is reported as 26. A byte
        // order mark is not counted.
        error.Format("%s at offset %ld", result.description(),
                     static_cast<long>(result.offset + static_cast<ptrdiff_t>(decl.size())));
        return false;
    }
    // parse_fragment lets pugixml accept text at the top level and a document without an element,
    // so both are checked here.
    int elements = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            ++elements;
        } else if (n.type() == pugi::node_cdata || (n.type() == pugi::node_pcdata && !IsBlank(n.value()))) {
            error = "text outside the root element";
            return false;
        }
    }
    if (elements != 1) {
        error = elements ? "more than one root element" : "no root element";
        return false;
    }
    // The declaration is already cut off, so an apostrophe found only there does not cause a walk
    // over the tree.
    if (apostrophes && text.find('\'') != std::string_view::npos) QuoteAttributes(doc);
    if (declaration) *declaration = std::move(decl);
    return true;
}

// Index path from the document node, to find the same node in a copy.
std::vector<size_t> PathOf(pugi::xml_node n) {
    // Positions count nodes of all kinds, text included. They are gathered from the node upwards
    // and reversed at the end: the second child of the document's first node gives {0, 1}, the
    // document node an empty path.
    std::vector<size_t> path;
    for (; n && n.parent(); n = n.parent()) {
        size_t index = 0;
        for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling()) ++index;
        path.push_back(index);
    }
    return {path.rbegin(), path.rend()};
}

// Both trees must have the same shape, as a tree and its fresh copy do. An empty path gives root
// itself.
pugi::xml_node NodeAt(pugi::xml_node root, const std::vector<size_t>& path) {
    pugi::xml_node n = root;
    for (size_t index : path) {
        n = n.first_child();
        for (size_t i = 0; i < index && n; ++i) n = n.next_sibling();
    }
    return n;
}

pugi::xml_node MapNode(const pugi::xml_node& n, pugi::xml_node otherRoot) {
    // A null node must be caught here, since its path is empty too and would lead to the document
    // node.
    return n ? NodeAt(otherRoot, PathOf(n)) : pugi::xml_node();
}

}  // namespace

// The other methods use m_doc and m_pos without a null test, so both exist from here on; moves
// swap them instead of emptying them.
CMarkup::CMarkup() : m_doc(std::make_unique<pugi::xml_document>()), m_pos(std::make_unique<Pos>()) {
    ResetPos();
}

// The result of SetDoc is dropped here; after a failure the document is empty and m_strError tells
// why.
CMarkup::CMarkup(const char* szDoc) : CMarkup() { SetDoc(szDoc); }

CMarkup::CMarkup(const CMarkup& other) : CMarkup() { *this = other; }

CMarkup& CMarkup::operator=(const CMarkup& other) {
    if (this == &other) return *this;
    auto doc = std::make_unique<pugi::xml_document>();
    doc->reset(*other.m_doc);
    auto pos = std::make_unique<Pos>();
    // The handles of other point into its own tree, so each is looked up again in the copy by its
    // path.
    pos->parent = MapNode(other.m_pos->parent, doc->root());
    pos->main = MapNode(other.m_pos->main, doc->root());
    pos->child = MapNode(other.m_pos->child, doc->root());
    m_doc = std::move(doc);
    m_pos = std::move(pos);
    m_declaration = other.m_declaration;
    m_bom = other.m_bom;
    m_strError = other.m_strError;
    return *this;
}

// A moved-from document is empty and usable.
CMarkup::CMarkup(CMarkup&& other) noexcept : CMarkup() { *this = std::move(other); }

CMarkup& CMarkup::operator=(CMarkup&& other) noexcept {
    if (this == &other) return *this;
    // The tree objects stay where they are and only their owners change, so the handles in the
    // swapped cursors remain valid.
    std::swap(m_doc, other.m_doc);
    std::swap(m_pos, other.m_pos);
    std::swap(m_declaration, other.m_declaration);
    std::swap(m_bom, other.m_bom);
    std::swap(m_strError, other.m_strError);
    // By now other holds the former content of this document, which is dropped here.
    other.Clear();
    return *this;
}

CMarkup::~CMarkup() = default;

// Leaves m_strError as it is, because Parse calls this after ParseText has set it.
void CMarkup::Clear() {
    m_doc->reset();
    m_declaration.clear();
    m_bom = false;
    // The reset destroyed the nodes the cursor pointed to.
    ResetPos();
}

bool CMarkup::Parse(const char* text, size_t length, bool apostrophes) {
    m_strError.Empty();
    auto doc = std::make_unique<pugi::xml_document>();
    std::string declaration;
    const bool ok = ParseText(*doc, std::string_view(text, length), &declaration, m_strError, apostrophes);
    // Done for both outcomes: a failed parse empties the document instead of keeping the old one.
    Clear();
    if (!ok) return false;
    m_doc = std::move(doc);
    m_declaration = std::move(declaration);
    // Needed a second time, as Clear set the cursor to the tree that was just replaced.
    ResetPos();
    return true;
}

bool CMarkup::SetDoc(const char* szDoc) {
    if (!szDoc) {
        Clear();
        m_strError = "no document";
        return false;
    }
    // One pass finds the end and whether any '\'' comes before it.
    const char* apostrophe = strchrnul(szDoc, '\'');
    const bool apostrophes = *apostrophe != 0;
    // For "a='b'" the apostrophe is at 2 and the rest has 3 characters, 5 in all. Without one the
    // pointer is already at the end.
    return Parse(szDoc, static_cast<size_t>(apostrophe - szDoc) + (apostrophes ? std::strlen(apostrophe) : 0),
                 apostrophes);
}

// The result has no byte order mark even when the loaded file had one; Save puts it back.
CString CMarkup::GetDoc() const {
    std::string out = m_declaration;
    StringWriter writer(out);
    m_doc->save(writer, "", kFormatFlags, pugi::encoding_utf8);
    return CString(std::move(out));
}

// True for exactly one element at the top level, so an empty document gives false.
bool CMarkup::IsWellFormed() const {
    pugi::xml_node root = m_doc->document_element();
    return root && !NextElement(root.next_sibling(), nullptr);
}

bool CMarkup::Load(const char* szFileName) { return Load(szFileName, std::numeric_limits<int64_t>::max()); }

bool CMarkup::Load(const char* szFileName, int64_t maxBytes) {
    std::string data;
    if (!szFileName || !platform::ReadWholeFile(platform::ToNativePath(szFileName), data, maxBytes)) {
        // A null name never reaches ReadWholeFile, so the error code for it is set here.
        if (!szFileName) SetLastError(ERROR_INVALID_PARAMETER);
        Clear();
        m_strError = "cannot read the file";
        return false;
    }
    // Noted before parsing but stored after it, because ParseText strips the mark and Parse clears
    // m_bom.
    const bool bom = data.starts_with(kBom);
    if (!Parse(data.data(), data.size(), true)) return false;
    m_bom = bom;
    return true;
}

bool CMarkup::Save(const char* szFileName) const {
    if (!szFileName || !*szFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string data = m_bom ? kBom : "";
    data += GetDoc().StdString();
    if (!platform::WriteFileReplacing(platform::ToNativePath(szFileName), data.data(), data.size())) return false;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Searches after main, or from the start of the level when main is null. On a miss the cursor
// stays: after the last match a further call returns false and main is still that match.
// ResetMainPos starts the level over.
bool CMarkup::FindElem(const char* szName) {
    Pos& p = *m_pos;
    pugi::xml_node found = NullNode();
    if (szName && *szName)  // straight to the next node of that name, then past any non-element
        found = NamedElementFrom(IsNull(p.main) ? p.parent.child(szName) : p.main.next_sibling(szName), szName);
    else
        found = FirstElementFrom(IsNull(p.main) ? p.parent.first_child() : p.main.next_sibling());
    if (IsNull(found)) return false;
    p.main = found;
    // The old child belonged to the former main, so the child search starts anew.
    p.child = NullNode();
    return true;
}

bool CMarkup::FindChildElem(const char* szName) {
    Pos& p = *m_pos;
    // Without a main element the first one of the level is taken, and it stays main even if no
    // child is found.
    if (IsNull(p.main)) FindElem();
    if (IsNull(p.main)) return false;
    pugi::xml_node found = NullNode();
    if (szName && *szName)
        found = NamedElementFrom(IsNull(p.child) ? p.main.child(szName) : p.child.next_sibling(szName), szName);
    else
        found = FirstElementFrom(IsNull(p.child) ? p.main.first_child() : p.child.next_sibling());
    if (IsNull(found)) return false;
    p.child = found;
    return true;
}

bool CMarkup::IntoElem() {
    Pos& p = *m_pos;
    if (!p.main) return false;
    p.parent = p.main;
    // The child becomes main, so FindElem goes on after it; without a child, FindElem starts at
    // the first element inside.
    p.main = p.child;
    p.child = NullNode();
    return true;
}

// The reverse of IntoElem: the element just left becomes main and its former main the child, so a
// search among the children can go on where it stood. False at the top level, where the parent is
// the document node.
bool CMarkup::OutOfElem() {
    Pos& p = *m_pos;
    if (p.parent == m_doc->root()) return false;
    p.child = p.main;
    p.main = p.parent;
    p.parent = p.parent.parent();
    return true;
}

void CMarkup::ResetPos() {
    m_pos->parent = m_doc->root();
    m_pos->main = NullNode();
    m_pos->child = NullNode();
}

// The parent stays, so the next FindElem starts again at the first element of the same level.
void CMarkup::ResetMainPos() {
    m_pos->main = NullNode();
    m_pos->child = NullNode();
}

void CMarkup::ResetChildPos() { m_pos->child = NullNode(); }

CString CMarkup::GetTagName() const { return m_pos->main ? CString(m_pos->main.name()) : CString(); }
CString CMarkup::GetChildTagName() const { return m_pos->child ? CString(m_pos->child.name()) : CString(); }

CString CMarkup::GetData() const { return DataOf(m_pos->main); }
CString CMarkup::GetChildData() const { return DataOf(m_pos->child); }

bool CMarkup::SetData(const char* szData, int nFlags) { return SetDataOf(m_pos->main, szData, nFlags); }
bool CMarkup::SetData(int nValue) { return SetData(std::to_string(nValue).c_str()); }
bool CMarkup::SetChildData(const char* szData, int nFlags) { return SetDataOf(m_pos->child, szData, nFlags); }
bool CMarkup::SetChildData(int nValue) { return SetChildData(std::to_string(nValue).c_str()); }

CString CMarkup::GetAttrib(const char* szAttrib) const { return AttribOf(m_pos->main, szAttrib); }
CString CMarkup::GetChildAttrib(const char* szAttrib) const { return AttribOf(m_pos->child, szAttrib); }

bool CMarkup::SetAttrib(const char* szAttrib, const char* szValue) {
    return SetAttribOf(m_pos->main, szAttrib, szValue);
}
bool CMarkup::SetAttrib(const char* szAttrib, int nValue) {
    return SetAttrib(szAttrib, std::to_string(nValue).c_str());
}
bool CMarkup::SetChildAttrib(const char* szAttrib, const char* szValue) {
    return SetAttribOf(m_pos->child, szAttrib, szValue);
}
bool CMarkup::SetChildAttrib(const char* szAttrib, int nValue) {
    return SetChildAttrib(szAttrib, std::to_string(nValue).c_str());
}

namespace {

// Puts a new element (a copy of source, or a fresh one) into parent next to anchor and keeps
// the layout the kit writes: every element on a line of its own, lines ended by "\r\n".
// Without an anchor the element goes after the last element of the level (before the first
// one when inserting).
pugi::xml_node PlaceElement(pugi::xml_node parent, pugi::xml_node anchor, bool before, bool lines,
                            const pugi::xml_node& source, bool breakFirst) {
    // Without a source the new element has no name yet; AddNew sets it. A source is copied with
    // its whole subtree, so it may belong to another document. Without a ref the element is
    // appended.
    auto make = [&](const pugi::xml_node& ref, bool beforeRef) {
        if (source) {
            if (!ref) return parent.append_copy(source);
            return beforeRef ? parent.insert_copy_before(source, ref) : parent.insert_copy_after(source, ref);
        }
        if (!ref) return parent.append_child(pugi::node_element);
        return beforeRef ? parent.insert_child_before(pugi::node_element, ref)
                         : parent.insert_child_after(pugi::node_element, ref);
    };
    auto breakAfter = [&](const pugi::xml_node& n) {
        parent.insert_child_after(pugi::node_pcdata, n).set_value(kLineBreak);
    };

    if (!anchor) anchor = before ? NextElement(parent.first_child(), nullptr) : LastElement(parent);
    pugi::xml_node e;
    if (!lines) {
        // Goes directly beside the anchor with no line break, or at the end of a level that has no
        // elements.
        e = anchor ? make(anchor, before) : make({}, false);
    } else if (anchor && before) {
        // The new element takes over the anchor's line and the indentation before it; the break
        // then moves the anchor to the next line.
        e = make(anchor, true);
        breakAfter(e);
    } else {
        // After the anchor or, in a level without elements, after its last node.
        pugi::xml_node last = anchor ? anchor : parent.last_child();
        pugi::xml_node after = last ? last.next_sibling() : pugi::xml_node();
        if (last && !anchor && IsLineBreak(last)) {
            e = make(last, false);
        } else if (anchor && IsLineBreak(after)) {
            // Placed past the existing line break, which already ends the anchor's line, so no
            // empty line arises.
            e = make(after, false);
        } else {
            // Nothing ends the line before the new element, so a break is added first. In a parent
            // without nodes breakFirst decides; the callers pass false for the top level of a
            // document without a declaration, which would otherwise begin with an empty line.
            if (last || breakFirst) {
                pugi::xml_node br = last ? parent.insert_child_after(pugi::node_pcdata, last)
                                         : parent.append_child(pugi::node_pcdata);
                br.set_value(kLineBreak);
                last = br;
            }
            e = make(last, false);
        }
        breakAfter(e);
    }
    return e;
}

// Takes an element off its line: the line break after it and the indentation before it.
void RemoveElement(pugi::xml_node e) {
    pugi::xml_node parent = e.parent();
    pugi::xml_node after = e.next_sibling();
    pugi::xml_node before = e.previous_sibling();
    // Without a line break after it the element shares its line with something else, and then only
    // the element itself goes.
    if (IsLineBreak(after)) {
        // Copied, as set_value would otherwise read from the very value it overwrites. Of "\r\n\t"
        // the "\t" is left, the indentation of the next line.
        std::string rest = std::strchr(after.value(), '\n') + 1;
        if (rest.empty()) parent.remove_child(after);
        else after.set_value(rest.c_str());
        if (before.type() == pugi::node_pcdata && IsBlank(before.value())) {
            std::string value = before.value();
            size_t nl = value.rfind('\n');
            // Cuts the element's own indentation back to the end of the line before: "\r\n  "
            // becomes "\r\n". Blank text without a '\n' is removed whole.
            value.resize(nl == std::string::npos ? 0 : nl + 1);
            if (value.empty()) parent.remove_child(before);
            else before.set_value(value.c_str());
        }
    }
    parent.remove_child(e);
}

}  // namespace

// The cursor ends on the new element, so AddElem of a and then b gives a, b, while InsertElem of
// the same gives b, a. Adding a child needs a main element.
bool CMarkup::AddNew(bool child, bool before, const char* name, const char* data, int flags) {
    if (!IsValidName(name)) return false;
    Pos& p = *m_pos;
    pugi::xml_node parent = child ? p.main : p.parent;
    pugi::xml_node anchor = child ? p.child : p.main;
    // A document has one root, so a second element at the top level is refused.
    if (!parent || (parent == m_doc->root() && m_doc->document_element())) return false;
    pugi::xml_node e = PlaceElement(parent, anchor, before, !(flags & MNF_WITHNOLINES), {},
                                    parent != m_doc->root() || !m_declaration.empty());
    e.set_name(name);
    SetDataOf(e, data, flags);
    if (child) {
        p.child = e;
    } else {
        p.main = e;
        // The old child lies in another element than the new main.
        p.child = {};
    }
    return true;
}

bool CMarkup::AddElem(const char* szName, const char* szData, int nFlags) {
    return AddNew(false, false, szName, szData, nFlags);
}
bool CMarkup::AddElem(const char* szName, int nValue, int nFlags) {
    return AddElem(szName, std::to_string(nValue).c_str(), nFlags);
}
bool CMarkup::InsertElem(const char* szName, const char* szData, int nFlags) {
    return AddNew(false, true, szName, szData, nFlags);
}
bool CMarkup::AddChildElem(const char* szName, const char* szData, int nFlags) {
    return AddNew(true, false, szName, szData, nFlags);
}
bool CMarkup::AddChildElem(const char* szName, int nValue, int nFlags) {
    return AddChildElem(szName, std::to_string(nValue).c_str(), nFlags);
}
bool CMarkup::InsertChildElem(const char* szName, const char* szData, int nFlags) {
    return AddNew(true, true, szName, szData, nFlags);
}

bool CMarkup::RemoveAt(bool child) {
    Pos& p = *m_pos;
    pugi::xml_node e = child ? p.child : p.main;
    if (!e) return false;
    // Looked up before the removal, after which e no longer names a node.
    pugi::xml_node previous = PreviousElement(e);
    RemoveElement(e);
    if (child) {
        // From the preceding element, or from null when there is none, the next search reaches the
        // element that followed the removed one. A loop that finds and removes therefore skips
        // nothing.
        p.child = previous;
    } else {
        p.main = previous;
        p.child = {};
    }
    return true;
}

bool CMarkup::RemoveElem() { return RemoveAt(false); }
bool CMarkup::RemoveChildElem() { return RemoveAt(true); }

CString CMarkup::GetSubDoc() const { return SubDocOf(m_pos->main); }
CString CMarkup::GetChildSubDoc() const { return SubDocOf(m_pos->child); }

// Copies the root element of a parsed text into the tree, after the cursor's element at that level
// and on a line of its own. The sub-document's declaration and whatever surrounds its root element
// are left out.
bool CMarkup::AddParsed(bool child, const char* subDoc) {
    if (!subDoc) return false;
    Pos& p = *m_pos;
    pugi::xml_node parent = child ? p.main : p.parent;
    pugi::xml_node anchor = child ? p.child : p.main;
    if (!parent || (parent == m_doc->root() && m_doc->document_element())) return false;
    pugi::xml_document fragment;
    // A parse error stays local: the caller sees false, and m_strError keeps its earlier text.
    CString error;
    if (!ParseText(fragment, subDoc, nullptr, error)) return false;
    // The element is copied into m_doc, so the tree does not depend on fragment, which ends with
    // this call.
    pugi::xml_node e = PlaceElement(parent, anchor, false, true, fragment.document_element(),
                                    parent != m_doc->root() || !m_declaration.empty());
    if (child) {
        p.child = e;
    } else {
        p.main = e;
        p.child = {};
    }
    return true;
}

bool CMarkup::AddSubDoc(const char* szSubDoc) { return AddParsed(false, szSubDoc); }
bool CMarkup::AddChildSubDoc(const char* szSubDoc) { return AddParsed(true, szSubDoc); }

CString CMarkup::EscapeText(const char* szText, bool bQuotes) {
    return CString(Escape(szText ? szText : "", bQuotes));
}

// Null counts as empty text; a reference that cannot be decoded stays as written.
CString CMarkup::UnescapeText(const char* szText) {
    std::string out;
    Unescape(szText ? szText : "", out);
    return CString(std::move(out));
}

}  // namespace corekit

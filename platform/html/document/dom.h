// The HTML document model: a mutable tree parsed with gumbo, serialized back to HTML, with
// the text a browser's innerText gives. Text inside the tree is UTF-8; conversion to and from
// code page 936 happens where the suite hands text in or takes it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

class Document;

// Names a tree holds, so that what is written is read back as the same tree and no name can
// end or open markup: an element's name starts with an ASCII letter followed by letters,
// digits, '-', '_', '.', ':' or non-ASCII bytes; an attribute's is not empty and holds no
// blank, control character, quote, '<', '>', '/' or '='.
bool IsValidElementName(std::string_view name);
bool IsValidAttributeName(std::string_view name);

enum class NodeType { kDocument, kElement, kText, kComment, kDoctype };

class Node {
public:
    explicit Node(NodeType type) : type_(type) {}
    ~Node();  // iterative: a deep tree must not exhaust the stack
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Nodes come from slabs of the making thread (a page's tree is tens of thousands of them,
    // made together and mostly freed together); a slab goes back when its last node is freed.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size);

    NodeType Type() const { return type_; }
    bool IsElement() const { return type_ == NodeType::kElement; }
    bool IsText() const { return type_ == NodeType::kText; }
    // Element name in lower case ("p", "img"); empty for other nodes.
    const std::string& Tag() const { return tag_; }
    bool Is(const char* tag) const { return type_ == NodeType::kElement && tag_ == tag; }

    // Text and comment data; for a doctype its name.
    const std::string& Data() const { return data_; }
    void SetData(std::string data);

    // Attributes in source order; names in lower case, values as written (entities decoded).
    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes_; }
    const std::string* Attr(const std::string& name) const;  // null when absent
    std::string AttrOr(const std::string& name, const std::string& fallback = {}) const;
    // False (and nothing set) for a name that is not a valid attribute name.
    bool SetAttr(const std::string& name, std::string value);
    void RemoveAttr(const std::string& name);

    Node* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    size_t IndexInParent() const;  // 0 without a parent
    Node* NextSibling() const;
    Node* PreviousSibling() const;
    Document* OwnerDocument() const;

    // Tree changes; each marks the owner document changed.
    Node* AppendChild(std::unique_ptr<Node> child);
    Node* InsertChild(size_t index, std::unique_ptr<Node> child);
    std::unique_ptr<Node> RemoveChild(size_t index);
    std::unique_ptr<Node> Detach();  // from its parent

    // Deep copy, without a parent.
    std::unique_ptr<Node> Clone() const;

    // Null for a name that is not a valid element name.
    static std::unique_ptr<Node> NewElement(std::string tag);
    static std::unique_ptr<Node> NewText(std::string text);

private:
    friend class Document;
    friend struct TreeBuilder;
    void Touch();

    NodeType type_;
    std::string tag_;
    std::string data_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    Node* parent_ = nullptr;
    Document* owner_ = nullptr;  // set on the document node only; others ask their root
    std::vector<std::unique_ptr<Node>> children_;
};

// Parsing nests elements at most this deep; content below goes beside the deepest element
// instead (as browsers do), so the recursive walks over the tree stay within the stack.
inline constexpr size_t kMaxTreeDepth = 512;

// The HTML text with every element that would open deeper than `maxDepth` closed right after
// its start tag (its own end tag left out), so that its content goes beside it. Parse applies
// it with kMaxTreeDepth before gumbo sees a page: gumbo's work grows with the square of the
// nesting.
std::string LimitNestingDepth(std::string_view html, size_t maxDepth);
// The same without a copy of a page that needs no change: false, and `limited` untouched,
// when the page goes to the parser as it is.
bool LimitNestingDepth(std::string_view html, size_t maxDepth, std::string& limited);

class Document {
public:
    Document();
    // The HTML5 parse of UTF-8 text (always gives html, head and body).
    static std::unique_ptr<Document> Parse(const std::string& utf8);
    // Bytes of a page: the charset of a BOM, a meta element or `fallbackCharset` (GBK unless told
    // otherwise), converted to UTF-8 before parsing. The charset found is kept.
    static std::unique_ptr<Document> ParseBytes(const std::string& bytes, const std::string& fallbackCharset = "gbk");

    Node* Root() const { return root_.get(); }  // the document node
    Node* DocumentElement() const;               // <html>
    Node* Head() const;
    Node* Body() const;
    std::string Title() const;
    const std::string& Charset() const { return charset_; }
    void SetCharset(std::string charset) { charset_ = std::move(charset); }

    // Grows on every change of the tree, its attributes or text: views and caches compare it.
    uint64_t Version() const { return version_; }
    void MarkChanged() { ++version_; }

private:
    std::unique_ptr<Node> root_;
    std::string charset_ = "gbk";
    uint64_t version_ = 0;
};

// HTML text of a node: the node itself with its children (outer) or only its children (inner).
std::string SerializeOuter(const Node& node);
std::string SerializeInner(const Node& node);
// A whole document with its doctype.
std::string SerializeDocument(const Document& doc);

// Text as a browser's innerText gives it: block elements and <br> become line breaks ("\r\n"),
// runs of white space collapse outside <pre>, script, style, head and hidden content are
// skipped, table cells are separated by tabs and rows by line breaks.
std::string InnerText(const Node& node);

// Elements under `root` (itself included) in document order.
void ForEachElement(Node& root, const std::function<void(Node&)>& visit);
std::vector<Node*> ElementsByTag(Node& root, const std::string& tag);

namespace testing {
// Siblings IndexInParent (and so NextSibling, PreviousSibling) has stepped over in this
// process: tests count a walk's work with it.
uint64_t SiblingSteps();
}  // namespace testing

// A place in the tree: in a text node an offset in bytes at a character boundary, in any other
// node a child index (0..ChildCount()).
struct Position {
    Node* node = nullptr;
    size_t offset = 0;
    bool operator==(const Position&) const = default;
};
// Ordered start <= end in document order; collapsed when both are equal (a caret).
struct Range {
    Position start, end;
    bool Collapsed() const { return start == end; }
};
// Document order of two positions in one tree: <0, 0, >0.
int ComparePositions(const Position& a, const Position& b);

}  // namespace platform::html

PLATFORM_PUBLIC_END

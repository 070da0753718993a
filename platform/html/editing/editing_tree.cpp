// Tree surgery for the editing model, and the caret's character map of the body.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <unordered_set>

#include "platform/base/text_case.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_internal.h"
#include "platform/html/style/style.h"

namespace platform::html {

namespace editing {

namespace {

bool IsOneOf(const std::string& tag, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (tag == name) return true;
    return false;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Text positions hold byte offsets while the caret map counts characters, so lead bytes are
// counted and UTF-8 continuation bytes are passed over: a two-byte "é" counts as one.
size_t CharCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += IsContinuation(c) ? 0 : 1;
    return count;
}

// A byte offset past the end stops at the end of the text. An offset inside a character counts
// that character already, since its lead byte lies before the offset.
size_t CharsBefore(const std::string& text, size_t bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) count += IsContinuation(static_cast<unsigned char>(text[i])) ? 0 : 1;
    return count;
}

// The way back from characters to bytes. Each step takes a lead byte and then its continuation
// bytes, so the result does not fall inside a character: in "aéb" two characters end at byte 3. A
// count beyond the text gives its size.
size_t ByteOfChar(const std::string& text, size_t chars) {
    size_t i = 0;
    while (i < text.size() && chars > 0) {
        ++i;
        while (i < text.size() && IsContinuation(static_cast<unsigned char>(text[i]))) ++i;
        --chars;
    }
    return i;
}

// An empty text passes too. A no-break space does not, because its UTF-8 bytes are not in this
// list, so a paragraph holding one keeps its caret place.
bool IsWhitespaceOnly(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
}

}  // namespace

bool IsBlockTag(const std::string& tag) {
    return IsOneOf(tag, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details",
                         "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2",
                         "h3", "h4", "h5", "h6", "header", "hr", "html", "li", "listing", "main", "menu", "nav", "ol",
                         "p", "pre", "section", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul", "xmp"});
}

// A subset of the block tags. Lists, tables and rows are left out because they hold other blocks
// rather than lines. TextMap gives an empty block of this kind a caret place and starts a new line
// where the nearest such block changes.
bool IsParagraphTag(const std::string& tag) {
    return IsOneOf(tag, {"p", "div", "li", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "address", "blockquote", "td",
                         "th", "dd", "dt", "center", "caption", "body", "listing", "xmp", "form", "fieldset"});
}

bool IsAtomicTag(const std::string& tag) { return IsOneOf(tag, {"img", "br", "hr"}); }

bool IsHiddenTag(const std::string& tag) {
    return IsOneOf(tag, {"script", "style", "head", "title", "noscript", "template", "meta", "link", "iframe",
                         "object", "embed", "select", "textarea", "input", "button"});
}

// These are the elements that may be climbed out of, merged with a twin or dropped when empty. The
// comparison is exact, so tags have to come in lower case.
bool IsInlineFormatTag(const std::string& tag) {
    return IsOneOf(tag, {"b", "strong", "i", "em", "u", "s", "strike", "font", "span", "sub", "sup", "small", "big",
                         "tt", "code", "a"});
}

// The node itself is tried first, so a paragraph is its own answer. The result is null when no
// node up to the root qualifies, which can happen in a detached tree.
Node* ParagraphOf(Node* node) {
    for (Node* n = node; n; n = n->Parent())
        if (n->IsElement() && IsParagraphTag(n->Tag())) return n;
    return nullptr;
}

Node* EditRoot(Document& doc) {
    Node* body = doc.Body();
    return body ? body : doc.Root();
}

// A node that is not an element keeps its type and data, so a caller can copy whatever kind it
// meets on the way up.
std::unique_ptr<Node> ShallowClone(const Node& element) {
    auto copy = element.IsElement() ? Node::NewElement(element.Tag()) : std::make_unique<Node>(element.Type());
    for (const auto& [name, value] : element.Attributes()) copy->SetAttr(name, value);
    if (!element.IsElement()) copy->SetData(element.Data());
    return copy;
}

// Only an offset strictly inside the text changes the tree. The old node keeps the left part, so
// pointers to it and offsets up to the split stay valid. With "hello" as child 0 and offset 2,
// "he" stays, "llo" becomes child 1 and {parent, 1} is returned. A text without a parent comes
// back unchanged.
Position ToElementPosition(const Position& pos) {
    if (!pos.node || !pos.node->IsText()) return pos;
    Node* text = pos.node;
    Node* parent = text->Parent();
    if (!parent) return pos;
    size_t index = text->IndexInParent();
    if (pos.offset == 0) return {parent, index};
    if (pos.offset >= text->Data().size()) return {parent, index + 1};
    std::string rest = text->Data().substr(pos.offset);
    text->SetData(text->Data().substr(0, pos.offset));
    parent->InsertChild(index + 1, Node::NewText(std::move(rest)));
    return {parent, index + 1};
}

// Each level between the position and `ancestor` gets a clone as its right neighbour, which takes
// the children from the split on. Splitting "ab" after "a" in a p that is child 0 of the ancestor
// leaves p("a") and p("b") and returns 1. At an edge a half may be empty; callers deal with that.
size_t SplitTo(const Position& pos, Node* ancestor, std::vector<Node*>* left, std::vector<Node*>* right) {
    std::vector<Node*> lefts, rights;
    Position at = pos;
    if (at.node && at.node->IsText() && at.node != ancestor) {
        Node* text = at.node;
        // Must be worked out before the call below, which shortens the text and would make the
        // offset look like its end.
        const bool split = at.offset > 0 && at.offset < text->Data().size();
        at = ToElementPosition(at);
        if (split) {
            // The text halves are the deepest pair, so they go in first; the lists are turned
            // round after the loop.
            lefts.push_back(text);
            rights.push_back(at.node->Child(at.offset));
        }
    }
    Node* node = at.node;
    size_t index = at.offset;
    while (node && node != ancestor && node->Parent()) {
        auto clone = ShallowClone(*node);
        while (node->ChildCount() > index) clone->AppendChild(node->RemoveChild(index));
        Node* parent = node->Parent();
        size_t at_parent = node->IndexInParent();
        Node* inserted = parent->InsertChild(at_parent + 1, std::move(clone));
        lefts.push_back(node);
        rights.push_back(inserted);
        // The split in the parent lies between the node and its new right half, which is where the
        // next level up is cut.
        index = at_parent + 1;
        node = parent;
    }
    // Collected from the bottom up but handed out top-down, so that JoinHalves can compare two
    // lists level by level even when their depths differ.
    std::reverse(lefts.begin(), lefts.end());
    std::reverse(rights.begin(), rights.end());
    if (left) *left = lefts;
    if (right) *right = rights;
    return index;
}

namespace {

// A node counts as its own ancestor, so two equal nodes give that node, and a node and its
// descendant give the upper one. Null means the two lie in different trees.
Node* CommonContainer(Node* a, Node* b) {
    std::unordered_set<Node*> ancestors;
    for (Node* n = a; n; n = n->Parent()) ancestors.insert(n);
    for (Node* n = b; n; n = n->Parent())
        if (ancestors.count(n)) return n;
    return nullptr;
}

// Joins the halves of a split, level by level from the top, while they stay neighbours.
void JoinHalves(const std::vector<Node*>& left, const std::vector<Node*>& right) {
    for (size_t level = 0; level < left.size() && level < right.size(); ++level) {
        Node* l = left[level];
        Node* r = right[level];
        // Joining one level brings the last child of the left half next to the first child of the
        // right one. If something else stands between the halves, the deeper levels cannot meet
        // either.
        if (!l->Parent() || l->NextSibling() != r) return;
        if (l->IsText() && r->IsText()) {
            l->SetData(l->Data() + r->Data());
            // Text has no deeper level, so the joining ends here.
            r->Detach();
            return;
        }
        if (!l->IsElement() || !r->IsElement()) return;
        // Lines join; a list, table or quote is not poured into a paragraph.
        auto textBlock = [](const Node* n) {
            return IsOneOf(n->Tag(), {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "address", "center"}) ||
                   !IsBlockTag(n->Tag());
        };
        // Equal tags join whatever they are, such as li with li. Different tags join only when
        // both are text blocks or not blocks at all: h1 and p become one h1, while ul and p stay
        // apart.
        if (l->Tag() != r->Tag() && !(textBlock(l) && textBlock(r))) return;
        // A paragraph following into an empty one takes its place's format from the right.
        while (r->ChildCount()) l->AppendChild(r->RemoveChild(0));
        r->Detach();
    }
}

}  // namespace

// Cuts the tree at both ends below their common container, drops the children between the cuts and
// joins the outer halves. For p("abcd") p("efgh") with both ends at offset 2, the cuts give "ab",
// "cd", "ef", "gh"; the middle two go and p("abgh") remains. Null, empty and reversed ranges do
// nothing.
void DeleteContents(const Range& range) {
    Position start = range.start, end = range.end;
    if (!start.node || !end.node || ComparePositions(start, end) >= 0) return;
    // Within one text the bytes are simply erased. The node stays even when its text becomes
    // empty; RemoveEmptyInline can take it away later.
    if (start.node == end.node && start.node->IsText()) {
        std::string data = start.node->Data();
        data.erase(start.offset, end.offset - start.offset);
        start.node->SetData(std::move(data));
        return;
    }
    Node* container = CommonContainer(start.node, end.node);
    if (!container) return;
    if (container->IsText()) container = container->Parent();
    std::vector<Node*> endLeft, endRight, startLeft, startRight;
    // The end is cut first because a split leaves the original nodes on the left. `start` lies
    // there and stays valid, while cutting at the start first could move the end's node or shorten
    // its text.
    size_t endIndex = SplitTo(end, container, &endLeft, &endRight);
    size_t before = container->ChildCount();
    size_t startIndex = SplitTo(start, container, &startLeft, &startRight);
    // Cutting at the start adds children before the end cut, so the end index moves by that
    // growth. In the two-paragraph example it goes from 2 to 3 while the start index is 1, so two
    // children are removed.
    endIndex += container->ChildCount() - before;
    while (endIndex > startIndex) {
        container->RemoveChild(startIndex);
        --endIndex;
    }
    // The left halves of the start cut and the right halves of the end cut are what survived on
    // either side of the gap.
    JoinHalves(startLeft, endRight);
}

// The document is not touched: the whole container is cloned and the parts outside the range are
// deleted from the clone. `wrapperIsContent` may be null. When it is set to false, the returned
// root only holds the copied nodes and is not itself part of the content.
std::unique_ptr<Node> CloneContents(const Range& range, bool* wrapperIsContent) {
    if (wrapperIsContent) *wrapperIsContent = false;
    if (!range.start.node || !range.end.node) return nullptr;
    Node* container = CommonContainer(range.start.node, range.end.node);
    if (!container) return nullptr;
    // A range within one text still needs an element to hold the result, so the text's parent is
    // taken.
    if (container->IsText()) container = container->Parent();
    if (!container) return nullptr;
    // Path of each end inside the container, replayed in the copy.
    auto pathOf = [&](Node* node) {
        std::vector<size_t> path;
        for (Node* n = node; n != container; n = n->Parent()) path.push_back(n->IndexInParent());
        std::reverse(path.begin(), path.end());
        return path;
    };
    auto follow = [](Node* root, const std::vector<size_t>& path) {
        Node* n = root;
        for (size_t i : path) n = n->Child(i);
        return n;
    };
    const auto startPath = pathOf(range.start.node);
    const auto endPath = pathOf(range.end.node);
    std::unique_ptr<Node> copy = container->Clone();
    Position endCopy{follow(copy.get(), endPath), range.end.offset};
    // The tail goes first. Deleting the head would shift the child indexes that the end path
    // relies on, while the start path still leads to the right node after the tail is gone.
    DeleteContents({endCopy, {copy.get(), copy->ChildCount()}});
    Position startCopy{follow(copy.get(), startPath), range.start.offset};
    DeleteContents({{copy.get(), 0}, startCopy});
    // The inline elements around the range come along, as a copy from a browser does.
    const bool inlineContainer = container->IsElement() && IsInlineFormatTag(container->Tag());
    if (!inlineContainer) return copy;
    if (wrapperIsContent) *wrapperIsContent = true;
    for (Node* up = container->Parent(); up && up->IsElement() && IsInlineFormatTag(up->Tag()); up = up->Parent()) {
        auto wrapper = ShallowClone(*up);
        wrapper->AppendChild(std::move(copy));
        copy = std::move(wrapper);
    }
    return copy;
}

Position InsertNodes(const Position& pos, std::vector<std::unique_ptr<Node>> nodes) {
    Position at = ToElementPosition(pos);
    if (!at.node) return pos;
    // An img, br or hr takes no children, so the nodes go after it in its parent.
    if (at.node->IsElement() && IsAtomicTag(at.node->Tag()) && at.node->Parent())
        at = {at.node->Parent(), at.node->IndexInParent() + 1};
    const bool hasBlock = std::any_of(nodes.begin(), nodes.end(), [](const std::unique_ptr<Node>& n) {
        return n->IsElement() && IsBlockTag(n->Tag());
    });
    if (hasBlock) {
        // Blocks cannot sit inside a paragraph or an inline element: split up to a container
        // that takes blocks.
        Node* target = at.node;
        // A p inside a div climbs to the div. Containers such as div, li, td and body are not in
        // the list, so blocks are put straight into them.
        while (target->Parent() && target->IsElement() &&
               (IsInlineFormatTag(target->Tag()) ||
                IsOneOf(target->Tag(), {"p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "address"})))
            target = target->Parent();
        if (target != at.node) {
            std::vector<Node*> left, right;
            size_t index = SplitTo(at, target, &left, &right);
            // Halves left empty by the split go.
            if (!right.empty() && right.front()->ChildCount() == 0) right.front()->Detach();
            if (!left.empty() && left.front()->ChildCount() == 0) {
                left.front()->Detach();
                --index;
            }
            at = {target, index};
        }
    }
    // The offset moves on with each node, which keeps the given order and leaves the result just
    // after the last one. The result is a child position even when `pos` was inside a text.
    for (auto& node : nodes) {
        at.node->InsertChild(at.offset, std::move(node));
        ++at.offset;
    }
    return at;
}

// Each child is put in front of the element, pushing it one place on. An element at index 2 with
// three children ends at index 5, which is the one removed. The pointer must not be used
// afterwards.
void Unwrap(Node* element) {
    Node* parent = element->Parent();
    if (!parent) return;
    size_t index = element->IndexInParent();
    while (element->ChildCount()) parent->InsertChild(index++, element->RemoveChild(0));
    parent->RemoveChild(index);
}

// The wrapper goes in before the node is detached, while the index still names the node's place.
// The node must have a parent.
Node* Wrap(Node* node, std::unique_ptr<Node> wrapper) {
    Node* parent = node->Parent();
    size_t index = node->IndexInParent();
    Node* added = parent->InsertChild(index, std::move(wrapper));
    added->AppendChild(node->Detach());
    return added;
}

namespace {
// Empty text counts as no content, and so does a format element holding nothing else. An img or br
// inside is content and keeps the elements around it. `keep` does not count as empty, so its
// ancestors do not either.
bool IsEmptyInline(const Node* node, const Node* keep) {
    if (node == keep) return false;
    if (node->IsText()) return node->Data().empty();
    if (!node->IsElement() || !IsInlineFormatTag(node->Tag())) return false;
    for (const auto& child : node->Children())
        if (!IsEmptyInline(child.get(), keep)) return false;
    return true;
}

bool Holds(const Node* node, const Node* keep) {
    for (const Node* n = keep; n; n = n->Parent())
        if (n == node) return true;
    return false;
}
}  // namespace

// Walks backwards so that a removal does not shift the children still to be visited. A child that
// holds `keep` stays but is still entered, so empty elements beside the caret go. The root itself
// is not removed.
void RemoveEmptyInline(Node* root, const Node* keep) {
    for (size_t i = root->ChildCount(); i-- > 0;) {
        Node* child = root->Child(i);
        if (!Holds(child, keep) && IsEmptyInline(child, keep)) {
            root->RemoveChild(i);
            continue;
        }
        if (child->IsElement()) RemoveEmptyInline(child, keep);
    }
}

// After a join the index stays where it is, so a run of three or more collapses into its first
// node. The later nodes are removed, and positions pointing at them must not be used any more.
void MergeAdjacent(Node* parent) {
    if (!parent) return;
    for (size_t i = 0; i + 1 < parent->ChildCount();) {
        Node* a = parent->Child(i);
        Node* b = parent->Child(i + 1);
        if (a->IsText() && b->IsText()) {
            a->SetData(a->Data() + b->Data());
            parent->RemoveChild(i + 1);
            continue;
        }
        if (a->IsElement() && b->IsElement() && a->Tag() == b->Tag() && IsInlineFormatTag(a->Tag()) &&
            a->Attributes() == b->Attributes()) {
            // Remembers where the two child lists meet. If both had children, new neighbours arise
            // there: <b>x</b><b>y</b> first gives a b with two texts, and the call below makes
            // them "xy".
            size_t joint = a->ChildCount();
            while (b->ChildCount()) a->AppendChild(b->RemoveChild(0));
            parent->RemoveChild(i + 1);
            if (joint > 0 && joint < a->ChildCount()) MergeAdjacent(a);
            continue;
        }
        ++i;
    }
}

// Nodes that only touch the range are left out: a text at offsets 0 to 5 is not in [5, 8). One
// that overlaps partly is returned whole, so a caller that needs the exact part has to split
// first. Empty paragraphs have length 0 and are skipped.
std::vector<Node*> NodesBetween(const TextMap& map, size_t start, size_t end) {
    std::vector<Node*> nodes;
    for (const auto& seg : map.Segments()) {
        if (seg.length == 0) continue;
        size_t segEnd = seg.start + seg.length;
        if (segEnd <= start || seg.start >= end) continue;
        nodes.push_back(seg.node);
    }
    return nodes;
}

// The first matching declaration wins. Its name is stripped of whitespace and put in lower case
// before comparing, so `name` has to be given in lower case. A missing property and a blank value
// both give an empty string.
std::string StyleProperty(const std::string& style, const std::string& name) {
    for (auto [declName, declValue] : SplitDeclarations(style)) {
        std::string key(declName);
        key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }), key.end());
        if (platform::LowerAscii(key) != name) continue;
        std::string value(declValue);
        size_t a = value.find_first_not_of(" \t\r\n");
        size_t b = value.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : value.substr(a, b - a + 1);
    }
    return {};
}

// Builds the text anew without the old declarations of `name` and puts the new one last: setting
// color to blue in "color: red; font-size: 12px" gives "font-size: 12px; color: blue". An empty
// value removes the property. Other declarations keep their order, but those with a blank value
// are dropped.
std::string SetStyleProperty(const std::string& style, const std::string& name, const std::string& value) {
    std::string out;
    for (auto [declName, declValue] : SplitDeclarations(style)) {
        std::string key(declName);
        key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }), key.end());
        if (platform::LowerAscii(key) == name) continue;
        std::string rest(declValue);
        size_t a = rest.find_first_not_of(" \t");
        if (a == std::string::npos) continue;
        if (!out.empty()) out += "; ";
        out += key + ": " + rest.substr(a);
    }
    if (!value.empty()) {
        if (!out.empty()) out += "; ";
        out += name + ": " + value;
    }
    return out;
}

long ParseColor(const std::string& input) {
    std::string text;
    for (char c : input)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    text = platform::LowerAscii(text);
    if (text.empty()) return -1;
    if (text[0] == '#') {
        std::string hex = text.substr(1);
        // The short form doubles each digit: "#f80" is read as "ff8800".
        if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        // Checking length and digits here means that std::stol below gets a number it can convert,
        // so it has no cause to throw.
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return -1;
        return std::stol(hex, nullptr, 16);
    }
    int r = 0, g = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "rgb(%d,%d,%d%c", &r, &g, &b, &tail) == 4 && tail == ')') {
    } else if (std::sscanf(text.c_str(), "%d.%d.%d%c", &r, &g, &b, &tail) == 3) {
    } else {
        static const struct {
            const char* name;
            long rgb;
        } kNames[] = {{"black", 0x000000},  {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000},
                      {"blue", 0x0000FF},   {"yellow", 0xFFFF00}, {"gray", 0x808080},  {"grey", 0x808080},
                      {"silver", 0xC0C0C0}, {"maroon", 0x800000}, {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
                      {"lime", 0x00FF00},   {"olive", 0x808000}, {"navy", 0x000080},   {"teal", 0x008080},
                      {"aqua", 0x00FFFF},   {"orange", 0xFFA500}};
        for (const auto& entry : kNames)
            if (text == entry.name) return entry.rgb;
        return -1;
    }
    // The numbers are read as plain integers, so "rgb(300,0,0)" gets this far and is turned down
    // here. Larger values would run into the neighbouring channel below.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return -1;
    return (static_cast<long>(r) << 16) | (g << 8) | b;
}

// The mask keeps the number to six digits, which fill the buffer exactly with the "#" and the
// closing zero. It also turns -1 into "#ffffff", so callers have to test for "not a colour"
// beforehand.
std::string ColorText(long rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "#%06lx", static_cast<unsigned long>(rgb) & 0xFFFFFFul);
    return buffer;
}

}  // namespace editing

// ---------------------------------------------------------------------------------------------
// TextMap

using namespace editing;

namespace {

// Whitespace between blocks is not shown and the caret does not stop in it.
bool IsInsignificantWhitespace(const Node& text) {
    if (!IsWhitespaceOnly(text.Data())) return false;
    const Node* parent = text.Parent();
    if (!parent) return true;
    if (IsOneOf(parent->Tag(), {"body", "html", "ul", "ol", "dl", "table", "tbody", "thead", "tfoot", "tr", "head",
                                "blockquote", "div", "li", "td", "th"})) {
        // Only when next to a block or at an edge of the container.
        Node* prev = text.PreviousSibling();
        Node* next = text.NextSibling();
        // The first or last whitespace in such a container is the indentation of the markup.
        if (!prev || !next) return true;
        if ((prev->IsElement() && IsBlockTag(prev->Tag())) || (next->IsElement() && IsBlockTag(next->Tag())))
            return true;
        // Between two inline elements the space is shown in a div or li, but not directly inside a
        // list or table, where only items, rows and cells hold text.
        return IsOneOf(parent->Tag(), {"html", "ul", "ol", "dl", "table", "tbody", "thead", "tfoot", "tr", "head"});
    }
    // In other parents, such as p or b, being at an edge is not enough: the space in <b> </b>
    // separates words and stays. Only a block beside it makes it disappear.
    Node* prev = text.PreviousSibling();
    Node* next = text.NextSibling();
    return (prev && prev->IsElement() && IsBlockTag(prev->Tag())) || (next && next->IsElement() && IsBlockTag(next->Tag()));
}

// Text and empty blocks start inside the node itself. An img, br or hr cannot hold the caret, so
// its start and end are child positions of its parent, before and after it.
Position StartOf(const TextMap::Segment& seg) {
    if (seg.node->IsText() || seg.length == 0) return {seg.node, 0};
    return {seg.node->Parent(), seg.node->IndexInParent()};
}

Position EndOf(const TextMap::Segment& seg) {
    if (seg.node->IsText()) return {seg.node, seg.node->Data().size()};
    if (seg.length == 0) return {seg.node, seg.node->ChildCount()};
    return {seg.node->Parent(), seg.node->IndexInParent() + 1};
}

}  // namespace

// Walks the body in document order and gives each text, atomic element and empty paragraph a
// segment, with one extra offset between lines. For <p>ab</p><p>c</p>, "ab" has offsets 0 to 2 in
// block 0, "c" has 3 to 4 in block 1, and the length is 4.
TextMap::TextMap(const Document& doc) {
    Node* root = EditRoot(const_cast<Document&>(doc));
    size_t offset = 0;
    size_t blockCount = 0;
    const Node* lastBlock = nullptr;
    bool any = false;
    auto place = [&](Node* node, size_t length) {
        // An empty paragraph is its own line, while text and atomic nodes belong to the paragraph
        // around them. Comparing with the previous segment's block also starts a new line when
        // text goes on after a nested block.
        const Node* block = ParagraphOf(node->IsText() ? node->Parent() : (length == 0 ? node : node->Parent()));
        if (any && block != lastBlock) {
            ++offset;
            ++blockCount;
        }
        segments_.push_back({node, offset, length, blockCount});
        offset += length;
        lastBlock = block;
        any = true;
    };
    struct Frame {
        Node* node;
        size_t next;
        size_t segmentsAtEntry;
    };
    std::vector<Frame> stack{{root, 0, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.node->ChildCount()) {
            // The values are copied out because popping the stack ends the life of `frame`. If no
            // segment was added since the element was entered, it is empty. In nested empty blocks
            // the innermost gets the place, so the outer ones no longer count as empty.
            Node* done = frame.node;
            size_t before = frame.segmentsAtEntry;
            stack.pop_back();
            // An empty paragraph still holds a caret place.
            if (done->IsElement() && done != root && IsParagraphTag(done->Tag()) && segments_.size() == before)
                place(done, 0);
            continue;
        }
        Node* child = frame.node->Child(frame.next++);
        if (child->IsText()) {
            if (!child->Data().empty() && !IsInsignificantWhitespace(*child)) place(child, CharCount(child->Data()));
        } else if (child->IsElement()) {
            if (IsHiddenTag(child->Tag())) continue;
            if (IsAtomicTag(child->Tag())) {
                place(child, 1);
                continue;
            }
            stack.push_back({child, 0, segments_.size()});
        }
    }
    // A body with nothing to show still gets one segment of length 0, so the caret has somewhere
    // to be.
    if (segments_.empty()) place(root, 0);
    length_ = offset;
}

// The binary search relies on the segments being in document order. A position between segments,
// such as one in skipped whitespace, goes forward to the start of the next segment, and one after
// the last gives the full length.
size_t TextMap::OffsetOf(const Position& pos) const {
    if (!pos.node) return 0;
    // First segment whose end is at or after the position.
    size_t lo = 0, hi = segments_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (ComparePositions(EndOf(segments_[mid]), pos) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == segments_.size()) return length_;
    const Segment& seg = segments_[lo];
    // Inside a text the byte offset becomes a character count: in the second paragraph of
    // <p>ab</p><p>c</p>, byte 1 gives 3 + 1 = 4.
    if (seg.node == pos.node && seg.node->IsText()) return seg.start + CharsBefore(seg.node->Data(), pos.offset);
    if (ComparePositions(pos, StartOf(seg)) <= 0) return seg.start;
    if (ComparePositions(pos, EndOf(seg)) >= 0) return seg.start + seg.length;
    return seg.start;
}

// Where two segments of a line meet, one offset names two places. In ab<b>cd</b>, offset 2 is the
// end of "ab", or the start of "cd" when `downstream` is set. Offsets past the end are clamped to
// it.
Position TextMap::PositionOf(size_t offset, bool downstream) const {
    offset = std::min(offset, length_);
    const Segment* found = nullptr;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& seg = segments_[i];
        if (offset < seg.start || offset > seg.start + seg.length) continue;
        found = &seg;
        const Segment* next = i + 1 < segments_.size() ? &segments_[i + 1] : nullptr;
        // The next segment can start at this same offset only within the same line, since a new
        // line adds one. So the caret does not slip into the following paragraph.
        const bool atEnd = offset == seg.start + seg.length && seg.length > 0;
        // Past a picture or line break the next text of the same line is the better place.
        if (next && atEnd && next->start == offset && (downstream || !seg.node->IsText())) found = next;
        break;
    }
    if (!found) return {segments_.empty() ? nullptr : segments_.back().node, 0};
    const Segment& seg = *found;
    if (seg.node->IsText()) return {seg.node, ByteOfChar(seg.node->Data(), offset - seg.start)};
    if (seg.length == 0) return {seg.node, 0};
    return offset == seg.start ? StartOf(seg) : EndOf(seg);
}

namespace {

bool IsWordChar(const TextMap& map, size_t offset, int& kind) {
    // Asks downstream so that, where two texts meet, the character after the offset is read and
    // not the end of the first text. At the end of a line or at a picture there is no such
    // character, which ends a word.
    Position pos = map.PositionOf(offset, true);
    kind = 0;
    if (!pos.node || !pos.node->IsText() || pos.offset >= pos.node->Data().size()) return false;
    unsigned char c = static_cast<unsigned char>(pos.node->Data()[pos.offset]);
    // Bytes from 0x80 up count as letters, so accented and non-Latin words are not broken up. The
    // exception is the no-break space, the bytes C2 A0, which separates words as a plain space
    // does.
    if (c >= 0x80) {
        kind = 2;
        return !(c == 0xC2 && pos.offset + 1 < pos.node->Data().size() &&
                 static_cast<unsigned char>(pos.node->Data()[pos.offset + 1]) == 0xA0);
    }
    kind = 1;
    return std::isalnum(c) || c == '_';
}

}  // namespace

// From offset 1 in "one two" the first loop stops at 3 and the second at 4, the start of "two". A
// paragraph end is not a word character, so the search runs on into the next paragraph.
size_t TextMap::NextWord(size_t offset) const {
    int kind = 0;
    // Skip the rest of this word, then the spaces after it.
    while (offset < length_ && IsWordChar(*this, offset, kind)) ++offset;
    while (offset < length_ && !IsWordChar(*this, offset, kind)) ++offset;
    return offset;
}

// Looks at the character before the offset, separators first: in "one two" offset 7 goes to 4, and
// offset 4 passes the space and goes to 0.
size_t TextMap::PreviousWord(size_t offset) const {
    int kind = 0;
    while (offset > 0 && !IsWordChar(*this, offset - 1, kind)) --offset;
    while (offset > 0 && IsWordChar(*this, offset - 1, kind)) --offset;
    return offset;
}

// A line here is a whole block of the map, not a line on the screen, and a br does not end it. The
// segment holding the offset gives the block number, and the first segment with that number gives
// the start.
size_t TextMap::LineStart(size_t offset) const {
    size_t block = SIZE_MAX;
    for (const auto& seg : segments_) {
        if (offset >= seg.start && offset <= seg.start + seg.length) {
            block = seg.block;
            break;
        }
    }
    for (const auto& seg : segments_)
        if (seg.block == block) return seg.start;
    return 0;
}

size_t TextMap::LineEnd(size_t offset) const {
    size_t block = SIZE_MAX;
    for (const auto& seg : segments_) {
        if (offset >= seg.start && offset <= seg.start + seg.length) {
            block = seg.block;
            break;
        }
    }
    // The last segment of the block sets the result, so the loop below runs on past the first
    // match. The full length remains when no segment holds the offset.
    size_t end = length_;
    for (const auto& seg : segments_)
        if (seg.block == block) end = seg.start + seg.length;
    return end;
}

}  // namespace platform::html

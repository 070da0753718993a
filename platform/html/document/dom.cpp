// The mutable tree, filled from gumbo's parse; charset detection for pages given as bytes.
#include "platform/html/document/dom.h"

#include <gumbo.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/base/ascii_run.h"
#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/html/document/gumbo_arena.h"

namespace platform::html {

// ---------------------------------------------------------------------------------------------
// Node

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SUITE_HTML_NODE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUITE_HTML_NODE_HEAP 1
#endif
#endif
#if defined(SUITE_HTML_PLAIN_ALLOCATION)
#define SUITE_HTML_NODE_HEAP 1
#endif

#ifndef SUITE_HTML_NODE_HEAP
// Node slabs: one allocation of 32 KB aligned to its size, so a node finds its slab's count
// from its own address. Made and freed one by one from the C heap, the nodes of a 1 MB page
// were about a quarter of the work beyond gumbo's parse (the tree's copy and destruction).
// Under the address sanitizer and in the fuzzing build nodes come from the heap, so a use
// after free is still caught.
constexpr size_t kSlabBytes = 32 * 1024;

struct SlabHead {
    std::atomic<uint32_t> live;  // nodes not yet freed, plus one while the slab is handed out from
};
constexpr size_t kFirstNode = (sizeof(SlabHead) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                              alignof(std::max_align_t);

// Empty slabs a thread keeps for its next nodes, up to about the tree of a 1 MB page (12 MB):
// given back to the heap, a tree's slabs returned to the system at once and the next page
// faulted every page of them in again. Plain data, like the cursor below.
constexpr size_t kKeptSlabs = 384;
struct SlabStash {
    char* slabs[kKeptSlabs];
    size_t count;
    bool closed;  // the thread is ending: slabs go back to the heap
};
thread_local SlabStash tStash{};

void FreeSlab(char* slab) { ::operator delete(slab, kSlabBytes, std::align_val_t{kSlabBytes}); }
void ArmSlabEnd();

void ReleaseSlab(char* slab) {
    auto* head = reinterpret_cast<SlabHead*>(slab);
    if (head->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    head->~SlabHead();
    SlabStash& stash = tStash;
    if (stash.closed || stash.count == kKeptSlabs) {
        FreeSlab(slab);
        return;
    }
    if (stash.count == 0) ArmSlabEnd();
    stash.slabs[stash.count++] = slab;
}

char* TakeSlab() {
    SlabStash& stash = tStash;
    char* slab = stash.count > 0 ? stash.slabs[--stash.count]
                                 : static_cast<char*>(::operator new(kSlabBytes, std::align_val_t{kSlabBytes}));
    new (slab) SlabHead{1};
    return slab;
}

// The slab this thread hands nodes out from: plain data, so taking a node passes no guard.
struct SlabCursor {
    char* slab;
    size_t used;
};
thread_local SlabCursor tSlab{};
// When the thread ends: its slab and the kept ones go back to the heap. Armed with the
// thread's first slab.
struct SlabCursorEnd {
    bool armed = false;
    SlabCursorEnd() = default;
    SlabCursorEnd(const SlabCursorEnd&) = delete;
    SlabCursorEnd& operator=(const SlabCursorEnd&) = delete;
    ~SlabCursorEnd() {
        if (tSlab.slab) ReleaseSlab(tSlab.slab);
        tSlab = {};
        tStash.closed = true;
        while (tStash.count > 0) FreeSlab(tStash.slabs[--tStash.count]);
    }
};
thread_local SlabCursorEnd tSlabEnd;
void ArmSlabEnd() { tSlabEnd.armed = true; }
#endif

}  // namespace

void* Node::operator new(size_t size) {
#ifndef SUITE_HTML_NODE_HEAP
    constexpr size_t kStep = (sizeof(Node) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    if (size == sizeof(Node)) {
        SlabCursor& cursor = tSlab;
        if (!cursor.slab || cursor.used + kStep > kSlabBytes) {
            if (cursor.slab)
                ReleaseSlab(cursor.slab);
            else
                ArmSlabEnd();
            cursor.slab = TakeSlab();
            cursor.used = kFirstNode;
        }
        void* node = cursor.slab + cursor.used;
        cursor.used += kStep;
        reinterpret_cast<SlabHead*>(cursor.slab)->live.fetch_add(1, std::memory_order_relaxed);
        return node;
    }
#endif
    return ::operator new(size);
}

void Node::operator delete(void* node, size_t size) {
#ifndef SUITE_HTML_NODE_HEAP
    if (size == sizeof(Node)) {
        ReleaseSlab(reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(node) & ~uintptr_t{kSlabBytes - 1}));
        return;
    }
#endif
    ::operator delete(node, size);
}

void Node::SetData(std::string data) {
    data_ = std::move(data);
    Touch();
}

const std::string* Node::Attr(const std::string& name) const {
    for (const auto& [key, value] : attributes_)
        if (key == name) return &value;
    return nullptr;
}

std::string Node::AttrOr(const std::string& name, const std::string& fallback) const {
    const std::string* value = Attr(name);
    return value ? *value : fallback;
}

bool IsValidElementName(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || static_cast<unsigned char>(name[0]) >= 0x80)
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && !std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != ':') return false;
    }
    return true;
}

bool IsValidAttributeName(std::string_view name) {
    if (name.empty()) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '/' || c == '=') return false;
    }
    return true;
}

bool Node::SetAttr(const std::string& name, std::string value) {
    std::string key = platform::LowerAscii(name);
    if (!IsValidAttributeName(key)) return false;
    for (auto& attr : attributes_) {
        if (attr.first == key) {
            attr.second = std::move(value);
            Touch();
            return true;
        }
    }
    attributes_.emplace_back(std::move(key), std::move(value));
    Touch();
    return true;
}

void Node::RemoveAttr(const std::string& name) {
    std::string key = platform::LowerAscii(name);
    auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == key; });
    if (it == attributes_.end()) return;
    attributes_.erase(it);
    Touch();
}

namespace {
std::atomic<uint64_t> g_siblingSteps{0};
}  // namespace

size_t Node::IndexInParent() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            g_siblingSteps.fetch_add(i + 1, std::memory_order_relaxed);
            return i;
        }
    }
    return 0;
}

namespace testing {
uint64_t SiblingSteps() { return g_siblingSteps.load(std::memory_order_relaxed); }
}  // namespace testing

Node* Node::NextSibling() const {
    if (!parent_) return nullptr;
    return parent_->Child(IndexInParent() + 1);
}

Node* Node::PreviousSibling() const {
    if (!parent_) return nullptr;
    size_t index = IndexInParent();
    return index == 0 ? nullptr : parent_->Child(index - 1);
}

Document* Node::OwnerDocument() const {
    const Node* node = this;
    while (node->parent_) node = node->parent_;
    return node->owner_;
}

void Node::Touch() {
    if (Document* doc = OwnerDocument()) doc->MarkChanged();
}

Node* Node::AppendChild(std::unique_ptr<Node> child) { return InsertChild(children_.size(), std::move(child)); }

Node* Node::InsertChild(size_t index, std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    if (child->parent_) child = child->Detach();
    index = std::min(index, children_.size());
    child->parent_ = this;
    Node* raw = child.get();
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    Touch();
    return raw;
}

std::unique_ptr<Node> Node::RemoveChild(size_t index) {
    if (index >= children_.size()) return nullptr;
    Touch();
    std::unique_ptr<Node> child = std::move(children_[index]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->parent_ = nullptr;
    return child;
}

std::unique_ptr<Node> Node::Detach() {
    if (!parent_) return nullptr;
    return parent_->RemoveChild(IndexInParent());
}

Node::~Node() {
    // Children are taken apart from the leaves up without recursion.
    std::vector<std::unique_ptr<Node>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;
        for (auto& child : node->children_) pending.push_back(std::move(child));
        node->children_.clear();
    }
}

std::unique_ptr<Node> Node::Clone() const {
    auto shallow = [](const Node& from) {
        auto copy = std::make_unique<Node>(from.type_);
        copy->tag_ = from.tag_;
        copy->data_ = from.data_;
        copy->attributes_ = from.attributes_;
        copy->children_.reserve(from.children_.size());
        return copy;
    };
    auto root = shallow(*this);
    std::vector<std::pair<const Node*, Node*>> stack{{this, root.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (const auto& child : from->children_) {
            auto sub = shallow(*child);
            sub->parent_ = to;
            stack.emplace_back(child.get(), sub.get());
            to->children_.push_back(std::move(sub));
        }
    }
    return root;
}

std::unique_ptr<Node> Node::NewElement(std::string tag) {
    std::string name = platform::LowerAscii(std::move(tag));
    if (!IsValidElementName(name)) return nullptr;
    auto node = std::make_unique<Node>(NodeType::kElement);
    node->tag_ = std::move(name);
    return node;
}

std::unique_ptr<Node> Node::NewText(std::string text) {
    auto node = std::make_unique<Node>(NodeType::kText);
    node->data_ = std::move(text);
    return node;
}

// ---------------------------------------------------------------------------------------------
// Document

Document::Document() : root_(std::make_unique<Node>(NodeType::kDocument)) { root_->owner_ = this; }

namespace {

// The name of an element gumbo does not know, from its start tag's text. That text can begin
// with ignored markup ("</>" before "<x>"), so the name is read after the first '<' that
// opens a start tag, up to where the tokenizer ends a tag name.
std::string TagNameOf(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    const std::string_view text(element.original_tag.data ? element.original_tag.data : "", element.original_tag.length);
    size_t at = 0;
    while (at < text.size() && !(text[at] == '<' && at + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 1]))))
        ++at;
    if (at >= text.size()) return {};
    size_t end = ++at;
    while (end < text.size() && text[end] != '>' && text[end] != '/' && text[end] != ' ' && text[end] != '\t' &&
           text[end] != '\n' && text[end] != '\r' && text[end] != '\f')
        ++end;
    return platform::LowerAscii(std::string(text.substr(at, end - at)));
}

bool HasUpperAscii(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

}  // namespace

// Fills a new tree straight from gumbo's: nodes are linked without the change marks and checks
// of the editing calls (nobody holds the tree yet), and names gumbo already gives in lower case
// are taken as they are.
struct TreeBuilder {
    static Node* Append(Node* parent, std::unique_ptr<Node> child) {
        child->parent_ = parent;
        parent->children_.push_back(std::move(child));
        return parent->children_.back().get();
    }

    static std::unique_ptr<Node> Element(const GumboElement& element) {
        std::unique_ptr<Node> node;
        if (element.tag != GUMBO_TAG_UNKNOWN) {
            node = std::make_unique<Node>(NodeType::kElement);
            node->tag_ = gumbo_normalized_tagname(element.tag);  // known names are valid
        } else {
            node = Node::NewElement(TagNameOf(element));
            if (!node) return nullptr;
        }
        node->attributes_.reserve(element.attributes.length);
        bool folded = false;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            std::string_view name(attr->name);
            // Attributes with names that are not valid are left out. The tokenizer has dropped
            // repeats, but a name made lower case here (foreign content keeps capitals) may
            // meet another: from then on SetAttr's rule (the later value) holds.
            folded = folded || HasUpperAscii(name);
            if (folded)
                node->SetAttr(std::string(name), attr->value);
            else if (IsValidAttributeName(name))
                node->attributes_.emplace_back(name, attr->value);
        }
        node->children_.reserve(element.children.length);
        return node;
    }

    // Copies gumbo's children of `from` under `to` without recursion, so deeply nested pages
    // cannot exhaust the stack here.
    static void CopyChildren(const GumboVector& rootChildren, Node* rootTarget) {
        struct Frame {
            const GumboVector* children;
            unsigned index;
            Node* target;
        };
        std::vector<Frame> stack{{&rootChildren, 0, rootTarget}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.index >= frame.children->length) {
                stack.pop_back();
                continue;
            }
            auto* source = static_cast<const GumboNode*>(frame.children->data[frame.index++]);
            Node* target = frame.target;
            switch (source->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = source->v.element;
                auto node = Element(element);
                if (!node) {
                    // A name the tree cannot hold: the element's content stays, in its place.
                    stack.push_back({&element.children, 0, target});
                    break;
                }
                Node* added = Append(target, std::move(node));
                // At the depth limit the element's content goes beside it, not inside.
                stack.push_back({&element.children, 0, stack.size() < kMaxTreeDepth ? added : target});
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA: {
                // Gumbo splits text around character references; keep one node per run.
                const char* text = source->v.text.text;
                Node* last = target->children_.empty() ? nullptr : target->children_.back().get();
                if (last && last->IsText()) {
                    last->data_ += text;
                } else {
                    auto node = std::make_unique<Node>(NodeType::kText);
                    node->data_ = text;
                    Append(target, std::move(node));
                }
                break;
            }
            case GUMBO_NODE_COMMENT: {
                auto node = std::make_unique<Node>(NodeType::kComment);
                node->data_ = source->v.text.text;
                Append(target, std::move(node));
                break;
            }
            case GUMBO_NODE_DOCUMENT:
                break;
            }
        }
    }
};

namespace {

std::string NormalizeCharset(std::string name) {
    name = platform::LowerAscii(std::move(name));
    while (!name.empty() && (name.back() == ' ' || name.back() == '"' || name.back() == '\'')) name.pop_back();
    if (name == "utf8") return "utf-8";
    if (name == "gb2312" || name == "x-gbk" || name == "cp936" || name == "windows-936" || name == "gb_2312-80" ||
        name == "chinese" || name == "csgb2312" || name == "iso-ir-58")
        return "gbk";
    return name;
}

// The charset named by a <meta charset> or <meta http-equiv content="...; charset=..."> in the
// first bytes of a page; empty when none.
std::string SniffMetaCharset(std::string_view bytes) {
    const std::string head = platform::LowerAscii(bytes.substr(0, 4096));
    size_t pos = 0;
    while ((pos = head.find("<meta", pos)) != std::string::npos) {
        size_t end = head.find('>', pos);
        if (end == std::string::npos) end = head.size();
        std::string tag = head.substr(pos, end - pos);
        pos = end;
        size_t at = tag.find("charset");
        if (at == std::string::npos) continue;
        at += 7;
        while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t')) ++at;
        if (at >= tag.size() || tag[at] != '=') continue;
        ++at;
        while (at < tag.size() && (tag[at] == ' ' || tag[at] == '"' || tag[at] == '\'')) ++at;
        size_t stop = at;
        while (stop < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[stop])) || tag[stop] == '-' ||
                                     tag[stop] == '_' || tag[stop] == ':' || tag[stop] == '.'))
            ++stop;
        if (stop > at) return NormalizeCharset(tag.substr(at, stop - at));
    }
    return {};
}

// The UTF-8 of every two-byte GB18030 character, made once through iconv itself: a page in GBK
// is mostly ASCII and two-byte characters, and iconv taking it a character at a time was the
// largest part of reading it after the parse.
class GbkPairs {
public:
    GbkPairs() {
        std::string all;
        all.reserve(kLeads * kTrails * 3);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
                all += '\n';
            }
        std::string utf8;
        const bool converted = ConvertCharset("UTF-8", "GB18030", all, utf8, [](std::string_view, std::string& o) {
            o += '\x01';  // marks the pair as one the table leaves to iconv
            return size_t{1};
        });
        if (!converted) return;
        size_t at = 0;
        for (size_t pair = 0; pair < kLeads * kTrails; ++pair) {
            const size_t end = utf8.find('\n', at);
            if (end == std::string::npos) return;
            const std::string_view one(utf8.data() + at, end - at);
            // Exactly one character of two to four bytes, or the pair stays iconv's.
            if (one.size() >= 2 && one.size() <= 4 && one.find('\x01') == std::string_view::npos &&
                static_cast<unsigned char>(one[0]) >= 0xC2) {
                Entry& e = entries_[pair];
                e.length = static_cast<uint8_t>(one.size());
                for (size_t i = 0; i < one.size(); ++i) e.bytes[i] = one[i];
            }
            at = end + 1;
        }
    }

    // Appends the UTF-8 of `bytes` and returns true when it holds only ASCII and two-byte
    // characters the table knows; false (out unchanged in meaning) for iconv to do it all.
    bool Decode(std::string_view bytes, std::string& out) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        // Written straight into a buffer of the largest size it can take (a pair gives at
        // most four bytes), ASCII eight bytes at a time: appending a character at a time was
        // most of the decoding.
        const auto buffer = std::make_unique_for_overwrite<char[]>(n * 2 + 8);
        char* o = buffer.get();
        size_t i = 0;
        while (i < n) {
            i = platform::CopyAscii(p, i, n, o);
            if (i == n) break;
            // Only a pair the table spans is looked up: a byte above ASCII that starts no pair
            // (0x80, 0xFF) or one without its trail is iconv's, which replaces it.
            if (i + 1 >= n || !platform::IsGbkLeadByte(p[i]) || !platform::IsGbkTrailByte(p[i + 1])) return false;
            const Entry& e = entries_[(p[i] - 0x81) * kTrails + (p[i + 1] - 0x40)];
            if (!e.length) return false;
            std::memcpy(o, e.bytes, sizeof e.bytes);
            o += e.length;
            i += 2;
        }
        out.assign(buffer.get(), static_cast<size_t>(o - buffer.get()));
        return true;
    }

private:
    static constexpr size_t kLeads = 0xFE - 0x81 + 1;
    static constexpr size_t kTrails = 0xFE - 0x40 + 1;
    struct Entry {
        uint8_t length = 0;
        char bytes[4] = {};
    };
    std::vector<Entry> entries_ = std::vector<Entry>(kLeads * kTrails);
};

// Converts `bytes` in `charset` to UTF-8; a sequence that does not decode becomes U+FFFD so
// one bad byte never loses the rest of the page. False when iconv does not know the charset.
bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string& out) {
    if (charset == "gbk") {
        static const GbkPairs pairs;
        if (pairs.Decode(bytes, out)) return true;
    }
    std::string from = charset == "gbk" ? "GB18030" : charset;
    std::string decoded;
    decoded.reserve(bytes.size() * 3 / 2 + 16);
    if (!ConvertCharset("UTF-8", from.c_str(), bytes, decoded, [](std::string_view, std::string& o) {
            o += "\xEF\xBF\xBD";
            return size_t{1};
        }))
        return false;
    out = std::move(decoded);
    return true;
}

}  // namespace

std::unique_ptr<Document> Document::Parse(const std::string& utf8) {
    auto doc = std::make_unique<Document>();
    // Parse errors are not used; recording them costs gumbo a copy of the open-element stack
    // each, which on a deeply nested page grows with the square of the depth (gigabytes).
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
#ifndef SUITE_HTML_PLAIN_ALLOCATION
    GumboArena arena;
    arena.Attach(options);
#endif
    std::string limited;
    const std::string& page = LimitNestingDepth(utf8, kMaxTreeDepth, limited) ? limited : utf8;
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    const GumboDocument& source = output->document->v.document;
    if (source.has_doctype) {
        auto doctype = std::make_unique<Node>(NodeType::kDoctype);
        doctype->data_ = source.name;
        doc->root_->AppendChild(std::move(doctype));
    }
    TreeBuilder::CopyChildren(source.children, doc->root_.get());
#ifdef SUITE_HTML_PLAIN_ALLOCATION
    gumbo_destroy_output(&options, output);
#endif
    // Otherwise the arena frees the output with everything else gumbo took.
    doc->version_ = 0;
    return doc;
}

std::unique_ptr<Document> Document::ParseBytes(const std::string& bytes, const std::string& fallbackCharset) {
    std::string charset;
    std::string_view body = bytes;  // a view: the page is not copied to drop its BOM
    if (body.starts_with("\xEF\xBB\xBF")) {
        charset = "utf-8";
        body.remove_prefix(3);
    } else if (body.starts_with("\xFF\xFE")) {
        charset = "utf-16le";
        body.remove_prefix(2);
    } else if (body.starts_with("\xFE\xFF")) {
        charset = "utf-16be";
        body.remove_prefix(2);
    } else {
        charset = SniffMetaCharset(body);
    }
    std::string utf8;
    if (charset.empty() || !DecodeToUtf8(body, charset, utf8)) {
        charset = NormalizeCharset(fallbackCharset.empty() ? "gbk" : fallbackCharset);
        if (!DecodeToUtf8(body, charset, utf8)) {
            charset = "gbk";
            utf8 = Cp936ToUtf8(body);
        }
    }
    auto doc = Parse(utf8);
    doc->charset_ = charset;
    return doc;
}

Node* Document::DocumentElement() const {
    for (const auto& child : root_->Children())
        if (child->Is("html")) return child.get();
    return nullptr;
}

Node* Document::Head() const {
    Node* html = DocumentElement();
    if (!html) return nullptr;
    for (const auto& child : html->Children())
        if (child->Is("head")) return child.get();
    return nullptr;
}

Node* Document::Body() const {
    Node* html = DocumentElement();
    if (!html) return nullptr;
    for (const auto& child : html->Children())
        if (child->Is("body") || child->Is("frameset")) return child.get();
    return nullptr;
}

namespace {
void AppendTextContent(const Node& node, std::string& out) {
    if (node.IsText()) out += node.Data();
    for (const auto& child : node.Children()) AppendTextContent(*child, out);
}
}  // namespace

std::string Document::Title() const {
    Node* html = DocumentElement();
    if (!html) return {};
    // The first title in document order: the walk ends there (it sits in the head), where
    // listing every title walked the whole page.
    const Node* first = nullptr;
    std::vector<const Node*> stack{html};
    while (!stack.empty() && !first) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->Is("title")) first = node;
        const auto& children = node->Children();
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
    }
    if (!first) return {};
    std::string raw;
    AppendTextContent(*first, raw);
    std::string title;
    bool space = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !title.empty();
            continue;
        }
        if (space) title += ' ';
        space = false;
        title += c;
    }
    return title;
}

// ---------------------------------------------------------------------------------------------
// Walking and positions

void ForEachElement(Node& root, const std::function<void(Node&)>& visit) {
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->IsElement()) visit(*node);
        const auto& children = node->Children();
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
    }
}

std::vector<Node*> ElementsByTag(Node& root, const std::string& tag) {
    const std::string wanted = platform::LowerAscii(tag);
    std::vector<Node*> found;
    ForEachElement(root, [&](Node& node) {
        if (wanted == "*" || node.Tag() == wanted) found.push_back(&node);
    });
    return found;
}

namespace {

std::vector<size_t> PathOf(const Node* node) {
    std::vector<size_t> path;
    for (; node && node->Parent(); node = node->Parent()) path.push_back(node->IndexInParent());
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

int ComparePositions(const Position& a, const Position& b) {
    if (a.node == b.node) return a.offset < b.offset ? -1 : (a.offset > b.offset ? 1 : 0);
    const std::vector<size_t> pa = PathOf(a.node);
    const std::vector<size_t> pb = PathOf(b.node);
    const size_t common = std::min(pa.size(), pb.size());
    size_t i = 0;
    while (i < common && pa[i] == pb[i]) ++i;
    if (i == pa.size()) {
        // a's node is an ancestor of b's: compare a's offset with the child holding b.
        return a.offset <= pb[i] ? -1 : 1;
    }
    if (i == pb.size()) return b.offset <= pa[i] ? 1 : -1;
    return pa[i] < pb[i] ? -1 : 1;
}

}  // namespace platform::html

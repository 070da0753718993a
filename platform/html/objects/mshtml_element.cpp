// Element, style and collection objects.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_shared.h"
#include "platform/html/objects/mshtml_internal.h"

namespace platform::html::mshtml {

namespace {

// Wraps nodes of a page's tree in COM objects that read and change them in place. Element and
// style objects hold the page by shared pointer plus a raw node pointer, and check that the node
// is still in the tree before they touch it. Setters turn their argument into UTF-8 text, write an
// attribute and notify the page, while calls that replace child nodes report through
// ContentChanged. Collections store a query instead of nodes and run it again when asked for a
// length or an item. The factories at the end hand out each object with a reference the caller
// must release.
std::string Upper(std::string s) {
    // The cast matters for UTF-8 bytes from 0x80 up: where char is signed they would reach toupper
    // as negative values, which is undefined.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The attribute a scripted name stands for.
std::string AttributeName(const std::string& name) {
    // Names match in any case, so "className" gives "class" and "HREF" gives "href". Callers rely
    // on the lower-case result when they compare it with "href" or "src".
    std::string lower = platform::LowerAscii(name);
    if (lower == "classname") return "class";
    if (lower == "htmlfor") return "for";
    return lower;
}

// A VARIANT given as an attribute value, as text.
bool TextOfVariant(const VARIANT& v, std::string& out) {
    // Large enough for the longest result: a 64-bit %lu needs 20 digits, and %g with its default
    // precision stays shorter.
    char buffer[32];
    switch (v.vt) {
    case VT_BSTR: out = Utf8(v.bstrVal); return true;
    case VT_I2: std::snprintf(buffer, sizeof(buffer), "%d", v.iVal); out = buffer; return true;
    case VT_I4: case VT_INT: std::snprintf(buffer, sizeof(buffer), "%ld", static_cast<long>(v.lVal)); out = buffer; return true;
    case VT_UI4: case VT_UINT: std::snprintf(buffer, sizeof(buffer), "%lu", static_cast<unsigned long>(v.ulVal)); out = buffer; return true;
    // Any non-zero boolVal counts as true, since VARIANT_TRUE is -1 and not 1.
    case VT_BOOL: out = v.boolVal ? "true" : "false"; return true;
    case VT_R8: std::snprintf(buffer, sizeof(buffer), "%g", v.dblVal); out = buffer; return true;
    // An empty or null VARIANT succeeds with empty text, so setAttribute writes an empty value for
    // it instead of failing.
    case VT_EMPTY: case VT_NULL: out.clear(); return true;
    // `out` is left untouched here. Callers turn the false into their own error code before
    // anything is written to the node.
    default: return false;
    }
}

// A colour property value: text as given, a number 0x00RRGGBB as "#rrggbb".
bool ColorOfVariant(const VARIANT& v, std::string& out) {
    if (v.vt == VT_I4 || v.vt == VT_INT || v.vt == VT_UI4 || v.vt == VT_I2 || v.vt == VT_UINT) {
        // A VT_I2 sets only the 16-bit member of the union, so it has to be read through iVal; the
        // 32-bit kinds share their bits with lVal.
        long value = v.vt == VT_I2 ? v.iVal : static_cast<long>(v.lVal);
        // The mask drops the top byte: 0x01FF8000 becomes 0xFF8000 and is written as "#ff8000".
        out = editing::ColorText(value & 0xFFFFFF);
        return true;
    }
    // Text is passed on without a check that it names a colour.
    return TextOfVariant(v, out);
}

// Treats *p as uninitialised output: VariantInit does not free an earlier value. The caller owns
// the new BSTR and frees it with VariantClear. Empty text still gives a VT_BSTR, not VT_EMPTY.
HRESULT PutVariantText(VARIANT* p, const std::string& utf8) {
    if (!p) return E_POINTER;
    VariantInit(p);
    p->vt = VT_BSTR;
    p->bstrVal = Bstr(utf8);
    return S_OK;
}

// Splits at '\n' and puts a br between the lines. "a\r\nb\n" gives the text "a", a br, the text
// "b" and a second br; the empty line after the last '\n' adds no text node. Empty input gives no
// nodes at all.
std::vector<std::unique_ptr<Node>> TextWithBreaks(const std::string& text) {
    std::vector<std::unique_ptr<Node>> nodes;
    size_t pos = 0;
    while (true) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Only a '\r' at the end of a line is dropped, which covers "\r\n"; one inside a line
        // stays in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) nodes.push_back(Node::NewText(line));
        if (nl == std::string::npos) break;
        nodes.push_back(Node::NewElement("br"));
        pos = nl + 1;
    }
    return nodes;
}

// Declares a local and may return from the enclosing method, so it works only in methods that
// return HRESULT and have a ref_ member. It expands to several statements and must not stand as
// the body of an unbraced if.
#define NODE_OR_FAIL(name) \
    Node* name = ref_.Get(); \
    if (!name) return E_FAIL;

// ---------------------------------------------------------------------------------------------

class StyleObject final : public platform::com::ComObject<IHTMLStyle, IDispatch> {
public:
    // Keeps no parsed style: the property calls read the style attribute afresh, so several style
    // objects of one element, and changes made through setAttribute, stay in step.
    explicit StyleObject(NodeRef ref) : ref_(std::move(ref)) {}
    MSHTML_NO_AUTOMATION

    HRESULT put_cssText(BSTR v) override {
        NODE_OR_FAIL(node);
        std::string text = Utf8(v);
        // The text is stored as given, without going through the property helpers; empty text
        // takes the attribute away.
        if (text.empty())
            node->RemoveAttr("style");
        else
            node->SetAttr("style", text);
        ref_.page->Notify(kPageContent);
        return S_OK;
    }
    HRESULT get_cssText(BSTR* p) override {
        NODE_OR_FAIL(node);
        return PutBstr(p, node->AttrOr("style"));
    }
    HRESULT put_border(BSTR v) override { return SetText("border", Utf8(v)); }
    HRESULT get_border(BSTR* p) override { return GetText("border", p); }
    HRESULT put_color(VARIANT v) override { return SetColor("color", v); }
    HRESULT get_color(VARIANT* p) override { return GetVariant("color", p); }
    HRESULT put_backgroundColor(VARIANT v) override { return SetColor("background-color", v); }
    HRESULT get_backgroundColor(VARIANT* p) override { return GetVariant("background-color", p); }
    HRESULT put_backgroundImage(BSTR v) override { return SetText("background-image", Utf8(v)); }
    HRESULT get_backgroundImage(BSTR* p) override { return GetText("background-image", p); }
    HRESULT put_fontFamily(BSTR v) override { return SetText("font-family", Utf8(v)); }
    HRESULT get_fontFamily(BSTR* p) override { return GetText("font-family", p); }
    HRESULT put_fontSize(VARIANT v) override { return SetLength("font-size", v); }
    HRESULT get_fontSize(VARIANT* p) override { return GetVariant("font-size", p); }
    HRESULT put_width(VARIANT v) override { return SetLength("width", v); }
    HRESULT get_width(VARIANT* p) override { return GetVariant("width", p); }
    HRESULT put_height(VARIANT v) override { return SetLength("height", v); }
    HRESULT get_height(VARIANT* p) override { return GetVariant("height", p); }
    HRESULT put_display(BSTR v) override { return SetText("display", Utf8(v)); }
    HRESULT get_display(BSTR* p) override { return GetText("display", p); }

private:
    HRESULT SetText(const char* name, const std::string& value) {
        NODE_OR_FAIL(node);
        // Rewrites the whole attribute: the present style text goes in with one name and value,
        // and the returned text replaces it.
        std::string style = editing::SetStyleProperty(node->AttrOr("style"), name, value);
        // When no declaration is left, the attribute is removed so that the element does not keep
        // an empty style.
        if (style.empty())
            node->RemoveAttr("style");
        else
            node->SetAttr("style", style);
        ref_.page->Notify(kPageContent);
        return S_OK;
    }
    HRESULT GetText(const char* name, BSTR* p) {
        NODE_OR_FAIL(node);
        return PutBstr(p, editing::StyleProperty(node->AttrOr("style"), name));
    }
    // The answer is a VT_BSTR even when the property was put as a number.
    HRESULT GetVariant(const char* name, VARIANT* p) {
        NODE_OR_FAIL(node);
        return PutVariantText(p, editing::StyleProperty(node->AttrOr("style"), name));
    }
    HRESULT SetColor(const char* name, const VARIANT& v) {
        std::string text;
        // Fails before SetText runs, so an unsupported type leaves the style as it was.
        if (!ColorOfVariant(v, text)) return E_INVALIDARG;
        return SetText(name, text);
    }
    HRESULT SetLength(const char* name, const VARIANT& v) {
        std::string text;
        if (!TextOfVariant(v, text)) return E_INVALIDARG;
        // A value that is not a string is taken as pixels: VT_I4 120 becomes "120px", while the
        // string "50%" stays as it is. VT_EMPTY gives empty text and must not turn into a bare
        // "px".
        if (v.vt != VT_BSTR && !text.empty()) text += "px";
        return SetText(name, text);
    }

    // Shares ownership of the page but not of the node, so the raw pointer may be used only after
    // Get() has checked it.
    NodeRef ref_;
};

// ---------------------------------------------------------------------------------------------

// Asked by contains() to tell our element objects from any other implementation.
const IID kSelfIid = {0x6B1D4E21, 0x9C3A, 0x4F7B, {0x8E, 0x51, 0x2A, 0x90, 0xC4, 0x17, 0xD3, 0x6E}};

// One class serves all three interfaces, and QueryInterface decides by the node's tag which of
// them a caller may get. Because several bases carry IUnknown, pointers handed out are cast to a
// definite base.
class ElementObject final : public IHTMLElement,
                            public IHTMLBodyElement,
                            public IHTMLImgElement,
                            public platform::com::RefCounted {
public:
    explicit ElementObject(NodeRef ref) : ref_(std::move(ref)) {}

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // May be null. The general interfaces are still answered then, so a caller can hold and
        // release an object whose node is gone; the body and img interfaces are refused.
        Node* node = ref_.Get();
        // COM identity needs the same pointer for each request of IUnknown, so it always comes
        // from the IHTMLElement base.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement)
            *out = static_cast<IHTMLElement*>(this);
        else if (riid == kSelfIid)
            *out = this;
        else if (riid == IID_IHTMLBodyElement && node && node->Is("body"))
            *out = static_cast<IHTMLBodyElement*>(this);
        else if (riid == IID_IHTMLImgElement && node && node->Is("img"))
            *out = static_cast<IHTMLImgElement*>(this);
        if (!*out) return E_NOINTERFACE;
        // Counts for the private id as well, which is why contains() has to release what it gets.
        AddRef();
        return S_OK;
    }
    // A single count stands behind the three interfaces, so a reference taken through one can be
    // released through another.
    MSHTML_REFCOUNT
    MSHTML_NO_AUTOMATION

    // ---- IHTMLElement ----
    HRESULT setAttribute(BSTR name, VARIANT value, LONG) override {
        NODE_OR_FAIL(node);
        std::string text;
        // Checked before the write, so a type without a text form leaves the attribute unchanged.
        if (!TextOfVariant(value, text)) return DISP_E_TYPEMISMATCH;
        // A name the node refuses ends here, and the page is not notified.
        if (!node->SetAttr(AttributeName(Utf8(name)), text)) return E_INVALIDARG;
        ref_.page->Notify(kPageContent);
        return S_OK;
    }
    HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Done before the node check, so the caller finds a valid empty VARIANT even when the call
        // fails.
        VariantInit(value);
        NODE_OR_FAIL(node);
        const std::string attr = AttributeName(Utf8(name));
        const std::string* found = node->Attr(attr);
        // A missing attribute succeeds with VT_NULL, which lets callers tell it from one that is
        // present but empty, a VT_BSTR.
        if (!found) {
            value->vt = VT_NULL;
            return S_OK;
        }
        std::string text = *found;
        // With bit 2 set in flags the text comes back as written; otherwise href and src are
        // resolved against the page. ResolveUrl works on code page 936 bytes, hence the conversion
        // there and back.
        if (!(flags & 2) && (attr == "href" || attr == "src")) text = Cp936ToUtf8(ref_.page->ResolveUrl(Utf8ToCp936(text)));
        return PutVariantText(value, text);
    }
    HRESULT removeAttribute(BSTR name, LONG, VARIANT_BOOL* removed) override {
        NODE_OR_FAIL(node);
        const std::string attr = AttributeName(Utf8(name));
        // Has to be read before the removal, since it is both the caller's answer and the
        // condition for notifying.
        bool had = node->Attr(attr) != nullptr;
        node->RemoveAttr(attr);
        if (removed) *removed = had ? VARIANT_TRUE : VARIANT_FALSE;
        // Removing an attribute that was not there succeeds without telling the page of a change.
        if (had) ref_.page->Notify(kPageContent);
        return S_OK;
    }
    HRESULT put_className(BSTR v) override { return SetAttr("class", Utf8(v)); }
    HRESULT get_className(BSTR* p) override { return GetAttr("class", p); }
    HRESULT put_id(BSTR v) override { return SetAttr("id", Utf8(v)); }
    HRESULT get_id(BSTR* p) override { return GetAttr("id", p); }
    HRESULT get_tagName(BSTR* p) override {
        NODE_OR_FAIL(node);
        // A div node answers "DIV".
        return PutBstr(p, Upper(node->Tag()));
    }
    HRESULT get_parentElement(IHTMLElement** p) override {
        if (!p) return E_POINTER;
        *p = nullptr;
        NODE_OR_FAIL(node);
        Node* parent = node->Parent();
        // A parent that is not an element is passed as null, so the topmost element succeeds with
        // a null parent.
        return MakeElement(ref_.page, parent && parent->IsElement() ? parent : nullptr, p);
    }
    HRESULT get_style(IHTMLStyle** p) override {
        if (!p) return E_POINTER;
        *p = nullptr;
        NODE_OR_FAIL(node);
        return MakeStyle(ref_, p);
    }
    // The fragment is parsed before ReplaceContent checks the node; if that check fails, the
    // parsed nodes are dropped and the tree is untouched.
    HRESULT put_innerHTML(BSTR v) override { return ReplaceContent(ParseFragment(Utf8(v))); }
    HRESULT get_innerHTML(BSTR* p) override {
        NODE_OR_FAIL(node);
        return PutBstr(p, SerializeInner(*node));
    }
    // The input becomes text nodes and br elements without being parsed, so "<b>" shows up as
    // those three characters.
    HRESULT put_innerText(BSTR v) override { return ReplaceContent(TextWithBreaks(Utf8(v))); }
    HRESULT get_innerText(BSTR* p) override {
        NODE_OR_FAIL(node);
        return PutBstr(p, InnerText(*node));
    }
    HRESULT put_outerHTML(BSTR v) override {
        NODE_OR_FAIL(node);
        Node* parent = node->Parent();
        // All refusals come before the first change. The node needs an element parent to take the
        // new nodes, and html, head and body may not be replaced.
        if (!parent || !parent->IsElement() || node->Is("html") || node->Is("body") || node->Is("head")) return E_FAIL;
        size_t index = node->IndexInParent();
        // `node` must not be used after this line, which is why its parent and index were taken
        // first.
        parent->RemoveChild(index);
        // The removed node's slot takes the first new node and index++ keeps the order: three
        // nodes replacing child 2 land at 2, 3 and 4. An empty fragment simply deletes the
        // element.
        for (auto& child : ParseFragment(Utf8(v))) parent->InsertChild(index++, std::move(child));
        ContentChanged(*ref_.page);
        return S_OK;
    }
    HRESULT get_outerHTML(BSTR* p) override {
        NODE_OR_FAIL(node);
        return PutBstr(p, SerializeOuter(*node));
    }
    HRESULT insertAdjacentHTML(BSTR where, BSTR html) override {
        NODE_OR_FAIL(node);
        const std::string place = platform::LowerAscii(Utf8(where));
        auto nodes = ParseFragment(Utf8(html));
        Node* parent = node->Parent();
        size_t index;
        Node* target;
        if (place == "beforebegin" || place == "afterend") {
            if (!parent || !parent->IsElement()) return E_FAIL;
            target = parent;
            // For an element at index 2, "beforebegin" inserts at 2 and pushes it back, and
            // "afterend" inserts at 3.
            index = node->IndexInParent() + (place == "afterend" ? 1 : 0);
        } else if (place == "afterbegin" || place == "beforeend") {
            // Only the two inside places need this check; an img can still get siblings before or
            // after it.
            if (editing::IsAtomicTag(node->Tag())) return E_FAIL;
            target = node;
            index = place == "afterbegin" ? 0 : node->ChildCount();
        } else {
            return E_INVALIDARG;
        }
        // Advancing the index keeps the fragment's order; a fixed one would insert the nodes in
        // reverse.
        for (auto& child : nodes) target->InsertChild(index++, std::move(child));
        ContentChanged(*ref_.page);
        return S_OK;
    }
    HRESULT contains(IHTMLElement* child, VARIANT_BOOL* result) override {
        if (!result) return E_POINTER;
        *result = VARIANT_FALSE;
        NODE_OR_FAIL(node);
        if (!child) return S_OK;
        // Only our own element objects answer the private id.
        ElementObject* other = nullptr;
        // The private id yields an ElementObject pointer and not an interface pointer, so it may
        // be read back only as this type. An object that does not know the id counts as not
        // contained.
        if (FAILED(child->QueryInterface(kSelfIid, reinterpret_cast<void**>(&other))) || !other) return S_OK;
        // Nodes of another page, or nodes no longer in the tree, give null and leave the result at
        // false.
        Node* n = other->ref_.page == ref_.page ? other->ref_.Get() : nullptr;
        // Releasing here is fine for `n`, because the node belongs to the page's tree and not to
        // the object.
        other->Release();
        // The climb starts at the child itself, so an element contains itself.
        for (; n; n = n->Parent())
            if (n == node) {
                *result = VARIANT_TRUE;
                break;
            }
        return S_OK;
    }
    HRESULT get_children(IDispatch** p) override {
        // The query captures the bare pointer and tests it against the page at each run, so a
        // collection kept after its element left the tree becomes empty.
        return Collection(p, [node = ref_.node](Page& page) {
            std::vector<Node*> out;
            if (!page.IsLive(node)) return out;
            for (const auto& child : node->Children())
                if (child->IsElement()) out.push_back(child.get());
            return out;
        });
    }
    HRESULT get_all(IDispatch** p) override {
        return Collection(p, [node = ref_.node](Page& page) {
            std::vector<Node*> out;
            if (!page.IsLive(node)) return out;
            ForEachElement(*node, [&](Node& n) {
                // The element itself is left out, so only its descendants are listed.
                if (&n != node) out.push_back(&n);
            });
            return out;
        });
    }
    HRESULT get_document(IDispatch** p) override {
        if (!p) return E_POINTER;
        // Needs only the page, so the document can be reached even after the element has left the
        // tree.
        return GetDocumentObject(ref_.page, p);
    }

    // ---- IHTMLBodyElement ----
    HRESULT put_background(BSTR v) override { return SetAttr("background", Utf8(v)); }
    HRESULT get_background(BSTR* p) override { return GetAttr("background", p); }
    HRESULT put_bgProperties(BSTR v) override { return SetAttr("bgproperties", Utf8(v)); }
    HRESULT get_bgProperties(BSTR* p) override { return GetAttr("bgproperties", p); }
    // Takes a colour as text or number: 255 is stored as "#0000ff".
    HRESULT put_bgColor(VARIANT v) override { return SetColorAttr("bgcolor", v); }
    HRESULT get_bgColor(VARIANT* p) override { return GetAttrVariant("bgcolor", p); }
    HRESULT put_text(VARIANT v) override { return SetColorAttr("text", v); }
    HRESULT get_text(VARIANT* p) override { return GetAttrVariant("text", p); }

    // ---- IHTMLImgElement ----
    HRESULT put_src(BSTR v) override { return SetAttr("src", Utf8(v)); }
    HRESULT get_src(BSTR* p) override {
        NODE_OR_FAIL(node);
        const std::string* src = node->Attr("src");
        // A missing src gives empty text directly and is not resolved against the page.
        return PutBstr(p, src ? Cp936ToUtf8(ref_.page->ResolveUrl(Utf8ToCp936(*src))) : std::string());
    }
    HRESULT put_alt(BSTR v) override { return SetAttr("alt", Utf8(v)); }
    HRESULT get_alt(BSTR* p) override { return GetAttr("alt", p); }
    HRESULT put_width(LONG v) override { return SetAttr("width", std::to_string(v)); }
    HRESULT get_width(LONG* p) override { return GetNumber("width", p); }
    HRESULT put_height(LONG v) override { return SetAttr("height", std::to_string(v)); }
    HRESULT get_height(LONG* p) override { return GetNumber("height", p); }

    const NodeRef& ref() const { return ref_; }

private:
    // Elements that hold no content (img, br, ...) refuse new content.
    HRESULT ReplaceContent(std::vector<std::unique_ptr<Node>> children) {
        NODE_OR_FAIL(node);
        if (editing::IsAtomicTag(node->Tag())) return E_FAIL;
        while (node->ChildCount()) node->RemoveChild(node->ChildCount() - 1);
        // The new nodes were complete before the old children were removed; here each one passes
        // into the tree's ownership, in order.
        for (auto& child : children) node->AppendChild(std::move(child));
        ContentChanged(*ref_.page);
        return S_OK;
    }
    HRESULT SetAttr(const char* name, const std::string& value) {
        NODE_OR_FAIL(node);
        node->SetAttr(name, value);
        ref_.page->Notify(kPageContent);
        return S_OK;
    }
    HRESULT GetAttr(const char* name, BSTR* p) {
        NODE_OR_FAIL(node);
        return PutBstr(p, node->AttrOr(name));
    }
    HRESULT GetAttrVariant(const char* name, VARIANT* p) {
        NODE_OR_FAIL(node);
        return PutVariantText(p, node->AttrOr(name));
    }
    HRESULT SetColorAttr(const char* name, const VARIANT& v) {
        std::string text;
        if (!ColorOfVariant(v, text)) return DISP_E_TYPEMISMATCH;
        return SetAttr(name, text);
    }
    HRESULT GetNumber(const char* name, LONG* p) {
        if (!p) return E_POINTER;
        NODE_OR_FAIL(node);
        *p = static_cast<LONG>(std::atol(node->AttrOr(name).c_str()));
        return S_OK;
    }
    HRESULT Collection(IDispatch** p, NodeQuery query) {
        if (!p) return E_POINTER;
        *p = nullptr;
        // A dead node fails at creation; if it dies later, the collection comes back empty
        // instead.
        if (!ref_.Get()) return E_FAIL;
        IHTMLElementCollection* made = nullptr;
        HRESULT hr = MakeCollection(ref_.page, std::move(query), &made);
        *p = made;
        return hr;
    }

    NodeRef ref_;
};

// ---------------------------------------------------------------------------------------------

bool IndexOfVariant(const VARIANT& v, long* index) {
    // *index is written only when the result is true, and the range is left to the caller.
    switch (v.vt) {
    case VT_I2: *index = v.iVal; return true;
    case VT_I4: case VT_INT: *index = v.lVal; return true;
    case VT_UI4: case VT_UINT: *index = static_cast<long>(v.ulVal); return true;
    case VT_UI1: *index = v.bVal; return true;
    // A VARIANT passed by reference is followed to the one it points to; a null pointer counts as
    // no index.
    case VT_BYREF | VT_VARIANT: return v.pvarVal && IndexOfVariant(*v.pvarVal, index);
    default: return false;
    }
}

// A live view: because length and item run the query each time, an index can name another element
// after the tree changed, and a loop over the items repeats the walk for each step.
class CollectionObject final : public platform::com::ComObject<IHTMLElementCollection, IDispatch> {
public:
    CollectionObject(std::shared_ptr<Page> page, NodeQuery query) : page_(std::move(page)), query_(std::move(query)) {}
    MSHTML_NO_AUTOMATION

    HRESULT get_length(LONG* p) override {
        if (!p) return E_POINTER;
        *p = static_cast<LONG>(query_(*page_).size());
        return S_OK;
    }
    HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override {
        if (!element) return E_POINTER;
        *element = nullptr;
        // These pointers are good for this call only and must not be stored.
        std::vector<Node*> nodes = query_(*page_);
        Node* found = nullptr;
        long at = 0;
        // With a numeric name the second argument is ignored, and a position outside the list ends
        // as not found.
        if (IndexOfVariant(name, &at)) {
            if (at >= 0 && static_cast<size_t>(at) < nodes.size()) found = nodes[static_cast<size_t>(at)];
        } else if (name.vt == VT_BSTR) {
            const std::string wanted = Utf8(name.bstrVal);
            long nth = 0;
            // A second argument that is not a number selects the first match.
            if (!IndexOfVariant(index, &nth)) nth = 0;
            for (Node* n : nodes) {
                if (n->AttrOr("id") != wanted && n->AttrOr("name") != wanted) continue;
                // Counts down over the matches: with index 1 the first match lowers nth to 0 and
                // the second is taken. A negative index finds nothing.
                if (nth-- == 0) {
                    found = n;
                    break;
                }
            }
        } else {
            return E_INVALIDARG;
        }
        // Not found is a success with a null element, so callers must test the pointer as well as
        // the result.
        if (!found) return S_OK;
        IHTMLElement* made = nullptr;
        HRESULT hr = MakeElement(page_, found, &made);
        *element = made;
        return hr;
    }
    HRESULT tags(VARIANT tagName, IDispatch** collection) override {
        if (!collection) return E_POINTER;
        *collection = nullptr;
        if (tagName.vt != VT_BSTR) return E_INVALIDARG;
        // Tags are compared exactly below, so the wanted name is lowered first.
        std::string tag = platform::LowerAscii(Utf8(tagName.bstrVal));
        // The new collection gets its own copy of the query and so can outlive this one. Filters
        // stack: each further tags() call wraps the query before it.
        NodeQuery outer = query_;
        IHTMLElementCollection* made = nullptr;
        HRESULT hr = MakeCollection(
            page_,
            [outer, tag](Page& page) {
                std::vector<Node*> nodes = outer(page);
                nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](Node* n) { return n->Tag() != tag; }), nodes.end());
                return nodes;
            },
            &made);
        *collection = made;
        return hr;
    }

private:
    // Keeps the page alive for the query, which receives it as an argument.
    std::shared_ptr<Page> page_;
    NodeQuery query_;
};

}  // namespace

HRESULT MakeElement(const std::shared_ptr<Page>& page, Node* node, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Null passes through as success, which get_parentElement uses for an element without a parent
    // element.
    if (!node) return S_OK;
    if (!node->IsElement()) return E_INVALIDARG;
    // Each call makes a new object, so two pointers for the same node differ and cannot be
    // compared to tell whether the node is the same.
    auto* object = new ElementObject(NodeRef{page, node});
    IHTMLElement* element = object;
    element->AddRef();
    *out = element;
    return S_OK;
}

HRESULT MakeStyle(const NodeRef& ref, IHTMLStyle** out) {
    if (!out) return E_POINTER;
    // The node is not checked here; the style object's own calls do that.
    auto* object = new StyleObject(ref);
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT MakeCollection(const std::shared_ptr<Page>& page, NodeQuery query, IHTMLElementCollection** out) {
    if (!out) return E_POINTER;
    // The query is stored without being run, so making a collection does not walk the tree.
    auto* object = new CollectionObject(page, std::move(query));
    object->AddRef();
    *out = object;
    return S_OK;
}

}  // namespace platform::html::mshtml

// Shared pieces of the document objects: string conversion, the dispatch part every object
// carries, and the factories of the small objects. Not part of the library's interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/com.h"
#include "platform/html/document/dom.h"
#include "platform/html/document/page.h"
#include "platform/html/objects/mshtml.h"

namespace platform::html::mshtml {

// BSTR <-> the tree's UTF-8.
inline BSTR Bstr(const std::string& utf8) { return platform::com::AllocBstrFromUtf8(utf8); }
inline std::string Utf8(BSTR text) { return platform::com::Utf8FromBstr(text); }
HRESULT PutBstr(BSTR* out, const std::string& utf8);

// A node named through its page: Get() gives null once the node left the tree.
struct NodeRef {
    std::shared_ptr<Page> page;
    Node* node = nullptr;
    Node* Get() const { return page && page->IsLive(node) ? node : nullptr; }
};

// Content changed through the objects: dirty, listeners told.
void ContentChanged(Page& page);

// Factories; each sets *out (null when `node` is null) with a reference added.
HRESULT MakeElement(const std::shared_ptr<Page>& page, Node* node, IHTMLElement** out);
HRESULT MakeStyle(const NodeRef& ref, IHTMLStyle** out);
using NodeQuery = std::function<std::vector<Node*>(Page&)>;
HRESULT MakeCollection(const std::shared_ptr<Page>& page, NodeQuery query, IHTMLElementCollection** out);
HRESULT MakeTxtRange(const std::shared_ptr<Page>& page, size_t start, size_t end, IHTMLTxtRange** out);
HRESULT MakeSelection(const std::shared_ptr<Page>& page, IHTMLSelectionObject** out);
HRESULT MakeWindow(const std::shared_ptr<Page>& page, IHTMLWindow2** out);
HRESULT MakeEvent(const std::shared_ptr<Page>& page, const Page::Event& event, IHTMLEventObj** out);
HRESULT DocumentOf(const std::shared_ptr<Page>& page, IHTMLDocument2** out);

// The IDispatch half every object has: no type information, no names; the objects are used
// through their interfaces.
#define MSHTML_NO_AUTOMATION                                                                      \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {                \
        if (ids) *ids = DISPID_UNKNOWN;                                                           \
        return DISP_E_MEMBERNOTFOUND;                                                             \
    }                                                                                             \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
        return DISP_E_MEMBERNOTFOUND;                                                             \
    }

#define MSHTML_REFCOUNT                                    \
    ULONG AddRef() override { return AddRefImpl(); }       \
    ULONG Release() override { return ReleaseImpl(); }

}  // namespace platform::html::mshtml

// The HTML document objects as COM interfaces, shaped as the Windows SDK declares them and
// reduced to the members the suite calls. They sit over a platform::html::Page: the document
// object (one per page) answers IHTMLDocument2, IHTMLDocument3, IOleCommandTarget,
// IPersistStreamInit and IDispatch; elements, styles, collections, ranges, the selection, the
// window and the event are small objects made on request.
//
// Text crosses these interfaces as BSTRs (UTF-16); the tree keeps UTF-8. An element interface
// names its node through the page and checks on every call that the node is still in the
// document: one whose node was removed (or replaced by an undo or a new load) answers E_FAIL
// and never touches freed memory.
#pragma once

#include <memory>
#include <string>

#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/editing/edit_commands.h"

PLATFORM_PUBLIC_BEGIN

// ---------------------------------------------------------------------------------------------
// OLE command target.

struct IOleCommandTarget : IUnknown {
    static const IID& Iid();
    // A null group means the standard group, which this target does not serve
    // (OLECMDERR_E_UNKNOWNGROUP); CGID_MSHTML is served.
    virtual HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD commands[], OLECMDTEXT* text) = 0;
    virtual HRESULT Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out) = 0;

protected:
    ~IOleCommandTarget() = default;
};

// ---------------------------------------------------------------------------------------------
// Persistence.

struct IPersist : IUnknown {
    static const IID& Iid();
    virtual HRESULT GetClassID(CLSID* classId) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
    static const IID& Iid();
    // S_OK when changed since loaded, initialised or saved with clearDirty; S_FALSE when not.
    virtual HRESULT IsDirty() = 0;
    // Reads the stream to its end: code page 936 unless a BOM or a meta element declares
    // another charset.
    virtual HRESULT Load(IStream* stream) = 0;
    // Writes the whole document in its charset (code page 936 unless another was declared or
    // set through put_charset).
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
    // An empty document.
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

// ---------------------------------------------------------------------------------------------
// The HTML interfaces.

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLStyle;
struct IHTMLSelectionObject;
struct IHTMLWindow2;
struct IHTMLEventObj;
struct IHTMLTxtRange;

struct IHTMLStyle : IDispatch {
    static const IID& Iid();
    // The inline style attribute, whole.
    virtual HRESULT put_cssText(BSTR v) = 0;
    virtual HRESULT get_cssText(BSTR* p) = 0;
    // Single properties of the inline style; an empty value removes the property.
    virtual HRESULT put_border(BSTR v) = 0;
    virtual HRESULT get_border(BSTR* p) = 0;
    virtual HRESULT put_color(VARIANT v) = 0;
    virtual HRESULT get_color(VARIANT* p) = 0;
    virtual HRESULT put_backgroundColor(VARIANT v) = 0;
    virtual HRESULT get_backgroundColor(VARIANT* p) = 0;
    virtual HRESULT put_backgroundImage(BSTR v) = 0;
    virtual HRESULT get_backgroundImage(BSTR* p) = 0;
    virtual HRESULT put_fontFamily(BSTR v) = 0;
    virtual HRESULT get_fontFamily(BSTR* p) = 0;
    virtual HRESULT put_fontSize(VARIANT v) = 0;
    virtual HRESULT get_fontSize(VARIANT* p) = 0;
    virtual HRESULT put_width(VARIANT v) = 0;
    virtual HRESULT get_width(VARIANT* p) = 0;
    virtual HRESULT put_height(VARIANT v) = 0;
    virtual HRESULT get_height(VARIANT* p) = 0;
    virtual HRESULT put_display(BSTR v) = 0;
    virtual HRESULT get_display(BSTR* p) = 0;

protected:
    ~IHTMLStyle() = default;
};

struct IHTMLElement : IDispatch {
    static const IID& Iid();
    // flags: 0 case-insensitive name; 2 (getAttribute) the value as written, without it an href
    // or src comes back resolved against the document's address. An absent attribute gives VT_NULL.
    virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
    virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
    virtual HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) = 0;
    virtual HRESULT put_className(BSTR v) = 0;
    virtual HRESULT get_className(BSTR* p) = 0;
    virtual HRESULT put_id(BSTR v) = 0;
    virtual HRESULT get_id(BSTR* p) = 0;
    // Upper case, as MSHTML reports it ("BODY").
    virtual HRESULT get_tagName(BSTR* p) = 0;
    // Null (S_OK) for the <html> element.
    virtual HRESULT get_parentElement(IHTMLElement** p) = 0;
    virtual HRESULT get_style(IHTMLStyle** p) = 0;
    virtual HRESULT put_innerHTML(BSTR v) = 0;
    virtual HRESULT get_innerHTML(BSTR* p) = 0;
    virtual HRESULT put_innerText(BSTR v) = 0;
    virtual HRESULT get_innerText(BSTR* p) = 0;
    virtual HRESULT put_outerHTML(BSTR v) = 0;
    virtual HRESULT get_outerHTML(BSTR* p) = 0;
    // where: "beforeBegin", "afterBegin", "beforeEnd", "afterEnd".
    virtual HRESULT insertAdjacentHTML(BSTR where, BSTR html) = 0;
    virtual HRESULT contains(IHTMLElement* child, VARIANT_BOOL* result) = 0;
    // IHTMLElementCollection (as IDispatch) of the child elements / of all descendants.
    virtual HRESULT get_children(IDispatch** p) = 0;
    virtual HRESULT get_all(IDispatch** p) = 0;
    virtual HRESULT get_document(IDispatch** p) = 0;

protected:
    ~IHTMLElement() = default;
};

struct IHTMLBodyElement : IDispatch {
    static const IID& Iid();
    virtual HRESULT put_background(BSTR v) = 0;
    virtual HRESULT get_background(BSTR* p) = 0;
    virtual HRESULT put_bgProperties(BSTR v) = 0;
    virtual HRESULT get_bgProperties(BSTR* p) = 0;
    // Colours: put takes a text ("#rrggbb" or a name) or a number (0x00RRGGBB, as MSHTML reads a
    // number here); get gives the attribute's text, VT_BSTR (empty when absent).
    virtual HRESULT put_bgColor(VARIANT v) = 0;
    virtual HRESULT get_bgColor(VARIANT* p) = 0;
    virtual HRESULT put_text(VARIANT v) = 0;
    virtual HRESULT get_text(VARIANT* p) = 0;

protected:
    ~IHTMLBodyElement() = default;
};

struct IHTMLImgElement : IDispatch {
    static const IID& Iid();
    virtual HRESULT put_src(BSTR v) = 0;
    // Resolved against the document's address.
    virtual HRESULT get_src(BSTR* p) = 0;
    virtual HRESULT put_alt(BSTR v) = 0;
    virtual HRESULT get_alt(BSTR* p) = 0;
    virtual HRESULT put_width(LONG v) = 0;
    virtual HRESULT get_width(LONG* p) = 0;
    virtual HRESULT put_height(LONG v) = 0;
    virtual HRESULT get_height(LONG* p) = 0;

protected:
    ~IHTMLImgElement() = default;
};

struct IHTMLElementCollection : IDispatch {
    static const IID& Iid();
    virtual HRESULT get_length(LONG* p) = 0;
    // name: a number (VT_I4/VT_I2/...) is an index; a text finds the elements whose id or name
    // equals it: the first one, or with a numeric `index` the index-th of them. Nothing found:
    // S_OK with null.
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
    // The elements of one tag name, as a collection.
    virtual HRESULT tags(VARIANT tagName, IDispatch** collection) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

struct IHTMLTxtRange : IDispatch {
    static const IID& Iid();
    virtual HRESULT get_htmlText(BSTR* p) = 0;
    // Replaces the range's content with plain text; "" deletes it.
    virtual HRESULT put_text(BSTR v) = 0;
    virtual HRESULT get_text(BSTR* p) = 0;
    // The element that holds the whole range.
    virtual HRESULT parentElement(IHTMLElement** p) = 0;
    virtual HRESULT duplicate(IHTMLTxtRange** range) = 0;
    virtual HRESULT collapse(VARIANT_BOOL start) = 0;
    // unit "character", "word" or "textedit" (the whole document). move collapses the range and
    // moves it; moveStart/moveEnd move one end. `actual` is the count moved (may be null).
    virtual HRESULT move(BSTR unit, LONG count, LONG* actual) = 0;
    virtual HRESULT moveStart(BSTR unit, LONG count, LONG* actual) = 0;
    virtual HRESULT moveEnd(BSTR unit, LONG count, LONG* actual) = 0;
    virtual HRESULT expand(BSTR unit, VARIANT_BOOL* success) = 0;
    // Makes the range the document's selection.
    virtual HRESULT select() = 0;
    // Replaces the range's content with the HTML; the range then sits collapsed after it, and so
    // does the document's selection when this range was the selection.
    virtual HRESULT pasteHTML(BSTR html) = 0;

protected:
    ~IHTMLTxtRange() = default;
};

struct IHTMLSelectionObject : IDispatch {
    static const IID& Iid();
    // An IHTMLTxtRange of the selection (as IDispatch).
    virtual HRESULT createRange(IDispatch** range) = 0;
    // Collapses the selection.
    virtual HRESULT empty() = 0;
    // Deletes the selected content.
    virtual HRESULT clear() = 0;
    // "None" (a caret or nothing) or "Text".
    virtual HRESULT get_type(BSTR* p) = 0;

protected:
    ~IHTMLSelectionObject() = default;
};

struct IHTMLEventObj : IDispatch {
    static const IID& Iid();
    virtual HRESULT get_srcElement(IHTMLElement** p) = 0;
    // "click", "mousedown", "keydown", ...
    virtual HRESULT get_type(BSTR* p) = 0;
    virtual HRESULT get_keyCode(LONG* p) = 0;
    virtual HRESULT get_button(LONG* p) = 0;
    virtual HRESULT get_clientX(LONG* p) = 0;
    virtual HRESULT get_clientY(LONG* p) = 0;

protected:
    ~IHTMLEventObj() = default;
};

struct IHTMLDocument2;

struct IHTMLWindow2 : IDispatch {
    static const IID& Iid();
    // The event being dispatched now; null (S_OK) outside a dispatch.
    virtual HRESULT get_event(IHTMLEventObj** p) = 0;
    virtual HRESULT get_document(IHTMLDocument2** p) = 0;

protected:
    ~IHTMLWindow2() = default;
};

struct IHTMLDocument2 : IDispatch {
    static const IID& Iid();
    virtual HRESULT get_all(IHTMLElementCollection** p) = 0;
    virtual HRESULT get_body(IHTMLElement** p) = 0;
    virtual HRESULT get_images(IHTMLElementCollection** p) = 0;
    virtual HRESULT get_links(IHTMLElementCollection** p) = 0;
    virtual HRESULT get_title(BSTR* p) = 0;
    virtual HRESULT put_title(BSTR v) = 0;
    // "On" or "Off" ("Inherit" reads as "Off"); put takes any case.
    virtual HRESULT get_designMode(BSTR* p) = 0;
    virtual HRESULT put_designMode(BSTR v) = 0;
    virtual HRESULT get_selection(IHTMLSelectionObject** p) = 0;
    virtual HRESULT get_parentWindow(IHTMLWindow2** p) = 0;
    virtual HRESULT get_charset(BSTR* p) = 0;
    virtual HRESULT put_charset(BSTR v) = 0;
    virtual HRESULT get_URL(BSTR* p) = 0;
    // "complete": documents load whole.
    virtual HRESULT get_readyState(BSTR* p) = 0;
    // write appends HTML text (each element a BSTR or a VARIANT holding one) to what was written
    // since the last close and shows the result at once; close ends the writing.
    virtual HRESULT write(SAFEARRAY* text) = 0;
    virtual HRESULT writeln(SAFEARRAY* text) = 0;
    virtual HRESULT close() = 0;
    // Command names: "Bold", "Italic", "Underline", "StrikeThrough", "Subscript", "Superscript",
    // "JustifyLeft", "JustifyCenter", "JustifyRight", "InsertOrderedList", "InsertUnorderedList",
    // "Indent", "Outdent", "Copy", "Cut", "Paste", "Delete", "SelectAll", "Undo", "Redo",
    // "CreateLink", "Unlink", "InsertImage", "FontName", "FontSize", "ForeColor", "BackColor",
    // "RemoveFormat", "InsertHorizontalRule", "FormatBlock", "Unselect", "Refresh" (any case).
    virtual HRESULT queryCommandSupported(BSTR command, VARIANT_BOOL* result) = 0;
    virtual HRESULT queryCommandEnabled(BSTR command, VARIANT_BOOL* result) = 0;
    virtual HRESULT queryCommandState(BSTR command, VARIANT_BOOL* result) = 0;
    virtual HRESULT queryCommandValue(BSTR command, VARIANT* value) = 0;
    virtual HRESULT execCommand(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* result) = 0;

protected:
    ~IHTMLDocument2() = default;
};

struct IHTMLDocument3 : IDispatch {
    static const IID& Iid();
    virtual HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** p) = 0;
    virtual HRESULT getElementById(BSTR id, IHTMLElement** p) = 0;
    virtual HRESULT get_documentElement(IHTMLElement** p) = 0;

protected:
    ~IHTMLDocument3() = default;
};

extern const IID IID_IOleCommandTarget;
extern const IID IID_IPersist;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IHTMLStyle;
extern const IID IID_IHTMLElement;
extern const IID IID_IHTMLBodyElement;
extern const IID IID_IHTMLImgElement;
extern const IID IID_IHTMLElementCollection;
extern const IID IID_IHTMLTxtRange;
extern const IID IID_IHTMLSelectionObject;
extern const IID IID_IHTMLEventObj;
extern const IID IID_IHTMLWindow2;
extern const IID IID_IHTMLDocument2;
extern const IID IID_IHTMLDocument3;
// {DE4BA900-59CA-11CF-9592-444553540000}
extern const GUID CGID_MSHTML;
// {25336920-03F9-11CF-8FD0-00AA00686F13}: the document class (see CreateHtmlDocument).
extern const CLSID CLSID_HTMLDocument;

namespace platform::html {

class Page;  // platform/html/page.h

// The document object of `page` (one per page: asking twice gives the same object) as its
// IDispatch, with a reference added. E_POINTER for a null out-pointer.
HRESULT GetDocumentObject(const std::shared_ptr<Page>& page, IDispatch** document);

// A new empty document (about:blank) on a page of its own, in place of creating the document
// class: for reading pages that are not shown (the page analyser). Any thread; the document is
// then used on that thread only.
HRESULT CreateHtmlDocument(IHTMLDocument2** document);

}  // namespace platform::html

PLATFORM_PUBLIC_END

/*
 * Drives the HTML document of a web browser control as an editor. Work on the document starts with
 * PrepareInterfaces, which keeps three cached interfaces in step with the page now loaded. Editing
 * commands go through the ExecHelper methods, which test the command's status, wrap the value in a
 * VARIANT and end in ExecCommand; other methods call the document, its body, pictures or selection
 * directly. m_hResult holds the result of the latest document call and is overwritten by the next
 * one. At the end, key presses are mapped to the same editing commands.
 */
#include "veneer/htmleditctrl2.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/html/editing/editing.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"

namespace veneer {

using platform::com::ComPtr;

namespace {

// Copy and Cut need both bits before they issue the native command; otherwise they fall back to
// CopyEx.
constexpr long kSupportedEnabled = OLECMDF_SUPPORTED | OLECMDF_ENABLED;

// Owns a BSTR for the length of a call.
class Bstr {
public:
    Bstr() = default;
    // Takes over the string and frees it in the destructor, so the caller must not free it as
    // well.
    explicit Bstr(BSTR owned) : text_(owned) {}
    // A null text becomes an empty string, so setters built on this write an empty value for null.
    static Bstr FromAnsi(LPCSTR ansi) { return Bstr(platform::com::AllocBstrFromAnsi(ansi ? ansi : "")); }
    static Bstr FromWide(const OLECHAR* wide) { return Bstr(SysAllocString(wide)); }
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return text_; }
    // For out parameters: the callee overwrites the pointer without freeing it, so the string held
    // before must be released first or it would leak.
    BSTR* Put() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    // Uses the stored length, not the first NUL, so the comparison in ReplaceImageURL covers the
    // whole string.
    std::u16string Wide() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }

private:
    BSTR text_ = nullptr;
};

// Clears a VARIANT when it goes out of scope.
struct ScopedVariant {
    VARIANT v;
    // Starts as VT_EMPTY, so the destructor can clear it even when no call ever filled it.
    ScopedVariant() { VariantInit(&v); }
    ~ScopedVariant() { VariantClear(&v); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
};

// The number a command answered, as VT_I4 or VT_I2; false for any other type.
bool IntegerOf(const VARIANT& v, long& out) {
    // The output is written only when the type matches; callers test the result before they use
    // the number.
    if (v.vt == VT_I4) out = v.lVal;
    else if (v.vt == VT_I2) out = v.iVal;
    else return false;
    return true;
}

// Same object: interfaces of one object answer the same IUnknown.
bool SameObject(IUnknown* a, IUnknown* b) {
    // Two nulls count as the same object, one null does not.
    if (a == b) return true;
    if (!a || !b) return false;
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.Put()));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.Put()));
    return ua && ua.Get() == ub.Get();
}

}  // namespace

CHtmlEditCtrl2::CHtmlEditCtrl2() = default;

CHtmlEditCtrl2::~CHtmlEditCtrl2() {
    m_spCmdTarg.Reset();
    m_spDispDoc.Reset();
    m_spDoc.Reset();
}

// ---------------------------------------------------------------------------------------------
// Interfaces and commands

bool CHtmlEditCtrl2::PrepareInterfaces() {
    // Every path that returns false leaves a failure in m_hResult, so a caller that stops here
    // does not show the result of an earlier call.
    m_hResult = E_FAIL;
    ComPtr<IDispatch> current = ComPtr<IDispatch>::Adopt(CWebBrowser2::GetDocument());
    // The cached pointers are kept only while the browser still answers the same document object.
    // After a navigation the comparison fails and all three are fetched anew, which is why methods
    // call this each time and do not keep the pointers themselves.
    if (current && m_spDispDoc && m_spDoc && m_spCmdTarg && SameObject(current.Get(), m_spDispDoc.Get())) return true;
    // A new page (or none): what is held belongs to a document that is gone.
    m_spCmdTarg.Reset();
    m_spDoc.Reset();
    m_spDispDoc.Reset();
    if (!current) return false;
    m_spDispDoc = current;
    m_spDoc = current.As<IHTMLDocument2>();
    m_spCmdTarg = current.As<IOleCommandTarget>();
    // If one of the two interfaces is missing, the cache stays incomplete and the next call
    // fetches everything again.
    return m_spDoc && m_spCmdTarg;
}

// The single way to the document's Exec. A null group stands for the MSHTML command group, which
// is what the value helpers pass.
HRESULT CHtmlEditCtrl2::ExecCommand(const GUID* group, long command, long option, VARIANT* in, VARIANT* out) {
    if (!PrepareInterfaces()) return E_FAIL;
    m_hResult = m_spCmdTarg->Exec(group ? group : &CGID_MSHTML, static_cast<DWORD>(command),
                                  static_cast<DWORD>(option), in, out);
    return m_hResult;
}

// Answers the OLECMDF bits of one command, or 0 when the query fails. When no document is ready it
// answers E_FAIL instead, and that number must not be read as bits: 0x80004005 ends in binary
// 0101, which has the supported (1) and latched (4) bits set.
long CHtmlEditCtrl2::QueryStatus(long command) {
    if (!PrepareInterfaces()) return E_FAIL;
    OLECMD cmd{static_cast<ULONG>(command), 0};
    m_hResult = m_spCmdTarg->QueryStatus(&CGID_MSHTML, 1, &cmd, nullptr);
    return SUCCEEDED(m_hResult) ? static_cast<long>(cmd.cmdf) : 0;
}

// Runs a command that returns no value, but only when all bits in `required` are set in its
// status. A `required` of 0 lets every status through, which callers use for commands that are to
// run whatever the status says.
HRESULT CHtmlEditCtrl2::ExecValue(long command, VARIANT* in, long required, long option) {
    long status = QueryStatus(command);
    if ((status & required) != required) return E_FAIL;
    // With only OLECMDF_SUPPORTED required, the E_FAIL of a missing document passes the test
    // above, so readiness is asked again here.
    if (!PrepareInterfaces()) return E_FAIL;
    return ExecCommand(nullptr, command, option, in, nullptr);
}

// For commands without an argument: a null input VARIANT reaches Exec.
HRESULT CHtmlEditCtrl2::ExecHelperNN(long command, long required, long option) {
    return ExecValue(command, nullptr, required, option);
}

HRESULT CHtmlEditCtrl2::ExecHelperSetVal(long command, LPCSTR value, long required, long option) {
    // A null string means no input at all, which differs from an empty string: "" is sent as a
    // BSTR of length 0.
    if (!value) return ExecValue(command, nullptr, required, option);
    ScopedVariant in;
    in.v.vt = VT_BSTR;
    // The VARIANT owns this string and frees it after the command has run.
    in.v.bstrVal = platform::com::AllocBstrFromAnsi(value);
    return ExecValue(command, &in.v, required, option);
}

HRESULT CHtmlEditCtrl2::ExecHelperSetVal(long command, int value, long required, long option) {
    ScopedVariant in;
    in.v.vt = VT_I4;
    in.v.lVal = value;
    return ExecValue(command, &in.v, required, option);
}

// Sends VT_I2 where the int overload sends VT_I4. The argument's C++ type picks the overload and
// so the type the document sees, so changing a wrapper's parameter type changes the command's
// input.
HRESULT CHtmlEditCtrl2::ExecHelperSetVal(long command, short value, long required, long option) {
    ScopedVariant in;
    in.v.vt = VT_I2;
    in.v.iVal = value;
    return ExecValue(command, &in.v, required, option);
}

HRESULT CHtmlEditCtrl2::ExecHelperSetVal(long command, bool value, long required, long option) {
    ScopedVariant in;
    in.v.vt = VT_BOOL;
    // COM's true is -1, not 1, so the C++ bool is translated and not assigned.
    in.v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return ExecValue(command, &in.v, required, option);
}

// Shared by the getters: tests the status as ExecValue does, then lets the command fill `out`. The
// caller owns `out` and clears it, also on failure.
HRESULT CHtmlEditCtrl2::ExecGet(long command, VARIANT* out, long required, long option) {
    long status = QueryStatus(command);
    if ((status & required) != required) return E_FAIL;
    HRESULT hr = ExecCommand(nullptr, command, option, nullptr, out);
    if (FAILED(hr)) return hr;
    // A command can succeed and still answer an error inside the VARIANT; its code becomes the
    // result, so getters do not take it for a value.
    if (out->vt == VT_ERROR) return m_hResult = out->scode;
    return hr;
}

HRESULT CHtmlEditCtrl2::ExecHelperGetVal(long command, int& value, long required, long option) {
    // Cleared first, so that every failure path leaves 0 and not the caller's old value.
    value = 0;
    ScopedVariant out;
    HRESULT hr = ExecGet(command, &out.v, required, option);
    if (FAILED(hr)) return hr;
    long number = 0;
    // A call that succeeded with another type is turned into a failure, and m_hResult is changed
    // to agree with the return value.
    if (!IntegerOf(out.v, number)) return m_hResult = E_UNEXPECTED;
    value = static_cast<int>(number);
    return hr;
}

HRESULT CHtmlEditCtrl2::ExecHelperGetVal(long command, short& value, long required, long option) {
    value = 0;
    ScopedVariant out;
    HRESULT hr = ExecGet(command, &out.v, required, option);
    if (FAILED(hr)) return hr;
    long number = 0;
    if (!IntegerOf(out.v, number)) return m_hResult = E_UNEXPECTED;
    // Both integer widths are accepted; a VT_I4 answer is narrowed to short here.
    value = static_cast<short>(number);
    return hr;
}

HRESULT CHtmlEditCtrl2::ExecHelperGetVal(long command, bool& value, long required, long option) {
    value = false;
    ScopedVariant out;
    HRESULT hr = ExecGet(command, &out.v, required, option);
    if (FAILED(hr)) return hr;
    // Integers are not taken as truth values: a VT_I4 of 1 gives E_UNEXPECTED and leaves false.
    if (out.v.vt != VT_BOOL) return m_hResult = E_UNEXPECTED;
    value = out.v.boolVal == VARIANT_TRUE;
    return hr;
}

HRESULT CHtmlEditCtrl2::ExecHelperGetVal(long command, CString& value, long required, long option) {
    value.Empty();
    ScopedVariant out;
    HRESULT hr = ExecGet(command, &out.v, required, option);
    if (FAILED(hr)) return hr;
    if (out.v.vt != VT_BSTR) return m_hResult = E_UNEXPECTED;
    // The text is copied out before `out` goes out of scope and frees the BSTR.
    BSTR2CString(out.v.bstrVal, value);
    return hr;
}

HRESULT CHtmlEditCtrl2::LatchedState(long command, bool& on) {
    on = false;
    // Not ready: the status query's E_FAIL is not a set of bits.
    if (!PrepareInterfaces()) return E_FAIL;
    // A toggle's state is its latched status bit, so no command runs. When the status query fails,
    // QueryStatus gives 0 and the caller sees off with S_OK; the failure itself is then found only
    // in m_hResult.
    on = (QueryStatus(command) & OLECMDF_LATCHED) != 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The document

HRESULT CHtmlEditCtrl2::GetDocument(IHTMLDocument2** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    // The caller's pointer is null on this path. On success it gets a reference of its own through
    // AddRef, which it must release, while the cached one stays with the control.
    if (!PrepareInterfaces()) return E_NOINTERFACE;
    *document = m_spDoc.Get();
    (*document)->AddRef();
    return S_OK;
}

// Answers 1 or 0, not an HRESULT, so SUCCEEDED must not be applied to it: 0 would pass as S_OK.
int CHtmlEditCtrl2::SetDesignMode(int on) {
    if (!PrepareInterfaces()) return 0;
    Bstr mode = Bstr::FromWide(on ? u"On" : u"Off");
    m_hResult = m_spDoc->put_designMode(mode.Get());
    return SUCCEEDED(m_hResult) ? 1 : 0;
}

int CHtmlEditCtrl2::IsDesignMode() {
    if (!PrepareInterfaces()) return 0;
    Bstr mode;
    m_hResult = m_spDoc->get_designMode(mode.Put());
    // Only the exact answer "On" counts; "Off", "Inherit", a failed call and a missing document
    // all give 0.
    return SUCCEEDED(m_hResult) && mode.Wide() == u"On" ? 1 : 0;
}

HRESULT CHtmlEditCtrl2::NewDocument() {
    if (!PrepareInterfaces()) return E_FAIL;
    // The persistence interface is asked for on each use and not cached; InitNew then sets the
    // document to its blank initial state.
    ComPtr<IPersistStreamInit> persist = m_spDoc.As<IPersistStreamInit>();
    if (!persist) return m_hResult = E_NOINTERFACE;
    return m_hResult = persist->InitNew();
}

// Lets the document save itself into a growing memory stream and copies the bytes out of the
// stream's global block. A nonzero `clearDirty` also makes the document count as unchanged, which
// GetIsDirty then reports.
HRESULT CHtmlEditCtrl2::GetDocumentHTML(CString& html, BOOL clearDirty) {
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IPersistStreamInit> persist = m_spDoc.As<IPersistStreamInit>();
    if (!persist) return m_hResult = E_NOINTERFACE;
    ComPtr<IStream> stream;
    // TRUE ties the block to the stream: releasing the stream frees it, so there is no GlobalFree
    // here and the stream must outlive the reading below.
    m_hResult = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
    if (FAILED(m_hResult)) return m_hResult;
    m_hResult = persist->Save(stream.Get(), clearDirty);
    if (FAILED(m_hResult)) return m_hResult;
    HGLOBAL block = nullptr;
    m_hResult = GetHGlobalFromStream(stream.Get(), &block);
    if (FAILED(m_hResult)) return m_hResult;
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // After Save the stream position is the number of bytes written. The block may be larger,
    // because memory blocks grow in steps: with 1500 bytes written into a block of 2048, only 1500
    // are read.
    stream->Seek(zero, STREAM_SEEK_CUR, &end);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    if (!bytes) return m_hResult = E_OUTOFMEMORY;
    size_t size = static_cast<size_t>(end.QuadPart);
    // Keeps the read inside the block even if the position were larger.
    if (size > GlobalSize(block)) size = GlobalSize(block);
    // The block has no guaranteed NUL, so the std::string supplies one. The text ends at the first
    // NUL, and the bytes stay in the encoding the document saved them in.
    html = CString(std::string(bytes, size).c_str());
    GlobalUnlock(block);
    return m_hResult;
}

// The reverse of GetDocumentHTML: the text goes into a global block, a stream is laid over it and
// the document loads from that. A null `html` loads an empty text.
HRESULT CHtmlEditCtrl2::SetDocumentHTML(LPCSTR html) {
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IPersistStreamInit> persist = m_spDoc.As<IPersistStreamInit>();
    if (!persist) return m_hResult = E_NOINTERFACE;
    std::string bytes = html ? html : "";
    HGLOBAL block = platform::GlobalAllocText(bytes);
    if (!block) return m_hResult = E_OUTOFMEMORY;
    ComPtr<IStream> stream;
    m_hResult = CreateStreamOnHGlobal(block, TRUE, stream.Put());
    if (FAILED(m_hResult)) {
        // The stream takes the block over only when its creation succeeds, so only this path frees
        // it by hand.
        GlobalFree(block);
        return m_hResult;
    }
    ULARGE_INTEGER size{};
    size.QuadPart = bytes.size();
    // A stream over an existing block starts with the block's size, which can exceed the text.
    // Setting it to the text's length keeps the bytes behind the text out of the page.
    stream->SetSize(size);
    return m_hResult = persist->Load(stream.Get());
}

HRESULT CHtmlEditCtrl2::GetIsDirty() {
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IPersistStreamInit> persist = m_spDoc.As<IPersistStreamInit>();
    if (!persist) return m_hResult = E_NOINTERFACE;
    // S_OK means changed and S_FALSE means unchanged. Both are success codes, so compare with
    // S_OK; SUCCEEDED is true for either.
    return m_hResult = persist->IsDirty();
}

HRESULT CHtmlEditCtrl2::GetDocumentTitle(CString& title) {
    if (!PrepareInterfaces()) return E_FAIL;
    Bstr text;
    m_hResult = m_spDoc->get_title(text.Put());
    // On failure the caller's string keeps its old content; this holds for the other document and
    // body text getters as well.
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), title);
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::GetDocumentBody(CString& body, int textOnly) {
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IHTMLElement> element;
    m_hResult = m_spDoc->get_body(element.Put());
    if (FAILED(m_hResult)) return m_hResult;
    // A success code without a body element is treated as a failure, since the calls below need
    // the element.
    if (!element) return m_hResult = E_FAIL;
    Bstr text;
    // Text only gives what a reader sees; otherwise the markup comes back with the body tag itself
    // included.
    m_hResult = textOnly ? element->get_innerText(text.Put()) : element->get_outerHTML(text.Put());
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), body);
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::GetDocumentCharset(CString& charset) {
    if (!PrepareInterfaces()) return E_FAIL;
    Bstr text;
    m_hResult = m_spDoc->get_charset(text.Put());
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), charset);
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::SetDocumentCharset(LPCSTR charset) {
    if (!PrepareInterfaces()) return E_FAIL;
    // A null charset is written as an empty string, not skipped.
    Bstr text = Bstr::FromAnsi(charset);
    return m_hResult = m_spDoc->put_charset(text.Get());
}

HRESULT CHtmlEditCtrl2::GetEvent(IHTMLEventObj** event) {
    if (!event) return E_POINTER;
    *event = nullptr;
    if (!PrepareInterfaces()) return E_FAIL;
    // The event object hangs on the window and not on the document, hence the step through the
    // parent window.
    ComPtr<IHTMLWindow2> window;
    m_hResult = m_spDoc->get_parentWindow(window.Put());
    if (FAILED(m_hResult)) return m_hResult;
    if (!window) return m_hResult = E_FAIL;
    return m_hResult = window->get_event(event);
}

HRESULT CHtmlEditCtrl2::GetEventSrcElement(IHTMLElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    ComPtr<IHTMLEventObj> event;
    HRESULT hr = GetEvent(event.Put());
    if (FAILED(hr)) return hr;
    // The window has an event object only while an event is being handled, so outside a handler
    // the call above can succeed with null.
    if (!event) return m_hResult = E_FAIL;
    return m_hResult = event->get_srcElement(element);
}

HRESULT CHtmlEditCtrl2::GetBlockFormatNames(CStringArray& names) {
    if (!PrepareInterfaces()) return E_FAIL;
    // Either bit is enough here, unlike the `required` tests of the helpers, which need all of
    // theirs.
    if (!(QueryStatus(IDM_GETBLOCKFMTS) & (OLECMDF_ENABLED | OLECMDF_LATCHED))) return E_FAIL;
    ScopedVariant out;
    HRESULT hr = ExecCommand(nullptr, IDM_GETBLOCKFMTS, OLECMDEXECOPT_DODEFAULT, nullptr, &out.v);
    if (FAILED(hr)) return hr;
    if (out.v.vt == VT_ERROR) return out.v.scode;
    if (!(out.v.vt & VT_ARRAY) || !out.v.parray) return E_FAIL;
    SAFEARRAY* array = out.v.parray;
    // These bounds describe an empty range, so the loop runs zero times if a bound cannot be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    VARTYPE type = VT_EMPTY;
    // The names can come as plain strings or as VARIANTs holding strings; the element type decides
    // how each is read. Elements of other types are passed over, and the names are added behind
    // whatever the caller's array already holds.
    SafeArrayGetVartype(array, &type);
    for (LONG i = lower; i <= upper; ++i) {
        CString name;
        if (type == VT_BSTR) {
            BSTR text = nullptr;
            if (FAILED(SafeArrayGetElement(array, &i, &text))) continue;
            BSTR2CString(text, name);
            // SafeArrayGetElement hands out a copy of the string, so it is freed here, apart from
            // the array's own strings.
            SysFreeString(text);
        } else if (type == VT_VARIANT) {
            ScopedVariant item;
            // One unreadable or non-string element is skipped without giving up the rest; the copy
            // is cleared by ScopedVariant either way.
            if (FAILED(SafeArrayGetElement(array, &i, &item.v)) || item.v.vt != VT_BSTR) continue;
            BSTR2CString(item.v.bstrVal, name);
        } else {
            continue;
        }
        names.Add(name);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The body

HRESULT CHtmlEditCtrl2::WithBody(IHTMLBodyElement** body) {
    *body = nullptr;
    // The common first step of the body property methods. The caller's pointer is null unless the
    // last step succeeds, and the reference then belongs to the caller.
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IHTMLElement> element;
    m_hResult = m_spDoc->get_body(element.Put());
    if (FAILED(m_hResult)) return m_hResult;
    if (!element) return m_hResult = E_FAIL;
    return m_hResult = element->QueryInterface(IidOf<IHTMLBodyElement>(), reinterpret_cast<void**>(body));
}

HRESULT CHtmlEditCtrl2::GetBodyColorParameters(CString& color, int which) {
    ComPtr<IHTMLBodyElement> body;
    HRESULT hr = WithBody(body.Put());
    if (FAILED(hr)) return hr;
    ScopedVariant value;
    // 0 reads the background colour, any other value of `which` the text colour.
    m_hResult = which == 0 ? body->get_bgColor(&value.v) : body->get_text(&value.v);
    if (FAILED(m_hResult)) return m_hResult;
    // The colour comes back in whatever form the document answered: a string is passed on as it
    // is, and a number becomes decimal text, so a VT_I4 of 255 gives "255".
    switch (value.v.vt) {
        case VT_BSTR:
            BSTR2CString(value.v.bstrVal, color);
            break;
        case VT_I4:
            color.Format("%ld", static_cast<long>(value.v.lVal));
            break;
        case VT_I2:
            color.Format("%d", static_cast<int>(value.v.iVal));
            break;
        case VT_EMPTY:
        // No colour set is a success with an empty string, not an error.
        case VT_NULL:
            color.Empty();
            break;
        default:
            return m_hResult = E_UNEXPECTED;
    }
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::GetBodyBackgroundColor(CString& color) { return GetBodyColorParameters(color, 0); }
HRESULT CHtmlEditCtrl2::GetBodyTextColor(CString& color) { return GetBodyColorParameters(color, 1); }

HRESULT CHtmlEditCtrl2::GetBodyBackgroundImage(CString& url) {
    ComPtr<IHTMLBodyElement> body;
    HRESULT hr = WithBody(body.Put());
    if (FAILED(hr)) return hr;
    Bstr text;
    m_hResult = body->get_background(text.Put());
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), url);
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::SetBodyBackgroundImage(LPCSTR url) {
    ComPtr<IHTMLBodyElement> body;
    HRESULT hr = WithBody(body.Put());
    if (FAILED(hr)) return hr;
    // A null address writes an empty string as the background.
    Bstr text = Bstr::FromAnsi(url);
    return m_hResult = body->put_background(text.Get());
}

HRESULT CHtmlEditCtrl2::GetBodyProperties(CString& properties) {
    ComPtr<IHTMLBodyElement> body;
    HRESULT hr = WithBody(body.Put());
    if (FAILED(hr)) return hr;
    Bstr text;
    m_hResult = body->get_bgProperties(text.Put());
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), properties);
    return m_hResult;
}

// Takes the plain element and not WithBody, because the style object is reached through
// IHTMLElement. The text covers the body's inline style only, not rules from style sheets.
HRESULT CHtmlEditCtrl2::GetBodyBackgroundCSSText(CString& cssText) {
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IHTMLElement> element;
    m_hResult = m_spDoc->get_body(element.Put());
    if (FAILED(m_hResult)) return m_hResult;
    if (!element) return m_hResult = E_FAIL;
    ComPtr<IHTMLStyle> style;
    m_hResult = element->get_style(style.Put());
    if (FAILED(m_hResult)) return m_hResult;
    if (!style) return m_hResult = E_FAIL;
    Bstr text;
    m_hResult = style->get_cssText(text.Put());
    if (SUCCEEDED(m_hResult)) BSTR2CString(text.Get(), cssText);
    return m_hResult;
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {

// Calls `visit` with each picture element of the document and its address; stops at nothing.
// Returns the first failure of a document call, else S_OK; `last` gets each call's result.
template <class Visit>
HRESULT ForEachImage(IHTMLDocument2* doc, HRESULT& last, Visit visit) {
    ComPtr<IHTMLElementCollection> images;
    last = doc->get_images(images.Put());
    if (FAILED(last)) return last;
    // Without a collection there is nothing to walk; it counts as a failure, whereas a document
    // without pictures has a collection of length 0 and gives S_OK.
    if (!images) return last = E_FAIL;
    LONG count = 0;
    last = images->get_length(&count);
    if (FAILED(last)) return last;
    HRESULT first = S_OK;
    // Records each result and keeps the first failure while the loop goes on. If the second of
    // three pictures fails, the first and third are still visited and the second's code is
    // returned, although `last` ends with the third's success.
    auto note = [&](HRESULT hr) {
        last = hr;
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
        return SUCCEEDED(hr);
    };
    for (LONG i = 0; i < count; ++i) {
        // The collection takes a name and an index; both carry the same position, so the lookup is
        // by number.
        ScopedVariant name, index;
        name.v.vt = VT_I4;
        name.v.lVal = i;
        index.v.vt = VT_I4;
        index.v.lVal = i;
        ComPtr<IDispatch> item;
        // A successful call that gives no element is skipped without counting as a failure.
        if (!note(images->item(name.v, index.v, item.Put())) || !item) continue;
        ComPtr<IHTMLImgElement> image = item.As<IHTMLImgElement>();
        // An element in the collection that is no picture does count as a failure, but the walk
        // continues.
        if (!image) {
            note(E_NOINTERFACE);
            continue;
        }
        Bstr src;
        if (!note(image->get_src(src.Put()))) continue;
        note(visit(image.Get(), src));
    }
    return first;
}

}  // namespace

HRESULT CHtmlEditCtrl2::GetURLsOfAllImages(CStringArray& urls) {
    if (!PrepareInterfaces()) return E_FAIL;
    // Addresses are added in document order behind what the array already holds; a picture used
    // twice appears twice.
    return ForEachImage(m_spDoc.Get(), m_hResult, [&urls](IHTMLImgElement*, const Bstr& src) {
        CString url;
        BSTR2CString(src.Get(), url);
        urls.Add(url);
        return S_OK;
    });
}

HRESULT CHtmlEditCtrl2::ReplaceImageURL(LPCSTR oldUrl, LPCSTR newUrl) {
    if (!oldUrl || !newUrl) return E_INVALIDARG;
    if (!PrepareInterfaces()) return E_FAIL;
    // The old address is widened once before the walk and compared as UTF-16, so the addresses
    // from the document need no conversion to the code page.
    std::u16string wanted = platform::com::WideFromAnsi(oldUrl);
    Bstr replacement = Bstr::FromAnsi(newUrl);
    return ForEachImage(m_spDoc.Get(), m_hResult, [&](IHTMLImgElement* image, const Bstr& src) {
        // The whole address must match, case included, against what the element itself answers.
        // Pictures that do not match report success, and every one that matches is changed, not
        // just the first.
        if (src.Wide() != wanted) return S_OK;
        return image->put_src(replacement.Get());
    });
}

// ---------------------------------------------------------------------------------------------
// Caret, selection and clipboard

HRESULT CHtmlEditCtrl2::SelectionRange(IHTMLTxtRange** range) {
    *range = nullptr;
    // The caller's range is null on each failure path. On success Detach passes the reference on
    // without releasing it, so the caller must release it.
    if (!PrepareInterfaces()) return E_FAIL;
    ComPtr<IHTMLSelectionObject> selection;
    m_hResult = m_spDoc->get_selection(selection.Put());
    if (FAILED(m_hResult)) return m_hResult;
    if (!selection) return m_hResult = E_FAIL;
    ComPtr<IDispatch> created;
    m_hResult = selection->createRange(created.Put());
    if (FAILED(m_hResult)) return m_hResult;
    // A selection of controls makes a control range, which is not a text range.
    ComPtr<IHTMLTxtRange> text = created.As<IHTMLTxtRange>();
    if (!text) return m_hResult = E_FAIL;
    *range = text.Detach();
    return m_hResult;
}

HRESULT CHtmlEditCtrl2::MoveCursorPosition(MoveType type, long count) {
    ComPtr<IHTMLTxtRange> range;
    HRESULT hr = SelectionRange(range.Put());
    if (FAILED(hr)) return hr;
    // The two ends are reached by a distance no document has: the range stops at the document's
    // edge. `count` matters only for the remaining move types, and a negative one goes backwards.
    LONG by = type == MoveToStart ? -2147483647 : type == MoveToEnd ? 2147483647 : static_cast<LONG>(count);
    Bstr unit = Bstr::FromWide(u"character");
    LONG moved = 0;
    // Moving collapses the range first, so a selection is given up and only a caret position
    // remains. `moved` is required by the call, but its value is not used: a move cut short at an
    // edge is no error.
    m_hResult = range->move(unit.Get(), by, &moved);
    if (FAILED(m_hResult)) return m_hResult;
    // Until this call only the range object has moved; selecting it is what moves the visible
    // caret.
    return m_hResult = range->select();
}

HRESULT CHtmlEditCtrl2::PasteHTMLAtCurrentSelection(LPCSTR html, int placeCaret) {
    if (!html) return E_INVALIDARG;
    ComPtr<IHTMLTxtRange> range;
    // The range is the current selection, so selected text is replaced by the paste, and a
    // selection of controls ends here with a failure.
    HRESULT hr = SelectionRange(range.Put());
    if (FAILED(hr)) return hr;
    Bstr text = Bstr::FromAnsi(html);
    m_hResult = range->pasteHTML(text.Get());
    // The pasted range ends collapsed after what was pasted; selecting it puts the caret there.
    if (SUCCEEDED(m_hResult) && placeCaret) m_hResult = range->select();
    return m_hResult;
}

int CHtmlEditCtrl2::QueryDocumentState(LPCWSTR commandName) {
    // Not ready, a failed query and the state being off all give 0; a caller that must tell them
    // apart has to look at m_hResult.
    if (!commandName || !PrepareInterfaces()) return 0;
    Bstr name = Bstr::FromWide(commandName);
    VARIANT_BOOL state = VARIANT_FALSE;
    m_hResult = m_spDoc->queryCommandState(name.Get(), &state);
    return SUCCEEDED(m_hResult) && state == VARIANT_TRUE ? 1 : 0;
}

int CHtmlEditCtrl2::IsBold() { return QueryDocumentState(u"Bold"); }
// The four queries pass the document's own command identifiers, so the spelling matters.
int CHtmlEditCtrl2::IsUnderline() { return QueryDocumentState(u"Underline"); }
int CHtmlEditCtrl2::IsItalic() { return QueryDocumentState(u"Italic"); }
int CHtmlEditCtrl2::IsStrikeOut() { return QueryDocumentState(u"StrikeThrough"); }

int CHtmlEditCtrl2::CanPaste() {
    if (!PrepareInterfaces()) return 0;
    Bstr name = Bstr::FromWide(u"Paste");
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // Paste has no on or off state, so the question is whether it is enabled now, not its state as
    // in QueryDocumentState.
    m_hResult = m_spDoc->queryCommandEnabled(name.Get(), &enabled);
    return SUCCEEDED(m_hResult) && enabled == VARIANT_TRUE ? 1 : 0;
}

// Tries the document's own copy command first. When it is unavailable or fails, CopyEx builds the
// clipboard content from the selection, so the returned code is then that of the fallback.
HRESULT CHtmlEditCtrl2::Copy() {
    if (PrepareInterfaces() && (QueryStatus(IDM_COPY) & kSupportedEnabled) == kSupportedEnabled) {
        HRESULT hr = ExecCommand(nullptr, IDM_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        if (SUCCEEDED(hr)) return hr;
    }
    return CopyEx(0);
}

// Same two steps as Copy, but the fallback also removes the selected text.
HRESULT CHtmlEditCtrl2::Cut() {
    if (PrepareInterfaces() && (QueryStatus(IDM_CUT) & kSupportedEnabled) == kSupportedEnabled) {
        HRESULT hr = ExecCommand(nullptr, IDM_CUT, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        if (SUCCEEDED(hr)) return hr;
    }
    return CopyEx(1);
}

HRESULT CHtmlEditCtrl2::CopyEx(int cut) {
    ComPtr<IHTMLTxtRange> range;
    HRESULT hr = SelectionRange(range.Put());
    if (FAILED(hr)) return hr;
    Bstr html, text;
    CString htmlAnsi, textAnsi;
    // Both forms are read before any removal, since put_text below replaces the very range they
    // come from. One of them failing is accepted as long as the other gives text.
    if (SUCCEEDED(range->get_htmlText(html.Put()))) BSTR2CString(html.Get(), htmlAnsi);
    if (SUCCEEDED(range->get_text(text.Put()))) BSTR2CString(text.Get(), textAnsi);
    // With nothing selected the method ends before the clipboard is touched, so its previous
    // content survives.
    if (htmlAnsi.IsEmpty() && textAnsi.IsEmpty()) return m_hResult = E_FAIL;
    if (cut) {
        Bstr empty = Bstr::FromWide(u"");
        // Replacing the range with an empty text is the delete half of the cut; if that fails, the
        // clipboard is left as it was.
        m_hResult = range->put_text(empty.Get());
        if (FAILED(m_hResult)) return m_hResult;
    }
    return m_hResult = PutHtmlAndTextToClipboard(htmlAnsi, textAnsi);
}

HRESULT CHtmlEditCtrl2::PutHtmlAndTextToClipboard(LPCSTR html, LPCSTR text) {
    const UINT htmlFormat = platform::ui::HtmlClipboardFormat();
    // The HTML clipboard format is defined as UTF-8, so the code page 936 text is converted first;
    // the plain text below stays as it is for CF_TEXT.
    std::string clip = platform::ui::BuildHtmlClipboardText(platform::Cp936ToUtf8(html ? html : ""));
    if (!OpenClipboard(nullptr)) return E_FAIL;
    EmptyClipboard();
    // Without a registered HTML format only the plain text is offered.
    if (htmlFormat) platform::ui::PutClipboardText(htmlFormat, clip);
    platform::ui::PutClipboardText(CF_TEXT, text ? text : "");
    // While it is open, no other window can use the clipboard, so nothing between opening and here
    // may return early.
    CloseClipboard();
    return S_OK;
}

void CHtmlEditCtrl2::BSTR2CString(BSTR text, CString& out) {
    // In COM a null BSTR means an empty string, so it clears the output and is no error.
    if (!text) {
        out.Empty();
        return;
    }
    out = CString(platform::com::AnsiFromBstr(text).c_str());
}

// ---------------------------------------------------------------------------------------------
// Compose settings and glyphs

bool CHtmlEditCtrl2::FormatComposeSettings(CString& text, LPCSTR face, short size, COLORREF foreColor,
                                           COLORREF backColor, bool bold, bool italic, bool underline) {
    // A colour becomes its decimal parts joined by dots, so RGB(255, 128, 0) gives "255.128.0".
    // The value 0xFF000000 gives an empty field, whose commas still keep the later fields in
    // place.
    auto colorText = [](COLORREF color) {
        CString part;
        if (color != 0xFF000000) part.Format("%d.%d.%d", GetRValue(color), GetGValue(color), GetBValue(color));
        return part;
    };
    CString fore = colorText(foreColor), back = colorText(backColor);
    char settings[512];
    // Bold in size 3, black on no background colour, with the face Arial gives
    // "1,0,0,3,0.0.0,,Arial". A null face leaves the last field empty.
    int n = std::snprintf(settings, sizeof(settings), "%d,%d,%d,%d,%s,%s,%s", bold ? 1 : 0, italic ? 1 : 0,
                          underline ? 1 : 0, static_cast<int>(size), fore.GetString(), back.GetString(),
                          face ? face : "");
    // snprintf answers the length it needed, so 512 or more means the text was cut. Such a setting
    // is refused and `text` stays unchanged; 511 characters still fit with the NUL.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(settings)) return false;
    text = settings;
    return true;
}

HRESULT CHtmlEditCtrl2::SetDefaultComposeSettings(LPCSTR face, short size, COLORREF foreColor, COLORREF backColor,
                                                  bool bold, bool italic, bool underline) {
    // HTML editing mode is switched on before the settings are sent, and if that fails they are
    // not sent at all.
    HRESULT hr = ExecHelperSetVal(IDM_HTMLEDITMODE, true);
    if (FAILED(hr)) return hr;
    CString settings;
    if (!FormatComposeSettings(settings, face, size, foreColor, backColor, bold, italic, underline))
        return E_UNEXPECTED;
    return ExecHelperSetVal(IDM_COMPOSESETTINGS, settings.GetString());
}

bool CHtmlEditCtrl2::FormatGlyphEntry(CString& text, LPCSTR tag, LPCSTR imageUrl, unsigned short tagType,
                                      unsigned short alignment, unsigned short position, unsigned short direction,
                                      unsigned int width, unsigned int height) {
    // Checks the pointers and the upper limits before formatting; the numbers are unsigned, so
    // there is no lower limit to test.
    if (!tag || !imageUrl || tagType > 2 || alignment > 3 || position > 3 || direction > 4) return false;
    // Each field prints as two percent signs, the value and ^^, because %% in the format stands
    // for one sign. Width and height are written twice. Tag P, image p.gif, four zeros, width 10
    // and height 12 give "%%P^^%%p.gif^^%%0^^%%0^^%%0^^%%0^^%%10^^%%12^^%%10^^%%12^^**".
    text.Format("%%%%%s^^%%%%%s^^%%%%%d^^%%%%%d^^%%%%%d^^%%%%%d^^%%%%%d^^%%%%%d^^%%%%%d^^%%%%%d^^**", tag, imageUrl,
                static_cast<int>(tagType), static_cast<int>(alignment), static_cast<int>(position),
                static_cast<int>(direction), static_cast<int>(width), static_cast<int>(height),
                static_cast<int>(width), static_cast<int>(height));
    return true;
}

HRESULT CHtmlEditCtrl2::AddToGlyphTable(LPCSTR tag, LPCSTR imageUrl, unsigned short tagType,
                                        unsigned short alignment, unsigned short position,
                                        unsigned short direction, unsigned int width, unsigned int height) {
    CString entry;
    if (!FormatGlyphEntry(entry, tag, imageUrl, tagType, alignment, position, direction, width, height))
        return E_INVALIDARG;
    // The 0 waives the status test, so the command is sent even if the document does not report it
    // as enabled.
    return ExecHelperSetVal(IDM_ADDTOGLYPHTABLE, entry.GetString(), 0);
}

HRESULT CHtmlEditCtrl2::EmptyGlyphTable() { return ExecHelperNN(IDM_EMPTYGLYPHTABLE); }

// ---------------------------------------------------------------------------------------------
// Command wrappers

HRESULT CHtmlEditCtrl2::Undo() { return ExecHelperNN(IDM_UNDO); }
// The wrappers down to RefreshDocument send a command without input; a status that lacks the
// required bits gives E_FAIL and nothing runs.
HRESULT CHtmlEditCtrl2::Redo() { return ExecHelperNN(IDM_REDO); }
HRESULT CHtmlEditCtrl2::Find() { return ExecHelperNN(IDM_FIND); }
HRESULT CHtmlEditCtrl2::ShowSource() { return ExecHelperNN(IDM_VIEWSOURCE); }
HRESULT CHtmlEditCtrl2::SubScriptSelectedText() { return ExecHelperNN(IDM_SUBSCRIPT); }
HRESULT CHtmlEditCtrl2::SuperScriptSelectedText() { return ExecHelperNN(IDM_SUPERSCRIPT); }
HRESULT CHtmlEditCtrl2::ShowIEOptionsDialog() { return ExecHelperNN(IDM_OPTIONS); }
HRESULT CHtmlEditCtrl2::PrintDocument() { return ExecHelperNN(IDM_PRINT); }
HRESULT CHtmlEditCtrl2::PrintPreview() { return ExecHelperNN(IDM_PRINTPREVIEW); }
HRESULT CHtmlEditCtrl2::Bold() { return ExecHelperNN(IDM_BOLD); }
HRESULT CHtmlEditCtrl2::StrikeOut() { return ExecHelperNN(IDM_STRIKETHROUGH); }
HRESULT CHtmlEditCtrl2::Delete() { return ExecHelperNN(IDM_DELETE); }
HRESULT CHtmlEditCtrl2::Indent() { return ExecHelperNN(IDM_INDENT); }
HRESULT CHtmlEditCtrl2::Italic() { return ExecHelperNN(IDM_ITALIC); }
HRESULT CHtmlEditCtrl2::LineBreakNormal() { return ExecHelperNN(IDM_LINEBREAKNORMAL); }
HRESULT CHtmlEditCtrl2::JustifyCenter() { return ExecHelperNN(IDM_JUSTIFYCENTER); }
HRESULT CHtmlEditCtrl2::JustifyLeft() { return ExecHelperNN(IDM_JUSTIFYLEFT); }
HRESULT CHtmlEditCtrl2::JustifyRight() { return ExecHelperNN(IDM_JUSTIFYRIGHT); }
HRESULT CHtmlEditCtrl2::Outdent() { return ExecHelperNN(IDM_OUTDENT); }
HRESULT CHtmlEditCtrl2::Paste() { return ExecHelperNN(IDM_PASTE); }
HRESULT CHtmlEditCtrl2::RemoveFormat() { return ExecHelperNN(IDM_REMOVEFORMAT); }
HRESULT CHtmlEditCtrl2::SelectAll() { return ExecHelperNN(IDM_SELECTALL); }
HRESULT CHtmlEditCtrl2::Underline() { return ExecHelperNN(IDM_UNDERLINE); }
HRESULT CHtmlEditCtrl2::Unlink() { return ExecHelperNN(IDM_UNLINK); }
HRESULT CHtmlEditCtrl2::ClearSelection() { return ExecHelperNN(IDM_CLEARSELECTION); }
HRESULT CHtmlEditCtrl2::Font() { return ExecHelperNN(IDM_FONT); }
HRESULT CHtmlEditCtrl2::UnBookmark() { return ExecHelperNN(IDM_UNBOOKMARK); }
// Needs the supported bit only, so a refresh is sent even while the command is not reported as
// enabled.
HRESULT CHtmlEditCtrl2::RefreshDocument() { return ExecHelperNN(IDM_REFRESH, OLECMDF_SUPPORTED); }

// The string wrappers below share one rule: null sends the command without an input value, while
// an empty string is sent as a value.
HRESULT CHtmlEditCtrl2::SetForeColor(LPCSTR color) { return ExecHelperSetVal(IDM_FORECOLOR, color); }
HRESULT CHtmlEditCtrl2::SetBackColor(LPCSTR color) { return ExecHelperSetVal(IDM_BACKCOLOR, color); }
HRESULT CHtmlEditCtrl2::SetBlockFormat(LPCSTR format) { return ExecHelperSetVal(IDM_BLOCKFMT, format); }
HRESULT CHtmlEditCtrl2::SetFontFace(LPCSTR face) { return ExecHelperSetVal(IDM_FONTNAME, face); }
HRESULT CHtmlEditCtrl2::IE50Paste(LPCSTR data) { return ExecHelperSetVal(IDM_IE50_PASTE, data); }
HRESULT CHtmlEditCtrl2::OrderList(LPCSTR id) { return ExecHelperSetVal(IDM_ORDERLIST, id); }
HRESULT CHtmlEditCtrl2::UnorderList(LPCSTR id) { return ExecHelperSetVal(IDM_UNORDERLIST, id); }
HRESULT CHtmlEditCtrl2::Button(LPCSTR id) { return ExecHelperSetVal(IDM_BUTTON, id); }
HRESULT CHtmlEditCtrl2::CheckBox(LPCSTR id) { return ExecHelperSetVal(IDM_CHECKBOX, id); }
HRESULT CHtmlEditCtrl2::DropDownBox(LPCSTR id) { return ExecHelperSetVal(IDM_DROPDOWNBOX, id); }
HRESULT CHtmlEditCtrl2::HorizontalLine(LPCSTR id) { return ExecHelperSetVal(IDM_HORIZONTALLINE, id); }
HRESULT CHtmlEditCtrl2::Iframe(LPCSTR id) { return ExecHelperSetVal(IDM_IFRAME, id); }
HRESULT CHtmlEditCtrl2::InsFieldSet(LPCSTR id) { return ExecHelperSetVal(IDM_INSFIELDSET, id); }
HRESULT CHtmlEditCtrl2::InsInputButton(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTBUTTON, id); }
HRESULT CHtmlEditCtrl2::InsInputHidden(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTHIDDEN, id); }
HRESULT CHtmlEditCtrl2::InsInputImage(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTIMAGE, id); }
HRESULT CHtmlEditCtrl2::InsInputPassword(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTPASSWORD, id); }
HRESULT CHtmlEditCtrl2::InsInputReset(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTRESET, id); }
HRESULT CHtmlEditCtrl2::InsInputSubmit(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTSUBMIT, id); }
HRESULT CHtmlEditCtrl2::InsInputUpload(LPCSTR id) { return ExecHelperSetVal(IDM_INSINPUTUPLOAD, id); }
HRESULT CHtmlEditCtrl2::ListBox(LPCSTR id) { return ExecHelperSetVal(IDM_LISTBOX, id); }
HRESULT CHtmlEditCtrl2::Marquee(LPCSTR id) { return ExecHelperSetVal(IDM_MARQUEE, id); }
HRESULT CHtmlEditCtrl2::Paragraph(LPCSTR id) { return ExecHelperSetVal(IDM_PARAGRAPH, id); }
HRESULT CHtmlEditCtrl2::RadioButton(LPCSTR id) { return ExecHelperSetVal(IDM_RADIOBUTTON, id); }
HRESULT CHtmlEditCtrl2::SaveAs(LPCSTR path) { return ExecHelperSetVal(IDM_SAVEAS, path); }
HRESULT CHtmlEditCtrl2::TextArea(LPCSTR id) { return ExecHelperSetVal(IDM_TEXTAREA, id); }
HRESULT CHtmlEditCtrl2::TextBox(LPCSTR id) { return ExecHelperSetVal(IDM_TEXTBOX, id); }
// Shares its command with the overloads that take nothing or a bool; the document tells them apart
// by the type of the input: a string, none or a VT_I2.
HRESULT CHtmlEditCtrl2::PrintDocument(LPCSTR printTemplate) { return ExecHelperSetVal(IDM_PRINT, printTemplate); }
HRESULT CHtmlEditCtrl2::PrintPreview(LPCSTR printTemplate) {
    return ExecHelperSetVal(IDM_PRINTPREVIEW, printTemplate);
}
HRESULT CHtmlEditCtrl2::SetBookMark(LPCSTR name) { return ExecHelperSetVal(IDM_BOOKMARK, name, OLECMDF_SUPPORTED); }

HRESULT CHtmlEditCtrl2::HyperLink(LPCSTR url) {
    // A given address is used as it is, without a dialog. Without one, the call below leaves the
    // default behaviour to the command, which may then ask the user.
    if (url) return ExecHelperSetVal(IDM_HYPERLINK, url, OLECMDF_SUPPORTED, OLECMDEXECOPT_DONTPROMPTUSER);
    return ExecHelperNN(IDM_HYPERLINK, OLECMDF_SUPPORTED, OLECMDEXECOPT_DODEFAULT);
}

HRESULT CHtmlEditCtrl2::Image(LPCSTR url) {
    // Same choice as in HyperLink: an address suppresses the dialog, null leaves it to the
    // command.
    if (url) return ExecHelperSetVal(IDM_IMAGE, url, OLECMDF_SUPPORTED, OLECMDEXECOPT_DONTPROMPTUSER);
    return ExecHelperNN(IDM_IMAGE, OLECMDF_SUPPORTED, OLECMDEXECOPT_DODEFAULT);
}

HRESULT CHtmlEditCtrl2::SetForeColor(int color) { return ExecHelperSetVal(IDM_FORECOLOR, color); }
HRESULT CHtmlEditCtrl2::SetBackColor(int color) { return ExecHelperSetVal(IDM_BACKCOLOR, color); }
HRESULT CHtmlEditCtrl2::SetFontSize(short size) { return ExecHelperSetVal(IDM_FONTSIZE, size); }
HRESULT CHtmlEditCtrl2::PrintDocument(bool showDialog) {
    // The cast picks the short overload, so the flag goes out as VT_I2 1 or 0; passing the bool
    // directly would send a VT_BOOL.
    return ExecHelperSetVal(IDM_PRINT, static_cast<short>(showDialog ? 1 : 0));
}
// The 0 here and in the mode setters further down is `required`, not a value: these commands are
// sent without a status test.
HRESULT CHtmlEditCtrl2::SetCSSEditingLevel(short level) { return ExecHelperSetVal(IDM_CSSEDITING_LEVEL, level, 0); }

// These setters send the wanted state as a value; they do not flip the present one, so repeating a
// call with the same argument asks for the same state.
HRESULT CHtmlEditCtrl2::SetOverwriteMode(bool on) { return ExecHelperSetVal(IDM_OVERWRITE, on); }
HRESULT CHtmlEditCtrl2::SetAbsolutePosition(bool on) { return ExecHelperSetVal(IDM_ABSOLUTE_POSITION, on); }
HRESULT CHtmlEditCtrl2::SetShowAlignedSiteTags(bool on) { return ExecHelperSetVal(IDM_SHOWALIGNEDSITETAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowAllTags(bool on) { return ExecHelperSetVal(IDM_SHOWALLTAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowAreaTags(bool on) { return ExecHelperSetVal(IDM_SHOWAREATAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowCommentTags(bool on) { return ExecHelperSetVal(IDM_SHOWCOMMENTTAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowMiscTags(bool on) { return ExecHelperSetVal(IDM_SHOWMISCTAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowScriptTags(bool on) { return ExecHelperSetVal(IDM_SHOWSCRIPTTAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowStyleTags(bool on) { return ExecHelperSetVal(IDM_SHOWSTYLETAGS, on); }
HRESULT CHtmlEditCtrl2::SetShowUnknownTags(bool on) { return ExecHelperSetVal(IDM_SHOWUNKNOWNTAGS, on); }
// The command constant is spelled with WBR although the method says BR; GetShowBRTags reads the
// same constant, so the pair stays matched.
HRESULT CHtmlEditCtrl2::SetShowBRTags(bool on) { return ExecHelperSetVal(IDM_SHOWWBRTAGS, on); }
HRESULT CHtmlEditCtrl2::Set2DPosition(bool on) { return ExecHelperSetVal(IDM_2D_POSITION, on, 0); }
HRESULT CHtmlEditCtrl2::SetAtomicSelection(bool on) { return ExecHelperSetVal(IDM_ATOMICSELECTION, on, 0); }
HRESULT CHtmlEditCtrl2::SetAutoURLDetectMode(bool on) { return ExecHelperSetVal(IDM_AUTOURLDETECT_MODE, on, 0); }
HRESULT CHtmlEditCtrl2::SetDisableEditFocusUI(bool on) { return ExecHelperSetVal(IDM_DISABLE_EDITFOCUS_UI, on, 0); }
HRESULT CHtmlEditCtrl2::SetIE5PasteMode(bool on) { return ExecHelperSetVal(IDM_IE50_PASTE_MODE, on, 0); }
HRESULT CHtmlEditCtrl2::SetLiveResize(bool on) { return ExecHelperSetVal(IDM_LIVERESIZE, on, 0); }
HRESULT CHtmlEditCtrl2::SetMultiSelect(bool on) { return ExecHelperSetVal(IDM_MULTIPLESELECTION, on, 0); }
HRESULT CHtmlEditCtrl2::SetOverrideCursor(bool on) { return ExecHelperSetVal(IDM_OVERRIDE_CURSOR, on, 0); }
HRESULT CHtmlEditCtrl2::SetRespectVisInDesign(bool on) {
    return ExecHelperSetVal(IDM_RESPECTVISIBILITY_INDESIGN, on, 0);
}

HRESULT CHtmlEditCtrl2::GetForeColor(int& color) { return ExecHelperGetVal(IDM_FORECOLOR, color); }
HRESULT CHtmlEditCtrl2::GetBackColor(int& color) { return ExecHelperGetVal(IDM_BACKCOLOR, color); }
// Requires only the supported bit, so the size can be read where the command is not enabled; the
// other getters with OLECMDF_SUPPORTED work alike.
HRESULT CHtmlEditCtrl2::GetFontSize(short& size) { return ExecHelperGetVal(IDM_FONTSIZE, size, OLECMDF_SUPPORTED); }
HRESULT CHtmlEditCtrl2::GetFrameZone(short& zone) {
    return ExecHelperGetVal(IDM_GETFRAMEZONE, zone, OLECMDF_SUPPORTED);
}
HRESULT CHtmlEditCtrl2::GetBlockFormat(CString& format) { return ExecHelperGetVal(IDM_BLOCKFMT, format); }
HRESULT CHtmlEditCtrl2::GetFontFace(CString& face) { return ExecHelperGetVal(IDM_FONTNAME, face); }
HRESULT CHtmlEditCtrl2::GetBookMark(CString& name) {
    return ExecHelperGetVal(IDM_BOOKMARK, name, OLECMDF_SUPPORTED);
}
HRESULT CHtmlEditCtrl2::Is1DElement(bool& value) {
    return ExecHelperGetVal(IDM_1D_ELEMENT, value, OLECMDF_SUPPORTED);
}
HRESULT CHtmlEditCtrl2::Is2DElement(bool& value) {
    return ExecHelperGetVal(IDM_2D_ELEMENT, value, OLECMDF_SUPPORTED);
}

// These getters read the status bit through LatchedState and do not run the command, so asking
// changes nothing in the document.
HRESULT CHtmlEditCtrl2::GetAbsolutePosition(bool& on) { return LatchedState(IDM_ABSOLUTE_POSITION, on); }
HRESULT CHtmlEditCtrl2::GetShowAlignedSiteTags(bool& on) { return LatchedState(IDM_SHOWALIGNEDSITETAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowAllTags(bool& on) { return LatchedState(IDM_SHOWALLTAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowAreaTags(bool& on) { return LatchedState(IDM_SHOWAREATAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowCommentTags(bool& on) { return LatchedState(IDM_SHOWCOMMENTTAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowMiscTags(bool& on) { return LatchedState(IDM_SHOWMISCTAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowScriptTags(bool& on) { return LatchedState(IDM_SHOWSCRIPTTAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowStyleTags(bool& on) { return LatchedState(IDM_SHOWSTYLETAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowUnknownTags(bool& on) { return LatchedState(IDM_SHOWUNKNOWNTAGS, on); }
HRESULT CHtmlEditCtrl2::GetShowBRTags(bool& on) { return LatchedState(IDM_SHOWWBRTAGS, on); }

HtmlEditKey HtmlEditKeyCommand(int key, bool ctrlHeld) {
    // Tested before Ctrl, so Delete is an editing command with and without it; all the other
    // commands need Ctrl held.
    if (key == VK_DELETE) return HtmlEditKey::kDelete;
    if (!ctrlHeld) return HtmlEditKey::kNone;
    switch (key) {
        case 'C': case 'c': return HtmlEditKey::kCopy;
        case 'V': case 'v': return HtmlEditKey::kPaste;
        case 'A': case 'a': return HtmlEditKey::kSelectAll;
        case 'X': case 'x': return HtmlEditKey::kCut;
        case 'Z': case 'z': return HtmlEditKey::kUndo;
        case 'Y': case 'y': return HtmlEditKey::kRedo;
        // Enter, Backspace and other keys outside the table end here, and GiveKeyToHtmlEdit then
        // dispatches them normally.
        default: return HtmlEditKey::kNone;
    }
}

int HtmlEditKeyProc(CHtmlEditCtrl2* editor, UINT message, int key) {
    // Only the key-down acts, otherwise press and release would run the command twice. The return
    // value is 1 in every case and does not say whether a command ran.
    if (!editor || message != WM_KEYDOWN) return 1;
    // The sign bit of GetKeyState means the key is down. Ctrl is read here afresh and not taken
    // from the caller.
    switch (HtmlEditKeyCommand(key, GetKeyState(VK_CONTROL) < 0)) {
        case HtmlEditKey::kCopy: editor->Copy(); break;
        case HtmlEditKey::kPaste: editor->Paste(); break;
        case HtmlEditKey::kSelectAll: editor->SelectAll(); break;
        case HtmlEditKey::kCut: editor->Cut(); break;
        case HtmlEditKey::kUndo: editor->Undo(); break;
        case HtmlEditKey::kRedo: editor->Redo(); break;
        case HtmlEditKey::kDelete: editor->Delete(); break;
        case HtmlEditKey::kNone: break;
    }
    return 1;
}

}  // namespace veneer

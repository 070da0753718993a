// The document object of a page, with its window, event and selection objects.

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/html/editing/editing.h"
#include "platform/html/objects/mshtml_internal.h"

// Interface and class ids as the SDK documents them.
const IID IID_IOleCommandTarget = {0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// The ids that share the 98B5-11CF tail differ only in their first field, so a wrong digit there
// still compiles and shows up at run time as E_NOINTERFACE or as the wrong interface.
const IID IID_IHTMLStyle = {0x3050F25E, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLElement = {0x3050F1FF, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLBodyElement = {0x3050F1D8, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLImgElement = {0x3050F240, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLElementCollection = {0x3050F21F, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLTxtRange = {0x3050F220, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLSelectionObject = {0x3050F25A, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLEventObj = {0x3050F32D, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLWindow2 = {0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
const IID IID_IHTMLDocument2 = {0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
const IID IID_IHTMLDocument3 = {0x3050F485, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// A command group, not an interface. QueryStatus and Exec on the document accept numeric commands
// only under this id.
const GUID CGID_MSHTML = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const CLSID CLSID_HTMLDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// The ids returned below are built from constants alone, so they already hold their values when
// other static initialisers run.
const IID& IOleCommandTarget::Iid() { return IID_IOleCommandTarget; }
const IID& IPersist::Iid() { return IID_IPersist; }
const IID& IPersistStreamInit::Iid() { return IID_IPersistStreamInit; }
const IID& IHTMLStyle::Iid() { return IID_IHTMLStyle; }
const IID& IHTMLElement::Iid() { return IID_IHTMLElement; }
const IID& IHTMLBodyElement::Iid() { return IID_IHTMLBodyElement; }
const IID& IHTMLImgElement::Iid() { return IID_IHTMLImgElement; }
const IID& IHTMLElementCollection::Iid() { return IID_IHTMLElementCollection; }
const IID& IHTMLTxtRange::Iid() { return IID_IHTMLTxtRange; }
const IID& IHTMLSelectionObject::Iid() { return IID_IHTMLSelectionObject; }
const IID& IHTMLEventObj::Iid() { return IID_IHTMLEventObj; }
const IID& IHTMLWindow2::Iid() { return IID_IHTMLWindow2; }
const IID& IHTMLDocument2::Iid() { return IID_IHTMLDocument2; }
const IID& IHTMLDocument3::Iid() { return IID_IHTMLDocument3; }

namespace platform::html::mshtml {

// Shared by the string getters below. A null out pointer is rejected before any string is made,
// and the string stored in it belongs to the caller.
HRESULT PutBstr(BSTR* out, const std::string& utf8) {
    if (!out) return E_POINTER;
    *out = Bstr(utf8);
    return S_OK;
}

// Raises the content and selection flags in one call, so code that edits through this helper
// cannot report one without the other.
void ContentChanged(Page& page) { page.ContentEdited(kPageContent | kPageSelection); }

namespace {

// UTF-8 to `charset`; a character the charset lacks becomes a character reference, so saving
// never loses text.
std::string EncodeForSave(const std::string& utf8, const std::string& charset) {
    // An empty charset and both Chinese names become GBK. These comparisons are case-sensitive,
    // while the UTF-8 test below ignores case.
    std::string target = charset.empty() || charset == "gbk" || charset == "gb2312" ? "GBK" : charset;
    // The serialized text is already UTF-8, so it is returned byte for byte and needs no character
    // references.
    if (platform::LowerAscii(target) == "utf-8") return utf8;
    // One UTF-8 character that does not convert.
    auto reference = [](std::string_view rest, std::string& out) {
        // The lead byte gives the length of the sequence: 0xE4 lies in the 0xE0 to 0xEF range, so
        // three bytes are taken. Anything below 0xC0 counts as a single byte.
        size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(rest[0]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        // A sequence cut off at the end of the text must not make the length run past the
        // remaining bytes.
        length = std::min(length, rest.size());
        std::u16string wide = Utf8ToUtf16(rest.substr(0, length));
        // Stays at the replacement character, written as &#65533;, when the bytes decode to
        // neither one nor two UTF-16 units.
        unsigned code = 0xFFFD;
        if (wide.size() == 1) code = wide[0];
        // Joins a surrogate pair. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as &#128512;.
        if (wide.size() == 2) code = 0x10000 + ((wide[0] - 0xD800u) << 10) + (wide[1] - 0xDC00u);
        // The longest reference for a valid code point, &#1114111;, takes 10 characters and a
        // terminator, so 16 bytes are enough.
        char ref[16];
        std::snprintf(ref, sizeof(ref), "&#%u;", code);
        out += ref;
        // Tells the converter how many input bytes the reference stands for, so that it resumes at
        // the next character.
        return length;
    };
    std::string out;
    // Tries the document's own charset, then GBK, then the built-in cp936 conversion. Each step is
    // reached only when the one before it reports failure.
    if (ConvertCharset(target.c_str(), "UTF-8", utf8, out, reference)) return out;
    if (ConvertCharset("GBK", "UTF-8", utf8, out, reference)) return out;
    return Utf8ToCp936(utf8);
}

// ---------------------------------------------------------------------------------------------

class EventObject final : public platform::com::ComObject<IHTMLEventObj, IDispatch> {
public:
    // Keeps its own copy of the event, so type, key and mouse values stay readable after the page
    // has moved on to another event. Only the source node is still a pointer into the page.
    EventObject(std::shared_ptr<Page> page, Page::Event event) : page_(std::move(page)), event_(std::move(event)) {}
    MSHTML_NO_AUTOMATION
    HRESULT get_srcElement(IHTMLElement** p) override {
        if (!p) return E_POINTER;
        // A handler may have removed the source node since the event fired. The page is asked
        // whether the node is still live before it is used, and a dead one is passed on as null.
        Node* source = page_->IsLive(event_.source) ? event_.source : nullptr;
        return MakeElement(page_, source, p);
    }
    HRESULT get_type(BSTR* p) override { return PutBstr(p, event_.type); }
    HRESULT get_keyCode(LONG* p) override { return Put(p, event_.keyCode); }
    HRESULT get_button(LONG* p) override { return Put(p, event_.button); }
    HRESULT get_clientX(LONG* p) override { return Put(p, event_.clientX); }
    HRESULT get_clientY(LONG* p) override { return Put(p, event_.clientY); }

private:
    static HRESULT Put(LONG* p, long value) {
        if (!p) return E_POINTER;
        *p = static_cast<LONG>(value);
        return S_OK;
    }
    std::shared_ptr<Page> page_;
    Page::Event event_;
};

// Holds no state apart from the page: the event and the document are looked up on each call, so
// two window objects for one page give the same answers.
class WindowObject final : public platform::com::ComObject<IHTMLWindow2, IDispatch> {
public:
    explicit WindowObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}
    MSHTML_NO_AUTOMATION
    HRESULT get_event(IHTMLEventObj** p) override {
        if (!p) return E_POINTER;
        *p = nullptr;
        Page::Event event = page_->CurrentEvent();
        // An empty type means that no event is being handled. The caller then gets S_OK with a
        // null pointer, so it must test the pointer and not just the result.
        if (event.type.empty()) return S_OK;
        return MakeEvent(page_, event, p);
    }
    HRESULT get_document(IHTMLDocument2** p) override { return DocumentOf(page_, p); }

private:
    std::shared_ptr<Page> page_;
};

// A view of the page's current selection. Nothing is cached here, so each call acts on whatever is
// selected at that moment.
class SelectionObject final : public platform::com::ComObject<IHTMLSelectionObject, IDispatch> {
public:
    explicit SelectionObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}
    MSHTML_NO_AUTOMATION
    HRESULT createRange(IDispatch** range) override {
        if (!range) return E_POINTER;
        Range sel = page_->Selection();
        // The selection is held as positions in the node tree, while a text range takes text
        // offsets. The map translates both ends against the document as it is now.
        TextMap map(page_->Doc());
        IHTMLTxtRange* made = nullptr;
        HRESULT hr = MakeTxtRange(page_, map.OffsetOf(sel.start), map.OffsetOf(sel.end), &made);
        *range = made;
        return hr;
    }
    HRESULT empty() override {
        // Drops the highlight but leaves the content alone, unlike clear, which deletes the
        // selected content.
        Editor(*page_).CollapseSelection(true);
        return S_OK;
    }
    HRESULT clear() override {
        // Outside design mode the page is not editable, so the call succeeds without deleting
        // anything.
        if (!page_->DesignMode()) return S_OK;
        Editor(*page_).DeleteSelection();
        return S_OK;
    }
    HRESULT get_type(BSTR* p) override { return PutBstr(p, page_->Selection().Collapsed() ? "None" : "Text"); }

private:
    std::shared_ptr<Page> page_;
};

// ---------------------------------------------------------------------------------------------

class DocumentObject final : public IHTMLDocument2,
                             public IHTMLDocument3,
                             public IOleCommandTarget,
                             public IPersistStreamInit,
                             public platform::com::RefCounted {
public:
    // Registers itself with the page without a reference count. The object owns the page through
    // page_, so a counted pointer back would form a cycle and neither would ever be freed.
    explicit DocumentObject(std::shared_ptr<Page> page) : page_(std::move(page)) {
        page_->documentObject = static_cast<IHTMLDocument2*>(this);
    }
    ~DocumentObject() override {
        // The page's pointer is uncounted, so it must be cleared here or GetDocumentObject would
        // hand out a destroyed object. The comparison leaves the entry alone if it names another
        // object.
        if (page_->documentObject == static_cast<IHTMLDocument2*>(this)) page_->documentObject = nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        void* found = nullptr;
        // COM compares objects by their IUnknown pointer, so this request must give the same
        // pointer every time. The object has several base interfaces, each at its own address,
        // which is why every branch casts explicitly and the IHTMLDocument2 one stands for the
        // object's identity.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument2)
            found = static_cast<IHTMLDocument2*>(this);
        else if (riid == IID_IHTMLDocument3)
            found = static_cast<IHTMLDocument3*>(this);
        else if (riid == IID_IOleCommandTarget)
            found = static_cast<IOleCommandTarget*>(this);
        else if (riid == IID_IPersistStreamInit || riid == IID_IPersist)
            found = static_cast<IPersistStreamInit*>(this);
        *out = found;
        if (!found) return E_NOINTERFACE;
        // Runs only after a match: a failed query stores null and leaves the count unchanged,
        // while a successful one gives the caller a reference to release.
        AddRef();
        return S_OK;
    }
    MSHTML_REFCOUNT
    MSHTML_NO_AUTOMATION

    // ---- IHTMLDocument2 ----
    HRESULT get_all(IHTMLElementCollection** p) override {
        return MakeCollection(page_, [](Page& page) { return ElementsByTag(*page.Doc().Root(), "*"); }, p);
    }
    HRESULT get_body(IHTMLElement** p) override { return MakeElement(page_, page_->Doc().Body(), p); }
    HRESULT get_images(IHTMLElementCollection** p) override {
        return MakeCollection(page_, [](Page& page) { return ElementsByTag(*page.Doc().Root(), "img"); }, p);
    }
    HRESULT get_links(IHTMLElementCollection** p) override {
        return MakeCollection(
            page_,
            [](Page& page) {
                std::vector<Node*> links;
                ForEachElement(*page.Doc().Root(), [&](Node& n) {
                    // An anchor without href is only a named target and is not counted as a link.
                    if ((n.Is("a") || n.Is("area")) && n.Attr("href")) links.push_back(&n);
                });
                return links;
            },
            p);
    }
    HRESULT get_title(BSTR* p) override { return PutBstr(p, page_->Doc().Title()); }
    HRESULT put_title(BSTR v) override {
        Document& doc = page_->Doc();
        Node* head = doc.Head();
        if (!head) return E_FAIL;
        auto titles = ElementsByTag(*head, "title");
        // Reuses the first title element in the head, or adds one if there is none. Its children
        // are then removed, so the new text replaces the old title instead of being appended to
        // it.
        Node* title = titles.empty() ? head->AppendChild(Node::NewElement("title")) : titles.front();
        while (title->ChildCount()) title->RemoveChild(0);
        title->AppendChild(Node::NewText(Utf8(v)));
        return S_OK;
    }
    HRESULT get_designMode(BSTR* p) override { return PutBstr(p, page_->DesignMode() ? "On" : "Off"); }
    HRESULT put_designMode(BSTR v) override {
        std::string mode = platform::LowerAscii(Utf8(v));
        // The value was lowercased above, so "On" as returned by the getter can be passed back in.
        // "inherit" is handled like "off", and any other word leaves the mode unchanged.
        if (mode == "on")
            page_->SetDesignMode(true);
        else if (mode == "off" || mode == "inherit")
            page_->SetDesignMode(false);
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT get_selection(IHTMLSelectionObject** p) override { return MakeSelection(page_, p); }
    HRESULT get_parentWindow(IHTMLWindow2** p) override { return MakeWindow(page_, p); }
    HRESULT get_charset(BSTR* p) override { return PutBstr(p, page_->Doc().Charset()); }
    HRESULT put_charset(BSTR v) override {
        std::string charset = platform::LowerAscii(Utf8(v));
        if (charset.empty()) return E_INVALIDARG;
        std::string probe = charset == "gbk" || charset == "gb2312" ? "GBK" : charset;
        // Nothing to convert: only asks whether the charset is known.
        std::string none;
        if (!ConvertCharset(probe.c_str(), "UTF-8", {}, none, [](std::string_view, std::string&) { return size_t{0}; }))
            return E_INVALIDARG;
        // gb2312 is stored under the name gbk, so reading the charset back after setting "GB2312"
        // gives "gbk". The text itself is not converted here; the name takes effect when Save
        // encodes.
        page_->Doc().SetCharset(charset == "gb2312" ? "gbk" : charset);
        return S_OK;
    }
    // The page keeps its URL in code page 936, while PutBstr expects UTF-8.
    HRESULT get_URL(BSTR* p) override { return PutBstr(p, Cp936ToUtf8(page_->Url())); }
    // Load, InitNew and write install the parsed document before they return, so there is no
    // loading stage to report.
    HRESULT get_readyState(BSTR* p) override { return PutBstr(p, "complete"); }
    HRESULT write(SAFEARRAY* text) override { return Write(text, false); }
    HRESULT writeln(SAFEARRAY* text) override { return Write(text, true); }
    HRESULT close() override {
        // The document already shows everything written, because each write parses at once.
        // Closing only ends the sequence, so the next write starts from empty text.
        writing_ = false;
        written_.clear();
        return S_OK;
    }
    HRESULT queryCommandSupported(BSTR command, VARIANT_BOOL* result) override {
        return Status(command, OLECMDF_SUPPORTED, result);
    }
    HRESULT queryCommandEnabled(BSTR command, VARIANT_BOOL* result) override {
        return Status(command, OLECMDF_ENABLED, result);
    }
    HRESULT queryCommandState(BSTR command, VARIANT_BOOL* result) override {
        return Status(command, OLECMDF_LATCHED, result);
    }
    HRESULT queryCommandValue(BSTR command, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        ULONG id = Editor::CommandIdOfName(Utf8(command));
        if (!id) return E_INVALIDARG;
        // Passing no input and a place for output asks the editor for the command's value.
        // Prompting is off because a query must not open a dialog.
        HRESULT hr = Editor(*page_).Exec(id, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, value);
        return hr == OLECMDERR_E_NOTSUPPORTED ? E_INVALIDARG : hr;
    }
    HRESULT execCommand(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* result) override {
        if (result) *result = VARIANT_FALSE;
        ULONG id = Editor::CommandIdOfName(Utf8(command));
        if (!id) return E_INVALIDARG;
        HRESULT hr = Editor(*page_).Exec(id, showUI ? OLECMDEXECOPT_PROMPTUSER : OLECMDEXECOPT_DONTPROMPTUSER, &value, nullptr);
        if (result) *result = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
        // Only an unknown or unsupported command gives an error code. Any other failure of the
        // editor returns S_OK with result set to VARIANT_FALSE, so callers have to look at result.
        return hr == OLECMDERR_E_NOTSUPPORTED ? E_INVALIDARG : S_OK;
    }

    // ---- IHTMLDocument3 ----
    HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** p) override {
        // The name is lowercased once here and captured by value, so the query handed to the
        // collection does not depend on this call's local variables.
        std::string name = platform::LowerAscii(Utf8(tag));
        return MakeCollection(page_, [name](Page& page) { return ElementsByTag(*page.Doc().Root(), name); }, p);
    }
    HRESULT getElementById(BSTR id, IHTMLElement** p) override {
        std::string wanted = Utf8(id);
        Node* found = nullptr;
        ForEachElement(*page_->Doc().Root(), [&](Node& n) {
            // The walk is not stopped at a match, so the test on found is what makes the first
            // element win when an id occurs twice. The comparison is case-sensitive, unlike tag
            // names.
            if (!found && n.AttrOr("id") == wanted) found = &n;
        });
        return MakeElement(page_, found, p);
    }
    HRESULT get_documentElement(IHTMLElement** p) override {
        return MakeElement(page_, page_->Doc().DocumentElement(), p);
    }

    // ---- IOleCommandTarget ----
    HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD commands[], OLECMDTEXT* text) override {
        if (!group || *group != CGID_MSHTML) return OLECMDERR_E_UNKNOWNGROUP;
        // A null array is accepted only with a count of zero, where the loop below does nothing.
        if (!commands && count) return E_POINTER;
        Editor editor(*page_);
        for (ULONG i = 0; i < count; ++i) commands[i].cmdf = editor.QueryStatus(commands[i].cmdID);
        // Zero characters tells the caller that no status text is supplied.
        if (text) text->cwActual = 0;
        return S_OK;
    }
    HRESULT Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out) override {
        if (!group || *group != CGID_MSHTML) return OLECMDERR_E_UNKNOWNGROUP;
        return Editor(*page_).Exec(command, option, in, out);
    }

    // ---- IPersistStreamInit ----
    HRESULT GetClassID(CLSID* classId) override {
        if (!classId) return E_POINTER;
        *classId = CLSID_HTMLDocument;
        return S_OK;
    }
    // Both results are success codes, so a caller must compare with S_OK; SUCCEEDED would be true
    // for an unmodified page as well.
    HRESULT IsDirty() override { return page_->Dirty() ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        std::string bytes;
        char buffer[16384];
        // A stream may deliver less than a full buffer before its end, so only a read of zero
        // bytes finishes the loop. The page is replaced after the loop, which means a failed read
        // leaves the current document in place.
        while (true) {
            ULONG read = 0;
            HRESULT hr = stream->Read(buffer, sizeof(buffer), &read);
            if (FAILED(hr)) return hr;
            if (read == 0) break;
            bytes.append(buffer, read);
        }
        page_->ReplaceDocument(Document::ParseBytes(bytes, "gbk"));
        // Text collected by earlier writes belongs to the document just replaced. Without this
        // reset the next write would add to it and bring the old content back.
        writing_ = false;
        written_.clear();
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        std::string bytes = EncodeForSave(SerializeDocument(page_->Doc()), page_->Doc().Charset());
        ULONG written = 0;
        HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (FAILED(hr)) return hr;
        // A stream can report success after taking only part of the data, so the count is checked
        // too. The dirty flag is cleared only after both checks, and a failed save leaves the page
        // marked as modified.
        if (written != bytes.size()) return STG_E_MEDIUMFULL;
        if (clearDirty) page_->SetDirty(false);
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Runs the same serialization and encoding as Save, so the size is exact for the document
        // as it stands, character references included. It costs as much as a save without the
        // stream.
        size->QuadPart = EncodeForSave(SerializeDocument(page_->Doc()), page_->Doc().Charset()).size();
        return S_OK;
    }
    HRESULT InitNew() override {
        page_->ReplaceDocument(Document::Parse(""));
        writing_ = false;
        written_.clear();
        return S_OK;
    }

private:
    // Common to the three query methods, which differ only in the bit they test. With supported
    // (1) and enabled (2) set, the flags are 3, and testing latched (4) gives VARIANT_FALSE. An
    // unknown name gives E_INVALIDARG, with result already set to false.
    HRESULT Status(BSTR command, DWORD bit, VARIANT_BOOL* result) {
        if (!result) return E_POINTER;
        *result = VARIANT_FALSE;
        ULONG id = Editor::CommandIdOfName(Utf8(command));
        if (!id) return E_INVALIDARG;
        *result = (Editor(*page_).QueryStatus(id) & bit) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // Takes the strings of one write call, adds them to all text since the sequence began, and
    // parses the whole again. After "<p>a" and then "b</p>" the second parse sees "<p>ab</p>", so
    // markup may be split across calls. Content that was loaded before is not part of this text
    // and is replaced by the first write.
    HRESULT Write(SAFEARRAY* text, bool newline) {
        if (!text) return E_POINTER;
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(text, &vt);
        // These starting values describe an empty array, so if the bounds cannot be read the loop
        // does not run.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(text, 1, &lower);
        SafeArrayGetUBound(text, 1, &upper);
        std::string added;
        for (LONG i = lower; i <= upper; ++i) {
            if (vt == VT_BSTR) {
                BSTR item = nullptr;
                if (SUCCEEDED(SafeArrayGetElement(text, &i, &item))) added += Utf8(item);
                // SafeArrayGetElement returns a copy of the string, which has to be freed here.
                // Freeing null is allowed, so a failed fetch needs no separate path.
                SysFreeString(item);
            } else if (vt == VT_VARIANT) {
                VARIANT item;
                VariantInit(&item);
                // Only string variants contribute text; variants of other types are cleared and
                // skipped.
                if (SUCCEEDED(SafeArrayGetElement(text, &i, &item)) && item.vt == VT_BSTR) added += Utf8(item.bstrVal);
                VariantClear(&item);
            } else {
                return E_INVALIDARG;
            }
        }
        // The line break is added once per call, after all the items, not after each of them.
        if (newline) added += "\r\n";
        // A write after close starts a new document, as document.open would.
        if (!writing_) written_.clear();
        writing_ = true;
        written_ += added;
        // Has to be read before the page is replaced. The new document is parsed from UTF-8 text
        // and gets the old charset assigned, so a later Save still encodes as before.
        std::string charset = page_->Doc().Charset();
        auto doc = Document::Parse(written_);
        doc->SetCharset(charset);
        page_->ReplaceDocument(std::move(doc));
        return S_OK;
    }

    std::shared_ptr<Page> page_;
    // True from a write until close, Load or InitNew. These two fields live in this object and not
    // in the page, so they last only as long as the document object itself.
    bool writing_ = false;
    std::string written_;
};

}  // namespace

HRESULT MakeEvent(const std::shared_ptr<Page>& page, const Page::Event& event, IHTMLEventObj** out) {
    if (!out) return E_POINTER;
    auto* object = new EventObject(page, event);
    // This reference is the caller's, and the object lives until it is released. The object in
    // turn keeps the page alive.
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT MakeWindow(const std::shared_ptr<Page>& page, IHTMLWindow2** out) {
    if (!out) return E_POINTER;
    auto* object = new WindowObject(page);
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT MakeSelection(const std::shared_ptr<Page>& page, IHTMLSelectionObject** out) {
    if (!out) return E_POINTER;
    auto* object = new SelectionObject(page);
    object->AddRef();
    *out = object;
    return S_OK;
}

// Typed front end to GetDocumentObject. The query adds a reference for the caller and the Release
// drops the temporary one, so exactly one is left on success and none on failure.
HRESULT DocumentOf(const std::shared_ptr<Page>& page, IHTMLDocument2** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IDispatch* dispatch = nullptr;
    HRESULT hr = GetDocumentObject(page, &dispatch);
    if (FAILED(hr)) return hr;
    hr = dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(out));
    dispatch->Release();
    return hr;
}

}  // namespace platform::html::mshtml

namespace platform::html {

// Gives one document object per page for as long as somebody holds it: a registered object is
// reused with an extra reference, otherwise a new one registers itself in its constructor. Once
// the last reference is gone, the next call creates a fresh object over the same page.
HRESULT GetDocumentObject(const std::shared_ptr<Page>& page, IDispatch** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!page) return E_INVALIDARG;
    if (page->documentObject) {
        page->documentObject->AddRef();
        *document = page->documentObject;
        return S_OK;
    }
    auto* object = new mshtml::DocumentObject(page);
    // The class reaches IDispatch through more than one base, so the conversion has to name a
    // path. IHTMLDocument2 is the one the constructor stored in the page, which keeps first and
    // later calls returning the same pointer.
    IHTMLDocument2* doc = object;
    doc->AddRef();
    *document = doc;
    return S_OK;
}

HRESULT CreateHtmlDocument(IHTMLDocument2** document) {
    if (!document) return E_POINTER;
    // The new page is owned by the document object alone once this returns, so releasing the last
    // reference to the document lets go of the page as well.
    return mshtml::DocumentOf(Page::Create(), document);
}

}  // namespace platform::html

/*
 * Extends a rich edit control with embedded pictures, clickable links, RTF streaming and a context
 * menu. Creation gives the control an OLE callback that hands out storages for embedded objects.
 * Link records are keyed by character position and moved along with the text after each window
 * message, so a click can be matched to the path stored for it. The streaming methods share two
 * helpers that send EM_STREAMIN or EM_STREAMOUT with a small callback, whose cookie is the file,
 * stream, string or counter. Menu commands come back as WM_COMMAND and reach their handlers
 * through the message map.
 */
#include "veneer/oleriched.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/cmenu.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/shell_open.h"
#include "platform/base/cfile.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text_case.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/ui/shellapi.h"

// {CB64102B-8CE4-4A55-B050-131C435A3A3F}
const IID IID_IAnimPictureObject = {0xCB64102B, 0x8CE4, 0x4A55, {0xB0, 0x50, 0x13, 0x1C, 0x43, 0x5A, 0x3A, 0x3F}};
const IID& IAnimPictureObject::Iid() { return IID_IAnimPictureObject; }

namespace {

// The web address a link's text stands for: an http(s) URL, or one starting with "www."
// (then http). Anything else (other schemes, options, text with blanks) is no address.
std::string WebAddress(std::string text) {
    using platform::StartsWithNoCase;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Only spaces are skipped in front, while line ends are trimmed behind too. Text of nothing
    // but blanks becomes empty here and falls through to the last return.
    size_t start = text.find_first_not_of(' ');
    text = start == std::string::npos ? std::string() : text.substr(start);
    // The bytes are read as unsigned, so those of 0x80 and up in a code page 936 character pass;
    // as signed values they would count as below 0x20 and be refused.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return {};
    if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://")) return text.size() > 8 ? text : std::string();
    if (StartsWithNoCase(text, "www.") && text.size() > 4) return "http://" + text;
    return {};
}

}  // namespace

// ---- COleRichEditCallback -------------------------------------------------------------------

COleRichEditCallback::COleRichEditCallback(IStorage* root) : m_pStorage(root) {}

// Makes the substorage in which the control keeps one embedded object, a child of the root storage
// given to the constructor. The out pointer is cleared before anything can fail, so a caller never
// reads a stale one.
HRESULT COleRichEditCallback::GetNewStorage(IStorage** storage) {
    if (!storage) return E_INVALIDARG;
    *storage = nullptr;
    if (!m_pStorage) return E_UNEXPECTED;
    // The counter goes up before the name is built, so successive objects get different names. A
    // repeated name would matter: STGM_CREATE replaces an element that already has it.
    ++m_iNumStorages;
    const std::string name = "REOLEStorage" + std::to_string(m_iNumStorages);
    // Widening byte by byte is enough because the name is plain ASCII.
    const std::u16string wide(name.begin(), name.end());
    return m_pStorage->CreateStorage(wide.c_str(), STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE,
                                     0, 0, storage);
}

HRESULT COleRichEditCallback::GetInPlaceContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, OLEINPLACEFRAMEINFO*) {
    return S_OK;
}
HRESULT COleRichEditCallback::ShowContainerUI(BOOL) { return S_OK; }
// S_OK lets the object in; an error here would make the control refuse the insertion.
HRESULT COleRichEditCallback::QueryInsertObject(CLSID*, IStorage*, LONG) { return S_OK; }
HRESULT COleRichEditCallback::DeleteObject(IOleObject*) { return S_OK; }
HRESULT COleRichEditCallback::QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) { return S_OK; }
HRESULT COleRichEditCallback::ContextSensitiveHelp(BOOL) { return S_OK; }
// E_NOTIMPL leaves the control to make its own clipboard object for a copy or a drag.
HRESULT COleRichEditCallback::GetClipboardData(CHARRANGE*, DWORD, IDataObject**) { return E_NOTIMPL; }
HRESULT COleRichEditCallback::GetDragDropEffect(BOOL, DWORD, DWORD*) { return S_OK; }
HRESULT COleRichEditCallback::GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU*) { return S_OK; }

// ---- COleRichEditCtrl ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COleRichEditCtrl, CRichEditCtrl)
    ON_WM_CREATE()
    ON_COMMAND(ID_RICH_UNDO, OnUndo)
    ON_COMMAND(ID_RICH_CUT, OnCut)
    ON_COMMAND(ID_RICH_COPY, OnCopy)
    ON_COMMAND(ID_RICH_PASTE, OnPaste)
    ON_COMMAND(ID_RICH_CLEAR, OnClear)
    ON_COMMAND(ID_RICH_SELECTALL, OnSelectall)
    ON_COMMAND(ID_RICH_SETFONT, OnSelectFont)
    ON_COMMAND(ID_RICH_INSERTGRAPH, OnInsertGraph)
    ON_WM_RBUTTONDOWN()
    ON_NOTIFY_REFLECT(EN_LINK, OnEnLink)
    ON_MESSAGE(WM_OLE_LBUTTONDOWN, OnOleLBtnDownMsg)
    ON_MESSAGE(WM_OLE_LBUTTONDBCLICK, OnOleLBtnDbClickMsg)
    ON_MESSAGE(WM_OLE_RBUTTONDOWN, OnOleRBtnDownMsg)
    ON_CONTROL_REFLECT(EN_SETFOCUS, OnEnSetfocus)
END_MESSAGE_MAP()

COleRichEditCtrl::COleRichEditCtrl() = default;

// The records are cleared first so that the messages of the window's destruction, which still pass
// through WindowProc, find no links and do not go to the journal.
COleRichEditCtrl::~COleRichEditCtrl() {
    m_mapLinks.clear();
    // The window goes before the callback it holds a reference to.
    if (GetSafeHwnd()) DestroyWindow();
}

// Runs when the window is attached to this object, before WM_CREATE for one created through it. A
// control that was subclassed from an existing window gets no WM_CREATE, so this is the only setup
// it has.
void COleRichEditCtrl::PreSubclassWindow() {
    CRichEditCtrl::PreSubclassWindow();
    // This sets the whole mask, not one bit of it; OnCreate adds its events to what it finds, so
    // links stay reported.
    SendMessage(EM_SETEVENTMASK, 0, ENM_LINK);
    // Posted, not sent, so the control handles it only when the thread next takes messages from
    // its queue.
    PostMessage(EM_AUTOURLDETECT, 1, 0);
    // A failure leaves the control without a callback (objects still insert through
    // IRichEditOle); throwing here would cross the window manager's creation path.
    platform::com::ComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(nullptr, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                root.Put())) ||
        !root)
        return;
    m_pIRichEditOleCallback = platform::com::ComPtr<COleRichEditCallback>(new COleRichEditCallback(root.Get()));
    // The answer is kept: when the control did not take the callback now, OnCreate offers it once
    // more.
    m_bCallbackSet = static_cast<BOOL>(SendMessage(
        EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(m_pIRichEditOleCallback.Get()))));
}

int COleRichEditCtrl::OnCreate(LPCREATESTRUCTA cs) {
    if (CRichEditCtrl::OnCreate(cs) == -1) return -1;
    // The mask is read and extended, because writing only the new events would switch off the
    // ENM_LINK set in PreSubclassWindow, and clicks on links would no longer arrive.
    const LRESULT mask = SendMessage(EM_GETEVENTMASK);
    SendMessage(EM_SETEVENTMASK, 0,
                mask | ENM_CHANGE | ENM_UPDATE | ENM_MOUSEEVENTS | ENM_REQUESTRESIZE | ENM_OBJECTPOSITIONS);
    // The second offer is made after the base class has finished creating the control. With no
    // root storage there is no callback object, and nothing is offered.
    if (!m_bCallbackSet && m_pIRichEditOleCallback) {
        m_bCallbackSet = static_cast<BOOL>(SendMessage(
            EM_SETOLECALLBACK, 0,
            reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(m_pIRichEditOleCallback.Get()))));
    }
    return 0;
}

// The control handles the message first, so the changes it made are in the journal when
// FollowEdits reads it. The window is checked again afterwards because the message may have been
// the one that ended it.
LRESULT COleRichEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CRichEditCtrl::WindowProc(message, wParam, lParam);
    // Link records follow the control's journal of changes as it goes, so that it never forgets
    // changes that a lookup has not caught up with yet.
    if (!m_mapLinks.empty() && GetSafeHwnd()) FollowEdits();
    return result;
}

// Brings the link records in step with the text by replaying the changes since m_linkSeq, in
// order. Each change replaces `removed` characters at `pos` by `inserted` new ones. With pos 5,
// removed 3 and inserted 10, removedEnd is 8 and delta 7: a link at 6 is dropped, one at 20 moves
// to 27, one at 4 stays.
void COleRichEditCtrl::FollowEdits() {
    std::vector<platform::controls::RichEditChange> changes;
    if (!platform::controls::RichEditChangesSince(GetSafeHwnd(), m_linkSeq, changes)) {
        // Changes were missed: no record can be trusted to point at its link any more.
        m_mapLinks.clear();
        return;
    }
    for (const auto& change : changes) {
        const long removedEnd = static_cast<long>(change.pos) + change.removed;
        const long delta = static_cast<long>(change.inserted) - change.removed;
        // Both tests are needed: replacing four characters by four others has a delta of 0 but
        // still removes the links that began among them.
        if (delta == 0 && change.removed == 0) continue;
        // Links before the change stay as they are: a chat appends after all of them, so most
        // changes touch none.
        const auto first = m_mapLinks.lower_bound(static_cast<int>(change.pos));
        if (first == m_mapLinks.end()) continue;
        // The records are taken out before any goes back under its new key. Moved one at a time,
        // links at 10 and 15 shifted by 5 would clash, since 15 would still be taken when the
        // first arrives, and emplace would drop it.
        std::vector<std::unique_ptr<LINK_INFO>> after;
        for (auto it = first; it != m_mapLinks.end(); ++it) {
            if (it->first < removedEnd) continue;  // a link in the replaced stretch is gone
            // Text put in right before a link pushes it on.
            it->second->cp = static_cast<int>(it->first + delta);
            after.push_back(std::move(it->second));
        }
        // Also frees the records that were not moved into `after`, those of links in the replaced
        // stretch.
        m_mapLinks.erase(first, m_mapLinks.end());
        for (auto& link : after) {
            const int cp = link->cp;
            // No key can be taken here: the moved links keep their distances, and the lowest
            // possible new position is pos + inserted, beyond every link left in the map.
            m_mapLinks.emplace(cp, std::move(link));
        }
    }
}

// Finds the link that starts exactly at `cp`; a position inside a link finds nothing. It catches
// up with the journal first, since a notification can arrive while the control is still busy with
// a message that WindowProc has not followed yet. The record stays the map's: use it before the
// text changes again.
const LINK_INFO* COleRichEditCtrl::FindLink(int cp) {
    if (!m_mapLinks.empty()) FollowEdits();
    auto it = m_mapLinks.find(cp);
    return it == m_mapLinks.end() ? nullptr : it->second.get();
}

// Records `path` for the link starting at `cp` in the text as it is now; the text itself is not
// touched. The return value is 0 in either case, also when a link already stands there and is
// kept. With records present they are brought up to date first, so that `cp` is compared with
// current positions; with none, following starts from the present change number and older changes
// never shift the new link.
long COleRichEditCtrl::InsertLink(int cp, CString path) {
    if (!m_mapLinks.empty()) FollowEdits();
    else m_linkSeq = platform::controls::RichEditChangeSequence(GetSafeHwnd());
    if (m_mapLinks.count(cp)) return 0;
    auto link = std::make_unique<LINK_INFO>();
    // Zeroing the record supplies the terminator after the path, which is copied without one. It
    // also means LINK_INFO has to stay plain data.
    std::memset(link.get(), 0, sizeof(LINK_INFO));
    link->cp = cp;
    const std::string text(static_cast<LPCSTR>(path));
    // A path too long for the field is cut at a character boundary, leaving one byte for the
    // terminator.
    const size_t n = platform::GbkCutLength(text, sizeof(link->path) - 1);
    std::memcpy(link->path, text.data(), n);
    m_mapLinks.emplace(cp, std::move(link));
    return 0;
}

// Puts the picture file at the selection as a static OLE object: the file becomes a bitmap, a data
// source offers the bitmap, OLE makes an object from it in an in-memory storage, and the control
// inserts that. Failing steps throw a COleException, so callers under a window procedure must
// catch it, as OnInsertGraph does.
long COleRichEditCtrl::InsertGraph(CString path) {
    const std::u16string wide = platform::Cp936ToUtf16(static_cast<LPCSTR>(path));
    Gdiplus::Bitmap picture(reinterpret_cast<const WCHAR*>(wide.c_str()));
    HBITMAP bitmap = nullptr;
    if (picture.GetLastStatus() != Gdiplus::Ok ||
        picture.GetHBITMAP(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF), &bitmap) != Gdiplus::Ok || !bitmap)
        AfxThrowOleException(E_FAIL);

    COleDataSource source;
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = bitmap;
    // Null means that whoever releases the medium frees the bitmap itself. CacheData hands that
    // duty to the data source, so the bitmap is not deleted here.
    medium.pUnkForRelease = nullptr;
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    source.CacheData(CF_BITMAP, &medium, &format);

    platform::com::ComPtr<ILockBytes> bytes;
    // TRUE frees the memory block with the last reference to the byte array, so nothing has to
    // release it by hand.
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
    if (FAILED(hr)) AfxThrowOleException(hr);
    platform::com::ComPtr<IStorage> storage;
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                      storage.Put());
    if (FAILED(hr)) AfxThrowOleException(hr);

    const auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(GetIRichEditOle());
    if (!ole) AfxThrowOleException(E_NOINTERFACE);
    platform::com::ComPtr<IOleClientSite> site;
    hr = ole->GetClientSite(site.Put());
    if (FAILED(hr)) AfxThrowOleException(hr);

    platform::com::ComPtr<IOleObject> object;
    hr = OleCreateStaticFromData(source.GetDataObject(), IID_IOleObject, OLERENDER_FORMAT, &format, site.Get(),
                                 storage.Get(), reinterpret_cast<void**>(object.Put()));
    if (FAILED(hr)) AfxThrowOleException(hr);
    // Tells the object that it is embedded in a container, which changes how long outside
    // references keep it running.
    OleSetContainedObject(object.Get(), TRUE);

    REOBJECT reobject{};
    reobject.cbStruct = sizeof(REOBJECT);
    // The object goes in at the current selection and not at a fixed position, so a caller sets
    // the selection beforehand.
    reobject.cp = REO_CP_SELECTION;
    hr = object->GetUserClassID(&reobject.clsid);
    if (FAILED(hr)) AfxThrowOleException(hr);
    reobject.poleobj = object.Get();
    reobject.pstg = storage.Get();
    reobject.polesite = site.Get();
    // A size of zero leaves it to the object to determine its own.
    reobject.sizel = {0, 0};
    reobject.dvaspect = DVASPECT_CONTENT;
    reobject.dwFlags = 0;
    reobject.dwUser = 0;
    hr = ole->InsertObject(&reobject);
    if (FAILED(hr)) AfxThrowOleException(hr);

    SendMessage(EM_SCROLLCARET);
    SetFocus();
    return 0;
}

// A control holding only a picture is not empty, so the objects are counted as well as the text.
// Without the OLE interface the text alone decides.
bool COleRichEditCtrl::IsEmpty() {
    if (GetWindowTextLength() != 0) return false;
    const auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(GetIRichEditOle());
    return !ole || ole->GetObjectCount() == 0;
}

// Estimates how many bytes the content takes: the file size of each animated picture, a figure
// from the dimensions of each other bitmap, and the length of the RTF without objects. Objects
// that give neither a path nor a bitmap add nothing.
uint64_t COleRichEditCtrl::GetEditSize() {
    uint64_t total = 0;
    const auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(GetIRichEditOle());
    const LONG count = ole ? ole->GetObjectCount() : 0;
    for (LONG i = 0; i < count; ++i) {
        REOBJECT reobject{};
        reobject.cbStruct = sizeof(REOBJECT);
        if (FAILED(ole->GetObject(i, &reobject, REO_GETOBJ_ALL_INTERFACES))) continue;
        // GetObject returns these three interfaces with a reference each. They are adopted before
        // the first `continue`, so each reference is released whichever way the round ends.
        auto object = platform::com::ComPtr<IOleObject>::Adopt(reobject.poleobj);
        auto storage = platform::com::ComPtr<IStorage>::Adopt(reobject.pstg);
        auto site = platform::com::ComPtr<IOleClientSite>::Adopt(reobject.polesite);
        if (!object) continue;
        // Asked before IDataObject, so an object offering both is counted by its file and not by
        // its bitmap.
        if (auto anim = object.As<IAnimPictureObject>()) {
            // A path that cannot be had counts like a file that cannot be opened: nothing.
            BSTR path = nullptr;
            if (SUCCEEDED(anim->GetFilePath(&path)) && path) {
                const std::string ansi = platform::com::AnsiFromBstr(path);
                const int64_t size = platform::FileSize(ansi.c_str());
                if (size > 0) total += static_cast<uint64_t>(size);
            }
            SysFreeString(path);
        } else if (auto data = object.As<IDataObject>()) {
            FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
            STGMEDIUM medium{};
            if (SUCCEEDED(data->GetData(&format, &medium))) {
                BITMAP info{};
                // A bitmap of 100 by 50 pixels adds 100 * 1.648 * 50 = 8240 bytes. The medium is
                // released below even when it holds no usable bitmap.
                if (medium.tymed == TYMED_GDI && ::GetObject(medium.hBitmap, sizeof info, &info))
                    total = static_cast<uint64_t>(static_cast<double>(total) +
                                                  info.bmWidth * 1.648 * info.bmHeight);
                ReleaseStgMedium(&medium);
            }
        }
    }
    uint64_t rtf = 0;
    StreamSize(rtf);
    return total + rtf;
}

// ---- streams -------------------------------------------------------------------------------

long COleRichEditCtrl::StreamInWith(EDITSTREAMCALLBACK callback, DWORD_PTR cookie) {
    // The structure and what the cookie points to may live on the stack: SendMessage returns only
    // when the control has finished calling the callback. Without SFF_SELECTION in the flags the
    // incoming RTF replaces the whole content. The result is the number of characters read.
    EDITSTREAM es{cookie, 0, callback};
    return static_cast<long>(SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es)));
}

long COleRichEditCtrl::StreamOutWith(int format, EDITSTREAMCALLBACK callback, DWORD_PTR cookie) {
    EDITSTREAM es{cookie, 0, callback};
    return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
}

long COleRichEditCtrl::StreamInFromFile(CString path) {
    CFile file;
    // Others may read the file meanwhile but not write it. When it cannot be opened, 0 is returned
    // and the present content stays.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return 0;
    return StreamInWith(readFunction, reinterpret_cast<DWORD_PTR>(&file));
}

long COleRichEditCtrl::StreamInFromResource(int, CString) {
    // This build carries no custom resources: nothing is found and the content stays.
    return 0;
}

long COleRichEditCtrl::StreamInFromStream(IStream* stream) {
    if (!stream) return 0;
    return StreamInWith(readStreamCallback, reinterpret_cast<DWORD_PTR>(stream));
}

// The string is taken by value because the callback eats it from the front; the caller's own text
// is left whole.
long COleRichEditCtrl::StreamInFromString(CString text) {
    return StreamInWith(readStringCallback, reinterpret_cast<DWORD_PTR>(&text));
}

long COleRichEditCtrl::StreamInFromStringA(CString text) {
    return StreamInWith(readStringACallback, reinterpret_cast<DWORD_PTR>(&text));
}

long COleRichEditCtrl::StreamOutToFile(CString path) {
    CFile file;
    // modeCreate empties a file that already exists, so its old content is gone even before the
    // first block is written.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return 0;
    return StreamOutWith(SF_RTF, writeCallback, reinterpret_cast<DWORD_PTR>(&file));
}

long COleRichEditCtrl::StreamOutToString(CString& text) {
    // The callback only appends, so what the caller's string held before must go first.
    text.Empty();
    StreamOutWith(SF_RTF, writeStringCallback, reinterpret_cast<DWORD_PTR>(&text));
    return 0;
}

long COleRichEditCtrl::StreamOutToStringA(CString& text) { return StreamOutToString(text); }

long COleRichEditCtrl::StreamSize(uint64_t& size) {
    size = 0;
    // The no-objects form keeps embedded pictures out of the count, since GetEditSize adds them
    // separately.
    StreamOutWith(SF_RTFNOOBJS, getStringSizeCallback, reinterpret_cast<DWORD_PTR>(&size));
    return 0;
}

// Fills one block of the control's buffer from a CFile. At the end of the file zero bytes with a
// return of 0 finish the load normally; a nonzero return aborts it.
DWORD CALLBACK COleRichEditCtrl::readFunction(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    *done = 0;
    try {
        *done = static_cast<LONG>(reinterpret_cast<CFile*>(cookie)->Read(buffer, static_cast<UINT>(bytes)));
    } catch (CFileException* e) {
        // The exception is ended here, as it must not travel through the control's own code, and
        // an MFC exception caught by pointer is freed with Delete.
        e->Delete();
        return 1;
    }
    return 0;
}

DWORD CALLBACK COleRichEditCtrl::readStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    ULONG read = 0;
    // A short read is no failure: the control keeps asking until a block of zero bytes comes.
    const HRESULT hr = reinterpret_cast<IStream*>(cookie)->Read(buffer, static_cast<ULONG>(bytes), &read);
    *done = static_cast<LONG>(read);
    return FAILED(hr) ? 1 : 0;
}

DWORD CALLBACK COleRichEditCtrl::readStringCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    CString* text = reinterpret_cast<CString*>(cookie);
    // Each call hands over the front of the string and deletes it, so the string itself is the
    // read position. For 10000 bytes and a 4096-byte buffer the blocks are 4096, 4096 and 1808,
    // then 0, which ends the load.
    const LONG n = std::min<LONG>(bytes, text->GetLength());
    if (n > 0) {
        std::memcpy(buffer, static_cast<LPCSTR>(*text), static_cast<size_t>(n));
        text->Delete(0, n);
    }
    *done = std::max<LONG>(n, 0);
    return 0;
}

DWORD CALLBACK COleRichEditCtrl::readStringACallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    return readStringCallback(cookie, buffer, bytes, done);
}

DWORD CALLBACK COleRichEditCtrl::writeCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    *done = 0;
    try {
        // The byte count is reported only after the write succeeded; on an exception `done` stays
        // 0 and the nonzero return stops the control from sending more.
        reinterpret_cast<CFile*>(cookie)->Write(buffer, static_cast<UINT>(bytes));
    } catch (CFileException* e) {
        e->Delete();
        return 1;
    }
    *done = bytes;
    return 0;
}

DWORD CALLBACK COleRichEditCtrl::writeStringCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    // The block is appended with its length, as the control's buffer carries no terminator.
    CString* text = reinterpret_cast<CString*>(cookie);
    *text += CString(reinterpret_cast<LPCSTR>(buffer), bytes);
    *done = bytes;
    return 0;
}

// Stores nothing: it claims each block as written and adds its length to the counter behind the
// cookie.
DWORD CALLBACK COleRichEditCtrl::getStringSizeCallback(DWORD_PTR cookie, LPBYTE, LONG bytes, LONG* done) {
    *reinterpret_cast<uint64_t*>(cookie) += static_cast<uint64_t>(bytes);
    *done = bytes;
    return 0;
}

// ---- notifications and commands ------------------------------------------------------------

void COleRichEditCtrl::OnEnRequestresize(NMHDR* nmhdr, LRESULT* result) {
    const REQRESIZE* request = reinterpret_cast<const REQRESIZE*>(nmhdr);
    RECT formatting{};
    SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&formatting));
    MoveWindow(formatting.left, formatting.top, request->rc.right - request->rc.left,
               request->rc.bottom - request->rc.top);
    if (result) *result = 0;
}

// Acts on the left button going down on a link. The link's range is selected first, since the text
// is read back from the selection later. A link recorded by InsertLink shows its file in the file
// manager; for others the visible text has to be a web address.
void COleRichEditCtrl::OnEnLink(NMHDR* nmhdr, LRESULT* result) {
    if (result) *result = 0;
    const ENLINK* link = reinterpret_cast<const ENLINK*>(nmhdr);
    if (link->msg != WM_LBUTTONDOWN) return;
    CHARRANGE range = link->chrg;
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    if (const LINK_INFO* info = FindLink(range.cpMin)) {
        const std::string select = std::string("/select,") + info->path;
        platform::afx::ShellOpenForUser(m_hWnd, "explorer.exe", select.c_str());
        SendMessage(EM_HIDESELECTION, TRUE, 0);
        return;
    }
    // The text of the selection the control made of the range (a range such as (0, -1) selects
    // more than its numbers say).
    const CString selected = GetSelText();
    // Link text may come from a peer: only a web address is opened, as an argument.
    const std::string address =
        WebAddress(std::string(static_cast<LPCSTR>(selected), static_cast<size_t>(selected.GetLength())));
    if (!address.empty()) platform::afx::ShellOpenForUser(m_hWnd, address.c_str());
}

void COleRichEditCtrl::OnEnSetfocus() {
    // Posted, so the parent hears of it after the focus change is over; lParam tells it which
    // control has the focus.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_OLE_SETFOCUS, 0, reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

LRESULT COleRichEditCtrl::OnOleLBtnDownMsg(WPARAM wParam, LPARAM lParam) {
    // The parent receives both parameters unchanged, but only after this handler has returned, so
    // anything they refer to has to last until then.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_OLE_LBUTTONDOWN, wParam, lParam);
    return 0;
}

LRESULT COleRichEditCtrl::OnOleLBtnDbClickMsg(WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_OLE_LBUTTONDBCLICK, wParam, lParam);
    return 0;
}

LRESULT COleRichEditCtrl::OnOleRBtnDownMsg(WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_OLE_RBUTTONDOWN, wParam, lParam);
    return 0;
}

void COleRichEditCtrl::OnUndo() { SendMessage(EM_UNDO); }
void COleRichEditCtrl::OnCut() { SendMessage(WM_CUT); }
void COleRichEditCtrl::OnCopy() { SendMessage(WM_COPY); }
void COleRichEditCtrl::OnPaste() { SendMessage(WM_PASTE); }
// WM_CLEAR deletes the selection only, which is why the menu greys this command when nothing is
// selected.
void COleRichEditCtrl::OnClear() { SendMessage(WM_CLEAR); }
void COleRichEditCtrl::OnSelectall() {
    // The range 0 to -1 stands for the whole content.
    CHARRANGE all{0, -1};
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
}

// Shows the font dialog filled from the selection's format, or from the default format when
// nothing is selected, and applies the choice. Sizes change units on the way: a yHeight of 240
// twips (12 points) goes in as 240 / 15 = 16 pixels, and the dialog's 120 tenths of a point come
// back as 120 * 2 = 240 twips.
void COleRichEditCtrl::OnSelectFont() {
    CHARFORMAT2 format{};
    format.cbSize = sizeof(format);
    const bool selection = SendMessage(EM_SELECTIONTYPE) != SEL_EMPTY;
    SendMessage(EM_GETCHARFORMAT, selection ? SCF_SELECTION : SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));

    LOGFONTA font{};
    font.lfHeight = format.yHeight / 15;
    font.lfCharSet = format.bCharSet;
    font.lfPitchAndFamily = format.bPitchAndFamily;
    font.lfWeight = (format.dwEffects & CFE_BOLD) ? 700 : 400;
    font.lfItalic = (format.dwEffects & CFE_ITALIC) ? 1 : 0;
    font.lfUnderline = (format.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    font.lfStrikeOut = (format.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
    std::memcpy(font.lfFaceName, format.szFaceName, std::min(sizeof font.lfFaceName, sizeof format.szFaceName));
    // The face name is copied as a block, so the last byte is set to end a name that fills the
    // field.
    font.lfFaceName[sizeof font.lfFaceName - 1] = '\0';

    CFontDialog dialog(&font, CF_EFFECTS | CF_SCREENFONTS, nullptr, this);
    dialog.m_cf.rgbColors = format.crTextColor;
    if (dialog.DoModal() != IDOK) return;

    CHARFORMAT2 chosen{};
    chosen.cbSize = sizeof(chosen);
    // Only attributes named in the mask change. As dwEffects starts at 0, a style the user left
    // unticked is switched off, not kept.
    chosen.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_CHARSET;
    LOGFONTA picked{};
    dialog.GetCurrentFont(&picked);
    if (dialog.IsBold()) chosen.dwEffects |= CFE_BOLD;
    if (dialog.IsItalic()) chosen.dwEffects |= CFE_ITALIC;
    if (dialog.IsUnderline()) chosen.dwEffects |= CFE_UNDERLINE;
    if (dialog.IsStrikeOut()) chosen.dwEffects |= CFE_STRIKEOUT;
    chosen.crTextColor = dialog.GetColor();
    // Tenths of a point to twips.
    chosen.yHeight = dialog.GetSize() > 0 ? dialog.GetSize() * 2 : format.yHeight;
    chosen.bCharSet = picked.lfCharSet;
    chosen.bPitchAndFamily = picked.lfPitchAndFamily;
    std::memcpy(chosen.szFaceName, picked.lfFaceName, std::min(sizeof chosen.szFaceName, sizeof picked.lfFaceName));
    chosen.szFaceName[sizeof chosen.szFaceName - 1] = '\0';
    // With nothing selected the format goes to the word around the caret, not to the default
    // format that was read above.
    SendMessage(EM_SETCHARFORMAT, selection ? SCF_SELECTION : (SCF_SELECTION | SCF_WORD),
                reinterpret_cast<LPARAM>(&chosen));
}

void COleRichEditCtrl::OnInsertGraph() {
    CHARRANGE selection{};
    // The selection is remembered before the dialog opens and set again after it, because
    // InsertGraph puts the picture wherever the selection is at that moment.
    SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||", this);
    if (dialog.DoModal() != IDOK) return;
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    // A menu command runs under the window procedure: the OLE exception ends here.
    try {
        InsertGraph(dialog.GetPathName());
    } catch (const COleException&) {
    }
}

// Fills `menu` with the commands, greyed by the control's state at this moment, so it is built
// anew for each showing. Whoever passes the menu destroys it. Copy, select all and the font stay
// available in a read-only control, copy only while something is selected.
void COleRichEditCtrl::BuildContextMenu(CMenu& menu, bool english) {
    menu.CreatePopupMenu();
    // Read-only may show in the window style or in the control's options, so either one counts.
    const bool readOnly = (GetStyle() & ES_READONLY) != 0 || (SendMessage(EM_GETOPTIONS) & ECO_READONLY) != 0;
    CHARRANGE selection{};
    SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const bool empty = selection.cpMin == selection.cpMax;
    const bool canUndo = SendMessage(EM_CANUNDO) != 0;
    // A format of 0 asks whether anything on the clipboard can be pasted.
    const bool canPaste = SendMessage(EM_CANPASTE, 0, 0) != 0;
    auto item = [&](UINT id, const char* chinese, const char* englishText, bool grey) {
        menu.AppendMenu(MF_STRING | (grey ? MF_GRAYED : MF_ENABLED), id, english ? englishText : chinese);
    };
    item(ID_RICH_UNDO, "撤销(&U)", "&Undo", readOnly || !canUndo);
    menu.AppendMenu(MF_SEPARATOR);
    item(ID_RICH_CUT, "剪切(&C)", "&Cut", readOnly || empty);
    item(ID_RICH_COPY, "复制(&O)", "C&opy", empty);
    item(ID_RICH_PASTE, "粘贴(&P)", "&Paste", readOnly || !canPaste);
    item(ID_RICH_CLEAR, "清空(&L)", "C&lear", readOnly || empty);
    menu.AppendMenu(MF_SEPARATOR);
    item(ID_RICH_INSERTGRAPH, "插入图片(&I)", "&Insert Picture", readOnly);
    menu.AppendMenu(MF_SEPARATOR);
    item(ID_RICH_SELECTALL, "全选(&A)", "Select &All", false);
    menu.AppendMenu(MF_SEPARATOR);
    item(ID_RICH_SETFONT, "设置字体(&F)", "Select &Font", false);
}

// Takes the focus, then shows the menu at the mouse pointer, in screen coordinates as
// TrackPopupMenu expects. This window owns the menu, so the chosen command arrives here as
// WM_COMMAND.
void COleRichEditCtrl::ShowContextMenu(bool english) {
    SetFocus();
    CMenu menu;
    BuildContextMenu(menu, english);
    POINT at{};
    ::GetCursorPos(&at);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

// The base class is not called, so the control's own handling of the right button does not run.
void COleRichEditCtrl::OnRButtonDown(UINT, CPoint) { ShowContextMenu(false); }

LRESULT COleRichEditCtrl::OnOleShowMenu(WPARAM, LPARAM) {
    ShowContextMenu(true);
    return 0;
}

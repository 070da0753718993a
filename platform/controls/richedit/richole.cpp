/*
 * Implements a small in-memory version of the OLE pieces a rich edit control needs: byte arrays,
 * storages, data objects and static bitmap pictures. Free functions such as StgCreateDocfile and
 * OleCreateStaticFromData build the private COM classes and hand out interface pointers, clearing
 * the output pointer before any other work. Clipboard data enters through COleDataSource, is
 * stored in a cache keyed by format, and leaves as copies through GetData. OleCreateStaticFromData
 * pulls a bitmap out of a data object and wraps a private copy in a picture. Ownership of handles
 * is the shared concern, with ReleaseStgMedium, CopyBitmap and CopyMedium deciding who frees what.
 */
#include "platform/controls/richedit/richole.h"

#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

using platform::com::ComPtr;

namespace {

// Only the first two fields vary between these identifiers; the tail is common. For example,
// MakeOleGuid(0x0000010E, 0) gives 0000010E-0000-0000-C000-000000000046.
constexpr GUID MakeOleGuid(uint32_t d1, uint16_t d2) {
    return GUID{d1, d2, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

}  // namespace

// Because MakeOleGuid is constexpr with constant arguments, these are initialized at compile time
// and can be used from other static initializers.
const IID IID_ILockBytes = MakeOleGuid(0x0000000A, 0);
const IID IID_IStorage = MakeOleGuid(0x0000000B, 0);
const IID IID_IDataObject = MakeOleGuid(0x0000010E, 0);
const IID IID_IViewObject = MakeOleGuid(0x0000010D, 0);
const IID IID_IOleWindow = MakeOleGuid(0x00000114, 0);
const IID IID_IOleClientSite = MakeOleGuid(0x00000118, 0);
const IID IID_IOleObject = MakeOleGuid(0x00000112, 0);
const IID IID_IRichEditOle = MakeOleGuid(0x00020D00, 0);
const IID IID_IRichEditOleCallback = MakeOleGuid(0x00020D03, 0);
const CLSID CLSID_StaticDib = MakeOleGuid(0x00000316, 0);

const IID& ILockBytes::Iid() { return IID_ILockBytes; }
const IID& IStorage::Iid() { return IID_IStorage; }
const IID& IDataObject::Iid() { return IID_IDataObject; }
const IID& IViewObject::Iid() { return IID_IViewObject; }
const IID& IOleWindow::Iid() { return IID_IOleWindow; }
const IID& IOleClientSite::Iid() { return IID_IOleClientSite; }
const IID& IOleObject::Iid() { return IID_IOleObject; }
const IID& IRichEditOle::Iid() { return IID_IRichEditOle; }
const IID& IRichEditOleCallback::Iid() { return IID_IRichEditOleCallback; }

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    // When pUnkForRelease is set, that object owns the payload, so releasing it replaces freeing
    // the handle. Doing both could free the same handle twice.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
            case TYMED_GDI:
                if (medium->hBitmap) DeleteObject(medium->hBitmap);
                break;
            case TYMED_HGLOBAL:
                if (medium->hGlobal) GlobalFree(medium->hGlobal);
                break;
            case TYMED_ISTREAM:
                if (medium->pstm) medium->pstm->Release();
                break;
            case TYMED_ISTORAGE:
                if (medium->pstg) medium->pstg->Release();
                break;
            case TYMED_FILE:
                SysFreeString(medium->lpszFileName);
                break;
            default:
                break;
        }
    }
    // Resetting the fields makes a repeated call harmless: with TYMED_NULL and no pUnkForRelease,
    // the switch falls to its default and frees nothing.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

namespace platform::controls {

// Makes an independent bitmap by copying the raw bits, so either one can be deleted without
// affecting the other. Returns null for a null handle, for a handle that GetObject does not
// describe as a BITMAP, and for empty dimensions. The caller owns the result.
HBITMAP CopyBitmap(HBITMAP source) {
    BITMAP bm{};
    if (!source || GetObjectA(source, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    // The buffer uses the row stride, not the pixel width, because rows are padded. A 5-pixel row
    // at 24 bits holds 15 bytes but takes 16 when word-aligned, so 4 rows need 64 bytes.
    std::vector<BYTE> bits(static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
    if (GetBitmapBits(source, static_cast<LONG>(bits.size()), bits.data()) <= 0) return nullptr;
    return CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, bits.data());
}

namespace {

HGLOBAL CopyGlobal(HGLOBAL source) {
    // A size of 0 covers both an empty block and an invalid handle, so an empty block counts as a
    // failed copy.
    SIZE_T n = GlobalSize(source);
    if (n == 0) return nullptr;
    const void* from = GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = platform::GlobalAllocBytes(from, n);
    GlobalUnlock(source);
    return copy;
}

// A copy of a medium the caller owns; false when it cannot be copied.
bool CopyMedium(const STGMEDIUM& from, STGMEDIUM* to) {
    *to = STGMEDIUM{};
    // The struct was just zeroed, so pUnkForRelease stays null and the copy is always released by
    // its own handle, whatever owned the source.
    to->tymed = from.tymed;
    switch (from.tymed) {
        case TYMED_GDI:
            to->hBitmap = CopyBitmap(from.hBitmap);
            return to->hBitmap != nullptr;
        case TYMED_HGLOBAL:
            to->hGlobal = CopyGlobal(from.hGlobal);
            return to->hGlobal != nullptr;
        case TYMED_ISTREAM:
            // Streams and storages are shared by reference, not duplicated. Both holders see the
            // same contents and, for a stream, the same seek position.
            to->pstm = from.pstm;
            if (to->pstm) to->pstm->AddRef();
            return to->pstm != nullptr;
        case TYMED_ISTORAGE:
            to->pstg = from.pstg;
            if (to->pstg) to->pstg->AddRef();
            return to->pstg != nullptr;
        default:
            // Files and other kinds are not copied. The type goes back to TYMED_NULL so that
            // releasing the failed result does nothing.
            to->tymed = TYMED_NULL;
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
class LockBytes final : public platform::com::ComObject<ILockBytes> {
public:
    // Wraps a global memory block as a byte array. The block is freed on destruction only if
    // deleteOnRelease was given; otherwise it stays with whoever supplied it.
    LockBytes(HGLOBAL global, bool deleteOnRelease) : global_(global), owns_(deleteOnRelease) {}
    ~LockBytes() override {
        if (owns_ && global_) GlobalFree(global_);
    }

    HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG bytes, ULONG* read) override {
        SIZE_T size = GlobalSize(global_);
        ULONG n = 0;
        // A read past the end is shortened, not refused. With 100 bytes stored, asking for 20 at
        // offset 90 gives 10, and at offset 100 gives 0, still with S_OK. Comparing first keeps
        // the unsigned subtraction from wrapping.
        if (offset.QuadPart < size) n = static_cast<ULONG>(std::min<ULONGLONG>(bytes, size - offset.QuadPart));
        if (n) {
            auto* p = static_cast<const BYTE*>(GlobalLock(global_));
            std::memcpy(buffer, p + offset.QuadPart, n);
            GlobalUnlock(global_);
        }
        if (read) *read = n;
        return S_OK;
    }
    HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG bytes, ULONG* written) override {
        ULONGLONG end = offset.QuadPart + bytes;
        // The block grows before anything is copied, so a failed resize leaves the contents
        // untouched. Writing 10 bytes at offset 95 of a 100-byte block first resizes it to 105.
        if (end > GlobalSize(global_)) {
            ULARGE_INTEGER s;
            s.QuadPart = end;
            if (FAILED(SetSize(s))) return STG_E_MEDIUMFULL;
        }
        if (bytes) {
            auto* p = static_cast<BYTE*>(GlobalLock(global_));
            std::memcpy(p + offset.QuadPart, buffer, bytes);
            // The lock is held only for the copy, which leaves the block free to move on the next
            // resize.
            GlobalUnlock(global_);
        }
        if (written) *written = bytes;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        HGLOBAL grown = GlobalReAlloc(global_, static_cast<SIZE_T>(size.QuadPart), GMEM_MOVEABLE);
        // On failure the old block remains valid and global_ still refers to it, so the member is
        // replaced only after success.
        if (!grown) return STG_E_MEDIUMFULL;
        global_ = grown;
        return S_OK;
    }

private:
    HGLOBAL global_;
    bool owns_;
};

// ---------------------------------------------------------------------------------------------
class Storage final : public platform::com::ComObject<IStorage> {
public:
    explicit Storage(ComPtr<ILockBytes> bytes = nullptr) : bytes_(std::move(bytes)) {}

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        auto it = elements_.find(name);
        // An existing name is refused unless STGM_CREATE is set, in which case the new stream
        // replaces whatever was there, even a nested storage.
        if (it != elements_.end() && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        ComPtr<IStream> s;
        // A null handle with TRUE makes the stream allocate its own memory and free it on its last
        // release.
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, s.Put());
        if (FAILED(hr)) return hr;
        // The map keeps one reference and Detach passes another to the caller, so the stream
        // outlives whichever side lets go first.
        elements_[name] = s;
        *stream = s.Detach();
        return S_OK;
    }
    HRESULT OpenStream(const OLECHAR* name, void*, DWORD, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        auto it = elements_.find(name);
        // Streams and storages share one namespace, so a name that belongs to a storage is
        // reported as not found here; OpenStorage does the same for streams.
        if (it == elements_.end() || !std::holds_alternative<ComPtr<IStream>>(it->second)) return STG_E_FILENOTFOUND;
        auto& s = std::get<ComPtr<IStream>>(it->second);
        LARGE_INTEGER zero{};
        // Each open hands out the same stream object, so it is rewound first. Without this, a
        // reader opening a stream after 100 bytes were written would start at byte 100. The rewind
        // also moves the position for anyone still holding the stream.
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        *stream = ComPtr<IStream>(s).Detach();
        return S_OK;
    }
    HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** storage) override {
        if (!storage) return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        if (elements_.count(name) && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        // The child is a separate Storage with its own element map, so names need to be unique
        // only within one level.
        ComPtr<IStorage> child(new Storage());
        elements_[name] = child;
        *storage = child.Detach();
        return S_OK;
    }
    HRESULT OpenStorage(const OLECHAR* name, IStorage*, DWORD, void*, DWORD, IStorage** storage) override {
        if (!storage) return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        auto it = elements_.find(name);
        if (it == elements_.end() || !std::holds_alternative<ComPtr<IStorage>>(it->second)) return STG_E_FILENOTFOUND;
        *storage = ComPtr<IStorage>(std::get<ComPtr<IStorage>>(it->second)).Detach();
        return S_OK;
    }
    HRESULT DestroyElement(const OLECHAR* name) override {
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        // Erasing drops only the map's reference; a caller that still holds the element can go on
        // using it.
        return elements_.erase(name) ? S_OK : STG_E_FILENOTFOUND;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }

private:
    static bool ValidName(const OLECHAR* name) { return name && name[0] != 0; }
    ComPtr<ILockBytes> bytes_;
    // Both element kinds live in one map, which is what stops a stream and a storage from having
    // the same name.
    std::map<std::u16string, std::variant<ComPtr<IStream>, ComPtr<IStorage>>> elements_;
};

// ---------------------------------------------------------------------------------------------
class CachedDataObject final : public platform::com::ComObject<IDataObject> {
public:
    // STGMEDIUM is a plain struct that frees nothing by itself, so the cached handles must be
    // released explicitly before the map goes away.
    ~CachedDataObject() override { Empty(); }

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        *medium = STGMEDIUM{};
        HRESULT hr = QueryGetData(format);
        if (FAILED(hr)) return hr;
        // QueryGetData has already found the format, so the index operator does not insert an
        // entry here. The caller gets its own medium to release, while the cache keeps the
        // original.
        return CopyMedium(cache_[format->cfFormat], medium) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        auto it = cache_.find(format->cfFormat);
        if (it == cache_.end()) return DV_E_FORMATETC;
        // A zero aspect or tymed in the request means no preference, so it skips the check.
        if (format->dwAspect && !(format->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
        // tymed is a set of flags, and one shared bit is enough. A request for TYMED_HGLOBAL |
        // TYMED_ISTREAM (1 | 4 = 5) matches an entry held as TYMED_HGLOBAL, since 5 & 1 is
        // nonzero.
        if (format->tymed && !(format->tymed & it->second.tymed)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
        if (!format || !medium) return E_POINTER;
        STGMEDIUM kept{};
        // With release set, ownership moves into the cache and the caller's struct is cleared, so
        // the handle has one owner. Otherwise a copy is stored, and a failed copy leaves the
        // existing entry in place.
        if (release) {
            kept = *medium;
            *medium = STGMEDIUM{};
        } else if (!CopyMedium(*medium, &kept)) {
            return E_OUTOFMEMORY;
        }
        Put(format->cfFormat, kept);
        return S_OK;
    }

    // Takes ownership of the medium without copying it. There is one entry per format, so any
    // previous medium is released before being overwritten.
    void Put(CLIPFORMAT format, const STGMEDIUM& medium) {
        auto it = cache_.find(format);
        if (it != cache_.end()) ReleaseStgMedium(&it->second);
        cache_[format] = medium;
    }
    void Empty() {
        for (auto& [format, medium] : cache_) ReleaseStgMedium(&medium);
        cache_.clear();
    }

private:
    std::map<CLIPFORMAT, STGMEDIUM> cache_;
};

// ---------------------------------------------------------------------------------------------
// The static picture: a bitmap copy that draws itself and hands out copies.
class StaticPicture final : public platform::com::ComObjectOf<IOleObject, IViewObject, IDataObject> {
public:
    // Takes ownership of the bitmap and deletes it on destruction. The pixel size stays fixed as
    // the drawing source, while the HIMETRIC extent is only a starting value that SetExtent can
    // replace.
    explicit StaticPicture(HBITMAP bitmap) : bitmap_(bitmap) {
        BITMAP bm{};
        GetObjectA(bitmap_, sizeof bm, &bm);
        size_ = {bm.bmWidth, bm.bmHeight};
        extent_ = {HimetricFromPixels(size_.cx), HimetricFromPixels(size_.cy)};
    }
    ~StaticPicture() override {
        if (bitmap_) DeleteObject(bitmap_);
    }
    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override {
        // The picture holds a reference to its site until another site, or null, is set or the
        // picture is destroyed.
        site_ = ComPtr<IOleClientSite>(site);
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = ComPtr<IOleClientSite>(site_).Detach();
        return S_OK;
    }
    HRESULT Close(DWORD) override { return S_OK; }
    // A static picture has no server to activate, so every verb is refused.
    HRESULT DoVerb(LONG, MSG*, IOleClientSite*, LONG, HWND, LPCRECT) override { return OLE_E_STATIC; }
    HRESULT GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_StaticDib;
        return S_OK;
    }
    HRESULT SetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        extent_ = *size;
        return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        *size = extent_;
        return S_OK;
    }

    // IViewObject
    HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL, BOOL (*)(ULONG_PTR),
                 ULONG_PTR) override {
        // The whole bitmap is stretched to fill the bounds, ignoring the extent. Bounds from 10 to
        // 110 give a width of 100 whatever size_.cx is.
        if (!dc || !bounds) return E_INVALIDARG;
        HDC mem = CreateCompatibleDC(dc);
        if (!mem) return E_FAIL;
        HGDIOBJ old = SelectObject(mem, bitmap_);
        int oldMode = SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top, mem, 0,
                   0, size_.cx, size_.cy, SRCCOPY);
        // The device context belongs to the caller, so its stretch mode is put back.
        SetStretchBltMode(dc, oldMode);
        // The bitmap must be deselected before the memory context is deleted, since GDI will not
        // delete a bitmap that is still selected in one.
        SelectObject(mem, old);
        DeleteDC(mem);
        return S_OK;
    }

    // IDataObject
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        *medium = STGMEDIUM{};
        HRESULT hr = QueryGetData(format);
        if (FAILED(hr)) return hr;
        medium->tymed = TYMED_GDI;
        // Each request gets a fresh copy, because the receiver will delete the bitmap it is given
        // while the picture still needs its own.
        medium->hBitmap = CopyBitmap(bitmap_);
        return medium->hBitmap ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        if (format->cfFormat != CF_BITMAP) return DV_E_FORMATETC;
        if (format->tymed && !(format->tymed & TYMED_GDI)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }

private:
    HBITMAP bitmap_;
    SIZE size_{};
    SIZEL extent_{};
    ComPtr<IOleClientSite> site_;
};

}  // namespace

ComPtr<IDataObject> MakeCachedDataObject() { return ComPtr<IDataObject>(new CachedDataObject()); }

}  // namespace platform::controls

using platform::controls::CachedDataObject;

HRESULT StgCreateDocfile(const OLECHAR* name, DWORD, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    // Only unnamed storages are supported, because elements are kept in memory and no file is
    // created.
    if (name) return STG_E_INVALIDFUNCTION;
    *storage = ComPtr<IStorage>(new platform::controls::Storage()).Detach();
    return S_OK;
}

HRESULT CreateILockBytesOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, ILockBytes** bytes) {
    if (!bytes) return E_POINTER;
    *bytes = nullptr;
    if (!global) {
        // Without a supplied block, the byte array starts at zero length and WriteAt grows it as
        // needed.
        global = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!global) return E_OUTOFMEMORY;
    }
    *bytes = ComPtr<ILockBytes>(new platform::controls::LockBytes(global, deleteOnRelease != FALSE)).Detach();
    return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!bytes) return E_INVALIDARG;
    *storage = ComPtr<IStorage>(new platform::controls::Storage(ComPtr<ILockBytes>(bytes))).Detach();
    return S_OK;
}

HRESULT OleCreateStaticFromData(IDataObject* source, REFIID riid, DWORD, FORMATETC* format, IOleClientSite* site,
                                IStorage*, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!source) return E_INVALIDARG;
    // The default request when the caller passes no format. A caller's format replaces it
    // entirely, including aspect and medium, but must name CF_BITMAP.
    FORMATETC want{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    if (format) {
        if (format->cfFormat != CF_BITMAP) return DV_E_FORMATETC;
        want = *format;
    }
    STGMEDIUM medium{};
    HRESULT hr = source->GetData(&want, &medium);
    if (FAILED(hr)) return hr;
    // The copy must be made before the medium is released, since the release may delete the source
    // bitmap. It gives the picture a bitmap it fully owns, even if the source object owned the
    // original through pUnkForRelease.
    HBITMAP copy = medium.tymed == TYMED_GDI ? platform::controls::CopyBitmap(medium.hBitmap) : nullptr;
    ReleaseStgMedium(&medium);
    if (!copy) return DV_E_TYMED;
    ComPtr<IOleObject> picture(new platform::controls::StaticPicture(copy));
    if (site) picture->SetClientSite(site);
    // The caller's reference comes from QueryInterface. If riid is not supported, the local
    // pointer is the last one, and the picture and its bitmap are destroyed on return.
    return picture->QueryInterface(riid, object);
}

HRESULT OleSetContainedObject(IUnknown*, BOOL) { return S_OK; }

// Throws by value, unlike MFC, which throws a pointer, so handlers must catch the object or a
// reference to it.
void AfxThrowOleException(SCODE sc) { throw COleException(sc); }

// ---------------------------------------------------------------------------------------------
COleDataSource::COleDataSource() : data_(platform::controls::MakeCachedDataObject()) {}
COleDataSource::~COleDataSource() = default;

// The data source takes over the global block, so the caller must not free it afterwards. The
// FORMATETC is ignored and the entry is keyed by format alone.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL global, LPFORMATETC) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = global;
    static_cast<CachedDataObject*>(data_.Get())->Put(format, medium);
}

void COleDataSource::CacheData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC) {
    if (!medium) return;
    // The handle moves into the cache as is. Clearing the caller's struct afterwards means a later
    // ReleaseStgMedium on it does not free the cached data.
    static_cast<CachedDataObject*>(data_.Get())->Put(format, *medium);
    *medium = STGMEDIUM{};
}

void COleDataSource::Empty() { static_cast<CachedDataObject*>(data_.Get())->Empty(); }

// Returns a borrowed pointer with no added reference, so a caller that keeps it beyond the life of
// this data source must AddRef it.
IDataObject* COleDataSource::GetDataObject() { return data_.Get(); }

IUnknown* COleDataSource::GetInterface(const IID* iid) {
    // Only IUnknown and IDataObject are answered; anything else, including a null iid, gives null.
    // As with GetDataObject, no reference is added.
    if (!iid || (*iid != IID_IUnknown && *iid != IID_IDataObject)) return nullptr;
    return data_.Get();
}

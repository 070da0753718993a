// The OLE pieces the rich edit and its callers use: data objects with FORMATETC/STGMEDIUM,
// view objects, OLE objects and client sites, in-memory storages and lock bytes, the static
// picture object made from CF_BITMAP data, the rich edit's object interfaces
// (IRichEditOle, IRichEditOleCallback, REOBJECT), the framework's data source and OLE exception.
//
// Everything lives in-process and in memory: a storage holds its streams and sub-storages
// itself (nothing is written in a compound-file format), lock bytes are a growable byte block.
// Reduced interfaces keep only the members this suite calls; a member kept for shape that has
// no meaning here answers E_NOTIMPL.
#pragma once

#include <exception>
#include <map>
#include <memory>

#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/base/globalmem.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

typedef WORD CLIPFORMAT;
typedef SIZE SIZEL;
typedef SIZEL* LPSIZEL;
typedef RECT RECTL;
typedef RECTL* LPRECTL;
typedef const RECTL* LPCRECTL;
typedef CLSID* LPCLSID;
struct DVTARGETDEVICE;  // printer targets are not used; always null
struct _charrange;      // richedit.h
typedef struct _charrange CHARRANGE;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct OLEINPLACEFRAMEINFO;

// ---------------------------------------------------------------------------------------------
// Formats and media.
enum tagDVASPECT { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum tagTYMED {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

struct IStorage;
typedef struct tagSTGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        IStream* pstm;
        IStorage* pstg;
        LPOLESTR lpszFileName;
    };
    IUnknown* pUnkForRelease;  // when set, released instead of freeing the handle
} STGMEDIUM, *LPSTGMEDIUM;

// Frees what the medium holds (bitmap, global block, stream, storage) or releases
// pUnkForRelease, and leaves it TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define OLE_E_BLANK ((HRESULT)0x80040007L)
#define OLE_E_NOTRUNNING ((HRESULT)0x80040005L)
#define OLE_E_STATIC ((HRESULT)0x8004000BL)

// ---------------------------------------------------------------------------------------------
// Storage modes (only the combinations the suite passes matter; they are accepted, not enforced).
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGC_DEFAULT 0

// A byte array a storage may sit on.
struct ILockBytes : IUnknown {
    static const IID& Iid();
    virtual HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG bytes, ULONG* read) = 0;
    virtual HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG bytes, ULONG* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;

protected:
    ~ILockBytes() = default;
};
typedef ILockBytes* LPLOCKBYTES;

// A tree of named streams and sub-storages. Names are compared exactly. Creating an element
// that exists fails with STG_E_FILEALREADYEXISTS unless STGM_CREATE is given (then it is
// replaced). Commit and Revert succeed and change nothing (the tree is always current).
struct IStorage : IUnknown {
    static const IID& Iid();
    virtual HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** stream) = 0;
    virtual HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** storage) = 0;
    virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, void* exclude,
                                DWORD reserved, IStorage** storage) = 0;
    virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;

protected:
    ~IStorage() = default;
};
typedef IStorage* LPSTORAGE;

// name null: a temporary storage in memory (the only kind here; a name gives
// STG_E_INVALIDFUNCTION, the suite never asks for a named compound file).
HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD reserved, IStorage** storage);
// Lock bytes over a global memory block (null: a new one); with deleteOnRelease the block is
// freed with them.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, ILockBytes** bytes);
// A storage kept in memory, holding a reference to the lock bytes it was made on.
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved, IStorage** storage);

// ---------------------------------------------------------------------------------------------
// Data, view, OLE objects, client sites.
struct IDataObject : IUnknown {
    static const IID& Iid();
    // The caller owns the medium and frees it with ReleaseStgMedium.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;  // E_NOTIMPL here
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    // release TRUE: the object takes the medium; FALSE: it copies it.
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;

protected:
    ~IDataObject() = default;
};
typedef IDataObject* LPDATAOBJECT;

struct IViewObject : IUnknown {
    static const IID& Iid();
    // Draws the object's `aspect` into `bounds` of `dc`. The continue callback is not called.
    virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDc, HDC dc,
                         LPCRECTL bounds, LPCRECTL windowBounds, BOOL (*pfnContinue)(ULONG_PTR),
                         ULONG_PTR continueArg) = 0;

protected:
    ~IViewObject() = default;
};
typedef IViewObject* LPVIEWOBJECT;

// A window an OLE party lives in. The rich edit's client sites answer it with the control's
// window, so an embedded object (an animated picture) can find the window it must repaint.
struct IOleWindow : IUnknown {
    static const IID& Iid();
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
    ~IOleWindow() = default;
};
typedef IOleWindow* LPOLEWINDOW;

struct IOleClientSite : IUnknown {
    static const IID& Iid();
    virtual HRESULT SaveObject() = 0;
    // Asks the container to show the object: the rich edit repaints it (an animated object
    // calls this after each frame; IOleWindow on the site gives the window as well).
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};
typedef IOleClientSite* LPOLECLIENTSITE;

#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

struct IOleObject : IUnknown {
    static const IID& Iid();
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    // The rich edit calls DoVerb(OLEIVERB_PRIMARY, &msg, site, 0, control, &objectRect) with
    // `msg` the WM_LBUTTONDOWN, WM_LBUTTONDBLCLK or WM_RBUTTONDOWN that fell on the object
    // (client coordinates of the control in msg->pt); that is how an object learns of its clicks.
    virtual HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* activeSite, LONG index, HWND parent,
                           LPCRECT posRect) = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
    // Sizes in HIMETRIC (0.01 mm; 2540 a 96-dpi inch).
    virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;

protected:
    ~IOleObject() = default;
};
typedef IOleObject* LPOLEOBJECT;

#define OLERENDER_NONE 0
#define OLERENDER_DRAW 1
#define OLERENDER_FORMAT 2
#define OLERENDER_ASIS 3

// A static picture object holding a copy of `source`'s CF_BITMAP (the format asked must be
// CF_BITMAP/TYMED_GDI or null). It answers IOleObject (class CLSID_StaticDib; extent the
// bitmap's size), IViewObject (draws the picture stretched to the bounds) and IDataObject
// (CF_BITMAP, a fresh copy each time). `riid` is the interface returned in `object`.
HRESULT OleCreateStaticFromData(IDataObject* source, REFIID riid, DWORD renderOption, FORMATETC* format,
                                IOleClientSite* site, IStorage* storage, void** object);
// Nothing to do in-process; S_OK.
HRESULT OleSetContainedObject(IUnknown* object, BOOL contained);

// HIMETRIC <-> pixels at 96 dpi.
inline LONG HimetricFromPixels(LONG px) { return static_cast<LONG>((static_cast<long long>(px) * 2540 + 48) / 96); }
inline LONG PixelsFromHimetric(LONG hm) { return static_cast<LONG>((static_cast<long long>(hm) * 96 + 1270) / 2540); }

// ---------------------------------------------------------------------------------------------
// The rich edit's object interfaces.
typedef struct _reobject {
    DWORD cbStruct;            // sizeof(REOBJECT)
    LONG cp;                   // character position; REO_CP_SELECTION on insertion
    CLSID clsid;
    IOleObject* poleobj;
    IStorage* pstg;
    IOleClientSite* polesite;
    SIZEL sizel;               // HIMETRIC; {0, 0}: the object's natural extent
    DWORD dvaspect;
    DWORD dwFlags;             // REO_*
    DWORD dwUser;
} REOBJECT;

#define REO_CP_SELECTION ((LONG)-1L)
#define REO_IOB_SELECTION ((LONG)-1L)
#define REO_IOB_USE_CP ((LONG)-2L)

#define REO_GETOBJ_NO_INTERFACES 0x00000000L
#define REO_GETOBJ_POLEOBJ 0x00000001L
#define REO_GETOBJ_PSTG 0x00000002L
#define REO_GETOBJ_POLESITE 0x00000004L
#define REO_GETOBJ_ALL_INTERFACES 0x00000007L

#define REO_NULL 0x00000000L
#define REO_READWRITEMASK 0x0000003FL
#define REO_DONTNEEDPALETTE 0x00000020L
#define REO_BLANK 0x00000010L
#define REO_DYNAMICSIZE 0x00000008L
#define REO_INVERTEDSELECT 0x00000004L
#define REO_BELOWBASELINE 0x00000002L
#define REO_RESIZABLE 0x00000001L
#define REO_LINK 0x80000000L
#define REO_STATIC 0x40000000L
#define REO_SELECTED 0x08000000L
#define REO_OPEN 0x04000000L
#define REO_INPLACEACTIVE 0x02000000L
#define REO_HILITED 0x01000000L
#define REO_LINKAVAILABLE 0x00800000L
#define REO_GETMETAFILE 0x00400000L

#define RECO_PASTE 0x00000000L
#define RECO_DROP 0x00000001L
#define RECO_COPY 0x00000002L
#define RECO_CUT 0x00000003L
#define RECO_DRAG 0x00000004L

// Given out by EM_GETOLEINTERFACE (with a reference the caller releases).
struct IRichEditOle : IUnknown {
    static const IID& Iid();
    // A new client site for an object about to be inserted (with a reference).
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual LONG GetObjectCount() = 0;
    virtual LONG GetLinkCount() = 0;  // 0: no linked objects here
    // `index` in document order, REO_IOB_SELECTION (the object selected alone) or
    // REO_IOB_USE_CP (the object at object->cp). Interfaces asked by `flags` come with a reference.
    virtual HRESULT GetObject(LONG index, REOBJECT* object, DWORD flags) = 0;
    // Inserts at object->cp (REO_CP_SELECTION: replacing the selection, the caret after it).
    virtual HRESULT InsertObject(REOBJECT* object) = 0;
    virtual HRESULT ConvertObject(LONG index, REFCLSID clsidNew, LPCSTR userType) = 0;
    virtual HRESULT ActivateAs(REFCLSID clsid, REFCLSID clsidAs) = 0;
    virtual HRESULT SetHostNames(LPCSTR app, LPCSTR doc) = 0;
    virtual HRESULT SetLinkAvailable(LONG index, BOOL available) = 0;
    virtual HRESULT SetDvaspect(LONG index, DWORD aspect) = 0;
    virtual HRESULT HandsOffStorage(LONG index) = 0;
    virtual HRESULT SaveCompleted(LONG index, IStorage* storage) = 0;
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
    virtual HRESULT GetClipboardData(CHARRANGE* range, DWORD reco, IDataObject** data) = 0;
    virtual HRESULT ImportDataObject(IDataObject* data, CLIPFORMAT format, HGLOBAL metaPict) = 0;

protected:
    ~IRichEditOle() = default;
};
typedef IRichEditOle* LPRICHEDITOLE;

// Set with EM_SETOLECALLBACK. The control asks GetNewStorage for a storage whenever it makes
// an object itself (paste, stream-in); a callback that fails (or throws) makes that object
// fail, never the control.
struct IRichEditOleCallback : IUnknown {
    static const IID& Iid();
    virtual HRESULT GetNewStorage(IStorage** storage) = 0;
    virtual HRESULT GetInPlaceContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                      OLEINPLACEFRAMEINFO* frameInfo) = 0;
    virtual HRESULT ShowContainerUI(BOOL show) = 0;
    virtual HRESULT QueryInsertObject(CLSID* clsid, IStorage* storage, LONG cp) = 0;
    virtual HRESULT DeleteObject(IOleObject* object) = 0;
    virtual HRESULT QueryAcceptData(IDataObject* data, CLIPFORMAT* format, DWORD reco, BOOL really,
                                    HGLOBAL metaPict) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
    virtual HRESULT GetClipboardData(CHARRANGE* range, DWORD reco, IDataObject** data) = 0;
    virtual HRESULT GetDragDropEffect(BOOL drag, DWORD keyState, DWORD* effect) = 0;
    virtual HRESULT GetContextMenu(WORD selectionType, IOleObject* object, CHARRANGE* range, HMENU* menu) = 0;

protected:
    ~IRichEditOleCallback() = default;
};
typedef IRichEditOleCallback* LPRICHEDITOLECALLBACK;

extern const IID IID_ILockBytes;
extern const IID IID_IStorage;
extern const IID IID_IDataObject;
extern const IID IID_IViewObject;
extern const IID IID_IOleWindow;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleObject;
extern const IID IID_IRichEditOle;
extern const IID IID_IRichEditOleCallback;
extern const CLSID CLSID_StaticDib;

// ---------------------------------------------------------------------------------------------
// The framework's pieces.

// The framework's OLE exception, thrown by value: catch (const COleException& e) and read
// e.m_sc. Callers that sit under C-style callbacks (the rich edit's OLE callback) catch it.
class COleException : public std::exception {
public:
    explicit COleException(SCODE sc) : m_sc(sc) {}
    const char* what() const noexcept override { return "OLE exception"; }
    SCODE m_sc;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);

// A data source: media cached by format, offered through an IDataObject. Deleting the data
// source drops its own reference; holders of its IDataObject keep the data alive.
class COleDataSource {
public:
    COleDataSource();
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes ownership of the global block (freed with the data).
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL global, LPFORMATETC formatEtc = nullptr);
    // Takes ownership of the medium (a CF_BITMAP medium holds an HBITMAP with TYMED_GDI).
    void CacheData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc = nullptr);
    void Empty();
    // The data object, without a reference added (as the framework's GetInterface): valid while
    // the data source lives; AddRef it to keep it longer.
    IDataObject* GetDataObject();
    IUnknown* GetInterface(const IID* iid);

private:
    platform::com::ComPtr<IDataObject> data_;
};

namespace platform::controls {

// An IDataObject over cached media, as COleDataSource and the rich edit's clipboard use it.
// GetData hands out a copy (bitmaps and global blocks are duplicated).
platform::com::ComPtr<IDataObject> MakeCachedDataObject();
// Copies a bitmap (same size and pixels); null for a bad handle.
HBITMAP CopyBitmap(HBITMAP source);

}  // namespace platform::controls

PLATFORM_PUBLIC_END

/*
 * Puts pictures into rich edit controls as embedded OLE objects that animate themselves.
 * InsertPicture loads a file, wraps its frames in an object, gives it the control's site and a
 * storage, and inserts it; from then on the control asks the object to draw, and the object's
 * timer moves it to the next frame. Each object has a generated identifier, by which it is found
 * again and which its mouse notices carry. The service holds no pointers to its objects and finds
 * them by walking the control.
 */
#include "interfaces/animator/animator.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corekit/identifiers.h"
#include "corekit/tobject.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/controls/richedit/richole.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"

using platform::com::ComPtr;

const IID& IAnimator::Iid() {
    static const IID iid = {0xDB35DD77, 0x55E2, 0x4905, {0x80, 0x75, 0xEB, 0x35, 0x1B, 0xB5, 0xCB, 0xC1}};
    return iid;
}

namespace {

const CLSID kClsidAnimObject = {0x9A1E2C40, 0x3B7D, 0x4E21, {0x9C, 0x5A, 0x61, 0x0B, 0x2F, 0x44, 0x8D, 0x17}};
constexpr int kDefaultDelayMs = 100;
constexpr int kMinDelayMs = 20;  // GIFs that ask for less are shown at this pace, as viewers do

// The identifiers that went out in the objects' notices, kept for the process's life: a
// receiver reads one after the object that sent it may be gone. One entry per pressed object.
const char* LastingName(const std::string& guid) {
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> g(lock);
    // A set's nodes do not move when others are added and nothing is erased, so the pointer stays
    // good. A second press finds the entry that is already there.
    return names.insert(guid).first->c_str();
}

// One embedded picture: its frames (one for a still picture), drawn as the rich edit asks and
// advanced by a thread timer while it sits in a container.
class AnimObject final : public platform::com::ComObjectOf<IOleObject, IViewObject, IDataObject, IAnimPictureObject>,
                         public corekit::TObject {
public:
    AnimObject(const platform::gfx::Picture& picture, std::string path, int sysflag, int sysid)
        : path_(std::move(path)), sysflag_(sysflag), sysid_(sysid) {
        char guid[128] = {};
        TGenGUID(guid, sizeof guid);
        guid_ = guid;
        for (size_t i = 0; i < picture.FrameCount(); ++i) {
            const platform::gfx::PictureFrame& f = picture.Frame(i);
            frames_.push_back(platform::gfx::CreateBitmapOnSurface(f.surface.get()));
            // A delay of 0 becomes 100, one of 10 is raised to 20, and 50 stays 50. One entry is
            // stored per frame, so frames_ and delays_ share their indexes.
            delays_.push_back(std::max(f.delayMs > 0 ? f.delayMs : kDefaultDelayMs, kMinDelayMs));
        }
        size_ = {picture.Width(), picture.Height()};
        // The size is kept twice: pixels are the source size for Draw, while HIMETRIC, hundredths
        // of a millimetre, is the unit OLE uses for the extent.
        extent_ = {HimetricFromPixels(size_.cx), HimetricFromPixels(size_.cy)};
    }
    ~AnimObject() override {
        StopTimer();
        for (HBITMAP b : frames_)
            if (b) DeleteObject(b);
    }

    const std::string& Guid() const { return guid_; }
    const std::string& Path() const { return path_; }
    int SysFlag() const { return sysflag_; }
    int SysId() const { return sysid_; }
    size_t FrameCount() const { return frames_.size(); }
    size_t CurrentFrame() const { return current_; }

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override {
        site_ = ComPtr<IOleClientSite>(site);
        if (site_ && frames_.size() > 1) StartTimer();
        else StopTimer();
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = ComPtr<IOleClientSite>(site_).Detach();
        return S_OK;
    }
    HRESULT Close(DWORD) override {
        StopTimer();
        site_ = ComPtr<IOleClientSite>();
        return S_OK;
    }
    // A press on the object, as the container hands it on, goes back to the container as the
    // object's own notice: the key state and the object's identifier. The identifier travels by
    // address in a posted message, so it is the pool's lasting copy, never this object's: the
    // press may well end with this object replaced.
    HRESULT DoVerb(LONG, MSG* msg, IOleClientSite*, LONG, HWND container, LPCRECT) override {
        if (!msg || !container) return S_OK;
        UINT notice = 0;
        switch (msg->message) {
            case WM_LBUTTONDOWN: notice = WM_OLE_LBUTTONDOWN; break;
            case WM_LBUTTONDBLCLK: notice = WM_OLE_LBUTTONDBCLICK; break;
            case WM_RBUTTONDOWN: notice = WM_OLE_RBUTTONDOWN; break;
            default: return S_OK;
        }
        PostMessageA(container, notice, msg->wParam, reinterpret_cast<LPARAM>(LastingName(guid_)));
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = kClsidAnimObject;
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
        if (!dc || !bounds) return E_INVALIDARG;
        if (frames_.empty() || !frames_[current_]) return E_FAIL;
        HDC mem = CreateCompatibleDC(dc);
        if (!mem) return E_FAIL;
        HGDIOBJ old = SelectObject(mem, frames_[current_]);
        StretchBlt(dc, bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top, mem, 0, 0,
                   size_.cx, size_.cy, SRCCOPY);
        // The frame has to leave the device context before that is deleted: a bitmap can be
        // selected into only one at a time, and the same handle is drawn again later.
        SelectObject(mem, old);
        DeleteDC(mem);
        return S_OK;
    }

    // IDataObject: the frame shown now, for copies and for the RTF writer.
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        *medium = STGMEDIUM{};
        HRESULT hr = QueryGetData(format);
        if (FAILED(hr)) return hr;
        medium->tymed = TYMED_GDI;
        // Whoever receives the medium frees its bitmap, so it gets a copy; those in frames_ stay
        // owned by this object.
        medium->hBitmap = platform::controls::CopyBitmap(frames_[current_]);
        return medium->hBitmap ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        if (format->cfFormat != CF_BITMAP || frames_.empty()) return DV_E_FORMATETC;
        // A zero tymed is taken as no preference. A request for TYMED_HGLOBAL alone fails, while
        // TYMED_HGLOBAL with TYMED_GDI passes, because one match is enough.
        if (format->tymed && !(format->tymed & TYMED_GDI)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }

    // IAnimPictureObject
    HRESULT GetFilePath(BSTR* path) override {
        if (!path) return E_POINTER;
        *path = platform::com::AllocBstrFromAnsi(path_);
        return *path ? S_OK : E_OUTOFMEMORY;
    }

    // corekit::TObject: the next frame.
    int OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) override {
        if (timerId != timer_ || frames_.size() < 2) return 0;
        current_ = (current_ + 1) % frames_.size();
        // Frames may have different delays, so the timer is set anew for the frame now current.
        // StopTimer must come first: StartTimer does nothing while timer_ is set.
        StopTimer();
        StartTimer();
        // A local reference keeps the site alive through ShowObject, even if that call leads back
        // to Close or SetClientSite and clears site_.
        ComPtr<IOleClientSite> site = site_;
        if (site) site->ShowObject();
        return 0;
    }

private:
    void StartTimer() {
        if (!timer_) timer_ = SetTTimer(static_cast<UINT>(delays_[current_]), 0, 0);
    }
    void StopTimer() {
        if (timer_) KillTTimer(timer_);
        timer_ = 0;
    }

    std::string guid_;
    std::string path_;
    int sysflag_ = 0;
    int sysid_ = 0;
    std::vector<HBITMAP> frames_;
    std::vector<int> delays_;
    size_t current_ = 0;
    SIZE size_{};
    SIZEL extent_{};
    ComPtr<IOleClientSite> site_;
    UINT timer_ = 0;
};

// The service's own object behind an embedded object, or null.
AnimObject* OwnObject(IUnknown* object) {
    if (!object) return nullptr;
    ComPtr<IAnimPictureObject> anim;
    if (FAILED(object->QueryInterface(IidOf<IAnimPictureObject>(), reinterpret_cast<void**>(anim.Put()))) || !anim)
        return nullptr;
    // The pointer carries no reference of its own, since `anim` lets go on return: it is good only
    // while the caller holds the object. Another implementation of the interface fails the cast
    // and gives null.
    return dynamic_cast<AnimObject*>(anim.Get());
}

ComPtr<IRichEditOle> OleOf(HWND richEdit) {
    IRichEditOle* ole = nullptr;
    // The control returns the interface with a reference already counted, so it is adopted and not
    // counted again. A null or dead window leaves `ole` null.
    if (richEdit && IsWindow(richEdit)) SendMessageA(richEdit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    return ComPtr<IRichEditOle>::Adopt(ole);
}

class Animator final : public platform::com::ComObject<IAnimator> {
public:
    HRESULT Attach(HWND richEdit) override {
        if (!OleOf(richEdit)) return E_INVALIDARG;
        attached_.insert(richEdit);
        return S_OK;
    }

    HRESULT InsertPicture(HWND richEdit, const char* path, LONG cp, int sysflag, int sysid) override {
        if (!path) return E_POINTER;
        ComPtr<IRichEditOle> ole = OleOf(richEdit);
        if (!ole) return E_INVALIDARG;
        platform::gfx::Picture picture;
        if (!platform::gfx::LoadPictureFile(path, picture) || picture.Empty()) return E_FAIL;

        ComPtr<ILockBytes> bytes;
        // The embedded object is given a storage that lives in memory; TRUE frees that memory with
        // the last reference to the lock bytes.
        HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
        if (FAILED(hr)) return hr;
        ComPtr<IStorage> storage;
        hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                          storage.Put());
        if (FAILED(hr)) return hr;
        ComPtr<IOleClientSite> site;
        hr = ole->GetClientSite(site.Put());
        if (FAILED(hr)) return hr;

        ComPtr<AnimObject> object(new AnimObject(picture, path, sysflag, sysid));
        // With several frames the timer starts here, before the insertion, which is why a failed
        // insertion has to call Close: it stops the timer and lets go of the site.
        object->SetClientSite(site.Get());
        REOBJECT reobject{};
        reobject.cbStruct = sizeof(REOBJECT);
        // A negative position stands for the selection, which the picture then replaces.
        reobject.cp = cp < 0 ? REO_CP_SELECTION : cp;
        reobject.clsid = kClsidAnimObject;
        reobject.poleobj = static_cast<IOleObject*>(object.Get());
        reobject.pstg = storage.Get();
        reobject.polesite = site.Get();
        reobject.dvaspect = DVASPECT_CONTENT;
        hr = ole->InsertObject(&reobject);
        if (FAILED(hr)) {
            object->Close(OLECLOSE_NOSAVE);
            return hr;
        }
        // Set only after success, so a failed insertion leaves the earlier identifier for
        // ReturnGuid. It is one value for all controls this service inserts into.
        last_ = object->Guid();
        return S_OK;
    }

    HRESULT ReturnGuid(char* buffer, int size) override {
        if (!buffer || size <= 0) return E_POINTER;
        // The terminator must fit too: 5 characters need a size of 6. Before the first insertion
        // there is nothing to return.
        if (last_.empty() || static_cast<int>(last_.size()) >= size) return E_FAIL;
        std::memcpy(buffer, last_.c_str(), last_.size() + 1);
        return S_OK;
    }

    HRESULT FindObject(HWND richEdit, const char* guid, LONG* cp) override {
        if (!guid || !cp) return E_POINTER;
        *cp = -1;
        ComPtr<IRichEditOle> ole = OleOf(richEdit);
        if (!ole) return E_INVALIDARG;
        const LONG count = ole->GetObjectCount();
        for (LONG i = 0; i < count; ++i) {
            REOBJECT reo{};
            reo.cbStruct = sizeof(REOBJECT);
            if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) continue;
            ComPtr<IOleObject> held = ComPtr<IOleObject>::Adopt(reo.poleobj);
            AnimObject* own = OwnObject(held.Get());
            if (own && own->Guid() == guid) {
                *cp = reo.cp;
                return S_OK;
            }
        }
        // S_FALSE counts as success for FAILED and SUCCEEDED, so a caller has to compare with S_OK
        // or look at cp, which is -1.
        return S_FALSE;
    }

    HRESULT GetObjectInfo(IUnknown* object, char* path, int pathSize, int* sysflag, int* sysid) override {
        AnimObject* own = OwnObject(object);
        if (!own) return E_NOINTERFACE;
        if (path && pathSize > 0) {
            // A path as long as the buffer does not fit with its terminator; the call then fails
            // before sysflag and sysid are written.
            if (static_cast<int>(own->Path().size()) >= pathSize) return E_FAIL;
            std::memcpy(path, own->Path().c_str(), own->Path().size() + 1);
        }
        if (sysflag) *sysflag = own->SysFlag();
        if (sysid) *sysid = own->SysId();
        return S_OK;
    }

private:
    std::set<HWND> attached_;
    std::string last_;
};

}  // namespace

// Each call makes a service of its own, with no last identifier yet. The AddRef gives the caller
// the one reference it has to release.
HRESULT CreateAnimator(IAnimator** out) {
    if (!out) return E_POINTER;
    *out = new Animator();
    (*out)->AddRef();
    return S_OK;
}

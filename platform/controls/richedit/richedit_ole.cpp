// IRichEditOle and the client sites. Both hold only the control's window handle and find the
// control through it on each call, so an interface kept past the control's life answers
// E_UNEXPECTED instead of touching freed memory.
#include "platform/controls/richedit/richedit_internal.h"
#include "platform/ui/paint.h"

namespace platform::controls::richedit {

namespace {

// Lets programs list and insert the objects embedded in a rich edit, and gives those objects a
// site to talk to. The interface class turns an index, the selection or a position into one cell
// and describes the object there; inserting puts an object into the text as a single cell. The
// site class serves objects that arrive without a site of their own and answers their redraw and
// layout requests. Both work on the State found through StateFor, and an insertion goes through
// Replace and then AfterChange, like edits made in the window.
class ClientSite final : public platform::com::ComObjectOf<IOleClientSite, IOleWindow> {
public:
    explicit ClientSite(HWND hwnd) : hwnd_(hwnd) {}

    HRESULT SaveObject() override { return S_OK; }
    HRESULT ShowObject() override {
        if (!StateFor(hwnd_)) return E_UNEXPECTED;
        InvalidateRect(hwnd_, nullptr, FALSE);
        return S_OK;
    }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    // The site does not know which object asked, so all of them are measured again. Each stored
    // extent is cleared before MeasureObject runs, so the earlier size is not there to be reused.
    HRESULT RequestNewObjectLayout() override {
        State* s = StateFor(hwnd_);
        if (!s) return E_UNEXPECTED;
        for (auto& [id, o] : s->objects) {
            o->extent = {};
            s->MeasureObject(*o);
        }
        s->InvalidateLayout();
        // Passing false holds back EN_UPDATE and EN_CHANGE: sizes moved, the text did not.
        AfterChange(*s, false);
        return S_OK;
    }
    HRESULT GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = StateFor(hwnd_) ? hwnd_ : nullptr;
        return *window ? S_OK : E_UNEXPECTED;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    HWND hwnd_;
};

// An object index counts object cells in document order, so it shifts when an object before it is
// inserted or removed.
class RichOle final : public platform::com::ComObject<IRichEditOle> {
public:
    explicit RichOle(HWND hwnd) : hwnd_(hwnd) {}

    // Each call makes a new site, and Detach leaves its reference to the caller, who must release
    // it.
    HRESULT GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = nullptr;
        if (!StateFor(hwnd_)) return E_UNEXPECTED;
        *site = MakeClientSite(hwnd_).Detach();
        return S_OK;
    }
    LONG GetObjectCount() override {
        State* s = StateFor(hwnd_);
        return s ? static_cast<LONG>(s->objects.size()) : 0;
    }
    LONG GetLinkCount() override { return 0; }
    HRESULT GetObject(LONG index, REOBJECT* reo, DWORD flags) override {
        State* s = StateFor(hwnd_);
        if (!s) return E_UNEXPECTED;
        if (!reo) return E_INVALIDARG;
        // Stays -1 when no branch below finds an object; the lookup after them then has to come
        // back empty and the call ends in E_INVALIDARG.
        LONG cp = -1;
        if (index == REO_IOB_SELECTION) {
            // The selection names an object only when it covers exactly that one cell.
            if (s->SelMax() - s->SelMin() == 1 && s->ObjectAt(s->SelMin())) cp = s->SelMin();
        } else if (index == REO_IOB_USE_CP) {
            if (s->ObjectAt(reo->cp)) cp = reo->cp;
        } else if (index >= 0) {
            LONG seen = 0;
            for (LONG i = 0; i < s->Length(); ++i) {
                if (s->cells[static_cast<size_t>(i)].obj < 0) continue;
                // With the cells a, object, b, object and index 1, the object at 1 raises seen to
                // 1 and the one at 3 matches, so cp becomes 3.
                if (seen++ == index) {
                    cp = i;
                    break;
                }
            }
        }
        auto o = s->ObjectAt(cp);
        if (!o) return E_INVALIDARG;
        reo->cp = cp;
        reo->clsid = o->clsid;
        reo->sizel = o->extent;
        reo->dvaspect = o->aspect;
        reo->dwFlags = o->flags;
        // Worked out from the current selection on each call, which is why InsertObject strips the
        // bit before storing the flags. A selection from 2 to 5 covers cp 2, 3 and 4 but not 5.
        if (s->SelMin() <= cp && cp < s->SelMax()) reo->dwFlags |= REO_SELECTED;
        reo->dwUser = o->user;
        reo->poleobj = (flags & REO_GETOBJ_POLEOBJ) ? ComPtr<IOleObject>(o->ole).Detach() : nullptr;
        reo->pstg = (flags & REO_GETOBJ_PSTG) ? ComPtr<IStorage>(o->storage).Detach() : nullptr;
        reo->polesite = (flags & REO_GETOBJ_POLESITE) ? ComPtr<IOleClientSite>(o->site).Detach() : nullptr;
        return S_OK;
    }
    HRESULT InsertObject(REOBJECT* reo) override {
        State* s = StateFor(hwnd_);
        if (!s) return E_UNEXPECTED;
        if (!reo || !reo->poleobj) return E_INVALIDARG;
        auto o = std::make_shared<Object>();
        o->ole = ComPtr<IOleObject>(reo->poleobj);
        o->storage = ComPtr<IStorage>(reo->pstg);
        o->site = reo->polesite ? ComPtr<IOleClientSite>(reo->polesite) : MakeClientSite(hwnd_);
        ComPtr<IOleClientSite> has;
        // A site the object already has is left in place; ours is set only when it reports none or
        // the query fails.
        if (FAILED(o->ole->GetClientSite(has.Put())) || !has) o->ole->SetClientSite(o->site.Get());
        o->clsid = reo->clsid;
        o->extent = reo->sizel;
        o->aspect = reo->dvaspect ? reo->dvaspect : static_cast<DWORD>(DVASPECT_CONTENT);
        o->flags = reo->dwFlags & ~REO_SELECTED;
        o->user = reo->dwUser;
        o->view = o->ole.As<IViewObject>();
        LONG a, b;
        if (reo->cp == REO_CP_SELECTION) {
            a = s->SelMin();
            b = s->SelMax();
        } else {
            // A position outside the text is moved to its nearer end: cp 50 in a text of 10 cells
            // inserts at 10.
            a = b = std::clamp<LONG>(reo->cp, 0, s->Length());
        }
        Cell c = s->ObjectCell(std::move(o));
        s->Replace(a, b, {c}, true);
        AfterChange(*s);
        return S_OK;
    }
    HRESULT ConvertObject(LONG, REFCLSID, LPCSTR) override { return E_NOTIMPL; }
    HRESULT ActivateAs(REFCLSID, REFCLSID) override { return E_NOTIMPL; }
    HRESULT SetHostNames(LPCSTR, LPCSTR) override { return S_OK; }
    HRESULT SetLinkAvailable(LONG, BOOL) override { return E_NOTIMPL; }
    HRESULT SetDvaspect(LONG, DWORD) override { return E_NOTIMPL; }
    HRESULT HandsOffStorage(LONG) override { return E_NOTIMPL; }
    HRESULT SaveCompleted(LONG, IStorage*) override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() override { return S_OK; }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT ImportDataObject(IDataObject*, CLIPFORMAT, HGLOBAL) override { return E_NOTIMPL; }

private:
    HWND hwnd_;
};

}  // namespace

ComPtr<IRichEditOle> MakeRichEditOle(HWND hwnd) { return ComPtr<IRichEditOle>(new RichOle(hwnd)); }
ComPtr<IOleClientSite> MakeClientSite(HWND hwnd) { return ComPtr<IOleClientSite>(new ClientSite(hwnd)); }

}  // namespace platform::controls::richedit

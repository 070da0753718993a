// The framework's drawing classes, and the per-thread tables of temporary wrappers.
#include "platform/afx/afxgdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

#include "platform/ui/window.h"

namespace {

// Wrappers handed out by FromHandle. They never own their handle: it is cleared before a
// wrapper is destroyed. Wrappers of handles that died are swept as the table grows.
class TempMaps {
public:
    // Runs when the owning thread ends. Going through Clear() keeps the wrappers' destructors from
    // deleting handles that belong to someone else.
    ~TempMaps() { Clear(); }

    // The key joins the handle with the wrapper class, so one handle can have both a CPen and a
    // plain CGdiObject wrapper, and the static_cast below matches the type that was created.
    // Repeated calls return the same pointer for as long as the entry stays in the table.
    template <class T>
    T* Object(HGDIOBJ h) {
        if (!h) return nullptr;
        Key key{reinterpret_cast<uintptr_t>(h), std::type_index(typeid(T))};
        auto it = objects_.find(key);
        if (it != objects_.end()) return static_cast<T*>(it->second.get());
        // Sweeping comes before the insertion, so the new wrapper cannot be removed before its
        // pointer is returned. A pointer obtained earlier may die here if its handle is already
        // gone.
        Sweep();
        auto wrapper = std::make_unique<T>();
        wrapper->m_hObject = h;
        T* raw = wrapper.get();
        objects_.emplace(key, std::move(wrapper));
        return raw;
    }

    // Works like Object() but needs no type in the key, since a DC has a single wrapper class.
    // Output and attribute handle are set to the same DC, because the text measuring methods
    // prefer the attribute one.
    CDC* Dc(HDC h) {
        if (!h) return nullptr;
        auto it = dcs_.find(h);
        if (it != dcs_.end()) return it->second.get();
        Sweep();
        auto wrapper = std::make_unique<CDC>();
        wrapper->m_hDC = wrapper->m_hAttribDC = h;
        CDC* raw = wrapper.get();
        dcs_.emplace(h, std::move(wrapper));
        return raw;
    }

    // The destructors of CGdiObject and CDC delete the handle they hold, so the handles are set to
    // null before the maps are emptied. Pointers handed out earlier on this thread are invalid
    // afterwards.
    void Clear() {
        for (auto& [key, o] : objects_) o->m_hObject = nullptr;
        for (auto& [key, dc] : dcs_) dc->m_hDC = dc->m_hAttribDC = nullptr;
        objects_.clear();
        dcs_.clear();
    }

private:
    using Key = std::pair<uintptr_t, std::type_index>;

    // Does nothing until the two maps together reach the limit, so most lookups of new handles do
    // not pay for a full scan. GetObjectType returns 0 for a handle that no longer exists, and
    // that decides which entries go.
    void Sweep() {
        if (objects_.size() + dcs_.size() < sweepAt_) return;
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (::GetObjectType(it->second->m_hObject) != 0) {
                ++it;
            } else {
                // Must come before the erase, which runs the destructor: with the handle still set
                // it would call DeleteObject on it.
                it->second->m_hObject = nullptr;
                it = objects_.erase(it);
            }
        }
        for (auto it = dcs_.begin(); it != dcs_.end();) {
            if (::GetObjectType(it->second->m_hDC) != 0) {
                ++it;
            } else {
                it->second->m_hDC = it->second->m_hAttribDC = nullptr;
                it = dcs_.erase(it);
            }
        }
        // The next sweep waits until the table has doubled, but not below 64 entries: 100
        // survivors put the limit at 200, 10 survivors put it at 64. This keeps the cost of
        // scanning small for each insertion.
        sweepAt_ = std::max<size_t>(64, 2 * (objects_.size() + dcs_.size()));
    }

    std::map<Key, std::unique_ptr<CGdiObject>> objects_;
    std::map<HDC, std::unique_ptr<CDC>> dcs_;
    size_t sweepAt_ = 64;
};

// One table per thread, which is why the maps need no lock. A wrapper from FromHandle must not be
// passed to another thread, since it disappears with the table of the thread that asked for it.
TempMaps& Temps() {
    thread_local TempMaps maps;
    return maps;
}

}  // namespace

// Empties the table of the calling thread; wrappers handed out on other threads stay valid.
void platform::gfx::DeleteTempGdiMaps() { Temps().Clear(); }

// ---- CGdiObject and kinds -------------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

HGDIOBJ CGdiObject::GetSafeHandle() const noexcept {
    const volatile void* self = this;
    return self ? m_hObject : nullptr;
}

// A wrapper holds one handle at a time, and the Create methods end here. Before using an object
// again, call DeleteObject or Detach, or the call returns FALSE and the old handle stays.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    return TRUE;
}

// Gives up ownership: the caller now has to delete the handle, and the destructor finds nothing to
// do.
HGDIOBJ CGdiObject::Detach() noexcept { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first leaves the member null whatever the system call returns, so the destructor
    // does not try the same handle again.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID out) const { return ::GetObjectA(m_hObject, size, out); }

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

// The handle's real type selects the wrapper class, so a caller holding a CGdiObject pointer can
// cast it to the matching kind. Types not listed get a plain CGdiObject, and a null handle gives
// nullptr from Object().
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    switch (::GetObjectType(object)) {
    case OBJ_PEN: return Temps().Object<CPen>(object);
    case OBJ_BRUSH: return Temps().Object<CBrush>(object);
    case OBJ_FONT: return Temps().Object<CFont>(object);
    case OBJ_BITMAP: return Temps().Object<CBitmap>(object);
    case OBJ_REGION: return Temps().Object<CRgn>(object);
    default: return Temps().Object<CGdiObject>(object);
    }
}

// A constructor cannot return the result, so after a failure the object simply holds no handle;
// call CreatePen directly where the outcome matters.
CPen::CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
int CPen::GetLogPen(LOGPEN* pen) const { return ::GetObjectA(m_hObject, sizeof(LOGPEN), pen); }
CPen* CPen::FromHandle(HPEN pen) { return Temps().Object<CPen>(pen); }

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }
CBrush::CBrush(CBitmap* bitmap) { CreatePatternBrush(bitmap); }
BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    // A null bitmap is turned away here because its handle has to be read through the pointer.
    return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}
BOOL CBrush::CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
// Makes an ordinary solid brush from the colour as it is now. The wrapper owns it like other
// created brushes, and it does not follow a later change of the system colours.
BOOL CBrush::CreateSysColorBrush(int index) {
    if (index < 0 || index >= 64) return FALSE;  // the COLOR_xxx range the system colours know
    return CreateSolidBrush(::GetSysColor(index));
}
int CBrush::GetLogBrush(LOGBRUSH* brush) const { return ::GetObjectA(m_hObject, sizeof(LOGBRUSH), brush); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return Temps().Object<CBrush>(brush); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
}
BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
// `pointSize` is in tenths of a point, so 90 means 9 points. It travels in lfHeight, which
// CreatePointFontIndirect then converts to pixels.
BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = pointSize;
    // The structure was zeroed, so copying at most LF_FACESIZE - 1 bytes leaves the face name
    // terminated even when it is cut.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}
BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
    if (!font) return FALSE;
    // The conversion works on a copy, so the caller's structure keeps its height in tenths of a
    // point and can be used again.
    LOGFONTA lf = *font;
    // Without a usable DC, 96 dpi is assumed. 720 is 72 points per inch times ten, and 360 rounds
    // to the nearest pixel: 110 at 96 dpi gives (10560 + 360) / 720 = 15, stored as -15 because a
    // negative height means character height without internal leading.
    int dpi = dc && dc->m_hDC ? ::GetDeviceCaps(dc->m_hDC, LOGPIXELSY) : 96;
    // Tenths of a point to pixels of character height.
    lf.lfHeight = -static_cast<LONG>((static_cast<long long>(std::abs(lf.lfHeight)) * dpi + 360) / 720);
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONTA* font) const { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), font); }
CFont* CFont::FromHandle(HFONT font) { return Temps().Object<CFont>(font); }

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}
BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
// There is no separate discardable kind: the result is an ordinary compatible bitmap with the same
// ownership.
BOOL CBitmap::CreateDiscardableBitmap(CDC* dc, int width, int height) { return CreateCompatibleBitmap(dc, width, height); }
int CBitmap::GetBitmap(BITMAP* bm) const { return ::GetObjectA(m_hObject, sizeof(BITMAP), bm); }
CSize CBitmap::GetBitmapDimension() const {
    // Starts at zero so that a failed query returns 0 by 0 instead of leftover stack contents.
    SIZE size{0, 0};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return CSize(size);
}
DWORD CBitmap::GetBitmapBits(DWORD size, LPVOID bits) const {
    return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(size), bits));
}
DWORD CBitmap::SetBitmapBits(DWORD size, const void* bits) {
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), size, bits));
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return Temps().Object<CBitmap>(bitmap); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT rect) { return Attach(::CreateEllipticRgnIndirect(rect)); }
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    return Attach(::CreatePolygonRgn(points, count, fillMode));
}
BOOL CRgn::CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
    return Attach(::CreatePolyPolygonRgn(points, counts, polygons, fillMode));
}
BOOL CRgn::CreateFromData(const XFORM* xform, int size, const RGNDATA* data) {
    // The size is checked while still signed: cast to DWORD, -1 would become 4294967295 and claim
    // far more data than there is.
    return size > 0 ? Attach(::ExtCreateRegion(xform, static_cast<DWORD>(size), data)) : FALSE;
}
// The result is written into the region this object already holds, so create one first, for
// example an empty CreateRectRgn(0, 0, 0, 0). The return value is the kind of region that results,
// or ERROR.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
}
// RGN_COPY reads just the first source, which is why the second can be null. The contents are
// copied and both objects keep their own handles.
int CRgn::CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
int CRgn::OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
int CRgn::OffsetRgn(POINT offset) { return OffsetRgn(offset.x, offset.y); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
BOOL CRgn::PtInRegion(POINT pt) const { return PtInRegion(pt.x, pt.y); }
BOOL CRgn::RectInRegion(LPCRECT rect) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), rect); }
int CRgn::GetRgnBox(LPRECT box) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), box); }
BOOL CRgn::EqualRgn(const CRgn* other) const {
    return other ? ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(other->m_hObject)) : FALSE;
}
// Reshapes the existing region in place; unlike CreateRectRgn it neither makes nor attaches a
// handle.
void CRgn::SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
void CRgn::SetRectRgn(LPCRECT rect) {
    if (rect) SetRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}
// A negative size is raised to 0 before the cast, which would otherwise turn it into a huge buffer
// length. Passing null data is the usual way to ask how many bytes are needed.
int CRgn::GetRegionData(LPRGNDATA data, int size) const {
    return static_cast<int>(::GetRegionData(static_cast<HRGN>(m_hObject), static_cast<DWORD>(std::max(0, size)), data));
}
CRgn* CRgn::FromHandle(HRGN region) { return Temps().Object<CRgn>(region); }

// ---- CDC --------------------------------------------------------------------------------------

CDC::~CDC() {
    // Destroying a CDC deletes its DC. A DC that belongs to someone else, such as one from GetDC,
    // has to be detached before the wrapper goes away.
    if (m_hDC) ::DeleteDC(Detach());
}

HDC CDC::GetSafeHdc() const noexcept {
    const volatile void* self = this;
    return self ? m_hDC : nullptr;
}

CDC* CDC::FromHandle(HDC dc) { return Temps().Dc(dc); }
// Despite being a CDC method, this also drops the thread's wrappers for pens, brushes and the
// other objects, so pointers returned by SelectObject do not survive it either.
void CDC::DeleteTempMap() { platform::gfx::DeleteTempGdiMaps(); }

// Refuses a null DC and a second DC, so an attached one is not lost by overwriting. The attribute
// handle starts out equal to the output handle.
BOOL CDC::Attach(HDC dc) {
    if (!dc || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach() noexcept {
    // Both handles are dropped, otherwise the attribute queries would go on using a DC this object
    // has given up.
    m_hAttribDC = nullptr;
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach() runs before the system call, so the destructor later sees no handle and does not
    // delete the DC twice.
    return ::DeleteDC(Detach());
}

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
// Queries go to the attribute DC, which can differ from the output DC, and fall back to the output
// DC when none is set.
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }

// Returns a temporary wrapper for the pen that was selected before; keep it and select it again
// before deleting `pen`. The wrapper does not own its handle. A null `pen` changes nothing and
// returns nullptr. The brush, font and bitmap overloads follow the same pattern.
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject))) : nullptr;
}
// A region becomes the clip area, so the result is a region kind and not a previous object to
// select back. GDI clips with a copy, so `region` can be changed or deleted afterwards.
int CDC::SelectObject(CRgn* region) {
    return region ? ::SelectClipRgn(m_hDC, static_cast<HRGN>(region->m_hObject)) : ERROR;
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    // The kind of the previous object is not known at compile time, so CGdiObject::FromHandle
    // finds it from the handle.
    return object ? CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject)) : nullptr;
}
// For raw handles: the previous one comes back raw too, and no temporary wrapper is made.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return object ? ::SelectObject(m_hDC, object) : nullptr; }
CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ stock = ::GetStockObject(index);
    return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}
// Like the three getters after it, this returns a temporary wrapper; it is not a new object and
// must not be deleted by the caller.
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hDC); }
UINT CDC::SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
int CDC::GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
int CDC::SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
int CDC::GetPolyFillMode() const { return ::GetPolyFillMode(m_hDC); }
int CDC::SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
int CDC::SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
int CDC::SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }

CPoint CDC::SetBrushOrg(int x, int y) {
    // Receives the origin in force before the call, for restoring it later. It starts at (0, 0),
    // as in the other origin methods, so a failure does not return uninitialised values.
    POINT previous{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &previous);
    return previous;
}
CPoint CDC::SetBrushOrg(POINT pt) { return SetBrushOrg(pt.x, pt.y); }
CPoint CDC::GetBrushOrg() const {
    POINT pt{0, 0};
    ::GetBrushOrgEx(m_hDC, &pt);
    return pt;
}
CPoint CDC::GetViewportOrg() const {
    POINT pt{0, 0};
    ::GetViewportOrgEx(m_hDC, &pt);
    return pt;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT previous{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    return previous;
}
CPoint CDC::SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
// Moves relative to the current origin but returns the old one: from (10, 10), an offset of (5, 0)
// returns (10, 10) and leaves the origin at (15, 10).
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    POINT previous{0, 0};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &previous);
    return previous;
}
CPoint CDC::GetWindowOrg() const {
    POINT pt{0, 0};
    ::GetWindowOrgEx(m_hDC, &pt);
    return pt;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    POINT previous{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &previous);
    return previous;
}
CPoint CDC::SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }

int CDC::GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
// A null region removes the clipping set by the program, so drawing reaches the whole visible area
// again.
int CDC::SelectClipRgn(CRgn* region) {
    return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr);
}
int CDC::SelectClipRgn(CRgn* region, int mode) {
    return ::ExtSelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr, mode);
}
int CDC::IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
int CDC::IntersectClipRect(LPCRECT rect) {
    // Null is reported as ERROR, the same value a failed clip call gives, so callers need one test
    // for both.
    return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : ERROR;
}
int CDC::ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
int CDC::ExcludeClipRect(LPCRECT rect) {
    return rect ? ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom) : ERROR;
}
int CDC::OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::PtVisible(POINT pt) const { return PtVisible(pt.x, pt.y); }
BOOL CDC::RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }

CPoint CDC::GetCurrentPosition() const {
    POINT pt{0, 0};
    ::GetCurrentPositionEx(m_hDC, &pt);
    return pt;
}
// Returns the position before the move, so a caller can draw elsewhere and then go back.
CPoint CDC::MoveTo(int x, int y) {
    POINT previous{0, 0};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}
CPoint CDC::MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
BOOL CDC::Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
BOOL CDC::PolyPolygon(const POINT* points, const INT* counts, int polygons) {
    return ::PolyPolygon(m_hDC, points, counts, polygons);
}
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
BOOL CDC::Rectangle(LPCRECT rect) { return rect ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }
BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
BOOL CDC::RoundRect(LPCRECT rect, POINT corner) {
    return rect ? RoundRect(rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y) : FALSE;
}
BOOL CDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
BOOL CDC::Ellipse(LPCRECT rect) { return rect ? Ellipse(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}
void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
    ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}
void CDC::InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
void CDC::DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
// As the framework does, this leaves the background colour set to `color`.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // Turns a size into edges: x 10, y 20, cx 30, cy 5 gives 10, 20, 40, 25. A negative size gives
    // reversed edges, which Draw3dRect uses.
    RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(&rect, color);
}
void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    if (rect) Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}
// Draws four one-pixel strips. For a 10 by 8 box at (0, 0), the top covers columns 0 to 8 and the
// left side rows 0 to 6, which leaves the top right and bottom left corners to `bottomRight`.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    // The width of -1 extends back from the outer edge: in that box the rectangle runs from 10 to
    // 9, which is column 9. This relies on reversed edges being painted as the strip between them,
    // as does the bottom strip.
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}
// Both the region and the brush are needed; if either is null, nothing is drawn and the result is
// FALSE. FrameRgn treats them the same way.
BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    return region && brush ? ::FillRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject))
                           : FALSE;
}
BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
    return region && brush ? ::FrameRgn(m_hDC, static_cast<HRGN>(region->m_hObject),
                                        static_cast<HBRUSH>(brush->m_hObject), width, height)
                           : FALSE;
}
BOOL CDC::PaintRgn(CRgn* region) { return region ? ::PaintRgn(m_hDC, static_cast<HRGN>(region->m_hObject)) : FALSE; }
BOOL CDC::InvertRgn(CRgn* region) { return region ? ::InvertRgn(m_hDC, static_cast<HRGN>(region->m_hObject)) : FALSE; }

COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
COLORREF CDC::GetPixel(POINT pt) const { return GetPixel(pt.x, pt.y); }
COLORREF CDC::SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
COLORREF CDC::SetPixel(POINT pt, COLORREF color) { return SetPixel(pt.x, pt.y, color); }
// Returns success or failure, where SetPixel returns the colour that was set.
BOOL CDC::SetPixelV(int x, int y, COLORREF color) { return ::SetPixelV(m_hDC, x, y, color); }
BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
BOOL CDC::DrawIcon(POINT pt, HICON icon) { return DrawIcon(pt.x, pt.y, icon); }
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
    // A missing source becomes a null DC, which suits raster operations that read no source, such
    // as BLACKNESS.
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int srcW, int srcH, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, srcW, srcH, rop);
}
BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int srcW, int srcH,
                     BLENDFUNCTION blend) {
    return ::GdiAlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, srcW, srcH, blend);
}
BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int srcW, int srcH,
                         UINT transparent) {
    return ::GdiTransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, srcW, srcH, transparent);
}

// `length` counts bytes, so a double-byte character counts as two.
BOOL CDC::TextOut(int x, int y, LPCSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
// Passes the stored length, so the text does not have to be scanned for its end.
BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT length, LPINT dx) {
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, length, dx);
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, LPINT dx) {
    return ExtTextOut(x, y, options, rect, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
}
int CDC::DrawText(LPCSTR text, int length, LPRECT rect, UINT format) {
    return ::DrawTextA(m_hDC, text, length, rect, format);
}
int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}
int CDC::DrawTextEx(LPSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
    return ::DrawTextExA(m_hDC, text, length, rect, format, params);
}
int CDC::DrawTextEx(const CString& text, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
    // The cast is needed because the system call takes a writable buffer. DT_MODIFYSTRING is
    // removed from the format so that the call does not write an ellipsis into the CString's own
    // characters.
    return DrawTextEx(const_cast<LPSTR>(text.GetString()), text.GetLength(), rect, format & ~DT_MODIFYSTRING, params);
}
// Measures on the attribute DC when there is one, while GetOutputTextExtent uses the DC drawn on.
// The two differ if those DCs hold different fonts. A failed call leaves the size at 0 by 0.
CSize CDC::GetTextExtent(LPCSTR text, int length) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC ? m_hAttribDC : m_hDC, text, length, &size);
    return size;
}
CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
CSize CDC::GetOutputTextExtent(LPCSTR text, int length) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hDC, text, length, &size);
    return size;
}
CSize CDC::GetOutputTextExtent(const CString& text) const {
    return GetOutputTextExtent(text.GetString(), text.GetLength());
}
// Reads the font of the attribute DC first, matching GetTextExtent; GetOutputTextMetrics goes
// straight to the output DC.
BOOL CDC::GetTextMetrics(LPTEXTMETRICA metrics) const {
    return ::GetTextMetricsA(m_hAttribDC ? m_hAttribDC : m_hDC, metrics);
}
BOOL CDC::GetOutputTextMetrics(LPTEXTMETRICA metrics) const { return ::GetTextMetricsA(m_hDC, metrics); }
int CDC::GetTextFace(int count, LPSTR face) const { return ::GetTextFaceA(m_hDC, count, face); }
int CDC::GetTextFace(CString& face) const {
    // Zeroed and one byte larger than LF_FACESIZE, so a full-length face name still ends in a NUL
    // when it is assigned to `face`.
    char buffer[LF_FACESIZE + 1] = {};
    int n = ::GetTextFaceA(m_hDC, sizeof(buffer), buffer);
    face = buffer;
    return n;
}

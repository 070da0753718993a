// The GDI handle table, stock objects, selection and deletion, pens and brushes.
#include "platform/gfx/gdi_objects_internal.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/trace.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/surface.h"

namespace platform::gfx::detail {
namespace {

// Maps opaque handles to reference-counted objects, and creates, selects, queries and deletes them
// through those handles. The Create calls build an object and pass it to Register, which issues
// the handle; later calls turn it back with Lookup, whose shared pointer keeps the object alive
// even if another thread deletes it meanwhile. SelectObject keeps a selection count on the object,
// and DeleteObject refuses while that count is above zero. Stock objects are built together on
// first request and stay in the table. A second list, with its own lock, records DIB sections
// whose surface is newer than their bits, for GdiFlush to copy out.
struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // Handles are never reused, so a stale handle cannot reach a newer object.
    uintptr_t next = 0x10000;
};

Table& TheTable() {
    static Table* table = new Table;  // outlives every static that may still delete objects
    return *table;
}

// Null until SetSysColorSource is called; until then ResolveBrush cannot resolve system colour
// values.
std::atomic<COLORREF (*)(int)> g_sysColor{nullptr};

// Ordinary stock indices run from 0 through DC_PEN and index the array in Stock directly.
constexpr int kStockCount = DC_PEN + 1;

// Builds a fresh, unregistered object; Stock marks it, registers it and keeps it. An index without
// a case gives null, which Stock passes on to its caller.
std::shared_ptr<GdiObject> MakeStock(int index) {
    auto solid = [](COLORREF c, UINT style = BS_SOLID) {
        auto b = std::make_shared<Brush>();
        b->log = {style, c, 0};
        return b;
    };
    auto pen = [](UINT style, COLORREF c) {
        auto p = std::make_shared<Pen>();
        p->log = {style, {1, 0}, c};
        return p;
    };
    switch (index) {
    case WHITE_BRUSH: return solid(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return solid(RGB(192, 192, 192));
    case GRAY_BRUSH: return solid(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return solid(RGB(64, 64, 64));
    case BLACK_BRUSH: return solid(RGB(0, 0, 0));
    case NULL_BRUSH: return solid(0, BS_NULL);
    case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return pen(PS_NULL, 0);
    case DC_BRUSH: {
        auto b = solid(RGB(255, 255, 255));
        // The white in the log is only what GetObjectA reports; SetSourceBrush sees this flag and
        // takes the colour from the DC instead.
        b->dcBrush = true;
        return b;
    }
    case DC_PEN: {
        auto p = pen(PS_SOLID, 0);
        p->dcPen = true;
        return p;
    }
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT: {
        auto f = std::make_shared<Font>();
        f->log = DefaultGuiLogFont();
        // The fixed-pitch fonts keep the default GUI font's other fields, such as its height, and
        // change only pitch, family and face.
        if (index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == SYSTEM_FIXED_FONT) {
            f->log.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            std::strcpy(f->log.lfFaceName, "Courier New");
        }
        return f;
    }
    case kStockBitmap: {
        auto b = std::make_shared<Bitmap>();
        b->surface = NewImageSurface(1, 1);
        b->width = b->height = 1;
        // Describes the bitmap to callers as monochrome; GetObjectA then reports a row of ((1 * 1
        // + 15) / 16) * 2 = 2 bytes.
        b->bitsPixel = 1;
        return b;
    }
    default: return nullptr;
    }
}

}  // namespace

// Takes shared ownership and issues handles 16 apart: 0x10000, then 0x10010. Starting that high
// keeps them clear of the small system colour values that ResolveBrush accepts.
HGDIOBJ Register(std::shared_ptr<GdiObject> object) {
    if (!object) return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    uintptr_t h = t.next;
    t.next += 0x10;
    // Stored before the object enters the table, so whoever finds it there can already read its
    // own handle.
    object->handle = reinterpret_cast<HGDIOBJ>(h);
    t.objects.emplace(h, std::move(object));
    return reinterpret_cast<HGDIOBJ>(h);
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
    if (!handle) return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

// Drops only the table's reference; the object lives on while a caller or a DC still holds it. Of
// two threads removing the same handle, only one gets true.
bool Unregister(HGDIOBJ handle) {
    // Declared before the lock guard, so it is destroyed after the mutex is released. A destructor
    // that came back to the table would otherwise deadlock, as the mutex is not recursive.
    std::shared_ptr<GdiObject> dropped;  // destroyed outside the lock
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end() || it->second->stock) return false;
    dropped = std::move(it->second);
    dropped->deleted = true;
    t.objects.erase(it);
    return true;
}

std::shared_ptr<GdiObject> Stock(int index) {
    static std::once_flag once;
    static std::shared_ptr<GdiObject> stock[kStockCount + 1];
    std::call_once(once, [] {
        for (int i = 0; i < kStockCount; ++i) {
            if ((stock[i] = MakeStock(i))) {
                // Set before Register, so there is no moment at which the object is in the table
                // and Unregister would remove it.
                stock[i]->stock = true;
                Register(stock[i]);
            }
        }
        // kStockBitmap is -1 and cannot index the array, so its object sits in the extra last
        // slot.
        stock[kStockCount] = MakeStock(kStockBitmap);
        stock[kStockCount]->stock = true;
        Register(stock[kStockCount]);
    });
    if (index == kStockBitmap) return stock[kStockCount];
    if (index < 0 || index >= kStockCount) return nullptr;
    return stock[index];
}

// Fills the slots with stock objects and counts each selection, as SelectObject expects when it
// later swaps them out. Pass a state with empty slots: an object already there would be replaced
// without its count being lowered.
void InitDcState(DcState& st, bool memory) {
    auto take = [](auto& slot, int index) {
        slot = std::static_pointer_cast<typename std::decay_t<decltype(slot)>::element_type>(Stock(index));
        slot->selected++;
    };
    take(st.pen, BLACK_PEN);
    take(st.brush, WHITE_BRUSH);
    take(st.font, DEFAULT_GUI_FONT);
    if (memory) take(st.bitmap, kStockBitmap);
}

void SetSourceColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Tries the handle table first, then treats 1 to 64 as a system colour index plus one: value 6
// asks for colour 5. That brush is built per call, is not registered and has no handle, so it
// lives only as long as the returned pointer.
std::shared_ptr<Brush> ResolveBrush(HBRUSH handle) {
    if (auto b = LookupBrush(handle)) return b;
    auto value = reinterpret_cast<uintptr_t>(handle);
    auto sys = g_sysColor.load();
    if (value > 0 && value <= 64 && sys) {
        auto b = std::make_shared<Brush>();
        b->log = {BS_SOLID, sys(static_cast<int>(value) - 1), 0};
        return b;
    }
    return nullptr;
}

bool SetSourceBrush(Dc& dc, cairo_t* cr, const Brush* brush) {
    if (!brush || brush->log.lbStyle == BS_NULL) return false;
    if (brush->log.lbStyle == BS_PATTERN && brush->pattern) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(brush->pattern.get());
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
        // The brush origin is in device coordinates; the context is in logical ones.
        POINT off = dc.Offset();
        cairo_matrix_t m;
        // The matrix takes logical coordinates to pattern coordinates. With brushOrg.x 3, origin.x
        // 10 and an offset of 5 the shift is -8, so logical 8 reads pattern column 0 and lands on
        // surface column 8 + 5 = 13, which is 10 + 3.
        cairo_matrix_init_translate(&m, -(dc.st.brushOrg.x + dc.origin.x - off.x),
                                    -(dc.st.brushOrg.y + dc.origin.y - off.y));
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        // The context holds its own reference to the pattern, so this gives up only ours.
        cairo_pattern_destroy(p);
        return true;
    }
    // Hatched brushes also arrive here and are painted in their plain colour. The DC colour is
    // read at drawing time, so one shared stock brush can differ between DCs.
    SetSourceColor(cr, brush->dcBrush ? dc.st.dcBrushColor : brush->log.lbColor);
    return true;
}

SurfacePtr NewImageSurface(int width, int height) {
    // Beyond 2^28 pixels (1 GB) is a bad size rather than a picture.
    return NewImageSurfaceWithin(width, height, int64_t{1} << 28);
}

}  // namespace platform::gfx::detail

using namespace platform::gfx::detail;

void platform::gfx::SetSysColorSource(COLORREF (*getSysColor)(int)) { g_sysColor = getSysColor; }

HGDIOBJ GetStockObject(int index) {
    auto o = Stock(index);
    return o ? o->handle : nullptr;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto o = Lookup(object);
    if (!o) return 0;
    if (o->kind == Kind::DC) return static_cast<const Dc&>(*o).memory ? OBJ_MEMDC : OBJ_DC;
    // The Kind values are defined as the OBJ_ constants, so the cast is enough; DCs are handled
    // above because one Kind covers two types.
    return static_cast<DWORD>(o->kind);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto dc = LookupDc(hdc);
    auto o = Lookup(object);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Moves the selection count from the old object to the new one and returns the old handle,
    // which the caller needs to restore it. Reselecting the current object changes nothing.
    auto swap = [&](auto& slot) -> HGDIOBJ {
        using T = typename std::decay_t<decltype(slot)>::element_type;
        HGDIOBJ previous = slot ? slot->handle : nullptr;
        if (slot.get() == o.get()) return previous;
        o->selected++;
        if (slot) slot->selected--;
        slot = std::static_pointer_cast<T>(o);
        return previous;
    };
    switch (o->kind) {
    case Kind::Pen: return swap(dc->st.pen);
    case Kind::Brush: return swap(dc->st.brush);
    case Kind::Font: return swap(dc->st.font);
    case Kind::Bitmap: {
        if (!dc->memory) return nullptr;
        // A bitmap lives in one memory DC at a time; the stock 1x1 bitmap in any number.
        if (!o->stock && o->selected > 0 && dc->st.bitmap.get() != o.get()) return nullptr;
        HGDIOBJ previous = swap(dc->st.bitmap);
        // The effective clip is cached, and the new bitmap may have another size.
        dc->InvalidateClip();
        return previous;
    }
    case Kind::Region: {
        int kind = SelectClipRgn(hdc, static_cast<HRGN>(object));
        // For a region the result is the region kind from SelectClipRgn cast to a handle, not an
        // object to select back.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    GdiObject* o = nullptr;
    switch (type) {
    case OBJ_PEN: o = dc->st.pen.get(); break;
    case OBJ_BRUSH: o = dc->st.brush.get(); break;
    case OBJ_FONT: o = dc->st.font.get(); break;
    case OBJ_BITMAP: o = dc->st.bitmap.get(); break;
    default: break;
    }
    return o ? o->handle : nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto o = Lookup(object);
    if (!o || o->kind == Kind::DC) return FALSE;
    // Reports success but leaves the stock object in place, so callers may delete stock handles
    // like their own.
    if (o->stock) return TRUE;
    if (o->selected > 0) {  // still selected into a DC
        PLATFORM_TRACE(gdi, "DeleteObject %p refused: still selected into a DC", object);
        return FALSE;
    }
    return Unregister(object) ? TRUE : FALSE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    auto o = Lookup(object);
    if (!o) return 0;
    // Copies at most size bytes, so a short buffer gets a truncated structure. A null buffer asks
    // for the size needed, and a size of zero or less copies nothing.
    auto copy = [&](const auto& value) -> int {
        int need = static_cast<int>(sizeof(value));
        if (!out) return need;
        int n = std::min(need, size);
        if (n <= 0) return 0;
        std::memcpy(out, &value, static_cast<size_t>(n));
        return n;
    };
    switch (o->kind) {
    case Kind::Pen: return copy(static_cast<const Pen&>(*o).log);
    case Kind::Brush: return copy(static_cast<const Brush&>(*o).log);
    case Kind::Font: return copy(static_cast<const Font&>(*o).log);
    case Kind::Bitmap: {
        const auto& b = static_cast<const Bitmap&>(*o);
        BITMAP bm{};
        bm.bmWidth = b.width;
        bm.bmHeight = b.height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b.bitsPixel;
        // Without DIB bits the row is rounded up to whole 16-bit words: 5 pixels at 24 bits are
        // 120 bits, (120 + 15) / 16 = 8 words, so 16 bytes.
        bm.bmWidthBytes = b.dib ? b.dibStride : ((b.width * b.bitsPixel + 15) / 16) * 2;
        bm.bmBits = b.dib ? b.bits : nullptr;
        return copy(bm);
    }
    default: return 0;
    }
}

namespace platform::gfx::detail {
namespace {

// DIB sections whose surface may be ahead of their bits, by handle (handles are never reused, so
// a deleted section simply fails the lookup).
struct FlushList {
    std::mutex mutex;
    std::unordered_set<uintptr_t> handles;
};

FlushList& TheFlushList() {
    static FlushList* list = new FlushList;  // outlives bitmaps freed by other statics
    return *list;
}

}  // namespace

void Bitmap::MarkSurfaceAhead() {
    if (!dib) return;
    // Must come before the queue test: if the section still counts as queued, GdiFlush has yet to
    // test this flag and will see it.
    surfaceAhead = true;
    // Without a handle yet GdiFlush could not find it, so it must not count as queued either.
    if (!handle || flushQueued.exchange(true)) return;
    FlushList& l = TheFlushList();
    std::lock_guard lock(l.mutex);
    l.handles.insert(reinterpret_cast<uintptr_t>(handle));
}

// Takes the handle off the list so that entries for dead sections do not pile up between flushes.
Bitmap::~Bitmap() {
    if (!flushQueued || !handle) return;
    FlushList& l = TheFlushList();
    std::lock_guard lock(l.mutex);
    l.handles.erase(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace platform::gfx::detail

BOOL GdiFlush() {
    std::unordered_set<uintptr_t> queued;
    {
        FlushList& l = TheFlushList();
        std::lock_guard lock(l.mutex);
        // Takes the whole list and releases the lock before any copying. Dropping the last
        // reference to a bitmap below can run its destructor, which locks this same mutex.
        queued.swap(l.handles);
    }
    for (uintptr_t h : queued) {
        auto b = LookupBitmap(reinterpret_cast<HGDIOBJ>(h));
        if (!b) continue;
        // Off the list before the test, so a mark made meanwhile queues the section again.
        b->flushQueued = false;
        if (b->surfaceAhead.exchange(false)) b->PushBits();
    }
    return TRUE;
}

// ---- pens and brushes -----------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN log{static_cast<UINT>(style), {width, 0}, color};
    return CreatePenIndirect(&log);
}

HPEN CreatePenIndirect(const LOGPEN* log) {
    if (!log) return nullptr;
    auto p = std::make_shared<Pen>();
    p->log = *log;
    // Keeps only the line style in the low four bits, dropping cap, join and type flags: 0x0102
    // becomes 2.
    p->log.lopnStyle &= 0x0F;
    if (p->log.lopnWidth.x < 0) p->log.lopnWidth.x = 0;
    return static_cast<HPEN>(Register(std::move(p)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    // Clears the top byte, leaving plain RGB; CreateBrushIndirect stores the colour it is given
    // unmasked.
    LOGBRUSH log{BS_SOLID, color & 0x00FFFFFF, 0};
    return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // Hatches are drawn solid: nothing in the suite hatches.
    LOGBRUSH log{BS_HATCHED, color & 0x00FFFFFF, static_cast<ULONG_PTR>(hatch)};
    return CreateBrushIndirect(&log);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto b = LookupBitmap(bitmap);
    if (!b) return nullptr;
    auto brush = std::make_shared<Brush>();
    // The bitmap handle is kept for GetObjectA to report; drawing uses the private copy, so the
    // bitmap may be changed or deleted afterwards.
    brush->log = {BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
    brush->pattern = NewImageSurface(b->width, b->height);
    if (!brush->pattern) return nullptr;
    // Brings a DIB section's bits into its surface before the copy; the matching EndAccess passes
    // false because the bitmap was only read.
    b->BeginAccess();
    cairo_t* cr = cairo_create(brush->pattern.get());
    // Copies pixels with their alpha as they are instead of blending them over the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, b->surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    b->EndAccess(false);
    return static_cast<HBRUSH>(Register(std::move(brush)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
    if (!log) return nullptr;
    // For this style lbHatch carries a bitmap handle, so the pattern path has to copy its pixels.
    if (log->lbStyle == BS_PATTERN)
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(log->lbHatch));
    if (log->lbStyle != BS_SOLID && log->lbStyle != BS_NULL && log->lbStyle != BS_HATCHED)
        return nullptr;
    auto b = std::make_shared<Brush>();
    b->log = *log;
    return static_cast<HBRUSH>(Register(std::move(b)));
}

// Returns the previous colour, or CLR_INVALID without a valid DC. The colour shows only when the
// DC_BRUSH stock brush is used.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->st.dcBrushColor, color);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->st.dcPenColor, color);
}

// The objects behind GDI handles and the thread-safe table that hands them out. Internal to
// platform/gfx.
#pragma once

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/surface_ptr.h"

namespace platform::gfx::detail {

struct CairoUnref {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectUnref {
    void operator()(void* o) const { g_object_unref(o); }
};
struct FontDescFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using platform::gfx::SurfacePtr;
using CairoPtr = std::unique_ptr<cairo_t, CairoUnref>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescFree>;
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

inline SurfacePtr RefSurface(cairo_surface_t* s) { return SurfacePtr(cairo_surface_reference(s)); }

// A copyable owner of a cairo region.
class RegionBox {
public:
    RegionBox() : r_(cairo_region_create()) {}
    explicit RegionBox(cairo_region_t* adopt) : r_(adopt) {}
    explicit RegionBox(const cairo_rectangle_int_t& rc) : r_(cairo_region_create_rectangle(&rc)) {}
    RegionBox(const RegionBox& o) : r_(cairo_region_copy(o.r_)) {}
    RegionBox(RegionBox&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    RegionBox& operator=(RegionBox o) noexcept { std::swap(r_, o.r_); return *this; }
    ~RegionBox() { if (r_) cairo_region_destroy(r_); }
    cairo_region_t* get() const { return r_; }
private:
    cairo_region_t* r_;
};

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, DC = OBJ_DC, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    const Kind kind;
    bool stock = false;
    HGDIOBJ handle = nullptr;
    std::atomic<bool> deleted{false};
    std::atomic<int> selected{0};  // DCs that have it selected now
};

struct Pen : GdiObject {
    Pen() : GdiObject(Kind::Pen) {}
    LOGPEN log{};
    bool dcPen = false;  // DC_PEN: colour comes from the DC
};

struct Brush : GdiObject {
    Brush() : GdiObject(Kind::Brush) {}
    LOGBRUSH log{};
    SurfacePtr pattern;  // BS_PATTERN: a private copy of the bitmap's pixels
    bool dcBrush = false;
};

struct Font : GdiObject {
    Font() : GdiObject(Kind::Font) {}
    LOGFONTA log{};
    // Made on first use, so that fonts nobody draws with never reach fontconfig. Needs the
    // TextLock held.
    const PangoFontDescription* Desc();
    // What tells its drawn text apart from another font's: the description and the lines.
    // Likewise made once, with the TextLock held.
    const std::string& Key();
private:
    FontDescPtr desc_;
    std::string key_;
};

// Pixels are an ARGB32 image surface. A DIB section's bits are what the caller sees; when they
// cannot be the surface's own memory (bottom-up rows, 24 bpp) they are copied in before each
// drawing call and out after it.
struct Bitmap : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}
    SurfacePtr surface;
    int width = 0;
    int height = 0;
    WORD bitsPixel = 32;
    bool dib = false;
    bool bottomUp = false;
    bool aliased = false;  // bits are the surface's memory
    LONG dibStride = 0;
    std::unique_ptr<uint8_t[]> ownBits;
    uint8_t* bits = nullptr;
    ~Bitmap() override;
    // Drawn through a raw cairo context handed out (DCContext, BitmapSurface): the surface is
    // newer than the bits until the next drawing call or GdiFlush.
    std::atomic<bool> surfaceAhead{false};
    std::atomic<bool> flushQueued{false};  // on GdiFlush's list
    std::mutex syncMutex;

    // Sets surfaceAhead and puts a DIB section on GdiFlush's list, so that a flush visits only
    // the sections drawn that way, not every bitmap of the process.
    void MarkSurfaceAhead();

    // Rows [y0, y1) of the image: bits -> surface, surface -> bits.
    void PullBits(int y0 = 0, int y1 = INT32_MAX);
    void PushBits(int y0 = 0, int y1 = INT32_MAX);
    // Around one drawing call that reads (and writes) rows [y0, y1).
    void BeginAccess(int y0 = 0, int y1 = INT32_MAX);
    void EndAccess(bool wrote, int y0 = 0, int y1 = INT32_MAX);
};

struct Region : GdiObject {
    Region() : GdiObject(Kind::Region) {}
    RegionBox rgn;
};

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;  // memory DCs only
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    int mapMode = MM_TEXT;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT brushOrg{0, 0};
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT curPos{0, 0};
    bool hasClip = false;
    RegionBox clip;  // device coordinates
};

struct Dc : GdiObject {
    Dc() : GdiObject(Kind::DC) {}
    ~Dc() override;
    bool memory = true;
    DcState st;
    std::vector<DcState> saved;
    SurfacePtr surface;  // surface DCs: the surface drawn on
    POINT origin{0, 0};
    std::vector<RECT> baseClip;  // surface DCs: device coordinates; empty = whole surface
    CairoPtr cr;
    cairo_surface_t* crTarget = nullptr;
    GPtr<PangoContext> pango;
    GPtr<PangoLayout> layout;
    bool clipDirty = true;
    RegionBox effClip;  // surface coordinates
    // Bumped by every reach for the target (drawing, reading, raw contexts): a window DC kept
    // open whose count did not move has drawn nothing that needs presenting.
    mutable std::atomic<uint64_t> uses{0};

    cairo_surface_t* Target() const;
    // The target for a question about it (its size), which draws nothing: not a use.
    cairo_surface_t* PeekTarget() const;
    Bitmap* TargetBitmap() const { return memory ? st.bitmap.get() : nullptr; }
    // Logical -> surface translation.
    POINT Offset() const;
    POINT LogicalToDevice(POINT p) const;
    // Surface coordinates; cached until the clip changes.
    const cairo_region_t* EffectiveClip();
    void InvalidateClip() { clipDirty = true; }
    // The context reset to no path, identity, clip applied, translated to logical (or device)
    // coordinates. Null without a target.
    cairo_t* Prepare(bool logical);
};

// Pixels of a DC's target kept in step with a DIB section around one drawing call; `bounds`
// (logical) limits the rows kept in step, null means all.
class DrawScope {
public:
    DrawScope(Dc& dc, bool write, const RECT* bounds = nullptr);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;
    cairo_t* cr() const { return cr_; }
private:
    Bitmap* bitmap_;
    bool write_;
    int y0_ = 0;
    int y1_ = INT32_MAX;
    cairo_t* cr_;
};

// Handle table.
HGDIOBJ Register(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, Kind kind) {
    auto o = Lookup(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<Dc> LookupDc(HDC dc) { return LookupAs<Dc>(dc, Kind::DC); }
inline std::shared_ptr<Bitmap> LookupBitmap(HGDIOBJ b) { return LookupAs<Bitmap>(b, Kind::Bitmap); }
inline std::shared_ptr<Region> LookupRegion(HGDIOBJ r) { return LookupAs<Region>(r, Kind::Region); }
inline std::shared_ptr<Brush> LookupBrush(HGDIOBJ b) { return LookupAs<Brush>(b, Kind::Brush); }
bool Unregister(HGDIOBJ handle);

// GetStockObject's objects, and kStockBitmap: the 1x1 bitmap every memory DC starts with.
constexpr int kStockBitmap = -1;
std::shared_ptr<GdiObject> Stock(int index);
void InitDcState(DcState& st, bool memory);
void SelectInto(std::shared_ptr<GdiObject>& slot, std::shared_ptr<GdiObject> object);

// Helpers shared by the drawing files.
void SetSourceColor(cairo_t* cr, COLORREF color);
// Sets the brush as cairo source for `dc` (pattern brushes aligned to the brush origin); false
// for a null brush.
bool SetSourceBrush(Dc& dc, cairo_t* cr, const Brush* brush);
// A brush handle, a DC_BRUSH or a COLOR_xxx + 1 value.
std::shared_ptr<Brush> ResolveBrush(HBRUSH brush);
SurfacePtr NewImageSurface(int width, int height);  // cleared to 0; null on failure
// Draws (sx, sy, sw, sh) of `src` (its own pixel coordinates) into the logical rectangle
// (x, y, cx, cy) of `dst` with a raster operation; negative sizes mirror, as StretchBlt does.
BOOL BlitFromSurface(Dc& dst, int x, int y, int cx, int cy, cairo_surface_t* src, int sx, int sy,
                     int sw, int sh, DWORD rop);
RegionBox RegionFromRects(const RECT* rects, size_t count);
int RegionKind(const cairo_region_t* r);

}  // namespace platform::gfx::detail

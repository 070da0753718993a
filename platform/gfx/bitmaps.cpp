// Bitmaps: compatible bitmaps, DIB sections with reachable pixels, bits in and out.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/surface.h"

namespace platform::gfx::detail {

namespace {

// Rounds a row up to a whole number of 32-bit words and returns bytes. Five pixels at 24 bpp take
// 120 bits, (120 + 31) / 32 is 4 words, so the stride is 16 bytes: 15 of pixels and one of
// padding.
LONG DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Copies rows between a DIB layout and an ARGB32 surface layout.
void ConvertRows(uint8_t* surf, int surfStride, uint8_t* dib, LONG dibStride, int width,
                 int height, int bpp, bool bottomUp, bool toSurface, int y0 = 0, int y1 = INT32_MAX) {
    // The range is clamped here, so callers may pass rows that start below zero or run past the
    // bitmap. With y0 not below y1 after clamping nothing is copied.
    for (int y = std::max(0, y0), end = std::min(height, y1); y < end; ++y) {
        uint8_t* s = surf + static_cast<ptrdiff_t>(y) * surfStride;
        // Rows y0 to y1 are counted from the top of the surface in both layouts; only the DIB side
        // is mirrored. In a bottom-up DIB of height 4, surface row 0 pairs with DIB row 3.
        uint8_t* d = dib + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * dibStride;
        if (bpp == 32) {
            if (toSurface) std::memcpy(s, d, static_cast<size_t>(width) * 4);
            else std::memcpy(d, s, static_cast<size_t>(width) * 4);
        } else {  // 24 bpp: no alpha, so opaque on the surface
            for (int x = 0; x < width; ++x) {
                uint8_t* sp = s + x * 4;
                uint8_t* dp = d + x * 3;
                if (toSurface) {
                    sp[0] = dp[0];
                    sp[1] = dp[1];
                    sp[2] = dp[2];
                    sp[3] = 255;
                } else {
                    dp[0] = sp[0];
                    dp[1] = sp[1];
                    dp[2] = sp[2];
                }
            }
        }
    }
}

}  // namespace

// Brings pixels written through the caller's DIB pointer onto the surface. An aliased bitmap
// shares one buffer, so no copy is made, but flush and mark-dirty still have to surround the
// outside change so that cairo does not keep using cached content. Bitmaps that are not DIB
// sections have no second copy and return at once.
void Bitmap::PullBits(int y0, int y1) {
    if (!dib) return;
    std::lock_guard lock(syncMutex);
    cairo_surface_flush(surface.get());
    if (!aliased)
        ConvertRows(cairo_image_surface_get_data(surface.get()), cairo_image_surface_get_stride(surface.get()),
                    bits, dibStride, width, height, bitsPixel, bottomUp, true, y0, y1);
    cairo_surface_mark_dirty(surface.get());
}

// The reverse of PullBits: makes finished drawing visible through the DIB pointer. The flush comes
// first because cairo may still hold drawing that has not reached the image memory. The surface
// itself is not changed, so it needs no mark-dirty.
void Bitmap::PushBits(int y0, int y1) {
    if (!dib) return;
    std::lock_guard lock(syncMutex);
    cairo_surface_flush(surface.get());
    if (!aliased)
        ConvertRows(cairo_image_surface_get_data(surface.get()), cairo_image_surface_get_stride(surface.get()),
                    bits, dibStride, width, height, bitsPixel, bottomUp, false, y0, y1);
}

// Decides which copy is current before anyone touches the pixels. If surfaceAhead was set, the
// surface is newer and is pushed out; pulling then would overwrite that drawing with old DIB
// bytes. Otherwise the caller may have written through the pointer, so the requested rows are
// pulled in. The exchange clears the flag in the same atomic step, so only one thread acts on it.
void Bitmap::BeginAccess(int y0, int y1) {
    if (!dib) return;
    if (surfaceAhead.exchange(false)) PushBits();
    else PullBits(y0, y1);
}

// Closes what BeginAccess opened. Pass the same row range and set wrote only if the surface
// changed; a pure read leaves the DIB memory untouched.
void Bitmap::EndAccess(bool wrote, int y0, int y1) {
    if (dib && wrote) PushBits(y0, y1);
}

}  // namespace platform::gfx::detail

using namespace platform::gfx::detail;

namespace {

// Shared first step of the creators below. It sets only the surface and size; the DIB fields keep
// their defaults until CreateDIBSection fills them. Returns null when the surface cannot be made.
std::shared_ptr<Bitmap> NewBitmap(int width, int height) {
    auto b = std::make_shared<Bitmap>();
    b->surface = NewImageSurface(width, height);
    if (!b->surface) return nullptr;
    b->width = width;
    b->height = height;
    return b;
}

// Gate for code that converts caller pixels. It admits only the two depths ConvertRows handles,
// and excludes INT32_MIN because callers negate a negative biHeight, which would overflow for that
// value.
bool ValidDibHeader(const BITMAPINFOHEADER& h) {
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 &&
           h.biHeight != INT32_MIN && h.biPlanes == 1 && (h.biBitCount == 32 || h.biBitCount == 24) &&
           (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && h.biBitCount == 32));
}

// A surface holding a caller's DIB pixels.
SurfacePtr SurfaceFromDib(const BITMAPINFO* info, const void* bits) {
    if (!info || !bits || !ValidDibHeader(info->bmiHeader)) return nullptr;
    const auto& h = info->bmiHeader;
    // A negative biHeight marks a top-down DIB; the sign gives the row order and the magnitude the
    // row count.
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    SurfacePtr s = NewImageSurface(h.biWidth, height);
    if (!s) return nullptr;
    // The const_cast only fits the shared signature: with toSurface true, ConvertRows reads from
    // the DIB side and never writes to it.
    ConvertRows(cairo_image_surface_get_data(s.get()), cairo_image_surface_get_stride(s.get()),
                static_cast<uint8_t*>(const_cast<void*>(bits)), DibStride(h.biWidth, h.biBitCount),
                h.biWidth, height, h.biBitCount, h.biHeight > 0, true);
    cairo_surface_mark_dirty(s.get());
    return s;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // A null DC is accepted, but a handle that is given must resolve to a live DC.
    if (dc && !LookupDc(dc)) return nullptr;
    if (width < 0 || height < 0) return nullptr;
    // One zero dimension collapses both, so a request for 0 by 50 yields a 1 by 1 bitmap rather
    // than a failure.
    if (width == 0 || height == 0) width = height = 1;
    auto b = NewBitmap(width, height);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return static_cast<HBITMAP>(Register(std::move(b)));
}

// Whatever the depth asked for, pixels are stored as 32-bit surface pixels; bitsPixel only records
// the requested depth. The source rows are converted once here, and the caller's buffer is not
// kept.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32))
        return nullptr;
    auto b = NewBitmap(width, height);
    if (!b) return nullptr;
    b->bitsPixel = static_cast<WORD>(bpp);
    if (bits) {
        // Device-dependent rows are word aligned, top-down.
        LONG stride = ((width * static_cast<int>(bpp) + 15) / 16) * 2;
        auto* src = static_cast<const uint8_t*>(bits);
        uint8_t* dst = cairo_image_surface_get_data(b->surface.get());
        int dstStride = cairo_image_surface_get_stride(b->surface.get());
        for (int y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstStride);
            const uint8_t* row = src + static_cast<ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of each byte: x = 10 reads byte 1 shifted
                // right by 5. A set bit becomes opaque white and a clear bit opaque black. The 24
                // bpp case also forces alpha to 255, while 32 bpp keeps the caller's alpha byte.
                if (bpp == 1) out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
                else if (bpp == 24) out[x] = 0xFF000000u | row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
                else std::memcpy(&out[x], row + x * 4, 4);
            }
        }
        cairo_surface_mark_dirty(b->surface.get());
    } else if (bpp == 1) {
        // Monochrome bitmaps start black and opaque.
        cairo_t* cr = cairo_create(b->surface.get());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    return static_cast<HBITMAP>(Register(std::move(b)));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD /*offset*/) {
    // Cleared before any check, so a failed call leaves the caller with null instead of a stale
    // pointer.
    if (bits) *bits = nullptr;
    // File-mapping sections are refused, so the pixel memory is owned by the Bitmap in every case,
    // and the offset argument has no use.
    if (!info || !ValidDibHeader(info->bmiHeader) || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dc && !LookupDc(dc)) return nullptr;
    const auto& h = info->bmiHeader;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto b = NewBitmap(h.biWidth, height);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->dib = true;
    b->bitsPixel = h.biBitCount;
    b->bottomUp = h.biHeight > 0;
    b->dibStride = DibStride(h.biWidth, h.biBitCount);
    // A top-down 32 bpp DIB has the same row order and the same four-byte pixels as the surface,
    // so the caller can be given the surface memory itself. Any other layout gets its own buffer,
    // kept in step by PullBits and PushBits.
    if (!b->bottomUp && h.biBitCount == 32) {
        b->aliased = true;
        b->bits = cairo_image_surface_get_data(b->surface.get());
    } else {
        size_t size = static_cast<size_t>(b->dibStride) * static_cast<size_t>(height);
        // The trailing parentheses zero the buffer, and nothrow turns a failed allocation into the
        // null test below.
        b->ownBits.reset(new (std::nothrow) uint8_t[size]());
        if (!b->ownBits) return nullptr;
        b->bits = b->ownBits.get();
    }
    // Taken before the move, because b is empty once Register has received it. The pointer is into
    // memory the Bitmap holds, so it is valid no longer than the bitmap.
    void* p = b->bits;
    HBITMAP handle = static_cast<HBITMAP>(Register(std::move(b)));
    if (bits) *bits = p;
    return handle;
}

// Works in two modes. With null bits it only fills in the header, describing a bottom-up 32 bpp
// image, and returns the height. With a buffer it converts rows into the layout the header asks
// for; the width must match, as there is no scaling.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    auto b = LookupBitmap(bitmap);
    if (!b || !info || !LookupDc(dc) || usage != DIB_RGB_COLORS) return 0;
    auto& h = info->bmiHeader;
    if (!bits) {
        // Describe the bitmap.
        if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(b->width, 32) * b->height);
        return b->height;
    }
    if (!ValidDibHeader(h) || h.biWidth != b->width) return 0;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (start >= static_cast<UINT>(height)) return 0;
    UINT count = std::min<UINT>({lines, static_cast<UINT>(height) - start, static_cast<UINT>(b->height)});
    // Pulls in anything written through a DIB pointer, so the rows read below are current.
    b->BeginAccess();
    LONG stride = DibStride(h.biWidth, h.biBitCount);
    const uint8_t* surf = cairo_image_surface_get_data(b->surface.get());
    int surfStride = cairo_image_surface_get_stride(b->surface.get());
    auto* out = static_cast<uint8_t*>(bits);
    bool bottomUp = h.biHeight > 0;
    for (UINT i = 0; i < count; ++i) {
        // Scan line numbers count from the bottom for bottom-up DIBs.
        UINT scan = start + i;
        int y = bottomUp ? b->height - 1 - static_cast<int>(scan) : static_cast<int>(scan);
        if (y < 0 || y >= b->height) continue;
        const uint8_t* s = surf + static_cast<ptrdiff_t>(y) * surfStride;
        // The buffer begins at scan line start, so it is indexed by i, not by scan.
        uint8_t* d = out + static_cast<ptrdiff_t>(i) * stride;
        if (h.biBitCount == 32) {
            std::memcpy(d, s, static_cast<size_t>(b->width) * 4);
        } else {
            for (int x = 0; x < b->width; ++x) std::memcpy(d + x * 3, s + x * 4, 3);
        }
    }
    b->EndAccess(false);
    return static_cast<int>(count);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    auto b = LookupBitmap(bitmap);
    if (!b || !bits || !info || usage != DIB_RGB_COLORS || (dc && !LookupDc(dc))) return 0;
    const auto& h = info->bmiHeader;
    if (!ValidDibHeader(h) || h.biWidth != b->width) return 0;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (start >= static_cast<UINT>(height)) return 0;
    UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    // Needed even though the bitmap is about to be written: EndAccess pushes the surface back over
    // the DIB memory, so rows not covered by this call must first hold the caller's latest pixels.
    b->BeginAccess();
    // BeginAccess does nothing for a bitmap that is not a DIB section, so pending drawing is
    // flushed here before the memory is written directly.
    cairo_surface_flush(b->surface.get());
    LONG stride = DibStride(h.biWidth, h.biBitCount);
    uint8_t* surf = cairo_image_surface_get_data(b->surface.get());
    int surfStride = cairo_image_surface_get_stride(b->surface.get());
    auto* in = static_cast<const uint8_t*>(bits);
    bool bottomUp = h.biHeight > 0;
    for (UINT i = 0; i < count; ++i) {
        UINT scan = start + i;
        // Scan 0 of a bottom-up DIB is the lowest row: in a bitmap of height 10 it lands on
        // surface row 9.
        int y = bottomUp ? b->height - 1 - static_cast<int>(scan) : static_cast<int>(scan);
        if (y < 0 || y >= b->height) continue;
        uint8_t* s = surf + static_cast<ptrdiff_t>(y) * surfStride;
        const uint8_t* d = in + static_cast<ptrdiff_t>(i) * stride;
        if (h.biBitCount == 32) {
            std::memcpy(s, d, static_cast<size_t>(b->width) * 4);
        } else {
            for (int x = 0; x < b->width; ++x) {
                std::memcpy(s + x * 4, d + x * 3, 3);
                s[x * 4 + 3] = 255;
            }
        }
    }
    cairo_surface_mark_dirty(b->surface.get());
    // Comes after the pixels are complete, since this is what copies them to the DIB memory.
    b->EndAccess(true);
    return static_cast<int>(count);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (usage != DIB_RGB_COLORS) return 0;
    SurfacePtr src = SurfaceFromDib(info, bits);
    auto dc = LookupDc(hdc);
    if (!src || !dc) return 0;
    // Source coordinates of a bottom-up DIB count from its bottom row.
    int height = cairo_image_surface_get_height(src.get());
    // The converted surface is top-down, so the rectangle is turned over: height 100, ySrc 10 and
    // hSrc 30 give a top row of 60.
    if (info->bmiHeader.biHeight > 0) ySrc = height - ySrc - hSrc;
    if (!BlitFromSurface(*dc, xDest, yDest, wDest, hDest, src.get(), xSrc, ySrc, wSrc, hSrc, rop))
        return 0;
    return hDest < 0 ? -hDest : hDest;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!info || startScan != 0) return 0;  // banded transfers are not used
    int height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    // The whole image has to be supplied, because StretchDIBits converts every row the header
    // describes.
    if (static_cast<int>(lines) < height) return 0;
    int wi = static_cast<int>(w), hi = static_cast<int>(h);
    // Passing the same size for source and destination keeps the copy at one to one.
    return StretchDIBits(dc, xDest, yDest, wi, hi, xSrc, ySrc, wi, hi, bits, info, usage, SRCCOPY) ? static_cast<int>(lines) : 0;
}

// Packs rows top-down with no gap between them, at four bytes per pixel. The last row may be cut
// short: width 10 and size 100 give 40, 40 and 20 bytes if the bitmap has at least three rows.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    auto b = LookupBitmap(bitmap);
    if (!b || !bits || size <= 0) return 0;
    b->BeginAccess();
    const uint8_t* surf = cairo_image_surface_get_data(b->surface.get());
    int surfStride = cairo_image_surface_get_stride(b->surface.get());
    LONG rowBytes = b->width * 4;
    LONG done = 0;
    for (int y = 0; y < b->height && done < size; ++y) {
        LONG n = std::min(rowBytes, size - done);
        std::memcpy(static_cast<uint8_t*>(bits) + done, surf + static_cast<ptrdiff_t>(y) * surfStride, static_cast<size_t>(n));
        done += n;
    }
    b->EndAccess(false);
    return done;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto b = LookupBitmap(bitmap);
    if (!b || !bits) return 0;
    b->BeginAccess();
    cairo_surface_flush(b->surface.get());
    uint8_t* surf = cairo_image_surface_get_data(b->surface.get());
    int surfStride = cairo_image_surface_get_stride(b->surface.get());
    LONG rowBytes = b->width * 4;
    // Capped before the cast, as a larger DWORD would turn into a negative LONG and the loop would
    // copy nothing.
    LONG total = static_cast<LONG>(std::min<DWORD>(size, 0x7FFFFFFF));
    LONG done = 0;
    for (int y = 0; y < b->height && done < total; ++y) {
        LONG n = std::min(rowBytes, total - done);
        std::memcpy(surf + static_cast<ptrdiff_t>(y) * surfStride, static_cast<const uint8_t*>(bits) + done, static_cast<size_t>(n));
        done += n;
    }
    cairo_surface_mark_dirty(b->surface.get());
    b->EndAccess(true);
    return done;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) {
    auto b = LookupBitmap(bitmap);
    if (!b || !size) return FALSE;
    *size = {0, 0};  // the 0.1 mm dimension is only what SetBitmapDimensionEx stored
    return TRUE;
}

#include "veneer/draw.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gfx/surface.h"
#include "platform/ui/ui.h"
#include "veneer/skin.h"
#include "veneer/skin_misses.h"

namespace veneer {
namespace {

// ---- GDI+ start count ------------------------------------------------------------------------

struct GdiplusState {
    std::mutex lock;
    int count = 0;
    ULONG_PTR token = 0;
    ULONG_PTR hookToken = 0;
    Gdiplus::GdiplusStartupOutput output{};
};

GdiplusState& Gdip() {
    static GdiplusState* state = new GdiplusState;  // outlives every static destructor
    return *state;
}

// ---- bitmaps owned by memory DCs --------------------------------------------------------------

// A DC deleted behind our back (CDC destructor, DeleteDC) leaves its bitmap here until a sweep
// finds the DC gone; handles are never reused, so a gone DC stays gone.
struct OwnedBitmaps {
    std::mutex lock;  // also the delete lock of DeleteSafeDC
    std::unordered_map<HDC, HBITMAP> byDc;
    size_t sweepAt = 64;

    void ReleaseLocked(HDC dc) {
        auto it = byDc.find(dc);
        if (it == byDc.end()) return;
        ::DeleteObject(it->second);
        byDc.erase(it);
    }
    void SweepLocked() {
        for (auto it = byDc.begin(); it != byDc.end();) {
            if (::GetObjectType(it->first) == 0) {
                ::DeleteObject(it->second);
                it = byDc.erase(it);
            } else {
                ++it;
            }
        }
        sweepAt = std::max<size_t>(64, byDc.size() * 2);
    }
};

OwnedBitmaps& Owned() {
    static OwnedBitmaps* owned = new OwnedBitmaps;
    return *owned;
}

TCtrlIdPool& ProcessIds() {
    static TCtrlIdPool* pool = new TCtrlIdPool;
    return *pool;
}

HDC SafeHdc(const CDC* dc) { return dc ? dc->m_hDC : nullptr; }

void PutSize(int size[2], int width, int height) {
    if (!size) return;
    size[0] = width;
    size[1] = height;
}

std::u16string Wide(const char* text) { return platform::Cp936ToUtf16(text ? text : ""); }

Gdiplus::StringFormat MakeFormat(const TStrFormat& format) {
    Gdiplus::StringFormat result(format.nFlags);
    if (format.nAlign >= 0 && format.nAlign <= 2)
        result.SetAlignment(static_cast<Gdiplus::StringAlignment>(format.nAlign));
    if (format.nTrimming >= 0 && format.nTrimming <= 5)
        result.SetTrimming(static_cast<Gdiplus::StringTrimming>(format.nTrimming));
    return result;
}

// The GDI+ font of a caption's TFont, valid until the next call on this thread. Making one maps
// the face through several text conversions and the installed-font table, a tenth of measuring
// a short caption, and captions come in a handful of fonts: the last few made on this thread are
// kept (a font is its face, size and style only, so a kept one measures and draws the same).
const Gdiplus::Font& CaptionFont(const TFont& font) {
    struct Kept {
        std::string face;
        int size = 0;
        int style = 0;
        std::unique_ptr<Gdiplus::FontFamily> family;
        std::unique_ptr<Gdiplus::Font> font;
    };
    constexpr size_t kKept = 8;
    thread_local std::deque<Kept> kept;
    const std::string face(font.face, strnlen(font.face, sizeof font.face));
    const int style = FontStyleOf(font);
    for (const Kept& k : kept)
        if (k.size == font.size && k.style == style && k.face == face) return *k.font;
    Kept made{face, font.size, style, nullptr, nullptr};
    made.family = std::make_unique<Gdiplus::FontFamily>(Wide(face.c_str()).c_str());
    made.font = std::make_unique<Gdiplus::Font>(made.family.get(), static_cast<Gdiplus::REAL>(font.size), style,
                                                Gdiplus::UnitPoint);
    kept.push_front(std::move(made));
    if (kept.size() > kKept) kept.pop_back();
    return *kept.front().font;
}

bool IsSixteenBit(CDC* ref) {
    HDC dc = SafeHdc(ref);
    return dc && ::GetDeviceCaps(dc, BITSPIXEL) == 16;
}

// Deletes what `out` holds and gives it a new memory DC compatible with `ref`.
bool RenewMemDC(CDC* ref, CDC* out) {
    DeleteSafeDC(out);
    return out->CreateCompatibleDC(ref) != FALSE;
}

}  // namespace

int FontStyleOf(const TFont& font) {
    int style = Gdiplus::FontStyleRegular;
    if (font.bold) style |= Gdiplus::FontStyleBold;
    if (font.italic) style |= Gdiplus::FontStyleItalic;
    if (font.underline) style |= Gdiplus::FontStyleUnderline;
    return style;
}

// ---- control ids ------------------------------------------------------------------------------

int TCtrlIdPool::Next() {
    std::lock_guard<std::mutex> guard(lock_);
    if (counter_ < kLast) {
        ++counter_;
        inUse_[static_cast<size_t>(counter_ - kFirst)] = true;
        return counter_;
    }
    if (freed_.empty()) return -1;
    int id = freed_.front();
    freed_.pop_front();
    inUse_[static_cast<size_t>(id - kFirst)] = true;
    return id;
}

void TCtrlIdPool::Release(int id) {
    if (id < kFirst || id > kLast) return;
    std::lock_guard<std::mutex> guard(lock_);
    size_t slot = static_cast<size_t>(id - kFirst);
    if (!inUse_[slot]) return;  // never handed out, or already back
    inUse_[slot] = false;
    freed_.push_back(id);
}

void ReleaseTCtrlId(int id) { ProcessIds().Release(id); }

HGDIOBJ SelectOwnedBitmap(HDC dc, HBITMAP bitmap) {
    if (!dc || !bitmap) return nullptr;
    auto& owned = Owned();
    std::lock_guard<std::mutex> guard(owned.lock);
    HGDIOBJ previous = ::SelectObject(dc, bitmap);
    if (!previous) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    owned.ReleaseLocked(dc);  // the bitmap it owned before is no longer selected
    owned.byDc[dc] = bitmap;
    if (owned.byDc.size() >= owned.sweepAt) owned.SweepLocked();
    return previous;
}

int GdiplusStartCount() {
    auto& gdip = Gdip();
    std::lock_guard<std::mutex> guard(gdip.lock);
    return gdip.count;
}

}  // namespace veneer

using veneer::TFont;
using veneer::TStrFormat;

// ---- GDI+ ------------------------------------------------------------------------------------

int WINAPI VnrInitialize(int flag) {
    if (flag != 0) return 0;
    auto& gdip = veneer::Gdip();
    std::lock_guard<std::mutex> guard(gdip.lock);
    if (gdip.count == 0) {
        Gdiplus::GdiplusStartupInput input(nullptr, TRUE, FALSE);
        gdip.output = {};
        if (Gdiplus::GdiplusStartup(&gdip.token, &input, &gdip.output) == Gdiplus::Ok &&
            gdip.output.NotificationHook)
            gdip.output.NotificationHook(&gdip.hookToken);
    }
    return gdip.count++;
}

int WINAPI VnrUninitialize() {
    auto& gdip = veneer::Gdip();
    std::lock_guard<std::mutex> guard(gdip.lock);
    if (--gdip.count == 0) {
        veneer::ClearSkinCache();
        if (gdip.output.NotificationUnhook) gdip.output.NotificationUnhook(gdip.hookToken);
        Gdiplus::GdiplusShutdown(gdip.token);
        gdip.token = gdip.hookToken = 0;
        gdip.output = {};
    }
    return gdip.count;
}

// ---- text ------------------------------------------------------------------------------------

int WINAPI MeasureStr(HDC dc, const char* text, TFont* font, TStrFormat* format, int size[2]) {
    if (!font || !format || !size) return 0;
    // Measuring needs a surface only for its resolution; any memory DC will do.
    HDC own = dc ? nullptr : ::CreateCompatibleDC(nullptr);
    int result = 0;
    {
        Gdiplus::Graphics graphics(dc ? dc : own);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        std::u16string wide = veneer::Wide(text);
        const Gdiplus::Font& gfont = veneer::CaptionFont(*font);
        Gdiplus::StringFormat sf = veneer::MakeFormat(*format);
        Gdiplus::RectF box;
        if (graphics.MeasureString(wide.c_str(), -1, &gfont, Gdiplus::RectF(0, 0, 0, 0), &sf,
                                   &box) == Gdiplus::Ok) {
            size[0] = static_cast<int>(box.Width);
            size[1] = static_cast<int>(box.Height);
            result = 1;
        }
    }
    if (own) ::DeleteDC(own);
    return result;
}

// ---- blending --------------------------------------------------------------------------------

int WINAPI AlphaDraw(CDC* dst, int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                     int srcWidth, int srcHeight, int alpha) {
    HDC to = veneer::SafeHdc(dst);
    HDC from = veneer::SafeHdc(src);
    if (!to || !from) return 0;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), AC_SRC_ALPHA};
    return ::AlphaBlend(to, x, y, width, height, from, srcX, srcY, srcWidth, srcHeight, blend) ? 1
                                                                                               : 0;
}

int WINAPI TransparentDraw(Gdiplus::Graphics* graphics, Gdiplus::Image* image, int x, int y,
                           int width, int height, int percent) {
    if (!graphics || !image) return 0;
    Gdiplus::REAL opacity = static_cast<Gdiplus::REAL>(100 - percent) * 0.01f;
    if (opacity < 0) opacity = 0;
    Gdiplus::ColorMatrix matrix{};
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1;
    matrix.m[3][3] = opacity;
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    graphics->DrawImage(image, Gdiplus::Rect(x, y, width, height), 0, 0,
                        static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()),
                        Gdiplus::UnitPixel, &attributes);
    return 1;
}

// ---- memory DCs ------------------------------------------------------------------------------

int WINAPI MkMemDCByDIBSectionFromFile(CDC* ref, int width, int height, CBitmap* bitmap) {
    if (!bitmap) return 0;
    bitmap->DeleteObject();
    if (width <= 0 || height <= 0) return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section =
        ::CreateDIBSection(veneer::SafeHdc(ref), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) return 0;
    bitmap->Attach(section);
    return 1;
}

namespace {

// Draws the picture into `out`'s new DC on a bitmap of its size: compatible, or a DIB section.
int FillWithPicture(CDC* ref, CDC* out, Gdiplus::Image* image, bool dib) {
    int width = static_cast<int>(image->GetWidth());
    int height = static_cast<int>(image->GetHeight());
    HBITMAP bitmap = nullptr;
    if (dib) {
        CBitmap section;
        if (MkMemDCByDIBSectionFromFile(ref, width, height, &section))
            bitmap = static_cast<HBITMAP>(section.Detach());
    } else {
        bitmap = ::CreateCompatibleBitmap(veneer::SafeHdc(ref) ? ref->m_hDC : out->m_hDC, width,
                                          height);
    }
    if (!bitmap || !veneer::SelectOwnedBitmap(out->m_hDC, bitmap)) return 0;
    Gdiplus::Graphics graphics(out->m_hDC);
    TransparentDraw(&graphics, image, 0, 0, width, height, 0);
    return 1;
}

std::unique_ptr<Gdiplus::Image> LoadPicture(const char* file) {
    std::u16string name = veneer::Wide(file);
    auto image = std::make_unique<Gdiplus::Image>(name.c_str());
    const bool loaded = image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() != 0 && image->GetHeight() != 0;
    veneer::NoteSkinPictureLoad(file, loaded);
    if (!loaded) return nullptr;
    return image;
}

}  // namespace

int WINAPI MkDIBMemDCFromFile(const char* file, CDC* ref, CDC* out, int size[2],
                              Gdiplus::Image* loaded) {
    std::unique_ptr<Gdiplus::Image> image(loaded);
    if (!out) return 0;
    if (!veneer::RenewMemDC(ref, out)) return 0;
    if (image && (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0))
        image.reset();
    if (!image) image = LoadPicture(file);
    if (!image) {
        veneer::PutSize(size, 0, 0);
        return 0;
    }
    veneer::PutSize(size, static_cast<int>(image->GetWidth()),
                    static_cast<int>(image->GetHeight()));
    return FillWithPicture(ref, out, image.get(), true);
}

namespace {

// A window's parts often load the same large picture (its background, shown again behind a
// bar): decoding it was most of a first opening. The pixels of the last few large pictures
// decoded are remembered, and a later load of the same unchanged file (size and modification
// time) copies them instead of decoding again. Small pictures are not kept: decoding them costs
// little.
//
// What is remembered is the first load's own bitmap (a reference, no copy: a copy of a window
// background is 500 pages of fresh memory, about what decoding it again costs) with a digest
// of its pixels. That bitmap belongs to a DC that may draw on it later; a later load copies it
// only while its pixels still give the digest, and decodes the file again otherwise.
class LargePictures {
public:
    static constexpr int64_t kLargePixels = 256 * 1024;
    static constexpr size_t kKept = 2;

    // A bitmap with a copy of the kept pixels of `file`, or null.
    HBITMAP Copy(const char* file, int* width, int* height) {
        Identity id;
        if (!Identify(file, id)) return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        for (auto item = items_.begin(); item != items_.end(); ++item) {
            if (item->id != id) continue;
            cairo_surface_t* from = item->pixels.get();
            if (Digest(from) != item->digest) {
                // Drawn on since: the file is decoded again (and that load is kept instead).
                items_.erase(item);
                return nullptr;
            }
            *width = cairo_image_surface_get_width(from);
            *height = cairo_image_surface_get_height(from);
            platform::gfx::SurfacePtr copy =
                platform::gfx::NewImageSurfaceWithin(*width, *height, static_cast<int64_t>(*width) * *height);
            if (!copy) return nullptr;
            cairo_surface_flush(copy.get());
            const int stride = cairo_image_surface_get_stride(from);
            if (stride != cairo_image_surface_get_stride(copy.get())) return nullptr;
            std::memcpy(cairo_image_surface_get_data(copy.get()), cairo_image_surface_get_data(from),
                        static_cast<size_t>(stride) * static_cast<size_t>(*height));
            cairo_surface_mark_dirty(copy.get());
            return platform::gfx::CreateBitmapOnSurface(copy.get());
        }
        return nullptr;
    }

    // Remembers `bitmap`'s pixels, just decoded from `file`, when the picture is large.
    void Keep(const char* file, HBITMAP bitmap) {
        cairo_surface_t* from = platform::gfx::BitmapSurface(bitmap);
        if (!from) return;
        const int width = cairo_image_surface_get_width(from), height = cairo_image_surface_get_height(from);
        if (static_cast<int64_t>(width) * height < kLargePixels) return;
        Identity id;
        if (!Identify(file, id)) return;
        Item item{std::move(id), platform::gfx::SurfacePtr(cairo_surface_reference(from)), Digest(from)};
        std::lock_guard<std::mutex> guard(lock_);
        items_.erase(std::remove_if(items_.begin(), items_.end(),
                                    [&](const Item& i) { return i.id.path == item.id.path; }),
                     items_.end());
        items_.push_front(std::move(item));
        while (items_.size() > kKept) items_.pop_back();
    }

private:
    struct Identity {
        std::string path;
        off_t size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Item {
        Identity id;
        platform::gfx::SurfacePtr pixels;
        uint64_t digest = 0;
    };

    static bool Identify(const char* file, Identity& id) {
        if (!file || !*file) return false;
        id.path = platform::ToNativePath(file);
        struct stat st {};
        if (id.path.empty() || ::stat(id.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        id.size = st.st_size;
        id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return true;
    }

    // A 64-bit digest of every byte of the picture (four multiply-rotate lanes, mixed at the
    // end): a drawing that changed any pixel since gives another one but for a 2^-64 chance.
    static uint64_t Digest(cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                             static_cast<size_t>(cairo_image_surface_get_height(surface));
        if (!data) return 0;
        constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
        uint64_t lanes[4] = {kPrime, kPrime ^ 1, kPrime ^ 2, kPrime ^ 3};
        size_t at = 0;
        for (; at + 32 <= bytes; at += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word;
                std::memcpy(&word, data + at + 8 * lane, sizeof word);
                lanes[lane] = std::rotl((lanes[lane] ^ word) * kPrime, 31);
            }
        }
        uint64_t digest = bytes;
        for (; at < bytes; ++at) digest = (digest ^ data[at]) * kPrime;
        for (uint64_t lane : lanes) {
            digest = (digest ^ lane) * kPrime;
            digest ^= digest >> 29;
        }
        return digest;
    }

    std::mutex lock_;
    std::deque<Item> items_;
};

LargePictures& KeptPictures() {
    static auto* kept = new LargePictures;  // outlives every static destructor
    return *kept;
}

}  // namespace

int WINAPI MkMemDCFromFile(const char* file, CDC* ref, CDC* out, int size[2]) {
    if (!out) return 0;
    if (!veneer::RenewMemDC(ref, out)) return 0;
    // Only while GDI+ runs, as loading the file would need it.
    if (!veneer::IsSixteenBit(ref) && veneer::GdiplusStartCount() > 0) {
        int width = 0, height = 0;
        if (HBITMAP copy = KeptPictures().Copy(file, &width, &height)) {
            veneer::PutSize(size, width, height);
            return veneer::SelectOwnedBitmap(out->m_hDC, copy) ? 1 : MkDIBMemDCFromFile(file, ref, out, size, nullptr);
        }
    }
    std::unique_ptr<Gdiplus::Image> image = LoadPicture(file);
    if (!image) {
        // An empty DC and 0 x 0, as callers that ignore the result expect; the result says why.
        veneer::PutSize(size, 0, 0);
        return 0;
    }
    int width = static_cast<int>(image->GetWidth());
    int height = static_cast<int>(image->GetHeight());
    veneer::PutSize(size, width, height);
    if (!veneer::IsSixteenBit(ref)) {
        // The decoded pixels become the DC's bitmap as they are: painting them onto a new
        // transparent bitmap of their size gives the same pixels after a copy, which for a
        // window's background was most of its first opening.
        if (HBITMAP own = image->TakeBitmap()) {
            KeptPictures().Keep(file, own);
            return veneer::SelectOwnedBitmap(out->m_hDC, own) ? 1
                                                               : MkDIBMemDCFromFile(file, ref, out, size, nullptr);
        }
        if (FillWithPicture(ref, out, image.get(), false)) return 1;
    }
    return MkDIBMemDCFromFile(file, ref, out, size, image.release());
}

int WINAPI MkMemDCFromCopy(CDC* ref, CDC* src, int left, int top, int right, int bottom, CDC* out,
                           int size[2]) {
    if (!out) return 0;
    if (!veneer::RenewMemDC(ref, out)) return 0;
    int width = right - left;
    int height = bottom - top;
    veneer::PutSize(size, width, height);
    CBitmap section;
    if (!MkMemDCByDIBSectionFromFile(ref, width, height, &section)) return 1;  // empty part
    if (!veneer::SelectOwnedBitmap(out->m_hDC, static_cast<HBITMAP>(section.Detach()))) return 1;
    AlphaDraw(out, 0, 0, width, height, src, left, top, width, height, 255);
    return 1;
}

int WINAPI ClipDC(CDC* src, int left, int top, int right, int bottom, CDC* out, int size[2]) {
    if (!veneer::SafeHdc(src)) return 0;
    return MkMemDCFromCopy(src, src, left, top, right, bottom, out, size) ? 1 : 0;
}

int WINAPI MkMemDCFromString(const char* text, int width, int height, CDC* ref, CDC* out,
                             TFont* font, TStrFormat* format) {
    if (!veneer::SafeHdc(ref) || width < 0 || height < 0 || !out || !font || !format) return 0;
    try {
        if (!veneer::RenewMemDC(ref, out)) return 0;
        if (width == 0 || height == 0) return 1;  // nothing to draw on
        HBITMAP bitmap = ::CreateCompatibleBitmap(ref->m_hDC, width, height);
        if (!bitmap || !veneer::SelectOwnedBitmap(out->m_hDC, bitmap)) return 0;

        Gdiplus::Graphics graphics(out->m_hDC);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        if (font->antialias) {
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        }
        std::u16string wide = veneer::Wide(text);
        const Gdiplus::Font& gfont = veneer::CaptionFont(*font);
        Gdiplus::StringFormat sf = veneer::MakeFormat(*format);

        BYTE r = GetRValue(font->color), g = GetGValue(font->color), b = GetBValue(font->color);
        Gdiplus::SolidBrush mainBrush(Gdiplus::Color(254, r, g, b));
        const WCHAR* s = wide.c_str();
        // Ring i is an outline i pixels out in the inverse colour, fading outwards.
        static constexpr int kSteps[8][2] = {{1, 1},  {1, 0},   {1, -1}, {0, -1},
                                             {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
        bool pointForm = format->nFlags == 4 && format->nAlign == 0 && format->nTrimming == 0;
        if (pointForm) {
            if (font->shadow) {
                for (int i = 0; i < 3; ++i) {
                    Gdiplus::SolidBrush halo(Gdiplus::Color(static_cast<BYTE>(60 - 28 * i),
                                                            255 - r, 255 - g, 255 - b));
                    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
                    for (const auto& step : kSteps)
                        graphics.DrawString(s, -1, &gfont,
                                            Gdiplus::PointF(static_cast<float>(step[0] * i),
                                                            static_cast<float>(step[1] * i)),
                                            &halo);
                    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSystemDefault);
                }
            }
            graphics.DrawString(s, -1, &gfont, Gdiplus::PointF(0, 0), &mainBrush);
        } else {
            if (font->shadow) {
                for (int i = 0; i < 3; ++i) {
                    Gdiplus::SolidBrush halo(Gdiplus::Color(static_cast<BYTE>(60 - 28 * i),
                                                            255 - r, 255 - g, 255 - b));
                    for (const auto& step : kSteps) {
                        float dx = static_cast<float>(step[0] * i);
                        float dy = static_cast<float>(step[1] * i);
                        graphics.DrawString(s, -1, &gfont,
                                            Gdiplus::RectF(dx, dy, width + dx, height + dy), &sf,
                                            &halo);
                    }
                }
            }
            graphics.DrawString(s, -1, &gfont,
                                Gdiplus::RectF(0, 0, static_cast<float>(width),
                                               static_cast<float>(height)),
                                &sf, &mainBrush);
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int WINAPI DeleteSafeDC(CDC* dc) {
    auto& owned = veneer::Owned();
    std::lock_guard<std::mutex> guard(owned.lock);
    if (!dc || !dc->m_hDC) return 1;
    HDC held = dc->m_hDC;
    BOOL deleted = dc->DeleteDC();
    owned.ReleaseLocked(held);
    return deleted;
}

int WINAPI GenTCtrlId() { return veneer::ProcessIds().Next(); }

// ---- desktop and windows ---------------------------------------------------------------------

int WINAPI DrawToDesktop(int x, int y, int width, int height, HDC src, int srcX, int srcY,
                         int srcWidth, int srcHeight) {
    HWND desktop = ::GetDesktopWindow();
    HDC screen = ::GetWindowDC(desktop);
    if (screen && src) {
        CDC to, from;
        to.Attach(screen);
        from.Attach(src);
        AlphaDraw(&to, x, y, width, height, &from, srcX, srcY, srcWidth, srcHeight, 255);
        to.Detach();
        from.Detach();
    }
    if (screen) ::ReleaseDC(desktop, screen);
    return 1;
}

int WINAPI MkCenter(HWND hwnd) {
    RECT rect{};
    if (!::IsWindow(hwnd) || !::GetWindowRect(hwnd, &rect)) return 0;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::MoveWindow(hwnd, left, top, width, height, FALSE);
    return 1;
}

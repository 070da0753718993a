// Image, Bitmap and ImageAttributes: pictures as premultiplied cairo surfaces.
#include <sys/stat.h>

#include "platform/gfx/gdiplus/gdiplus_internal.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/surface.h"

namespace Gdiplus {

using platform::gfx::Picture;
using platform::gfx::PictureFormat;

namespace {

// Default JPEG quality of the encoder when the caller gives none.
constexpr int kDefaultJpegQuality = 75;

// A deep copy whose single reference passes to the caller; null when memory runs out.
cairo_surface_t* CopyOf(cairo_surface_t* source) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    platform::gfx::SurfacePtr copy = platform::gfx::NewImageSurface(w, h);
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy.get());
    // SOURCE copies colour and alpha as they are, independent of what the new surface holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy.get());
    return copy.release();
}

// The two outputs are written only on success. The surface comes with a reference of its own,
// which the caller must adopt or release.
Status LoadInto(const WCHAR* filename, cairo_surface_t*& surface, PixelFormat& format) {
    if (!filename) return InvalidParameter;
    if (!detail::Started()) return GdiplusNotInitialized;
    std::string native = detail::NativePath(filename);
    struct stat st;
    // Checked before decoding so that a missing file and an unreadable picture give different
    // statuses.
    if (native.empty() || stat(native.c_str(), &st) != 0) return FileNotFound;
    Picture picture;
    if (!platform::gfx::LoadPictureFileNative(native, picture)) return UnknownImageFormat;
    // Only a label for callers, chosen by whether the file type can carry alpha; it does not
    // describe how the surface stores its pixels.
    format = picture.Format() == PictureFormat::Jpeg ? PixelFormat24bppRGB : PixelFormat32bppARGB;
    // The local Picture gives up its hold when this function returns, so the extra reference keeps
    // the pixels alive.
    surface = cairo_surface_reference(picture.Surface());
    return Ok;
}

// The quality a JPEG is saved with; -1 for a parameter GDI+ would refuse.
int JpegQuality(const EncoderParameters* params) {
    if (!params) return kDefaultJpegQuality;
    int quality = kDefaultJpegQuality;
    for (UINT i = 0; i < params->Count; ++i) {
        const EncoderParameter& p = params->Parameter[i];
        // Other encoder parameters are skipped without complaint. If the quality occurs twice, the
        // last one counts.
        if (!detail::SameGuid(p.Guid, EncoderQuality)) continue;
        if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues < 1 || !p.Value) return -1;
        ULONG value = *static_cast<const ULONG*>(p.Value);
        // The value is unsigned, so the upper bound is the only one to test; 0 is a valid quality.
        if (value > 100) return -1;
        quality = static_cast<int>(value);
    }
    return quality;
}

}  // namespace

// ---- Image ----------------------------------------------------------------------------------

Image::Image(const WCHAR* filename, BOOL) {
    cairo_surface_t* surface = nullptr;
    PixelFormat format = PixelFormatUndefined;
    // On failure the object still exists but has no surface, which the other methods test for, and
    // the status tells why.
    if (SetStatus(LoadInto(filename, surface, format)) == Ok) Adopt(surface, format);
}

Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    // Never null for a bad file: the caller has to look at the status, and owns the object either
    // way.
    return new Image(filename, useEmbeddedColorManagement);
}

Image::~Image() = default;

// Takes over the caller's reference without adding one, and releases any surface held before.
void Image::Adopt(cairo_surface_t* surface, PixelFormat format) {
    surface_.reset(surface);
    format_ = format;
}

void Image::CopyInto(Image* copy) const {
    if (surface_) {
        if (cairo_surface_t* pixels = CopyOf(surface_.get()))
            copy->Adopt(pixels, format_);
        else
            copy->SetStatus(OutOfMemory);
    } else {
        copy->SetStatus(lastStatus_);
    }
}

HBITMAP Image::TakeBitmap() {
    // The pixels can be given away only while nobody else holds them. A Graphics drawing onto this
    // image counts as a holder through its cairo context.
    if (!surface_ || cairo_surface_get_reference_count(surface_.get()) != 1) return nullptr;
    cairo_surface_flush(surface_.get());
    HBITMAP bitmap = platform::gfx::CreateBitmapOnSurface(surface_.get());
    // Let go only once the bitmap exists, so a failure leaves the image intact. After success the
    // image is empty and reports a size of 0 by 0.
    if (bitmap) surface_.reset();
    return bitmap;
}

Image* Image::Clone() const {
    auto* copy = new Image();
    CopyInto(copy);
    return copy;
}

UINT Image::GetWidth() const {
    return surface_ ? static_cast<UINT>(cairo_image_surface_get_width(surface_.get())) : 0;
}

UINT Image::GetHeight() const {
    return surface_ ? static_cast<UINT>(cairo_image_surface_get_height(surface_.get())) : 0;
}

PixelFormat Image::GetPixelFormat() const {
    return format_;
}

Status Image::GetLastStatus() const {
    // Reading clears the status: a second call in a row returns Ok, so a caller who needs the
    // value twice must keep it.
    Status status = lastStatus_;
    lastStatus_ = Ok;
    return status;
}

Status Image::GetBounds(RectF* bounds, Unit* unit) const {
    if (!bounds || !unit) return SetStatus(InvalidParameter);
    *bounds = RectF(0, 0, static_cast<REAL>(GetWidth()), static_cast<REAL>(GetHeight()));
    *unit = UnitPixel;
    return Ok;
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder,
                   const EncoderParameters* params) {
    if (!filename || !clsidEncoder || !surface_) return SetStatus(InvalidParameter);
    bool listed = false;
    // Two failures are told apart: an encoder that is not listed is a bad parameter, while a
    // listed one without a usable format gives UnknownImageFormat.
    PictureFormat format = detail::EncoderFormat(*clsidEncoder, listed);
    if (!listed) return SetStatus(InvalidParameter);
    if (format == PictureFormat::Unknown) return SetStatus(UnknownImageFormat);
    // Checked for every format, not just JPEG: a quality of 150 makes a PNG save fail too.
    int quality = JpegQuality(params);
    if (quality < 0) return SetStatus(InvalidParameter);
    std::string native = detail::NativePath(filename);
    if (native.empty()) return SetStatus(InvalidParameter);
    if (!platform::gfx::SavePictureFileNative(surface_.get(), format, quality, native)) {
        return SetStatus(Win32Error);
    }
    return Ok;
}

// ---- Bitmap ---------------------------------------------------------------------------------

Bitmap::Bitmap(const WCHAR* filename, BOOL) {
    cairo_surface_t* surface = nullptr;
    PixelFormat format = PixelFormatUndefined;
    if (SetStatus(LoadInto(filename, surface, format)) == Ok) Adopt(surface, format);
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (width <= 0 || height <= 0) {
        SetStatus(InvalidParameter);
        return;
    }
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(width, height);
    if (!surface) {
        SetStatus(OutOfMemory);
        return;
    }
    // Painting opaque black sets each alpha to 255, so later drawing onto the bitmap starts from
    // solid pixels.
    if (!(format & PixelFormatAlpha)) {
        // Formats without alpha start opaque black, as their zeroed memory shows.
        cairo_t* cr = cairo_create(surface.get());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    Adopt(surface.release(), format);
}

// The Graphics argument has no influence. The format has alpha, so the black fill is skipped.
Bitmap::Bitmap(INT width, INT height, Graphics*) : Bitmap(width, height, PixelFormat32bppPARGB) {}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
    cairo_surface_t* source = platform::gfx::BitmapSurface(bitmap);
    // The loop below reads 32-bit words, so surfaces with smaller pixels, such as masks, must be
    // turned away here.
    if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE ||
        (cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32 &&
         cairo_image_surface_get_format(source) != CAIRO_FORMAT_RGB24)) {
        SetStatus(InvalidParameter);
        return;
    }
    cairo_surface_flush(source);
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    platform::gfx::SurfacePtr copy = platform::gfx::NewImageSurface(w, h);
    if (!copy) {
        SetStatus(OutOfMemory);
        return;
    }
    const unsigned char* from = cairo_image_surface_get_data(source);
    int fromStride = cairo_image_surface_get_stride(source);
    unsigned char* to = cairo_image_surface_get_data(copy.get());
    int toStride = cairo_image_surface_get_stride(copy.get());
    for (int y = 0; y < h; ++y) {
        const uint32_t* src =
            platform::gfx::SurfaceRow(const_cast<unsigned char*>(from), fromStride, y);
        uint32_t* dst = platform::gfx::SurfaceRow(to, toStride, y);
        // The top byte of a bitmap's pixels cannot be relied on as alpha, and in RGB24 it is
        // unused, so each pixel is made opaque: 0x00336699 becomes 0xFF336699.
        for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    cairo_surface_mark_dirty(copy.get());
    Adopt(copy.release(), PixelFormat32bppRGB);
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Bitmap(filename, useEmbeddedColorManagement);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
    return new Bitmap(bitmap, palette);
}

Bitmap* Bitmap::Clone() const {
    auto* copy = new Bitmap();
    CopyInto(copy);
    return copy;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* result) const {
    // Without a place for the result nothing can be done; otherwise it is set to null first, so
    // the caller never sees a stale handle after a failure.
    if (!result) return SetStatus(InvalidParameter);
    *result = nullptr;
    if (!surface_) return SetStatus(InvalidParameter);
    int w = static_cast<int>(GetWidth()), h = static_cast<int>(GetHeight());
    platform::gfx::SurfacePtr target = platform::gfx::NewImageSurface(w, h);
    if (!target) return SetStatus(OutOfMemory);
    cairo_t* cr = cairo_create(target.get());
    cairo_set_source_rgba(cr, background.GetR() / 255.0, background.GetG() / 255.0,
                          background.GetB() / 255.0, background.GetA() / 255.0);
    // The background replaces the new surface's content, and only then is the picture blended over
    // it. Red with alpha 128 on white gives about (255, 127, 127); an opaque background makes the
    // whole bitmap opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
    *result = platform::gfx::CreateBitmapOnSurface(target.get());
    return *result ? Ok : SetStatus(OutOfMemory);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (!color || !surface_ || x < 0 || y < 0 || x >= static_cast<INT>(GetWidth()) ||
        y >= static_cast<INT>(GetHeight())) {
        return SetStatus(InvalidParameter);
    }
    cairo_surface_flush(surface_.get());
    uint32_t word = platform::gfx::SurfaceRow(cairo_image_surface_get_data(surface_.get()),
                                              cairo_image_surface_get_stride(surface_.get()), y)[x];
    // Callers see straight colour: a stored word of 0x80800000, half-transparent red, is returned
    // as 0x80FF0000.
    color->SetValue(platform::gfx::StraightPixel(word));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (!surface_ || x < 0 || y < 0 || x >= static_cast<INT>(GetWidth()) ||
        y >= static_cast<INT>(GetHeight())) {
        return SetStatus(InvalidParameter);
    }
    cairo_surface_flush(surface_.get());
    // The colour is premultiplied to match the rest of the surface: 0x80FF0000 is stored as
    // 0x80800000.
    platform::gfx::SurfaceRow(cairo_image_surface_get_data(surface_.get()),
                              cairo_image_surface_get_stride(surface_.get()), y)[x] =
        platform::gfx::PremultipliedPixel(color.GetValue());
    // Tells cairo about the direct write, limited to the one pixel that changed.
    cairo_surface_mark_dirty_rectangle(surface_.get(), x, y, 1, 1);
    return Ok;
}

// ---- ImageAttributes ------------------------------------------------------------------------

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags,
                                       ColorAdjustType type) {
    if (!matrix) return InvalidParameter;
    // Only pictures are drawn through attributes here; matrices for brushes, pens and text
    // would never apply.
    if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap) {
        // The matrix is copied, so the caller's may go away. Other adjust types are accepted with
        // Ok and leave the stored matrix as it was.
        matrix_ = *matrix;
        hasMatrix_ = true;
    }
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType type) {
    // The old values stay in matrix_, but DrawImage reads them only while the flag is set.
    if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap) hasMatrix_ = false;
    return Ok;
}

Status ImageAttributes::Reset(ColorAdjustType type) {
    // The colour matrix is the only setting handled here, so a reset amounts to clearing it.
    return ClearColorMatrix(type);
}

}  // namespace Gdiplus

// JPEG through libjpeg. Its errors arrive by longjmp: every C++ object of a coding run lives in a
// heap state made before setjmp, so the jump never skips a destructor or reads a clobbered local.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it extends
#include <jerror.h>

#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture_codecs.h"

namespace platform::gfx::codecs {

namespace {

struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// A picture whose data ends early would come back grey-filled as if whole; it fails instead.
// Other warnings (recoverable damage) are tolerated as viewers do.
void FailWhenTruncated(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpOut(info);
}

void Quiet(j_common_ptr) {}

void InstallErrorJump(ErrorJump& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOut;
    error.manager.emit_message = FailWhenTruncated;
    error.manager.output_message = Quiet;
}

struct DecodeState {
    jpeg_decompress_struct info;
    ErrorJump error;
    SurfacePtr surface;
    std::vector<uint8_t> cmykRow;
    int minLongSide = 0;  // > 0: decode smaller while the long side stays at least this
};

struct EncodeState {
    jpeg_compress_struct info;
    ErrorJump error;
    unsigned char* buffer;
    unsigned long size;
};

void CmykRowToArgb(const uint8_t* cmyk, uint32_t* row, int width, bool adobeInverted) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!adobeInverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[x] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

// The steps of a run hold no C++ object of their own, so a jump out of them skips nothing.
bool DecodeSteps(DecodeState* s, std::span<const uint8_t> data) {
    jpeg_create_decompress(&s->info);
    jpeg_mem_src(&s->info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&s->info, TRUE);
    bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    const int64_t fullWidth = s->info.image_width, fullHeight = s->info.image_height;
    // The bounds hold for the picture the file claims, whatever size it is decoded at.
    if (fullWidth < 1 || fullHeight < 1 || fullWidth > kMaxPictureSide || fullHeight > kMaxPictureSide ||
        fullWidth * fullHeight > kMaxPicturePixels) {
        return false;
    }
    // libjpeg scales in the transform, far cheaper than decoding every pixel and shrinking after.
    s->info.scale_num = 1;
    s->info.scale_denom = 1;
    if (s->minLongSide > 0) {
        const int64_t longSide = std::max(fullWidth, fullHeight);
        for (unsigned denom : {8u, 4u, 2u}) {
            if (longSide >= int64_t{s->minLongSide} * denom) {
                s->info.scale_denom = denom;
                break;
            }
        }
    }
    jpeg_calc_output_dimensions(&s->info);
    s->surface = NewImageSurface(static_cast<int>(s->info.output_width),
                                 static_cast<int>(s->info.output_height));
    if (!s->surface) return false;
    jpeg_start_decompress(&s->info);
    int width = static_cast<int>(s->info.output_width);
    int height = static_cast<int>(s->info.output_height);
    if (width != cairo_image_surface_get_width(s->surface.get()) ||
        height != cairo_image_surface_get_height(s->surface.get())) {
        return false;
    }
    if (cmyk) s->cmykRow.resize(static_cast<size_t>(width) * 4);
    unsigned char* pixels = cairo_image_surface_get_data(s->surface.get());
    int stride = cairo_image_surface_get_stride(s->surface.get());
    while (s->info.output_scanline < s->info.output_height) {
        uint32_t* row = SurfaceRow(pixels, stride, static_cast<int>(s->info.output_scanline));
        JSAMPROW target = cmyk ? s->cmykRow.data() : reinterpret_cast<JSAMPROW>(row);
        if (jpeg_read_scanlines(&s->info, &target, 1) != 1) return false;
        if (cmyk) CmykRowToArgb(s->cmykRow.data(), row, width, s->info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&s->info);
    cairo_surface_mark_dirty(s->surface.get());
    return true;
}

void EncodeSteps(EncodeState* s, cairo_surface_t* surface, int quality) {
    jpeg_create_compress(&s->info);
    jpeg_mem_dest(&s->info, &s->buffer, &s->size);
    s->info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    s->info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    // The premultiplied colour bytes without their alpha are the picture laid on black.
    s->info.input_components = 4;
    s->info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    if (quality >= 90) {
        // High quality keeps full colour resolution: small pictures (avatars, icons) would
        // otherwise lose their colour edges to chroma subsampling.
        s->info.comp_info[0].h_samp_factor = 1;
        s->info.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&s->info, TRUE);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (s->info.next_scanline < s->info.image_height) {
        JSAMPROW row = pixels + static_cast<intptr_t>(stride) * s->info.next_scanline;
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> data, Picture& out) { return DecodeJpegReduced(data, 0, out, nullptr, nullptr); }

bool DecodeJpegReduced(std::span<const uint8_t> data, int minLongSide, Picture& out, int* fullWidth, int* fullHeight) {
    auto state = std::make_unique<DecodeState>();
    DecodeState* s = state.get();
    s->minLongSide = minLongSide;
    s->info.err = &s->error.manager;
    InstallErrorJump(s->error);
    if (setjmp(s->error.jump)) {
        jpeg_destroy_decompress(&s->info);
        return false;
    }
    bool ok = DecodeSteps(s, data);
    if (fullWidth) *fullWidth = static_cast<int>(s->info.image_width);
    if (fullHeight) *fullHeight = static_cast<int>(s->info.image_height);
    jpeg_destroy_decompress(&s->info);
    if (!ok) return false;
    int width = cairo_image_surface_get_width(s->surface.get());
    int height = cairo_image_surface_get_height(s->surface.get());
    out.Reset(width, height, PictureFormat::Jpeg);
    out.AddFrame(std::move(s->surface), 0);
    return true;
}

bool EncodeJpeg(cairo_surface_t* surface, int quality, std::vector<uint8_t>& out) {
    auto state = std::make_unique<EncodeState>();
    EncodeState* s = state.get();
    s->info.err = &s->error.manager;
    InstallErrorJump(s->error);
    if (setjmp(s->error.jump)) {
        jpeg_destroy_compress(&s->info);
        std::free(s->buffer);
        return false;
    }
    EncodeSteps(s, surface, quality);
    jpeg_destroy_compress(&s->info);
    out.assign(s->buffer, s->buffer + s->size);
    std::free(s->buffer);
    return true;
}

}  // namespace platform::gfx::codecs

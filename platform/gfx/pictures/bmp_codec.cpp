// BMP files and the DIBs inside icons: 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down,
// palettes and bit-field masks. Written as 24 bits when opaque, else 32 bits with an alpha mask.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture_codecs.h"

namespace platform::gfx::codecs {

namespace {

// Converts between BMP bytes and cairo ARGB32 surfaces. DecodeBmp checks the file header, turns
// its pixel offset into one counted from the DIB and hands over to DecodeDib, which can also take
// an icon's DIB with its AND mask. DecodeDib reduces the header to a DibInfo, writes straight ARGB
// into the surface in a first pass, then settles opacity and premultiplies in a second, because
// whether alpha is in use is known only after the last pixel. EncodeBmp goes the other way and
// picks its layout after scanning the alpha.
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr size_t kFileHeaderSize = 14;

// Builds the value from single bytes, low byte first, so p need not be aligned. The caller must
// have checked that two bytes are there.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Read32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
    // Kept as given, so a nonzero value also tells DecodeDib that the header declared this
    // channel.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // Splits the mask into a shift and a right-aligned maximum: 0x03E0 gives shift 5 and max 31.
    // With holes, 0xF0F0 gives shift 4 and 0xF0F, whose low run of four ones makes max 15. A zero
    // mask leaves max 0, which Get answers with 0.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
        // Masks with holes are not colours; read only their low contiguous run.
        if ((max & (max + 1)) != 0) max = (1u << std::countr_one(max)) - 1;
    }
    // Scales with rounding so that the channel's maximum becomes 255: for a 5-bit channel 31 gives
    // 255, and 16 gives (16 * 255 + 15) / 31 = 132.
    uint32_t Get(uint32_t pixel) const {
        if (!max) return 0;
        uint32_t v = (pixel >> shift) & max;
        return max == 255 ? v : (v * 255 + max / 2) / max;
    }
};

// What the pixel loops need, whichever header layout it came from.
struct DibInfo {
    int width = 0;
    int height = 0;  // rows of colour (an icon's mask rows excluded)
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kBiRgb;
    // Set for 16 and 32 bits; lower depths use the palette and 24 bits has a fixed byte order. An
    // alpha mask of 0 means that the header declared no alpha.
    Channel red, green, blue, alpha;
    std::vector<uint32_t> palette;  // opaque 0xFFRRGGBB
};

}  // namespace

// pixelOffset counts from the start of the DIB, and 0 means that the pixels follow the headers,
// masks and palette. With icon set, the stored height covers the colour rows and the mask rows
// below them. `out` is touched only once decoding has succeeded.
bool DecodeDib(std::span<const uint8_t> dib, size_t pixelOffset, bool icon, Picture& out) {
    if (dib.size() < 12) return false;
    const uint8_t* d = dib.data();
    uint32_t headerSize = Read32(d);
    DibInfo info;
    size_t cursor = 0;
    size_t paletteEntrySize = 4;
    uint32_t paletteCount = 0;
    int64_t rawHeight = 0;
    // The short header has 16-bit sizes and palette entries of three bytes, without the fourth
    // padding byte of the later layouts.
    if (headerSize == 12) {
        info.width = Read16(d + 4);
        rawHeight = static_cast<int16_t>(Read16(d + 6));
        info.bits = Read16(d + 10);
        paletteEntrySize = 3;
        cursor = 12;
    } else if (headerSize >= 40 && headerSize <= dib.size()) {
        info.width = static_cast<int32_t>(Read32(d + 4));
        rawHeight = static_cast<int32_t>(Read32(d + 8));
        info.bits = Read16(d + 14);
        info.compression = Read32(d + 16);
        paletteCount = Read32(d + 32);
        cursor = headerSize;
        if (info.compression == kBiBitfields || info.compression == kBiAlphaBitfields) {
            // The masks start at byte 40 in both layouts. After a 40-byte header they are separate
            // data, so cursor must step over them to reach the palette or pixels; a longer header
            // contains them, and cursor already stands past them. Red, green and blue end at byte
            // 52, hence the lower limit on longer headers.
            const uint8_t* masks = d + 40;
            size_t maskBytes = info.compression == kBiAlphaBitfields ? 16 : 12;
            if (headerSize == 40) {
                if (dib.size() < 40 + maskBytes) return false;
                cursor += maskBytes;
            } else if (headerSize < 52) {
                return false;
            }
            info.red = Channel(Read32(masks));
            info.green = Channel(Read32(masks + 4));
            info.blue = Channel(Read32(masks + 8));
            if (maskBytes == 16 || headerSize >= 56) info.alpha = Channel(Read32(masks + 12));
        }
    } else {
        return false;
    }
    if (info.compression != kBiRgb && info.compression != kBiBitfields &&
        info.compression != kBiAlphaBitfields) {
        return false;  // run-length, embedded JPEG/PNG: not what the suite's pictures use
    }
    if (info.compression != kBiRgb && info.bits != 16 && info.bits != 32) return false;
    if (info.compression == kBiRgb) {
        // Without masks 16 bits means 5-5-5. For 32 bits alpha stays undeclared, so the fourth
        // byte is judged after the first pass.
        if (info.bits == 16) {
            info.red = Channel(0x7C00), info.green = Channel(0x03E0), info.blue = Channel(0x001F);
        } else if (info.bits == 32) {
            info.red = Channel(0xFF0000), info.green = Channel(0xFF00), info.blue = Channel(0xFF);
        }
    }
    // A negative height marks rows stored top first. The 64-bit type lets even -2147483648 be
    // negated without overflow; the result does not fit an int and is refused by the size check
    // below.
    if (rawHeight < 0) {
        if (icon) return false;
        info.topDown = true;
        rawHeight = -rawHeight;
    }
    // A 32-pixel icon states 64 here: 32 colour rows and 32 mask rows.
    if (icon) rawHeight /= 2;
    info.height = static_cast<int>(rawHeight);
    if (info.width <= 0 || info.height <= 0) return false;
    switch (info.bits) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return false;
    }

    if (info.bits <= 8) {
        uint32_t maxEntries = 1u << info.bits;
        // A count of 0 stands for the full palette, and a larger one than the depth can index is
        // cut to it. That keeps the size sum below small, at most 256 entries.
        if (paletteCount == 0 || paletteCount > maxEntries) paletteCount = maxEntries;
        if (cursor + paletteCount * paletteEntrySize > dib.size()) return false;
        for (uint32_t i = 0; i < paletteCount; ++i) {
            const uint8_t* q = d + cursor + i * paletteEntrySize;
            info.palette.push_back(0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) |
                                   q[0]);
        }
        cursor += paletteCount * paletteEntrySize;
    }
    if (pixelOffset == 0) pixelOffset = cursor;

    SurfacePtr surface = NewImageSurface(info.width, info.height);
    if (!surface) return false;
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, giving a stride of 16. The
    // mask has one bit per pixel and its own padding, so 33 pixels take 8 bytes.
    size_t stride = ((static_cast<size_t>(info.width) * info.bits + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(info.width) + 31) / 32) * 4;
    size_t colourBytes = stride * info.height;
    size_t maskBytes = icon ? maskStride * info.height : 0;
    // The offset is compared first, since the subtraction is unsigned and would wrap if it lay
    // past the end.
    if (pixelOffset > dib.size() || dib.size() - pixelOffset < colourBytes) return false;
    // Old icons sometimes end before their mask; they then show without one.
    bool haveMask = icon && dib.size() - pixelOffset - colourBytes >= maskBytes;
    const uint8_t* colours = d + pixelOffset;
    const uint8_t* mask = colours + colourBytes;

    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    int surfaceStride = cairo_image_surface_get_stride(surface.get());
    // Collected over the whole picture; one nonzero alpha makes the fourth byte count as alpha
    // everywhere.
    bool anyAlpha = false;
    for (int row = 0; row < info.height; ++row) {
        const uint8_t* src = colours + stride * row;
        int y = info.topDown ? row : info.height - 1 - row;
        uint32_t* dst = SurfaceRow(pixels, surfaceStride, y);
        for (int x = 0; x < info.width; ++x) {
            uint32_t argb = 0;
            switch (info.bits) {
                case 1:
                case 4:
                case 8: {
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1
                    // with shift 4, and x = 3 the same byte with shift 0. An index past a short
                    // palette becomes opaque black.
                    int perByte = 8 / info.bits;
                    uint32_t byte = src[x / perByte];
                    int shift = 8 - info.bits * (x % perByte + 1);
                    uint32_t index = (byte >> shift) & ((1u << info.bits) - 1);
                    argb = index < info.palette.size() ? info.palette[index] : 0xFF000000u;
                    break;
                }
                case 24:
                    argb = 0xFF000000u | (uint32_t{src[x * 3 + 2]} << 16) |
                           (uint32_t{src[x * 3 + 1]} << 8) | src[x * 3];
                    break;
                default: {
                    uint32_t raw = info.bits == 16 ? Read16(src + x * 2) : Read32(src + x * 4);
                    uint32_t a = 255;
                    if (info.alpha.mask)
                        a = info.alpha.Get(raw);
                    else if (info.bits == 32)
                        a = raw >> 24;  // maybe alpha; decided below
                    if (a != 0 && info.bits == 32) anyAlpha = true;
                    argb = (a << 24) | (info.red.Get(raw) << 16) | (info.green.Get(raw) << 8) |
                           info.blue.Get(raw);
                    break;
                }
            }
            dst[x] = argb;
        }
    }
    // In 32-bit files without an alpha mask the fourth byte is usually padding (all zero): then
    // the picture is opaque, or for an icon shaped by its AND mask.
    bool alphaUnused = info.bits == 32 && !info.alpha.mask && !anyAlpha;
    // A declared alpha mask is believed even when each pixel's alpha is 0, so a fully transparent
    // picture stays so instead of turning opaque.
    bool explicitZeroAlpha = info.bits == 32 && info.alpha.mask;
    for (int row = 0; row < info.height; ++row) {
        int y = info.topDown ? row : info.height - 1 - row;
        uint32_t* dst = SurfaceRow(pixels, surfaceStride, y);
        const uint8_t* maskRow = mask + maskStride * row;
        for (int x = 0; x < info.width; ++x) {
            uint32_t argb = dst[x];
            bool usesAlpha = info.bits == 32 && (explicitZeroAlpha || !alphaUnused);
            if (!usesAlpha) argb |= 0xFF000000u;
            // A set mask bit means transparent, highest bit leftmost: x = 10 tests byte 1 shifted
            // by 5. Where the pixels bring their own alpha the mask is ignored, since it would cut
            // off soft edges.
            if (haveMask && !usesAlpha && (maskRow[x / 8] >> (7 - x % 8) & 1)) argb = 0;
            dst[x] = PremultipliedPixel(argb);
        }
    }
    // cairo must be told of pixels written behind its back before it uses the surface again.
    cairo_surface_mark_dirty(surface.get());
    out.Reset(info.width, info.height, icon ? PictureFormat::Ico : PictureFormat::Bmp);
    out.AddFrame(std::move(surface), 0);
    return true;
}

bool DecodeBmp(std::span<const uint8_t> data, Picture& out) {
    // The 26 bytes cover the file header and the smallest DIB header, so the two reads below stay
    // inside the data.
    if (data.size() < kFileHeaderSize + 12 || data[0] != 'B' || data[1] != 'M') return false;
    std::span<const uint8_t> dib = data.subspan(kFileHeaderSize);
    uint32_t offBits = Read32(data.data() + 10);
    uint32_t headerSize = Read32(dib.data());
    // A pixel offset that points into the headers or past the end is wrong; the pixels then
    // follow the palette, where nearly every writer puts them.
    size_t pixelOffset = 0;
    // The file counts from its own start and DecodeDib from the DIB: 54 becomes 40 for a 24-bit
    // file with a 40-byte header. Otherwise the 0 stays and DecodeDib works out the place itself.
    if (offBits >= kFileHeaderSize + headerSize && offBits < data.size()) {
        pixelOffset = offBits - kFileHeaderSize;
    }
    return DecodeDib(dib, pixelOffset, false, out);
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Works on straight ARGB, as BMP pixels are not premultiplied. A single pixel below alpha 255
// switches the whole file to 32 bits.
bool EncodeBmp(cairo_surface_t* surface, std::vector<uint8_t>& out) {
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    std::vector<uint32_t> straight(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        ReadStraightRow(surface, y, straight.data() + static_cast<size_t>(y) * width);
    }
    bool opaque =
        std::all_of(straight.begin(), straight.end(), [](uint32_t p) { return (p >> 24) == 255; });
    int bits = opaque ? 24 : 32;
    uint32_t headerSize = opaque ? 40 : 124;  // BITMAPV5HEADER carries the alpha mask
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t imageBytes = stride * height;
    size_t offBits = kFileHeaderSize + headerSize;
    // The size and offset fields hold 32 bits. The test precedes clear(), so a refusal leaves
    // `out` as it was.
    if (offBits + imageBytes > 0xFFFFFFFFu) return false;

    out.clear();
    out.reserve(offBits + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(offBits + imageBytes));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offBits));
    Put32(out, headerSize);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));  // bottom-up
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, opaque ? kBiRgb : kBiBitfields);
    Put32(out, static_cast<uint32_t>(imageBytes));
    Put32(out, 3780);  // 96 dpi
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    if (!opaque) {
        // These match the order in which Put32 stores 0xAARRGGBB. The nonzero alpha mask is what
        // makes DecodeDib keep the alpha on reading back.
        Put32(out, 0x00FF0000);
        Put32(out, 0x0000FF00);
        Put32(out, 0x000000FF);
        Put32(out, 0xFF000000);
        Put32(out, 0x73524742);                       // LCS_sRGB
        // Fills up to 14 + 124 = 138 bytes, exactly the pixel offset written above.
        out.resize(kFileHeaderSize + headerSize, 0);  // endpoints, gamma, intent, profile: none
    }
    // The height was written positive, so the last row must come first.
    for (int row = height - 1; row >= 0; --row) {
        const uint32_t* src = straight.data() + static_cast<size_t>(row) * width;
        size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            if (opaque) {
                out.push_back(static_cast<uint8_t>(src[x]));
                out.push_back(static_cast<uint8_t>(src[x] >> 8));
                out.push_back(static_cast<uint8_t>(src[x] >> 16));
            } else {
                Put32(out, src[x]);
            }
        }
        // Pads the row to its stride: 5 opaque pixels give 15 bytes and one zero.
        out.resize(start + stride, 0);
    }
    return true;
}

}  // namespace platform::gfx::codecs

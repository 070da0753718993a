// GIF through giflib: every frame composed onto the logical screen as a viewer shows it (delay,
// transparency, disposal), and single-frame writing with a transparent colour.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture_codecs.h"

namespace platform::gfx::codecs {

namespace {

// All frames together; beyond this a GIF is refused rather than exhausting memory.
constexpr int64_t kMaxAnimationPixels = int64_t{1} << 27;

// Read position over the caller's bytes, which are not copied and must outlive the decoder.
// position stays at or below data.size(), which the subtraction in ReadFromMemory relies on.
struct MemoryReader {
    std::span<const uint8_t> data;
    size_t position = 0;
    bool AtEnd() const { return position >= data.size(); }
};

// giflib's input callback. Near the end it hands over what is left, and giflib takes a count below
// the one requested as a read error. That is how truncated data surfaces in DecodeGif.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(length < 0 ? 0 : length),
                        reader->data.size() - reader->position);
    std::memcpy(buffer, reader->data.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// Lets each early return of DecodeGif free giflib's state.
struct DecoderClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Serves EncodeGif's failure exits, where the close result no longer matters; the successful path
// closes by hand to see it.
struct EncoderClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

struct Rect {
    int x, y, w, h;
};

// Holds the animation's canvas between frames. A GIF frame may cover just part of the screen and
// build on what earlier ones left, so Draw must be called in file order, with Snapshot after each
// call to get the finished picture. Canvas pixels are either 0 or fully opaque.
class Composer {
public:
    Composer(int width, int height) : width_(width), height_(height), canvas_(Size(), 0) {}

    // Lays one frame of palette indices on the canvas after disposing of the previous one.
    void Draw(const std::vector<uint8_t>& indices, Rect frame, const ColorMapObject& map,
              const GraphicsControlBlock& control) {
        // The previous frame's disposal waits until now because that frame had to stay visible for
        // its snapshot.
        Dispose();
        // Saved after the disposal and before drawing, so it is the state this frame must give way
        // to when the next one arrives.
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved_ = canvas_;
        for (int row = 0; row < frame.h; ++row) {
            int y = frame.y + row;
            // Parts of a frame outside the canvas are skipped. Later frames can reach there, since
            // only the first one widens the screen.
            if (y < 0 || y >= height_) continue;
            for (int col = 0; col < frame.w; ++col) {
                int x = frame.x + col;
                if (x < 0 || x >= width_) continue;
                // Uses the frame's own width, not the clipped one, because indices holds the whole
                // frame.
                int index = indices[static_cast<size_t>(row) * frame.w + col];
                // An index past the palette is left out, as a transparent one is.
                if (index == control.TransparentColor || index >= map.ColorCount) continue;
                const GifColorType& c = map.Colors[index];
                canvas_[static_cast<size_t>(y) * width_ + x] =
                    0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        }
        lastRect_ = frame;
        lastDisposal_ = control.DisposalMode;
    }

    // Copies the canvas into a surface of its own, so later frames don't alter it. No
    // premultiplying is needed: with alpha 0 or 255 straight and premultiplied words are the same.
    // Returns null when no surface can be made.
    SurfacePtr Snapshot() const {
        SurfacePtr surface = NewImageSurface(width_, height_);
        if (!surface) return nullptr;
        unsigned char* pixels = cairo_image_surface_get_data(surface.get());
        int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < height_; ++y) {
            std::memcpy(SurfaceRow(pixels, stride, y),
                        canvas_.data() + static_cast<size_t>(y) * width_,
                        static_cast<size_t>(width_) * 4);
        }
        cairo_surface_mark_dirty(surface.get());
        return surface;
    }

private:
    size_t Size() const { return static_cast<size_t>(width_) * height_; }

    // Undoes the last frame as its disposal mode asks; other modes leave the canvas alone. Before
    // the first frame the mode is unspecified, so nothing happens.
    void Dispose() {
        if (lastDisposal_ == DISPOSE_BACKGROUND) {
            // The background shows through: viewers clear to transparent, not to the GIF's colour.
            int x0 = std::max(lastRect_.x, 0), y0 = std::max(lastRect_.y, 0);
            // Clipped to the canvas as in Draw, since the stored rectangle is the one the file
            // gave.
            int x1 = std::min(lastRect_.x + lastRect_.w, width_);
            int y1 = std::min(lastRect_.y + lastRect_.h, height_);
            for (int y = y0; y < y1; ++y) {
                std::fill_n(canvas_.begin() + static_cast<ptrdiff_t>(y) * width_ + x0,
                            std::max(x1 - x0, 0), 0u);
            }
        } else if (lastDisposal_ == DISPOSE_PREVIOUS && saved_.size() == canvas_.size()) {
            canvas_ = saved_;
        }
        lastDisposal_ = DISPOSAL_UNSPECIFIED;
    }

    // Must stay declared ahead of canvas_: members are initialised in declaration order, and
    // canvas_ is sized from these two through Size().
    int width_, height_;
    std::vector<uint32_t> canvas_;
    std::vector<uint32_t> saved_;
    Rect lastRect_{0, 0, 0, 0};
    int lastDisposal_ = DISPOSAL_UNSPECIFIED;
};

// Unpacks one frame into a top-down array of palette indices, whatever order the file stores the
// rows in. Returns false as soon as a row can't be read, so a cut-off frame is not used.
bool ReadIndices(GifFileType* gif, int width, int height, bool interlaced,
                 std::vector<uint8_t>& indices) {
    indices.assign(static_cast<size_t>(width) * height, 0);
    auto readRow = [&](int y) {
        return DGifGetLine(gif, indices.data() + static_cast<size_t>(y) * width, width) == GIF_OK;
    };
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            if (!readRow(y)) return false;
        }
        return true;
    }
    // Interlaced rows come in four passes. For a height of 10 they are 0, 8; then 4; then 2, 6;
    // then 1, 3, 5, 7, 9, so each row is filled once.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            if (!readRow(y)) return false;
        }
    }
    return true;
}

// The state without a control block. NO_TRANSPARENT_COLOR is -1, which no byte-sized index equals,
// so Draw's transparency test does not match by accident.
GraphicsControlBlock NoControl() {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
}

}  // namespace

// Walks the records in file order, with a control block applying to the image after it. Frames
// gather in a local Picture, so `out` is unchanged when decoding fails.
bool DecodeGif(std::span<const uint8_t> data, Picture& out) {
    MemoryReader reader{data};
    int error = 0;
    // giflib keeps the pointer to reader, which is declared earlier and so destroyed later than
    // gif.
    std::unique_ptr<GifFileType, DecoderClose> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return false;

    std::unique_ptr<Composer> composer;
    int width = 0, height = 0;
    int64_t pixelsSoFar = 0;
    Picture picture;
    GraphicsControlBlock control = NoControl();
    bool controlSeen = false;
    std::vector<uint8_t> indices;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // Many writers leave out the trailer; frames read whole up to the end still count.
            if (reader.AtEnd() && !picture.Empty()) break;
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return false;
            // A control block of the wrong length is ignored, as viewers do.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                controlSeen = true;
            }
            // The remaining sub-blocks must be read up to the terminator, when block becomes null;
            // otherwise the next record type would be taken from the middle of the extension.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxPictureSide ||
            desc.Height > kMaxPictureSide) {
            return false;
        }
        // A frame's own palette takes precedence over the global one; with neither, its indices
        // have no colours.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount <= 0) return false;
        if (!composer) {
            // The first frame widens a logical screen that is too small for it (broken writers).
            width = std::max(gif->SWidth, desc.Left + desc.Width);
            height = std::max(gif->SHeight, desc.Top + desc.Height);
            // The surface is thrown away at once; it tests whether this size can be had before the
            // canvas and the frames are allocated.
            if (!NewImageSurface(width, height)) return false;
            composer = std::make_unique<Composer>(width, height);
            picture.Reset(width, height, PictureFormat::Gif);
        }
        // A frame costs at least a surface's bookkeeping, so tiny frames are bounded too.
        pixelsSoFar += std::max<int64_t>(int64_t{width} * height, 4096);
        // Each frame is charged for the full screen, because its snapshot has that size. At 1920 x
        // 1080 that is 2073600 pixels, so 64 frames fit in 2^27 and the 65th is refused. Tiny
        // screens are charged 4096 and stop after 32768 frames.
        if (pixelsSoFar > kMaxAnimationPixels) return false;
        if (!ReadIndices(gif.get(), desc.Width, desc.Height, desc.Interlace, indices)) return false;
        composer->Draw(indices, Rect{desc.Left, desc.Top, desc.Width, desc.Height}, *map, control);
        SurfacePtr frame = composer->Snapshot();
        if (!frame) return false;
        // GIF counts delays in hundredths of a second: 10 becomes 100 milliseconds.
        picture.AddFrame(std::move(frame), controlSeen ? control.DelayTime * 10 : 0);
        // Control data is valid for one image; left in place, its transparent index and disposal
        // would carry over to the next frame.
        control = NoControl();
        controlSeen = false;
    }
    if (picture.Empty()) return false;
    out = std::move(picture);
    return true;
}

namespace {

// giflib's output callback, with UserData being the vector given to EGifOpen. Returning the full
// length reports success.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Under half alpha a pixel becomes the transparent colour; GIF has no partial alpha.
bool IsClear(uint32_t argb) {
    return (argb >> 24) < 128;
}

}  // namespace

// Writes one frame with one global palette. Up to 256 colours, or 255 beside transparency, are
// kept exactly; more are quantized. The transparent entry is added last, so quantizing can't
// change it.
bool EncodeGif(cairo_surface_t* surface, std::vector<uint8_t>& out) {
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    // GIF stores the sides in 16 bits.
    if (width > 65535 || height > 65535) return false;
    size_t count = static_cast<size_t>(width) * height;
    std::vector<uint32_t> pixels(count);
    for (int y = 0; y < height; ++y)
        ReadStraightRow(surface, y, pixels.data() + static_cast<size_t>(y) * width);

    bool anyClear = std::any_of(pixels.begin(), pixels.end(), IsClear);
    // One of the 256 indices is kept back for the transparent colour.
    int colourSlots = anyClear ? 255 : 256;
    std::vector<GifByteType> indices(count);
    std::vector<GifColorType> palette;

    std::map<uint32_t, int> exact;
    for (uint32_t p : pixels) {
        if (IsClear(p)) continue;
        exact.emplace(p & 0xFFFFFFu, 0);
        // Going one past the limit is enough to show that quantizing is needed, so the rest
        // needn't be collected.
        if (static_cast<int>(exact.size()) > colourSlots) break;
    }
    if (static_cast<int>(exact.size()) <= colourSlots) {
        // The map stores each colour's index as its value, which the loop below looks up. Visible
        // pixels are all present, since the collecting loop did not stop early.
        for (auto& [rgb, index] : exact) {
            index = static_cast<int>(palette.size());
            palette.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16),
                                           static_cast<GifByteType>(rgb >> 8),
                                           static_cast<GifByteType>(rgb)});
        }
        for (size_t i = 0; i < count; ++i) {
            if (!IsClear(pixels[i]))
                indices[i] = static_cast<GifByteType>(exact[pixels[i] & 0xFFFFFFu]);
        }
    } else {
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (size_t i = 0; i < count; ++i) {
            red[i] = static_cast<GifByteType>(pixels[i] >> 16);
            green[i] = static_cast<GifByteType>(pixels[i] >> 8);
            blue[i] = static_cast<GifByteType>(pixels[i]);
        }
        palette.resize(256);
        int size = colourSlots;
        // size goes in as the number of colours allowed and comes back as the number used. Clear
        // pixels are quantized along with the rest and get their proper index below.
        if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &size,
                              red.data(), green.data(), blue.data(), indices.data(),
                              palette.data()) == GIF_ERROR) {
            return false;
        }
        palette.resize(static_cast<size_t>(std::min(size, colourSlots)));
    }
    int transparent = NO_TRANSPARENT_COLOR;
    if (anyClear) {
        // The next free index, at most 255 because of colourSlots, so it fits a byte. With three
        // exact colours it is 3; with no visible pixel it is 0.
        transparent = static_cast<int>(palette.size());
        palette.push_back(GifColorType{0, 0, 0});
        for (size_t i = 0; i < count; ++i) {
            if (IsClear(pixels[i])) indices[i] = static_cast<GifByteType>(transparent);
        }
    }
    // Palette sizes must be powers of two: 5 colours need 3 bits and are padded with black to 8
    // entries. GifMakeMapObject refuses other counts.
    int bits = GifBitSize(static_cast<int>(palette.size()));
    palette.resize(size_t{1} << bits, GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(1 << bits, palette.data()));
    if (!map) return false;

    out.clear();
    int error = 0;
    std::unique_ptr<GifFileType, EncoderClose> gif(EGifOpen(&out, WriteToVector, &error));
    if (!gif) return false;
    // Selects GIF89a, the version that has graphic control extensions. It has to precede
    // EGifPutScreenDesc, which writes the signature.
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, bits, 0, map.get()) == GIF_ERROR) return false;
    if (anyClear) {
        // The extension must come before the image descriptor, as it applies to the image that
        // follows.
        GraphicsControlBlock control = NoControl();
        control.TransparentColor = transparent;
        GifByteType extension[4];
        size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                             extension) == GIF_ERROR) {
            return false;
        }
    }
    // No local palette, so the indices refer to the global one; not interlaced, so the rows below
    // go out top to bottom.
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) return false;
    for (int y = 0; y < height; ++y) {
        if (EGifPutLine(gif.get(), indices.data() + static_cast<size_t>(y) * width, width) ==
            GIF_ERROR) {
            return false;
        }
    }
    int closeError = 0;
    // Closing writes the trailer, so its result counts as well. release() gives up ownership
    // first, or EncoderClose would close the handle a second time.
    if (EGifCloseFile(gif.release(), &closeError) == GIF_ERROR) return false;
    return true;
}

}  // namespace platform::gfx::codecs

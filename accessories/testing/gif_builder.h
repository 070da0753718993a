// Test fixture part: small GIFs written byte by byte, so a test chooses every frame's offset,
// delay and disposal, and can cut or spoil the bytes where it likes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace accessories::testing {

// Palette of every built GIF: 0 red, 1 green, 2 blue, 3 white.
inline constexpr uint32_t kGifPalette[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

struct GifFrameSpec {
    int left = 0, top = 0, width = 1, height = 1;
    uint8_t colour = 0;   // palette index filling the frame
    int delay = 0;        // hundredths of a second
    int disposal = 0;
    bool control = true;  // with a graphic control extension
};

inline void PutWord(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Image data of one colour: a clear code before every pixel keeps the codes 3 bits wide.
inline void PutImageData(std::vector<uint8_t>& out, int pixels, uint8_t colour) {
    std::vector<uint8_t> packed;
    uint32_t acc = 0;
    int bits = 0;
    auto code = [&](uint32_t c) {
        acc |= c << bits;
        bits += 3;
        while (bits >= 8) {
            packed.push_back(static_cast<uint8_t>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        code(4);
        code(colour);
    }
    code(5);
    if (bits > 0) packed.push_back(static_cast<uint8_t>(acc & 0xFF));
    out.push_back(2);  // minimum code size
    for (size_t at = 0; at < packed.size(); at += 255) {
        size_t n = std::min<size_t>(255, packed.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
}

inline std::vector<uint8_t> MakeGif(int width, int height, const std::vector<GifFrameSpec>& frames,
                                    bool loopExtension = true) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(0x81);  // global table of 4 colours
    out.push_back(0);
    out.push_back(0);
    for (uint32_t c : kGifPalette) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    if (loopExtension) {
        const char* app = "SUITELOOP10";  // an application extension the walk skips
        out.insert(out.end(), {0x21, 0xFF, 0x0B});
        out.insert(out.end(), app, app + 11);
        out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
    }
    for (const GifFrameSpec& f : frames) {
        if (f.control) {
            out.insert(out.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>((f.disposal & 7) << 2)});
            PutWord(out, f.delay);
            out.insert(out.end(), {0x00, 0x00});
        }
        out.push_back(0x2C);
        PutWord(out, f.left);
        PutWord(out, f.top);
        PutWord(out, f.width);
        PutWord(out, f.height);
        out.push_back(0);
        PutImageData(out, f.width * f.height, f.colour);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace accessories::testing

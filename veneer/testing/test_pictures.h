// Test fixture parts for the drawing tests: GDI+ running for the test's duration, and small
// picture files written on the spot with known colours.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/testing/stored_pixels.h"
#include "veneer/draw.h"

namespace veneer::testing {

class ScopedGdiplus {
public:
    ScopedGdiplus() { VnrInitialize(0); }
    ~ScopedGdiplus() { VnrUninitialize(); }
    ScopedGdiplus(const ScopedGdiplus&) = delete;
    ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;
};

// The pixel stored at (x, y) of a bitmap, or of the bitmap selected into a memory DC:
// 0xAARRGGBB, premultiplied; 0 outside the bitmap.
using platform::testing::StoredArgb;

// The first bytes of a file, to tell the format it was written in.
inline std::string FileMagic(const std::string& nativePath, size_t count = 4) {
    std::ifstream in(nativePath, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}
inline bool IsPng(const std::string& path) { return FileMagic(path) == "\x89PNG"; }
inline bool IsJpeg(const std::string& path) { return FileMagic(path, 2) == "\xFF\xD8"; }

// Writes a width x height picture whose pixel (x, y) is colour(x, y) (0xAARRGGBB, straight
// alpha). `mime` chooses the format. Needs GDI+ running. True when the file was written.
inline bool WritePicture(const std::string& gbkPath, int width, int height,
                         const std::function<uint32_t(int, int)>& colour,
                         const char16_t* mime = u"image/png") {
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(colour(x, y)));
    UINT count = 0, bytes = 0;
    Gdiplus::GetImageEncodersSize(&count, &bytes);
    std::vector<Gdiplus::ImageCodecInfo> encoders(count);
    Gdiplus::GetImageEncoders(count, bytes, encoders.data());
    for (const auto& e : encoders) {
        if (std::u16string_view(e.MimeType) != mime) continue;
        std::u16string name = platform::Cp936ToUtf16(gbkPath);
        return bitmap.Save(name.c_str(), &e.Clsid) == Gdiplus::Ok;
    }
    return false;
}

inline bool WriteSolidPicture(const std::string& gbkPath, int width, int height, uint32_t argb,
                              const char16_t* mime = u"image/png") {
    return WritePicture(gbkPath, width, height, [argb](int, int) { return argb; }, mime);
}

}  // namespace veneer::testing

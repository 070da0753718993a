// A picture being drawn: a transparent ARGB32 surface with the few shapes the skin uses, and
// text through the suite's own fonts.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/gfx/surface_ptr.h"

namespace skingen {

// 0xAARRGGBB, straight alpha.
using Argb = uint32_t;

constexpr Argb WithAlpha(Argb c, uint8_t alpha) {
    return (static_cast<Argb>(alpha) << 24) | (c & 0x00FFFFFFu);
}

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ok() const { return cr_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    cairo_t* Cr() const { return cr_; }
    cairo_surface_t* Surface() const { return surface_.get(); }

    void SetColor(Argb c);
    // Replaces the pixels of the rectangle (no blending), so fixtures get exact values.
    void Fill(double x, double y, double w, double h, Argb c);
    void FillRounded(double x, double y, double w, double h, double r, Argb c);
    // A one-pixel outline whose outer edge is the rectangle's edge.
    void StrokeRounded(double x, double y, double w, double h, double r, Argb c, double width = 1);
    void FillCircle(double cx, double cy, double r, Argb c);
    void Line(double x0, double y0, double x1, double y1, double width, Argb c);

    // Text in code page 936 (as every literal of the suite is), centred on (cx, cy), in the
    // family the suite draws for `gbkFace`, `pixelSize` pixels high.
    void TextCentred(const char* gbkText, const char* gbkFace, double pixelSize, bool bold,
                     double cx, double cy, Argb c);

    // Writes a PNG, making missing folders; false when it cannot.
    bool SavePng(const std::string& nativePath) const;

private:
    void RoundedPath(double x, double y, double w, double h, double r);

    int width_;
    int height_;
    platform::gfx::SurfacePtr surface_;
    cairo_t* cr_ = nullptr;
};

}  // namespace skingen

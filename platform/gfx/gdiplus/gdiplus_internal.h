// What the GDI+ families share; private to the library.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/gfx/pictures/picture.h"

namespace Gdiplus::detail {

// True while a GdiplusStartup is running.
bool Started();

bool SameGuid(const GUID& a, const GUID& b);

// The format an encoder of GetImageEncoders writes. Unknown with `listed` true for an encoder
// in the list that cannot write (TIFF); `listed` false for a class id that is no encoder.
platform::gfx::PictureFormat EncoderFormat(const CLSID& clsid, bool& listed);

// A UTF-16 file name as the file system names it (via code page 936, as the suite's names are
// made, so both spellings reach the same file).
std::string NativePath(const WCHAR* path);

}  // namespace Gdiplus::detail

namespace Gdiplus {

// Keeps a DC's context as it was: each operation saves and restores the cairo state.
class Graphics::Scope {
public:
    explicit Scope(const Graphics& graphics) : cr_(graphics.Context()) {
        if (!cr_) return;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_set_operator(cr_, graphics.compositing_ == CompositingModeSourceCopy
                                    ? CAIRO_OPERATOR_SOURCE
                                    : CAIRO_OPERATOR_OVER);
    }
    ~Scope() {
        if (!cr_) return;
        cairo_new_path(cr_);
        cairo_restore(cr_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    cairo_t* get() const { return cr_; }

private:
    cairo_t* cr_;
};

}  // namespace Gdiplus

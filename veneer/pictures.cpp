/*
 * Sets window translucency and measures, rescales, saves and captures pictures through GDI+ and
 * GDI. Both Compress functions work out a target size and hand it to Rescale, which draws into a
 * 32-bit bitmap and passes that to SaveAs; SaveBitmap builds its own copy and ends in SaveAs too.
 * SaveAs finds its encoder by MIME type through GetEncoderClsid. GDI+ must be started before any
 * of the image functions run. Results differ in meaning: the rescalers return a GDI+ status, where
 * 0 is success, while SaveBitmap returns 1 for success.
 */
#include "veneer/pictures.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/modules.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/ui.h"

namespace {

typedef BOOL(WINAPI* SetLayeredProc)(HWND, COLORREF, BYTE, DWORD);

// Looked up by name at each call, so a system without layered windows only loses translucency.
bool CallSetLayeredWindowAttributes(HWND hwnd, int alpha) {
    HMODULE user32 = ::LoadLibraryA("User32.DLL");
    if (!user32) return false;
    auto proc = reinterpret_cast<SetLayeredProc>(::GetProcAddress(user32, "SetLayeredWindowAttributes"));
    // The clamp comes before the cast because a byte would wrap: 300 becomes 255 here, not 44.
    if (proc) proc(hwnd, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), LWA_ALPHA);
    ::FreeLibrary(user32);
    // True says only that the function exists on this system, not that the call took effect.
    return proc != nullptr;
}

// A null path becomes empty text, so the failure shows up as a GDI+ status.
std::u16string Wide(const char* text) { return platform::Cp936ToUtf16(text ? text : ""); }

// GDI+'s JPEG quality parameter at 100, as every picture here is saved.
struct QualityParameters {
    LONG quality = 100;
    Gdiplus::EncoderParameters params{};
    QualityParameters() {
        params.Count = 1;
        params.Parameter[0].Guid = Gdiplus::EncoderQuality;
        params.Parameter[0].NumberOfValues = 1;
        params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
        // The parameter block points at this object's own `quality`, so the object must outlive
        // the Save call. A copy would still point into its source, hence the deleted copy
        // operations.
        params.Parameter[0].Value = &quality;
    }
    QualityParameters(const QualityParameters&) = delete;
    QualityParameters& operator=(const QualityParameters&) = delete;
};

Gdiplus::Status SaveAs(Gdiplus::Image* image, const char* path, const std::u16string& mime) {
    CLSID encoder{};
    if (GetEncoderClsid(mime.c_str(), &encoder) < 0) return Gdiplus::UnknownImageFormat;
    QualityParameters quality;
    std::u16string name = Wide(path);
    return image->Save(name.c_str(), &encoder, &quality.params);
}

// Rescales `source` to width x height and saves it in the format of the destination's extension.
int Rescale(Gdiplus::Image& source, const char* destination, int width, int height) {
    // Truncation in the callers can bring a thin picture's short side to 0: 1000x3 limited to 100
    // gives 100 * 3 / 1000 = 0, which is refused here.
    if (width <= 0 || height <= 0) return Gdiplus::InvalidParameter;
    // The file being written decides its format (a.png shrunk into b.jpg is a JPEG).
    char ext[260] = {};
    if (!destination || !GetExtFromName(destination, ext, sizeof ext) || !ext[0])
        return Gdiplus::UnknownImageFormat;
    std::string lower(ext);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lowered extension is used as the MIME subtype, and the JPEG type is image/jpeg. An
    // extension that matches no encoder ends as UnknownImageFormat in SaveAs.
    if (lower == "jpg") lower = "jpeg";
    Gdiplus::Bitmap scaled(width, height, PixelFormat32bppARGB);
    if (Gdiplus::Status status = scaled.GetLastStatus(); status != Gdiplus::Ok) return status;
    {
        // The inner scope destroys the Graphics, finishing its drawing, before the bitmap is
        // saved.
        Gdiplus::Graphics graphics(&scaled);
        graphics.DrawImage(&source, 0, 0, width, height);
    }
    return SaveAs(&scaled, destination, u"image/" + platform::Cp936ToUtf16(lower));
}

// Returns an object even when the file cannot be read; callers must check GetLastStatus before
// using it.
std::unique_ptr<Gdiplus::Image> Load(const char* path) {
    std::u16string name = Wide(path);
    return std::make_unique<Gdiplus::Image>(name.c_str());
}

}  // namespace

// ---- layered windows -------------------------------------------------------------------------

int WINAPI PreDlgTrans(HWND hwnd) {
    LONG exStyle = ::GetWindowLongA(hwnd, GWL_EXSTYLE);
    // Windows applies the alpha only to a window with this style, so this must run before
    // SetDlgTrans; TransDialog does both in order.
    if (!(exStyle & WS_EX_LAYERED)) ::SetWindowLongA(hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    return 1;
}

int WINAPI SetDlgTrans(HWND hwnd, int alpha) {
    CallSetLayeredWindowAttributes(hwnd, alpha);
    return 1;
}

int WINAPI TransDialog(HWND hwnd, int alpha) {
    PreDlgTrans(hwnd);
    return CallSetLayeredWindowAttributes(hwnd, alpha) ? 1 : 0;
}

// ---- sizes and encoders ----------------------------------------------------------------------

ULONGLONG WINAPI GetTFileSize(const char* path) {
    if (!path) return 0;
    int64_t size = platform::FileSize(path);
    // A negative size counts as 0, so a failed lookup and an empty file look the same to the
    // caller.
    return size < 0 ? 0 : static_cast<ULONGLONG>(size);
}

// Returns 1 even when the picture cannot be loaded; a size of 0x0 is the sign of that. Only a null
// `size` gives 0.
int WINAPI GetTBitmapSize(const char* path, SIZE* size) {
    if (!size) return 0;
    auto image = Load(path);
    bool ok = image->GetLastStatus() == Gdiplus::Ok;
    size->cx = ok ? static_cast<LONG>(image->GetWidth()) : 0;
    size->cy = ok ? static_cast<LONG>(image->GetHeight()) : 0;
    return 1;
}

// Returns the encoder's index, or -1 when none matches; `clsid` is written only on a match.
int WINAPI GetEncoderClsid(const WCHAR* mimeType, CLSID* clsid) {
    if (!mimeType || !clsid) return -1;
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return -1;
    // GDI+ puts the strings the records point to in the same buffer, so it needs more than `count`
    // records. The byte count is rounded up to whole records: with 100-byte records, 1050 bytes
    // would take 11.
    size_t records = (bytes + sizeof(Gdiplus::ImageCodecInfo) - 1) / sizeof(Gdiplus::ImageCodecInfo);
    std::vector<Gdiplus::ImageCodecInfo> encoders(std::max<size_t>(records, count));
    if (Gdiplus::GetImageEncoders(count, bytes, encoders.data()) != Gdiplus::Ok) return -1;
    // The comparison is exact, including case, so callers pass lower-case types.
    std::u16string_view wanted(mimeType);
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType && wanted == std::u16string_view(encoders[i].MimeType)) {
            *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- rescaling -------------------------------------------------------------------------------

int WINAPI CompressBitmapByPercent(const char* source, const char* destination, int percent) {
    auto image = Load(source);
    if (Gdiplus::Status status = image->GetLastStatus(); status != Gdiplus::Ok) return status;
    int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    float f = static_cast<float>(percent) * 0.01f;
    int nw, nh;
    // The side across follows the new long side through the aspect ratio, in single precision.
    if (w > h) {
        // The casts drop fractions. For 640x320 at 50 percent, f is 0.5, nw is 320 and nh is 320 /
        // 2 = 160.
        nw = static_cast<int>(f * static_cast<float>(w));
        nh = static_cast<int>(static_cast<float>(nw) / (static_cast<float>(w) / static_cast<float>(h)));
    } else if (h > w) {
        nh = static_cast<int>(f * static_cast<float>(h));
        nw = static_cast<int>(static_cast<float>(nh) * (static_cast<float>(w) / static_cast<float>(h)));
    } else {
        nw = nh = static_cast<int>(f * static_cast<float>(w));
    }
    return Rescale(*image, destination, nw, nh);
}

int WINAPI CompressBitmapByMaxLength(const char* source, const char* destination, int maxLength) {
    std::unique_ptr<Gdiplus::Image> image;
    int w = 0, h = 0;
    // A JPEG is decoded no larger than the result needs: a camera's picture shrunk to a face
    // decodes at an eighth of its size instead of every one of its pixels.
    platform::gfx::Picture reduced;
    // The target size comes from the `w` and `h` the loader reports, not from the reduced
    // picture's own size. Other formats, and limits of 0 or less, go to the full load below.
    if (maxLength > 0 && platform::gfx::LoadPictureFileReduced(source, maxLength, reduced, &w, &h) &&
        reduced.Format() == platform::gfx::PictureFormat::Jpeg) {
        HBITMAP pixels = platform::gfx::CreateBitmapOnSurface(reduced.Surface());
        if (pixels) {
            image = std::make_unique<Gdiplus::Bitmap>(pixels, nullptr);
            ::DeleteObject(pixels);
        }
    }
    if (!image || image->GetLastStatus() != Gdiplus::Ok) {
        image = Load(source);
        if (Gdiplus::Status status = image->GetLastStatus(); status != Gdiplus::Ok) return status;
        w = static_cast<int>(image->GetWidth());
        h = static_cast<int>(image->GetHeight());
    }
    int m = maxLength;
    int nw = w, nh = h;
    // Pictures are only ever shrunk: 4000x3000 limited to 1000 becomes 1000x750, while 800x600
    // keeps its size but is still encoded again. The product is taken in 64 bits so that it cannot
    // overflow.
    if (w > h && w > m) {
        nw = m;
        nh = static_cast<int>(static_cast<int64_t>(m) * h / w);
    } else if (h > w && h > m) {
        nh = m;
        nw = static_cast<int>(static_cast<int64_t>(m) * w / h);
    } else if (w == h && w > m) {
        nw = nh = m;
    }
    return Rescale(*image, destination, nw, nh);
}

// ---- the system viewer -----------------------------------------------------------------------

int WINAPI SysShowPicture(const char* path) {
    // The shell shows an existing picture with the desktop's viewer and refuses anything else;
    // a viewer that cannot be started is reported there.
    if (path && *path) ::ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    // The result does not tell whether a viewer opened; a null or empty path gives 1 as well.
    return 1;
}

// ---- bitmaps ---------------------------------------------------------------------------------

HBITMAP WINAPI GetHBitmapFromDC(HDC dc, int x, int y, int width, int height) {
    if (!dc) return nullptr;
    // Made compatible with `dc`, not with the new memory DC, whose initial bitmap is monochrome
    // and would give a monochrome copy.
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
    if (!bitmap) return nullptr;
    HDC mem = ::CreateCompatibleDC(dc);
    if (!mem) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    ::BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    // The bitmap is no longer selected into any DC; the caller owns it and must delete it.
    return bitmap;
}

int WINAPI SaveBitmap(CBitmap* bitmap, CString path, CString* savedAs) {
    CString ext;
    int dot = path.ReverseFind('.');
    if (dot >= 0) ext = path.Mid(dot + 1);
    ext.MakeLower();
    std::u16string mime;
    if (ext == "jpg" || ext == "jpeg") mime = u"image/jpeg";
    else if (ext == "bmp") mime = u"image/bmp";
    else if (ext == "png") mime = u"image/png";
    else if (ext == "gif") mime = u"image/gif";
    else {
        // An unlisted extension is kept and added to: "shot.tif" is saved as "shot.tif.jpg".
        path += ".jpg";
        mime = u"image/jpeg";
    }
    // Set before anything can fail, so the caller gets the final name even when the result is 0.
    if (savedAs) *savedAs = path;

    HBITMAP handle = bitmap ? static_cast<HBITMAP>(bitmap->GetSafeHandle()) : nullptr;
    if (!handle) return 0;
    Gdiplus::Bitmap source(handle, nullptr);
    if (source.GetLastStatus() != Gdiplus::Ok) return 0;
    INT w = static_cast<INT>(source.GetWidth()), h = static_cast<INT>(source.GetHeight());
    Gdiplus::Bitmap copy(w, h, PixelFormat32bppARGB);
    if (copy.GetLastStatus() != Gdiplus::Ok) return 0;
    {
        Gdiplus::Graphics graphics(&copy);
        graphics.DrawImage(&source, 0, 0, w, h);
    }
    return SaveAs(&copy, path.GetString(), mime) == Gdiplus::Ok ? 1 : 0;
}

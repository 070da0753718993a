// Start-up and shut-down, and the image encoder list.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gfx/gdiplus/gdiplus_internal.h"

namespace Gdiplus {

namespace {

// Hands out start-up tokens, remembers which are still running, and publishes a fixed table of
// image encoders. GdiplusStartup adds a token to a mutex-guarded set, GdiplusShutdown removes it,
// and detail::Started tells whether any is left. A caller asks GetImageEncodersSize for the count
// and bytes, then passes both to GetImageEncoders to copy the table. EncoderFormat searches the
// same table by class id to find what to write.
std::atomic<ULONG_PTR> g_nextToken{1};

// Tokens of the start-ups still running; a shut-down counts once, with a token it was given.
struct Starts {
    // Held for every read or change of tokens.
    std::mutex mutex;
    std::set<ULONG_PTR> tokens;
};
Starts& RunningStarts() {
    // Never freed, so a shut-down made from a static destructor at exit still finds a working
    // mutex.
    static Starts* starts = new Starts;
    return *starts;
}

// Takes a number from the start-up counter but does not enter it in the running set, so a hook
// alone does not count as a start and Unhook has nothing to undo.
Status WINAPI Hook(ULONG_PTR* token) {
    if (!token) return InvalidParameter;
    *token = g_nextToken.fetch_add(1);
    return Ok;
}

VOID WINAPI Unhook(ULONG_PTR) {}

// Spreads d4 and the low 48 bits of d5 over the last eight bytes, highest first: 0x9a73 and
// 0x0000f81ef32e become 9a 73 00 00 f8 1e f3 2e.
constexpr GUID Guid(uint32_t d1, uint16_t d2, uint16_t d3, uint16_t d4, uint64_t d5) {
    return GUID{
        d1,
        d2,
        d3,
        {static_cast<uint8_t>(d4 >> 8), static_cast<uint8_t>(d4), static_cast<uint8_t>(d5 >> 40),
         static_cast<uint8_t>(d5 >> 32), static_cast<uint8_t>(d5 >> 24),
         static_cast<uint8_t>(d5 >> 16), static_cast<uint8_t>(d5 >> 8), static_cast<uint8_t>(d5)}};
}

// Pairs the public description of an encoder with the picture format it writes.
struct Encoder {
    ImageCodecInfo info;
    platform::gfx::PictureFormat format;
};

constexpr DWORD kEncoderFlags =
    ImageCodecFlagsEncoder | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;

// The order here is the order in which callers receive the encoders.
const Encoder kEncoders[] = {
    {{Guid(0x557cf400, 0x1a04, 0x11d3, 0x9a73, 0x0000f81ef32e),
      Guid(0xb96b3cab, 0x0728, 0x11d3, 0x9d7b, 0x0000f81ef32e), u"Built-in BMP Codec", nullptr,
      u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
     platform::gfx::PictureFormat::Bmp},
    {{Guid(0x557cf401, 0x1a04, 0x11d3, 0x9a73, 0x0000f81ef32e),
      Guid(0xb96b3cae, 0x0728, 0x11d3, 0x9d7b, 0x0000f81ef32e), u"Built-in JPEG Codec", nullptr,
      u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", kEncoderFlags, 1, 0, 0, nullptr,
      nullptr},
     platform::gfx::PictureFormat::Jpeg},
    {{Guid(0x557cf402, 0x1a04, 0x11d3, 0x9a73, 0x0000f81ef32e),
      Guid(0xb96b3cb0, 0x0728, 0x11d3, 0x9d7b, 0x0000f81ef32e), u"Built-in GIF Codec", nullptr,
      u"GIF", u"*.GIF", u"image/gif", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
     platform::gfx::PictureFormat::Gif},
    {{Guid(0x557cf405, 0x1a04, 0x11d3, 0x9a73, 0x0000f81ef32e),
      Guid(0xb96b3cb1, 0x0728, 0x11d3, 0x9d7b, 0x0000f81ef32e), u"Built-in TIFF Codec", nullptr,
      u"TIFF", u"*.TIF;*.TIFF", u"image/tiff", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
     platform::gfx::PictureFormat::Unknown},
    {{Guid(0x557cf406, 0x1a04, 0x11d3, 0x9a73, 0x0000f81ef32e),
      Guid(0xb96b3caf, 0x0728, 0x11d3, 0x9d7b, 0x0000f81ef32e), u"Built-in PNG Codec", nullptr,
      u"PNG", u"*.PNG", u"image/png", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
     platform::gfx::PictureFormat::Png},
};

constexpr UINT kEncoderCount = sizeof(kEncoders) / sizeof(kEncoders[0]);

}  // namespace

const GUID EncoderQuality = Guid(0x1d5be4b5, 0xfa4a, 0x452d, 0x9cdd, 0x5db35105e7eb);

Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                             GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    // Without the background thread the caller has to use the hooks, and output is the only way to
    // hand them over.
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    // When the thread is not suppressed both hooks are set to null, so the caller never reads
    // stale pointers.
    if (output) {
        output->NotificationHook = input->SuppressBackgroundThread ? Hook : nullptr;
        output->NotificationUnhook = input->SuppressBackgroundThread ? Unhook : nullptr;
    }
    // Reached only after all checks, so a refused start leaves no token behind.
    Starts& starts = RunningStarts();
    std::lock_guard lock(starts.mutex);
    *token = g_nextToken.fetch_add(1);
    starts.tokens.insert(*token);
    return Ok;
}

VOID WINAPI GdiplusShutdown(ULONG_PTR token) {
    Starts& starts = RunningStarts();
    std::lock_guard lock(starts.mutex);
    // Erasing an unknown or already removed token does nothing, so a repeated shut-down cannot end
    // another caller's start.
    starts.tokens.erase(token);
}

Status WINAPI GetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) return InvalidParameter;
    *numEncoders = kEncoderCount;
    *size = kEncoderCount * sizeof(ImageCodecInfo);
    return Ok;
}

Status WINAPI GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    // The count must match exactly, while the buffer may be larger than needed.
    if (!encoders || numEncoders != kEncoderCount ||
        size < kEncoderCount * sizeof(ImageCodecInfo)) {
        return InvalidParameter;
    }
    // Copies the structures only; their text pointers lead to string literals, which outlive the
    // caller's buffer.
    for (UINT i = 0; i < kEncoderCount; ++i) encoders[i] = kEncoders[i].info;
    return Ok;
}

namespace detail {

bool Started() {
    Starts& starts = RunningStarts();
    std::lock_guard lock(starts.mutex);
    return !starts.tokens.empty();
}

bool SameGuid(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

platform::gfx::PictureFormat EncoderFormat(const CLSID& clsid, bool& listed) {
    for (const Encoder& e : kEncoders) {
        if (SameGuid(e.info.Clsid, clsid)) {
            listed = true;
            return e.format;
        }
    }
    listed = false;
    return platform::gfx::PictureFormat::Unknown;
}

std::string NativePath(const WCHAR* path) {
    // Null and empty names both give an empty string without any conversion.
    if (!path || !*path) return std::string();
    std::string gbk = platform::Utf16ToCp936(path);
    return platform::ToNativePath(gbk.c_str());
}

}  // namespace detail

}  // namespace Gdiplus

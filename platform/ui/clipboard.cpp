#include "platform/ui/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/base/thread.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/ui_state_internal.h"

namespace {

using platform::ui::SharedForm;
using platform::ui::detail::ClipboardState;
using Entry = platform::ui::detail::UiState::Clipboard::Entry;

constexpr size_t kBmpFileHeader = 14;  // what a BMP file has before the packed DIB of CF_DIB

void Free(UINT format, const Entry& entry) {
    if (!entry.data) return;
    if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject(entry.data);
    else
        GlobalFree(entry.data);
}

bool OpenedHere() { return ClipboardState().openThread != 0 && ClipboardState().openThread == GetCurrentThreadId(); }

// ---- pictures ------------------------------------------------------------------------------

// A bitmap holding the picture that PNG, BMP or another picture file's bytes hold; null when
// they hold none.
HBITMAP BitmapFromPictureBytes(std::span<const uint8_t> bytes) {
    platform::gfx::Picture picture;
    if (!platform::gfx::DecodePicture(bytes, picture) || !picture.Surface()) return nullptr;
    return platform::gfx::CreateBitmapOnSurface(picture.Surface());
}

// CF_BITMAP from a packed DIB (CF_DIB: the info header, masks and palette, then the pixels).
HBITMAP BitmapFromDib(HGLOBAL dib) {
    const SIZE_T size = GlobalSize(dib);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (!bytes) return nullptr;
    // As a BMP file whose header gives no pixel offset: the pixels follow the palette.
    std::vector<uint8_t> file(kBmpFileHeader, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), bytes, bytes + size);
    GlobalUnlock(dib);
    return BitmapFromPictureBytes(file);
}

// CF_DIB from a bitmap's pixels: a BMP file without its file header.
HGLOBAL DibFromBitmap(HBITMAP bitmap) {
    cairo_surface_t* surface = platform::gfx::BitmapSurface(bitmap);
    std::vector<uint8_t> file;
    if (!surface || !platform::gfx::EncodePicture(surface, platform::gfx::PictureFormat::Bmp, 0, file) ||
        file.size() <= kBmpFileHeader)
        return nullptr;
    return platform::GlobalAllocBytes(file.data() + kBmpFileHeader, file.size() - kBmpFileHeader);
}

bool EncodePng(HBITMAP bitmap, std::vector<uint8_t>* png) {
    cairo_surface_t* surface = platform::gfx::BitmapSurface(bitmap);
    if (!surface) return false;
    png->clear();
    return platform::gfx::EncodePicture(surface, platform::gfx::PictureFormat::Png, 0, *png) && !png->empty();
}

// ---- formats made from others --------------------------------------------------------------

// The format `format` is made from when it is asked for and not there (0: none): the two
// texts from each other, CF_OEMTEXT from the wide text, and the two picture forms from each
// other.
UINT SourceOf(UINT format) {
    switch (format) {
        case CF_TEXT:
        case CF_OEMTEXT: return CF_UNICODETEXT;
        case CF_UNICODETEXT: return CF_TEXT;
        case CF_DIB: return CF_BITMAP;
        case CF_BITMAP: return CF_DIB;
        default: return 0;
    }
}

// Null when the source is not there or cannot be converted.
HANDLE Synthesize(UINT format) {
    auto& formats = ClipboardState().formats;
    auto it = formats.find(SourceOf(format));
    if (it == formats.end() || !it->second.data) return nullptr;
    HANDLE source = it->second.data;
    switch (format) {
        case CF_TEXT:
        case CF_OEMTEXT: return platform::GlobalAllocText(platform::Utf16ToCp936(platform::GlobalReadText16(source)));
        case CF_UNICODETEXT: return platform::GlobalAllocText(platform::Cp936ToUtf16(platform::GlobalReadText(source)));
        case CF_DIB: return DibFromBitmap(static_cast<HBITMAP>(source));
        case CF_BITMAP: return BitmapFromDib(source);
        default: return nullptr;
    }
}

bool Synthesizable(UINT format) {
    UINT source = SourceOf(format);
    return source && ClipboardState().formats.count(source) > 0;
}

// ---- the display's clipboard ---------------------------------------------------------------

std::shared_ptr<platform::ui::ClipboardBridge> Bridge() {
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (ClipboardState().bridgeChosen) return ClipboardState().bridge;
    }
    std::shared_ptr<platform::ui::ClipboardBridge> made;
    if (std::string(platform::ui::CurrentBackend().Name()) == "x11") made = platform::ui::MakeX11ClipboardBridge();
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!ClipboardState().bridgeChosen) {
        ClipboardState().bridge = made;
        ClipboardState().bridgeChosen = true;
    }
    return ClipboardState().bridge;
}

// The format another program's form arrives as; the others are made from it on request.
UINT FormatOf(SharedForm form, UINT html) {
    switch (form) {
        case SharedForm::kText: return CF_TEXT;
        case SharedForm::kHtml: return html;
        case SharedForm::kPng: return CF_BITMAP;
    }
    return 0;
}

// Whether `format` can be had from what another program offers as `form`.
bool Offers(SharedForm form, UINT format, UINT html) {
    switch (form) {
        case SharedForm::kText: return format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT;
        case SharedForm::kHtml: return format == html;
        case SharedForm::kPng: return format == CF_BITMAP || format == CF_DIB;
    }
    return false;
}

// HTML as other programs give it (UTF-8, some in UTF-16) to UTF-8.
std::string HtmlAsUtf8(const std::string& bytes) {
    const bool bom = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE;
    const bool wide = bom || (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] != 0 && bytes[1] == 0);
    if (!wide) return bytes;
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    if (bom) text.erase(0, 1);
    return platform::Utf16ToUtf8(text);
}

// What another program gave as `form`, in the format it arrives as; null when it is unusable.
HANDLE Import(SharedForm form, const std::string& bytes) {
    switch (form) {
        case SharedForm::kText: return platform::GlobalAllocText(platform::Utf8ToCp936(bytes));
        case SharedForm::kHtml: return platform::GlobalAllocText(platform::ui::BuildHtmlClipboardText(HtmlAsUtf8(bytes)));
        case SharedForm::kPng:
            return BitmapFromPictureBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    return nullptr;
}

// When another program owns the display's clipboard, what it offers replaces what this process
// holds; each form is read when it is first asked for.
void TakeOverOutside() {
    const UINT html = platform::ui::HtmlClipboardFormat();
    auto bridge = Bridge();
    std::vector<SharedForm> forms;
    if (!bridge || !bridge->OutsideForms(&forms)) return;
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    for (auto& [format, entry] : ClipboardState().formats) Free(format, entry);
    ClipboardState().formats.clear();
    ClipboardState().owner = nullptr;
    for (SharedForm form : forms) ClipboardState().formats[FormatOf(form, html)] = Entry{nullptr, false, true};
}

// Reads another program's data for `format` if it waits to be read; a form the program no
// longer gives is dropped.
void FetchOutside(UINT format) {
    const UINT html = platform::ui::HtmlClipboardFormat();
    std::shared_ptr<platform::ui::ClipboardBridge> bridge;
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        auto it = ClipboardState().formats.find(format);
        if (it == ClipboardState().formats.end() || !it->second.outside) return;
        bridge = ClipboardState().bridge;
    }
    const SharedForm form = format == CF_TEXT ? SharedForm::kText : format == html ? SharedForm::kHtml : SharedForm::kPng;
    std::string bytes;
    HANDLE made = bridge && bridge->OutsideData(form, &bytes) ? Import(form, bytes) : nullptr;
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    auto& formats = ClipboardState().formats;
    auto it = formats.find(format);
    if (it == formats.end() || !it->second.outside) {
        Free(format, Entry{made, false, false});
        return;
    }
    if (made)
        it->second = Entry{made, false, false};
    else
        formats.erase(it);
}

// What this process holds, in the forms the display shares.
platform::ui::SharedClipboard SharedContent(UINT html) {
    platform::ui::SharedClipboard content;
    auto& formats = ClipboardState().formats;
    auto data = [&](UINT format) -> HANDLE {
        auto it = formats.find(format);
        return it == formats.end() ? nullptr : it->second.data;
    };
    if (HANDLE text = data(CF_TEXT))
        content.text = platform::Cp936ToUtf8(platform::GlobalReadText(text));
    else if (HANDLE wide = data(CF_UNICODETEXT))
        content.text = platform::Utf16ToUtf8(platform::GlobalReadText16(wide));
    std::string fragment;
    if (HANDLE page = data(html); page && platform::ui::ExtractHtmlClipboardFragment(platform::GlobalReadText(page), fragment))
        content.html = "<meta charset=\"utf-8\">" + fragment;
    if (HANDLE bitmap = data(CF_BITMAP)) {
        EncodePng(static_cast<HBITMAP>(bitmap), &content.png);
    } else if (HANDLE dib = data(CF_DIB)) {
        if (HBITMAP made = BitmapFromDib(dib)) {
            EncodePng(made, &content.png);
            DeleteObject(made);
        }
    }
    return content;
}

// A bridge a test installed goes with a test's reset; the next use chooses again.
void ForgetBridge() {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    ClipboardState().bridge.reset();
    ClipboardState().bridgeChosen = false;
}

const platform::ui::detail::OnResetUiState g_reset{ForgetBridge};

}  // namespace

namespace platform::ui {

void SetClipboardBridge(std::shared_ptr<ClipboardBridge> bridge) {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    ClipboardState().bridge = std::move(bridge);
    ClipboardState().bridgeChosen = true;
}

}  // namespace platform::ui

BOOL OpenClipboard(HWND owner) {
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (ClipboardState().openThread && ClipboardState().openThread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (ClipboardState().openThread) {  // opened again by the same thread
            ClipboardState().openWindow = owner;
            return TRUE;
        }
        ClipboardState().openThread = GetCurrentThreadId();
        ClipboardState().openWindow = owner;
        ClipboardState().changed = false;
    }
    TakeOverOutside();
    return TRUE;
}

BOOL CloseClipboard() {
    const UINT html = platform::ui::HtmlClipboardFormat();
    platform::ui::SharedClipboard content;
    std::shared_ptr<platform::ui::ClipboardBridge> bridge;
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (!OpenedHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        ClipboardState().openThread = 0;
        ClipboardState().openWindow = nullptr;
        if (ClipboardState().bridgeChosen && ClipboardState().changed) bridge = ClipboardState().bridge;
        if (bridge) content = SharedContent(html);
        ClipboardState().changed = false;
    }
    if (bridge) bridge->Publish(content);
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    for (auto& [format, entry] : ClipboardState().formats) Free(format, entry);
    ClipboardState().formats.clear();
    ClipboardState().owner = ClipboardState().openWindow;
    ClipboardState().changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    const UINT html = platform::ui::HtmlClipboardFormat();
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!OpenedHere() || format == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT || format == CF_BITMAP ||
        format == CF_DIB || format == html)
        ClipboardState().changed = true;
    auto& formats = ClipboardState().formats;
    auto& entry = formats[format];
    if (entry.data != data) Free(format, entry);
    entry = Entry{data, false, false};
    // A form put now replaces what was made from the other form before.
    UINT other = SourceOf(format);
    if (auto it = formats.find(other); other && it != formats.end() && it->second.synthesized) {
        Free(other, it->second);
        formats.erase(it);
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (!OpenedHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    FetchOutside(format);
    if (UINT source = SourceOf(format)) FetchOutside(source);
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    auto it = ClipboardState().formats.find(format);
    if (it != ClipboardState().formats.end()) return it->second.data;
    HANDLE made = Synthesize(format);
    if (made) ClipboardState().formats[format] = Entry{made, true, false};
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    const UINT html = platform::ui::HtmlClipboardFormat();
    auto held = [format] { return ClipboardState().formats.count(format) || Synthesizable(format); };
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        // While open, what was taken over at opening stands.
        if (ClipboardState().openThread) return held() ? TRUE : FALSE;
    }
    // What another program copied since is there instead (it is taken over when the clipboard opens).
    std::vector<SharedForm> forms;
    if (auto bridge = Bridge(); bridge && bridge->OutsideForms(&forms))
        return std::any_of(forms.begin(), forms.end(), [&](SharedForm f) { return Offers(f, format, html); }) ? TRUE : FALSE;
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    return held() ? TRUE : FALSE;
}

int CountClipboardFormats() {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    return static_cast<int>(ClipboardState().formats.size());
}

UINT EnumClipboardFormats(UINT format) {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    auto it = ClipboardState().formats.upper_bound(format);
    SetLastError(ERROR_SUCCESS);
    return it == ClipboardState().formats.end() ? 0 : it->first;
}

HWND GetClipboardOwner() {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    return ClipboardState().owner;
}

HWND GetOpenClipboardWindow() {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    return ClipboardState().openThread ? ClipboardState().openWindow : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    std::string key = platform::LowerGbk(name ? name : "");
    auto it = ClipboardState().registered.find(key);
    if (it != ClipboardState().registered.end()) return it->second;
    if (ClipboardState().nextFormat > 0xFFFF) return 0;  // the id space is used up
    UINT id = ClipboardState().nextFormat++;
    ClipboardState().registered.emplace(key, id);
    ClipboardState().names.emplace(id, name);
    return id;
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size) {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    auto it = ClipboardState().names.find(format);
    if (it == ClipboardState().names.end() || !buffer || size <= 0) return 0;
    size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
    it->second.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

namespace platform::ui {

bool PutClipboardText(UINT format, std::string_view bytes) {
    HGLOBAL mem = platform::GlobalAllocText(bytes);
    if (!mem) return false;
    if (SetClipboardData(format, mem)) return true;
    GlobalFree(mem);
    return false;
}

std::string ReadClipboardText(UINT format, bool* found) {
    if (found) *found = false;
    HANDLE data = GetClipboardData(format);
    if (!data) return {};
    return platform::GlobalReadText(data, found);
}

}  // namespace platform::ui

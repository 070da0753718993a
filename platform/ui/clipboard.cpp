#include "platform/ui/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/base/thread.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/ui_state_internal.h"

namespace {

using platform::ui::detail::ClipboardState;
using Entry = platform::ui::detail::UiState::Clipboard::Entry;

void Free(UINT format, const Entry& entry) {
    if (!entry.data) return;
    if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject(entry.data);
    else
        GlobalFree(entry.data);
}

// The bitmap's pixels as PNG bytes; false when it has no pixels or cannot be encoded.
bool EncodePng(HBITMAP bitmap, std::vector<uint8_t>* png) {
    cairo_surface_t* surface = platform::gfx::BitmapSurface(bitmap);
    if (!surface) return false;
    cairo_surface_flush(surface);
    auto append = [](void* out, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(out);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    png->clear();
    return cairo_surface_write_to_png_stream(surface, append, png) == CAIRO_STATUS_SUCCESS && !png->empty();
}

bool OpenedHere() { return ClipboardState().openThread != 0 && ClipboardState().openThread == GetCurrentThreadId(); }

// CF_TEXT from CF_UNICODETEXT and the other way round; null when neither is there.
HANDLE Synthesize(UINT format) {
    auto& formats = ClipboardState().formats;
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        auto it = formats.find(CF_UNICODETEXT);
        if (it == formats.end() || !it->second.data) return nullptr;
        return platform::GlobalAllocText(platform::Utf16ToCp936(platform::GlobalReadText16(it->second.data)));
    }
    if (format == CF_UNICODETEXT) {
        auto it = formats.find(CF_TEXT);
        if (it == formats.end() || !it->second.data) return nullptr;
        return platform::GlobalAllocText(platform::Cp936ToUtf16(platform::GlobalReadText(it->second.data)));
    }
    return nullptr;
}

bool Synthesizable(UINT format) {
    auto& formats = ClipboardState().formats;
    if (format == CF_TEXT || format == CF_OEMTEXT) return formats.count(CF_UNICODETEXT) > 0;
    if (format == CF_UNICODETEXT) return formats.count(CF_TEXT) > 0;
    return false;
}

}  // namespace

namespace {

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

// Text another program put on the display's clipboard replaces what this process holds.
void ImportOutsideText() {
    auto bridge = Bridge();
    std::string utf8;
    if (!bridge || !bridge->OutsideText(&utf8)) return;
    std::string gbk = platform::Utf8ToCp936(utf8);
    HGLOBAL mem = platform::GlobalAllocText(gbk);
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    for (auto& [format, entry] : ClipboardState().formats) Free(format, entry);
    ClipboardState().formats.clear();
    ClipboardState().owner = nullptr;
    if (mem) ClipboardState().formats[CF_TEXT] = Entry{mem, false};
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
        ClipboardState().textChanged = false;
        ClipboardState().pictureChanged = false;
    }
    ImportOutsideText();
    return TRUE;
}

BOOL CloseClipboard() {
    std::string published;
    bool publish = false;
    std::vector<uint8_t> png;
    bool publishPicture = false;
    std::shared_ptr<platform::ui::ClipboardBridge> bridge;
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (!OpenedHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        ClipboardState().openThread = 0;
        ClipboardState().openWindow = nullptr;
        bridge = ClipboardState().bridgeChosen ? ClipboardState().bridge : nullptr;
        auto& formats = ClipboardState().formats;
        auto picture = formats.find(CF_BITMAP);
        if (bridge && ClipboardState().pictureChanged && picture != formats.end() && picture->second.data) {
            // A copied picture goes to other programs as PNG; it replaces a text copied with it.
            publishPicture = EncodePng(static_cast<HBITMAP>(picture->second.data), &png);
        } else if (bridge && ClipboardState().textChanged) {
            publish = true;
            if (auto it = formats.find(CF_TEXT); it != formats.end() && it->second.data)
                published = platform::Cp936ToUtf8(platform::GlobalReadText(it->second.data));
            else if (auto wide = formats.find(CF_UNICODETEXT); wide != formats.end() && wide->second.data)
                published = platform::Utf16ToUtf8(platform::GlobalReadText16(wide->second.data));
        }
        ClipboardState().textChanged = false;
        ClipboardState().pictureChanged = false;
    }
    if (publishPicture) bridge->PublishPicture(png);
    else if (publish) bridge->Publish(published);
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
    ClipboardState().textChanged = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!OpenedHere() || format == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT) ClipboardState().textChanged = true;
    if (format == CF_BITMAP) ClipboardState().pictureChanged = true;
    auto& entry = ClipboardState().formats[format];
    if (entry.data != data) Free(format, entry);
    entry = Entry{data, false};
    // A text put in one form replaces what was made from the other form before.
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    auto& formats = ClipboardState().formats;
    if (auto it = formats.find(other); other && it != formats.end() && it->second.synthesized) {
        Free(other, it->second);
        formats.erase(it);
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard<std::mutex> g(ClipboardState().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto it = ClipboardState().formats.find(format);
    if (it != ClipboardState().formats.end()) return it->second.data;
    HANDLE made = Synthesize(format);
    if (made) ClipboardState().formats[format] = Entry{made, true};
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    {
        std::lock_guard<std::mutex> g(ClipboardState().lock);
        if (ClipboardState().formats.count(format) || Synthesizable(format)) return TRUE;
        bool text = format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT;
        if (!text || ClipboardState().openThread) return FALSE;
    }
    // Text another program copied is there too (it is taken over when the clipboard opens).
    auto bridge = Bridge();
    std::string outside;
    return bridge && bridge->OutsideText(&outside) ? TRUE : FALSE;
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

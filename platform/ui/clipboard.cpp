#include "platform/ui/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/thread.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/backend.h"

namespace {

struct Entry {
    HANDLE data = nullptr;
    bool synthesized = false;  // made from another text format on request
};

struct Clipboard {
    std::mutex lock;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, Entry> formats;
    std::map<std::string, UINT> registered;  // lower-case name -> id
    std::map<UINT, std::string> names;
    UINT nextFormat = 0xC000;
    bool textChanged = false;  // while open: CF_TEXT or CF_UNICODETEXT was set or emptied
    std::shared_ptr<platform::ui::ClipboardBridge> bridge;
    bool bridgeChosen = false;  // installed or refused once; never chosen again by itself
};

Clipboard& C() {
    static Clipboard* c = new Clipboard;
    return *c;
}

void Free(UINT format, const Entry& entry) {
    if (!entry.data) return;
    if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject(entry.data);
    else
        GlobalFree(entry.data);
}

bool OpenedHere() { return C().openThread != 0 && C().openThread == GetCurrentThreadId(); }

std::string Lower(LPCSTR s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// CF_TEXT from CF_UNICODETEXT and the other way round; null when neither is there.
HANDLE Synthesize(UINT format) {
    auto& formats = C().formats;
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
    auto& formats = C().formats;
    if (format == CF_TEXT || format == CF_OEMTEXT) return formats.count(CF_UNICODETEXT) > 0;
    if (format == CF_UNICODETEXT) return formats.count(CF_TEXT) > 0;
    return false;
}

}  // namespace

namespace {

std::shared_ptr<platform::ui::ClipboardBridge> Bridge() {
    {
        std::lock_guard<std::mutex> g(C().lock);
        if (C().bridgeChosen) return C().bridge;
    }
    std::shared_ptr<platform::ui::ClipboardBridge> made;
    if (std::string(platform::ui::CurrentBackend().Name()) == "x11") made = platform::ui::MakeX11ClipboardBridge();
    std::lock_guard<std::mutex> g(C().lock);
    if (!C().bridgeChosen) {
        C().bridge = made;
        C().bridgeChosen = true;
    }
    return C().bridge;
}

// Text another program put on the display's clipboard replaces what this process holds.
void ImportOutsideText() {
    auto bridge = Bridge();
    std::string utf8;
    if (!bridge || !bridge->OutsideText(&utf8)) return;
    std::string gbk = platform::Utf8ToCp936(utf8);
    HGLOBAL mem = platform::GlobalAllocText(gbk);
    std::lock_guard<std::mutex> g(C().lock);
    for (auto& [format, entry] : C().formats) Free(format, entry);
    C().formats.clear();
    C().owner = nullptr;
    if (mem) C().formats[CF_TEXT] = Entry{mem, false};
}

}  // namespace

namespace platform::ui {

void SetClipboardBridge(std::shared_ptr<ClipboardBridge> bridge) {
    std::lock_guard<std::mutex> g(C().lock);
    C().bridge = std::move(bridge);
    C().bridgeChosen = true;
}

}  // namespace platform::ui

BOOL OpenClipboard(HWND owner) {
    {
        std::lock_guard<std::mutex> g(C().lock);
        if (C().openThread && C().openThread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (C().openThread) {  // opened again by the same thread
            C().openWindow = owner;
            return TRUE;
        }
        C().openThread = GetCurrentThreadId();
        C().openWindow = owner;
        C().textChanged = false;
    }
    ImportOutsideText();
    return TRUE;
}

BOOL CloseClipboard() {
    std::string published;
    bool publish = false;
    std::shared_ptr<platform::ui::ClipboardBridge> bridge;
    {
        std::lock_guard<std::mutex> g(C().lock);
        if (!OpenedHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        C().openThread = 0;
        C().openWindow = nullptr;
        bridge = C().bridgeChosen ? C().bridge : nullptr;
        if (bridge && C().textChanged) {
            publish = true;
            if (auto it = C().formats.find(CF_TEXT); it != C().formats.end() && it->second.data)
                published = platform::Cp936ToUtf8(platform::GlobalReadText(it->second.data));
            else if (auto wide = C().formats.find(CF_UNICODETEXT); wide != C().formats.end() && wide->second.data)
                published = platform::Utf16ToUtf8(platform::GlobalReadText16(wide->second.data));
        }
        C().textChanged = false;
    }
    if (publish) bridge->Publish(published);
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> g(C().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    for (auto& [format, entry] : C().formats) Free(format, entry);
    C().formats.clear();
    C().owner = C().openWindow;
    C().textChanged = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard<std::mutex> g(C().lock);
    if (!OpenedHere() || format == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT) C().textChanged = true;
    auto& entry = C().formats[format];
    if (entry.data != data) Free(format, entry);
    entry = Entry{data, false};
    // A text put in one form replaces what was made from the other form before.
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    if (auto it = C().formats.find(other); other && it != C().formats.end() && it->second.synthesized) {
        Free(other, it->second);
        C().formats.erase(it);
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard<std::mutex> g(C().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto it = C().formats.find(format);
    if (it != C().formats.end()) return it->second.data;
    HANDLE made = Synthesize(format);
    if (made) C().formats[format] = Entry{made, true};
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    {
        std::lock_guard<std::mutex> g(C().lock);
        if (C().formats.count(format) || Synthesizable(format)) return TRUE;
        bool text = format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT;
        if (!text || C().openThread) return FALSE;
    }
    // Text another program copied is there too (it is taken over when the clipboard opens).
    auto bridge = Bridge();
    std::string outside;
    return bridge && bridge->OutsideText(&outside) ? TRUE : FALSE;
}

int CountClipboardFormats() {
    std::lock_guard<std::mutex> g(C().lock);
    return static_cast<int>(C().formats.size());
}

UINT EnumClipboardFormats(UINT format) {
    std::lock_guard<std::mutex> g(C().lock);
    if (!OpenedHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    auto it = C().formats.upper_bound(format);
    SetLastError(ERROR_SUCCESS);
    return it == C().formats.end() ? 0 : it->first;
}

HWND GetClipboardOwner() {
    std::lock_guard<std::mutex> g(C().lock);
    return C().owner;
}

HWND GetOpenClipboardWindow() {
    std::lock_guard<std::mutex> g(C().lock);
    return C().openThread ? C().openWindow : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> g(C().lock);
    std::string key = Lower(name);
    auto it = C().registered.find(key);
    if (it != C().registered.end()) return it->second;
    if (C().nextFormat > 0xFFFF) return 0;  // the id space is used up
    UINT id = C().nextFormat++;
    C().registered.emplace(key, id);
    C().names.emplace(id, name);
    return id;
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size) {
    std::lock_guard<std::mutex> g(C().lock);
    auto it = C().names.find(format);
    if (it == C().names.end() || !buffer || size <= 0) return 0;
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

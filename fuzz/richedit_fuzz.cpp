// The rich edit's stream-in over outside bytes: RTF streamed into a control on the headless
// display (laid out as it would be shown), streamed out again, then the same bytes as text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/controls/richedit/richedit.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Hands the input out in small blocks, as a file or the clipboard would.
DWORD ReadBlock(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done) {
    auto* source = reinterpret_cast<Source*>(cookie);
    const size_t n = std::min<size_t>({static_cast<size_t>(bytes), source->size - source->offset, 97});
    std::memcpy(buffer, source->data + source->offset, n);
    source->offset += n;
    *done = static_cast<LONG>(n);
    return 0;
}

DWORD Discard(DWORD_PTR, LPBYTE, LONG bytes, LONG* done) {
    *done = bytes;
    return 0;
}

void StreamIn(HWND control, const uint8_t* data, size_t size, WPARAM format) {
    Source source{data, size, 0};
    EDITSTREAM in{reinterpret_cast<DWORD_PTR>(&source), 0, ReadBlock};
    SendMessageA(control, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&in));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = (platform::ui::UseHeadlessDisplay(), true);
    (void)headless;
    // A control for each input, gone before the next: nothing one input leaves is held over.
    HWND control = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr);
    if (!control) __builtin_trap();
    StreamIn(control, data, size, SF_RTF);
    UpdateWindow(control);
    EDITSTREAM out{0, 0, Discard};
    SendMessageA(control, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&out));
    StreamIn(control, data, size, SF_TEXT);
    UpdateWindow(control);
    DestroyWindow(control);
    platform::ui::PumpPending();
    return 0;
}

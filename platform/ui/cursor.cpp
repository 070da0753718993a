// Cursors: a standard cursor's handle is the resource id it was loaded from; file cursors
// (cursor_file.cpp) have serial handles above every id.
#include <mutex>

#include "platform/ui/backend.h"
#include "platform/ui/cursor_file_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state_internal.h"

using namespace platform::ui::detail;

namespace {

// Decides which ids LoadCursorA accepts: 32516 and 32646 pass, while 32517 to 32639 and 32647 are
// refused.
bool Standard(uintptr_t id) {
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647);
}

HCURSOR Handle(LPCSTR idc) { return reinterpret_cast<HCURSOR>(const_cast<char*>(idc)); }

}  // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    auto id = reinterpret_cast<uintptr_t>(name);
    if (!IS_INTRESOURCE(name) || !Standard(id)) {
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    return Handle(name);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    bool changed;
    {
        std::lock_guard<std::mutex> g(CursorState().lock);
        old = CursorState().current;
        changed = old != cursor;
        CursorState().current = cursor;
    }
    // Runs after the lock is released, so the backend is not called with it held; setting the
    // current cursor again skips the call.
    if (changed) platform::ui::CurrentBackend().SetCursorShape(reinterpret_cast<LPCSTR>(cursor));
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> g(CursorState().lock);
    return CursorState().current;
}

int ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> g(CursorState().lock);
    // Returns the count after the change: from 0, one hide gives -1 and the next show 0.
    return show ? ++CursorState().shown : --CursorState().shown;
}

BOOL DestroyCursor(HCURSOR cursor) {
    // Other handles are plain resource ids that own nothing, so destroying them just succeeds.
    if (IsFileCursor(cursor)) return ForgetFileCursor(cursor) ? TRUE : FALSE;
    return TRUE;
}

namespace {

// Leaves the backend untold; as current is null again, the next SetCursor with a non-null handle
// sends its shape even if unchanged.
void ResetCursor() {
    std::lock_guard<std::mutex> g(CursorState().lock);
    CursorState().current = nullptr;
    CursorState().shown = 0;
}

const OnResetUiState g_reset{ResetCursor};

}  // namespace

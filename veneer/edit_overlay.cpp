/*
 * Backs a text control with a real edit window. CreateOverlayEdit makes it hidden under a pool id,
 * OpenOverlayEdit fills and shows it, CloseOverlayEdit hides it again, and PostHeapText sends its
 * text on to an observer. Opening, closing and reading do nothing to an object without a live
 * window.
 */
#include "veneer/edit_overlay.h"

#include <algorithm>
#include <cstring>

#include "corekit/observer_query.h"
#include "veneer/draw.h"

namespace veneer {

int OverlayEditId::Take() {
    Release();
    id_ = GenTCtrlId();
    return id_;
}

void OverlayEditId::Release() {
    // 0 stands for no id held, and the -1 of a used-up pool is not given back either.
    if (id_ > 0) ReleaseTCtrlId(id_);
    id_ = 0;
}

bool HasEditWindow(const CWnd& edit) {
    HWND hwnd = edit.GetSafeHwnd();
    return hwnd != nullptr && ::IsWindow(hwnd);
}

bool CreateOverlayEdit(CEdit& edit, OverlayEditId& id, CWnd* parent, const CRect& rect) {
    if (!parent || !parent->GetSafeHwnd()) return false;
    if (HasEditWindow(edit)) edit.DestroyWindow();
    // The old window is destroyed by now, so its id can go back to the pool.
    id.Take();
    if (!edit.Create(kOverlayEditStyle, rect, parent, static_cast<UINT>(id.Get()))) {
        id.Release();
        return false;
    }
    edit.ShowWindow(SW_HIDE);
    return true;
}

CString OverlayEditText(const CWnd& edit) {
    CString text;
    if (HasEditWindow(edit)) edit.GetWindowText(text);
    return text;
}

void OpenOverlayEdit(CEdit& edit, const char* text) {
    if (!HasEditWindow(edit)) return;
    edit.SetWindowText(text ? text : "");
    // A disabled window cannot take the keyboard focus, so enabling comes before SetFocus.
    edit.EnableWindow(TRUE);
    edit.ShowWindow(SW_SHOW);
    edit.SendMessage(EM_SETSEL, 0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
    edit.SetFocus();
}

bool IsOverlayEditOpen(const CWnd& edit) { return HasEditWindow(edit) && (edit.GetStyle() & WS_VISIBLE) != 0; }

void CloseOverlayEdit(CEdit& edit) {
    if (!HasEditWindow(edit)) return;
    edit.EnableWindow(FALSE);
    edit.ShowWindow(SW_HIDE);
}

char* NewHeapText(const CString& text) {
    const size_t length = static_cast<size_t>(text.GetLength());
    // 10 characters get 4096 bytes, 4086 of them zero; 5000 characters get 5001, the last being
    // the NUL.
    const size_t size = std::max<size_t>(4096, length + 1);
    char* copy = new char[size];
    std::memcpy(copy, static_cast<const char*>(text), length);
    std::memset(copy + length, 0, size - length);
    return copy;
}

void PostHeapText(corekit::TObject& sender, UINT message, const CString& text, LPARAM lParam) {
    if (!corekit::HasObservers(&sender)) return;
    // The observer may still go before the delivery: then the runtime frees the copy.
    sender.PostMsg(message, reinterpret_cast<WPARAM>(NewHeapText(text)), lParam,
                   [](WPARAM copy) { delete[] reinterpret_cast<char*>(copy); });
}

}  // namespace veneer

// What the text controls share about the real edit window they lay over themselves: its
// creation as a hidden child of the owner's window, numbered from the control id pool, opening
// and closing it, reading its whole text, and the heap copies of texts handed to observers.
#pragma once

#include "corekit/tobject.h"
#include "platform/afx/afxctrls.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/controls/edit.h"

namespace veneer {

// The style of every edit window a windowless control lays over itself.
inline constexpr DWORD kOverlayEditStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;

// The control id of an overlay edit window; given back to the pool when it goes. Declare it
// before the edit member, so that the window is gone before its id is reused.
class OverlayEditId {
public:
    OverlayEditId() = default;
    ~OverlayEditId() { Release(); }
    OverlayEditId(const OverlayEditId&) = delete;
    OverlayEditId& operator=(const OverlayEditId&) = delete;

    int Take();  // a fresh id from GenTCtrlId (the previous one is given back)
    void Release();
    int Get() const { return id_; }

private:
    int id_ = 0;
};

// True when the edit object has a live window.
bool HasEditWindow(const CWnd& edit);

// (Re)creates `edit` at `rect` as a child of `parent` with kOverlayEditStyle and hides it at
// once. A window the object still had is destroyed first. False without a parent window.
bool CreateOverlayEdit(CEdit& edit, OverlayEditId& id, CWnd* parent, const CRect& rect);

// The whole text of the window, however long; empty without a window.
CString OverlayEditText(const CWnd& edit);

// Puts `text` in, enables and shows the window, selects everything, scrolls the caret into
// view and gives it the keyboard focus. Nothing without a window.
void OpenOverlayEdit(CEdit& edit, const char* text);
// True while the window is shown (its own style; the parent may be hidden).
bool IsOverlayEditOpen(const CWnd& edit);
// Disables and hides the window.
void CloseOverlayEdit(CEdit& edit);

// A text handed over in an observer message's wParam: an array made with new[] that the
// receiver frees with delete[]. At least 4096 bytes, as receivers expect, and longer when the
// text needs it, so that no text is cut or written past the end.
char* NewHeapText(const CString& text);

// Posts `message` from `sender` with a heap copy of `text` in wParam and `lParam`, and only
// when an observer will receive it; one that goes before the delivery leaves the copy to the
// runtime to free. One observer owns the copy; a sender with two would have it freed twice,
// so command edits have one.
void PostHeapText(corekit::TObject& sender, UINT message, const CString& text, LPARAM lParam);

}  // namespace veneer

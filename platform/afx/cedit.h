// The framework's edit and static classes: thin wrappers that send the controls' messages.
#pragma once

#include <algorithm>
#include <cstring>

#include "platform/afx/cwnd.h"
#include "platform/base/export.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"

PLATFORM_PUBLIC_BEGIN

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    // No window name is passed, so the control starts with no text; set it after creation.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("EDIT", nullptr, style, rect, parent, id);
    }

    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
    void GetRect(LPRECT rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    // Start is packed in the low word and end in the high word: a selection from 3 to 7 comes back
    // as 0x00070003. Positions above 65535 do not fit, so long text needs the two-argument
    // overload.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    void GetSel(int& start, int& end) const {
        // Zeroed first, so a control that leaves the message unanswered reads as an empty
        // selection at 0.
        DWORD a = 0, b = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        start = static_cast<int>(a);
        end = static_cast<int>(b);
    }
    // The first WORD of `buffer` holds its size, as EM_GETLINE expects.
    int GetLine(int line, LPSTR buffer) const {
        // EM_GETLINE does not promise a terminating null: use the returned count as the length of
        // the text.
        return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
    }
    int GetLine(int line, LPSTR buffer, int maxLength) const {
        // The size word needs two bytes of the buffer: a smaller one gets nothing written.
        if (!buffer || maxLength < static_cast<int>(sizeof(WORD))) return 0;
        // Clamped before narrowing to 16 bits: 70000 would otherwise wrap to 4464.
        WORD size = static_cast<WORD>(std::min(maxLength, 0xFFFF));
        // Copied bytewise because a char buffer need not be aligned for a WORD.
        std::memcpy(buffer, &size, sizeof size);
        return GetLine(line, buffer);
    }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
    void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
    void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    // With -1 the control answers for the line holding the caret, or the start of the selection.
    int LineFromChar(int index = -1) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(index))); }
    int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    // Takes a character index, not a line number: for line n, pass LineIndex(n).
    int LineLength(int index = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index))); }
    // The message wants the columns in wParam and the lines in lParam, the reverse of the
    // parameter order here.
    void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    // The cast stops sign extension: where char is signed, 0xB7 would otherwise reach the control
    // as a huge value.
    void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch)); }
    char GetPasswordChar() const { return static_cast<char>(SendMessage(EM_GETPASSWORDCHAR)); }
    // Selects, then scrolls the caret into view unless `noScroll`, as the framework does.
    void SetSel(DWORD selection, BOOL noScroll = FALSE) {
        // Each half is sign-extended so that 0xFFFF means -1: 0xFFFF0000 gives start 0 and end -1,
        // which selects everything. Positions above 32767 would turn negative, so pass those to
        // the overload below.
        SetSel(static_cast<int>(static_cast<short>(LOWORD(selection))), static_cast<int>(static_cast<short>(HIWORD(selection))),
               noScroll);
    }
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        // An end of -1 stands for the end of the text, and a start of -1 removes the selection.
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    void SetMargins(UINT left, UINT right) {
        // Both flags are set, so both margins change together; left goes in the low word and right
        // in the high word. Margins 4 and 6 are sent as 0x00060004.
        SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
    }
    DWORD GetMargins() const { return static_cast<DWORD>(SendMessage(EM_GETMARGINS)); }
    CPoint PosFromChar(UINT ch) const {
        auto r = static_cast<DWORD>(SendMessage(EM_POSFROMCHAR, ch));
        // The halves are read as signed because a character scrolled out of view can lie at
        // negative coordinates: 0xFFF0 is -16, not 65520.
        return CPoint(static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)));
    }
    int CharFromPos(CPoint pt) const {
        // The result is handed on as an edit control packs it, character index in the low word and
        // line index in the high word, so callers must split it.
        return static_cast<int>(SendMessage(EM_CHARFROMPOS, 0, MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
    }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }

};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    // The default id suits labels that are never looked up, and several can share it. Pass a
    // distinct id for a control that must be found again.
    virtual BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create("STATIC", text, style, rect, parent, id);
    }
};

PLATFORM_PUBLIC_END

// The framework's rich edit class: a thin wrapper that sends the rich edit's messages.
#pragma once

#include <string>

#include "platform/base/cstring.h"
#include "platform/controls/richedit.h"
#include "platform/ui/afxwin.h"

// Turns typed calls into rich edit window messages and casts the results back, so the text,
// selection and formats live in the control and the class declares no data fields. Create makes
// the window. After that the inline calls go through Send, which needs a live m_hWnd, and
// character formats pass through Format first, which stamps the structure's size. Messages are
// sent synchronously, so structures on the caller's stack can carry arguments in and results out.
class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    CRichEditCtrl() = default;
    // The rich edit window class must already be registered, which loading its library does;
    // otherwise no window is created.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(RICHEDIT_CLASSA, nullptr, style, rect, parent, id);
    }

    // Lines and positions (character positions, see richedit.h).
    int GetLineCount() const { return static_cast<int>(Send(EM_GETLINECOUNT)); }
    int GetFirstVisibleLine() const { return static_cast<int>(Send(EM_GETFIRSTVISIBLELINE)); }
    // -1 asks for the line holding the caret. The cast to WPARAM keeps it as all one bits, which
    // the control reads as -1 again.
    int LineIndex(int line = -1) const { return static_cast<int>(Send(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    long LineFromChar(long index) const { return static_cast<long>(Send(EM_EXLINEFROMCHAR, 0, index)); }
    int LineLength(int index = -1) const { return static_cast<int>(Send(EM_LINELENGTH, static_cast<WPARAM>(index))); }
    // The message wants the horizontal amount in wParam and the vertical one in lParam, the
    // reverse of the parameter order here. Both are relative to the current scroll position.
    void LineScroll(int lines, int chars = 0) { Send(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
    long GetTextLength() const { return static_cast<long>(Send(WM_GETTEXTLENGTH)); }
    long GetTextLengthEx(DWORD flags = GTL_DEFAULT, UINT codePage = 936) const {
        GETTEXTLENGTHEX g{flags, codePage};
        return static_cast<long>(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g)));
    }
    // Rich edit form of the message: the control fills the point behind wParam and takes the index
    // in lParam. A plain edit, as in edit.cpp, reads wParam as the index and returns packed
    // coordinates, so this call does not suit one.
    CPoint PosFromChar(UINT ch) const {
        POINT p{};
        Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), static_cast<LPARAM>(ch));
        return CPoint(p.x, p.y);
    }
    // The point travels by address and the result is the whole position, not the 16-bit position
    // and line pair a plain edit packs together.
    int CharFromPos(CPoint pt) const {
        POINT p{pt.x, pt.y};
        return static_cast<int>(Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
    }

    // Selection and text.
    void GetSel(CHARRANGE& range) const { Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    void GetSel(long& start, long& end) const {
        CHARRANGE r{};
        GetSel(r);
        start = r.cpMin;
        end = r.cpMax;
    }
    void SetSel(CHARRANGE& range) { Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    // SetSel(0, -1) selects the whole text; equal values only place the caret.
    void SetSel(long start, long end) {
        CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
        SetSel(r);
    }
    // With nothing selected the text goes in at the caret, and an empty string deletes the
    // selection. By default the change cannot be undone.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        Send(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    CString GetSelText() const;
    int GetTextRange(int first, int last, CString& text) const;
    WORD GetSelectionType() const { return static_cast<WORD>(Send(EM_SELECTIONTYPE)); }
    // permanent: the choice also holds while the control has no focus (ES_NOHIDESEL).
    void HideSelection(BOOL hide, BOOL permanent) {
        Send(EM_HIDESELECTION, static_cast<WPARAM>(hide), static_cast<LPARAM>(permanent));
    }
    // Zero does not mean unlimited here: the rich edit then takes its 64K default.
    void LimitText(long chars = 0) { Send(EM_EXLIMITTEXT, 0, chars); }
    long GetLimitText() const { return static_cast<long>(Send(EM_GETLIMITTEXT)); }
    BOOL GetModify() const { return static_cast<BOOL>(Send(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { Send(EM_SETMODIFY, static_cast<WPARAM>(modified)); }

    // Formats.
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const { return Format(EM_GETCHARFORMAT, SCF_DEFAULT, cf); }
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const { return Format(EM_GETCHARFORMAT, SCF_DEFAULT, cf); }
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const { return Format(EM_GETCHARFORMAT, SCF_SELECTION, cf); }
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const { return Format(EM_GETCHARFORMAT, SCF_SELECTION, cf); }
    BOOL SetDefaultCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_DEFAULT, cf) != 0; }
    BOOL SetDefaultCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_DEFAULT, cf) != 0; }
    // Only the attributes named in cf.dwMask change, so the caller sets the mask before the call.
    BOOL SetSelectionCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION, cf) != 0; }
    BOOL SetSelectionCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION, cf) != 0; }
    // With an empty selection inside a word, SCF_WORD formats that whole word.
    BOOL SetWordCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, cf) != 0; }
    BOOL SetWordCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, cf) != 0; }
    DWORD GetParaFormat(PARAFORMAT& pf) const {
        // The size tells the control whether it got a PARAFORMAT or the longer PARAFORMAT2, so it
        // must be set before sending.
        pf.cbSize = sizeof pf;
        return static_cast<DWORD>(Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    DWORD GetParaFormat(PARAFORMAT2& pf) const {
        pf.cbSize = sizeof pf;
        return static_cast<DWORD>(Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    BOOL SetParaFormat(PARAFORMAT& pf) {
        pf.cbSize = sizeof pf;
        return Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)) != 0;
    }
    BOOL SetParaFormat(PARAFORMAT2& pf) {
        pf.cbSize = sizeof pf;
        return Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)) != 0;
    }
    // A nonzero sysColor selects the system window background and ignores color. Returns the
    // previous colour.
    COLORREF SetBackgroundColor(BOOL sysColor, COLORREF color) {
        return static_cast<COLORREF>(Send(EM_SETBKGNDCOLOR, static_cast<WPARAM>(sysColor), color));
    }

    // Options and events.
    DWORD GetEventMask() const { return static_cast<DWORD>(Send(EM_GETEVENTMASK)); }
    // Replaces the whole mask and returns the old one; to add an event, combine it with
    // GetEventMask() first. Events missing from the mask are not sent to the parent.
    DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(Send(EM_SETEVENTMASK, 0, mask)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(Send(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
    UINT GetOptions() const { return static_cast<UINT>(Send(EM_GETOPTIONS)); }
    void SetOptions(WORD op, DWORD flags) { Send(EM_SETOPTIONS, op, static_cast<LPARAM>(flags)); }
    // With a null dc, a lineWidth of 0 wraps to the window and 1 turns wrapping off.
    BOOL SetTargetDevice(HDC dc, long lineWidth) {
        return static_cast<BOOL>(Send(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(dc), lineWidth));
    }
    void RequestResize() { Send(EM_REQUESTRESIZE); }
    void GetRect(LPRECT rect) const { Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    void SetRect(LPCRECT rect) { Send(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }

    // Streams.
    long StreamIn(int format, EDITSTREAM& es) {
        // The control runs the callback in es repeatedly before this returns, so es and what its
        // cookie points to need to live only that long. Afterwards es.dwError holds the callback's
        // error.
        return static_cast<long>(Send(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }
    long StreamOut(int format, EDITSTREAM& es) {
        return static_cast<long>(Send(EM_STREAMOUT, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }

    // OLE: GetIRichEditOle hands out a reference the caller releases.
    IRichEditOle* GetIRichEditOle() const {
        // Starts as null so that a failed message yields null rather than a stray pointer.
        IRichEditOle* ole = nullptr;
        Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        return ole;
    }
    BOOL SetOLECallback(IRichEditOleCallback* callback) {
        return static_cast<BOOL>(Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(callback)));
    }

    // Editing.
    BOOL CanUndo() const { return static_cast<BOOL>(Send(EM_CANUNDO)); }
    BOOL CanRedo() const { return static_cast<BOOL>(Send(EM_CANREDO)); }
    BOOL Undo() { return static_cast<BOOL>(Send(EM_UNDO)); }
    BOOL Redo() { return static_cast<BOOL>(Send(EM_REDO)); }
    void EmptyUndoBuffer() { Send(EM_EMPTYUNDOBUFFER); }
    // Format 0 asks whether anything now on the clipboard can be pasted.
    BOOL CanPaste(UINT format = 0) const { return static_cast<BOOL>(Send(EM_CANPASTE, format)); }
    void Clear() { Send(WM_CLEAR); }
    void Copy() { Send(WM_COPY); }
    void Cut() { Send(WM_CUT); }
    void Paste() { Send(WM_PASTE); }

private:
    // Const because the member handle stays unchanged, even when the message changes the control.
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendMessageA(m_hWnd, msg, wParam, lParam); }
    template <class F>
    DWORD Format(UINT msg, WPARAM which, F& cf) const {
        // F is the caller's own type, so a CHARFORMAT2 reports its full size although the pointer
        // sent is to its CHARFORMATA base.
        cf.cbSize = sizeof(F);
        return static_cast<DWORD>(Send(msg, which, reinterpret_cast<LPARAM>(static_cast<CHARFORMATA*>(&cf))));
    }
};

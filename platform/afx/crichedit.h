// The framework's rich edit class: a thin wrapper that sends the rich edit's messages.
#pragma once

#include <string>

#include "platform/afx/cwnd.h"
#include "platform/base/cstring.h"
#include "platform/base/export.h"
#include "platform/controls/richedit/richedit.h"

// Wraps a rich edit window so that each call becomes one message to it; the class declares no data
// of its own, so the text, selection, formats and undo history stay in the control. Create makes
// the window through CWnd, and the other methods need that window, or an attached one, to exist
// first. Structures travel by pointer in a message parameter and come back filled in place, and
// the character and paragraph format structures have their size stamped on the way out. Results
// are narrowed from LRESULT to the type the caller expects.
PLATFORM_PUBLIC_BEGIN

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    CRichEditCtrl() = default;
    // The window name is null, so the control starts without text. CWnd::Create adds WS_CHILD and
    // turns rect into a position and size within the parent.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(RICHEDIT_CLASSA, nullptr, style, rect, parent, id);
    }

    // Lines and positions (character positions, see richedit.h).
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    // A line of -1 asks about the line holding the caret; the cast to WPARAM keeps all its bits
    // set, which is the form the message expects.
    int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    long LineFromChar(long index) const { return static_cast<long>(SendMessage(EM_EXLINEFROMCHAR, 0, index)); }
    int LineLength(int index = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index))); }
    // EM_LINESCROLL takes the characters in wParam and the lines in lParam, the reverse of this
    // method's argument order.
    void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
    long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
    // The flags decide the unit of the answer: GetTextRange passes GTL_NUMCHARS to get a character
    // position for the end of the text, while byte counts depend on codePage.
    long GetTextLengthEx(DWORD flags = GTL_DEFAULT, UINT codePage = 936) const {
        GETTEXTLENGTHEX g{flags, codePage};
        return static_cast<long>(SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g)));
    }
    // The rich edit form of this message writes the point through wParam and takes the index in
    // lParam; p starts at zero, so an unanswered message gives (0, 0).
    CPoint PosFromChar(UINT ch) const {
        POINT p{};
        SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), static_cast<LPARAM>(ch));
        return CPoint(p.x, p.y);
    }
    // The point goes by address, not packed into lParam as a plain edit control expects.
    int CharFromPos(CPoint pt) const {
        POINT p{pt.x, pt.y};
        return static_cast<int>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
    }

    // Selection and text.
    void GetSel(CHARRANGE& range) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    // CHARRANGE holds LONG fields, whose width may differ from long, so the values pass through a
    // local structure rather than by casting the caller's pointers.
    void GetSel(long& start, long& end) const {
        CHARRANGE r{};
        GetSel(r);
        start = r.cpMin;
        end = r.cpMax;
    }
    void SetSel(CHARRANGE& range) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    // By the rich edit convention, 0 and -1 select the whole text, and equal values only place the
    // caret.
    void SetSel(long start, long end) {
        CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
        SetSel(r);
    }
    // With nothing selected the text is inserted at the caret. The default canUndo of FALSE means
    // the user cannot undo the change.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    CString GetSelText() const;
    int GetTextRange(int first, int last, CString& text) const;
    WORD GetSelectionType() const { return static_cast<WORD>(SendMessage(EM_SELECTIONTYPE)); }
    // permanent: the choice also holds while the control has no focus (ES_NOHIDESEL).
    void HideSelection(BOOL hide, BOOL permanent) {
        SendMessage(EM_HIDESELECTION, static_cast<WPARAM>(hide), static_cast<LPARAM>(permanent));
    }
    void LimitText(long chars = 0) { SendMessage(EM_EXLIMITTEXT, 0, chars); }
    long GetLimitText() const { return static_cast<long>(SendMessage(EM_GETLIMITTEXT)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }

    // Formats.
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const { return Format(EM_GETCHARFORMAT, SCF_DEFAULT, cf); }
    // The argument type picks the overload, and through it the structure size that Format stamps,
    // which tells the control whether the extended fields are present.
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const { return Format(EM_GETCHARFORMAT, SCF_DEFAULT, cf); }
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const { return Format(EM_GETCHARFORMAT, SCF_SELECTION, cf); }
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const { return Format(EM_GETCHARFORMAT, SCF_SELECTION, cf); }
    BOOL SetDefaultCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_DEFAULT, cf) != 0; }
    BOOL SetDefaultCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_DEFAULT, cf) != 0; }
    BOOL SetSelectionCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION, cf) != 0; }
    BOOL SetSelectionCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION, cf) != 0; }
    // Adding SCF_WORD to SCF_SELECTION makes an empty selection format the word around the caret.
    BOOL SetWordCharFormat(CHARFORMAT& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, cf) != 0; }
    BOOL SetWordCharFormat(CHARFORMAT2& cf) { return Format(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, cf) != 0; }
    // The size is written here, so callers need not set it; the control uses it to tell PARAFORMAT
    // from PARAFORMAT2.
    DWORD GetParaFormat(PARAFORMAT& pf) const {
        pf.cbSize = sizeof pf;
        return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    DWORD GetParaFormat(PARAFORMAT2& pf) const {
        pf.cbSize = sizeof pf;
        return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    BOOL SetParaFormat(PARAFORMAT& pf) {
        pf.cbSize = sizeof pf;
        return SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)) != 0;
    }
    BOOL SetParaFormat(PARAFORMAT2& pf) {
        pf.cbSize = sizeof pf;
        return SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)) != 0;
    }
    // A nonzero sysColor selects the system window colour and color is then ignored. The previous
    // background colour is returned.
    COLORREF SetBackgroundColor(BOOL sysColor, COLORREF color) {
        return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(sysColor), color));
    }

    // Options and events.
    DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
    // The mask is replaced as a whole and the old one returned; to add one event, combine its bit
    // with GetEventMask first.
    DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, mask)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
    UINT GetOptions() const { return static_cast<UINT>(SendMessage(EM_GETOPTIONS)); }
    // op is one of the ECOOP_ operations, which say whether flags replace, add to, mask or toggle
    // the current options.
    void SetOptions(WORD op, DWORD flags) { SendMessage(EM_SETOPTIONS, op, static_cast<LPARAM>(flags)); }
    BOOL SetTargetDevice(HDC dc, long lineWidth) {
        return static_cast<BOOL>(SendMessage(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(dc), lineWidth));
    }
    // The answer arrives as an EN_REQUESTRESIZE notification to the parent, which needs
    // ENM_REQUESTRESIZE in the event mask.
    void RequestResize() { SendMessage(EM_REQUESTRESIZE); }
    void GetRect(LPRECT rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    void SetRect(LPCRECT rect) { SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }

    // Streams.
    long StreamIn(int format, EDITSTREAM& es) {
        // With SFF_SELECTION in format the stream replaces the selection, otherwise the whole
        // content. The control calls the callback in es during this call, and errors come back in
        // es.dwError.
        return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }
    long StreamOut(int format, EDITSTREAM& es) {
        return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }

    // OLE: GetIRichEditOle hands out a reference the caller releases.
    IRichEditOle* GetIRichEditOle() const {
        // Starting at null means that a control which does not answer yields null, not an
        // undefined pointer.
        IRichEditOle* ole = nullptr;
        SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        return ole;
    }
    BOOL SetOLECallback(IRichEditOleCallback* callback) {
        return static_cast<BOOL>(SendMessage(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(callback)));
    }

    // Editing.
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    BOOL CanRedo() const { return static_cast<BOOL>(SendMessage(EM_CANREDO)); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    BOOL Redo() { return static_cast<BOOL>(SendMessage(EM_REDO)); }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
    // A format of 0 asks whether any format now on the clipboard can be pasted.
    BOOL CanPaste(UINT format = 0) const { return static_cast<BOOL>(SendMessage(EM_CANPASTE, format)); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }

private:
    // F is deduced from the caller's structure, so sizeof(F) gives the right version size for
    // both. The static_cast compiles only if F is CHARFORMATA or derives from it, which keeps
    // other structures out. It is const because it changes only the control, so the getters can
    // share it with the setters.
    template <class F>
    DWORD Format(UINT msg, WPARAM which, F& cf) const {
        cf.cbSize = sizeof(F);
        return static_cast<DWORD>(SendMessage(msg, which, reinterpret_cast<LPARAM>(static_cast<CHARFORMATA*>(&cf))));
    }
};

PLATFORM_PUBLIC_END

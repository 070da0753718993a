#include "platform/afx/crichedit.h"

#include <vector>

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

// A character position is at most four bytes of the suite's text (a GB18030 four-byte sequence):
// the buffers hold four a position.
CString CRichEditCtrl::GetSelText() const {
    CHARRANGE r{};
    GetSel(r);
    std::vector<char> buffer(static_cast<size_t>(std::max<LONG>(0, r.cpMax - r.cpMin)) * 4 + 1, '\0');
    LRESULT n = SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return CString(buffer.data(), static_cast<int>(n));
}

int CRichEditCtrl::GetTextRange(int first, int last, CString& text) const {
    if (last < 0) last = GetTextLengthEx(GTL_NUMCHARS);
    if (last < first) {
        text = CString();
        return 0;
    }
    std::vector<char> buffer(static_cast<size_t>(last - first) * 4 + 1, '\0');
    TEXTRANGEA tr{{first, last}, buffer.data()};
    LRESULT n = SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
    text = CString(buffer.data(), static_cast<int>(n));
    return static_cast<int>(n);
}

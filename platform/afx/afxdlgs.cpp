/*
 * Wraps the common file, font and colour dialogs. The constructors fill a Win32 structure whose
 * pointers lead to buffers inside the dialog object, DoModal passes that structure to the system
 * call, and the getters read the result back from it. For files, the path getters go through
 * Paths(), which splits the returned buffer afresh on each call.
 */
#include "platform/afx/afxdlgs.h"

#include <cstring>

#include "platform/afx/file_dialog_internal.h"
#include "platform/base/codepage.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

namespace {

constexpr size_t kFileBuffer = 64 * 1024;  // room for a multiple selection

// Looked up when the dialog opens, not when it is constructed, so without a parent the window
// active at that moment becomes the owner.
HWND OwnerOf(CWnd* parent) { return parent ? parent->GetSafeHwnd() : GetActiveWindow(); }

// The trail byte of a double-byte character may be '|', which is not a separator there.
std::string FilterFromBars(LPCSTR filter) {
    std::string out;
    if (!filter) return out;
    for (const char* p = filter; *p; ++p) {
        // The test of p[1] keeps a lead byte at the very end from pulling in the terminator and
        // running the loop past it.
        if (platform::IsGbkLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            out += *p++;
            out += *p;
            continue;
        }
        out += *p == '|' ? '\0' : *p;
    }
    // With the terminator of c_str() this gives the double NUL that ends the list, even when the
    // filter lacks its closing bars: "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL.
    out.push_back('\0');
    return out;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog), m_fileBuffer(kFileBuffer, '\0') {
    m_filter = FilterFromBars(filter);
    if (defExt) m_defExt = defExt;
    // The buffer starts zeroed and its last byte is not written, so a longer name is cut but still
    // terminated.
    if (fileName) std::strncpy(m_fileBuffer.data(), fileName, kFileBuffer - 1);
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(kFileBuffer);
    m_ofn.lpstrFileTitle = m_fileTitle;
    m_ofn.nMaxFileTitle = sizeof(m_fileTitle);
    m_ofn.lpstrDefExt = defExt ? m_defExt.c_str() : nullptr;
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = OwnerOf(m_pParentWnd);
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

// A multiple selection comes back as folder, names and an empty string: "/tmp", "a.txt", "b.txt"
// gives /tmp/a.txt and /tmp/b.txt. One file comes back as a full path with nothing after it.
std::vector<CString> CFileDialog::Paths() const {
    std::vector<CString> out;
    const char* p = m_ofn.lpstrFile;
    if (!p || !*p) return out;
    std::string first = p;
    p += first.size() + 1;
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || !*p) {
        out.emplace_back(first);
        return out;
    }
    while (*p) {
        std::string name = p;
        p += name.size() + 1;
        out.emplace_back(first + "/" + name);
    }
    return out;
}

CString CFileDialog::GetPathName() const {
    auto paths = Paths();
    return paths.empty() ? CString() : paths.front();
}

CString CFileDialog::GetFileName() const {
    CString path = GetPathName();
    return path.Mid(static_cast<int>(platform::afx::detail::NameStart(path.GetString())));
}

// Takes what follows the last dot: "a.tar.gz" gives "gz", and GetFileTitle gives "a.tar".
CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

// The separator is dropped too: in "/tmp/a.txt" the name starts at 5, so the first 4 characters
// remain.
CString CFileDialog::GetFolderPath() const {
    CString path = GetPathName();
    int start = static_cast<int>(platform::afx::detail::NameStart(path.GetString()));
    return start == 0 ? CString() : path.Left(start - 1);
}

POSITION CFileDialog::GetStartPosition() const {
    // Positions are 1-based indexes into the selection.
    return Paths().empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With two files, position 1 returns the first and moves to 2; position 2 returns the second and
// becomes null, which ends the caller's loop.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    auto paths = Paths();
    auto index = reinterpret_cast<uintptr_t>(pos);
    if (index == 0 || index > paths.size()) {
        pos = nullptr;
        return CString();
    }
    pos = index < paths.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return paths[index - 1];
}

CFontDialog::CFontDialog(LPLOGFONTA initial, DWORD flags, CDC*, CWnd* parent) : CCommonDialog(parent) {
    m_cf.lStructSize = sizeof(m_cf);
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags;
    if (initial) {
        m_lf = *initial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal() {
    m_cf.hwndOwner = OwnerOf(m_pParentWnd);
    // m_cf is public, so the pointer is set again: the getters read m_lf, and the choice must land
    // there.
    m_cf.lpLogFont = &m_lf;
    return ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONTA font) const {
    if (font) *font = m_lf;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
    m_cc.lStructSize = sizeof(m_cc);
    // A colour of 0, the default, does not set CC_RGBINIT, so only a non-zero colour is requested
    // as the initial choice.
    m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = m_custom;
}

INT_PTR CColorDialog::DoModal() {
    m_cc.hwndOwner = OwnerOf(m_pParentWnd);
    return ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}

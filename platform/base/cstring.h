// CString: the suite's 8-bit string class, MFC-shaped, holding code page 936 (GBK) text.
//
// Storage is a std::string. Lengths and indexes are byte counts (int), as in MFC's MBCS
// build. The searching, trimming, case and reversing members are multi-byte aware: a GBK
// lead byte (0x81-0xFE) and the byte after it form one character, so a trail byte (which
// may be 0x40-0xFE, e.g. '\\' or an ASCII letter) is never matched, changed or split.
// Mid/Left/Right/Insert/Delete work on byte positions and clamp like MFC.
//
// Format/AppendFormat accept CString and std::string arguments for "%s" directly (they are
// passed on as const char*), and understand the MSVC size prefixes %I64, %I32 and %I.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

class CString {
public:
    // ---- construction -----------------------------------------------------------------
    CString() noexcept = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}                    // null -> empty
    CString(const unsigned char* psz) : CString(reinterpret_cast<const char*>(psz)) {}
    CString(const char* pch, int nLength);                                 // exactly nLength bytes
    explicit CString(char ch, int nRepeat = 1);
    CString(const std::string& s) : m_str(s) {}
    CString(std::string&& s) noexcept : m_str(std::move(s)) {}
    explicit CString(std::string_view sv) : m_str(sv) {}
    CString(std::nullptr_t) noexcept {}
    // Wide (UTF-16) text is converted to code page 936.
    CString(const WCHAR* wsz);
    CString(const WCHAR* pwch, int nLength);

    ~CString() = default;

    // ---- assignment --------------------------------------------------------------------
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* psz);
    CString& operator=(const unsigned char* psz) { return *this = reinterpret_cast<const char*>(psz); }
    CString& operator=(char ch);
    CString& operator=(const std::string& s) { m_str = s; return *this; }
    CString& operator=(std::string&& s) noexcept { m_str = std::move(s); return *this; }
    CString& operator=(std::nullptr_t) noexcept { m_str.clear(); return *this; }
    CString& operator=(const WCHAR* wsz);
    void SetString(const char* psz);
    void SetString(const char* pch, int nLength);

    // ---- access ------------------------------------------------------------------------
    operator LPCTSTR() const noexcept { return m_str.c_str(); }
    LPCTSTR GetString() const noexcept { return m_str.c_str(); }
    int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const noexcept { return m_str.empty(); }
    void Empty() noexcept { m_str.clear(); }
    // Out-of-range indexes read as 0 and are ignored by SetAt.
    char GetAt(int i) const noexcept {
        return (i >= 0 && static_cast<size_t>(i) < m_str.size()) ? m_str[static_cast<size_t>(i)] : '\0';
    }
    char operator[](int i) const noexcept { return GetAt(i); }
    void SetAt(int i, char ch) noexcept {
        if (i >= 0 && static_cast<size_t>(i) < m_str.size()) m_str[static_cast<size_t>(i)] = ch;
    }
    // The underlying bytes (not part of MFC).
    const std::string& StdString() const noexcept { return m_str; }
    std::string_view View() const noexcept { return m_str; }

    // ---- concatenation -----------------------------------------------------------------
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const char* psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(const unsigned char* psz) { return *this += reinterpret_cast<const char*>(psz); }
    CString& operator+=(char ch) { m_str += ch; return *this; }
    CString& operator+=(const std::string& s) { m_str += s; return *this; }
    CString& operator+=(const WCHAR* wsz) { return *this += CString(wsz); }
    void Append(const CString& s) { m_str += s.m_str; }
    void Append(const char* psz) { if (psz) m_str += psz; }
    void Append(const char* pch, int nLength);   // nLength bytes; negative appends nothing
    void AppendChar(char ch) { m_str += ch; }

    friend PLATFORM_API CString operator+(const CString& a, const CString& b);
    friend CString operator+(CString&& a, const CString& b) { a.m_str += b.m_str; return std::move(a); }
    friend PLATFORM_API CString operator+(const CString& a, const char* b);
    friend CString operator+(CString&& a, const char* b) { if (b) a.m_str += b; return std::move(a); }
    friend PLATFORM_API CString operator+(const char* a, const CString& b);
    friend PLATFORM_API CString operator+(const CString& a, char b);
    friend CString operator+(CString&& a, char b) { a.m_str += b; return std::move(a); }
    friend PLATFORM_API CString operator+(char a, const CString& b);

    // ---- comparison (byte-wise, unsigned) ----------------------------------------------
    int Compare(const char* psz) const noexcept;
    int Compare(const CString& s) const noexcept { return Sign(m_str.compare(s.m_str)); }
    // ASCII letters compare case-insensitively; double-byte characters compare as they are.
    int CompareNoCase(const char* psz) const noexcept;
    int Collate(const char* psz) const noexcept { return Compare(psz); }
    int CollateNoCase(const char* psz) const noexcept { return CompareNoCase(psz); }

    friend bool operator==(const CString& a, const CString& b) noexcept { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) noexcept { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) noexcept { return b.Compare(a) == 0; }
    friend bool operator==(const CString& a, char b) noexcept { return a.m_str.size() == 1 && a.m_str[0] == b; }
    friend bool operator==(char a, const CString& b) noexcept { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) noexcept { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) noexcept { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) noexcept { return !(b == a); }
    friend bool operator!=(const CString& a, char b) noexcept { return !(a == b); }
    friend bool operator!=(char a, const CString& b) noexcept { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) noexcept { return a.m_str < b.m_str; }
    friend bool operator<(const CString& a, const char* b) noexcept { return a.Compare(b) < 0; }
    friend bool operator<(const char* a, const CString& b) noexcept { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) noexcept { return b.m_str < a.m_str; }
    friend bool operator>(const CString& a, const char* b) noexcept { return a.Compare(b) > 0; }
    friend bool operator>(const char* a, const CString& b) noexcept { return b.Compare(a) < 0; }
    friend bool operator<=(const CString& a, const CString& b) noexcept { return !(b.m_str < a.m_str); }
    friend bool operator<=(const CString& a, const char* b) noexcept { return a.Compare(b) <= 0; }
    friend bool operator<=(const char* a, const CString& b) noexcept { return b.Compare(a) >= 0; }
    friend bool operator>=(const CString& a, const CString& b) noexcept { return !(a.m_str < b.m_str); }
    friend bool operator>=(const CString& a, const char* b) noexcept { return a.Compare(b) >= 0; }
    friend bool operator>=(const char* a, const CString& b) noexcept { return b.Compare(a) <= 0; }

    // ---- extraction (byte positions, clamped like MFC) ---------------------------------
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    // The leading run of characters that are (not) in the set.
    CString SpanIncluding(const char* pszCharSet) const;
    CString SpanExcluding(const char* pszCharSet) const;
    // Skips leading delimiters from iStart, returns the token up to the next delimiter and
    // moves iStart past it; at the end returns an empty string and sets iStart to -1.
    CString Tokenize(const char* pszTokens, int& iStart) const;

    // ---- searching (character boundaries only; -1 when not found) ----------------------
    int Find(char ch, int iStart = 0) const noexcept;          // iStart outside [0, len) -> -1
    int Find(const char* pszSub, int iStart = 0) const noexcept; // iStart outside [0, len] -> -1
    int ReverseFind(char ch) const noexcept;
    int FindOneOf(const char* pszCharSet) const noexcept;

    // ---- modification ------------------------------------------------------------------
    int Replace(char chOld, char chNew);                     // returns the number replaced
    int Replace(const char* pszOld, const char* pszNew);     // non-overlapping, left to right
    int Remove(char ch);                                     // returns the number removed
    int Insert(int iIndex, char ch);                         // returns the new length
    int Insert(int iIndex, const char* psz);
    int Delete(int iIndex, int nCount = 1);                  // returns the new length

    CString& Trim();                                         // ASCII white space
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);

    CString& MakeLower();                                    // ASCII letters only
    CString& MakeUpper();
    CString& MakeReverse();                                  // double-byte characters stay intact
    void AnsiToOem() noexcept {}                             // one code page: nothing to do
    void OemToAnsi() noexcept {}

    // ---- formatting --------------------------------------------------------------------
    template <typename... Args>
    void Format(const char* pszFormat, const Args&... args) {
        FormatRaw(false, pszFormat, FormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(const char* pszFormat, const Args&... args) {
        FormatRaw(true, pszFormat, FormatArg(args)...);
    }
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormatV(const char* pszFormat, va_list args);

    // ---- buffer access -----------------------------------------------------------------
    // A writable, NUL-terminated buffer of at least max(nMinBufferLength, GetLength()) + 1
    // bytes holding the current text. Until ReleaseBuffer, GetLength() is the buffer size.
    char* GetBuffer();
    char* GetBuffer(int nMinBufferLength);
    char* GetBufferSetLength(int nLength);
    // The string becomes the first nNewLength bytes of the buffer; -1 means up to the first NUL.
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    char* LockBuffer() { return GetBuffer(); }
    void UnlockBuffer() noexcept {}
    int GetAllocLength() const noexcept { return static_cast<int>(m_str.capacity()); }
    void Preallocate(int nLength) { if (nLength > 0) m_str.reserve(static_cast<size_t>(nLength)); }
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Truncate(int nNewLength) { if (nNewLength >= 0 && nNewLength < GetLength()) m_str.resize(static_cast<size_t>(nNewLength)); }

    static int StringLength(const char* psz) noexcept;

private:
    static int Sign(int v) noexcept { return (v > 0) - (v < 0); }

    // What a Format argument is passed to vsnprintf as.
    static const char* FormatArg(const CString& s) noexcept { return s.GetString(); }
    static const char* FormatArg(const std::string& s) noexcept { return s.c_str(); }
    template <typename T>
    static const T& FormatArg(const T& v) noexcept {
        static_assert(std::is_trivially_copyable_v<std::decay_t<T>>,
                      "CString::Format: argument cannot be passed to printf");
        return v;
    }
    void FormatRaw(bool append, const char* pszFormat, ...);
    void FormatImpl(bool append, const char* pszFormat, va_list args);

    std::string m_str;
};

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.StdString()); }
};

PLATFORM_PUBLIC_END

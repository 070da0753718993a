/*
 * Implements the members of a byte string that treats a double-byte GBK character as one unit when
 * it searches, trims, changes case or reverses. Whether a byte is a lead, a trail or a character
 * of its own depends on what precedes it, so these members walk forward with CharLen; the set,
 * span and trimming helpers are built on that walk. Substring searches let std::string propose a
 * match and then check it against character boundaries. Formatting runs through FormatImpl, which
 * changes m_str only after the output is complete. After GetBuffer has enlarged the string,
 * ReleaseBuffer must follow to restore a meaningful length.
 */
#include "platform/base/cstring.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"

namespace {

// Length in bytes of the character starting at s[i] (platform::GbkCharLength), within the
// first NUL (a lead byte at the end stands alone).
inline size_t CharLen(const char* s, size_t i, size_t n) noexcept {
    // Starting at 1 keeps the view passed to GbkCharLength non-empty even when s[i] is itself a
    // NUL. Callers must ensure i < n.
    size_t seen = 1;
    while (seen < 4 && i + seen < n && s[i + seen] != '\0') ++seen;
    return platform::GbkCharLength(std::string_view(s + i, seen), 0);
}

// Plain range tests do not depend on the locale, and they accept negative char values, which the
// <cctype> functions do not. The range '\t' to '\r' covers 0x09 to 0x0D.
inline bool IsAsciiSpace(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The caller must already know that c is a whole character: 0x41 to 0x5A can also be the trail
// byte of a pair, and converting it would turn the pair into a different character.
inline char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Is the character (ch, len) one of the characters of the NUL-terminated set?
bool InSet(const char* ch, size_t len, const char* set) noexcept {
    // A null set acts like an empty one and contains nothing, so SpanIncluding(nullptr) gives an
    // empty string and SpanExcluding(nullptr) the whole text.
    if (!set) return false;
    size_t n = std::strlen(set);
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(set, i, n);
        // Length and bytes must both agree, so a single '\\' (0x5C) does not match the second half
        // of a pair 0x81 0x5C in the set.
        if (l == len && std::memcmp(set + i, ch, len) == 0) return true;
        i += l;
    }
    return false;
}

// Byte count of the leading run of characters of [s, s+n) that are (include = true) or
// are not (include = false) in the set.
size_t SpanSet(const char* s, size_t n, const char* set, bool include) noexcept {
    // s must start on a character boundary. For "ab,c" and the set ",", include = false stops at
    // 2, while include = true stops at once and returns 0.
    size_t i = 0;
    while (i < n) {
        size_t l = CharLen(s, i, n);
        if (InSet(s + i, l, set) != include) break;
        i += l;
    }
    return i;
}

// Does the match of len bytes at the character boundary pos end on a boundary, i.e. cover
// whole characters only?
inline bool EndsOnBoundary(const char* s, size_t n, size_t pos, size_t len) noexcept {
    // Searching for the lone byte 0x81 in 0x81 0x40 gives end = 1, but the walk steps from 0 to 2,
    // so the match is refused because it would cut the pair in half.
    size_t end = pos + len;
    while (pos < end) pos += CharLen(s, pos, n);
    return pos == end;
}

// Rewrites the MSVC size prefixes (%I64d, %I32d, %Id) into their C99 forms. Returns false
// (and leaves out untouched) when the format holds none.
bool TranslateMsvcFormat(const char* fmt, std::string& out) {
    if (!std::strchr(fmt, 'I')) return false;
    bool changed = false;
    const char* p = fmt;
    std::string result;
    // A byte-wise scan is enough here: '%' is 0x25, below the trail byte range that starts at
    // 0x40, so it cannot be half of a character.
    while (*p) {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        result += *p++;
        // Consuming "%%" as a unit keeps "%%I64d" as literal text instead of taking its second '%'
        // for the start of a conversion.
        if (*p == '%') {
            result += *p++;
            continue;
        }
        // flags, width, precision
        while (*p && std::strchr("-+ #0'123456789.*", *p)) result += *p++;
        if (*p == 'I') {
            if (p[1] == '6' && p[2] == '4') {
                result += "ll";
                p += 3;
                changed = true;
            } else if (p[1] == '3' && p[2] == '2') {
                p += 3;
                changed = true;
            } else if (p[1] && std::strchr("diouxX", p[1])) {
                result += 'z';
                p += 1;
                changed = true;
            }
        }
    }
    if (changed) out.swap(result);
    return changed;
}

}  // namespace

// ---- construction and assignment ----------------------------------------------------------

CString::CString(const char* pch, int nLength) {
    // Embedded NULs are copied too, so pch must have nLength readable bytes. A null pointer or a
    // count of zero or less leaves the string empty.
    if (pch && nLength > 0) m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString::CString(const WCHAR* wsz) {
    // The view is measured up to the first NUL, so wsz must be terminated. The counted constructor
    // below needs no terminator.
    if (wsz) m_str = platform::Utf16ToCp936(std::u16string_view(wsz));
}

CString::CString(const WCHAR* pwch, int nLength) {
    if (pwch && nLength > 0) m_str = platform::Utf16ToCp936(std::u16string_view(pwch, static_cast<size_t>(nLength)));
}

CString& CString::operator=(const char* psz) {
    SetString(psz);
    return *this;
}

CString& CString::operator=(char ch) {
    // Even '\0' gives a string of length 1 here, not an empty one.
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator=(const WCHAR* wsz) {
    if (wsz)
        m_str = platform::Utf16ToCp936(std::u16string_view(wsz));
    else
        m_str.clear();
    return *this;
}

void CString::SetString(const char* psz) {
    // assign() copes with psz pointing into our own buffer.
    if (psz)
        m_str.assign(psz);
    else
        m_str.clear();
}

void CString::SetString(const char* pch, int nLength) {
    // Null or a non-positive count empties the string, whereas Append ignores such a call and
    // keeps the text.
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
    else
        m_str.clear();
}

void CString::Append(const char* pch, int nLength) {
    if (pch && nLength > 0) m_str.append(pch, static_cast<size_t>(nLength));
}

int CString::StringLength(const char* psz) noexcept { return psz ? static_cast<int>(std::strlen(psz)) : 0; }

// ---- concatenation ------------------------------------------------------------------------

CString operator+(const CString& a, const CString& b) {
    CString r;
    r.m_str.reserve(a.m_str.size() + b.m_str.size());
    r.m_str.append(a.m_str).append(b.m_str);
    return r;
}

CString operator+(const CString& a, const char* b) {
    // A null operand counts as empty text. Reserving the exact total first lets both appends run
    // without another allocation.
    size_t nb = b ? std::strlen(b) : 0;
    CString r;
    r.m_str.reserve(a.m_str.size() + nb);
    r.m_str.append(a.m_str).append(b ? b : "", nb);
    return r;
}

CString operator+(const char* a, const CString& b) {
    size_t na = a ? std::strlen(a) : 0;
    CString r;
    r.m_str.reserve(na + b.m_str.size());
    r.m_str.append(a ? a : "", na).append(b.m_str);
    return r;
}

CString operator+(const CString& a, char b) {
    CString r;
    r.m_str.reserve(a.m_str.size() + 1);
    r.m_str.append(a.m_str).push_back(b);
    return r;
}

CString operator+(char a, const CString& b) {
    CString r;
    r.m_str.reserve(b.m_str.size() + 1);
    r.m_str.push_back(a);
    r.m_str.append(b.m_str);
    return r;
}

// ---- comparison ---------------------------------------------------------------------------

int CString::Compare(const char* psz) const noexcept {
    // std::string::compare promises only the sign of its result; Sign reduces it to -1, 0 or 1.
    // Null compares as an empty string.
    return Sign(m_str.compare(psz ? psz : ""));
}

int CString::CompareNoCase(const char* psz) const noexcept {
    if (!psz) psz = "";
    const char* a = m_str.c_str();
    size_t na = m_str.size();
    size_t nb = std::strlen(psz);
    size_t i = 0, j = 0;
    // Both strings advance one character at a time. A pair is packed as (lead << 8) | trail, so it
    // is at least 0x8100 and cannot equal a single byte, which is at most 0xFF.
    while (i < na && j < nb) {
        size_t la = CharLen(a, i, na);
        size_t lb = CharLen(psz, j, nb);
        unsigned ca, cb;
        if (la == 2)
            ca = (static_cast<unsigned char>(a[i]) << 8) | static_cast<unsigned char>(a[i + 1]);
        else
            ca = static_cast<unsigned char>(AsciiLower(a[i]));
        if (lb == 2)
            cb = (static_cast<unsigned char>(psz[j]) << 8) | static_cast<unsigned char>(psz[j + 1]);
        else
            cb = static_cast<unsigned char>(AsciiLower(psz[j]));
        // Letters are folded to lower case before ordering, so '_' (0x5F) sorts before 'A' (taken
        // as 0x61), while Compare puts 'A' (0x41) first.
        if (ca != cb) {
            // Order as bytes would: compare the first bytes, then the second.
            unsigned fa = la == 2 ? (ca >> 8) : ca, fb = lb == 2 ? (cb >> 8) : cb;
            if (fa != fb) return fa < fb ? -1 : 1;
            return ca < cb ? -1 : 1;  // same first byte: the single-byte one is shorter
        }
        i += la;
        j += lb;
    }
    // All characters compared so far were equal, so the string with text left over is the greater
    // one.
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}

// ---- extraction ---------------------------------------------------------------------------

CString CString::Mid(int iFirst) const { return Mid(iFirst, INT_MAX); }

CString CString::Mid(int iFirst, int nCount) const {
    int len = GetLength();
    if (iFirst < 0) iFirst = 0;
    if (nCount < 0) nCount = 0;
    if (iFirst >= len || nCount == 0) return CString();
    // Comparing with len - iFirst avoids the sum iFirst + nCount, which would overflow for the
    // INT_MAX passed by the one-argument Mid. For "abcde", Mid(3) gets nCount = 5 - 3 = 2 and
    // returns "de".
    if (nCount > len - iFirst) nCount = len - iFirst;
    if (iFirst == 0 && nCount == len) return *this;
    return CString(m_str.substr(static_cast<size_t>(iFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= GetLength()) return *this;
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    int len = GetLength();
    // This also keeps len - nCount from going negative and becoming a huge size_t below.
    if (nCount >= len) return *this;
    return CString(m_str.substr(static_cast<size_t>(len - nCount)));
}

CString CString::SpanIncluding(const char* pszCharSet) const {
    return CString(m_str.substr(0, SpanSet(m_str.data(), m_str.size(), pszCharSet, true)));
}

CString CString::SpanExcluding(const char* pszCharSet) const {
    return CString(m_str.substr(0, SpanSet(m_str.data(), m_str.size(), pszCharSet, false)));
}

CString CString::Tokenize(const char* pszTokens, int& iStart) const {
    size_t n = m_str.size();
    // This is how a token loop ends: the call that returned the last token left iStart at or
    // beyond n, and the next call turns that into -1.
    if (iStart < 0 || static_cast<size_t>(iStart) >= n) {
        iStart = -1;
        return CString();
    }
    size_t pos = static_cast<size_t>(iStart);
    if (!pszTokens || !*pszTokens) {
        // MFC returns the rest without moving iStart (a caller's loop would never end).
        iStart = static_cast<int>(n);
        return CString(m_str.substr(pos));
    }
    const char* s = m_str.data();
    // A whole run of delimiters is skipped, so empty tokens are not reported: ",,a" yields just
    // "a". Characters are counted from iStart, which must therefore be on a boundary; the values
    // this method hands back are.
    pos += SpanSet(s + pos, n - pos, pszTokens, true);
    if (pos >= n) {
        iStart = -1;
        return CString();
    }
    size_t tokLen = SpanSet(s + pos, n - pos, pszTokens, false);
    size_t end = pos + tokLen;
    // The delimiter is stepped over as a whole character, which may be two bytes. For "a,b" and
    // ",", iStart goes 0, 2, 4: the last token ends at n = 3, so it becomes 4 and the following
    // call reports -1.
    iStart = static_cast<int>(end < n ? end + CharLen(s, end, n) : end + 1);
    return CString(m_str.substr(pos, tokLen));
}

// ---- searching ----------------------------------------------------------------------------

int CString::Find(char ch, int iStart) const noexcept {
    size_t n = m_str.size();
    if (iStart < 0 || static_cast<size_t>(iStart) >= n) return -1;
    const char* s = m_str.data();
    size_t i = 0;          // a character boundary
    size_t from = static_cast<size_t>(iStart);
    // memchr finds candidate bytes quickly, and i then walks to the candidate to learn whether it
    // is a character. Since i starts at 0 and not at iStart, a start position inside a pair is
    // handled too. For 0x81 0x5C 0x5C and '\\', the hit at 1 is passed over because i jumps from 0
    // to 2, and the hit at 2 is returned.
    while (true) {
        const void* hit = std::memchr(s + from, ch, n - from);
        if (!hit) return -1;
        size_t cand = static_cast<size_t>(static_cast<const char*>(hit) - s);
        while (i < cand) i += CharLen(s, i, n);
        if (i == cand && CharLen(s, i, n) == 1) return static_cast<int>(cand);
        // cand is a trail byte (i went past it) or a lead byte of a pair: look further on.
        from = std::max(i, cand + 1);
        if (from >= n) return -1;
    }
}

int CString::Find(const char* pszSub, int iStart) const noexcept {
    if (!pszSub) return -1;
    size_t n = m_str.size();
    if (iStart < 0 || static_cast<size_t>(iStart) > n) return -1;
    const char* s = m_str.data();
    size_t i = 0;
    size_t from = static_cast<size_t>(iStart);
    // An empty substring matches right where the search starts, including at the end of the text.
    if (!*pszSub) return iStart;
    size_t subLen = std::strlen(pszSub);
    while (true) {
        size_t cand = m_str.find(pszSub, from, subLen);
        if (cand == std::string::npos) return -1;
        while (i < cand) i += CharLen(s, i, n);
        // The match must begin on a boundary and also end on one. Otherwise the search resumes at
        // least one byte further on, so the loop makes progress.
        if (i == cand && EndsOnBoundary(s, n, cand, subLen)) return static_cast<int>(cand);
        from = std::max(i, cand + 1);
        if (from >= n) return -1;
    }
}

int CString::ReverseFind(char ch) const noexcept {
    const char* s = m_str.data();
    size_t n = m_str.size();
    int found = -1;
    // Walking backwards could not tell a trail byte from a single one, so the whole text is read
    // forward and the last match is kept.
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        if (l == 1 && s[i] == ch) found = static_cast<int>(i);
        i += l;
    }
    return found;
}

int CString::FindOneOf(const char* pszCharSet) const noexcept {
    if (!pszCharSet || !*pszCharSet) return -1;
    const char* s = m_str.data();
    size_t n = m_str.size();
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        if (InSet(s + i, l, pszCharSet)) return static_cast<int>(i);
        i += l;
    }
    return -1;
}

// ---- modification -------------------------------------------------------------------------

int CString::Replace(char chOld, char chNew) {
    if (chOld == chNew) return 0;
    char* s = m_str.data();
    size_t n = m_str.size();
    int count = 0;
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        // The length test protects trail bytes that happen to equal chOld. The text keeps its
        // size, so it can be edited in place.
        if (l == 1 && s[i] == chOld) {
            s[i] = chNew;
            ++count;
        }
        i += l;
    }
    return count;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    if (!pszOld || !*pszOld) return 0;
    if (!pszNew) pszNew = "";
    size_t oldLen = std::strlen(pszOld);
    size_t newLen = std::strlen(pszNew);
    const char* s = m_str.data();
    size_t n = m_str.size();
    std::string result;
    int count = 0;
    size_t copied = 0;  // bytes of m_str already moved to result
    size_t i = 0;       // character boundary
    size_t from = 0;
    // The output is built in a separate string and m_str stays untouched until the swap, so pszOld
    // and pszNew may point into this string. With no match, nothing is copied at all.
    while (from < n) {
        size_t cand = m_str.find(pszOld, from, oldLen);
        if (cand == std::string::npos) break;
        while (i < cand) i += CharLen(s, i, n);
        if (i != cand || !EndsOnBoundary(s, n, cand, oldLen)) {
            from = std::max(i, cand + 1);
            continue;
        }
        // Room for four growing replacements is only a first estimate; append enlarges the buffer
        // if there are more.
        if (count == 0) result.reserve(n + (newLen > oldLen ? (newLen - oldLen) * 4 : 0));
        result.append(s + copied, cand - copied).append(pszNew, newLen);
        ++count;
        // EndsOnBoundary has confirmed that this position starts a character, so the walk can
        // resume here. Inserted text is not searched again: replacing "a" with "aa" in "aba" gives
        // "aabaa" and returns 2.
        i = copied = from = cand + oldLen;
    }
    if (count == 0) return 0;
    result.append(s + copied, n - copied);
    m_str.swap(result);
    return count;
}

int CString::Remove(char ch) {
    char* s = m_str.data();
    size_t n = m_str.size();
    size_t out = 0;
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        if (!(l == 1 && s[i] == ch)) {
            // Compacts in place. out never passes i, so the bytes still to be examined have not
            // been overwritten.
            s[out++] = s[i];
            if (l == 2) s[out++] = s[i + 1];
        }
        i += l;
    }
    int removed = static_cast<int>(n - out);
    m_str.resize(out);
    return removed;
}

int CString::Insert(int iIndex, char ch) {
    if (iIndex < 0) iIndex = 0;
    if (iIndex > GetLength()) iIndex = GetLength();
    m_str.insert(static_cast<size_t>(iIndex), 1, ch);
    return GetLength();
}

int CString::Insert(int iIndex, const char* psz) {
    if (iIndex < 0) iIndex = 0;
    if (iIndex > GetLength()) iIndex = GetLength();
    if (psz && *psz) {
        // The temporary copy keeps the source text intact while insert moves the bytes it came
        // from.
        if (psz >= m_str.data() && psz <= m_str.data() + m_str.size()) {
            std::string copy(psz);  // inserting a part of ourselves
            m_str.insert(static_cast<size_t>(iIndex), copy);
        } else {
            m_str.insert(static_cast<size_t>(iIndex), psz);
        }
    }
    return GetLength();
}

int CString::Delete(int iIndex, int nCount) {
    if (iIndex < 0) iIndex = 0;
    if (nCount < 0) nCount = 0;
    int len = GetLength();
    if (iIndex < len && nCount > 0) {
        // Limiting by subtraction keeps a very large nCount from overflowing, as it could in
        // iIndex + nCount.
        if (nCount > len - iIndex) nCount = len - iIndex;
        m_str.erase(static_cast<size_t>(iIndex), static_cast<size_t>(nCount));
    }
    return GetLength();
}

namespace {

// Trimming: a predicate over one character (pointer, byte length).
template <typename Pred>
void TrimLeftIf(std::string& str, Pred pred) {
    const char* s = str.data();
    size_t n = str.size();
    size_t i = 0;
    while (i < n) {
        size_t l = CharLen(s, i, n);
        if (!pred(s + i, l)) break;
        i += l;
    }
    // One erase for the whole run shifts the remaining bytes only once.
    if (i) str.erase(0, i);
}

template <typename Pred>
void TrimRightIf(std::string& str, Pred pred) {
    const char* s = str.data();
    size_t n = str.size();
    size_t runStart = n;  // start of the trailing run of matching characters
    // The end of the text gives no clue to where its last character begins, so the scan runs from
    // the front. For "a b  " (n = 5), runStart becomes 1 at the first space, returns to 5 at 'b',
    // then becomes 3, and the text is cut to "a b".
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        if (pred(s + i, l)) {
            if (runStart == n) runStart = i;
        } else {
            runStart = n;
        }
        i += l;
    }
    if (runStart < n) str.resize(runStart);
}

// The length test comes first so that a pair is not judged by its lead byte alone.
struct SpacePred {
    bool operator()(const char* c, size_t l) const noexcept { return l == 1 && IsAsciiSpace(*c); }
};
struct CharPred {
    char ch;
    bool operator()(const char* c, size_t l) const noexcept { return l == 1 && *c == ch; }
};
// Unlike the two predicates above, this one can match double-byte characters. It keeps only the
// pointer, so the set must outlive the trimming call.
struct SetPred {
    const char* set;
    bool operator()(const char* c, size_t l) const noexcept { return InSet(c, l, set); }
};

}  // namespace

// Trimming the right end first leaves fewer bytes for TrimLeft to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::TrimLeft() {
    TrimLeftIf(m_str, SpacePred{});
    return *this;
}
CString& CString::TrimLeft(char chTarget) {
    TrimLeftIf(m_str, CharPred{chTarget});
    return *this;
}
CString& CString::TrimLeft(const char* pszTargets) {
    // A null or empty target set trims nothing; it does not fall back to white space.
    if (pszTargets && *pszTargets) TrimLeftIf(m_str, SetPred{pszTargets});
    return *this;
}
CString& CString::TrimRight() {
    TrimRightIf(m_str, SpacePred{});
    return *this;
}
CString& CString::TrimRight(char chTarget) {
    TrimRightIf(m_str, CharPred{chTarget});
    return *this;
}
CString& CString::TrimRight(const char* pszTargets) {
    if (pszTargets && *pszTargets) TrimRightIf(m_str, SetPred{pszTargets});
    return *this;
}

CString& CString::MakeLower() {
    char* s = m_str.data();
    size_t n = m_str.size();
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        // Only single-byte characters are converted, so a trail byte in the range of 'A' to 'Z'
        // keeps its value.
        if (l == 1) s[i] = AsciiLower(s[i]);
        i += l;
    }
    return *this;
}

CString& CString::MakeUpper() {
    char* s = m_str.data();
    size_t n = m_str.size();
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        if (l == 1) s[i] = AsciiUpper(s[i]);
        i += l;
    }
    return *this;
}

CString& CString::MakeReverse() {
    // Reverse all bytes, then put the bytes of each double-byte character back in order.
    char* s = m_str.data();
    size_t n = m_str.size();
    std::string rev(n, '\0');
    for (size_t i = 0; i < n;) {
        size_t l = CharLen(s, i, n);
        // Each character goes straight to its mirrored place with its own bytes in order. For 'a',
        // a pair, 'b' (n = 4), 'a' lands at 3, the pair at 4 - 1 - 2 = 1 and 'b' at 0.
        std::memcpy(&rev[n - i - l], s + i, l);
        i += l;
    }
    m_str.swap(rev);
    return *this;
}

// ---- formatting ---------------------------------------------------------------------------

void CString::FormatImpl(bool append, const char* pszFormat, va_list args) {
    if (!pszFormat) {
        if (!append) m_str.clear();
        return;
    }
    // Declared at function level because pszFormat may point into it through both vsnprintf calls.
    std::string translated;
    if (TranslateMsvcFormat(pszFormat, translated)) pszFormat = translated.c_str();

    // The arguments may point into this string, so nothing is changed until they are read.
    char small[1024];
    va_list copy;
    // vsnprintf uses up the list it is given, so each pass works on its own copy and args remains
    // usable for the second.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, pszFormat, copy);
    va_end(copy);
    if (needed < 0) {  // encoding error: an empty result
        if (!append) m_str.clear();
        return;
    }
    // needed does not count the terminator, so 1023 bytes still fit in the buffer, while 1024
    // would have been cut short and take the second pass.
    if (static_cast<size_t>(needed) < sizeof small) {
        if (append)
            m_str.append(small, static_cast<size_t>(needed));
        else
            m_str.assign(small, static_cast<size_t>(needed));
        return;
    }
    std::string big(static_cast<size_t>(needed), '\0');
    va_copy(copy, args);
    // The extra byte in the size is for the terminator, which lands on the string's own NUL just
    // past size(). Without it the last character would be lost.
    std::vsnprintf(big.data(), big.size() + 1, pszFormat, copy);
    va_end(copy);
    if (append)
        m_str.append(big);
    else
        m_str.swap(big);
}

void CString::FormatRaw(bool append, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatImpl(append, pszFormat, args);
    va_end(args);
}

// Ending args with va_end remains the caller's task.
void CString::FormatV(const char* pszFormat, va_list args) { FormatImpl(false, pszFormat, args); }

void CString::AppendFormatV(const char* pszFormat, va_list args) { FormatImpl(true, pszFormat, args); }

// ---- buffer access ------------------------------------------------------------------------

char* CString::GetBuffer() { return m_str.data(); }

char* CString::GetBuffer(int nMinBufferLength) {
    // Only ever grows the string, padding with NULs. After GetBuffer(100) on "abc" the length is
    // 100, and ReleaseBuffer() with no further writing brings it back to 3. A later change to the
    // string may move the storage and invalidate the pointer.
    if (nMinBufferLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufferLength));
    return m_str.data();
}

char* CString::GetBufferSetLength(int nLength) {
    // Unlike GetBuffer, this also cuts a longer string down; zero or a negative length empties it.
    m_str.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    // The current size limits both cases: the NUL search stays inside the buffer even if the
    // caller filled it completely, and a larger nNewLength is cut to n, so this call cannot
    // lengthen the string.
    size_t n = m_str.size();
    size_t len;
    if (nNewLength < 0)
        len = ::strnlen(m_str.data(), n);
    else
        len = std::min(static_cast<size_t>(nNewLength), n);
    m_str.resize(len);
}

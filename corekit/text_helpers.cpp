/*
 * Converts, cuts up and classifies code page 936 text for callers that pass plain buffers or
 * CString objects. The functions that return part of a name, path or URL share one route: FindLast
 * walks the text character by character, CopyAfterLast takes what follows the match, and
 * CopyIfFits writes it or refuses. Split uses the same character walk, so half of a Chinese
 * character is not mistaken for a separator. AccessFile and ReleaseFile form a pair around a
 * change to a file, with the caller holding the attributes in between.
 */
#include "corekit/text_helpers.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/pinyin_table.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace {

// Every check comes before the first write, which is what keeps the buffer untouched on failure. A
// size of 5 takes at most 4 bytes of text. The test for size <= 0 must precede the cast, since a
// negative size would turn into a huge unsigned one.
int CopyIfFits(std::string_view text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 1;
}

// Byte length of the character at p (platform::GbkCharLength), so a trail byte (0x40..0xFE,
// '\\' included) never matches a separator, and a stray lead byte ("\x81/x") hides none.
size_t CharLength(const char* p) {
    // Looks ahead at most four bytes and stops at the NUL, so the view never reaches past the
    // text. The byte at p itself must not be the NUL.
    size_t seen = 1;
    while (seen < 4 && p[seen]) ++seen;
    return platform::GbkCharLength(std::string_view(p, seen), 0);
}

// Position of the last single-byte character for which isSeparator holds, or npos.
template <typename Pred>
size_t FindLast(const char* text, Pred isSeparator) {
    // The walk has to run forward from the start: seen from the end, a byte such as 0x5C could be
    // a backslash or the second half of a character.
    size_t found = std::string_view::npos;
    for (size_t i = 0; text[i];) {
        size_t len = CharLength(text + i);
        if (len == 1 && isSeparator(text[i])) found = i;
        i += len;
    }
    return found;
}

// A separator at the very end counts as found: "a/" gives an empty text and 1, while "a" gives 0.
template <typename Pred>
int CopyAfterLast(const char* text, Pred isSeparator, char* buffer, int size) {
    if (!text) return 0;
    size_t at = FindLast(text, isSeparator);
    if (at == std::string_view::npos) return 0;
    return CopyIfFits(text + at + 1, buffer, size);
}

bool IsUrlSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// First-level GB2312 characters are ordered by pinyin: the first zone-position code of each
// initial.
struct FirstLevelRow {
    int code;
    char letter;
};
// Rows must stay in ascending order, because GetCh1L stops at the first code above the one it
// looks up. I, U and V have no row, as no pinyin syllable begins with them.
constexpr FirstLevelRow kFirstLevel[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'},
    {2433, 'G'}, {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'},
    {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'},
    {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

}  // namespace

int WINAPI TStr2Utf8(CString& out, const char* text) {
    out = platform::Cp936ToUtf8(text ? text : "");
    return 0;
}

int WINAPI TUtf82Str(CString& out, const char* text) {
    if (!text || !*text) return 0;
    out = platform::Utf8ToCp936(text);
    return out.GetLength();
}

int WINAPI TStr2Url(CString& out, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char* p = text ? text : ""; *p; ++p) {
        // The unsigned type keeps c >> 4 within 0..15 for bytes above 0x7F, so both lookups stay
        // inside kHex. The byte 0xB6 becomes "%B6".
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsAsciiAlnum(c)) {
            encoded += static_cast<char>(c);
        } else if (IsUrlSpace(c)) {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    out = std::move(encoded);
    return out.GetLength();
}

int WINAPI TUrl2Str(CString& out, const char* text) {
    std::string decoded;
    for (const char* p = text ? text : ""; *p; ++p) {
        // p[2] is read only once p[1] proved to be a hexadecimal digit, so a text ending in "%" is
        // not read past its NUL. "%41" gives 4 * 16 + 1 = 65, 'A'; the step of 2 and the loop's
        // own step then pass the three characters.
        int high = p[0] == '%' ? hexChar2dec(p[1]) : -1;
        int low = high >= 0 ? hexChar2dec(p[2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            p += 2;
        } else {
            // Not an escape (a literal "%", "100%", "%zz"): kept, never turned into a bogus byte.
            decoded += *p;
        }
    }
    out = std::move(decoded);
    return out.GetLength();
}

int WINAPI GetCurModulePath(char* buffer, int size) {
    std::string folder = platform::FromNativePath(platform::ProgramFolder());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return CopyIfFits(folder, buffer, size);
}

int WINAPI GetExtFromName(const char* name, char* buffer, int size) {
    return CopyAfterLast(name, [](char c) { return c == '.'; }, buffer, size);
}

int WINAPI GetNameFromUrl(const char* url, char* buffer, int size) {
    return CopyAfterLast(url, [](char c) { return c == '/'; }, buffer, size);
}

int WINAPI GetNameFromPath(const char* path, char* buffer, int size) {
    return CopyAfterLast(path, [](char c) { return c == '\\' || c == '/'; }, buffer, size);
}

int WINAPI AccessFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the read-only one included, so it must be ruled
    // out before the bit is tested.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    // These are the attributes from before the change, which ReleaseFile needs to put the
    // read-only bit back.
    return static_cast<int>(attributes);
}

int WINAPI ReleaseFile(const char* path, int attributes) {
    SetFileAttributesA(path, static_cast<DWORD>(attributes));
    return static_cast<int>(GetFileAttributesA(path));
}

int WINAPI Split(const char* text, char separator, CString* parts, int count, int maxLength) {
    if (!text || !*text) return 0;
    int index = 0;
    const char* start = text;
    for (const char* p = text; *p;) {
        size_t len = CharLength(p);
        if (len == 1 && *p == separator) {
            // The index keeps rising past count, so the result is the full number of parts even
            // when not all were stored. A maxLength of 4 accepts parts of up to 3 bytes.
            if (parts && index < count && p - start < maxLength)
                parts[index].SetString(start, static_cast<int>(p - start));
            ++index;
            start = p + 1;
        }
        p += len;
    }
    // What follows the last separator runs to the text's own NUL and may be empty: "a,b," has
    // three parts.
    if (parts && index < count) parts[index] = start;
    return index + 1;
}

int WINAPI SplitCString(CString text, CStringArray& out, char separator) {
    out.RemoveAll();
    if (text.IsEmpty()) return 0;
    int start = 0;
    // For "a,b," the loop adds "a" and "b" and leaves start at 4, so the Mid after it adds the
    // empty last element.
    for (int at = text.Find(separator); at >= 0; at = text.Find(separator, at + 1)) {
        out.Add(text.Mid(start, at - start));
        start = at + 1;
    }
    out.Add(text.Mid(start));
    return static_cast<int>(out.GetSize());
}

int WINAPI IsDigital(char c) { return c >= '0' && c <= '9' ? 1 : 0; }

int WINAPI IsEnChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 1 : 0; }

// Second bytes can fall in the lead range too, so the answer holds only for a byte at the start of
// a character.
int WINAPI IsCnChar(char c) { return platform::IsGbkLeadByte(static_cast<unsigned char>(c)) ? 1 : 0; }

int WINAPI hexChar2dec(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // The NUL ends up here as well, which TUrl2Str relies on for an escape cut short by the end of
    // the text.
    return -1;
}

// A character outside the basic plane is a surrogate pair and counts as two.
int WINAPI TGetLen(const WCHAR* text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

char WINAPI GetCh1L(CString text) {
    // Only the first character's conversion decides the result.
    const unsigned char a = static_cast<unsigned char>(text.GetAt(0));
    const unsigned char b = static_cast<unsigned char>(text.GetAt(1));
    if (a < 0xA1 || b < 0xA1) return static_cast<char>(a);
    // Zone and position joined as decimal digits: 0xB0A1 gives 16 * 100 + 1 = 1601, the first row,
    // 'A'. 0xD6D0 gives 5448, past the last row's 5249, so 'Z'.
    const int code = (a - 160) * 100 + (b - 160);
    if (code > 1600 && code < 5590) {
        char letter = 'A';
        for (const FirstLevelRow& row : kFirstLevel) {
            if (row.code > code) break;
            letter = row.letter;
        }
        return letter;
    }
    // Second-level characters begin at 0xD8A1, where 55 * 94 - 5170 is 0. Symbols in the zones
    // before the Chinese characters give a negative index and fall through to the first byte.
    const int index = (a - 0xA1) * 94 + (b - 0xA1) - 5170;
    if (index >= 0 && index < corekit::kGb2312Level2Count) return corekit::kGb2312Level2Initials[index];
    return static_cast<char>(a);
}

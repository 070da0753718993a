#include "platform/base/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/ascii_run.h"

namespace platform {
namespace {

// The whole of `in` through `cd` (its shift state reset first), appended to `out`. At input that
// does not convert, `bad` appends what stands for it and returns how many bytes that covers;
// 0 gives up (false).
template <class Bad>
bool RunIconv(iconv_t cd, std::string_view in, std::string& out, Bad&& bad) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[4096];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof(buf);
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t n = std::min(left, bad(std::string_view(src, left), out));
        if (n == 0) return false;
        src += n;
        left -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    size_t room = sizeof(buf);
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    return true;
}

// iconv descriptors are not thread-safe; one per direction per thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; on an invalid or unconvertible sequence either fails
    // (strict) or writes `replacement` and skips one input character (`skip` tells its size).
    // `own` may first take a sequence iconv refuses (it appends its form and returns its size).
    bool Run(const char* in, size_t inLen, std::string& out, bool strict, std::string_view replacement,
             size_t (*skip)(const char* at, size_t left),
             size_t (*own)(std::string_view rest, std::string& out) = nullptr) {
        out.clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        return RunIconv(cd_, std::string_view(in, inLen), out, [&](std::string_view rest, std::string& o) -> size_t {
            if (own) {
                if (size_t n = own(rest, o)) return n;
            }
            if (strict) return 0;
            o.append(replacement);
            return skip(rest.data(), rest.size());
        });
    }

private:
    iconv_t cd_;
};

// GB18030 reads every GBK sequence as code page 936 does and gives every other character a
// four-byte form, so nothing typed is lost on the way into the suite's narrow text.
Converter& GbkToUtf8() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}
Converter& Utf8ToGbk() {
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& Utf16ToUtf8Conv() {
    thread_local Converter c("UTF-8", "UTF-16LE");
    return c;
}
Converter& Utf8ToUtf16Conv() {
    thread_local Converter c("UTF-16LE", "UTF-8");
    return c;
}

const std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

size_t OneByte(const char*, size_t) { return 1; }
size_t OneUnit16(const char*, size_t) { return 2; }
size_t OneUtf8Char(const char* at, size_t left) {
    unsigned char c = static_cast<unsigned char>(*at);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < n && i < left; ++i)
        if ((static_cast<unsigned char>(at[i]) & 0xC0) != 0x80) return i;
    return n;
}

// Code page 936's one single byte above ASCII, which GB18030 lacks: the euro sign.
const char kEuro936 = '\x80';
const std::string_view kEuroUtf8 = "\xE2\x82\xAC";

size_t Euro936(std::string_view rest, std::string& out) {
    if (rest.empty() || rest[0] != kEuro936) return 0;
    out.append(kEuroUtf8);
    return 1;
}

// The narrow form of every character of the Basic Multilingual Plane, made once through the
// converter itself (one call over all of them): text of Chinese characters went through iconv a
// character at a time, which for a page's body text cost more than reading the page.
class NarrowTable {
public:
    NarrowTable() {
        std::string all;
        all.reserve(0x10000 * 4);
        for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            AppendUtf8(cp, all);
            all += '\n';
        }
        std::string narrow;
        if (!Utf8ToGbk().Run(all.data(), all.size(), narrow, false, "?", OneUtf8Char)) return;
        size_t at = 0;
        for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const size_t end = narrow.find('\n', at);
            if (end == std::string::npos) return;
            const std::string_view one(narrow.data() + at, end - at);
            // A replaced character ("?") and anything not one to four bytes stays iconv's.
            if (one.size() >= 1 && one.size() <= 4 && one != "?") {
                Entry& e = entries_[cp];
                e.length = static_cast<uint8_t>(one.size());
                std::memcpy(e.bytes, one.data(), one.size());
            }
            at = end + 1;
        }
        entries_[0x20AC] = Entry{1, {kEuro936}};  // as Utf8ToNarrow writes it
    }

    // The narrow text of `utf8` when it holds only ASCII and characters of the table, the euro
    // sign included; false for the converter to do it all (other planes, invalid bytes).
    bool Convert(std::string_view utf8, std::string& out) const {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const size_t n = utf8.size();
        // Written straight into a buffer with room for four bytes per input byte's worth (an
        // entry is copied whole), ASCII eight bytes at a time: appending a character at a time
        // was most of the conversion.
        const auto buffer = std::make_unique_for_overwrite<char[]>(n * 2 + 8);
        char* o = buffer.get();
        size_t i = 0;
        while (i < n) {
            i = CopyAscii(p, i, n, o);
            if (i == n) break;
            uint32_t cp = 0;
            if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                cp = (p[i] & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
                i += 2;
            } else if (p[i] >= 0xE0 && p[i] <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
                       (p[i + 2] & 0xC0) == 0x80) {
                cp = (p[i] & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
                if (cp < 0x800) return false;  // overlong
                i += 3;
            } else {
                return false;
            }
            const Entry& e = entries_[cp];  // surrogates have no entry
            if (!e.length) return false;
            std::memcpy(o, e.bytes, sizeof e.bytes);
            o += e.length;
        }
        out.assign(buffer.get(), static_cast<size_t>(o - buffer.get()));
        return true;
    }

private:
    struct Entry {
        uint8_t length = 0;
        char bytes[4] = {};
    };
    static void AppendUtf8(uint32_t cp, std::string& out) {
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    std::vector<Entry> entries_ = std::vector<Entry>(0x10000);
};

// UTF-8 to the narrow text, the euro sign as 0x80 as code page 936 writes it.
bool Utf8ToNarrow(std::string_view utf8, std::string& out, bool strict) {
    out.clear();
    // Only long text pays for the table's making (once per process, about as much as
    // converting a 1 MB page): a file name or a caption goes to the converter as before.
    constexpr size_t kTableWorthBytes = 256 * 1024;
    if (utf8.size() >= kTableWorthBytes) {
        static const NarrowTable table;
        if (table.Convert(utf8, out)) return true;
        out.clear();
    }
    std::string part;
    for (;;) {
        const size_t euro = utf8.find(kEuroUtf8);
        const std::string_view run = utf8.substr(0, euro);
        if (!run.empty()) {
            if (!Utf8ToGbk().Run(run.data(), run.size(), part, strict, "?", OneUtf8Char)) return false;
            out += part;
        }
        if (euro == std::string_view::npos) return true;
        out.push_back(kEuro936);
        utf8.remove_prefix(euro + kEuroUtf8.size());
    }
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view gbk) {
    // ASCII is the same in both, and most text drawn and measured is ASCII alone: iconv only
    // for the rest.
    std::string out(gbk.size(), '\0');
    char* o = out.data();
    if (CopyAscii(reinterpret_cast<const unsigned char*>(gbk.data()), 0, gbk.size(), o) == gbk.size()) return out;
    GbkToUtf8().Run(gbk.data(), gbk.size(), out, false, kReplacementUtf8, OneByte, Euro936);
    return out;
}

std::string Utf8ToCp936(std::string_view utf8) {
    std::string out;
    Utf8ToNarrow(utf8, out, false);
    return out;
}

bool TryCp936ToUtf8(std::string_view gbk, std::string& out) {
    return GbkToUtf8().Run(gbk.data(), gbk.size(), out, true, {}, OneByte, Euro936);
}

bool TryUtf8ToCp936(std::string_view utf8, std::string& out) { return Utf8ToNarrow(utf8, out, true); }

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::string bytes;
    Utf8ToUtf16Conv().Run(utf8.data(), utf8.size(), bytes, false, "\xFD\xFF", OneUtf8Char);
    return FromUtf16Bytes(bytes);
}

std::string Utf16ToUtf8(std::u16string_view wide) {
    std::string out;
    Utf16ToUtf8Conv().Run(reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out, false,
                          kReplacementUtf8, OneUnit16);
    return out;
}

std::u16string Cp936ToUtf16(std::string_view gbk) { return Utf8ToUtf16(Cp936ToUtf8(gbk)); }

std::string Utf16ToCp936(std::u16string_view wide) { return Utf8ToCp936(Utf16ToUtf8(wide)); }

bool ConvertCharset(const char* to, const char* from, std::string_view in, std::string& out,
                    const std::function<size_t(std::string_view rest, std::string& out)>& bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool ok = RunIconv(cd, in, out, bad);
    iconv_close(cd);
    return ok;
}

}  // namespace platform

namespace {

bool IsGbkPage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_GBK; }

size_t LengthOf(const char* s, int len) { return len < 0 ? std::strlen(s) + 1 : static_cast<size_t>(len); }

size_t LengthOf(const WCHAR* s, int len) {
    if (len >= 0) return static_cast<size_t>(len);
    size_t n = 0;
    while (s[n]) ++n;
    return n + 1;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) || (!IsGbkPage(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string_view in(src, LengthOf(src, srcLen));
    std::string utf8;
    if (IsGbkPage(codePage)) {
        if (flags & MB_ERR_INVALID_CHARS) {
            if (!platform::TryCp936ToUtf8(in, utf8)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        } else {
            utf8 = platform::Cp936ToUtf8(in);
        }
    } else {
        utf8.assign(in);
    }
    std::u16string wide = platform::Utf8ToUtf16(utf8);
    if (dstLen == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) || (!IsGbkPage(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view in(src, LengthOf(src, srcLen));
    std::string utf8 = platform::Utf16ToUtf8(in);
    std::string out;
    if (IsGbkPage(codePage)) {
        std::string strict;
        if (platform::TryUtf8ToCp936(utf8, strict)) {
            out = std::move(strict);
            if (usedDefaultChar) *usedDefaultChar = FALSE;
        } else {
            // Convert code point by code point so each unmappable one becomes the default char.
            std::string_view fallback = defaultChar ? std::string_view(defaultChar, std::strlen(defaultChar)) : "?";
            size_t i = 0;
            while (i < utf8.size()) {
                unsigned char c = static_cast<unsigned char>(utf8[i]);
                size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                n = std::min(n, utf8.size() - i);
                std::string one;
                if (platform::TryUtf8ToCp936(std::string_view(utf8).substr(i, n), one)) {
                    out += one;
                } else {
                    out += fallback;
                    if (usedDefaultChar) *usedDefaultChar = TRUE;
                }
                i += n;
            }
        }
    } else {
        out = std::move(utf8);
        if (usedDefaultChar) *usedDefaultChar = FALSE;
    }
    if (dstLen == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

BOOL IsDBCSLeadByte(BYTE c) { return platform::IsGbkLeadByte(c) ? TRUE : FALSE; }

LPSTR CharNextA(LPCSTR p) {
    if (!*p) return const_cast<LPSTR>(p);
    // Never reads past the terminator: no byte of a character is NUL.
    size_t seen = 1;
    while (seen < 4 && p[seen]) ++seen;
    return const_cast<LPSTR>(p + platform::GbkCharLength(std::string_view(p, seen), 0));
}

// Code page 936 (GBK) <-> UTF-8 <-> UTF-16 conversion, the edges where the
// suite's narrow text meets Linux (file names, fonts, X11, services).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_GBK 936
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

namespace platform {

// Lossy conversions replace what cannot be converted with '?' (U+FFFD for UTF-16/8 targets);
// they never fail.
std::string Cp936ToUtf8(std::string_view gbk);
std::string Utf8ToCp936(std::string_view utf8);
std::u16string Cp936ToUtf16(std::string_view gbk);
std::string Utf16ToCp936(std::u16string_view wide);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view wide);

// Strict forms: false when the input holds a sequence that is invalid in its code page.
bool TryCp936ToUtf8(std::string_view gbk, std::string& out);
bool TryUtf8ToCp936(std::string_view utf8, std::string& out);

// Text between any two charsets iconv knows, appended to `out`. At input that does not convert,
// `bad` gets the rest of the input, appends what stands for it to `out` and returns how many
// bytes that covers; 0 gives up. False when iconv knows either charset not, or on giving up.
bool ConvertCharset(const char* to, const char* from, std::string_view in, std::string& out,
                    const std::function<size_t(std::string_view rest, std::string& out)>& bad);

// True when the byte starts a two-byte GBK character.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// True when the byte may follow a lead byte in a two-byte GBK character.
inline bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// WM_CHAR brings a double-byte character as two messages; this joins them. Feed gives what was
// typed once it is whole: the byte, or lead and trail; empty while a lead byte waits. A lead byte
// whose trail does not come is dropped; the byte that came instead still counts.
class GbkCharJoiner {
public:
    std::string Feed(unsigned char c) {
        const int lead = lead_;
        lead_ = -1;
        if (lead >= 0 && IsGbkTrailByte(c)) return {static_cast<char>(lead), static_cast<char>(c)};
        if (IsGbkLeadByte(c)) {
            lead_ = c;
            return {};
        }
        return std::string(1, static_cast<char>(c));
    }
    void Reset() { lead_ = -1; }

private:
    int lead_ = -1;
};

// The longest length up to `max` bytes that does not cut a double-byte character of `text`, for
// texts kept in fixed buffers (a lone lead byte at the end counts as one character).
inline size_t GbkCutLength(std::string_view text, size_t max) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
        if (at + step > max) break;
        at += step;
    }
    return at;
}

}  // namespace platform

// CP_ACP and CP_OEMCP mean 936, as on the Chinese Windows the suite targets.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
BOOL IsDBCSLeadByte(BYTE c);
LPSTR CharNextA(LPCSTR p);
#define CharNext CharNextA

PLATFORM_PUBLIC_END

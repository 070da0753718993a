// Code page 936 (GBK) <-> UTF-8 <-> UTF-16 conversion, the edges where the
// suite's narrow text meets Linux (file names, fonts, X11, services). The narrow side is read
// and written as GB18030, GBK's superset: GBK text reads as before, and a character GBK lacks
// (an emoji typed or pasted) is carried as its four-byte sequence instead of being lost.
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
// they never fail. Every Unicode character has a narrow form, so only invalid input is replaced.
// The euro sign keeps code page 936's single byte 0x80 both ways.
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

// True when the byte starts a two-byte GBK character (or a four-byte GB18030 sequence).
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// True when the byte may follow a lead byte in a two-byte GBK character.
inline bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
// The second and fourth bytes of a four-byte GB18030 sequence.
inline bool IsGb18030DigitByte(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// True when `text` holds a four-byte GB18030 sequence at `at`: lead, digit, lead, digit. A
// character GBK lacks (an emoji, a rare CJK character) travels in the suite's text this way.
inline bool IsGb18030FourByte(std::string_view text, size_t at) {
    return at + 3 < text.size() && IsGbkLeadByte(static_cast<unsigned char>(text[at])) &&
           IsGb18030DigitByte(static_cast<unsigned char>(text[at + 1])) &&
           IsGbkLeadByte(static_cast<unsigned char>(text[at + 2])) &&
           IsGb18030DigitByte(static_cast<unsigned char>(text[at + 3]));
}

// Bytes of the character of `text` at `at`: 4 for a four-byte GB18030 sequence, 2 for a lead
// byte with a trail byte after it, else 1; 0 at the end. A lead byte before anything that is no
// trail byte (the end, a NUL, a control byte, '/', '\\') stands alone: taking the next byte with
// it would hide that byte from whoever looks for it, a path separator above all.
inline size_t GbkCharLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (IsGb18030FourByte(text, at)) return 4;
    return IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                   IsGbkTrailByte(static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

// WM_CHAR brings a multi-byte character as one message per byte; this joins them. Feed gives
// what was typed once it is whole: the byte, lead and trail, or the four bytes of a GB18030
// sequence; empty while a character waits for its next byte. A started character whose next
// byte does not fit is dropped; the byte that came instead still counts.
class GbkCharJoiner {
public:
    std::string Feed(unsigned char c) {
        const std::string started = std::move(started_);
        started_.clear();
        const auto ch = static_cast<char>(c);
        switch (started.size()) {
            case 1:
                if (IsGbkTrailByte(c)) return started + ch;
                if (IsGb18030DigitByte(c)) return Wait(started + ch);
                break;
            case 2:
                if (IsGbkLeadByte(c)) return Wait(started + ch);
                break;
            case 3:
                if (IsGb18030DigitByte(c)) return started + ch;
                break;
            default: break;
        }
        if (IsGbkLeadByte(c)) return Wait(std::string(1, ch));
        return std::string(1, ch);
    }
    void Reset() { started_.clear(); }

private:
    std::string Wait(std::string bytes) {
        started_ = std::move(bytes);
        return {};
    }

    std::string started_;
};

// The longest length up to `max` bytes that does not cut a character of `text` (GbkCharLength),
// for texts kept in fixed buffers.
inline size_t GbkCutLength(std::string_view text, size_t max) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = GbkCharLength(text, at);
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

/*
 * Folds only the letters A to Z and walks double-byte text from the left, because whether a byte
 * is a second byte depends on the bytes before it. The three comparisons share CompareBytes and
 * differ in how they treat length.
 */
#include "platform/base/text_case.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"

namespace platform {

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Compares the first `n` bytes of both; `midChar` tells whether byte n would be the second
// byte of a double-byte character (both strings share character boundaries up to there).
int CompareBytes(const char* a, const char* b, size_t n, bool* midChar) {
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        // Second bytes are compared raw: 0x81 0x41 and 0x81 0x61 stay different, although 0x41 and
        // 0x61 alone are 'A' and 'a'.
        const unsigned char fa = trail ? ca : Fold(ca), fb = trail ? cb : Fold(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
        // Looking at `ca` is enough, since the bytes matched and folding alters only ASCII
        // letters.
        trail = !trail && IsGbkLeadByte(ca);
    }
    if (midChar) *midChar = trail;
    return 0;
}

}  // namespace

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = prefix ? std::strlen(prefix) : 0;
    bool midChar = false;
    // The length test comes first, so CompareBytes never reads past the end of `text`.
    return text.size() >= n && CompareBytes(text.c_str(), prefix ? prefix : "", n, &midChar) == 0 &&
           !(midChar && n < text.size());
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = b ? std::strlen(b) : 0;
    return a.size() == n && CompareBytes(a.c_str(), b ? b : "", n, nullptr) == 0;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    // The shared length decides first; on a tie the shorter text sorts first, so "ab" comes before
    // "ABC".
    const int r = CompareBytes(a.c_str(), b.c_str(), std::min(a.size(), b.size()), nullptr);
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string LowerGbk(std::string_view text) {
    std::string out(text);
    bool trail = false;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (!trail) c = static_cast<char>(Fold(b));
        trail = !trail && IsGbkLeadByte(b);
    }
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace platform

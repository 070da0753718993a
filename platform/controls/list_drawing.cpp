#include "platform/controls/list_drawing.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"


namespace platform::controls {

void FillArrow(HDC dc, const RECT& box, ArrowDir dir, HBRUSH brush) {
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const int size = std::max(std::min(box.right - box.left, box.bottom - box.top) / 4, 2);
    const bool vert = dir == ArrowDir::kUp || dir == ArrowDir::kDown;
    const bool towardLow = dir == ArrowDir::kUp || dir == ArrowDir::kLeft;
    for (int i = 0; i < size; ++i) {
        // Row i from the tip is 2i+1 pixels wide.
        const int at = towardLow ? -size / 2 + i : size / 2 - i;
        RECT row = vert ? RECT{cx - i, cy + at, cx + i + 1, cy + at + 1} : RECT{cx + at, cy - i, cx + at + 1, cy + i + 1};
        FillRect(dc, &row, brush);
    }
}

int FontLineHeight(HFONT font) {
    MeasureDc dc(font);
    TEXTMETRICA tm{};
    return GetTextMetricsA(dc.get(), &tm) && tm.tmHeight > 0 ? tm.tmHeight : 14;
}

int TextWidth(HFONT font, const std::string& text) {
    MeasureDc dc(font);
    SIZE size{};
    GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Compares the first `n` bytes of both; `midChar` tells whether byte n would be the second
// byte of a double-byte character (both strings share character boundaries up to there).
int CompareBytes(const char* a, const char* b, size_t n, bool* midChar) {
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        const unsigned char fa = trail ? ca : Fold(ca), fb = trail ? cb : Fold(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
        trail = !trail && platform::IsGbkLeadByte(ca);
    }
    if (midChar) *midChar = trail;
    return 0;
}

}  // namespace

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = prefix ? std::strlen(prefix) : 0;
    bool midChar = false;
    return text.size() >= n && CompareBytes(text.c_str(), prefix ? prefix : "", n, &midChar) == 0 &&
           !(midChar && n < text.size());
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = b ? std::strlen(b) : 0;
    return a.size() == n && CompareBytes(a.c_str(), b ? b : "", n, nullptr) == 0;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const int r = CompareBytes(a.c_str(), b.c_str(), std::min(a.size(), b.size()), nullptr);
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

size_t GbkCutLength(const std::string& text, size_t max) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = platform::IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
        if (at + step > max) break;
        at += step;
    }
    return at;
}

}  // namespace platform::controls

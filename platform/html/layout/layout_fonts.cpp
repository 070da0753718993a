/*
 * Gives each distinct face, size, weight and slant an integer id and answers how wide and tall
 * text is in it. FontFor looks a style up by key and, on a miss, appends a new font to a
 * process-wide table. The other calls index that table without a range check, so an id must come
 * from FontFor. TextWidth decodes with NextChar and sums Advance, which fills a per-font cache as
 * it goes.
 */
#include "platform/html/layout/layout_fonts.h"

#include <pango/pangocairo.h>

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/text_context.h"
#include "platform/html/style/style.h"

namespace platform::html {

char32_t NextChar(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The sign test comes first because -1 (a stray continuation byte or an impossible lead byte)
    // would turn into a huge size_t. The second test catches a sequence cut off by the end of the
    // text.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits. E4 B8 AD has extra 2 and mask 0x0F: 4, then 0x138, then
    // U+4E2D.
    char32_t v = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            // Skips just the lead byte, so the byte that broke the sequence is decoded afresh.
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (t & 0x3F);
    }
    i += extra + 1;
    return v;
}

namespace fonts {
namespace {

struct Font {
    std::string key;
    PangoFontDescription* desc = nullptr;
    PangoLayout* layout = nullptr;  // one-character measuring
    FontMetrics metrics;
    // Advances in pango units; -1 means not measured yet.
    std::array<int, 128> ascii;
    std::unordered_map<char32_t, int> others;
};

struct Table {
    // An id is an index here, so entries must keep their places. The pointers keep references from
    // Metrics valid when the vector grows.
    std::vector<std::unique_ptr<Font>> fonts;
    std::unordered_map<std::string, int> byKey;
};

// Fonts live for the process, as the pango font map they come from does.
Table& T() {
    static Table* t = new Table;
    return *t;
}

int Measure(Font& f, char32_t c) {
    char buf[8];
    int n = 0;
    if (c < 0x80) {
        buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        buf[n++] = static_cast<char>(0xC0 | (c >> 6));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        buf[n++] = static_cast<char>(0xE0 | (c >> 12));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        buf[n++] = static_cast<char>(0xF0 | (c >> 18));
        buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // Pango would treat these as a tab stop or a line end, so they are measured as a space.
    if (c == '\t' || c == '\n' || c == '\r') {
        buf[0] = ' ';
        n = 1;
    }
    pango_layout_set_text(f.layout, buf, n);
    int w = 0, h = 0;
    pango_layout_get_size(f.layout, &w, &h);
    return w;
}

}  // namespace

int FontFor(const ComputedStyle& style) {
    std::string key = style.fontFamily;
    key += '|';
    key += std::to_string(style.fontSizePx);
    key += style.bold ? "b" : "";
    key += style.italic ? "i" : "";
    Table& t = T();
    if (auto it = t.byKey.find(key); it != t.byKey.end()) return it->second;

    LOGFONTA lf{};
    lf.lfHeight = -style.fontSizePx;
    lf.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style.italic ? 1 : 0;
    lf.lfCharSet = GB2312_CHARSET;
    std::string face;
    if (!TryUtf8ToCp936(style.fontFamily, face)) face.clear();
    // The limit leaves room for the terminating zero already present in the zeroed struct.
    size_t cut = GbkCutLength(face, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.data(), cut);
    auto f = std::make_unique<Font>();
    f->key = key;
    f->desc = platform::gfx::NewFontDescription(lf);
    f->layout = pango_layout_new(platform::gfx::MeasureContext());
    pango_layout_set_font_description(f->layout, f->desc);
    PangoFontMetrics* m = pango_context_get_metrics(platform::gfx::MeasureContext(), f->desc, nullptr);
    f->metrics.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
    f->metrics.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    f->ascii.fill(-1);
    int id = static_cast<int>(t.fonts.size());
    t.fonts.push_back(std::move(f));
    t.byKey.emplace(std::move(key), id);
    return id;
}

const FontMetrics& Metrics(int font) { return T().fonts[static_cast<size_t>(font)]->metrics; }

PangoFontDescription* Description(int font) { return T().fonts[static_cast<size_t>(font)]->desc; }

int Advance(int font, char32_t c) {
    Font& f = *T().fonts[static_cast<size_t>(font)];
    if (c < 128) {
        int& a = f.ascii[c];
        if (a < 0) a = Measure(f, c);
        return a;
    }
    auto it = f.others.find(c);
    if (it != f.others.end()) return it->second;
    int a = Measure(f, c);
    f.others.emplace(c, a);
    return a;
}

int TextWidth(int font, std::string_view utf8) {
    int64_t units = 0;
    for (size_t i = 0; i < utf8.size();) units += Advance(font, NextChar(utf8, i));
    // Rounds up once, after summing: three advances of 7.5 pixels give 23, where rounding each
    // would give 24.
    return static_cast<int>((units + PANGO_SCALE - 1) / PANGO_SCALE);
}

}  // namespace fonts
}  // namespace platform::html

// Text on pango: TextOut, ExtTextOut, DrawText, extents and metrics. The suite's GBK text
// becomes UTF-8 here and nowhere earlier.
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/trace.h"
#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/text_context.h"

using namespace platform::gfx::detail;
using platform::gfx::TextLock;

namespace {

// Converts GBK text to UTF-8, shapes it with pango and paints or measures the result for the GDI
// text calls. The public functions look up the DC and check their arguments; drawing then goes
// through DrawLine for TextOut and ExtTextOut, or DrawTextCore for DrawText. Both prepare the
// text, obtain a layout and paint within a DrawScope. Single lines use kept layouts that must stay
// unchanged, while DrawText and plain extents reset the DC's own layout, which may be altered
// freely. Layout work runs under a TextLock.
struct Text {
    std::string utf8;
    int underlineAt = -1;  // UTF-8 byte range of a '&' prefixed character
    int underlineEnd = -1;
};

// Null gives an empty view, a negative length reads up to the terminating NUL, and any other
// length is taken as it is. The view borrows the caller's memory and must not outlive it.
std::string_view Span(LPCSTR text, int length) {
    if (!text) return {};
    return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

// '&' marks the next character as the mnemonic ("&&" is a literal '&'), unless DT_NOPREFIX.
Text Prepare(std::string_view gbk, UINT format) {
    Text out;
    std::string plain;
    plain.reserve(gbk.size());
    // The mark is noted in GBK bytes of the stripped text and translated to UTF-8 offsets at the
    // end.
    size_t markAt = std::string::npos, markLen = 0;
    bool prefixes = !(format & DT_NOPREFIX);
    for (size_t i = 0; i < gbk.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        // In single-line mode breaks vanish without leaving a space: "ab\r\ncd" becomes "abcd".
        if ((format & DT_SINGLELINE) && (c == '\r' || c == '\n')) continue;
        if (const size_t n = platform::GbkCharLength(gbk, i); n > 1) {
            plain.append(gbk.substr(i, n));
            // Stops on the character's last byte, as the loop's own ++i takes the final step.
            i += n - 1;
            continue;
        }
        // An ampersand at the very end has nothing to mark and is kept as text.
        if (prefixes && c == '&' && i + 1 < gbk.size()) {
            ++i;
            const size_t n = platform::GbkCharLength(gbk, i);
            // The first mnemonic wins. Later ampersands are still removed: "&A&B" gives "AB" with
            // A marked.
            if (gbk[i] != '&' && markAt == std::string::npos) {
                markAt = plain.size();
                markLen = n;
            }
            plain.append(gbk.substr(i, n));
            i += n - 1;
            continue;
        }
        plain.push_back(static_cast<char>(c));
    }
    out.utf8 = platform::Cp936ToUtf8(plain);
    // DT_HIDEPREFIX still strips the ampersands but sets no underline.
    if (markAt != std::string::npos && !(format & DT_HIDEPREFIX)) {
        // Converting the part before the mark gives its UTF-8 offset. For "中&A" the mark is at GBK
        // byte 2 but at UTF-8 byte 3, and the underline runs from 3 to 4.
        out.underlineAt = static_cast<int>(platform::Cp936ToUtf8(std::string_view(plain).substr(0, markAt)).size());
        out.underlineEnd = out.underlineAt +
                           static_cast<int>(platform::Cp936ToUtf8(std::string_view(plain).substr(markAt, markLen)).size());
    }
    return out;
}

// `layout` reset to `text` in `font`. Needs the TextLock.
void SetUp(PangoLayout* layout, Font* font, const Text& text) {
    pango_layout_set_font_description(layout, font ? font->Desc() : nullptr);
    // A DC's layout is used again from call to call, and DrawTextCore changes these settings, so
    // they are put back here. A width of -1 means no limit. A setting changed elsewhere needs its
    // reset here too.
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    // An attribute made without a range covers the whole text, unlike the mnemonic's underline
    // below.
    if (font && font->log.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font && font->log.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (text.underlineAt >= 0) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        // Pango counts attribute ranges in UTF-8 bytes, with the end exclusive.
        u->start_index = static_cast<guint>(text.underlineAt);
        u->end_index = static_cast<guint>(text.underlineEnd);
        pango_attr_list_insert(attrs, u);
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list, so the one from pango_attr_list_new is given
    // up here.
    pango_attr_list_unref(attrs);
}

// The DC's layout reset to `text` in the DC's font. Needs the TextLock.
PangoLayout* LayoutFor(Dc& dc, const Text& text) {
    // Context and layout are made on first use and stay with the DC. The returned pointer is
    // borrowed, and the next call for the same DC overwrites its text, so read the extents before
    // laying out another one.
    if (!dc.pango) dc.pango.reset(platform::gfx::NewTextContext());
    if (!dc.layout) dc.layout.reset(pango_layout_new(dc.pango.get()));
    SetUp(dc.layout.get(), dc.st.font.get(), text);
    return dc.layout.get();
}

// Lines drawn by TextOut and measured by GetTextExtentExPoint keep their shaped layouts, the
// newest few hundred: views repaint the same lines over and over (a chat view all its visible
// lines for every line appended), a control measures a run before it draws that same run, and
// shaping is most of a line's cost. The layouts are made in the shared context, as every text
// context is made alike; nothing changes a kept layout once it is set up. Needs the TextLock.
class LineLayouts {
public:
    // Returns the kept layout for this font and text, making it if needed, or null when the text
    // exceeds 1024 UTF-8 bytes. The pointer belongs to the store and may die with a later call
    // that drops old entries, so use it under the same lock.
    PangoLayout* Get(Font* font, const Text& text) {
        if (text.utf8.size() > kLongestLine) return nullptr;
        // The key joins the font's key, the underline range and the text, with a NUL between them
        // so that neighbouring parts cannot run together. It uses the font's key rather than its
        // address, since an address may be reused after a font is deleted.
        std::string key;
        key.reserve(64 + text.utf8.size());
        if (font) key += font->Key();
        key += '\0';
        if (text.underlineAt >= 0) key += std::to_string(text.underlineAt) + ' ' + std::to_string(text.underlineEnd);
        key += '\0';
        key += text.utf8;
        auto found = index_.find(key);
        if (found != index_.end()) {
            // Splicing moves the entry to the front without invalidating iterators, so the one
            // stored in the index remains good.
            order_.splice(order_.begin(), order_, found->second);
            return found->second->second.get();
        }
        if (order_.size() >= kKept) {
            // The least recently used entry sits at the back. The index entry is erased first
            // because its key is read from the list entry that pop_back destroys.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        PangoLayout* layout = pango_layout_new(platform::gfx::MeasureContext());
        SetUp(layout, font, text);
        // The key is copied here and moved on the next line; the other way round, the list would
        // hold an empty key and later fail to erase its index entry.
        order_.emplace_front(key, GPtr<PangoLayout>(layout));
        index_.emplace(std::move(key), order_.begin());
        return layout;
    }

private:
    static constexpr size_t kKept = 512;
    static constexpr size_t kLongestLine = 1024;
    using Entry = std::pair<std::string, GPtr<PangoLayout>>;
    // Newest use first. The list and the index hold the same keys and must change together.
    std::list<Entry> order_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

PangoLayout* LineLayoutFor(Dc& dc, const Text& text) {
    static LineLayouts* kept = new LineLayouts;  // outlives the threads that draw at exit
    // Texts too long to keep use the DC's own layout instead, which lasts only until that is
    // reset.
    if (PangoLayout* layout = kept->Get(dc.st.font.get(), text)) return layout;
    return LayoutFor(dc, text);
}

// The logical box in whole pixels covers advances and line height rather than ink, so blanks
// count. Its x can differ from 0 when the layout is aligned within a width.
PangoRectangle Logical(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical;
}

// The point given is the top left of the layout and not the baseline.
void Show(Dc& dc, cairo_t* cr, PangoLayout* layout, double x, double y) {
    SetSourceColor(cr, dc.st.textColor);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

void FillBk(Dc& dc, cairo_t* cr, double x, double y, double w, double h) {
    if (w <= 0 || h <= 0) return;
    SetSourceColor(cr, dc.st.bkColor);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// One line at (x, y) as TextOut places it, honouring the text alignment.
BOOL DrawLine(Dc& dc, int x, int y, const RECT* opaqueRect, const RECT* clipRect, std::string_view gbk) {
    // Declared before the scope, so the lock is released after the scope has ended.
    TextLock lock;
    DrawScope scope(dc, true);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    if (opaqueRect) {
        // Works on a copy with its edges in order, since FillBk paints nothing for a negative
        // width or height.
        RECT r = *opaqueRect;
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        FillBk(dc, cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Comes after the fill, so a call without text can still paint its rectangle and succeed.
    if (gbk.empty()) return TRUE;
    if (clipRect) {
        cairo_rectangle(cr, clipRect->left, clipRect->top, clipRect->right - clipRect->left, clipRect->bottom - clipRect->top);
        cairo_clip(cr);
    }
    Text text = Prepare(gbk, DT_NOPREFIX);
    PangoLayout* layout = LineLayoutFor(dc, text);
    PangoRectangle logical = Logical(layout);
    UINT align = dc.st.textAlign;
    bool updateCp = align & TA_UPDATECP;
    // With TA_UPDATECP the caller's x and y are ignored and the DC's current position is used.
    if (updateCp) {
        x = dc.st.curPos.x;
        y = dc.st.curPos.y;
    }
    double px = x, py = y;
    // The bits of TA_CENTER include TA_RIGHT, and those of TA_BASELINE include TA_BOTTOM. The
    // wider mask is therefore compared in full first; a plain bit test would take centred text for
    // right-aligned. Halving the integer width keeps x on a whole pixel: 31 moves it by 15.
    if ((align & TA_CENTER) == TA_CENTER) px -= logical.width / 2;
    else if (align & TA_RIGHT) px -= logical.width;
    if ((align & TA_BASELINE) == TA_BASELINE) py -= pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    else if (align & TA_BOTTOM) py -= logical.height;
    if (dc.st.bkMode == OPAQUE) FillBk(dc, cr, px, py, logical.width, logical.height);
    Show(dc, cr, layout, px, py);
    // Moves the position on by the text width, so the next such call continues from there; y
    // stays.
    if (updateCp) dc.st.curPos.x += logical.width;
    return TRUE;
}

int DrawTextCore(Dc& dc, std::string_view gbk, LPRECT rect, UINT format) {
    if (!rect) return 0;
    constexpr UINT kIgnored = DT_TABSTOP | DT_EXTERNALLEADING | DT_MODIFYSTRING | DT_RTLREADING;
    // These flags are reported once and the text is still laid out without them.
    if (format & kIgnored) PLATFORM_UNSUPPORTED_ONCE("DrawText: format flags 0x%x ignored", format & kIgnored);
    if (gbk.empty()) {
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    TextLock lock;
    Text text = Prepare(gbk, format);
    PangoLayout* layout = LayoutFor(dc, text);
    // Taken before DT_CALCRECT can overwrite the rectangle.
    int W = rect->right - rect->left, H = rect->bottom - rect->top;
    bool single = format & DT_SINGLELINE;
    // DT_SINGLELINE takes precedence over DT_WORDBREAK.
    bool wrap = (format & DT_WORDBREAK) && !single;
    bool calc = format & DT_CALCRECT;
    if (wrap) {
        // A negative width would mean no limit to pango, so a rectangle turned inside out is
        // treated as width 0.
        pango_layout_set_width(layout, std::max(0, W) * PANGO_SCALE);
        // With DT_EDITCONTROL a word wider than the rectangle may be split between characters;
        // otherwise breaks fall at word boundaries only.
        pango_layout_set_wrap(layout, (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    }
    // Measuring ends here, before ellipsis, alignment and drawing. The rectangle gets the size of
    // the unshortened text, with left and top unchanged.
    if (calc) {
        PangoRectangle logical = Logical(layout);
        rect->right = rect->left + logical.width;
        rect->bottom = rect->top + logical.height;
        return logical.height;
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        // Pango shortens text only against a width, so one is set even for a single line.
        pango_layout_set_width(layout, std::max(0, W) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
        // The height lets wrapped text fill as many lines as fit before it is cut. Without it
        // pango would shorten each paragraph to one line.
        if (wrap) pango_layout_set_height(layout, std::max(0, H) * PANGO_SCALE);
    }
    PangoAlignment align = (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, align);
    PangoRectangle logical = Logical(layout);
    // With a width set, pango has already aligned the lines inside it and the layout simply starts
    // at the left edge. Without one, the block is moved by hand below.
    bool sized = pango_layout_get_width(layout) >= 0;
    double x = rect->left;
    // For a rectangle 200 wide and text 61 wide, centring adds 139 / 2 = 69 pixels.
    if (!sized) {
        // Pango aligned the lines among themselves; place the block in the rectangle.
        if (align == PANGO_ALIGN_CENTER) x += (W - logical.width) / 2;  // whole pixels keep glyphs sharp
        else if (align == PANGO_ALIGN_RIGHT) x += W - logical.width;
        // Takes out the box's own offset, so that its left edge and not the layout's origin lands
        // on the computed x.
        x -= logical.x;
    }
    double y = rect->top;
    if (single && (format & DT_VCENTER)) y += (H - logical.height) / 2;
    else if (single && (format & DT_BOTTOM)) y += H - logical.height;

    DrawScope scope(dc, true, (format & DT_NOCLIP) ? nullptr : rect);
    cairo_t* cr = scope.cr();
    if (!cr) return 0;
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr, rect->left, rect->top, W, H);
        cairo_clip(cr);
    }
    // The logical offset is added because a layout aligned in a width has its box somewhere inside
    // that width.
    if (dc.st.bkMode == OPAQUE) FillBk(dc, cr, x + logical.x, y + logical.y, logical.width, logical.height);
    Show(dc, cr, layout, x, y);
    // For a line placed lower the result runs from the rectangle's top to the text's bottom: 22 +
    // 15 = 37 in the example above, not 15.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return static_cast<int>(y) + logical.height - rect->top;
    return logical.height;
}

// The x (pango units) that pango_layout_index_to_pos gives each byte index of the layout's
// text, or kUnknownX where only asking pango gives it exactly: inside a cluster of several
// characters, and in right-to-left runs. One walk over the glyphs instead of one per index.
constexpr int kUnknownX = INT_MIN;

// Walks lines, runs and clusters, adding up glyph widths from each line's left edge. Entry i is
// the left edge of what starts at byte i; one extra entry holds the end of the text. The caller
// must ask pango wherever kUnknownX remains.
std::vector<int> IndexPositions(PangoLayout* layout, size_t textBytes) {
    std::vector<int> xAt(textBytes + 1, kUnknownX);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (bool more = true; more;) {
        // The read-only form fits here because the layout may be a kept one that later calls
        // share.
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        pango_layout_iter_get_line_extents(iter, nullptr, &lineLogical);
        int x = lineLogical.x;
        for (GSList* l = line->runs; l; l = l->next) {
            auto* run = static_cast<PangoGlyphItem*>(l->data);
            const PangoGlyphString* glyphs = run->glyphs;
            const int offset = run->item->offset;
            // An odd embedding level means the run reads from right to left.
            bool ltr = run->item->analysis.level % 2 == 0;
            int runX = x;
            for (int g = 0; g < glyphs->num_glyphs;) {
                int cluster = glyphs->log_clusters[g];
                // Cluster offsets that fall from one glyph to the next also show a run in reverse
                // order.
                if (g > 0 && cluster < glyphs->log_clusters[g - 1]) ltr = false;
                int width = 0;
                int end = g;
                // Several glyphs may draw one cluster, so their widths are summed. Only the
                // cluster's first byte gets a position; the bytes after it stay unknown.
                for (; end < glyphs->num_glyphs && glyphs->log_clusters[end] == cluster; ++end)
                    width += glyphs->glyphs[end].geometry.width;
                // Cluster offsets count from the start of the run's item, so the item's offset
                // makes them indices into the whole text.
                size_t at = static_cast<size_t>(offset + cluster);
                if (ltr && at <= textBytes) xAt[at] = runX;
                runX += width;
                g = end;
            }
            if (!ltr)  // forget what this run set
                for (int i = 0; i < run->item->length && static_cast<size_t>(offset + i) <= textBytes; ++i)
                    xAt[static_cast<size_t>(offset + i)] = kUnknownX;
            x = runX;
        }
        // The line's end and its paragraph delimiter sit at the end of the line.
        size_t lineEnd = static_cast<size_t>(line->start_index + line->length);
        more = pango_layout_iter_next_line(iter);
        // After the last line this goes one past the end, so the final entry is filled as well.
        // For "abc\r\n" followed by more text, bytes 3 and 4 get the end of "abc", and byte 5 is
        // set by the next line.
        size_t next = more ? static_cast<size_t>(pango_layout_iter_get_line_readonly(iter)->start_index) : textBytes + 1;
        for (size_t i = lineEnd; i < next && i <= textBytes; ++i) xAt[i] = x;
    }
    pango_layout_iter_free(iter);
    return xAt;
}

// The UTF-8 length of one double-byte character as Cp936ToUtf8 converts it alone, converted
// once per character code: a long line asks for every character, and a conversion per
// character would cost more than pango's own measuring.
size_t Utf8LengthOfPair(std::string_view pair) {
    // Relaxed order is enough: an entry depends on no other data, and threads that race on one
    // store the same number.
    static std::atomic<uint8_t> lengths[0x10000];  // by lead << 8 | trail; 0 while not known
    // The bytes 0xD6 and 0xD0 give index 0xD6D0, so two bytes always stay within the 65536
    // entries.
    const unsigned code = static_cast<unsigned>(static_cast<unsigned char>(pair[0])) << 8 |
                          static_cast<unsigned char>(pair[1]);
    uint8_t n = lengths[code].load(std::memory_order_relaxed);
    if (n == 0) {
        n = static_cast<uint8_t>(std::min<size_t>(platform::Cp936ToUtf8(pair).size(), 255));
        lengths[code].store(n, std::memory_order_relaxed);
    }
    return n;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    auto dc = LookupDc(hdc);
    if (!dc || (length > 0 && !text)) return FALSE;
    // A negative length counts as no text here, whereas DrawTextA reads up to the NUL.
    return DrawLine(*dc, x, y, nullptr, nullptr, Span(text, std::max(0, length)));
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* /*dx*/) {
    auto dc = LookupDc(hdc);
    if (!dc || (length > 0 && !text)) return FALSE;
    // Per-character advances are not applied: pango places the glyphs.
    const RECT* opaque = (options & ETO_OPAQUE) ? rect : nullptr;
    // Both flags use the same rectangle, and without either flag it has no effect. A null
    // rectangle turns both off.
    const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
    return DrawLine(*dc, x, y, opaque, clip, Span(text, static_cast<int>(length)));
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    auto dc = LookupDc(hdc);
    // Null text is accepted only together with length 0; a negative length needs a string to read.
    if (!dc || !rect || (length != 0 && !text)) return 0;
    return DrawTextCore(*dc, Span(text, length), rect, format);
}

int DrawTextExA(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
    if (!rect) return 0;
    if (!params) return DrawTextA(hdc, text, length, rect, format);
    // A structure of another size is refused before its margins are read.
    if (params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
    RECT inner = *rect;
    inner.left += params->iLeftMargin;
    inner.right -= params->iRightMargin;
    int h = DrawTextA(hdc, text, length, &inner, format);
    if (format & DT_CALCRECT) {
        // The margin is added back so the caller's rectangle covers text and margins. With left 0,
        // margins 4 and 6 and text 50 wide, the inner right edge is 54 and the outer one 60.
        rect->right = inner.right + params->iRightMargin;
        rect->bottom = inner.bottom;
    }
    params->uiLengthDrawn = static_cast<UINT>(Span(text, length).size());
    return h;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
    auto dc = LookupDc(hdc);
    if (!dc || !size || length < 0 || (length > 0 && !text)) return FALSE;
    TextLock lock;
    // DT_NOPREFIX keeps ampersands as ordinary characters and line breaks as breaks, so text of
    // several lines reports the widest line and the total height.
    PangoLayout* layout = LayoutFor(*dc, Prepare(Span(text, length), DT_NOPREFIX));
    PangoRectangle logical = Logical(layout);
    *size = {logical.width, logical.height};
    return TRUE;
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, length, size);
}

// Steps through GBK characters while tracking the matching UTF-8 offset, and looks up where each
// one ends in the table from IndexPositions. That avoids measuring every prefix separately. The
// fit, the extents and the size are optional outputs.
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
    auto dc = LookupDc(hdc);
    if (!dc || length < 0 || (length > 0 && !text)) return FALSE;
    std::string_view gbk = Span(text, length);
    TextLock lock;
    Text prepared = Prepare(gbk, DT_NOPREFIX);
    PangoLayout* layout = LineLayoutFor(*dc, prepared);
    PangoRectangle logical = Logical(layout);
    const std::vector<int> xAt = IndexPositions(layout, prepared.utf8.size());
    int fitted = 0;
    // Holds the UTF-8 offset of the current character's end, as it is raised before the lookup.
    // Since the lengths are summed character by character, they must agree with the conversion of
    // the whole text in Prepare.
    size_t utf8At = 0;
    for (size_t i = 0; i < gbk.size();) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        const size_t n = platform::GbkCharLength(gbk, i);
        // ASCII stays one byte and pairs come from the length table; what remains, such as
        // four-byte characters, is converted on the spot.
        utf8At += c < 0x80 ? 1 : n == 2 ? Utf8LengthOfPair(gbk.substr(i, 2)) : platform::Cp936ToUtf8(gbk.substr(i, n)).size();
        int x = utf8At < xAt.size() ? xAt[utf8At] : kUnknownX;
        if (x == kUnknownX) {
            PangoRectangle pos;
            pango_layout_index_to_pos(layout, static_cast<int>(utf8At), &pos);
            x = pos.x;
        }
        // Rounds to the nearest pixel: 1500 units give 1 and 1536 give 2.
        int extent = PANGO_PIXELS(x);
        // The last character takes the full width, so the final entry agrees with the size even
        // when rounding differs or the last line is short.
        if (i + n >= gbk.size()) extent = logical.width;
        if (dx)
            for (size_t k = 0; k < n; ++k) dx[i + k] = extent;
        // fitted equals i only while everything before has fitted. Without that condition, a later
        // line starting again at the left would extend the fit past characters that were too wide.
        if (extent <= maxExtent && fitted == static_cast<int>(i)) fitted = static_cast<int>(i + n);
        i += n;
    }
    if (fit) *fit = fitted;
    if (size) *size = {logical.width, logical.height};
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
    auto dc = LookupDc(hdc);
    if (!dc || !tm || !dc->st.font) return FALSE;
    Font& font = *dc->st.font;
    TextLock lock;
    // Metrics come from the shared context, so the DC needs no layout of its own for them.
    PangoContext* context = platform::gfx::MeasureContext();
    PangoFontMetrics* m = pango_context_get_metrics(context, font.Desc(), pango_language_from_string("zh-cn"));
    *tm = {};
    // Both parts are rounded up before they are added, so tmHeight is exactly their sum.
    tm->tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
    tm->tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    int em = static_cast<int>(pango_font_description_get_size(font.Desc()) / PANGO_SCALE);
    // The leading is what the cell has beyond the em: height 24 with an em of 20 leaves 4. It is
    // held at 0 when the em is larger.
    tm->tmInternalLeading = std::max(0, static_cast<int>(tm->tmHeight) - em);
    tm->tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
    tm->tmMaxCharWidth = std::max<LONG>(em, tm->tmAveCharWidth);
    // A weight of 0 means the caller did not care, and it is reported as normal.
    tm->tmWeight = font.log.lfWeight ? font.log.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = font.log.lfItalic;
    tm->tmUnderlined = font.log.lfUnderline;
    tm->tmStruckOut = font.log.lfStrikeOut;
    // As on Windows, the low bit set means variable pitch; 0x06 marks a TrueType vector font.
    tm->tmPitchAndFamily = static_cast<BYTE>((font.log.lfPitchAndFamily & 0xF0) | 0x06 |
                                             ((font.log.lfPitchAndFamily & 0x03) == FIXED_PITCH ? 0 : 1));
    tm->tmCharSet = font.log.lfCharSet;
    // The metrics are counted by reference and this call holds one, so it is released after the
    // last value is read.
    pango_font_metrics_unref(m);
    return TRUE;
}

int GetTextFaceA(HDC hdc, int size, LPSTR face) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->st.font) return 0;
    const char* name = dc->st.font->log.lfFaceName;
    // The search is bounded because a name that fills the array may have no NUL.
    int len = static_cast<int>(strnlen(name, LF_FACESIZE));
    // Without a buffer the answer is the size needed, NUL included; after a copy it is the length
    // without the NUL. For "Tahoma" that is 7 against 6.
    if (!face) return len + 1;
    if (size <= 0) return 0;
    // One byte is kept back for the NUL. A size of 4 copies "Tah" and returns 3; the cut counts
    // bytes, not characters.
    int n = std::min(len, size - 1);
    std::memcpy(face, name, static_cast<size_t>(n));
    face[n] = '\0';
    return n;
}

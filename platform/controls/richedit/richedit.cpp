// The rich edit control. The document is a vector of cells (richedit_doc.h); every change goes
// through Replace, which keeps the paragraph list, the undo stack, URL detection, scrolling and
// the notifications in step. Layout is cached per paragraph, so appending only lays out the
// paragraphs it touches.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/controls/richedit/richedit_internal.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"

namespace platform::controls::richedit {

// ---- formats ----------------------------------------------------------------------------------

uint16_t State::Intern(const Fmt& f) {
    // Equal formats share one index, which lets MeasurePara find the end of a run by comparing
    // indexes alone.
    for (size_t i = 0; i < fmts.size(); ++i)
        if (fmts[i] == f) return static_cast<uint16_t>(i);
    // A full table answers format 0, since a cell's index has 16 bits; the text is kept and loses
    // its own look.
    if (fmts.size() >= 0xFFFF) return 0;
    fmts.push_back(f);
    // fonts runs parallel to fmts and FontOf indexes both with the same number, so the two must
    // grow together.
    fonts.emplace_back();
    return static_cast<uint16_t>(fmts.size() - 1);
}

uint16_t State::InternPara(const Para& p) {
    for (size_t i = 0; i < paraFmts.size(); ++i)
        if (paraFmts[i] == p) return static_cast<uint16_t>(i);
    if (paraFmts.size() >= 0xFFFF) return 0;
    paraFmts.push_back(p);
    return static_cast<uint16_t>(paraFmts.size() - 1);
}

HFONT State::FontOf(uint16_t f, bool link) {
    // A font is created at its first use and kept. Links have a handle of their own because they
    // are underlined whatever the format says.
    auto& slot = fonts[f];
    auto& handle = link ? slot.link : slot.plain;
    if (!handle) {
        const Fmt& fm = fmts[f];
        LOGFONTA lf{};
        // Heights are in twips, 15 to a pixel at 96 dpi, rounded to the nearest: 200 twips give
        // 207 / 15 = 13 pixels. The negative sign asks for the character height without internal
        // leading.
        lf.lfHeight = -static_cast<LONG>(std::clamp<long long>((fm.height + 7LL) / 15, 1, kMaxFontPixels));
        lf.lfWeight = (fm.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (fm.effects & CFE_ITALIC) ? 1 : 0;
        lf.lfUnderline = ((fm.effects & CFE_UNDERLINE) || link) ? 1 : 0;
        lf.lfStrikeOut = (fm.effects & CFE_STRIKEOUT) ? 1 : 0;
        lf.lfCharSet = fm.charSet;
        lf.lfPitchAndFamily = fm.pitchAndFamily;
        CopyFace(lf.lfFaceName, fm.face);
        handle.reset(CreateFontIndirectA(&lf));
    }
    return handle.get();
}

// A font's metrics are asked for by every run of every laid out paragraph and painted line.
namespace {
void MeasureFont(State::FontPair& slot, bool link, HDC dc) {
    // A negative ascent means not measured yet. The metrics come from whatever font is selected in
    // dc, so the caller must select FontOf(f, link) before it asks for AscentOf or DescentOf, or a
    // wrong value is kept for good.
    if (slot.ascent[link ? 1 : 0] >= 0) return;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    slot.ascent[link ? 1 : 0] = tm.tmAscent;
    slot.descent[link ? 1 : 0] = tm.tmDescent;
}
}  // namespace

int State::AscentOf(uint16_t f, bool link, HDC dc) {
    MeasureFont(fonts[f], link, dc);
    return fonts[f].ascent[link ? 1 : 0];
}

int State::DescentOf(uint16_t f, bool link, HDC dc) {
    MeasureFont(fonts[f], link, dc);
    return fonts[f].descent[link ? 1 : 0];
}

void State::FontHandle::reset(HFONT f) {
    // The handle owns its font, so taking a new one deletes the old.
    if (font) DeleteObject(font);
    font = f;
}

bool State::IsLink(size_t i) const {
    // A link is either found by DetectUrls (the cell flag) or set through the character format;
    // the two are kept apart so that detection can clear its own mark without touching the format.
    return (cells[i].flags & kAutoLink) || (fmts[cells[i].fmt].effects & CFE_LINK);
}

// ---- text <-> cells ---------------------------------------------------------------------------

std::vector<Cell> CellsFromText(std::string_view text, uint16_t fmt, uint16_t para) {
    std::vector<Cell> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        Cell cell;
        cell.fmt = fmt;
        if (c == '\r' || c == '\n') {
            // "\r\n", a lone '\r' and a lone '\n' each become one '\r' cell, so a paragraph end is
            // one position long whatever the source used.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            cell.code = '\r';
            cell.para = para;
        } else if (c == 0) {
            continue;
        } else if (IsGb18030FourByte(text, i)) {
            // The four bytes are packed with the first one highest, so 81 30 81 30 becomes
            // 0x81308130; AppendCode unpacks them in the same order.
            for (size_t k = 0; k < 4; ++k) cell.code = cell.code << 8 | static_cast<unsigned char>(text[i + k]);
            i += 3;
        } else if (IsGbkLeadByte(c)) {
            if (i + 1 < text.size() && IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]))) {
                cell.code = static_cast<uint32_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
                ++i;
            } else if (i + 1 >= text.size()) {
                continue;  // a dangling lead byte would pair with whatever follows
            } else {
                // The next byte cannot complete a pair, so this one stands alone and the next is
                // read afresh.
                cell.code = c;
            }
        } else {
            cell.code = c;
        }
        out.push_back(cell);
    }
    return out;
}

void CopyFace(char (&to)[LF_FACESIZE], std::string_view from) {
    // The name ends at its first NUL, and the limit leaves one byte for the terminator written
    // below.
    size_t n = GbkCutLength(from.substr(0, from.find('\0')), LF_FACESIZE - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

void AppendCode(std::string& out, const Cell& c) {
    // The size of the code tells how many bytes it came from: one, two or four. Byte offsets in
    // the result therefore differ from cell positions. An object counts as one space.
    if (c.obj >= 0) {
        out += ' ';
    } else if (c.code > 0xFFFF) {
        out += static_cast<char>(c.code >> 24);
        out += static_cast<char>(c.code >> 16 & 0xFF);
        out += static_cast<char>(c.code >> 8 & 0xFF);
        out += static_cast<char>(c.code & 0xFF);
    } else if (c.code > 0xFF) {
        out += static_cast<char>(c.code >> 8);
        out += static_cast<char>(c.code & 0xFF);
    } else {
        out += static_cast<char>(c.code);
    }
}

std::string State::Text(LONG a, LONG b, bool crlf) const {
    std::string out;
    a = std::clamp<LONG>(a, 0, Length());
    // b is held at or above a, so a reversed range gives an empty string.
    b = std::clamp<LONG>(b, a, Length());
    out.reserve(static_cast<size_t>(b - a) * 2);
    for (LONG i = a; i < b; ++i) {
        AppendCode(out, cells[static_cast<size_t>(i)]);
        if (crlf && cells[static_cast<size_t>(i)].code == '\r' && cells[static_cast<size_t>(i)].obj < 0) out += '\n';
    }
    return out;
}

// ---- paragraphs -------------------------------------------------------------------------------

size_t State::ParaIndexOf(LONG cp) const {
    // Finds the last paragraph that starts at or before cp. With starts 0, 6 and 10, position 7 is
    // in paragraph 1, and the '\r' at 5 still belongs to paragraph 0.
    auto it = std::upper_bound(paras.begin(), paras.end(), cp,
                               [](LONG v, const ParaLayout& p) { return v < p.start; });
    return it == paras.begin() ? 0 : static_cast<size_t>(it - paras.begin() - 1);
}

LONG State::ParaEnd(size_t pi) const {  // index of the '\r' or the document end
    return pi + 1 < paras.size() ? paras[pi + 1].start - 1 : Length();
}

uint16_t State::ParaFmtOf(size_t pi) const {
    // A paragraph's format is stored in the '\r' cell that ends it. The last paragraph has no such
    // cell and uses finalPara.
    LONG e = ParaEnd(pi);
    return e < Length() ? cells[static_cast<size_t>(e)].para : finalPara;
}

void State::SetParaFmt(size_t pi, uint16_t pf) {
    LONG e = ParaEnd(pi);
    if (e < Length()) cells[static_cast<size_t>(e)].para = pf;
    else finalPara = pf;
    // Indents, spacing and alignment all enter the line layout, so the paragraph must be laid out
    // again and the ones below it may move.
    paras[pi].valid = false;
    InvalidateTops(pi);
}

void State::InvalidateTops(size_t pi) {
    // Both marks only go down here: a change at pi can shift every paragraph after it, and an
    // earlier change still pending must not be forgotten. Layout raises topsValid again.
    topsValid = std::min(topsValid, pi);
    repaintFrom = std::min(repaintFrom, pi);
}

// Rebuilds the paragraphs over the cells that replaced [a, oldEnd) and shifts the later ones.
void State::Reparagraph(LONG a, LONG oldB, LONG newB) {
    // Runs after the cells have changed but while paras still has the old positions: a and oldB
    // are looked up in the old list, newB counts in the new text. For "ab\rcd\ref" with [1, 4)
    // replaced by one cell, delta is -2, paragraphs 0 and 1 merge into one, and the third moves
    // from 6 to 4.
    LONG delta = newB - oldB;
    size_t pi = ParaIndexOf(a);
    // The paragraph that starts exactly at oldB is included, because the '\r' before it may be
    // among the removed cells.
    size_t pj = ParaIndexOf(oldB);
    size_t afterOld = pj + 1;  // first paragraph untouched by the change
    LONG regionStart = paras[pi].start;
    // The region ends where the next untouched paragraph starts. Without one, the extra 1 lets the
    // scan below reach a '\r' in the last cell, which opens an empty final paragraph.
    LONG regionEnd = afterOld < paras.size() ? paras[afterOld].start + delta : Length() + 1;
    std::vector<ParaLayout> fresh;
    ParaLayout p;
    p.start = regionStart;
    // One paragraph is put in before the scan, so the list cannot become empty; LineCount and
    // others use paras.back() without a test.
    fresh.push_back(p);
    for (LONG i = regionStart; i < regionEnd - 1 && i < Length(); ++i) {
        if (cells[static_cast<size_t>(i)].code == '\r' && cells[static_cast<size_t>(i)].obj < 0) {
            ParaLayout q;
            q.start = i + 1;
            fresh.push_back(q);
        }
    }
    for (size_t k = afterOld; k < paras.size(); ++k) paras[k].start += delta;
    paras.erase(paras.begin() + static_cast<ptrdiff_t>(pi), paras.begin() + static_cast<ptrdiff_t>(afterOld));
    paras.insert(paras.begin() + static_cast<ptrdiff_t>(pi), fresh.begin(), fresh.end());
    InvalidateTops(pi);
}

// ---- layout -----------------------------------------------------------------------------------

RECT State::FormatRect() const {
    // While formatRectKept is set, the first result is reused, so the window is not asked again
    // for each call.
    if (formatRectKept && keptFormatRect) return *keptFormatRect;
    RECT r;
    GetClientRect(hwnd, &r);
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_VSCROLL) r.right -= OwnScrollBarExtent(hwnd, SB_VERT);
    if (hasRect) {
        // A rectangle that was set replaces the client area altogether, including the room left
        // for the scroll bar.
        r = rect;
    } else {
        r.left += 1;
        r.right = std::max(r.left, r.right - 1);
    }
    if (formatRectKept) keptFormatRect = r;
    return r;
}

int State::WrapWidthOf(const Para& pf, const RECT& fr) const {
    // Indents are in twips: a rectangle 400 pixels wide with indents of 300 and 150 leaves 400 -
    // 20 - 10 = 370.
    return ClampExtent(static_cast<long long>(fr.right) - fr.left - pf.startIndent / 15 - pf.rightIndent / 15);
}

// The advance of every cell of the paragraph and the height of its runs, by runs of one format.
void State::MeasurePara(ParaLayout& p, size_t n, HDC dc) {
    p.w.assign(n, 0);
    p.extents.clear();
    std::string run;
    std::vector<int> dx;
    for (size_t i = 0; i < n;) {
        LONG cp = p.start + static_cast<LONG>(i);
        if (cp >= Length()) {  // the document end: measured as the format before it
            // The document end has no cell, yet it needs a height, or an empty document or an
            // empty last paragraph would have a line of none.
            uint16_t f = cp > 0 ? cells[static_cast<size_t>(cp - 1)].fmt : defaultFmt;
            SelectObject(dc, FontOf(f, false));
            p.extents.push_back(RunExtent{static_cast<int32_t>(i), AscentOf(f, false, dc), DescentOf(f, false, dc)});
            ++i;
            continue;
        }
        const Cell& c = cells[static_cast<size_t>(cp)];
        if (c.obj >= 0) {
            auto it = objects.find(c.obj);
            // The size used when the cell's object is not in the table.
            int w = 16, h = 16;
            if (it != objects.end()) w = it->second->width, h = it->second->height;
            p.w[i] = w;
            // An object stands on the baseline: its whole height is ascent.
            p.extents.push_back(RunExtent{static_cast<int32_t>(i), h, 0});
            ++i;
            continue;
        }
        size_t j = i;
        bool link = IsLink(static_cast<size_t>(cp));
        run.clear();
        // The text call below measures bytes, while a cell may be one, two or four of them; this
        // maps each byte back to its cell.
        std::vector<size_t> cellOfByte;
        while (j < n && p.start + static_cast<LONG>(j) < Length()) {
            const Cell& d = cells[static_cast<size_t>(p.start + static_cast<LONG>(j))];
            // The link state splits a run as well, since FontOf gives links a different font.
            if (d.obj >= 0 || d.fmt != c.fmt || IsLink(static_cast<size_t>(p.start + static_cast<LONG>(j))) != link) break;
            // The paragraph end is measured as nothing: the run is then the very text Draw
            // shows, whose shaped layout the text layer keeps for that paint.
            if (d.code != '\r') {
                size_t before = run.size();
                AppendCode(run, d);
                for (size_t b = before; b < run.size(); ++b) cellOfByte.push_back(j);
            }
            ++j;
        }
        SelectObject(dc, FontOf(c.fmt, link));
        const int runAscent = AscentOf(c.fmt, link, dc), runDescent = DescentOf(c.fmt, link, dc);
        p.extents.push_back(RunExtent{static_cast<int32_t>(i), runAscent, runDescent});
        // A tab is measured as wide as a space; there are no tab stops.
        for (char& ch : run)
            if (ch == '\t') ch = ' ';
        dx.assign(run.size(), 0);
        SIZE sz{};
        int fit = 0;
        if (!run.empty())
            GetTextExtentExPointA(dc, run.data(), static_cast<int>(run.size()), 0x7FFFFFFF, &fit, dx.data(), &sz);
        // dx holds running totals, so a cell's advance is the total at its last byte less the
        // total at the previous cell's last byte. Totals of 7, 14 and 21 over a one-byte and a
        // two-byte cell give 7 and 14.
        int prev = 0;
        for (size_t b = 0; b < run.size(); ++b) {
            size_t cell = cellOfByte[b];
            bool last = b + 1 == run.size() || cellOfByte[b + 1] != cell;
            if (last) {
                p.w[cell] = dx[b] - prev;
                prev = dx[b];
            }
        }
        // The paragraph end takes no room.
        if (j - 1 < n && p.start + static_cast<LONG>(j - 1) < Length() &&
            cells[static_cast<size_t>(p.start + static_cast<LONG>(j - 1))].code == '\r')
            p.w[j - 1] = 0;
        i = j;
    }
}

void State::LayoutPara(size_t pi, std::optional<MeasureDc>& dc, const RECT& fr, bool multiline) {
    ParaLayout& p = paras[pi];
    const Para& pf = paraFmts[ParaFmtOf(pi)];
    const int indent = ClampExtent(pf.startIndent / 15);
    const int width = WrapWidthOf(pf, fr);
    bool wrap = multiline && !noWrap && width > 0;
    // Work is skipped only when both the text and the wrap width are those of the last layout.
    if (p.valid && p.wrapWidth == width) return;
    LONG end = ParaEnd(pi);
    // n is at least 1, so an empty paragraph still gets one line to hold the caret.
    size_t n = static_cast<size_t>(end - p.start) + 1;  // with the '\r' or the end
    p.x.assign(n, 0);
    // A new width (a window resized, its scroll bar come or gone) only breaks the lines again:
    // measuring the text is the costly part, and nothing it depends on has changed.
    if (!p.valid || p.w.size() != n) {
        // The measuring DC is created for the first paragraph that needs it and then shared by the
        // rest of the same Layout pass.
        if (!dc) dc.emplace(nullptr);
        MeasurePara(p, n, dc->get());
    }
    // Break into lines.
    p.lines.clear();
    p.wrapWidth = width;
    auto breakable = [&](size_t k) {  // a line may end before cell k
        LONG cp = p.start + static_cast<LONG>(k);
        if (cp >= Length()) return true;
        const Cell& c = cells[static_cast<size_t>(cp)];
        const Cell& b = cells[static_cast<size_t>(cp - 1)];
        // Single-byte text breaks after a blank or tab, while objects and double-byte characters
        // allow a break on either side. The cell before k is read, so k must not be the first cell
        // of the document; the loop asks only for k > start.
        return b.code == ' ' || b.code == '\t' || b.obj >= 0 || c.obj >= 0 || b.code > 0xFF || c.code > 0xFF;
    };
    // Sizes set by a program or a stream may be anything: every sum saturates at kMaxExtent.
    const long long spaceBefore = std::max<LONG>(0, pf.spaceBefore) / 15;
    const long long spaceAfter = std::max<LONG>(0, pf.spaceAfter) / 15;
    long long y = ClampExtent(spaceBefore);
    size_t start = 0;
    size_t run = 0;  // the extent record of the cell the line heights have reached
    while (true) {
        size_t k = start;
        long long x = 0;
        size_t lastBreak = 0;
        while (k < n - 1) {
            // k > start gives every line at least one cell. Without it a cell wider than the
            // window would never be placed and the loop would not end.
            if (wrap && k > start && p.w[k] > 0 && x + p.w[k] > width) {
                LONG cp = p.start + static_cast<LONG>(k);
                bool blank = cells[static_cast<size_t>(cp)].code == ' ';
                if (blank) {  // blanks hang past the edge
                    x += p.w[k];
                    ++k;
                    continue;
                }
                // Goes back to the last place a break was allowed; a word longer than the line is
                // cut where it stands. With a width of 100 and cells of 10, "hello worldly"
                // overflows at cell 10 and the line ends at 6, after the blank.
                if (!breakable(k) && lastBreak > start) k = lastBreak;
                break;
            }
            if (k > start && breakable(k)) lastBreak = k;
            x += p.w[k];
            ++k;
        }
        Line l;
        l.start = static_cast<int32_t>(start);
        l.end = static_cast<int32_t>(k);
        int asc = 0, desc = 0;
        long long lx = 0;
        // The last line also takes in the end cell n - 1, so that the paragraph end gets an x and
        // lends its font height to an empty line. On the other lines cell k belongs to the next
        // line.
        for (size_t c = start; c < k || (c == k && k == n - 1); ++c) {
            // Offsets count from the start of the line, not of the paragraph; the line's own x is
            // added by PointOf.
            p.x[c] = ClampExtent(lx);
            lx += p.w[c];
            while (run + 1 < p.extents.size() && p.extents[run + 1].start <= static_cast<int32_t>(c)) ++run;
            asc = std::max(asc, p.extents[run].ascent);
            desc = std::max(desc, p.extents[run].descent);
            if (c == n - 1) break;
        }
        l.width = ClampExtent(lx);
        l.ascent = asc;
        const long long natural = static_cast<long long>(asc) + desc;
        const long long spacing = std::max<LONG>(0, pf.lineSpacing);
        long long height = natural;
        // Rules 3 and 4 take the spacing in twips, as a minimum and as the exact height. Rule 5
        // takes it in twentieths of a line: a natural height of 20 with spacing 30 gives 30.
        switch (pf.lineRule) {
            case 1: height = natural * 3 / 2; break;
            case 2: height = natural * 2; break;
            case 3: height = std::max(natural, spacing / 15); break;
            case 4: height = std::max(1LL, spacing / 15); break;
            case 5: height = std::max(1LL, natural * spacing / 20); break;
            default: break;
        }
        l.height = ClampExtent(height);
        l.y = ClampExtent(y);
        // Blanks hanging past the edge, or an object that is too wide, make this negative; the
        // line then starts at the indent instead of moving left of it.
        const long long room = static_cast<long long>(width) - l.width;
        l.x = ClampExtent(indent + (pf.alignment == PFA_RIGHT    ? std::max(0LL, room)
                                    : pf.alignment == PFA_CENTER ? std::max(0LL, room / 2)
                                                                 : 0LL));
        y = ClampExtent(y + l.height);
        p.lines.push_back(l);
        if (k >= n - 1) break;
        start = k;
    }
    // The space before is already in the first line's y, so heights can simply be added up to
    // place the paragraphs.
    p.height = ClampExtent(y + spaceAfter);
    p.valid = true;
    InvalidateTops(pi);
}

void State::Layout() {
    // This way out does not compare widths: whoever changes the width must also lower topsValid,
    // or the old line breaks stay.
    if (topsValid >= paras.size() && !paras.empty() && paras.back().valid && tops.size() == paras.size()) return;
    std::optional<MeasureDc> mdc;  // made only when a paragraph's text is measured
    const RECT fr = FormatRect();
    const bool multiline = GetWindowLongA(hwnd, GWL_STYLE) & ES_MULTILINE;
    tops.resize(paras.size());
    firstLines.resize(paras.size());
    size_t from = std::min(topsValid, paras.size());
    // Only paragraphs at or after the first invalid top can have changed; a width change
    // re-breaks them all (Rewrap).
    for (size_t i = std::min(topsValid, paras.size()); i < paras.size(); ++i) {
        const int width = WrapWidthOf(paraFmts[ParaFmtOf(i)], fr);
        if (!paras[i].valid || paras[i].wrapWidth != width) {
            LayoutPara(i, mdc, fr, multiline);
            from = std::min(from, i);
        }
    }
    for (size_t i = from; i < paras.size(); ++i) {
        // Each top is the one before plus that paragraph's height: heights of 20 and 35 put the
        // third paragraph at 55. firstLines adds up line counts the same way.
        tops[i] = i == 0 ? 0 : ClampExtent(static_cast<long long>(tops[i - 1]) + paras[i - 1].height);
        firstLines[i] = i == 0 ? 0 : firstLines[i - 1] + static_cast<int>(paras[i - 1].lines.size());
    }
    topsValid = paras.size();
    laidOutWidth = static_cast<int>(fr.right - fr.left);
}

int State::ContentHeight() {
    Layout();
    return paras.empty() ? 0 : ClampExtent(static_cast<long long>(tops.back()) + paras.back().height);
}

int State::LineCount() {
    Layout();
    return firstLines.back() + static_cast<int>(paras.back().lines.size());
}

// The paragraph and line holding cp (the paragraph end belongs to the last line).
std::pair<size_t, size_t> State::LineOf(LONG cp) {
    Layout();
    cp = std::clamp<LONG>(cp, 0, Length());
    size_t pi = ParaIndexOf(cp);
    const ParaLayout& p = paras[pi];
    // At a soft break the position belongs to the line that begins there, not to the one that ends
    // there.
    int32_t rel = cp - p.start;
    size_t li = 0;
    while (li + 1 < p.lines.size() && p.lines[li + 1].start <= rel) ++li;
    return {pi, li};
}

int State::GlobalLine(LONG cp) {
    auto [pi, li] = LineOf(cp);
    return firstLines[pi] + static_cast<int>(li);
}

LONG State::LineStart(int line) {
    Layout();
    if (line < 0) return -1;
    auto it = std::upper_bound(firstLines.begin(), firstLines.end(), line);
    size_t pi = static_cast<size_t>(it - firstLines.begin()) - 1;
    size_t li = static_cast<size_t>(line - firstLines[pi]);
    if (li >= paras[pi].lines.size()) return -1;
    return paras[pi].start + paras[pi].lines[li].start;
}

int State::LineAtY(int docY) {
    Layout();
    // A y above the text gives the first line and one below it gives the last, so callers always
    // get a line that exists.
    auto it = std::upper_bound(tops.begin(), tops.end(), docY);
    size_t pi = it == tops.begin() ? 0 : static_cast<size_t>(it - tops.begin()) - 1;
    const ParaLayout& p = paras[pi];
    int rel = docY - tops[pi];
    size_t li = 0;
    while (li + 1 < p.lines.size() && p.lines[li + 1].y <= rel) ++li;
    return firstLines[pi] + static_cast<int>(li);
}

POINT State::PointOf(LONG cp) {
    auto [pi, li] = LineOf(cp);
    RECT fr = FormatRect();
    const ParaLayout& p = paras[pi];
    const Line& l = p.lines[li];
    size_t rel = static_cast<size_t>(cp - p.start);
    // A position outside the paragraph's cells is placed at the end of the line instead of reading
    // past the array.
    int x = rel < p.x.size() ? p.x[rel] : l.width;
    return POINT{fr.left + l.x + x, fr.top + tops[pi] + l.y - yOffset};
}

LONG State::CharFromPoint(POINT pt, bool* onText) {
    Layout();
    RECT fr = FormatRect();
    // yOffset turns the window coordinate into a document one; points above the document count as
    // its top.
    int docY = std::max<int>(0, pt.y - fr.top + yOffset);
    int line = LineAtY(docY);
    auto it = std::upper_bound(firstLines.begin(), firstLines.end(), line);
    size_t pi = static_cast<size_t>(it - firstLines.begin()) - 1;
    const ParaLayout& p = paras[pi];
    const Line& l = p.lines[static_cast<size_t>(line - firstLines[pi])];
    int x = pt.x - fr.left - l.x;
    // LineAtY answers the nearest line even for points beyond the text or in the space between
    // paragraphs, so the line's own box has to be tested too.
    bool inside = docY >= tops[pi] + l.y && docY < tops[pi] + l.y + l.height;
    for (int32_t c = l.start; c < l.end; ++c) {
        // For a cell 10 wide at 20, an x of 24 gives the position before it and 25 the one after.
        // An x left of the line stops at the first cell and is reported as not on text.
        int left = p.x[static_cast<size_t>(c)], w = p.w[static_cast<size_t>(c)];
        if (x < left + w) {
            if (onText) *onText = inside && x >= left;
            bool isObj = cells[static_cast<size_t>(p.start + c)].obj >= 0;
            // An object is hit as a whole; text rounds to the nearer edge.
            return p.start + c + ((!isObj && x >= left + w / 2) ? 1 : 0);
        }
    }
    if (onText) *onText = false;
    // Right of a wrapped line this is also the first position of the next line, and LineOf places
    // it there.
    return p.start + l.end;
}

// The cell under a point when the point is on it, else -1.
LONG State::CellAt(POINT pt) {
    bool on = false;
    LONG cp = CharFromPoint(pt, &on);
    if (!on) return -1;
    // CharFromPoint rounded to the right edge: find the cell whose box holds the point.
    for (LONG c : {cp, cp - 1}) {
        if (c < 0 || c >= Length()) continue;
        POINT a = PointOf(c);
        auto [pi, li] = LineOf(c);
        size_t rel = static_cast<size_t>(c - paras[pi].start);
        int w = paras[pi].w[rel];
        if (pt.x >= a.x && pt.x < a.x + w) return c;
    }
    return -1;
}

// ---- changes ----------------------------------------------------------------------------------

uint16_t State::Insertion() const {
    // A format chosen for the next insertion wins until Replace clears it.
    if (insertionFmt >= 0) return static_cast<uint16_t>(insertionFmt);
    LONG a = std::min(anchor, caret);
    if (a > 0) {
        const Cell& c = cells[static_cast<size_t>(a - 1)];
        // Text goes on in the format of the cell before it, except just after a paragraph end,
        // where the cell that follows is taken so that a new paragraph does not inherit from the
        // one above.
        if (c.code != '\r' || c.obj >= 0) return c.fmt;
    }
    if (a < Length()) return cells[static_cast<size_t>(a)].fmt;
    return defaultFmt;
}

// Inserts `in` over [a, b). Objects among the removed cells go to the undo record (or are closed).
void State::Replace(LONG a, LONG b, std::vector<Cell> in, bool undoable, bool typing) {
    a = std::clamp<LONG>(a, 0, Length());
    b = std::clamp<LONG>(b, a, Length());
    UndoRecord rec;
    rec.pos = a;
    // The selection as it was before the change, which UndoStep restores.
    rec.anchor = anchor;
    rec.caret = caret;
    rec.removed.assign(cells.begin() + a, cells.begin() + b);
    std::vector<ComPtr<IOleObject>> deleted;
    for (const Cell& c : rec.removed) {
        if (c.obj < 0) continue;
        auto it = objects.find(c.obj);
        if (it != objects.end()) {
            deleted.push_back(it->second->ole);
            // The record shares the object under its old id. The removed cells still carry that
            // id, so an undo can join them again.
            rec.objects.emplace(it->first, it->second);
            objects.erase(it);
        }
    }
    rec.inserted = static_cast<LONG>(in.size());
    rec.typing = typing;
    LONG newB = a + static_cast<LONG>(in.size());
    Journal(a, b - a, newB - a);
    cells.erase(cells.begin() + a, cells.begin() + b);
    cells.insert(cells.begin() + a, in.begin(), in.end());
    // The order matters: Reparagraph reads the new cells against the old paragraph list, and
    // DetectUrls needs the list already rebuilt.
    Reparagraph(a, b, newB);
    if (autoUrl) DetectUrls(a, newB);
    if (undoable) {
        redo.clear();
        // Typing that goes on exactly where the last record ended extends it: three letters typed
        // from position 5 are one record with pos 5 and inserted 3, undone in one step. A removal,
        // a jump elsewhere or a closed run starts a new record.
        if (typing && !undo.empty() && undo.back().typing && undo.back().pos + undo.back().inserted == a &&
            rec.removed.empty() && openTyping) {
            undo.back().inserted += rec.inserted;
        } else {
            undo.push_back(std::move(rec));
            if (undo.size() > undoLimit) undo.erase(undo.begin());
        }
        openTyping = typing;
    } else {
        // Changes that cannot be undone make older records point at the wrong places.
        undo.clear();
        redo.clear();
        openTyping = false;
    }
    anchor = caret = newB;
    insertionFmt = -1;
    modified = true;
    contentChanged = true;
    // Told once the document is whole again; a callback that throws is not let through.
    if (callback) {
        // A reference of its own keeps the callback alive should it be replaced during the calls,
        // and the local list holds the objects even when no undo record does.
        ComPtr<IRichEditOleCallback> keep = callback;
        for (auto& o : deleted) {
            try {
                keep->DeleteObject(o.Get());
            } catch (...) {
            }
        }
    }
}

void State::DetectUrls(LONG a, LONG b) {
    // Whole paragraphs are scanned, not just [a, b), since one typed character can complete or
    // break an address that began before it.
    size_t pi = ParaIndexOf(a), pj = ParaIndexOf(b);
    for (size_t p = pi; p <= pj && p < paras.size(); ++p) {
        LONG s = paras[p].start, e = ParaEnd(p);
        bool changed = false;
        LONG i = s;
        while (i < e) {
            auto isWordCell = [&](LONG k) {
                const Cell& c = cells[static_cast<size_t>(k)];
                // Only plain ASCII passes, so each cell of a word is one byte in the text taken
                // from it.
                return c.obj < 0 && c.code > 0x20 && c.code < 0x7F && c.code != '"' && c.code != '<' && c.code != '>';
            };
            if (!isWordCell(i)) {
                if (cells[static_cast<size_t>(i)].flags & kAutoLink) {
                    cells[static_cast<size_t>(i)].flags &= static_cast<uint8_t>(~kAutoLink);
                    changed = true;
                }
                ++i;
                continue;
            }
            LONG j = i;
            while (j < e && isWordCell(j)) ++j;
            std::string word = Text(i, j, false);
            std::string lower = word;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            bool url = false;
            for (const char* prefix : {"http://", "https://", "www.", "mailto:", "ftp://"})
                if (lower.rfind(prefix, 0) == 0 && lower.size() > std::strlen(prefix)) url = true;
            // Closing punctuation after an address belongs to the sentence.
            LONG end = j;
            while (url && end > i && std::strchr(".,;:!?)]'", static_cast<char>(cells[static_cast<size_t>(end - 1)].code)))
                --end;
            for (LONG k = i; k < j; ++k) {
                auto& f = cells[static_cast<size_t>(k)].flags;
                bool want = url && k < end;
                // Only a real change of a flag costs a new layout, which is needed because link
                // text is measured with another font.
                if (want != static_cast<bool>(f & kAutoLink)) {
                    f = static_cast<uint8_t>(want ? (f | kAutoLink) : (f & ~kAutoLink));
                    changed = true;
                }
            }
            i = j;
        }
        if (changed) {
            paras[p].valid = false;
            InvalidateTops(p);
        }
    }
}

bool State::UndoStep(bool isRedo) {
    // Undo and redo are the same step with the stacks swapped: the top record is applied, and its
    // inverse goes on the other stack.
    auto& from = isRedo ? redo : undo;
    auto& to = isRedo ? undo : redo;
    if (from.empty()) return false;
    UndoRecord rec = std::move(from.back());
    from.pop_back();
    UndoRecord back;
    back.pos = rec.pos;
    back.anchor = anchor;
    back.caret = caret;
    // Positions are not checked here. They hold because records are applied in strict reverse
    // order and Replace empties both stacks on a change that cannot be undone. For a record with 3
    // cells inserted over 1 removed, the inverse keeps those 3 cells and counts 1 as inserted.
    back.removed.assign(cells.begin() + rec.pos, cells.begin() + rec.pos + rec.inserted);
    for (const Cell& c : back.removed) {
        if (c.obj < 0) continue;
        auto it = objects.find(c.obj);
        if (it != objects.end()) {
            back.objects.emplace(it->first, it->second);
            objects.erase(it);
        }
    }
    back.inserted = static_cast<LONG>(rec.removed.size());
    Journal(rec.pos, rec.inserted, back.inserted);
    cells.erase(cells.begin() + rec.pos, cells.begin() + rec.pos + rec.inserted);
    cells.insert(cells.begin() + rec.pos, rec.removed.begin(), rec.removed.end());
    // Put back under the same ids, which the restored cells refer to.
    for (auto& [id, o] : rec.objects) objects[id] = o;
    Reparagraph(rec.pos, rec.pos + rec.inserted, rec.pos + back.inserted);
    if (autoUrl) DetectUrls(rec.pos, rec.pos + back.inserted);
    to.push_back(std::move(back));
    anchor = rec.anchor;
    caret = rec.caret;
    // Typing after an undo starts a record of its own instead of extending an older one.
    openTyping = false;
    modified = true;
    contentChanged = true;
    return true;
}

void State::Journal(LONG pos, LONG removed, LONG inserted) {
    journal.push_back(RichEditChange{pos, removed, inserted});
    if (journal.size() > kJournalSize) journal.pop_front();
    // Old entries fall out of the journal but the count keeps rising, so a reader that remembers
    // it can tell how many changes came after and whether they are all still held.
    ++journalEnd;
}

void State::ResetContent() {
    // Written first, while Length still gives the old size.
    Journal(0, Length(), 0);
    cells.clear();
    objects.clear();
    // An empty document still has one paragraph at 0, which layout and the position lookups rely
    // on.
    paras.assign(1, ParaLayout{});
    topsValid = 0;
    undo.clear();
    redo.clear();
    anchor = caret = 0;
    yOffset = 0;
    insertionFmt = -1;
    openTyping = false;
    contentChanged = true;
}

// ---- objects ----------------------------------------------------------------------------------

void State::MeasureObject(Object& o) {
    SIZEL e = o.extent;
    // Without a size of its own the object is asked for its natural one, and the answer is stored
    // so that later measurements do not ask again.
    if ((e.cx == 0 || e.cy == 0) && o.ole) {
        SIZEL natural{};
        if (SUCCEEDED(o.ole->GetExtent(o.aspect ? o.aspect : static_cast<DWORD>(DVASPECT_CONTENT), &natural))) e = natural;
        o.extent = e;
    }
    // Sizes can come from a peer's RTF: bounded, so that the running heights cannot overflow.
    constexpr LONG kMaxPixels = 32767;
    o.width = std::clamp<LONG>(PixelsFromHimetric(e.cx), 1, kMaxPixels);
    o.height = std::clamp<LONG>(PixelsFromHimetric(e.cy), 1, kMaxPixels);
}

Cell State::ObjectCell(std::shared_ptr<Object> o) {
    MeasureObject(*o);
    // Ids are not reused when an object is deleted, since undo records may still refer to it by
    // number.
    int id = nextObject++;
    // The object is in the table before any cell of the document refers to it; the caller still
    // has to insert the returned cell through Replace.
    objects[id] = std::move(o);
    Cell c;
    c.code = ' ';
    c.fmt = Insertion();
    c.obj = id;
    return c;
}

std::shared_ptr<Object> State::ObjectAt(LONG cp) const {
    // Null for a position outside the text, for plain text and for an id that is no longer in the
    // table.
    if (cp < 0 || cp >= Length() || cells[static_cast<size_t>(cp)].obj < 0) return nullptr;
    auto it = objects.find(cells[static_cast<size_t>(cp)].obj);
    return it == objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> MakeStaticPicture(State& s, HBITMAP bitmap) {
    // OLE creates a static object from a data object, so the bitmap is first wrapped in one; the
    // format asked for below must match what is cached here.
    COleDataSource source;
    STGMEDIUM m{};
    m.tymed = TYMED_GDI;
    m.hBitmap = bitmap;
    source.CacheData(CF_BITMAP, &m);
    FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    auto o = std::make_shared<Object>();
    o->site = MakeClientSite(s.hwnd);
    // May be empty when there is no callback or it fails.
    o->storage = s.NewStorage();
    if (FAILED(OleCreateStaticFromData(source.GetDataObject(), IID_IOleObject, OLERENDER_FORMAT, &fe, o->site.Get(),
                                       o->storage.Get(), reinterpret_cast<void**>(o->ole.Put()))))
        return nullptr;
    o->clsid = CLSID_StaticDib;
    o->view = o->ole.As<IViewObject>();
    return o;
}

bool ObjectBitmap(const Object& o, STGMEDIUM* medium) {
    *medium = STGMEDIUM{};
    // On success the bitmap is left in medium and the caller has to free it with ReleaseStgMedium;
    // data of another kind is released here.
    auto data = o.ole.As<IDataObject>();
    FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    if (!data || FAILED(data->GetData(&fe, medium))) return false;
    if (medium->tymed == TYMED_GDI && medium->hBitmap) return true;
    ReleaseStgMedium(medium);
    return false;
}

// A new storage from the callback for an object the control makes itself; none when the
// callback fails (the object is kept without one).
ComPtr<IStorage> State::NewStorage() {
    ComPtr<IStorage> stg;
    if (!callback) return stg;
    try {
        // A failed call may have left a pointer behind, so the result is cleared, and a callback
        // that throws is treated like one that fails.
        if (FAILED(callback->GetNewStorage(stg.Put()))) stg.Reset();
    } catch (...) {
        stg.Reset();
    }
    return stg;
}

}  // namespace platform::controls::richedit

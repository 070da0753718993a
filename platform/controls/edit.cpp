#include "platform/controls/edit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace platform::controls {
namespace {

bool IsLead(char c) { return platform::IsGbkLeadByte(static_cast<unsigned char>(c)); }
bool IsTrail(char c) { return platform::IsGbkTrailByte(static_cast<unsigned char>(c)); }

// One displayed line: text [start, end), the next line starting at `next` (after the line
// break, or equal to `end` where a long line wraps).
struct Line {
    size_t start;
    size_t end;
    size_t next;
};

struct Snapshot {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;
};

// Measurements of one displayed line, made once per layout: `x[i]` is the pixel offset of text
// position start + i (between the bytes of a double-byte character: its end), `bounds` the
// character boundaries of the line relative to its start, ending with its length.
struct LineMeasure {
    std::vector<int> x;
    std::vector<uint32_t> bounds;
    std::vector<uint32_t> chunks;  // starts of the measuring chunks, relative to the line's start
};

struct EditState {
    HWND hwnd = nullptr;
    std::string text;
    size_t anchor = 0;  // selection is [min(anchor, caret), max(anchor, caret))
    size_t caret = 0;
    size_t limit = kDefaultEditLimit;
    char passwordChar = 0;
    bool modified = false;
    bool focused = false;
    bool tracking = false;
    platform::GbkCharJoiner typed;
    HFONT font = nullptr;
    int leftMargin = 1;
    int rightMargin = 1;
    int xOffset = 0;    // horizontal scroll in pixels
    int firstLine = 0;  // vertical scroll in lines
    Snapshot undo;
    bool canUndo = false;
    bool typing = false;  // the last change was typing: further typing joins its undo step
    std::vector<Line> lines;
    bool layoutDirty = true;
    bool metricsDirty = true;
    int lineHeight = 16;
    // Caches, so that long lines cost no more than their changes: the character starts of the
    // whole text (empty: not made since the last change), each line's measurements (made on
    // first use after a layout), and the widths of measuring chunks by what they show (kept
    // across changes; dropped with the font).
    std::vector<uint32_t> charStarts;
    std::vector<LineMeasure> measures;
    std::unordered_map<std::string, std::vector<int>> chunkWidths;
};

EditState* S(HWND hwnd) { return StateOf<EditState>(hwnd); }
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool Multi(HWND hwnd) { return Style(hwnd) & ES_MULTILINE; }
bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }
bool Password(const EditState& s) { return s.passwordChar != 0; }

// ---- characters -------------------------------------------------------------------------------

// Length of the character at `pos`: a four-byte GB18030 sequence, a double-byte character,
// "\r\n", or one byte. A lead byte without a valid trail byte after it is a character of its
// own, so a broken character never swallows a line break or the character after it.
size_t CharLen(const std::string& t, size_t pos) {
    if (pos >= t.size()) return 0;
    if (platform::IsGb18030FourByte(t, pos)) return 4;
    if (IsLead(t[pos]) && pos + 1 < t.size() && IsTrail(t[pos + 1])) return 2;
    if (t[pos] == '\r' && pos + 1 < t.size() && t[pos + 1] == '\n') return 2;
    return 1;
}

// The character boundary at or before `pos`, in a string scanned from its start (short strings).
size_t Snap(const std::string& t, size_t pos) {
    pos = std::min(pos, t.size());
    size_t at = 0;
    while (at < pos) {
        size_t n = CharLen(t, at);
        if (at + n > pos) break;
        at += n;
    }
    return at;
}

size_t NextChar(const std::string& t, size_t pos) { return std::min(t.size(), pos + std::max<size_t>(1, CharLen(t, pos))); }

// The control's text: boundaries come from the cached character starts.
const std::vector<uint32_t>& CharStarts(EditState& s) {
    if (s.charStarts.empty()) {
        s.charStarts.reserve(s.text.size() + 1);
        for (size_t p = 0; p < s.text.size(); p = NextChar(s.text, p)) s.charStarts.push_back(static_cast<uint32_t>(p));
        s.charStarts.push_back(static_cast<uint32_t>(s.text.size()));
    }
    return s.charStarts;
}

size_t Snap(EditState& s, size_t pos) {
    const auto& starts = CharStarts(s);
    pos = std::min(pos, s.text.size());
    return *(std::upper_bound(starts.begin(), starts.end(), pos) - 1);
}

size_t PrevChar(EditState& s, size_t pos) {
    if (pos == 0) return 0;
    const auto& starts = CharStarts(s);
    return *(std::lower_bound(starts.begin(), starts.end(), std::min(pos, s.text.size())) - 1);
}

bool IsSpace(const std::string& t, size_t pos) {
    char c = t[pos];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A masked text is one word: word steps and double clicks would show where its blanks are.
size_t WordRight(EditState& s, size_t pos) {
    const std::string& t = s.text;
    if (Password(s)) return t.size();
    while (pos < t.size() && !IsSpace(t, pos)) pos = NextChar(t, pos);
    while (pos < t.size() && IsSpace(t, pos)) pos = NextChar(t, pos);
    return pos;
}

size_t WordLeft(EditState& s, size_t pos) {
    const std::string& t = s.text;
    if (Password(s)) return 0;
    while (pos > 0 && IsSpace(t, PrevChar(s, pos))) pos = PrevChar(s, pos);
    while (pos > 0 && !IsSpace(t, PrevChar(s, pos))) pos = PrevChar(s, pos);
    return pos;
}

// Whole characters of `s` that fit into `room` bytes.
std::string FitWhole(const std::string& s, size_t room) { return s.substr(0, Snap(s, room)); }

// Text to insert never ends in a lead byte waiting for its trail: it would pair with the
// character after the insertion and shift every boundary behind it.
void DropDanglingLead(std::string& insert) {
    size_t at = 0, last = 0;
    while (at < insert.size()) {
        last = at;
        at = NextChar(insert, at);
    }
    if (!insert.empty() && at - last == 1 && IsLead(insert[last]) && last + 1 == insert.size()) insert.pop_back();
}

// ---- layout -----------------------------------------------------------------------------------

RECT FormatRect(HWND hwnd, const EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    if ((Style(hwnd) & WS_BORDER) || (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) InflateRect(&r, -1, -1);
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    if (r.right < r.left) r.right = r.left;
    return r;
}

bool Wraps(HWND hwnd, const EditState& s) { return Multi(hwnd) && !(Style(hwnd) & ES_AUTOHSCROLL) && !Password(s); }

// What a stretch of text shows: the password character once per character.
std::string Shown(const EditState& s, size_t from, size_t to) {
    if (!Password(s)) return s.text.substr(from, to - from);
    std::string out;
    for (size_t p = from; p < to; p = NextChar(s.text, p)) out.push_back(s.passwordChar);
    return out;
}

// Text is measured and drawn in chunks of whole characters, cut after a blank once a chunk has
// some length or before it grows too long: a change re-measures only the chunks it touches (the
// others are found by what they show), and a paint draws only the chunks in view.
constexpr size_t kChunkBytes = 64;
constexpr size_t kChunkBytesBeforeBlank = 16;
constexpr size_t kChunkCacheEntries = 4096;

// The end of the chunk that starts at `from` in a line ending at `to`.
size_t ChunkEnd(const std::string& t, size_t from, size_t to) {
    size_t p = from;
    while (p < to) {
        size_t n = std::min(std::max<size_t>(1, CharLen(t, p)), to - p);
        if (p > from && p + n - from > kChunkBytes) break;
        p += n;
        if (t[p - 1] == ' ' && p - from >= kChunkBytesBeforeBlank) break;
    }
    return p;
}

// Measures the chunk [c, e) of a run that starts at `from`: out[p - from] for p in (c, e]
// becomes base + the width up to p. Returns the chunk's width. `dc` is made on the first chunk
// not measured before.
int MeasureChunk(EditState& s, size_t from, size_t c, size_t e, int base, std::unique_ptr<MeasureDc>& dc,
                 std::vector<int>& out) {
    std::string shown = Shown(s, c, e);
    auto it = s.chunkWidths.find(shown);
    if (it == s.chunkWidths.end()) {
        if (!dc) dc = std::make_unique<MeasureDc>(s.font);
        std::vector<int> dx(shown.size(), 0);
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointA(dc->get(), shown.data(), static_cast<int>(shown.size()), 0x7FFFFFFF, &fit, dx.data(),
                              &size);
        std::vector<int> widths(shown.size() + 1, 0);  // widths[k]: the first k bytes shown
        std::copy(dx.begin(), dx.end(), widths.begin() + 1);
        if (s.chunkWidths.size() >= kChunkCacheEntries) s.chunkWidths.clear();
        it = s.chunkWidths.emplace(std::move(shown), std::move(widths)).first;
    }
    const std::vector<int>& w = it->second;
    size_t k = 0;  // bytes shown so far in this chunk
    for (size_t p = c; p < e;) {
        size_t n = std::min(std::max<size_t>(1, CharLen(s.text, p)), e - p);
        k += Password(s) ? 1 : n;
        for (size_t i = 1; i <= n; ++i) out[p + i - from] = base + w[k];
        p += n;
    }
    return w.back();
}

// Offsets of [from, to): out[i] is the pixel offset of position from + i (see LineMeasure);
// `chunks`, when given, receives the chunk starts relative to `from`.
std::vector<int> MeasureRun(EditState& s, size_t from, size_t to, std::vector<uint32_t>* chunks = nullptr) {
    std::vector<int> out(to - from + 1, 0);
    std::unique_ptr<MeasureDc> dc;
    int base = 0;
    for (size_t c = from; c < to;) {
        size_t e = ChunkEnd(s.text, c, to);
        if (chunks) chunks->push_back(static_cast<uint32_t>(c - from));
        base += MeasureChunk(s, from, c, e, base, dc, out);
        c = e;
    }
    return out;
}

void Layout(HWND hwnd, EditState& s) {
    if (!s.layoutDirty) return;
    s.layoutDirty = false;
    s.lines.clear();
    s.measures.clear();
    if (s.metricsDirty) {
        MeasureDc dc(s.font);
        TEXTMETRICA tm{};
        s.lineHeight = GetTextMetricsA(dc.get(), &tm) && tm.tmHeight > 0 ? tm.tmHeight : 16;
        s.metricsDirty = false;
    }
    const std::string& t = s.text;
    if (!Multi(hwnd)) {
        s.lines.push_back(Line{0, t.size(), t.size()});
        return;
    }
    RECT fr = FormatRect(hwnd, s);
    int width = fr.right - fr.left;
    bool wrap = Wraps(hwnd, s) && width > 0;
    size_t pos = 0;
    while (true) {
        size_t brk = t.find('\n', pos);
        size_t paraEnd = brk == std::string::npos ? t.size() : brk;
        if (paraEnd > pos && t[paraEnd - 1] == '\r' && brk != std::string::npos) --paraEnd;
        size_t next = brk == std::string::npos ? t.size() : brk + 1;
        size_t start = pos;
        if (wrap && paraEnd > pos) {
            // One measurement per paragraph; each wrapped line takes what fits after the last.
            std::string para = t.substr(pos, paraEnd - pos);
            std::vector<int> off = MeasureRun(s, pos, paraEnd);  // off[i]: width of para[0, i)
            size_t from = 0;
            while (from < para.size()) {
                int base = off[from];
                if (off.back() - base <= width) break;
                size_t cut = from;
                for (size_t q = from; q < para.size();) {
                    size_t n = std::max<size_t>(1, CharLen(para, q));
                    if (off[std::min(q + n, para.size())] - base > width) break;
                    q += n;
                    cut = q;
                }
                if (cut > from && cut < para.size() && para[cut] == ' ') {
                    while (cut < para.size() && para[cut] == ' ') ++cut;  // spaces hang past the edge
                } else if (cut > from) {
                    size_t space = para.rfind(' ', cut - 1);
                    if (space != std::string::npos && space >= from && space + 1 < cut) cut = space + 1;
                } else {
                    cut = from + std::max<size_t>(1, CharLen(para, from));
                }
                s.lines.push_back(Line{pos + from, pos + cut, pos + cut});
                from = cut;
            }
            start = pos + from;
        }
        s.lines.push_back(Line{start, paraEnd, next});
        if (brk == std::string::npos) break;
        pos = next;
    }
}

// The measurements of line `li` (after Layout).
const LineMeasure& Measure(EditState& s, size_t li) {
    if (s.measures.size() != s.lines.size()) s.measures.assign(s.lines.size(), LineMeasure{});
    LineMeasure& m = s.measures[li];
    if (m.x.empty()) {
        const Line& l = s.lines[li];
        m.chunks.clear();
        m.x = MeasureRun(s, l.start, l.end, &m.chunks);
        for (size_t p = l.start; p < l.end; p = std::min(NextChar(s.text, p), l.end))
            m.bounds.push_back(static_cast<uint32_t>(p - l.start));
        m.bounds.push_back(static_cast<uint32_t>(l.end - l.start));
    }
    return m;
}

int LineOf(HWND hwnd, EditState& s, size_t pos) {
    Layout(hwnd, s);
    // The last line starting at or before `pos`.
    auto after = std::upper_bound(s.lines.begin(), s.lines.end(), pos, [](size_t p, const Line& l) { return p < l.start; });
    return after == s.lines.begin() ? 0 : static_cast<int>(after - s.lines.begin()) - 1;
}

int VisibleLines(HWND hwnd, EditState& s) {
    RECT fr = FormatRect(hwnd, s);
    return std::max(1, static_cast<int>((fr.bottom - fr.top) / std::max(1, s.lineHeight)));
}

// Horizontal start of a line inside the format rectangle (alignment).
int AlignShift(HWND hwnd, const EditState& s, int lineWidth) {
    RECT fr = FormatRect(hwnd, s);
    int room = fr.right - fr.left - lineWidth;
    if (room <= 0) return 0;
    DWORD st = Style(hwnd);
    if (st & ES_CENTER) return room / 2;
    if (st & ES_RIGHT) return room;
    return 0;
}

// Client point of a text position (top of its line).
POINT PointOf(HWND hwnd, EditState& s, size_t pos) {
    Layout(hwnd, s);
    int li = LineOf(hwnd, s, pos);
    const Line& l = s.lines[static_cast<size_t>(li)];
    const std::vector<int>& off = Measure(s, static_cast<size_t>(li)).x;
    RECT fr = FormatRect(hwnd, s);
    size_t at = std::min(pos, l.end) - l.start;
    return POINT{fr.left + AlignShift(hwnd, s, off.back()) + off[at] - s.xOffset, fr.top + (li - s.firstLine) * s.lineHeight};
}

// The character boundary nearest to a client point.
size_t PosFromPoint(HWND hwnd, EditState& s, POINT p) {
    Layout(hwnd, s);
    RECT fr = FormatRect(hwnd, s);
    int h = std::max(1, s.lineHeight);
    int dy = static_cast<int>(p.y - fr.top);
    int li = s.firstLine + (dy >= 0 ? dy / h : -((-dy + h - 1) / h));
    li = std::clamp(li, 0, static_cast<int>(s.lines.size()) - 1);
    const Line& l = s.lines[static_cast<size_t>(li)];
    const LineMeasure& m = Measure(s, static_cast<size_t>(li));
    const std::vector<int>& off = m.x;
    int x = p.x - fr.left - AlignShift(hwnd, s, off.back()) + s.xOffset;
    // The first boundary whose character's middle lies right of x (the line's end past them all).
    auto middle = [&](size_t j) {
        return j + 1 < m.bounds.size() ? (off[m.bounds[j]] + off[m.bounds[j + 1]]) / 2 : off.back();
    };
    size_t lo = 0, hi = m.bounds.size() - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (x < middle(mid)) hi = mid;
        else lo = mid + 1;
    }
    size_t best = l.start + m.bounds[lo];
    // A wrapped line ends where the next starts: keep the caret on this line only at its end.
    if (best == l.end && l.end == l.next && li + 1 < static_cast<int>(s.lines.size())) best = PrevChar(s, l.end);
    return best;
}

void PlaceCaret(HWND hwnd, EditState& s) {
    if (!s.focused) return;
    POINT p = PointOf(hwnd, s, s.caret);
    SetCaretPos(p.x, p.y);
}

void ScrollCaret(HWND hwnd, EditState& s) {
    Layout(hwnd, s);
    int li = LineOf(hwnd, s, s.caret);
    int visible = VisibleLines(hwnd, s);
    if (li < s.firstLine) s.firstLine = li;
    if (li >= s.firstLine + visible) s.firstLine = li - visible + 1;
    s.firstLine = std::max(0, s.firstLine);
    if (Wraps(hwnd, s)) {
        s.xOffset = 0;
    } else {
        RECT fr = FormatRect(hwnd, s);
        int width = std::max(1, static_cast<int>(fr.right - fr.left));
        POINT p = PointOf(hwnd, s, s.caret);
        int x = p.x - fr.left + s.xOffset;  // caret offset from the line's start
        if (x < s.xOffset) s.xOffset = std::max(0, x - width / 4);
        if (x > s.xOffset + width - 1) s.xOffset = x - width + 1 + width / 4;
        s.xOffset = std::max(0, s.xOffset);
    }
    PlaceCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// v becomes v[0, keep) + mid + adjust(each of v[tailFrom, end)), moving the tail in place.
template <typename T, typename Adjust>
void Splice(std::vector<T>& v, size_t keep, const std::vector<T>& mid, size_t tailFrom, Adjust adjust) {
    const size_t tail = v.size() - tailFrom;
    const size_t to = keep + mid.size();
    if (to > tailFrom) {
        v.resize(to + tail);
        std::move_backward(v.begin() + static_cast<ptrdiff_t>(tailFrom),
                           v.begin() + static_cast<ptrdiff_t>(tailFrom + tail), v.end());
    } else if (to < tailFrom) {
        std::move(v.begin() + static_cast<ptrdiff_t>(tailFrom), v.end(), v.begin() + static_cast<ptrdiff_t>(to));
        v.resize(to + tail);
    }
    for (size_t i = to; i < v.size(); ++i) v[i] = adjust(v[i]);
    std::copy(mid.begin(), mid.end(), v.begin() + static_cast<ptrdiff_t>(keep));
}

// The layout after [a, a + removed) of an unwrapped line became `inserted` bytes without a line
// break (s.text already changed): that line is measured again only from the chunk the change
// touches up to where its chunks meet the old ones again, the rest of its measurements and the
// lines after it shift. Typing into a long line then costs what the change costs, not what the
// line does. False when the layout must be made again instead.
bool PatchLayout(HWND hwnd, EditState& s, size_t a, size_t removed, size_t inserted) {
    if (s.layoutDirty || Wraps(hwnd, s) || Password(s) || s.lines.empty()) return false;
    if (s.text.find_first_of("\r\n", a) < a + inserted) return false;
    if (a > 0 && s.text[a - 1] == '\r') return false;  // a '\r' may now stand before a '\n', or no longer
    const size_t li = static_cast<size_t>(LineOf(hwnd, s, a));
    Line& l = s.lines[li];
    if (a + removed > l.end) return false;  // a line break went
    const ptrdiff_t delta = static_cast<ptrdiff_t>(inserted) - static_cast<ptrdiff_t>(removed);
    auto shift = [delta](size_t v) { return static_cast<size_t>(static_cast<ptrdiff_t>(v) + delta); };
    const size_t oldLen = l.end - l.start;
    l.end = shift(l.end);
    l.next = shift(l.next);
    for (size_t k = li + 1; k < s.lines.size(); ++k) {
        s.lines[k].start = shift(s.lines[k].start);
        s.lines[k].end = shift(s.lines[k].end);
        s.lines[k].next = shift(s.lines[k].next);
    }
    if (s.measures.size() != s.lines.size() || s.measures[li].x.empty()) return true;  // measured on first use

    LineMeasure& m = s.measures[li];
    const size_t relA = a - l.start, relB = relA + removed, newLen = l.end - l.start;
    // A chunk's end depends on the text up to one byte past it: the chunks ending two bytes or
    // more before the change stay.
    size_t k0 = 0;
    while (k0 < m.chunks.size() && (k0 + 1 < m.chunks.size() ? m.chunks[k0 + 1] : oldLen) + 2 <= relA) ++k0;
    const size_t cs = k0 < m.chunks.size() ? m.chunks[k0] : (m.chunks.empty() ? 0 : oldLen);

    // The changed part, chunk by chunk, until a chunk starts where an old one after the change
    // started (from there on the old chunks and widths hold, shifted).
    std::vector<int> mid(1, m.x[cs]);
    std::vector<uint32_t> midChunks, midBounds;
    std::unique_ptr<MeasureDc> dc;
    size_t j = k0;  // the first old chunk that may meet the new ones
    size_t pos = cs;
    int base = m.x[cs];
    bool met = false;
    while (pos < newLen) {
        while (j < m.chunks.size() && static_cast<ptrdiff_t>(m.chunks[j]) + delta < static_cast<ptrdiff_t>(pos)) ++j;
        if (j < m.chunks.size() && m.chunks[j] > relB &&
            static_cast<ptrdiff_t>(m.chunks[j]) + delta == static_cast<ptrdiff_t>(pos)) {
            met = true;
            break;
        }
        const size_t e = ChunkEnd(s.text, l.start + pos, l.end) - l.start;
        midChunks.push_back(static_cast<uint32_t>(pos));
        for (size_t p = pos; p < e; p = std::min(NextChar(s.text, l.start + p) - l.start, e))
            midBounds.push_back(static_cast<uint32_t>(p));
        mid.resize(e - cs + 1);
        base += MeasureChunk(s, l.start + cs, l.start + pos, l.start + e, base, dc, mid);
        pos = e;
    }
    const size_t oldMeet = met ? m.chunks[j] : oldLen;  // the old position of `pos`
    const int moved = met ? mid.back() - m.x[oldMeet] : 0;
    if (!met) midBounds.push_back(static_cast<uint32_t>(newLen));

    // In place, so that a long line's vectors are not made again for every key.
    Splice(m.x, cs, mid, met ? oldMeet + 1 : m.x.size(), [moved](int v) { return v + moved; });
    Splice(m.chunks, k0, midChunks, met ? j : m.chunks.size(),
           [&shift](uint32_t v) { return static_cast<uint32_t>(shift(v)); });
    const auto boundAt = [&](size_t p) {
        return static_cast<size_t>(std::lower_bound(m.bounds.begin(), m.bounds.end(), static_cast<uint32_t>(p)) -
                                   m.bounds.begin());
    };
    Splice(m.bounds, boundAt(cs), midBounds, met ? boundAt(oldMeet) : m.bounds.size(),
           [&shift](uint32_t v) { return static_cast<uint32_t>(shift(v)); });
    return true;
}

// ---- changes ----------------------------------------------------------------------------------

void SyncWindowText(HWND hwnd, const EditState& s) { DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str())); }

void TextChanged(HWND hwnd, EditState& s) {
    s.layoutDirty = true;
    s.charStarts.clear();
    SyncWindowText(hwnd, s);
}

void SetSelection(HWND hwnd, EditState& s, size_t anchor, size_t caret) {
    s.anchor = Snap(s, anchor);
    s.caret = Snap(s, caret);
    s.typing = false;
    PlaceCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

size_t SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }

enum class Origin { kUser, kTyping, kProgram };

// Replaces the selection with `insert` (cut to whole characters within the limit). Returns
// false when nothing changed.
bool Replace(HWND hwnd, EditState& s, std::string insert, Origin origin, bool canUndo = true) {
    DropDanglingLead(insert);
    size_t a = SelMin(s), b = SelMax(s);
    size_t room = s.limit > s.text.size() - (b - a) ? s.limit - (s.text.size() - (b - a)) : 0;
    bool truncated = false;
    if (insert.size() > room) {
        insert = FitWhole(insert, room);
        truncated = true;
    }
    if (truncated && insert.empty()) {
        NotifyCommand(hwnd, EN_MAXTEXT);
        return false;
    }
    if (a == b && insert.empty()) return false;
    if (!canUndo) {
        s.canUndo = false;  // a change that cannot be undone ends what could be undone before it
        s.undo = Snapshot{};
    } else {
        bool joins = origin == Origin::kTyping && s.typing && a == b;
        if (!joins) {
            s.undo = Snapshot{s.text, s.anchor, s.caret};
            s.canUndo = true;
        }
    }
    s.text.replace(a, b - a, insert);
    s.anchor = s.caret = a + insert.size();
    s.typing = origin == Origin::kTyping;
    s.modified = true;
    if (PatchLayout(hwnd, s, a, b - a, insert.size())) {
        s.charStarts.clear();
        SyncWindowText(hwnd, s);
    } else {
        TextChanged(hwnd, s);
    }
    ScrollCaret(hwnd, s);
    NotifyCommand(hwnd, EN_UPDATE);
    NotifyCommand(hwnd, EN_CHANGE);
    if (truncated) NotifyCommand(hwnd, EN_MAXTEXT);
    return true;
}

bool InsideDialog(HWND hwnd) {
    char cls[16] = {};
    HWND parent = GetParent(hwnd);
    return parent && GetClassNameA(parent, cls, sizeof cls) > 0 && std::strcmp(cls, "#32770") == 0;
}

// ---- clipboard --------------------------------------------------------------------------------

bool Copy(HWND hwnd, EditState& s) {
    if (Password(s) || SelMin(s) == SelMax(s)) return false;
    std::string chunk = s.text.substr(SelMin(s), SelMax(s) - SelMin(s));
    if (!OpenClipboard(hwnd)) return false;
    EmptyClipboard();
    platform::ui::PutClipboardText(CF_TEXT, chunk);
    CloseClipboard();
    return true;
}

std::string ClipboardText(HWND hwnd) {
    std::string out;
    if (!OpenClipboard(hwnd)) return out;
    out = platform::ui::ReadClipboardText(CF_TEXT);
    CloseClipboard();
    return out;
}

void Paste(HWND hwnd, EditState& s) {
    if (ReadOnly(hwnd)) return;
    std::string t = ClipboardText(hwnd);
    if (!Multi(hwnd)) t = t.substr(0, t.find_first_of("\r\n"));
    if (t.empty()) return;
    if ((Style(hwnd) & ES_NUMBER) && t.find_first_not_of("0123456789") != std::string::npos) return;
    Replace(hwnd, s, t, Origin::kUser);
}

bool Undo(HWND hwnd, EditState& s) {
    if (!s.canUndo || ReadOnly(hwnd)) return false;
    Snapshot now{s.text, s.anchor, s.caret};
    s.text = s.undo.text;
    s.anchor = s.undo.anchor;
    s.caret = s.undo.caret;
    s.undo = std::move(now);  // undoing again restores what was undone, as the system's edit
    s.typing = false;
    s.modified = true;
    TextChanged(hwnd, s);
    ScrollCaret(hwnd, s);
    NotifyCommand(hwnd, EN_UPDATE);
    NotifyCommand(hwnd, EN_CHANGE);
    return true;
}

// ---- input ------------------------------------------------------------------------------------

void TypeChar(HWND hwnd, EditState& s, unsigned char ch) {
    std::string insert = s.typed.Feed(ch);
    if (insert.empty()) return;  // a lead byte waits for its trail
    if (insert.size() == 1) {
        if (ch == '\b') {
            if (ReadOnly(hwnd)) return;
            if (SelMin(s) == SelMax(s)) {
                if (s.caret == 0) return;
                s.anchor = PrevChar(s, s.caret);
            }
            Replace(hwnd, s, "", Origin::kUser);
            return;
        }
        if (ch == '\r' || ch == '\n') {
            if (!Multi(hwnd)) return;
            if (ch == '\r' && !(Style(hwnd) & ES_WANTRETURN) && InsideDialog(hwnd)) return;
            insert = std::string("\r\n");
        } else if (ch == '\t') {
            if (!Multi(hwnd) || InsideDialog(hwnd)) return;
            insert = std::string(1, '\t');
        } else if (ch < 0x20 || ch == 0x7F) {
            return;  // shortcuts are keys (WM_KEYDOWN); other control characters are not text
        } else {
            insert = std::string(1, static_cast<char>(ch));
        }
    }
    if (ReadOnly(hwnd)) return;
    DWORD st = Style(hwnd);
    if ((st & ES_NUMBER) && !(insert.size() == 1 && insert[0] >= '0' && insert[0] <= '9')) return;
    if (insert.size() == 1 && (st & ES_UPPERCASE) && insert[0] >= 'a' && insert[0] <= 'z') insert[0] -= 'a' - 'A';
    if (insert.size() == 1 && (st & ES_LOWERCASE) && insert[0] >= 'A' && insert[0] <= 'Z') insert[0] += 'a' - 'A';
    Replace(hwnd, s, insert, insert == "\r\n" ? Origin::kUser : Origin::kTyping);
}

size_t LineHome(HWND hwnd, EditState& s, size_t pos) { return s.lines[static_cast<size_t>(LineOf(hwnd, s, pos))].start; }
size_t LineEnd(HWND hwnd, EditState& s, size_t pos) {
    const Line& l = s.lines[static_cast<size_t>(LineOf(hwnd, s, pos))];
    return l.end == l.next && l.end < s.text.size() ? PrevChar(s, l.end) : l.end;
}

size_t VerticalMove(HWND hwnd, EditState& s, int lines) {
    POINT p = PointOf(hwnd, s, s.caret);
    p.y += lines * s.lineHeight + s.lineHeight / 2;
    int li = LineOf(hwnd, s, s.caret) + lines;
    if (li < 0) return 0;
    if (li >= static_cast<int>(s.lines.size())) return s.text.size();
    return PosFromPoint(hwnd, s, p);
}

void PressKey(HWND hwnd, EditState& s, UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    Layout(hwnd, s);
    size_t to = s.caret;
    bool move = true;
    switch (vk) {
        case VK_LEFT: to = ctrl ? WordLeft(s, s.caret) : PrevChar(s, s.caret); break;
        case VK_RIGHT: to = ctrl ? WordRight(s, s.caret) : NextChar(s.text, s.caret); break;
        case VK_UP:
            to = Multi(hwnd) ? VerticalMove(hwnd, s, -1) : PrevChar(s, s.caret);
            break;
        case VK_DOWN:
            to = Multi(hwnd) ? VerticalMove(hwnd, s, 1) : NextChar(s.text, s.caret);
            break;
        case VK_PRIOR:
            if (!Multi(hwnd)) return;
            to = VerticalMove(hwnd, s, -VisibleLines(hwnd, s));
            break;
        case VK_NEXT:
            if (!Multi(hwnd)) return;
            to = VerticalMove(hwnd, s, VisibleLines(hwnd, s));
            break;
        case VK_HOME: to = ctrl ? 0 : LineHome(hwnd, s, s.caret); break;
        case VK_END: to = ctrl ? s.text.size() : LineEnd(hwnd, s, s.caret); break;
        default: move = false;
    }
    if (move) {
        SetSelection(hwnd, s, shift ? s.anchor : to, to);
        ScrollCaret(hwnd, s);
        return;
    }
    switch (vk) {
        case VK_DELETE:
            if (shift) {
                SendMessageA(hwnd, WM_CUT, 0, 0);
            } else if (!ReadOnly(hwnd)) {
                if (SelMin(s) == SelMax(s)) {
                    if (s.caret >= s.text.size()) return;
                    s.anchor = NextChar(s.text, s.caret);
                }
                Replace(hwnd, s, "", Origin::kUser);
            }
            return;
        case VK_INSERT:
            if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
            else if (shift) SendMessageA(hwnd, WM_PASTE, 0, 0);
            return;
        default: break;
    }
    if (!ctrl || GetKeyState(VK_MENU) < 0) return;
    switch (vk) {
        case 'A': SetSelection(hwnd, s, 0, s.text.size()); break;
        case 'C': SendMessageA(hwnd, WM_COPY, 0, 0); break;
        case 'X': SendMessageA(hwnd, WM_CUT, 0, 0); break;
        case 'V': SendMessageA(hwnd, WM_PASTE, 0, 0); break;
        case 'Z': SendMessageA(hwnd, WM_UNDO, 0, 0); break;
        default: break;
    }
}

void SelectWordAt(HWND hwnd, EditState& s, size_t pos) {
    const std::string& t = s.text;
    size_t a = pos, b = pos;
    if (Password(s)) a = 0, b = t.size();  // one word (see WordRight)
    bool space = pos < t.size() && IsSpace(t, pos);
    while (a > 0 && IsSpace(t, PrevChar(s, a)) == space && t[PrevChar(s, a)] != '\n') a = PrevChar(s, a);
    while (b < t.size() && IsSpace(t, b) == space && t[b] != '\r' && t[b] != '\n') b = NextChar(t, b);
    SetSelection(hwnd, s, a, b);
    ScrollCaret(hwnd, s);
}

// ---- painting ---------------------------------------------------------------------------------

// Draws what [from, to) of line `l` shows, starting the line at x, in the measuring chunks, so
// that the glyphs stand where the caret and the mouse find them; chunks out of view are skipped
// (those left of it found by halving, so a long line costs a paint no more than a short one).
void DrawRun(HDC dc, const EditState& s, const Line& l, const LineMeasure& m, size_t from, size_t to, int x, int y,
             const RECT& view) {
    const std::vector<int>& off = m.x;
    const int left = view.left - s.lineHeight, right = view.right + s.lineHeight;  // room for overhangs
    auto chunkEnd = [&](size_t k) { return k + 1 < m.chunks.size() ? l.start + m.chunks[k + 1] : l.end; };
    // The first chunk that ends at or right of the view's left edge.
    size_t lo = 0, hi = m.chunks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (x + off[chunkEnd(mid) - l.start] < left) lo = mid + 1;
        else hi = mid;
    }
    for (size_t k = lo; k < m.chunks.size(); ++k) {
        const size_t c = l.start + m.chunks[k], e = chunkEnd(k);
        if (c >= to) break;
        size_t a = std::max(c, from), b = std::min(e, to);
        if (a < b) {
            int x0 = x + off[a - l.start], x1 = x + off[b - l.start];
            if (x0 >= right) break;
            if (x1 >= left) {
                std::string shown = Shown(s, a, b);
                TextOutA(dc, x0, y, shown.data(), static_cast<int>(shown.size()));
            }
        }
    }
}

void Draw(HWND hwnd, EditState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    bool enabled = IsWindowEnabled(hwnd);
    bool asStatic = ReadOnly(hwnd) || !enabled;
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(asStatic ? COLOR_BTNFACE : COLOR_WINDOW));
    SetBkMode(dc, OPAQUE);
    HBRUSH brush = ParentColors(hwnd, dc, asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (!brush) brush = GetSysColorBrush(asStatic ? COLOR_BTNFACE : COLOR_WINDOW);
    FillRect(dc, &client, brush);
    if ((Style(hwnd) & WS_BORDER) || (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    Layout(hwnd, s);  // after the parent had its say
    RECT fr = FormatRect(hwnd, s);
    SaveDC(dc);
    IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
    bool showSel = (s.focused || (Style(hwnd) & ES_NOHIDESEL)) && SelMin(s) != SelMax(s);
    int visible = VisibleLines(hwnd, s) + 1;
    for (int li = s.firstLine; li < static_cast<int>(s.lines.size()) && li < s.firstLine + visible; ++li) {
        const Line& l = s.lines[static_cast<size_t>(li)];
        const LineMeasure& m = Measure(s, static_cast<size_t>(li));
        const std::vector<int>& off = m.x;
        int x = fr.left + AlignShift(hwnd, s, off.back()) - s.xOffset;
        int y = fr.top + (li - s.firstLine) * s.lineHeight;
        DrawRun(dc, s, l, m, l.start, l.end, x, y, fr);
        if (!showSel) continue;
        size_t a = std::clamp(SelMin(s), l.start, l.end), b = std::clamp(SelMax(s), l.start, l.end);
        bool breakSelected = SelMin(s) <= l.end && SelMax(s) > l.end;  // the line break is selected
        if (a == b && !breakSelected) continue;
        RECT hl{x + off[a - l.start], y, x + off[b - l.start] + (breakSelected ? s.lineHeight / 3 : 0), y + s.lineHeight};
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawRun(dc, s, l, m, a, b, x, y, fr);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldText);
    }
    RestoreDC(dc, -1);
    SelectObject(dc, oldFont);
}

// ---- messages ---------------------------------------------------------------------------------

void Created(HWND hwnd, EditState& s, const CREATESTRUCTA* cs) {
    s.hwnd = hwnd;
    if (cs && cs->lpszName) s.text = cs->lpszName;
    if (cs && (cs->style & ES_PASSWORD)) s.passwordChar = '*';
}

void Resized(HWND hwnd, EditState& s) {
    s.layoutDirty = true;
    ScrollCaret(hwnd, s);
}

bool FocusMoved(HWND hwnd, EditState& s, bool gained) {
    if (gained) {
        Layout(hwnd, s);
        CreateCaret(hwnd, nullptr, 1, s.lineHeight);
        PlaceCaret(hwnd, s);
        ShowCaret(hwnd);
    } else {
        s.typed.Reset();  // a lead byte held across the focus change would pair with anything
    }
    return true;
}

const CommonHandlers<EditState> kCommon{.created = Created,
                                        .draw = Draw,
                                        .resized = Resized,
                                        .focused = &EditState::focused,
                                        .focus = FocusMoved,
                                        .caret = true,
                                        .setFocusCode = EN_SETFOCUS,
                                        .killFocusCode = EN_KILLFOCUS};

int MarginFromFont(const EditState& s) {
    MeasureDc dc(s.font);
    TEXTMETRICA tm{};
    return GetTextMetricsA(dc.get(), &tm) ? std::max<int>(1, tm.tmAveCharWidth / 3) : 1;
}

LRESULT OnCreate(HWND, EditState&, WPARAM, LPARAM) { return 0; }  // the state was made on WM_NCCREATE

// Also WM_ENABLE: a disabled edit asks for other colours.
LRESULT OnStyleChanged(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    s.layoutDirty = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

LRESULT OnGetDlgCode(HWND hwnd, EditState&, WPARAM, LPARAM lParam) { return EditDialogCode(hwnd, lParam); }

LRESULT OnSetText(HWND hwnd, EditState& s, WPARAM, LPARAM lParam) {
    s.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    s.anchor = s.caret = 0;
    s.xOffset = 0;
    s.firstLine = 0;
    s.canUndo = false;
    s.typing = false;
    s.modified = false;
    s.typed.Reset();
    TextChanged(hwnd, s);
    ScrollCaret(hwnd, s);
    if (!Multi(hwnd)) {  // documented: multi-line edits send no EN_CHANGE for WM_SETTEXT
        NotifyCommand(hwnd, EN_UPDATE);
        NotifyCommand(hwnd, EN_CHANGE);
    }
    return TRUE;
}

LRESULT OnGetText(HWND, EditState& s, WPARAM wParam, LPARAM lParam) {
    auto* out = reinterpret_cast<char*>(lParam);
    if (!out || wParam == 0) return 0;
    size_t n = std::min(s.text.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(out, s.text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(HWND, EditState& s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.text.size()); }

LRESULT OnSetFont(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    s.font = reinterpret_cast<HFONT>(wParam);
    s.layoutDirty = true;
    s.metricsDirty = true;
    s.chunkWidths.clear();
    ScrollCaret(hwnd, s);
    if (s.focused) {
        CreateCaret(hwnd, nullptr, 1, s.lineHeight);
        PlaceCaret(hwnd, s);
        ShowCaret(hwnd);
    }
    if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetFont(HWND, EditState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

LRESULT OnChar(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    TypeChar(hwnd, s, static_cast<unsigned char>(wParam));
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    PressKey(hwnd, s, static_cast<UINT>(wParam));
    return 0;
}

LRESULT OnSetCursor(HWND hwnd, EditState&, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
        return TRUE;
    }
    return DefWindowProcA(hwnd, WM_SETCURSOR, wParam, lParam);
}

LRESULT OnLButtonDown(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
        if (S(hwnd) != &s) return 0;  // EN_SETFOCUS's handler destroyed the control
    }
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    size_t pos = PosFromPoint(hwnd, s, p);
    SetSelection(hwnd, s, (wParam & MK_SHIFT) ? s.anchor : pos, pos);
    ScrollCaret(hwnd, s);
    s.tracking = true;
    SetCapture(hwnd);
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, EditState& s, WPARAM, LPARAM lParam) {
    if (s.tracking && GetCapture() == hwnd) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        size_t pos = PosFromPoint(hwnd, s, p);
        if (pos != s.caret) {
            SetSelection(hwnd, s, s.anchor, pos);
            ScrollCaret(hwnd, s);
        }
    }
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    return 0;
}

LRESULT OnCaptureChanged(HWND, EditState& s, WPARAM, LPARAM) {
    s.tracking = false;
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, EditState& s, WPARAM, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    SelectWordAt(hwnd, s, PosFromPoint(hwnd, s, p));
    return 0;
}

LRESULT OnMouseWheel(HWND hwnd, EditState&, WPARAM wParam, LPARAM lParam) {
    // A single line has nothing to scroll: the wheel goes on to what holds the edit (a list
    // of rows with an edit box each scrolls under the pointer).
    if (!Multi(hwnd)) return DefWindowProcA(hwnd, WM_MOUSEWHEEL, wParam, lParam);
    SendMessageA(hwnd, EM_LINESCROLL, 0, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3);
    return 0;
}

LRESULT OnCopy(HWND hwnd, EditState& s, WPARAM, LPARAM) { return Copy(hwnd, s) ? 1 : 0; }

// A read-only edit copies without deleting; a password edit does neither.
LRESULT OnCut(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    if (!Copy(hwnd, s)) return 0;
    if (!ReadOnly(hwnd)) Replace(hwnd, s, "", Origin::kUser);
    return 1;
}

LRESULT OnPaste(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    Paste(hwnd, s);
    return 0;
}

LRESULT OnClear(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    if (!ReadOnly(hwnd)) Replace(hwnd, s, "", Origin::kUser);
    return 0;
}

// WM_UNDO and EM_UNDO.
LRESULT OnUndo(HWND hwnd, EditState& s, WPARAM, LPARAM) { return Undo(hwnd, s) ? TRUE : FALSE; }

LRESULT OnCanUndo(HWND, EditState& s, WPARAM, LPARAM) { return s.canUndo ? TRUE : FALSE; }

LRESULT OnEmptyUndoBuffer(HWND, EditState& s, WPARAM, LPARAM) {
    s.canUndo = false;
    s.undo = Snapshot{};
    return 0;
}

LRESULT OnGetSel(HWND, EditState& s, WPARAM wParam, LPARAM lParam) {
    auto a = static_cast<DWORD>(SelMin(s)), b = static_cast<DWORD>(SelMax(s));
    if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
    if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
    return (a > 0xFFFF || b > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(a, b));
}

LRESULT OnSetSel(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    auto start = static_cast<long long>(static_cast<int>(wParam));
    auto end = static_cast<long long>(static_cast<int>(lParam));
    size_t len = s.text.size();
    if (start == -1) {
        SetSelection(hwnd, s, s.caret, s.caret);  // -1 start: no selection, the caret stays
        return 0;
    }
    size_t a = start < 0 ? len : std::min<size_t>(static_cast<size_t>(start), len);
    size_t b = end < 0 ? len : std::min<size_t>(static_cast<size_t>(end), len);
    SetSelection(hwnd, s, a, b);
    return 0;
}

LRESULT OnReplaceSel(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    std::string insert = lParam ? reinterpret_cast<const char*>(lParam) : "";
    if (!Replace(hwnd, s, insert, Origin::kProgram, wParam != 0)) ScrollCaret(hwnd, s);
    return 0;
}

LRESULT OnScrollCaret(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    ScrollCaret(hwnd, s);
    return TRUE;
}

LRESULT OnGetModify(HWND, EditState& s, WPARAM, LPARAM) { return s.modified ? TRUE : FALSE; }

LRESULT OnSetModify(HWND, EditState& s, WPARAM wParam, LPARAM) {
    s.modified = wParam != 0;
    return 0;
}

LRESULT OnGetLineCount(HWND hwnd, EditState& s, WPARAM, LPARAM) {
    Layout(hwnd, s);
    return static_cast<LRESULT>(s.lines.size());
}

LRESULT OnLineIndex(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    Layout(hwnd, s);
    int li = static_cast<int>(static_cast<INT_PTR>(wParam));
    if (li == -1) li = LineOf(hwnd, s, s.caret);
    if (li < 0 || li >= static_cast<int>(s.lines.size())) return -1;
    return static_cast<LRESULT>(s.lines[static_cast<size_t>(li)].start);
}

LRESULT OnLineLength(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    Layout(hwnd, s);
    auto index = static_cast<int>(wParam);  // an int, as 32-bit callers pass -1
    if (!Multi(hwnd)) return static_cast<LRESULT>(s.text.size());
    if (index == -1) {
        // Unselected characters on the lines the selection touches.
        const Line& first = s.lines[static_cast<size_t>(LineOf(hwnd, s, SelMin(s)))];
        const Line& last = s.lines[static_cast<size_t>(LineOf(hwnd, s, SelMax(s)))];
        return static_cast<LRESULT>((SelMin(s) - first.start) + (last.end > SelMax(s) ? last.end - SelMax(s) : 0));
    }
    if (index < 0 || static_cast<size_t>(index) > s.text.size()) return 0;
    const Line& l = s.lines[static_cast<size_t>(LineOf(hwnd, s, static_cast<size_t>(index)))];
    return static_cast<LRESULT>(l.end - l.start);
}

LRESULT OnLineFromChar(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    auto index = static_cast<int>(wParam);
    size_t pos = index < 0 ? SelMin(s) : std::min(static_cast<size_t>(index), s.text.size());
    return Multi(hwnd) ? LineOf(hwnd, s, pos) : 0;
}

LRESULT OnGetLine(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer) return 0;
    WORD size;
    std::memcpy(&size, buffer, sizeof size);
    Layout(hwnd, s);
    size_t li = Multi(hwnd) ? static_cast<size_t>(wParam) : 0;
    if (li >= s.lines.size()) return 0;
    const Line& l = s.lines[li];
    size_t n = std::min<size_t>(size, l.end - l.start);
    std::memcpy(buffer, s.text.data() + l.start, n);
    if (n < size) buffer[n] = '\0';  // a courtesy: the system's edit does not terminate it
    return static_cast<LRESULT>(n);
}

LRESULT OnLimitText(HWND, EditState& s, WPARAM wParam, LPARAM) {
    auto n = static_cast<size_t>(static_cast<UINT>(wParam));
    s.limit = n == 0 ? 0x7FFFFFFE : n;
    return 0;
}

LRESULT OnGetLimitText(HWND, EditState& s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.limit); }

LRESULT OnSetPasswordChar(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    s.passwordChar = static_cast<char>(wParam);
    DWORD st = Style(hwnd);
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(s.passwordChar ? (st | ES_PASSWORD) : (st & ~ES_PASSWORD)));
    s.layoutDirty = true;
    ScrollCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

LRESULT OnGetPasswordChar(HWND, EditState& s, WPARAM, LPARAM) {
    return static_cast<LRESULT>(static_cast<unsigned char>(s.passwordChar));
}

LRESULT OnSetReadOnly(HWND hwnd, EditState&, WPARAM wParam, LPARAM) {
    DWORD st = Style(hwnd);
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT OnSetMargins(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    int left = LOWORD(lParam), right = HIWORD(lParam);
    if (left == EC_USEFONTINFO || right == EC_USEFONTINFO) left = right = MarginFromFont(s);
    if (wParam & EC_LEFTMARGIN) s.leftMargin = left;
    if (wParam & EC_RIGHTMARGIN) s.rightMargin = right;
    s.layoutDirty = true;
    ScrollCaret(hwnd, s);
    return 0;
}

LRESULT OnGetMargins(HWND, EditState& s, WPARAM, LPARAM) { return MAKELONG(s.leftMargin, s.rightMargin); }

LRESULT OnGetRect(HWND hwnd, EditState& s, WPARAM, LPARAM lParam) {
    if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = FormatRect(hwnd, s);
    return 0;
}

LRESULT OnGetFirstVisibleLine(HWND hwnd, EditState& s, WPARAM, LPARAM) { return Multi(hwnd) ? s.firstLine : 0; }

LRESULT OnLineScroll(HWND hwnd, EditState& s, WPARAM wParam, LPARAM lParam) {
    if (!Multi(hwnd)) return FALSE;
    Layout(hwnd, s);
    int maxFirst = std::max(0, static_cast<int>(s.lines.size()) - 1);
    s.firstLine = std::clamp(s.firstLine + static_cast<int>(lParam), 0, maxFirst);
    if (!Wraps(hwnd, s)) {
        MeasureDc dc(s.font);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc.get(), &tm);
        s.xOffset = std::max(0, s.xOffset + static_cast<int>(static_cast<INT_PTR>(wParam)) * std::max<int>(1, tm.tmAveCharWidth));
    }
    PlaceCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT OnPosFromChar(HWND hwnd, EditState& s, WPARAM wParam, LPARAM) {
    size_t pos = std::min(static_cast<size_t>(wParam), s.text.size());
    POINT p = PointOf(hwnd, s, Snap(s, pos));
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT OnCharFromPos(HWND hwnd, EditState& s, WPARAM, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    size_t pos = PosFromPoint(hwnd, s, p);
    return MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(LineOf(hwnd, s, pos)));
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    EditState& s = *S(hwnd);
    switch (msg) {
        case WM_CREATE: return OnCreate(hwnd, s, wParam, lParam);
        case WM_ENABLE:
        case WM_STYLECHANGED: return OnStyleChanged(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_SETTEXT: return OnSetText(hwnd, s, wParam, lParam);
        case WM_GETTEXT: return OnGetText(hwnd, s, wParam, lParam);
        case WM_GETTEXTLENGTH: return OnGetTextLength(hwnd, s, wParam, lParam);
        case WM_SETFONT: return OnSetFont(hwnd, s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(hwnd, s, wParam, lParam);
        case WM_CHAR: return OnChar(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case WM_SETCURSOR: return OnSetCursor(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_CAPTURECHANGED: return OnCaptureChanged(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, s, wParam, lParam);
        case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, s, wParam, lParam);
        case WM_COPY: return OnCopy(hwnd, s, wParam, lParam);
        case WM_CUT: return OnCut(hwnd, s, wParam, lParam);
        case WM_PASTE: return OnPaste(hwnd, s, wParam, lParam);
        case WM_CLEAR: return OnClear(hwnd, s, wParam, lParam);
        case WM_UNDO:
        case EM_UNDO: return OnUndo(hwnd, s, wParam, lParam);
        case EM_CANUNDO: return OnCanUndo(hwnd, s, wParam, lParam);
        case EM_EMPTYUNDOBUFFER: return OnEmptyUndoBuffer(hwnd, s, wParam, lParam);
        case EM_GETSEL: return OnGetSel(hwnd, s, wParam, lParam);
        case EM_SETSEL: return OnSetSel(hwnd, s, wParam, lParam);
        case EM_REPLACESEL: return OnReplaceSel(hwnd, s, wParam, lParam);
        case EM_SCROLLCARET: return OnScrollCaret(hwnd, s, wParam, lParam);
        case EM_GETMODIFY: return OnGetModify(hwnd, s, wParam, lParam);
        case EM_SETMODIFY: return OnSetModify(hwnd, s, wParam, lParam);
        case EM_GETLINECOUNT: return OnGetLineCount(hwnd, s, wParam, lParam);
        case EM_LINEINDEX: return OnLineIndex(hwnd, s, wParam, lParam);
        case EM_LINELENGTH: return OnLineLength(hwnd, s, wParam, lParam);
        case EM_LINEFROMCHAR: return OnLineFromChar(hwnd, s, wParam, lParam);
        case EM_GETLINE: return OnGetLine(hwnd, s, wParam, lParam);
        case EM_LIMITTEXT: return OnLimitText(hwnd, s, wParam, lParam);
        case EM_GETLIMITTEXT: return OnGetLimitText(hwnd, s, wParam, lParam);
        case EM_SETPASSWORDCHAR: return OnSetPasswordChar(hwnd, s, wParam, lParam);
        case EM_GETPASSWORDCHAR: return OnGetPasswordChar(hwnd, s, wParam, lParam);
        case EM_SETREADONLY: return OnSetReadOnly(hwnd, s, wParam, lParam);
        case EM_SETMARGINS: return OnSetMargins(hwnd, s, wParam, lParam);
        case EM_GETMARGINS: return OnGetMargins(hwnd, s, wParam, lParam);
        case EM_GETRECT: return OnGetRect(hwnd, s, wParam, lParam);
        case EM_GETFIRSTVISIBLELINE: return OnGetFirstVisibleLine(hwnd, s, wParam, lParam);
        case EM_LINESCROLL: return OnLineScroll(hwnd, s, wParam, lParam);
        case EM_POSFROMCHAR: return OnPosFromChar(hwnd, s, wParam, lParam);
        case EM_CHARFROMPOS: return OnCharFromPos(hwnd, s, wParam, lParam);
        default: break;
    }
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;  // nobody took a reflection
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const ClassRegistration registration("EDIT", EditProc);

}  // namespace

LRESULT EditDialogCode(HWND edit, LPARAM msg) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (Multi(edit)) {
        code |= DLGC_WANTALLKEYS;
        auto* m = reinterpret_cast<const MSG*>(msg);
        if (m && m->message == WM_KEYDOWN &&
            (m->wParam == VK_ESCAPE || m->wParam == VK_TAB ||
             (m->wParam == VK_RETURN && !(Style(edit) & ES_WANTRETURN))))
            code &= ~DLGC_WANTALLKEYS;
    }
    return code;
}
}  // namespace platform::controls

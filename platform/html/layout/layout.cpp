/*
 * Turns a document and a page width into blocks, lines and fragments with page coordinates.
 * LayoutBlock opens a Flow for an element, FlowChildren feeds it text, inline items and nested
 * blocks, and the bottom it returns tells the parent where to go on. Characters gather into words,
 * words go onto lines, and a line's final positions are set when it is finished and its height is
 * known. Tables first measure their cells, then lay each one out as a block of fixed width.
 * Results are appended to shared lists during the recursion, so code refers to blocks by index
 * across nested calls. Text widths stay in Pango units until they are stored.
 */
#include "platform/html/layout/layout.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/base/text_case.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/text_context.h"
#include "platform/html/layout/layout_fonts.h"

namespace platform::html {

// A text fragment adds up the advances of the characters before the index and rounds once, as its
// stored width does. Two characters of 5530 units come to 11 pixels, where rounding each would
// give 10. Other fragments have just a left and a right edge. An index past the end gives the full
// width.
int Fragment::XOfChar(size_t index) const {
    if (kind != Kind::kText) return index == 0 ? 0 : width;
    platform::gfx::TextLock lock;
    int64_t units = 0;
    size_t i = 0;
    for (size_t k = 0; k < index && i < text.size(); ++k) units += fonts::Advance(font, NextChar(text, i));
    return static_cast<int>((units + PANGO_SCALE / 2) / PANGO_SCALE);
}

// Returns the first match, or -1 for a node without a block of its own, such as inline or hidden
// content. Table rows are passed over and so give -1 too.
int LayoutTree::BlockOf(const Node* node) const {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].node == node && !blocks[i].isRow) return static_cast<int>(i);
    return -1;
}

namespace {

// The no-break space is left out on purpose, since whitespace that passes this test is collapsed
// and may end a line.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Half-open code point ranges. Everything from U+20000 upwards counts, which takes in the
// supplementary ideographs.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE50) ||
           (c >= 0xFF00 && c < 0xFFF0) || c >= 0x20000;
}

// Characters a line must not start with (closing punctuation) or end with (opening).
bool NoBreakBefore(char32_t c) {
    static const char32_t kClosing[] = {U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）', U'」', U'』', U'】', U'》',
                                        U'〉', U'…', U'·', U'”', U'’', U'％', U',', U'.', U';', U':', U'?', U'!', U')'};
    for (char32_t k : kClosing)
        if (c == k) return true;
    return false;
}
bool NoBreakAfter(char32_t c) {
    static const char32_t kOpening[] = {U'（', U'「', U'『', U'【', U'《', U'〈', U'“', U'‘', U'('};
    for (char32_t k : kOpening)
        if (c == k) return true;
    return false;
}
// Without a CJK character on either side there is no break here, so Latin words part at spaces
// alone. Two ideographs may be separated, but an ideograph followed by a full-width comma, or an
// opening bracket followed by an ideograph, may not.
bool BreakBetween(char32_t a, char32_t b) {
    if (!(IsCjk(a) || IsCjk(b))) return false;
    return !NoBreakBefore(b) && !NoBreakAfter(a);
}

// Writes one code point as one to four UTF-8 bytes. U+4E2D takes the three-byte branch and gives
// E4 B8 AD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Rounds a non-negative width to the nearest pixel, half upwards. With 1024 units to the pixel,
// 1536 units become 2.
int Units(int64_t u) { return static_cast<int>((u + PANGO_SCALE / 2) / PANGO_SCALE); }

// What inline content takes over from the elements around it. The background starts transparent in
// each block, because the block box carries its own colour.
struct Inherit {
    const ComputedStyle* style;
    int32_t background;
    Node* link;
};

// A piece of the word being built: characters of one text node in one style.
struct Piece {
    Node* node = nullptr;
    Inherit in{};
    int font = -1;
    std::string text;
    std::vector<uint32_t> src;  // one per character (no end entry yet)
    // The source offset just behind the last character. It becomes the closing entry when the
    // piece ends up in a fragment, and it shows whether the next character follows on directly.
    uint32_t srcEnd = 0;
    std::vector<int> adv;       // pango units per character
};

// The running state of one block's content while its lines are built. LayoutBlock makes one per
// block, so a nested block cannot disturb the word or line state of its parent.
struct Flow {
    int block = -1;
    int left = 0, right = 0;
    int y = 0;
    // The bottom margin of the last child block, not yet added to y. It is merged with the next
    // block's top margin or added before the next line.
    int pendingMargin = 0;
    const ComputedStyle* style = nullptr;
    // The block's own font. It sets the least ascent and descent of a line, even when the line
    // holds only smaller text.
    int strutFont = -1;
    bool lineOpen = false;
    // An open line can still be empty. Such a line does not wrap and is dropped at the end of the
    // flow.
    bool lineHasContent = false;
    size_t lineFirst = 0;
    int64_t lineX = 0;  // pango units from the left of the page
    int maxAscent = 0, maxDescent = 0;
    // Width of the collapsible space at the end of the line, left out when the line is aligned.
    int64_t trailingSpace = 0;
    // Starts true, so whitespace at the beginning of a block is dropped.
    bool lastSpace = true;
    char32_t lastChar = 0;
    // Text with no permitted break so far. It can span several elements: in a<b>b</b>c the three
    // letters are three pieces of one word and wrap together.
    std::vector<Piece> word;
};

// Collects the least and greatest useful width of some content: min is its widest unbreakable
// part, max its widest line with no wrapping. Both are in pixels, while the running sums are in
// Pango units.
struct Intrinsic {
    int min = 0, max = 0;
    int64_t line = 0, wordW = 0;
    bool lastSpace = true;
    char32_t lastChar = 0;
    void EndWord() {
        min = std::max(min, Units(wordW));
        wordW = 0;
    }
    // Closes the word first, so that the last word of a line counts towards min. Callers must end
    // with this, or the last line is missing from max.
    void EndLine() {
        EndWord();
        max = std::max(max, Units(line));
        line = 0;
        lastSpace = true;
    }
};

// Holds the state of a single layout run. The document, the picture lookup and the output are kept
// as references and must outlive it.
class Layouter {
public:
    Layouter(Document& doc, const PictureLookup& pictures, LayoutTree& out)
        : doc_(doc), resolver_(doc), pictures_(pictures), out_(out) {}

    void Run(int width) {
        // Held for the whole run, because fonts are measured from almost every step below.
        platform::gfx::TextLock lock;
        out_.width = width;
        Node* html = doc_.DocumentElement();
        // The base style that the html element is computed from. It has to be stored before the
        // first call of StyleOf.
        out_.styles.push_back(StyleResolver::RootStyle());
        const ComputedStyle* root = &out_.styles.back();
        if (!html) {
            out_.height = 0;
            return;
        }
        const ComputedStyle* hs = StyleOf(*html, *root);
        // The body's background paints the whole canvas when the root has none.
        Node* body = doc_.Body();
        if (body) {
            // The cached style is changed in place before any block is laid out. LayoutBlock later
            // gets the same object from the cache, so the body box does not paint the background
            // again over the canvas.
            ComputedStyle* bs = const_cast<ComputedStyle*>(StyleOf(*body, *hs));
            ComputedStyle* hsm = const_cast<ComputedStyle*>(hs);
            if (hsm->background == kTransparent && hsm->backgroundImage.empty()) {
                out_.canvasBackground = bs->background;
                if (!bs->backgroundImage.empty()) out_.canvasPicture = Picture(bs->backgroundImage, nullptr);
                bs->background = kTransparent;
                bs->backgroundImage.clear();
            }
        }
        // Applies when the body supplied no colour, or when the root's own background kept the
        // body's from being used.
        if (out_.canvasBackground == kTransparent && hs->background != kTransparent) out_.canvasBackground = hs->background;
        int bottom = LayoutBlock(*html, hs, -1, 0, 0, width, -1);
        // The bottom returned is that of the border box, so the margin below it is added here.
        out_.height = bottom + hs->margin.bottom;
    }

private:
    // Computes a style once per element and returns the stored one afterwards, so the parent style
    // matters on the first call alone. Pointers to earlier styles are kept while more are
    // appended; the list must therefore leave its elements in place as it grows.
    const ComputedStyle* StyleOf(Node& el, const ComputedStyle& parent) {
        auto it = styleCache_.find(&el);
        if (it != styleCache_.end()) return it->second;
        out_.styles.push_back(resolver_.Compute(el, parent));
        const ComputedStyle* s = &out_.styles.back();
        styleCache_.emplace(&el, s);
        return s;
    }

    // Without a lookup function the result is null and counts as failed. Callers that need only
    // the picture pass null for the flag.
    const gfx::Picture* Picture(const std::string& src, bool* failed) {
        bool f = false;
        const gfx::Picture* p = pictures_ ? pictures_(src, &f) : nullptr;
        if (failed) *failed = f || !pictures_;
        return p;
    }

    // ---- blocks ---------------------------------------------------------------------------------

    // Lays out a block-level element whose border box starts at (x, y) inside a containing width;
    // `forcedWidth` >= 0 fixes the border box width (table cells). Returns the border box bottom.
    int LayoutBlock(Node& el, const ComputedStyle* st, int parent, int x, int y, int containing, int forcedWidth) {
        if (st->display == Display::kTable) return LayoutTable(el, st, parent, x, y, containing);
        // The index is kept because nested layout appends more blocks, after which a reference
        // taken now may no longer be valid.
        int index = static_cast<int>(out_.blocks.size());
        out_.blocks.push_back({});
        {
            BlockBox& b = out_.blocks.back();
            b.node = &el;
            b.style = st;
            b.parent = parent;
            if (!st->backgroundImage.empty()) b.backgroundPicture = Picture(st->backgroundImage, nullptr);
        }
        const Edges& m = st->margin;
        const Edges& bd = st->border;
        const Edges& p = st->padding;
        int horizontal = bd.left + bd.right + p.left + p.right;
        int borderWidth;
        int left = x;
        // A table cell gets its width from the column, so its margins and its own width are not
        // applied here.
        if (forcedWidth >= 0) {
            borderWidth = forcedWidth;
        } else {
            int avail = containing - m.left - m.right;
            if (!st->width.IsAuto()) {
                // The style width covers the content alone. A width of 100 with padding 5 and
                // border 1 on both sides makes a border box of 112.
                borderWidth = st->width.Resolve(containing, avail) + horizontal;
                // Two auto margins share the free space: a box of 112 in 300 leaves 188, so it
                // starts 94 further right. A box wider than its container stays at the left edge
                // instead of moving out of it.
                int free = containing - borderWidth;
                if (st->marginLeftAuto && st->marginRightAuto) left = x + std::max(0, free / 2);
                else if (st->marginLeftAuto) left = x + std::max(0, free - m.right);
                else left = x + m.left;
            } else {
                // An auto width fills the container but does not shrink below the borders and
                // padding.
                borderWidth = std::max(horizontal, avail);
                left = x + m.left;
            }
        }
        // The bottoms are placeholders until the content height is known.
        RECT border{left, y, left + borderWidth, y};
        RECT content{left + bd.left + p.left, y + bd.top + p.top, left + borderWidth - bd.right - p.right, 0};
        // Keeps the content width from going negative when padding and borders exceed the box.
        if (content.right < content.left) content.right = content.left;

        if (st->display == Display::kListItem && st->listStyle != ListStyle::kNone) {
            BlockBox& b = out_.blocks[static_cast<size_t>(index)];
            b.marker = MarkerText(el, *st);
            b.markerFont = fonts::FontFor(*st);
            // The marker has to stand on the baseline of the item's first line, which may belong
            // to a block nested inside it. The item waits here until FinishLine supplies that
            // baseline.
            markerBlocks_.push_back(index);
        }

        Flow f;
        f.block = index;
        f.left = content.left;
        f.right = content.right;
        f.y = content.top;
        f.style = st;
        f.strutFont = fonts::FontFor(*st);
        if (el.Is("hr")) {
            // A rule: only its border and height.
        } else if (el.Is("img") || el.Is("input") || el.Is("select") || el.Is("textarea") || el.Is("button")) {
            // Replaced content shown as a block: laid out as one inline item.
            AddElementInline(f, el, st, {st, kTransparent, nullptr});
        } else {
            FlowChildren(el, {st, kTransparent, LinkOf(el, nullptr)}, f);
        }
        // Must come before the height is read, since the last word, line and margin are still
        // pending until then.
        FinishFlow(f);
        int contentHeight = f.y - content.top;
        if (contentHeight == 0 && HoldsEmptyLine(el)) {
            // An empty paragraph keeps one line, so that a caret (design mode) has a place in it.
            contentHeight = fonts::Metrics(f.strutFont).Height();
        }
        // A set height works as a minimum, so taller content makes the box grow. Percentages
        // resolve against 0 here.
        if (!st->height.IsAuto()) contentHeight = std::max(contentHeight, st->height.Resolve(0, contentHeight));
        content.bottom = content.top + contentHeight;
        border.bottom = content.bottom + p.bottom + bd.bottom;
        BlockBox& b = out_.blocks[static_cast<size_t>(index)];
        b.border = border;
        b.content = content;
        // No line was finished inside the item, so the marker stands where the first line would
        // have been.
        if (!b.marker.empty() && b.markerBaseline < 0) b.markerBaseline = content.top + fonts::Metrics(b.markerFont).ascent;
        // Items nest like a stack. Those inside have already removed themselves, so this one is on
        // top if it was added at all.
        if (!markerBlocks_.empty() && markerBlocks_.back() == index) markerBlocks_.pop_back();
        return border.bottom;
    }

    // Goes by tag and not by display. An empty span shown as a block, for example, stays without
    // height.
    static bool HoldsEmptyLine(const Node& el) {
        static const char* kTags[] = {"body", "p", "div", "li", "h1", "h2", "h3", "h4", "h5", "h6",
                                      "pre", "blockquote", "td", "th", "dd", "dt", "address", "center"};
        for (const char* t : kTags)
            if (el.Tag() == t) return true;
        return false;
    }

    std::string MarkerText(Node& li, const ComputedStyle& st) {
        switch (st.listStyle) {
            case ListStyle::kDisc: return "\xE2\x80\xA2";    // bullet
            case ListStyle::kCircle: return "\xE2\x97\xA6";  // white bullet
            case ListStyle::kSquare: return "\xE2\x96\xAA";  // small black square
            default: break;
        }
        // Numbers from the page, cut so that counting on from them cannot overflow.
        auto number = [](const std::string& v) { return std::clamp(std::atoi(v.c_str()), -1000000000, 1000000000); };
        // Counts the number this item would have. The list start replaces 1, each li before it
        // adds one, and its own value attribute overrides the result.
        int n = 1;
        Node* list = li.Parent();
        if (list && list->Is("ol")) {
            if (const std::string* start = list->Attr("start")) n = number(*start);
        }
        if (list) {
            for (const auto& c : list->Children()) {
                if (c.get() == &li) break;
                if (c->Is("li")) ++n;
                // A value on an earlier item restarts the count: after an item with value 5 the
                // next one is 6.
                if (const std::string* v = c->Attr("value"); v && c->Is("li")) n = number(*v) + 1;
            }
        }
        if (const std::string* v = li.Attr("value")) n = number(*v);
        if (st.listStyle == ListStyle::kLowerAlpha || st.listStyle == ListStyle::kUpperAlpha) {
            std::string s;
            // Letters count from 1 with no zero digit, hence the subtraction: 26 gives z, and 27
            // gives a twice, as aa. Numbers below 1 are shown as a.
            for (int k = std::max(1, n); k > 0; k = (k - 1) / 26)
                s.insert(s.begin(), static_cast<char>((st.listStyle == ListStyle::kLowerAlpha ? 'a' : 'A') + (k - 1) % 26));
            return s + ".";
        }
        return std::to_string(n) + ".";
    }

    // An a element without href leaves the link around it in force.
    static Node* LinkOf(Node& el, Node* current) {
        return el.Is("a") && el.Attr("href") ? &el : current;
    }

    // Places a block-level child in a flow.
    void PlaceBlockChild(Flow& f, Node& el, const ComputedStyle* st) {
        // Text before the block has to be on a finished line first, so that it stands above the
        // block and its fragments form one run in the list.
        CommitWord(f);
        FinishLine(f, false);
        // Adjoining margins collapse to the larger one: 16 below one block and 10 above the next
        // leave a gap of 16, not 26. LayoutBlock expects the top of the border box, so the margin
        // is added before the call.
        int top = f.y + std::max(f.pendingMargin, st->margin.top);
        int bottom = LayoutBlock(el, st, f.block, f.left, top, f.right - f.left, -1);
        f.y = bottom;
        f.pendingMargin = st->margin.bottom;
        // Whitespace after a block would begin a new line, so it is treated as already collapsed.
        f.lastSpace = true;
        f.lastChar = 0;
    }

    // Walks the children in document order. Text and inline items go into the current word or
    // line, a block interrupts the lines, and a plain inline element is entered recursively within
    // the same flow.
    void FlowChildren(Node& parent, Inherit in, Flow& f) {
        for (const auto& child : parent.Children()) {
            Node& c = *child;
            if (c.IsText()) {
                AddText(f, c, in);
                continue;
            }
            if (!c.IsElement()) continue;
            const ComputedStyle* st = StyleOf(c, *in.style);
            switch (st->display) {
                case Display::kNone: break;
                case Display::kBlock:
                case Display::kListItem:
                case Display::kTable:
                case Display::kTableRow:
                // Rows and cells that turn up outside a table are laid out as ordinary blocks.
                case Display::kTableCell: PlaceBlockChild(f, c, st); break;
                case Display::kInlineBlock:
                case Display::kInline:
                    // Line breaks and pictures are single items even when their display is inline,
                    // so the walk does not go into them.
                    if (c.Is("br") || c.Is("img") || st->display == Display::kInlineBlock) {
                        AddElementInline(f, c, st, in);
                    } else {
                        // A transparent inline element lets the background of the inline element
                        // around it show through.
                        Inherit inner{st, st->background != kTransparent ? st->background : in.background,
                                      LinkOf(c, in.link)};
                        FlowChildren(c, inner, f);
                    }
                    break;
            }
        }
    }

    // ---- lines ----------------------------------------------------------------------------------

    void BeginLine(Flow& f) {
        // Calling this again on an open line changes nothing, so any step that places content may
        // call it first.
        if (f.lineOpen) return;
        f.lineOpen = true;
        f.lineHasContent = false;
        f.lineFirst = out_.fragments.size();
        // Positions on the line are kept in Pango units, so rounding errors do not add up from
        // word to word.
        f.lineX = static_cast<int64_t>(f.left) * PANGO_SCALE;
        const FontMetrics& m = fonts::Metrics(f.strutFont);
        f.maxAscent = m.ascent;
        f.maxDescent = m.descent;
        f.trailingSpace = 0;
    }

    // Fixes the final position of the fragments on the current line and records the line. When
    // forced it also produces an empty line, which a br or a newline in preformatted text needs;
    // otherwise a call without an open line does nothing.
    void FinishLine(Flow& f, bool forced) {
        if (!f.lineOpen) {
            if (!forced) return;
            BeginLine(f);
        }
        // The margin left by a block above is used up by the first line after it.
        int top = f.y + f.pendingMargin;
        f.pendingMargin = 0;
        int height = f.maxAscent + f.maxDescent;
        int lineIndex = static_cast<int>(out_.lines.size());
        // The space at the end does not count, or centred and right-aligned text would sit too far
        // left. With 300 available and 200 used, a centred line moves by 50.
        int used = Units(f.lineX - f.trailingSpace) - f.left;
        int free = (f.right - f.left) - used;
        int shift = 0;
        if (free > 0 && f.style->textAlign == TextAlign::kCenter) shift = free / 2;
        if (free > 0 && f.style->textAlign == TextAlign::kRight) shift = free;
        for (size_t i = f.lineFirst; i < out_.fragments.size(); ++i) {
            Fragment& fr = out_.fragments[i];
            fr.line = lineIndex;
            // The ascent of the line is final only now. A fragment with baseline 12 on a line with
            // ascent 20 starts 8 below the top, so the baselines meet.
            fr.y = top + f.maxAscent - fr.baseline;
            fr.x += shift;
        }
        LineBox line;
        line.top = top;
        line.height = height;
        line.baseline = f.maxAscent;
        line.left = f.left;
        line.right = f.right;
        line.first = f.lineFirst;
        // A line refers to its fragments as a range, which works because fragments are only
        // appended while the line is open.
        line.count = out_.fragments.size() - f.lineFirst;
        line.block = f.block;
        out_.lines.push_back(line);
        // All waiting items take this baseline, so an outer item whose first content is an inner
        // list has its marker on the same line.
        for (int mb : markerBlocks_) {
            BlockBox& b = out_.blocks[static_cast<size_t>(mb)];
            if (b.markerBaseline < 0) b.markerBaseline = top + f.maxAscent;
        }
        f.y = top + height;
        f.lineOpen = false;
        f.lineHasContent = false;
    }

    // Places what is still pending at the end of a block. An open line without content is dropped,
    // and the margin of the last child block counts inside this block's height.
    void FinishFlow(Flow& f) {
        CommitWord(f);
        if (f.lineOpen && f.lineHasContent) FinishLine(f, false);
        f.lineOpen = false;
        f.y += f.pendingMargin;
        f.pendingMargin = 0;
    }

    // Preformatted text ends its lines at newlines alone, so it is treated like nowrap.
    static bool CanWrap(const ComputedStyle* st) { return !st->pre && !st->nowrap; }

    // Puts one piece's characters [from, to) on the current line, merging with the fragment
    // before it when it continues the same text.
    void PlacePiece(Flow& f, const Piece& p, size_t from, size_t to) {
        if (from >= to) return;
        BeginLine(f);
        // Fragments before lineFirst belong to an earlier line and must not be extended.
        Fragment* last = out_.fragments.size() > f.lineFirst ? &out_.fragments.back() : nullptr;
        // The source offsets must join up as well. In "a  b" the second space is skipped: the
        // first fragment ends at offset 2 and b starts at 3, so b gets a fragment of its own and
        // offsets still map to the right characters.
        bool merge = last && last->kind == Fragment::Kind::kText && last->node == p.node && last->style == p.in.style &&
                     last->background == p.in.background && last->link == p.in.link && last->SrcEnd() == p.src[from];
        if (!merge) {
            Fragment fr;
            fr.kind = Fragment::Kind::kText;
            fr.node = p.node;
            fr.x = Units(f.lineX);
            fr.font = p.font;
            fr.style = p.in.style;
            fr.background = p.in.background;
            fr.link = p.in.link;
            const FontMetrics& m = fonts::Metrics(p.font);
            fr.baseline = m.ascent;
            fr.height = m.Height();
            out_.fragments.push_back(std::move(fr));
            // Keeps the list of unrounded widths in step with the fragment list. Other places that
            // append a fragment resize it too.
            fragUnits_.resize(out_.fragments.size());
            fragUnits_.back() = 0;
            last = &out_.fragments.back();
        } else {
            // The closing offset equals the offset of the first character added below, so it is
            // removed to avoid having it twice.
            last->src.pop_back();
        }
        // Byte ranges of the characters in the piece's text.
        size_t byte = 0;
        // The limits count characters, while the text is UTF-8, so the byte position has to be
        // found by stepping through it.
        for (size_t k = 0; k < from; ++k) NextChar(p.text, byte);
        size_t startByte = byte;
        int64_t units = 0;
        for (size_t k = from; k < to; ++k) {
            NextChar(p.text, byte);
            last->src.push_back(p.src[k]);
            units += p.adv[k];
        }
        last->text.append(p.text, startByte, byte - startByte);
        // One closing entry follows the character offsets. If the piece was split, it is the
        // offset of the first character left for the next line.
        last->src.push_back(to < p.src.size() ? p.src[to] : p.srcEnd);
        // The exact sum is kept across merges and rounded afresh, so a fragment joined from many
        // words has the width of its whole text.
        int64_t& fu = fragUnits_[out_.fragments.size() - 1];
        fu += units;
        last->width = Units(fu);
        f.lineX += units;
        f.lineHasContent = true;
        const FontMetrics& m = fonts::Metrics(p.font);
        f.maxAscent = std::max(f.maxAscent, m.ascent);
        f.maxDescent = std::max(f.maxDescent, m.descent);
        // A space in preformatted text is real content and counts in the alignment.
        bool endsInSpace = !p.text.empty() && p.text[byte - 1] == ' ' && !p.in.style->pre;
        f.trailingSpace = endsInSpace ? p.adv[to - 1] : 0;
    }

    // Moves the collected word onto lines. It goes on the current line if it fits, otherwise on a
    // new one, and if it is wider than a full line it is split between characters.
    void CommitWord(Flow& f) {
        if (f.word.empty()) return;
        std::vector<Piece> word;
        // The word is taken out of the flow first, so the flow is ready to collect the next one.
        word.swap(f.word);
        int64_t total = 0, trailing = 0;
        for (const Piece& p : word)
            for (int a : p.adv) total += a;
        const Piece& lastPiece = word.back();
        if (!lastPiece.text.empty() && lastPiece.text.back() == ' ' && !lastPiece.in.style->pre)
            trailing = lastPiece.adv.back();
        bool wrap = CanWrap(word.front().in.style);
        int64_t right = static_cast<int64_t>(f.right) * PANGO_SCALE;
        int64_t width = static_cast<int64_t>(f.right - f.left) * PANGO_SCALE;
        BeginLine(f);
        // The space after the word may hang over the edge. With 280 used of 300, a word of 20 and
        // its space of 4 still fits.
        if (wrap && f.lineHasContent && f.lineX + total - trailing > right) {
            FinishLine(f, false);
            BeginLine(f);
        }
        if (wrap && total - trailing > width) {
            // Longer than a whole line: broken between characters.
            for (size_t w = 0; w < word.size(); ++w) {
                const Piece& p = word[w];
                size_t from = 0;
                int64_t x = f.lineX;
                bool content = f.lineHasContent;
                for (size_t k = 0; k < p.adv.size(); ++k) {
                    // The last space of the word must not start a line of its own.
                    bool trailingSpace = trailing > 0 && w + 1 == word.size() && k + 1 == p.adv.size();
                    // A character goes on an empty line even when it is wider than the line.
                    // Without the content test the loop would keep finishing empty lines in front
                    // of it.
                    if (content && x + p.adv[k] > right && !trailingSpace) {
                        PlacePiece(f, p, from, k);
                        FinishLine(f, false);
                        BeginLine(f);
                        from = k;
                        x = f.lineX;
                    }
                    x += p.adv[k];
                    content = true;
                }
                // What is left of the piece stays on the open line, and the next piece continues
                // from there.
                PlacePiece(f, p, from, p.adv.size());
            }
            return;
        }
        for (const Piece& p : word) PlacePiece(f, p, 0, p.adv.size());
    }

    void AddChar(Flow& f, Node& node, Inherit in, int font, char32_t c, uint32_t srcOffset, uint32_t srcNext) {
        // A new piece starts when the node, style, background or link changes, or when the source
        // offsets do not join up. The font follows from the style and needs no test of its own.
        if (f.word.empty() || f.word.back().node != &node || f.word.back().in.style != in.style ||
            f.word.back().in.background != in.background || f.word.back().in.link != in.link ||
            f.word.back().srcEnd != srcOffset) {
            Piece p;
            p.node = &node;
            p.in = in;
            p.font = font;
            f.word.push_back(std::move(p));
        }
        Piece& p = f.word.back();
        AppendUtf8(p.text, c);
        p.src.push_back(srcOffset);
        p.srcEnd = srcNext;
        p.adv.push_back(fonts::Advance(font, c));
    }

    // Feeds a text node into the flow character by character, with each character's source range.
    // Preformatted text keeps its characters and breaks at newlines; other text has its whitespace
    // collapsed and commits a word wherever a line may break.
    void AddText(Flow& f, Node& node, Inherit in) {
        const std::string& s = node.Data();
        if (s.empty()) return;
        const ComputedStyle* st = in.style;
        int font = fonts::FontFor(*st);
        bool pre = st->pre;
        bool wrap = CanWrap(st);
        for (size_t i = 0; i < s.size();) {
            uint32_t at = static_cast<uint32_t>(i);
            char32_t c = NextChar(s, i);
            uint32_t next = static_cast<uint32_t>(i);
            if (pre) {
                if (c == '\r') continue;
                if (c == '\n') {
                    // The text before the newline must be placed first. The forced finish then
                    // gives an empty line its height too.
                    CommitWord(f);
                    BeginLine(f);
                    FinishLine(f, true);
                    continue;
                }
                if (c == '\t') {
                    // A tab becomes four spaces that share its source range. Since their offsets
                    // do not join up, each one starts a piece of its own.
                    for (int k = 0; k < 4; ++k) AddChar(f, node, in, font, ' ', at, next);
                    continue;
                }
                AddChar(f, node, in, font, c, at, next);
                continue;
            }
            if (IsSpace(c)) {
                // The flag lives in the flow and not in this call, so whitespace also collapses
                // across element boundaries.
                if (f.lastSpace) continue;
                // The space is added to the word before it and travels with it, so a wrapped line
                // begins with the next word.
                AddChar(f, node, in, font, ' ', at, next);
                f.lastSpace = true;
                f.lastChar = ' ';
                // In nowrap text the word simply goes on growing past the space, which keeps the
                // run on one line.
                if (wrap) CommitWord(f);
                continue;
            }
            if (c == 0xA0) c = ' ';  // no-break space: drawn as a space, never a break
            // Tested before the character is added, so the break falls between it and the one
            // before.
            if (wrap && !f.word.empty() && BreakBetween(f.lastChar, c)) CommitWord(f);
            AddChar(f, node, in, font, c, at, next);
            f.lastSpace = false;
            f.lastChar = c;
        }
    }

    // <br>, <img> and form controls.
    void AddElementInline(Flow& f, Node& el, const ComputedStyle* st, Inherit in) {
        if (el.Is("br")) {
            // Pending text belongs before the break, on the line that is about to end.
            CommitWord(f);
            BeginLine(f);
            Fragment fr;
            fr.kind = Fragment::Kind::kBreak;
            fr.node = &el;
            fr.x = Units(f.lineX);
            // A br is as high as the text around it, so its font comes from the surrounding style
            // and not from its own.
            fr.font = fonts::FontFor(*in.style);
            fr.style = in.style;
            const FontMetrics& m = fonts::Metrics(fr.font);
            fr.baseline = m.ascent;
            fr.height = m.Height();
            f.maxAscent = std::max(f.maxAscent, m.ascent);
            f.maxDescent = std::max(f.maxDescent, m.descent);
            out_.fragments.push_back(std::move(fr));
            fragUnits_.resize(out_.fragments.size());
            FinishLine(f, true);
            // Whitespace right after a br would start the next line, so it is dropped.
            f.lastSpace = true;
            f.lastChar = 0;
            return;
        }
        CommitWord(f);
        Fragment fr;
        fr.node = &el;
        fr.style = st;
        fr.link = in.link;
        fr.background = st->background;
        int avail = f.right - f.left;
        if (el.Is("img")) {
            fr.kind = Fragment::Kind::kImage;
            fr.imageUrl = el.AttrOr("src");
            bool failed = false;
            // An empty address is not passed to the lookup and is laid out as a placeholder.
            fr.picture = fr.imageUrl.empty() ? nullptr : Picture(fr.imageUrl, &failed);
            SIZE sz = ImageSize(*st, fr.picture, avail);
            // The left border width stands for all four sides of a picture.
            fr.borderWidth = st->border.left;
            fr.width = sz.cx + 2 * fr.borderWidth;
            fr.height = sz.cy + 2 * fr.borderWidth;
            // A picture rests on the text baseline with its bottom edge, so its whole height is
            // ascent.
            fr.baseline = fr.height;
        } else {
            // A hidden input takes no room, so it leaves before a line is opened for it.
            if (el.Is("input") && platform::LowerAscii(el.AttrOr("type")) == "hidden") return;
            fr.kind = Fragment::Kind::kBox;
            fr.font = fonts::FontFor(*st);
            fr.text = ControlLabel(el);
            const FontMetrics& m = fonts::Metrics(fr.font);
            int textW = fonts::TextWidth(fr.font, fr.text);
            int h = m.Height();
            std::string type = platform::LowerAscii(el.AttrOr("type"));
            if (el.Is("input") && (type == "checkbox" || type == "radio")) {
                fr.text.clear();
                // Padding is subtracted here and added back below, so the mark measures 13 pixels
                // plus its border whatever the padding is.
                textW = 13 - st->padding.left - st->padding.right;
                h = 13 - st->padding.top - st->padding.bottom;
            } else if (el.Is("input") && type != "button" && type != "submit" && type != "reset") {
                int size = std::atoi(el.AttrOr("size", "20").c_str());
                // Seven pixels per character of the size attribute, so the usual 20 gives 140. A
                // longer value widens the field, and text that is not a number reads as 0 and is
                // raised to 1.
                textW = std::max(textW, std::clamp(size, 1, 200) * 7);
            } else if (el.Is("textarea")) {
                textW = std::clamp(std::atoi(el.AttrOr("cols", "20").c_str()), 1, 200) * 8;
                h = std::clamp(std::atoi(el.AttrOr("rows", "2").c_str()), 1, 100) * m.Height();
            }
            int w = textW + st->padding.left + st->padding.right + st->border.left + st->border.right;
            int hh = h + st->padding.top + st->padding.bottom + st->border.top + st->border.bottom;
            // For a control the style width sets the whole box, borders and padding included,
            // unlike the content width of a block.
            if (!st->width.IsAuto()) w = std::max(1, st->width.Resolve(avail, w));
            if (!st->height.IsAuto()) hh = std::max(1, st->height.Resolve(0, hh));
            fr.width = std::min(w, 32767);
            fr.height = std::min(hh, 32767);
            fr.borderWidth = st->border.left;
            // Aligns the label of the control with the text beside it. In a very low box the
            // baseline stops at the bottom edge.
            fr.baseline = std::min(fr.height, st->border.top + st->padding.top + m.ascent);
        }
        BeginLine(f);
        int64_t w = static_cast<int64_t>(fr.width + st->margin.left + st->margin.right) * PANGO_SCALE;
        // The item wraps as a unit, and only if something already stands on the line; an item
        // wider than the line is not pushed down again and again.
        if (CanWrap(in.style) && f.lineHasContent && f.lineX + w > static_cast<int64_t>(f.right) * PANGO_SCALE) {
            FinishLine(f, false);
            BeginLine(f);
        }
        fr.x = Units(f.lineX) + st->margin.left;
        // The top margin counts as ascent while the line is sized. An item 20 high resting on the
        // baseline, with margins 3 and 5, gives ascent 23 and descent 5. The margin is taken out
        // again once the fragment is stored.
        fr.baseline += st->margin.top;
        f.maxAscent = std::max(f.maxAscent, fr.baseline);
        f.maxDescent = std::max(f.maxDescent, fr.height - fr.baseline + st->margin.top + st->margin.bottom);
        f.lineX += w;
        f.lineHasContent = true;
        f.trailingSpace = 0;
        f.lastSpace = false;
        f.lastChar = 0xFFFC;  // an object: breaks are allowed around it
        out_.fragments.push_back(std::move(fr));
        fragUnits_.resize(out_.fragments.size());
        // Margins above move the box down within its line.
        out_.fragments.back().baseline -= st->margin.top;
    }

    std::string ControlLabel(Node& el) {
        std::string type = platform::LowerAscii(el.AttrOr("type"));
        if (el.Is("input")) {
            std::string v = el.AttrOr("value");
            if (type == "password") {
                std::string dots;
                // One star per character, not per byte, so the length shown is right for non-ASCII
                // values.
                for (size_t i = 0; i < v.size();) {
                    NextChar(v, i);
                    dots += "*";
                }
                return dots;
            }
            return v;
        }
        if (el.Is("select")) {
            Node* chosen = nullptr;
            for (Node* o : ElementsByTag(el, "option")) {
                // The first option is the fallback, and the first one marked as selected replaces
                // it and ends the search.
                if (!chosen || o->Attr("selected")) chosen = o;
                if (o->Attr("selected")) break;
            }
            return chosen ? InnerText(*chosen) + " \xE2\x96\xBE" : std::string(" \xE2\x96\xBE");
        }
        std::string text = InnerText(el);
        // A text area or button shows its first line as the label.
        size_t nl = text.find_first_of("\r\n");
        return nl == std::string::npos ? text : text.substr(0, nl);
    }

    SIZE ImageSize(const ComputedStyle& st, const gfx::Picture* pic, int avail) {
        constexpr int kPlaceholder = 24;
        // A value of -1 means that the style leaves this side open. A percentage height has
        // nothing to refer to here and resolves against 0.
        int w = st.width.IsAuto() ? -1 : std::max(0, st.width.Resolve(avail, 0));
        int h = st.height.IsAuto() ? -1 : std::max(0, st.height.Resolve(0, 0));
        int pw = pic ? pic->Width() : 0, ph = pic ? pic->Height() : 0;
        if (w < 0 && h < 0) {
            w = pic ? pw : kPlaceholder;
            h = pic ? ph : kPlaceholder;
        } else if (w < 0) {
            // With one side given, the other follows the picture's proportions: 200 by 100 shown
            // 50 wide becomes 25 high. Without a picture the box is square. The 64-bit product
            // avoids an overflow with large values.
            w = (pic && ph > 0) ? static_cast<int>(static_cast<int64_t>(pw) * h / ph) : h;
        } else if (h < 0) {
            h = (pic && pw > 0) ? static_cast<int>(static_cast<int64_t>(ph) * w / pw) : w;
        }
        return SIZE{std::min(w, 32767), std::min(h, 32767)};
    }

    // ---- tables ---------------------------------------------------------------------------------

    struct Cell {
        Node* node;
        const ComputedStyle* style;
        // The first grid column the cell covers and the number of columns it spans.
        int col = 0, span = 1;
        int min = 0, max = 0, fixed = -1;
    };
    struct Row {
        Node* node;
        const ComputedStyle* style;
        std::vector<Cell> cells;
    };

    // Gathers the rows in document order and goes into table sections on the way, so a section's
    // style is inherited by its rows. Hidden sections, rows and cells are left out and take up no
    // column; captions are collected apart.
    void CollectRows(Node& container, const ComputedStyle* st, std::vector<Row>& rows, std::vector<Node*>& captions) {
        for (const auto& child : container.Children()) {
            Node& c = *child;
            if (!c.IsElement()) continue;
            if (c.Is("tbody") || c.Is("thead") || c.Is("tfoot")) {
                const ComputedStyle* ss = StyleOf(c, *st);
                if (ss->display != Display::kNone) CollectRows(c, ss, rows, captions);
            } else if (c.Is("tr")) {
                const ComputedStyle* rs = StyleOf(c, *st);
                if (rs->display == Display::kNone) continue;
                Row row{&c, rs, {}};
                for (const auto& cc : c.Children()) {
                    if (!cc->Is("td") && !cc->Is("th")) continue;
                    const ComputedStyle* cs = StyleOf(*cc, *rs);
                    if (cs->display == Display::kNone) continue;
                    Cell cell{cc.get(), cs};
                    // Missing, zero or unreadable spans count as 1, and the upper limit keeps one
                    // attribute from creating a huge number of columns.
                    cell.span = std::clamp(std::atoi(cc->AttrOr("colspan", "1").c_str()), 1, 1000);
                    row.cells.push_back(cell);
                }
                rows.push_back(std::move(row));
            } else if (c.Is("caption")) {
                captions.push_back(&c);
            }
        }
    }

    // Collects the rows, derives the least and greatest width of each column, shares out the table
    // width, and then lays out captions and rows from top to bottom. Returns the bottom of the
    // table's border box.
    int LayoutTable(Node& table, const ComputedStyle* st, int parent, int x, int y, int containing) {
        std::vector<Row> rows;
        std::vector<Node*> captions;
        CollectRows(table, st, rows, captions);
        int index = static_cast<int>(out_.blocks.size());
        out_.blocks.push_back({});
        out_.blocks.back().node = &table;
        out_.blocks.back().style = st;
        out_.blocks.back().parent = parent;
        if (!st->backgroundImage.empty()) out_.blocks.back().backgroundPicture = Picture(st->backgroundImage, nullptr);

        int cols = 0;
        for (Row& r : rows) {
            int c = 0;
            for (Cell& cell : r.cells) {
                // A cell starts where the one before it ended, and the widest row, counted in
                // spans, sets the number of columns.
                cell.col = c;
                c += cell.span;
            }
            cols = std::max(cols, c);
        }
        int spacing = st->cellSpacing;
        // The spacing stands between the columns and at both outer edges, so three columns need
        // four gaps.
        int extras = spacing * (cols + 1) + st->border.left + st->border.right + st->padding.left + st->padding.right;
        int avail = containing - st->margin.left - st->margin.right;
        int specified = st->width.IsAuto() ? -1 : st->width.Resolve(containing, avail);
        int base = (specified >= 0 ? specified : avail) - extras;

        std::vector<int> colMin(static_cast<size_t>(cols), 0), colMax(static_cast<size_t>(cols), 0);
        // Cells of one column set the column widths first. Spanning cells come in the second pass,
        // because they add only what those columns still lack.
        for (int pass = 0; pass < 2; ++pass) {
            for (Row& r : rows) {
                for (Cell& cell : r.cells) {
                    if ((pass == 0) != (cell.span == 1)) continue;
                    if (pass == 0) {
                        Intrinsic iw;
                        MeasureChildren(*cell.node, cell.style, iw);
                        iw.EndLine();
                        const ComputedStyle& cs = *cell.style;
                        int h = cs.padding.left + cs.padding.right + cs.border.left + cs.border.right;
                        cell.min = iw.min + h;
                        cell.max = std::max(iw.max, iw.min) + h;
                        if (!cs.width.IsAuto()) {
                            int fixed = cs.width.Resolve(std::max(0, base), -1);
                            if (fixed >= 0) {
                                // A pixel width means the content, so padding and borders are
                                // added; a percentage already means the whole cell.
                                cell.fixed = fixed + (cs.width.unit == Length::Unit::kPx ? h : 0);
                                cell.max = std::max(cell.min, cell.fixed);
                                cell.min = std::max(cell.min, cs.nowrap ? cell.max : cell.min);
                            }
                        }
                        // Text that may not wrap needs its full width, so the column must not
                        // shrink below it.
                        if (cs.nowrap) cell.min = cell.max;
                    }
                    size_t c0 = static_cast<size_t>(cell.col);
                    size_t c1 = std::min(static_cast<size_t>(cols), c0 + static_cast<size_t>(cell.span));
                    if (cell.span == 1) {
                        colMin[c0] = std::max(colMin[c0], cell.min);
                        colMax[c0] = std::max(colMax[c0], cell.fixed >= 0 ? std::max(cell.fixed, cell.min) : cell.max);
                    } else {
                        if (pass == 1) {
                            Intrinsic iw;
                            MeasureChildren(*cell.node, cell.style, iw);
                            iw.EndLine();
                            cell.min = iw.min;
                            cell.max = std::max(iw.max, iw.min);
                        }
                        int haveMin = 0, haveMax = 0;
                        for (size_t k = c0; k < c1; ++k) {
                            haveMin += colMin[k];
                            haveMax += colMax[k];
                        }
                        int n = static_cast<int>(c1 - c0);
                        // The gaps between the spanned columns already belong to the cell, so the
                        // columns have to supply that much less.
                        int inner = spacing * (n - 1);
                        // The shortage is spread evenly and rounded up: 10 missing over three
                        // columns adds 4 to each, so the cell is sure to fit.
                        if (cell.min - inner > haveMin)
                            for (size_t k = c0; k < c1; ++k) colMin[k] += (cell.min - inner - haveMin + n - 1) / n;
                        if (cell.max - inner > haveMax)
                            for (size_t k = c0; k < c1; ++k) colMax[k] += (cell.max - inner - haveMax + n - 1) / n;
                    }
                }
            }
        }
        // Spanning cells can raise a minimum above its maximum, and the sharing below relies on
        // max being at least min.
        for (int k = 0; k < cols; ++k) colMax[static_cast<size_t>(k)] = std::max(colMax[static_cast<size_t>(k)], colMin[static_cast<size_t>(k)]);
        int64_t sumMin = 0, sumMax = 0;
        for (int k = 0; k < cols; ++k) {
            sumMin += colMin[static_cast<size_t>(k)];
            sumMax += colMax[static_cast<size_t>(k)];
        }
        // A set width is used unless the columns need more. Otherwise the table is as wide as its
        // content, limited by the room: with columns adding up to at least 100 and at most 300,
        // room for 500 gives 300, room for 200 gives 200 and room for 50 gives 100.
        int target = specified >= 0 ? std::max<int>(base, static_cast<int>(sumMin))
                                     : static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(base, sumMax), sumMin, INT32_MAX / 2));
        std::vector<int> widths(static_cast<size_t>(cols), 0);
        if (sumMax <= target) {
            // There is room to spare, shared in proportion to the greatest widths: 100 and 200
            // with a target of 400 become 133 and 267.
            int64_t extra = target - sumMax;
            int64_t given = 0;
            for (int k = 0; k < cols; ++k) {
                size_t ks = static_cast<size_t>(k);
                int64_t add = sumMax > 0 ? extra * colMax[ks] / sumMax : extra / std::max(1, cols);
                // The last column takes the rounding remainder, so the widths add up exactly to
                // the target.
                if (k == cols - 1) add = extra - given;
                given += add;
                widths[ks] = colMax[ks] + static_cast<int>(add);
            }
        } else {
            // Each column gets its minimum plus a share of the room according to how far it can
            // stretch. With minimums 50 and 50, maximums 100 and 250 and a target of 200, the
            // widths are 70 and 130.
            int64_t room = target - sumMin, span = sumMax - sumMin;
            for (int k = 0; k < cols; ++k) {
                size_t ks = static_cast<size_t>(k);
                widths[ks] = colMin[ks] + static_cast<int>(span > 0 ? (colMax[ks] - colMin[ks]) * room / span : 0);
            }
        }
        int tableWidth = extras;
        for (int w : widths) tableWidth += w;

        int left = x + st->margin.left;
        // Centred between auto margins, but a table wider than its container stays at the left
        // edge.
        if (st->marginLeftAuto && st->marginRightAuto) left = x + std::max(0, (containing - tableWidth) / 2);
        int cursor = y;
        // Captions go above the grid, as wide as the table.
        for (Node* cap : captions) {
            const ComputedStyle* cs = StyleOf(*cap, *st);
            if (cs->display == Display::kNone) continue;
            cursor = LayoutBlock(*cap, cs, index, left, cursor, tableWidth, tableWidth);
        }
        // The table's own box begins below the captions, and a set height is measured from here.
        int gridTop = cursor;
        cursor += st->border.top + st->padding.top + spacing;
        // Holds one entry more than there are columns, so the end of the last column can be read
        // like the start of another.
        std::vector<int> colX(static_cast<size_t>(cols) + 1, 0);
        colX[0] = left + st->border.left + st->padding.left + spacing;
        for (int k = 0; k < cols; ++k) colX[static_cast<size_t>(k) + 1] = colX[static_cast<size_t>(k)] + widths[static_cast<size_t>(k)] + spacing;
        for (Row& r : rows) {
            int rowTop = cursor;
            int rowIndex = static_cast<int>(out_.blocks.size());
            out_.blocks.push_back({});
            out_.blocks.back().node = r.node;
            out_.blocks.back().style = r.style;
            out_.blocks.back().parent = index;
            out_.blocks.back().isRow = true;
            // A set row height is a minimum; taller cells raise it.
            int rowHeight = r.style->height.IsAuto() ? 0 : r.style->height.Resolve(0, 0);
            struct Placed {
                int block;
                size_t blocks, lines, frags;
                int bottom;
                const ComputedStyle* style;
            };
            std::vector<Placed> placed;
            for (Cell& cell : r.cells) {
                size_t c0 = static_cast<size_t>(cell.col);
                size_t c1 = std::min(static_cast<size_t>(cols), c0 + static_cast<size_t>(cell.span));
                // Works for spans as well. With spacing 2 and columns of 50 and 60 starting at 2,
                // the entries are 2, 54 and 116, and a cell over both is 112 wide, inner gap
                // included.
                int w = colX[c1] - colX[c0] - spacing;
                Placed p{static_cast<int>(out_.blocks.size()), out_.blocks.size(), out_.lines.size(), out_.fragments.size(), 0,
                         cell.style};
                p.bottom = LayoutBlock(*cell.node, cell.style, rowIndex, colX[c0], rowTop, w, w);
                rowHeight = std::max(rowHeight, p.bottom - rowTop);
                placed.push_back(p);
            }
            for (const Placed& p : placed) {
                int contentHeight = p.bottom - rowTop;
                int dy = 0;
                if (p.style->verticalAlign == VAlign::kMiddle) dy = (rowHeight - contentHeight) / 2;
                if (p.style->verticalAlign == VAlign::kBottom) dy = rowHeight - contentHeight;
                if (dy > 0) Shift(p, dy);
                // The cell's box is stretched to the full row height, so backgrounds and borders
                // of neighbouring cells line up.
                BlockBox& cb = out_.blocks[static_cast<size_t>(p.block)];
                cb.border.top = rowTop;
                cb.border.bottom = rowTop + rowHeight;
            }
            BlockBox& rb = out_.blocks[static_cast<size_t>(rowIndex)];
            rb.border = RECT{colX[0], rowTop, colX[static_cast<size_t>(cols)] - spacing, rowTop + rowHeight};
            rb.content = rb.border;
            cursor = rowTop + rowHeight + spacing;
        }
        int bottom = cursor + st->padding.bottom + st->border.bottom;
        // A set table height is a minimum too. It adds room below the last row and does not
        // stretch the rows.
        if (!st->height.IsAuto()) bottom = std::max(bottom, gridTop + st->height.Resolve(0, 0));
        BlockBox& tb = out_.blocks[static_cast<size_t>(index)];
        tb.border = RECT{left, gridTop, left + tableWidth, bottom};
        tb.content = RECT{left + st->border.left, gridTop + st->border.top, left + tableWidth - st->border.right,
                          bottom - st->border.bottom};
        return bottom;
    }

    template <class P>
    void Shift(const P& p, int dy) {
        for (size_t i = p.blocks; i < out_.blocks.size(); ++i) {
            BlockBox& b = out_.blocks[i];
            if (i != static_cast<size_t>(p.block)) {
                b.border.top += dy;
                b.border.bottom += dy;
            }
            b.content.top += dy;
            b.content.bottom += dy;
            if (b.markerBaseline >= 0) b.markerBaseline += dy;
        }
        for (size_t i = p.lines; i < out_.lines.size(); ++i) out_.lines[i].top += dy;
        for (size_t i = p.frags; i < out_.fragments.size(); ++i) out_.fragments[i].y += dy;
    }

    // ---- intrinsic widths -----------------------------------------------------------------------

    void MeasureChildren(Node& parent, const ComputedStyle* st, Intrinsic& iw) {
        // Walks the content as FlowChildren does but adds up widths only. Breaks and collapsed
        // spaces have to follow the same rules as in the flow, or a column could come out too
        // narrow for its content.
        for (const auto& child : parent.Children()) {
            Node& c = *child;
            if (c.IsText()) {
                MeasureText(c.Data(), st, iw);
                continue;
            }
            if (!c.IsElement()) continue;
            const ComputedStyle* cs = StyleOf(c, *st);
            if (cs->display == Display::kNone) continue;
            if (c.Is("br")) {
                iw.EndLine();
                continue;
            }
            if (c.Is("img") || cs->display == Display::kInlineBlock) {
                int w;
                if (c.Is("img")) {
                    bool failed = false;
                    std::string src = c.AttrOr("src");
                    const gfx::Picture* pic = src.empty() ? nullptr : Picture(src, &failed);
                    // No width is available yet, so a percentage width counts as 0 here.
                    w = ImageSize(*cs, pic, 0).cx + 2 * cs->border.left;
                } else {
                    // A control without a set width is taken as 150 pixels wide instead of being
                    // measured by its label.
                    w = cs->width.IsAuto() ? 150 : cs->width.Resolve(0, 150);
                }
                w += cs->margin.left + cs->margin.right;
                // A break is allowed before an item, so the word ends here and the item counts
                // towards min on its own.
                iw.EndWord();
                iw.min = std::max(iw.min, w);
                iw.line += static_cast<int64_t>(w) * PANGO_SCALE;
                iw.lastSpace = false;
                iw.lastChar = 0xFFFC;
                continue;
            }
            if (cs->display == Display::kInline) {
                MeasureChildren(c, cs, iw);
                continue;
            }
            // A block ends the line before it and is measured separately. Its margins, padding and
            // borders are then added to both widths.
            iw.EndLine();
            Intrinsic inner;
            if (cs->display == Display::kTable) {
                MeasureTable(c, cs, inner);
            } else {
                MeasureChildren(c, cs, inner);
                inner.EndLine();
            }
            int h = cs->margin.left + cs->margin.right + cs->padding.left + cs->padding.right + cs->border.left +
                    cs->border.right;
            // A percentage width depends on the container that is still being worked out, so pixel
            // widths alone count.
            int fixed = (!cs->width.IsAuto() && cs->width.unit == Length::Unit::kPx) ? cs->width.Resolve(0, 0) : -1;
            iw.min = std::max(iw.min, (fixed >= 0 ? std::max(fixed, inner.min) : inner.min) + h);
            iw.max = std::max(iw.max, (fixed >= 0 ? std::max(fixed, inner.min) : std::max(inner.max, inner.min)) + h);
        }
    }

    // Adds up the cells of each row and takes the widest row, without assigning columns.
    void MeasureTable(Node& table, const ComputedStyle* st, Intrinsic& out) {
        std::vector<Row> rows;
        std::vector<Node*> captions;
        CollectRows(table, st, rows, captions);
        for (Row& r : rows) {
            int rowMin = 0, rowMax = 0;
            for (Cell& cell : r.cells) {
                Intrinsic iw;
                MeasureChildren(*cell.node, cell.style, iw);
                iw.EndLine();
                const ComputedStyle& cs = *cell.style;
                // Each cell brings one gap with it, and the extra below adds the closing one:
                // three cells make four gaps.
                int h = cs.padding.left + cs.padding.right + cs.border.left + cs.border.right + st->cellSpacing;
                int fixed = (!cs.width.IsAuto() && cs.width.unit == Length::Unit::kPx) ? cs.width.Resolve(0, 0) : -1;
                rowMin += iw.min + h;
                rowMax += (fixed >= 0 ? std::max(fixed, iw.min) : std::max(iw.max, iw.min)) + h;
            }
            out.min = std::max(out.min, rowMin);
            out.max = std::max(out.max, rowMax);
        }
        int extra = st->cellSpacing + st->border.left + st->border.right;
        out.min += extra;
        out.max += extra;
        // A pixel width raises min if the content needs less, and max is then held at the larger
        // of the two.
        if (!st->width.IsAuto() && st->width.unit == Length::Unit::kPx) {
            int w = st->width.Resolve(0, 0);
            out.min = std::max(out.min, w);
            out.max = std::max(out.min, w);
        }
    }

    // The measuring counterpart of AddText: whitespace collapses and words end at the same kinds
    // of places, but nothing is placed.
    void MeasureText(const std::string& s, const ComputedStyle* st, Intrinsic& iw) {
        int font = fonts::FontFor(*st);
        bool wrap = !st->pre && !st->nowrap;
        for (size_t i = 0; i < s.size();) {
            char32_t c = NextChar(s, i);
            if (st->pre && c == '\n') {
                iw.EndLine();
                continue;
            }
            if (!st->pre && IsSpace(c)) {
                if (iw.lastSpace) continue;
                iw.lastSpace = true;
                int64_t a = fonts::Advance(font, ' ');
                iw.line += a;
                // The space counts in the line but not in the word, since it may hang over the end
                // of a line. In nowrap text it joins the parts into one long word.
                if (wrap) iw.EndWord();
                else iw.wordW += a;
                iw.lastChar = ' ';
                continue;
            }
            if (wrap && BreakBetween(iw.lastChar, c)) iw.EndWord();
            // A no-break space is as wide as a space and does not end the word.
            int64_t a = fonts::Advance(font, c == 0xA0 ? ' ' : c);
            iw.line += a;
            iw.wordW += a;
            iw.lastSpace = false;
            iw.lastChar = c;
        }
    }

    Document& doc_;
    StyleResolver resolver_;
    const PictureLookup& pictures_;
    LayoutTree& out_;
    // Looks up the computed style by element, so measuring and laying out a table cell see the
    // same style object.
    std::unordered_map<const Node*, const ComputedStyle*> styleCache_;
    // Exact width of each fragment in Pango units, at the same index as in the output list.
    std::vector<int64_t> fragUnits_;
    std::vector<int> markerBlocks_;  // list items still waiting for their first line
};

}  // namespace

// Lays out the whole document afresh. The result points at the document's nodes, so it is usable
// only as long as those nodes exist. A width below 1 is raised to 1.
void LayoutDocument(Document& doc, int width, const PictureLookup& pictures, LayoutTree& out) {
    // Clears what an earlier layout left, because the run only appends to the lists.
    out = LayoutTree{};
    Layouter(doc, pictures, out).Run(std::max(1, width));
}

}  // namespace platform::html

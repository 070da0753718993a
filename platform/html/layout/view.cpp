/*
 * Keeps a cached layout tree of one document and answers painting, hit testing and caret questions
 * from it. Layout has to run first: it fills the tree and the indexes from nodes to fragments and
 * blocks that the queries read. HitTest turns a point into a node and offset, and CaretRect turns
 * such a position back into a rectangle. A new resolver or an arrived picture only clears the
 * valid flag, so the old tree stays in use until the next Layout call.
 */
#include "platform/html/layout/view.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/gfx/text_context.h"
#include "platform/html/layout/layout_fonts.h"

namespace platform::html {

View::View() = default;
View::~View() = default;

void View::SetUrlResolver(std::function<std::string(const std::string&)> resolve) {
    resolve_ = std::move(resolve);
    valid_ = false;
}

bool View::TakeArrivedPictures() {
    if (!pictures_.TakeArrived()) return false;
    valid_ = false;
    return true;
}

void View::Invalidate() { valid_ = false; }

void View::Layout(Document& doc, int width) {
    if (valid_ && doc_ == &doc && version_ == doc.Version() && width_ == width) return;
    PictureLookup lookup = [this](const std::string& src, bool* failed) -> const gfx::Picture* {
        std::string gbk;
        // The tree holds UTF-8 while the resolver and the picture store take code page 936. Text
        // that cannot be converted is passed on with its bytes unchanged.
        if (!TryUtf8ToCp936(src, gbk)) gbk = src;
        std::string url = resolve_ ? resolve_(gbk) : gbk;
        return pictures_.Lookup(url, failed);
    };
    LayoutDocument(doc, width, lookup, tree_);
    doc_ = &doc;
    version_ = doc.Version();
    width_ = width;
    valid_ = true;
    ++layouts_;
    blockHasLines_.assign(tree_.blocks.size(), false);
    for (const LineBox& line : tree_.lines) {
        // The climb stops at the first marked ancestor, because everything above it was marked by
        // an earlier line. Each block is thus marked at most once.
        for (int b = line.block; b >= 0 && !blockHasLines_[static_cast<size_t>(b)]; b = tree_.blocks[static_cast<size_t>(b)].parent)
            blockHasLines_[static_cast<size_t>(b)] = true;
    }
    fragmentsOf_.clear();
    // Indices are added in ascending order, so CaretRect can take front() as a node's first
    // fragment and back() as its last.
    for (size_t i = 0; i < tree_.fragments.size(); ++i) fragmentsOf_[tree_.fragments[i].node].push_back(i);
    blockOf_.clear();
    for (size_t i = 0; i < tree_.blocks.size(); ++i)
        if (tree_.blocks[i].node && !tree_.blocks[i].isRow) blockOf_.emplace(tree_.blocks[i].node, static_cast<int>(i));
}

void View::Paint(HDC dc, const RECT& clip, int scrollX, int scrollY, const PaintOptions& options) const {
    PaintLayout(tree_, dc, clip, scrollX, scrollY, options);
}

namespace {

// The range is half open, so hi itself is already 1 away: for 10 to 20, 7 gives 3, 19 gives 0 and
// 20 gives 1.
int Distance(int v, int lo, int hi) {
    if (v < lo) return lo - v;
    if (v >= hi) return v - hi + 1;
    return 0;
}

Position Before(Node* node) {
    Node* parent = node->Parent();
    return parent ? Position{parent, node->IndexInParent()} : Position{node, 0};
}
Position After(Node* node) {
    Node* parent = node->Parent();
    return parent ? Position{parent, node->IndexInParent() + 1} : Position{node, node->ChildCount()};
}

}  // namespace

Position View::FragmentPosition(const Fragment& f, int x) const {
    switch (f.kind) {
        case Fragment::Kind::kText: {
            size_t n = f.CharCount();
            int prev = 0;
            // The caret goes to the nearer side of a character. With character edges at 0, 8 and
            // 18 the midpoints are 4 and 13, so a point 6 pixels in lands before the second
            // character; from 13 on it lands at the end.
            for (size_t k = 0; k < n; ++k) {
                int next = f.XOfChar(k + 1);
                if (x < f.x + (prev + next) / 2) return {f.node, f.src[k]};
                prev = next;
            }
            return {f.node, f.SrcEnd()};
        }
        // A click on a break stays in front of it, since the place after it belongs to the next
        // line.
        case Fragment::Kind::kBreak: return Before(f.node);
        default: return x < f.x + f.width / 2 ? Before(f.node) : After(f.node);
    }
}

Position View::HitTest(POINT p) const {
    // An empty block under the point (a new paragraph, an empty body) takes the caret itself.
    int emptyBlock = -1;
    for (size_t i = 0; i < tree_.blocks.size(); ++i) {
        const BlockBox& b = tree_.blocks[i];
        if (!b.node || b.isRow || blockHasLines_[i]) continue;
        if (p.x >= b.border.left && p.x < b.border.right && p.y >= b.border.top && p.y < b.border.bottom) {
            const Node* n = b.node;
            if (n->Is("hr") || n->Is("img") || n->Is("table")) continue;
            // The search goes on, so the last matching block in tree order wins.
            emptyBlock = static_cast<int>(i);
        }
    }
    const LineBox* best = nullptr;
    long bestScore = LONG_MAX;
    for (const LineBox& line : tree_.lines) {
        long dy = Distance(p.y, line.top, line.top + std::max(1, line.height));
        long dx = Distance(p.x, line.left, std::max(line.left + 1, line.right));
        long score = dy * 4096 + dx;
        if (score < bestScore) {
            bestScore = score;
            best = &line;
        }
    }
    // A score of 0 means the point is inside a line, which then wins over the empty block; a line
    // that is merely near does not.
    if (emptyBlock >= 0 && (!best || bestScore > 0)) return {tree_.blocks[static_cast<size_t>(emptyBlock)].node, 0};
    if (!best) {
        return {nullptr, 0};
    }
    if (best->count == 0) {
        const BlockBox& b = tree_.blocks[static_cast<size_t>(best->block)];
        return {b.node, 0};
    }
    const Fragment* chosen = nullptr;
    for (size_t i = best->first; i < best->first + best->count; ++i) {
        const Fragment& f = tree_.fragments[i];
        // Points left of the line fall to its first fragment and points right of it to its last,
        // so a fragment is always chosen.
        if (p.x < f.x + f.width || i + 1 == best->first + best->count) {
            chosen = &f;
            break;
        }
    }
    return FragmentPosition(*chosen, p.x);
}

int View::NearestBlock(const Node* node) const {
    for (const Node* n = node; n; n = n->Parent()) {
        auto it = blockOf_.find(n);
        if (it != blockOf_.end()) return it->second;
    }
    return -1;
}

bool View::CaretRect(const Position& position, RECT* rect) const {
    Position pos = position;
    if (!pos.node) return false;
    auto fragmentRect = [&](const Fragment& f, int x) {
        *rect = RECT{x, f.y, x + 1, f.y + std::max(1, f.height)};
        return true;
    };
    // Element positions next to a text or an object become positions on it.
    if (!pos.node->IsText()) {
        Node* at = pos.node->Child(pos.offset);
        Node* before = pos.offset > 0 ? pos.node->Child(pos.offset - 1) : nullptr;
        // Between two shown texts the end of the first is preferred to the start of the second.
        if (before && before->IsText() && fragmentsOf_.count(before)) {
            pos = {before, before->Data().size()};
        } else if (at && at->IsText() && fragmentsOf_.count(at)) {
            pos = {at, 0};
        } else if (at && fragmentsOf_.count(at)) {
            const Fragment& f = tree_.fragments[fragmentsOf_.at(at).front()];
            return fragmentRect(f, f.x);
        } else if (before && fragmentsOf_.count(before) && !before->Is("br")) {
            // A preceding break does not get here: the caret after it belongs further on, and the
            // search at the end finds that place.
            const Fragment& f = tree_.fragments[fragmentsOf_.at(before).back()];
            return fragmentRect(f, f.x + f.width);
        }
    }
    if (pos.node->IsText()) {
        auto it = fragmentsOf_.find(pos.node);
        if (it != fragmentsOf_.end()) {
            const Fragment* hit = nullptr;
            // For fragments covering source offsets 0 to 5 and 6 to 10, offset 5 stays at the end
            // of the first and 6 starts the second. If the second began at 5, offset 5 would go to
            // it. Lists in the index are never empty, so a hit is certain.
            for (size_t i : it->second) {
                const Fragment& f = tree_.fragments[i];
                if (pos.offset < f.SrcStart()) {
                    if (!hit) hit = &f;
                    break;
                }
                hit = &f;
                if (pos.offset < f.SrcEnd()) break;
            }
            const Fragment& f = *hit;
            // Stops at the first shown character at or after the offset, so a position in source
            // text that is not shown moves forward; past the last one it gives the right edge.
            size_t k = 0;
            while (k < f.CharCount() && f.src[k] < pos.offset) ++k;
            return fragmentRect(f, f.x + f.XOfChar(k));
        }
    }
    // Nothing of its own shows: an empty block, or the next thing that shows in document order.
    int block = NearestBlock(pos.node);
    if (block >= 0 && !BlockHasLines(block)) {
        const BlockBox& b = tree_.blocks[static_cast<size_t>(block)];
        int h;
        {
            platform::gfx::TextLock lock;
            h = fonts::Metrics(fonts::FontFor(*b.style)).Height();
        }
        int x = b.content.left;
        if (b.style->textAlign == TextAlign::kCenter) x = (b.content.left + b.content.right) / 2;
        // One pixel back keeps the caret inside the content: a right edge of 300 gives x 299.
        if (b.style->textAlign == TextAlign::kRight) x = b.content.right - 1;
        *rect = RECT{x, b.content.top, x + 1, b.content.top + h};
        return true;
    }
    // First fragment at or after the position.
    const auto& frags = tree_.fragments;
    // Binary search for the first fragment whose end is not before the position. It relies on the
    // fragments being in document order.
    size_t lo = 0, hi = frags.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const Fragment& f = frags[mid];
        Position end = f.kind == Fragment::Kind::kText ? Position{f.node, f.SrcEnd()} : After(f.node);
        if (ComparePositions(end, pos) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo < frags.size()) {
        const Fragment& f = frags[lo];
        return fragmentRect(f, f.x);
    }
    if (!frags.empty()) {
        const Fragment& f = frags.back();
        return fragmentRect(f, f.x + f.width);
    }
    return false;
}

Node* View::LinkAt(POINT p) const {
    for (const Fragment& f : tree_.fragments) {
        if (f.link && p.x >= f.x && p.x < f.x + f.width && p.y >= f.y && p.y < f.y + f.height) return f.link;
    }
    return nullptr;
}

Node* View::ElementAt(POINT p) const {
    for (const Fragment& f : tree_.fragments) {
        if (p.x >= f.x && p.x < f.x + f.width && p.y >= f.y && p.y < f.y + f.height)
            return f.node->IsText() ? f.node->Parent() : f.node;
    }
    // Reached when no fragment is under the point. Later blocks replace earlier ones, and the
    // result stays null outside all blocks.
    Node* found = nullptr;
    for (const BlockBox& b : tree_.blocks) {
        if (b.node && p.x >= b.border.left && p.x < b.border.right && p.y >= b.border.top && p.y < b.border.bottom)
            found = b.node;
    }
    return found;
}

}  // namespace platform::html

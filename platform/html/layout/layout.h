// The laid-out page: block boxes, line boxes and the fragments on them (text runs, pictures,
// line breaks, form-control boxes), in document coordinates (0,0 at the canvas's top left).
// Built by LayoutDocument; read by painting and hit testing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/document/dom.h"
#include "platform/html/style/style.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {
class Picture;
}

namespace platform::html {

struct Fragment {
    enum class Kind { kText, kImage, kBreak, kBox };
    Kind kind = Kind::kText;
    Node* node = nullptr;  // the text node, <img>, <br> or control element
    int x = 0, y = 0;      // top left of the fragment's box
    int width = 0, height = 0;
    int baseline = 0;      // from y
    int line = 0;          // index of its line box
    // Text: what is drawn, and for each of its characters the byte offset in the node's text
    // where it comes from (one more entry: the offset after the last character).
    std::string text;
    std::vector<uint32_t> src;
    int font = -1;
    const ComputedStyle* style = nullptr;
    int32_t background = kTransparent;  // of an inline ancestor
    Node* link = nullptr;               // the enclosing <a href>
    // Pictures: the loaded picture (null: a placeholder box) and the address.
    const gfx::Picture* picture = nullptr;
    std::string imageUrl;
    int borderWidth = 0;

    size_t SrcStart() const { return src.empty() ? 0 : src.front(); }
    size_t SrcEnd() const { return src.empty() ? 0 : src.back(); }
    size_t CharCount() const { return src.empty() ? 0 : src.size() - 1; }
    // Pixels from the fragment's left to the start of display character `index`.
    int XOfChar(size_t index) const;
};

struct LineBox {
    int top = 0, height = 0, baseline = 0;  // baseline from the top
    int left = 0, right = 0;                // the content box it was laid in
    size_t first = 0, count = 0;            // fragments
    int block = -1;                         // the block box that holds it
};

struct BlockBox {
    Node* node = nullptr;  // null for an anonymous box
    const ComputedStyle* style = nullptr;
    RECT border{};   // border box
    RECT content{};  // content box
    int parent = -1;
    // The marker of a list item, drawn left of its first line.
    std::string marker;
    int markerFont = -1;
    int markerBaseline = -1;  // absolute y; -1 until a line gives it
    const gfx::Picture* backgroundPicture = nullptr;
    bool isRow = false;  // a table row's background only
};

struct LayoutTree {
    std::deque<ComputedStyle> styles;  // stable addresses for the boxes and fragments
    std::vector<BlockBox> blocks;      // parents before children
    std::vector<LineBox> lines;        // in document order
    std::vector<Fragment> fragments;   // in document order
    int width = 0, height = 0;         // the canvas
    int32_t canvasBackground = kTransparent;
    const gfx::Picture* canvasPicture = nullptr;
    // The block box made for an element (body, p, li ...), for carets in empty blocks.
    int BlockOf(const Node* node) const;
};

// Pictures as the layout sees them: the loaded picture of an address, or null while it loads
// or when it failed (`failed` then true).
using PictureLookup = std::function<const gfx::Picture*(const std::string& src, bool* failed)>;

// Lays out `doc` into a canvas `width` pixels wide. Needs no lock held (it takes the text lock).
void LayoutDocument(Document& doc, int width, const PictureLookup& pictures, LayoutTree& out);

}  // namespace platform::html

PLATFORM_PUBLIC_END

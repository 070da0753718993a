// Layout, painting and hit testing of one document: what the browser window shows, usable on
// its own (memory DCs, benchmarks). Coordinates are the page's (canvas) pixels; a scroll offset
// maps them to a DC. The layout is cached and redone only when the document's version, the
// document itself, the width or the arrived pictures changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/document/dom.h"
#include "platform/html/layout/layout.h"
#include "platform/html/layout/view_pictures.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

class View {
public:
    View();
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Turns a picture address as written in the page (code page 936) into the address to load;
    // unset: used as written.
    void SetUrlResolver(std::function<std::string(const std::string&)> resolve);
    PictureStore& Pictures() { return pictures_; }
    // Call on the owner's thread after the store's wake: true when a picture arrived and the
    // layout must be redone.
    bool TakeArrivedPictures();

    // Lays `doc` out `width` pixels wide unless that layout is current.
    void Layout(Document& doc, int width);
    // Forgets the layout (a new document object at a reused address, a style change).
    void Invalidate();
    const LayoutTree& Tree() const { return tree_; }
    int ContentHeight() const { return tree_.height; }
    // Layouts made so far (the cache's own check).
    int LayoutCount() const { return layouts_; }

    struct PaintOptions {
        const Range* selection = nullptr;  // highlighted when not collapsed
        bool focused = true;               // a selection without focus is drawn grey
    };
    // Paints the canvas part that lands in `clip` (DC coordinates) when canvas point
    // (scrollX, scrollY) sits at DC (0, 0).
    void Paint(HDC dc, const RECT& clip, int scrollX, int scrollY, const PaintOptions& options) const;

    // The caret place nearest to a canvas point.
    Position HitTest(POINT point) const;
    // The caret rectangle (canvas coordinates, 1 pixel wide) of a position; false when the
    // position shows nowhere (hidden content).
    bool CaretRect(const Position& position, RECT* rect) const;
    // The <a href> element under a point; null when none.
    Node* LinkAt(POINT point) const;
    // The element under a point (the deepest one laid out there; the body when none).
    Node* ElementAt(POINT point) const;

private:
    Position FragmentPosition(const Fragment& f, int x) const;
    bool BlockHasLines(int block) const { return block >= 0 && blockHasLines_[static_cast<size_t>(block)]; }
    int NearestBlock(const Node* node) const;

    PictureStore pictures_;
    std::function<std::string(const std::string&)> resolve_;
    LayoutTree tree_;
    const Document* doc_ = nullptr;
    uint64_t version_ = 0;
    int width_ = -1;
    bool valid_ = false;
    int layouts_ = 0;
    std::vector<bool> blockHasLines_;
    std::unordered_map<const Node*, std::vector<size_t>> fragmentsOf_;
    std::unordered_map<const Node*, int> blockOf_;
};

// Paints a laid-out tree (view.cpp's painter; exposed for the view only).
void PaintLayout(const LayoutTree& tree, HDC dc, const RECT& clip, int scrollX, int scrollY,
                 const View::PaintOptions& options);

}  // namespace platform::html

PLATFORM_PUBLIC_END

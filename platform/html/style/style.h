// Computed styles of the renderer: tag defaults, presentational attributes, <style> sheets with
// simple selectors, the inline style attribute, and inheritance. A useful subset of CSS, no more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/document/dom.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

enum class Display { kInline, kBlock, kListItem, kTable, kTableRow, kTableCell, kInlineBlock, kNone };
enum class TextAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kMiddle, kBottom };
enum class ListStyle { kDisc, kCircle, kSquare, kDecimal, kLowerAlpha, kUpperAlpha, kNone };

// A length as written: automatic, pixels or a percentage of the containing width.
struct Length {
    enum class Unit { kAuto, kPx, kPercent } unit = Unit::kAuto;
    float value = 0;
    bool IsAuto() const { return unit == Unit::kAuto; }
    // Pixels against `base` (the containing width); `fallback` when automatic.
    int Resolve(int base, int fallback) const;
    static Length Px(float v) { return {Unit::kPx, v}; }
    static Length Percent(float v) { return {Unit::kPercent, v}; }
};

struct Edges {
    int top = 0, right = 0, bottom = 0, left = 0;
};

inline constexpr int32_t kTransparent = -1;

struct ComputedStyle {
    Display display = Display::kInline;
    // Inherited.
    std::string fontFamily = "宋体";  // UTF-8 face name
    int fontSizePx = 16;
    bool bold = false;
    bool italic = false;
    bool underline = false;  // text-decoration, carried down to the text inside
    bool strike = false;
    COLORREF color = 0;  // RGB()
    TextAlign textAlign = TextAlign::kLeft;
    bool pre = false;     // white space kept, no wrapping but at line breaks
    bool nowrap = false;  // spaces collapse, no wrapping
    ListStyle listStyle = ListStyle::kDisc;
    // Not inherited.
    int32_t background = kTransparent;  // COLORREF or kTransparent
    std::string backgroundImage;        // URL as written
    Edges margin, padding, border;
    bool marginLeftAuto = false, marginRightAuto = false;
    COLORREF borderColor = 0;
    Length width, height;
    VAlign verticalAlign = VAlign::kMiddle;  // table cells
    // Tables: what the table's attributes give its cells.
    int cellPadding = 1;
    int cellSpacing = 2;
    int cellBorder = 0;
};

// "#rgb", "#rrggbb", "rrggbb" (as attributes allow), "rgb(r, g, b)" and the named colours;
// nothing for anything else or "transparent".
std::optional<COLORREF> ParseColor(std::string_view text);
// HTML font sizes 1-7 (and "+n"/"-n" from 3) in pixels: 8/10/12/14/18/24/36 points at 96 dpi.
int FontSizeAttrToPx(std::string_view value);

// Styles of one document: built once per layout from its <style> elements.
class StyleResolver {
public:
    explicit StyleResolver(Document& doc);
    ~StyleResolver();
    StyleResolver(const StyleResolver&) = delete;
    StyleResolver& operator=(const StyleResolver&) = delete;

    // The style of `element` under its parent's computed style.
    ComputedStyle Compute(const Node& element, const ComputedStyle& parent) const;
    // The style of the document's root (what <html> inherits).
    static ComputedStyle RootStyle();

    struct Rule;

private:
    std::vector<Rule> rules_;
};

// Applies a declaration block ("color: red; margin: 0 4px") to `style`; `parent` gives em and
// percentage bases of font sizes.
void ApplyDeclarations(std::string_view css, ComputedStyle& style, const ComputedStyle& parent);
// The "name: value" parts of an inline style or a rule body, both untrimmed and viewing `css`;
// parts without a colon are passed over.
std::vector<std::pair<std::string_view, std::string_view>> SplitDeclarations(std::string_view css);

}  // namespace platform::html

PLATFORM_PUBLIC_END

// Fonts, string formats and text drawn and measured with pango.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/base/codepage.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/gdiplus/gdiplus_internal.h"
#include "platform/gfx/text_context.h"

namespace Gdiplus {

namespace {

// Draws and measures UTF-16 strings with pango, and holds the font and format objects this needs.
// Font turns a face, size and style into a pango description once, in Init. The DrawString and
// MeasureString overloads all end in Graphics::Text, which lays the string out, places it by the
// format's alignment, then fills in the box or draws. Layouts take their context from a cache with
// one entry per rendering hint, used under platform::gfx::TextLock. A font that failed keeps its
// status, which Text checks before it touches the description.
struct LayoutRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
using OwnedLayout = std::unique_ptr<PangoLayout, LayoutRelease>;

// Counts UTF-16 units up to the terminating zero, so a surrogate pair counts as two.
size_t Length16(const WCHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The face name as LOGFONT holds it: code page 936, cut whole characters only.
void CopyFace(const std::u16string& name, char (&face)[LF_FACESIZE]) {
    std::string gbk = platform::Utf16ToCp936(name);
    // The limit leaves one byte of the zeroed array as the terminator.
    const size_t n = platform::GbkCutLength(gbk, LF_FACESIZE - 1);
    std::memset(face, 0, LF_FACESIZE);
    std::memcpy(face, gbk.data(), n);
}

// Metric hinting rounds advances to whole pixels, so the same string can measure differently under
// different hints. The grid-fitted choices turn it on, the unhinted ones off.
void ApplyHint(PangoContext* context, TextRenderingHint hint) {
    cairo_font_options_t* options = cairo_font_options_create();
    switch (hint) {
        case TextRenderingHintSingleBitPerPixel:
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            break;
        case TextRenderingHintSingleBitPerPixelGridFit:
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            break;
        case TextRenderingHintAntiAlias:
            // Unhinted outlines at their exact advances, as GDI+'s plain anti-aliasing draws.
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            break;
        // The remaining hints share grey smoothing with slight hinting.
        default:
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            break;
    }
    // Pango keeps its own copy, so the options can be destroyed straight after.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// The text context of a rendering hint, made once and kept (used under the text lock only):
// making and freeing a context for every string cost about a tenth of laying out a short
// caption. A fresh context with the hint applied is all a layout takes from it, and nothing
// changes a kept one.
PangoContext* HintContext(TextRenderingHint hint) {
    static auto* contexts = new std::map<int, PangoContext*>;  // outlives every static destructor
    // The lookup inserts a null entry for a hint not seen before, and the reference lets the new
    // context be stored in that same slot.
    PangoContext*& context = (*contexts)[static_cast<int>(hint)];
    if (!context) {
        context = platform::gfx::NewTextContext();
        ApplyHint(context, hint);
    }
    return context;
}

// Converts at a fixed 96 dots per inch: 12 points are 16 pixels, and 300 document units are 96.
double PixelsPerUnit(Unit unit) {
    switch (unit) {
        case UnitPoint:
            return 96.0 / 72.0;
        case UnitInch:
            return 96.0;
        case UnitDocument:
            return 96.0 / 300.0;
        case UnitMillimeter:
            return 96.0 / 25.4;
        default:
            return 1.0;  // world, display and pixel units are device pixels here
    }
}

}  // namespace

// ---- FontFamily ------------------------------------------------------------------------------

FontFamily::FontFamily(const WCHAR* name, const void*) {
    if (!name) return;
    // Any name is accepted, installed or not; Font::Init later passes it to the face mapping.
    name_ = name;
    status_ = Ok;
}

Status FontFamily::GetFamilyName(WCHAR name[32], LANGID) const {
    if (!name) return InvalidParameter;
    // At most 31 units are copied, which leaves room for the terminator in the caller's 32; longer
    // names are cut.
    size_t n = std::min<size_t>(name_.size(), 31);
    std::copy_n(name_.data(), n, name);
    name[n] = 0;
    return status_;
}

const FontFamily* FontFamily::GenericSansSerif() {
    // Made on first use and kept for the life of the process; callers share it and must not delete
    // it.
    static const FontFamily* family = new FontFamily(u"Tahoma");
    return family;
}

// ---- Font ------------------------------------------------------------------------------------

void Font::DescriptionFree::operator()(void* description) const {
    pango_font_description_free(static_cast<PangoFontDescription*>(description));
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    // Returns with no description set, so status_ must be checked before the font is used.
    if (!family) {
        status_ = InvalidParameter;
        return;
    }
    Init(*family, emSize, style, unit);
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const void*) {
    // The temporary family may end with this call because Init copies it into family_.
    Init(FontFamily(familyName), emSize, style, unit);
}

// Copies the pango description itself: each Font frees its own, and a shared pointer would be
// freed twice.
Font::Font(const Font& other)
    : family_(other.family_),
      size_(other.size_),
      style_(other.style_),
      unit_(other.unit_),
      status_(other.status_) {
    if (other.description_) {
        description_.reset(pango_font_description_copy(
            static_cast<const PangoFontDescription*>(other.description_.get())));
    }
}

Font::~Font() = default;

void Font::Init(const FontFamily& family, REAL emSize, INT style, Unit unit) {
    // The request is stored before it is checked, so even a failed font can report its family and
    // size.
    family_ = family;
    size_ = emSize;
    style_ = style;
    unit_ = unit;
    if (family.GetLastStatus() != Ok) {
        status_ = family.GetLastStatus();
        return;
    }
    // The negated comparison refuses NaN along with zero and negative sizes.
    if (!(emSize > 0) || unit == UnitDisplay) {
        status_ = InvalidParameter;
        return;
    }
    // The face goes through the layer's one mapping of face names to installed fonts.
    LOGFONTA log{};
    CopyFace(family.name_, log.lfFaceName);
    // A negative height asks GDI for the em size rather than the cell height. It is whole pixels
    // and at least 1, so 12 points become -16.
    log.lfHeight = -std::max(1L, std::lround(EmPixels()));
    log.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    log.lfItalic = (style & FontStyleItalic) ? 1 : 0;
    PangoFontDescription* description = platform::gfx::NewFontDescription(log);
    // Replaces the rounded height with the exact one: 10 points are 13.33 pixels, which the
    // LOGFONT holds as 13 but the description keeps as about 13653 pango units.
    pango_font_description_set_absolute_size(description, EmPixels() * PANGO_SCALE);
    description_.reset(description);
    status_ = Ok;
}

REAL Font::EmPixels() const {
    return static_cast<REAL>(size_ * PixelsPerUnit(unit_));
}

Status Font::GetFamily(FontFamily* family) const {
    if (!family) return InvalidParameter;
    *family = family_;
    return Ok;
}

REAL Font::GetHeight(REAL dpi) const {
    // A failed font may have no description, and pango would then measure the context's default
    // font instead.
    if (status_ != Ok) return 0;
    platform::gfx::TextLock lock;
    PangoFontMetrics* metrics = pango_context_get_metrics(
        platform::gfx::MeasureContext(),
        static_cast<const PangoFontDescription*>(description_.get()), nullptr);
    double height = pango_font_metrics_get_height(metrics);
    // Falls back to ascent plus descent when pango reports no line height for the font.
    if (height <= 0) {
        height = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    }
    pango_font_metrics_unref(metrics);
    // Pango units are 1024 to a pixel and the metrics are for 96 dpi: 20480 units at 192 dpi give
    // 20 * 2 = 40.
    return static_cast<REAL>(height / PANGO_SCALE * dpi / 96.0);
}

REAL Font::GetHeight(const Graphics*) const {
    return GetHeight(96.0f);
}

// ---- StringFormat ----------------------------------------------------------------------------

const StringFormat* StringFormat::GenericDefault() {
    static const StringFormat* format = new StringFormat();
    return format;
}

const StringFormat* StringFormat::GenericTypographic() {
    // The lambda sets the two members once, before the pointer is shared. typographic_ is what
    // makes Text drop the padding at the line ends.
    static const StringFormat* format = [] {
        auto* f = new StringFormat(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit |
                                   StringFormatFlagsNoClip);
        f->trimming_ = StringTrimmingNone;
        f->typographic_ = true;
        return f;
    }();
    return format;
}

// ---- Graphics text ---------------------------------------------------------------------------

Status Graphics::Text(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                      const StringFormat* format, const Brush* brush, bool draw, RectF* box,
                      INT* fitted, INT* lines) const {
    // Drawing needs a brush and measuring needs a box. A length of -1 means the string ends at a
    // zero; lower values are refused.
    if (!string || !font || font->status_ != Ok || (draw && !brush) || (!draw && !box) ||
        length < -1) {
        return SetStatus(InvalidParameter);
    }
    size_t count = length == -1 ? Length16(string) : static_cast<size_t>(length);
    const StringFormat& f = format ? *format : *StringFormat::GenericDefault();
    // Set before the early return below, so an empty string also gives the caller defined values.
    if (fitted) *fitted = static_cast<INT>(count);
    if (lines) *lines = 0;
    // Nothing to lay out: the box is an empty one at the layout's corner, and drawing succeeds
    // even without a context.
    if (count == 0) {
        if (box) *box = RectF(layout.X, layout.Y, 0, 0);
        return Ok;
    }
    std::string utf8 = platform::Utf16ToUtf8(std::u16string_view(string, count));

    Scope scope(*this);
    cairo_t* cr = scope.get();
    // Measuring goes on without a context, since the layout does not come from it.
    if (draw && !cr) return SetStatus(InvalidParameter);

    // Taken before HintContext is used and declared before the layout, so the layout is released
    // while the lock is still held.
    platform::gfx::TextLock lock;
    OwnedLayout text(pango_layout_new(HintContext(textHint_)));
    pango_layout_set_font_description(
        text.get(), static_cast<const PangoFontDescription*>(font->description_.get()));
    if (font->style_ & (FontStyleUnderline | FontStyleStrikeout)) {
        // The attributes carry no range and so cover the whole text. The layout holds its own
        // reference, hence the unref after they are set.
        PangoAttrList* attributes = pango_attr_list_new();
        if (font->style_ & FontStyleUnderline) {
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        }
        if (font->style_ & FontStyleStrikeout) {
            pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        }
        pango_layout_set_attributes(text.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(text.get(), utf8.data(), static_cast<int>(utf8.size()));

    // GDI+ keeps a sixth of the em free at both ends of a line unless typographic.
    double pad = f.typographic_ ? 0.0 : font->EmPixels() / 6.0;
    bool limitedWidth = layout.Width > 0;
    bool noWrap = (f.flags_ & StringFormatFlagsNoWrap) != 0;
    bool ellipsis = f.trimming_ == StringTrimmingEllipsisCharacter ||
                    f.trimming_ == StringTrimmingEllipsisWord ||
                    f.trimming_ == StringTrimmingEllipsisPath;
    // With a width of 100 and an em of 24 pixels, pad is 4 and 92 is left for text. The floor at
    // zero matters because pango takes a negative width as no limit.
    double lineWidth = std::max(0.0, layout.Width - 2 * pad);
    // Pango is given the width only if it has to wrap or shorten. Unwrapped text without an
    // ellipsis keeps its natural width and is aligned by hand below.
    bool pangoWidth = limitedWidth && (!noWrap || ellipsis);
    if (pangoWidth) {
        pango_layout_set_width(text.get(), static_cast<int>(lineWidth * PANGO_SCALE));
        // The character modes may break inside a word too long for the line; the others break
        // between words only, so such a word can run over.
        pango_layout_set_wrap(text.get(), f.trimming_ == StringTrimmingEllipsisCharacter ||
                                                  f.trimming_ == StringTrimmingCharacter
                                              ? PANGO_WRAP_WORD_CHAR
                                              : PANGO_WRAP_WORD);
        // Unwrapped text is cut to one line per paragraph; wrapped text where the rectangle
        // ends (with no height limit it all shows and nothing is cut).
        if (ellipsis && (noWrap || layout.Height > 0)) {
            pango_layout_set_ellipsize(text.get(), f.trimming_ == StringTrimmingEllipsisPath
                                                       ? PANGO_ELLIPSIZE_MIDDLE
                                                       : PANGO_ELLIPSIZE_END);
            // Pango reads a positive height as a size and a negative one as a number of lines per
            // paragraph.
            pango_layout_set_height(text.get(),
                                    noWrap ? -1 : static_cast<int>(layout.Height * PANGO_SCALE));
        }
    }
    PangoAlignment align = f.align_ == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                           : f.align_ == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT;
    // Aligns lines within the width if one was set, otherwise only against each other; the origin
    // computed below does the rest.
    pango_layout_set_alignment(text.get(), align);

    PangoRectangle logical;
    pango_layout_get_extents(text.get(), nullptr, &logical);
    // The text's left edge can lie away from the layout's origin, for example when pango centres
    // it in a wider line.
    double textX = static_cast<double>(logical.x) / PANGO_SCALE;
    double textW = static_cast<double>(logical.width) / PANGO_SCALE;
    double textH = static_cast<double>(logical.height) / PANGO_SCALE;

    // Where the layout's own origin goes, and the left edge of the text's box.
    double originX;
    // Pango has already aligned the lines inside the padded width, so only the padding is added.
    if (pangoWidth) {
        originX = layout.X + pad;
    } else if (limitedWidth) {
        // Subtracting textX puts the text's edge, not the layout's origin, at the wanted place.
        // Centred in a rectangle at X = 10 and 100 wide, text 40 wide starts at 10 + 30 = 40.
        originX = f.align_ == StringAlignmentCenter ? layout.X + (layout.Width - textW) / 2 - textX
                  : f.align_ == StringAlignmentFar  ? layout.X + layout.Width - pad - textW - textX
                                                    : layout.X + pad - textX;
    } else {
        // No width: the alignment is about the origin point.
        originX = f.align_ == StringAlignmentCenter ? layout.X - textW / 2 - textX
                  : f.align_ == StringAlignmentFar  ? layout.X - pad - textW - textX
                                                    : layout.X + pad - textX;
    }
    // A missing height counts as zero, which makes the vertical alignment work about the point: at
    // Y = 50, text 20 high starts at 40 when centred and at 30 when far.
    double boxH = layout.Height > 0 ? layout.Height : 0.0;
    double originY = f.lineAlign_ == StringAlignmentCenter ? layout.Y + (boxH - textH) / 2
                     : f.lineAlign_ == StringAlignmentFar  ? layout.Y + boxH - textH
                                                           : layout.Y;

    if (lines) *lines = pango_layout_get_line_count(text.get());
    if (box) {
        // The box includes the padding at both ends: text 60 wide with a pad of 4 measures 68.
        RectF measured(static_cast<REAL>(originX + textX - pad), static_cast<REAL>(originY),
                       static_cast<REAL>(textW + 2 * pad), static_cast<REAL>(textH));
        // A given rectangle bounds the answer, as GDI+ reports only what fits.
        if (limitedWidth && measured.Width > layout.Width) {
            measured.X = layout.X;
            measured.Width = layout.Width;
        }
        if (layout.Height > 0 && measured.Height > layout.Height) {
            measured.Y = layout.Y;
            measured.Height = layout.Height;
        }
        *box = measured;
    }
    if (!draw) return Ok;

    // Clips only when both sides are limited, as there is otherwise no full rectangle. The Scope
    // takes the clip off again on return.
    if (limitedWidth && layout.Height > 0 && !(f.flags_ & StringFormatFlagsNoClip)) {
        cairo_rectangle(cr, layout.X, layout.Y, layout.Width, layout.Height);
        cairo_clip(cr);
    }
    brush->Apply(cr);
    // Pango draws a layout with its top left corner, not its baseline, at the current point.
    cairo_move_to(cr, originX, originY);
    pango_cairo_show_layout(cr, text.get());
    return Ok;
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font,
                            const RectF& layoutRect, const StringFormat* format,
                            const Brush* brush) {
    return Text(string, length, font, layoutRect, format, brush, true, nullptr, nullptr, nullptr);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
    // A zero-sized rectangle removes wrapping and clipping and leaves the point as the anchor for
    // alignment.
    return Text(string, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush, true, nullptr,
                nullptr, nullptr);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    // A null format makes Text use the generic default.
    return DrawString(string, length, font, origin, nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const RectF& layoutRect, const StringFormat* format,
                               RectF* boundingBox, INT* codepointsFitted, INT* linesFilled) const {
    // With draw false no brush is needed, but a null boundingBox is refused.
    return Text(string, length, font, layoutRect, format, nullptr, false, boundingBox,
                codepointsFitted, linesFilled);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const RectF& layoutRect, RectF* boundingBox) const {
    return MeasureString(string, length, font, layoutRect, nullptr, boundingBox);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const PointF& origin, const StringFormat* format,
                               RectF* boundingBox) const {
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), format,
                         boundingBox);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const PointF& origin, RectF* boundingBox) const {
    return MeasureString(string, length, font, origin, nullptr, boundingBox);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const SizeF& layoutRectSize, const StringFormat* format, SizeF* size,
                               INT* codepointsFitted, INT* linesFilled) const {
    // Checked here because Text would see only the local box, which is never null.
    if (!size) return SetStatus(InvalidParameter);
    RectF box;
    Status status = MeasureString(string, length, font,
                                  RectF(0, 0, layoutRectSize.Width, layoutRectSize.Height), format,
                                  &box, codepointsFitted, linesFilled);
    // On failure the caller's size is left as it was.
    if (status == Ok) *size = SizeF(box.Width, box.Height);
    return status;
}

}  // namespace Gdiplus

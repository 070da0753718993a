// The editing commands by MSHTML command id: status and execution.
#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "platform/afx/commdlg.h"
#include "platform/base/codepage.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/html/document/data_url.h"
#include "platform/html/editing/edit_commands.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_internal.h"
#include "platform/ui/clipboard.h"

namespace platform::html {

using namespace editing;

// ---------------------------------------------------------------------------------------------
// Clipboard

bool PutHtmlOnClipboard(HWND owner, const std::string& utf8Fragment, const std::string& ansiText) {
    // The format id is fetched first so that the clipboard is held open for the writes alone.
    const unsigned htmlFormat = HtmlClipboardFormat();
    if (!OpenClipboard(owner)) return false;
    // This has to follow OpenClipboard and come before the writes: it frees the previous contents
    // and makes the opening window the owner. Without it, formats left by an earlier copy would
    // sit beside the new ones, and a paste could pick up stale data.
    EmptyClipboard();
    // Out of memory leaves that format out.
    if (!utf8Fragment.empty()) platform::ui::PutClipboardText(htmlFormat, BuildHtmlClipboardText(utf8Fragment));
    if (!ansiText.empty()) platform::ui::PutClipboardText(CF_TEXT, ansiText);
    CloseClipboard();
    return true;
}

namespace {

// Reads one format as raw bytes and leaves any code page conversion to the caller. `found` tells
// an absent format, or a clipboard that would not open, from an empty text; both give an empty
// string. It is reset on entry, so Paste can reuse one flag for two reads.
std::string ReadClipboard(HWND owner, UINT format, bool* found) {
    *found = false;
    std::string text;
    if (!IsClipboardFormatAvailable(format) || !OpenClipboard(owner)) return text;
    text = platform::ui::ReadClipboardText(format, found);
    CloseClipboard();
    return text;
}

// A picture on the clipboard (CF_BITMAP, or CF_DIB made into one) as PNG bytes; false when there
// is none.
bool ReadClipboardPicture(HWND owner, std::vector<uint8_t>* png) {
    if (!IsClipboardFormatAvailable(CF_BITMAP) || !OpenClipboard(owner)) return false;
    // The bitmap handle belongs to the clipboard, so the surface is made and encoded to PNG before
    // CloseClipboard. A null surface skips the encoding and gives false, and Paste then goes on to
    // plain text.
    cairo_surface_t* surface = platform::gfx::BitmapSurface(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    bool ok = surface && platform::gfx::EncodePicture(surface, platform::gfx::PictureFormat::Png, 0, *png);
    CloseClipboard();
    return ok;
}

// Decides whether IDM_PASTE is enabled. It tests availability without opening the clipboard, so
// frequent status queries do not lock other programs out.
bool ClipboardHasContent() {
    return IsClipboardFormatAvailable(HtmlClipboardFormat()) || IsClipboardFormatAvailable(CF_TEXT) ||
           IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_BITMAP);
}

// ---------------------------------------------------------------------------------------------
// Values

std::string Utf8Of(const VARIANT* v) {
    // Gives the text of a BSTR variant, following a by-reference variant to the one it points at.
    // A null pointer or any other type, numbers included, gives an empty string, which callers
    // such as the font name and link commands take as "no value given".
    if (!v) return {};
    if (v->vt == VT_BSTR) return platform::com::Utf8FromBstr(v->bstrVal);
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) return Utf8Of(v->pvarVal);
    return {};
}

// Reads a number from the integer types, a boolean or a decimal text. `out` is written on success
// alone, so a caller's default survives a false return.
bool IntOf(const VARIANT* v, long* out) {
    if (!v) return false;
    switch (v->vt) {
    case VT_I2: *out = v->iVal; return true;
    case VT_I4: case VT_INT: *out = v->lVal; return true;
    case VT_UI4: case VT_UINT: *out = static_cast<long>(v->ulVal); return true;
    case VT_UI1: *out = v->bVal; return true;
    // VARIANT_TRUE is -1, so it is normalised to 1 here.
    case VT_BOOL: *out = v->boolVal ? 1 : 0; return true;
    case VT_BSTR: {
        std::string text = Utf8Of(v);
        if (text.empty()) return false;
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number: "12" gives 12, while "12px" stops at 'p' and is
        // refused, as is a text with no digits.
        if (end == text.c_str() || *end) return false;
        *out = value;
        return true;
    }
    // A null inner pointer is caught by the check at the top of the recursive call.
    case VT_BYREF | VT_VARIANT: return IntOf(v->pvarVal, out);
    default: return false;
    }
}

// Tells a real argument from an absent one. Exec uses it to decide whether a call with an out
// variant is asking for the current value or setting a new one.
bool HasValue(const VARIANT* v) { return v && v->vt != VT_EMPTY && v->vt != VT_NULL; }

// COLORREF (0x00bbggrr) <-> 0x00rrggbb: the swap is its own inverse.
long SwapRedBlue(long c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A colour value: text or a COLORREF number; gives "#rrggbb" or empty when not a colour.
std::string ColorOf(const VARIANT* v) {
    if (!v) return {};
    if (v->vt == VT_BSTR) {
        // ParseColor gives 0x00rrggbb, or a negative number for text that is no colour. Text is
        // already in red-first order, so unlike the numeric form below it is not swapped.
        long rgb = ParseColor(Utf8Of(v));
        return rgb < 0 ? std::string() : ColorText(rgb);
    }
    long ref = 0;
    if (!IntOf(v, &ref)) return {};
    // For example, pure red as a COLORREF is 0x000000FF; the swap gives 0x00FF0000, written as
    // "#ff0000". Bits above the low 24 are dropped by the swap.
    return ColorText(SwapRedBlue(ref));
}

// The way back, for values handed to callers. Text that is no colour, including the empty text
// FontValue gives when no colour is set, becomes 0, which is black.
long ColorRefOf(const std::string& text) {
    long rgb = ParseColor(text);
    if (rgb < 0) return 0;
    return SwapRedBlue(rgb);
}

// A null `out` is ignored. VariantClear reads the old type to free what it holds, so the variant
// must already be initialised; Exec does that with VariantInit on entry. The new string belongs to
// whoever owns the variant.
void SetBstr(VARIANT* out, const std::string& utf8) {
    if (!out) return;
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = platform::com::AllocBstrFromUtf8(utf8);
}

void SetI4(VARIANT* out, long value) {
    if (!out) return;
    VariantClear(out);
    out->vt = VT_I4;
    out->lVal = value;
}

void SetBool(VARIANT* out, bool value) {
    if (!out) return;
    VariantClear(out);
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Reading formats

using TagSet = std::initializer_list<const char*>;

// Text nodes match nothing. The comparison is exact, so the tags in a set must be spelled as the
// tree stores them.
bool TagIn(const Node* n, TagSet tags) {
    if (!n->IsElement()) return false;
    for (const char* t : tags)
        if (n->Tag() == t) return true;
    return false;
}

// The innermost ancestor (up to the paragraph) with one of the tags.
Node* FormatAncestor(Node* node, TagSet tags) {
    // The walk begins at `node` itself and ends before the paragraph element, so formatting
    // wrapped around whole paragraphs is not found here. A null node gives null, which lets
    // callers pass CaretNode's result straight in.
    for (Node* n = node; n && !(n->IsElement() && IsParagraphTag(n->Tag())); n = n->Parent())
        if (TagIn(n, tags)) return n;
    return nullptr;
}

Node* CaretNode(const Position& pos) {
    if (!pos.node) return nullptr;
    if (pos.node->IsText()) return pos.node;
    return pos.node;
}

// One character format: the tags that count as it, the tag written when it is applied, and the
// style that counts too when reading. `tags` is an initializer_list and does not own its array;
// the constants below are brace-initialised at namespace scope, which keeps their arrays alive as
// long as they are.
struct InlineFormat {
    TagSet tags;
    const char* wrap;
    const char* styleName;   // an inline style that gives the same look
    const char* styleValue;
};

const InlineFormat kBold{{"b", "strong"}, "strong", "font-weight", "bold"};
const InlineFormat kItalic{{"i", "em"}, "em", "font-style", "italic"};
const InlineFormat kUnderline{{"u"}, "u", "text-decoration", "underline"};
const InlineFormat kStrike{{"s", "strike"}, "strike", "text-decoration", "line-through"};
// The null style name makes HasFormat look at tags alone; a style value would otherwise have to be
// given as well.
const InlineFormat kSub{{"sub"}, "sub", nullptr, nullptr};
const InlineFormat kSup{{"sup"}, "sup", nullptr, nullptr};

// Looks from the node up to, but not including, its paragraph, and accepts either a tag or an
// inline style. FormatAncestor looks at tags alone, so the two can differ for text formatted
// through a style attribute.
bool HasFormat(Node* node, const InlineFormat& format) {
    for (Node* n = node; n && !(n->IsElement() && IsParagraphTag(n->Tag())); n = n->Parent()) {
        if (TagIn(n, format.tags)) return true;
        if (format.styleName && n->IsElement()) {
            if (const std::string* style = n->Attr("style")) {
                std::string value = StyleProperty(*style, format.styleName);
                // A substring is enough because text-decoration may list several values:
                // "underline line-through" counts as both underline and strike. Bold also accepts
                // the weights "700" and "bolder".
                if (value.find(format.styleValue) != std::string::npos || (std::string(format.styleValue) == "bold" && (value == "700" || value == "bolder")))
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Splitting the selection into runs

std::vector<Node*> SplitRangeIntoNodes(Page& page, Range& range) {
    // The ends are kept as character offsets because splitting text nodes changes nodes and
    // indexes but not the character count. With "hello world" and "lo wo" selected, s is 3 and e
    // is 8 both before and after the split.
    TextMap before(page.Doc());
    size_t s = before.OffsetOf(range.start);
    size_t e = before.OffsetOf(range.end);
    // The end is split before the start. When both lie in one text node, splitting at the start
    // first would leave the end's offset counting from the beginning of a node that has since been
    // cut.
    if (range.end.node && range.end.node->IsText()) ToElementPosition(range.end);
    if (range.start.node && range.start.node->IsText()) ToElementPosition(range.start);
    // A second map is needed since the first one holds the nodes as they were before the split.
    TextMap after(page.Doc());
    std::vector<Node*> nodes;
    for (const auto& seg : after.Segments()) {
        if (seg.length == 0) continue;
        // Only whole segments inside the range count. After the split the example has "hel" at 0
        // to 3, "lo wo" at 3 to 8 and "rld" at 8 to 11, so the middle one alone passes. Empty
        // blocks have no length and were skipped above.
        if (seg.start >= s && seg.start + seg.length <= e) nodes.push_back(seg.node);
    }
    // The start takes the later of two equal places and the end the earlier, so the range hugs the
    // covered nodes instead of reaching into their neighbours.
    range = {after.PositionOf(s, true), after.PositionOf(e)};
    return nodes;
}

namespace {

// Takes `node` out of its ancestor `ancestor`: the ancestor is split around it and the part
// holding it unwrapped.
void IsolateAndUnwrap(Node* node, Node* ancestor) {
    // An ancestor without a parent cannot be split out of anything, so nothing is done.
    Node* parent = ancestor->Parent();
    if (!parent) return;
    // Splits before the node and then after it, each time up to `parent`. With "xyz" in one <b>
    // and y as the node, this gives <b>x</b><b>y</b><b>z</b>, and `first` is the index of the
    // middle one. The node's place is read afresh for the second split because the first may have
    // given it a new parent.
    size_t first = SplitTo({node->Parent(), node->IndexInParent()}, parent);
    SplitTo({node->Parent(), node->IndexInParent() + 1}, parent);
    Node* middle = parent->Child(first);
    if (middle && middle->IsElement()) Unwrap(middle);
}

// Tidies up after nodes were split and wrapped. The paragraphs are gathered first, once each, and
// the node list is not touched after merging starts, since joining neighbours can do away with
// nodes in it.
void MergeAround(const std::vector<Node*>& nodes) {
    std::unordered_set<Node*> parents;
    for (Node* n : nodes) {
        Node* p = ParagraphOf(n);
        if (p) parents.insert(p);
    }
    // Siblings are joined at one level before its children are visited, so the loop runs over the
    // joined children. Nested paragraphs are left out; they are merged if they were gathered
    // themselves.
    std::function<void(Node*)> merge = [&](Node* n) {
        MergeAdjacent(n);
        for (size_t i = 0; i < n->ChildCount(); ++i)
            if (n->Child(i)->IsElement() && !IsParagraphTag(n->Child(i)->Tag())) merge(n->Child(i));
    };
    for (Node* p : parents) merge(p);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The command table

namespace {

// What a command needs before it is enabled: kEdit needs design mode, kSelection a selection that
// is not collapsed, and kAlways and kFlag need nothing. QueryStatus then narrows some commands
// further.
enum class Kind { kEdit, kAlways, kSelection, kFlag };

// A row of the command table. The same rows serve QueryStatus, Exec and CommandIdOfName, so these
// agree on which commands exist.
struct CommandInfo {
    ULONG id;
    const char* name;  // for queryCommand*/execCommand; null when none
    Kind kind;
};

// An id that is not listed here has status 0 and is refused by Exec as not supported. An id listed
// here without a case of its own in Exec reaches the default branch there and answers S_OK, so a
// new working command needs both a row and a case.
const CommandInfo kCommands[] = {
    {IDM_COPY, "Copy", Kind::kSelection},
    {IDM_CUT, "Cut", Kind::kEdit},
    {IDM_DELETE, "Delete", Kind::kEdit},
    {IDM_FONTNAME, "FontName", Kind::kEdit},
    {IDM_FONTSIZE, "FontSize", Kind::kEdit},
    {IDM_PASTE, "Paste", Kind::kEdit},
    {IDM_REDO, "Redo", Kind::kEdit},
    {IDM_SELECTALL, "SelectAll", Kind::kAlways},
    {IDM_UNDO, "Undo", Kind::kEdit},
    {IDM_BACKCOLOR, "BackColor", Kind::kEdit},
    {IDM_BOLD, "Bold", Kind::kEdit},
    {IDM_FORECOLOR, "ForeColor", Kind::kEdit},
    {IDM_ITALIC, "Italic", Kind::kEdit},
    {IDM_JUSTIFYCENTER, "JustifyCenter", Kind::kEdit},
    {IDM_JUSTIFYLEFT, "JustifyLeft", Kind::kEdit},
    {IDM_JUSTIFYRIGHT, "JustifyRight", Kind::kEdit},
    {IDM_UNDERLINE, "Underline", Kind::kEdit},
    {IDM_FONT, nullptr, Kind::kEdit},
    {IDM_STRIKETHROUGH, "StrikeThrough", Kind::kEdit},
    {IDM_CLEARSELECTION, "Unselect", Kind::kAlways},
    {IDM_HYPERLINK, "CreateLink", Kind::kEdit},
    {IDM_UNLINK, "Unlink", Kind::kEdit},
    {IDM_HORIZONTALLINE, "InsertHorizontalRule", Kind::kEdit},
    {IDM_LINEBREAKNORMAL, nullptr, Kind::kEdit},
    {IDM_IMAGE, "InsertImage", Kind::kEdit},
    {IDM_PARAGRAPH, "InsertParagraph", Kind::kEdit},
    {IDM_ORDERLIST, "InsertOrderedList", Kind::kEdit},
    {IDM_UNORDERLIST, "InsertUnorderedList", Kind::kEdit},
    {IDM_INDENT, "Indent", Kind::kEdit},
    {IDM_OUTDENT, "Outdent", Kind::kEdit},
    {IDM_REMOVEFORMAT, "RemoveFormat", Kind::kEdit},
    {IDM_GETBLOCKFMTS, nullptr, Kind::kAlways},
    {IDM_BLOCKFMT, "FormatBlock", Kind::kEdit},
    {IDM_SUBSCRIPT, "Subscript", Kind::kEdit},
    {IDM_SUPERSCRIPT, "Superscript", Kind::kEdit},
    {IDM_REFRESH, "Refresh", Kind::kAlways},
    {IDM_OVERWRITE, "OverWrite", Kind::kFlag},
    {IDM_HTMLEDITMODE, nullptr, Kind::kFlag},
    {IDM_COMPOSESETTINGS, nullptr, Kind::kFlag},
    {IDM_SHOWMISCTAGS, nullptr, Kind::kFlag},
    {IDM_SHOWALIGNEDSITETAGS, nullptr, Kind::kFlag},
    {IDM_SHOWSCRIPTTAGS, nullptr, Kind::kFlag},
    {IDM_SHOWSTYLETAGS, nullptr, Kind::kFlag},
    {IDM_SHOWCOMMENTTAGS, nullptr, Kind::kFlag},
    {IDM_SHOWAREATAGS, nullptr, Kind::kFlag},
    {IDM_SHOWUNKNOWNTAGS, nullptr, Kind::kFlag},
    {IDM_SHOWALLTAGS, nullptr, Kind::kFlag},
    {IDM_SHOWWBRTAGS, nullptr, Kind::kFlag},
    {IDM_EMPTYGLYPHTABLE, nullptr, Kind::kFlag},
    {IDM_ADDTOGLYPHTABLE, nullptr, Kind::kFlag},
    {IDM_MULTIPLESELECTION, "MultipleSelection", Kind::kFlag},
    {IDM_2D_POSITION, "2D-Position", Kind::kFlag},
    {IDM_2D_ELEMENT, nullptr, Kind::kFlag},
    {IDM_1D_ELEMENT, nullptr, Kind::kFlag},
    {IDM_LIVERESIZE, "LiveResize", Kind::kFlag},
    {IDM_ATOMICSELECTION, nullptr, Kind::kFlag},
    {IDM_AUTOURLDETECT_MODE, nullptr, Kind::kFlag},
    {IDM_IE50_PASTE_MODE, nullptr, Kind::kFlag},
    {IDM_DISABLE_EDITFOCUS_UI, nullptr, Kind::kFlag},
    {IDM_RESPECTVISIBILITY_INDESIGN, nullptr, Kind::kFlag},
    {IDM_CSSEDITING_LEVEL, nullptr, Kind::kFlag},
    {IDM_OVERRIDE_CURSOR, nullptr, Kind::kFlag},
};

const CommandInfo* Find(ULONG id) {
    for (const auto& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// These commands share page.showTagFlags, each owning the bit numbered by its id minus
// IDM_SHOWMISCTAGS. That difference must stay below 32 for the shift to be defined.
bool IsShowTagCommand(ULONG id) { return (id >= IDM_SHOWMISCTAGS && id <= IDM_SHOWALLTAGS) || id == IDM_SHOWWBRTAGS; }

}  // namespace

// Letter case is ignored, so "bold" and "BOLD" both find IDM_BOLD. Rows without a name are passed
// over, which leaves those commands reachable by id alone.
ULONG Editor::CommandIdOfName(const std::string& name) {
    for (const auto& c : kCommands) {
        // Equal lengths are checked first, so the loop below can index both strings with one
        // counter and a prefix such as "Under" does not match "Underline".
        if (!c.name || std::strlen(c.name) != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(c.name[i]));
        if (same) return c.id;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Command bodies (on an Editor's page)

namespace {

// The command bodies behind Exec and the state readers behind QueryStatus. Those that change the
// tree follow one pattern: BeginChange, note the selection as character offsets, change the nodes,
// Reselect from the offsets, EndChange. The offsets carry the selection across, because node
// pointers and child indexes may no longer hold after the change.
class Commands {
public:
    explicit Commands(Editor& editor) : editor_(editor), page_(editor.page()) {}

    // With a caret, the state is that of the node it stands in. With a selection, all its text
    // nodes must have the format, so a half bold selection reads as not bold and the next toggle
    // makes all of it bold. Pictures do not count, and a selection without text gives false.
    bool InlineState(const InlineFormat& format) {
        Range sel = page_.Selection();
        if (sel.Collapsed()) return HasFormat(CaretNode(sel.start), format);
        TextMap map(page_.Doc());
        auto nodes = NodesBetween(map, map.OffsetOf(sel.start), map.OffsetOf(sel.end));
        std::vector<Node*> texts;
        for (Node* n : nodes)
            if (n->IsText()) texts.push_back(n);
        if (texts.empty()) return false;
        return std::all_of(texts.begin(), texts.end(), [&](Node* n) { return HasFormat(n, format); });
    }

    void ToggleInline(const InlineFormat& format) {
        // The state is read once, before anything changes, and fixes the direction for the whole
        // selection. Asking again inside the loop would let nodes already changed influence the
        // rest.
        const bool on = InlineState(format);
        editor_.BeginChange();
        Range sel = page_.Selection();
        if (sel.Collapsed()) {
            // A caret: the next typed text gets (or loses) the format.
            Position at = sel.start;
            if (on) {
                // Matches are overwritten while climbing, so `outer` ends as the outermost one
                // below the paragraph, and a single split there leaves all nested ones. In
                // <b>ab|cd</b> the caret lands between <b>ab</b> and <b>cd</b>, where typed text
                // is plain.
                Node* outer = nullptr;
                for (Node* n = CaretNode(at); n && !(n->IsElement() && IsParagraphTag(n->Tag())); n = n->Parent())
                    if (TagIn(n, format.tags)) outer = n;
                if (outer) {
                    Node* parent = outer->Parent();
                    size_t index = SplitTo(at, parent);
                    page_.SetCaret({parent, index});
                }
            } else {
                std::vector<std::unique_ptr<Node>> nodes;
                nodes.push_back(Node::NewElement(format.wrap));
                // InsertNodes returns the place after the new element, so the child just before
                // that place is the empty element itself. The caret goes inside it, and the next
                // typed text lands there.
                Position after = InsertNodes(at, std::move(nodes));
                page_.SetCaret({after.node->Child(after.offset - 1), 0});
            }
            editor_.EndChange();
            return;
        }
        TextMap map(page_.Doc());
        // Measured before the split and used by Reselect after the merge.
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        auto nodes = SplitRangeIntoNodes(page_, sel);
        for (Node* node : nodes) {
            if (!node->IsText()) continue;
            if (on) {
                // One pass unwraps the innermost match, so nested tags such as <b><strong> take
                // one pass for each of them until none is left above this text.
                Node* ancestor;
                while ((ancestor = FormatAncestor(node, format.tags)) != nullptr) IsolateAndUnwrap(node, ancestor);
            } else if (!HasFormat(node, format)) {
                // Text that already has the format, by tag or by style, is left alone, so a mixed
                // selection gets no doubled tags.
                Wrap(node, Node::NewElement(format.wrap));
            }
        }
        MergeAround(nodes);
        Reselect(s, e);
        editor_.EndChange();
    }

    // <font> attributes: face, size, color; background colour as a style.
    void ApplyFont(const std::string& attr, const std::string& value) {
        editor_.BeginChange();
        Range sel = page_.Selection();
        // A background colour is merged into the existing style attribute so that the element's
        // other properties stay; the remaining values are plain attributes of <font>.
        auto apply = [&](Node* font) {
            if (attr == "background-color")
                font->SetAttr("style", SetStyleProperty(font->AttrOr("style"), "background-color", value));
            else
                font->SetAttr(attr, value);
        };
        // As in ToggleInline, a caret gets an empty element to type into.
        if (sel.Collapsed()) {
            auto font = Node::NewElement("font");
            apply(font.get());
            std::vector<std::unique_ptr<Node>> nodes;
            nodes.push_back(std::move(font));
            Position after = InsertNodes(sel.start, std::move(nodes));
            page_.SetCaret({after.node->Child(after.offset - 1), 0});
            editor_.EndChange();
            return;
        }
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        auto nodes = SplitRangeIntoNodes(page_, sel);
        for (Node* node : nodes) {
            if (!node->IsText()) continue;
            // A <font> that holds nothing but this text is reused, so setting a face and then a
            // size gives one element with both attributes. If it holds more, changing it would
            // affect text outside the selection, so the node gets a <font> of its own inside it,
            // and the inner value wins.
            Node* parent = node->Parent();
            if (parent->Is("font") && parent->ChildCount() == 1)
                apply(parent);
            else
                apply(Wrap(node, Node::NewElement("font")));
        }
        MergeAround(nodes);
        Reselect(s, e);
        editor_.EndChange();
    }

    // The nearest value at or above the start of the selection, climbing past the paragraph up to
    // the root, since <font> may surround whole blocks. For the colour, the body's `text`
    // attribute is the last resort. An empty result means nothing is set, and callers choose their
    // own default.
    std::string FontValue(const std::string& attr) {
        Range sel = page_.Selection();
        for (Node* n = CaretNode(sel.start); n; n = n->Parent()) {
            if (!n->IsElement()) continue;
            if (attr == "background-color") {
                if (const std::string* style = n->Attr("style")) {
                    std::string v = StyleProperty(*style, "background-color");
                    if (!v.empty()) return v;
                }
                continue;
            }
            if (n->Is("font"))
                if (const std::string* v = n->Attr(attr)) return *v;
            if (attr == "color" && n->Is("body"))
                if (const std::string* v = n->Attr("text")) return *v;
        }
        return {};
    }

    // The paragraphs the selection touches; with `create`, inline content straight in the body
    // (or a cell) is first made a paragraph.
    std::vector<Node*> Blocks(bool create) {
        // With `create` false the tree is not touched, which is what lets the status queries call
        // this. With it true, nodes may be added, so callers take their offsets beforehand.
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        std::vector<Node*> found;
        std::vector<Node*> touched;
        for (const auto& seg : map.Segments()) {
            // A caret also matches at the end of a segment, and the break below keeps the first
            // match alone. A range needs a real overlap: with "ab" at 0 to 2 and the next block's
            // "cd" at 3 to 5, a range of 0 to 3 touches "ab" but not "cd". Empty blocks have no
            // length to overlap, so they count when they lie between the ends, both included.
            bool overlaps = s == e ? (s >= seg.start && s <= seg.start + seg.length)
                                   : (seg.start < e && seg.start + seg.length > s) || (seg.length == 0 && seg.start >= s && seg.start <= e);
            if (overlaps) touched.push_back(seg.node);
            if (s == e && overlaps) break;
        }
        Node* root = EditRoot(page_.Doc());
        for (Node* node : touched) {
            // Text, atomic elements and elements with children are looked up from their parent,
            // while an empty block is looked up from itself. An empty paragraph is then taken as
            // its own block, and a node with no paragraph above it falls back to the edit root.
            Node* block = ParagraphOf(node->IsText() || node->ChildCount() || IsAtomicTag(node->Tag()) ? node->Parent() : node);
            if (node->IsElement() && IsParagraphTag(node->Tag()) && node->ChildCount() == 0) block = node;
            if (!block) block = root;
            // A container may hold several lines, so formatting it as a whole would reach beyond
            // the selected line.
            const bool container = block == root || block->Is("td") || block->Is("th") ||
                                   block->Is("blockquote") || HasBlockChild(block);
            if (block == node && (block == root || block->Is("td") || block->Is("th"))) {
                // An empty body or cell: a paragraph is made in it.
                if (!create) continue;
                // AppendChild returns the placed node, so the new paragraph becomes the block.
                block = block->AppendChild(Node::NewElement("p"));
            } else if (container && block != node) {
                // Inline content beside blocks: its line becomes a paragraph of its own.
                if (!create) {
                    // The body and cells are not reported as blocks of their own. A blockquote, or
                    // another block with blocks inside, does stay in the list; Outdent relies on
                    // that for text directly in a blockquote.
                    if (block == root || block->Is("td") || block->Is("th")) continue;
                } else {
                    block = WrapLine(block, node);
                }
            }
            // Several runs of one line lead to the same block, which is listed once. This also
            // covers a line just wrapped above, because the block of its next run is looked up
            // after the wrapping and finds the new <p>.
            if (std::find(found.begin(), found.end(), block) == found.end()) found.push_back(block);
        }
        // Only the innermost: moving a block that holds another one it was listed with would
        // move the target into itself.
        std::vector<Node*> innermost;
        // A block is dropped if it appears among the ancestors of any other listed block.
        for (Node* block : found) {
            bool holdsAnother = false;
            for (Node* other : found)
                for (Node* n = other->Parent(); n && !holdsAnother; n = n->Parent()) holdsAnother = n == block;
            if (!holdsAnother) innermost.push_back(block);
        }
        return innermost;
    }

    // True when `node` is `inner` or one of its ancestors.
    static bool Holds(const Node* node, const Node* inner) {
        for (const Node* n = inner; n; n = n->Parent())
            if (n == node) return true;
        return false;
    }

    static bool HasBlockChild(const Node* element) {
        for (const auto& child : element->Children())
            if (child->IsElement() && IsBlockTag(child->Tag())) return true;
        return false;
    }

    // Puts the inline content around `inside` (a child line of `container`) into a <p>.
    Node* WrapLine(Node* container, Node* inside) {
        // `inside` must lie somewhere below `container`; the climb ends at the direct child
        // holding it.
        Node* child = inside;
        while (child->Parent() != container) child = child->Parent();
        // The line grows both ways until a block element or the end of the container. With
        // children h1, "a", b, "c", ul and "c" as the start (index 3), `first` becomes 1 and
        // `last` 4.
        size_t first = child->IndexInParent(), last = first + 1;
        auto isInline = [](Node* n) { return !(n->IsElement() && IsBlockTag(n->Tag())); };
        while (first > 0 && isInline(container->Child(first - 1))) --first;
        while (last < container->ChildCount() && isInline(container->Child(last))) ++last;
        Node* para = container->InsertChild(first, Node::NewElement("p"));
        // The new <p> sits at `first`, so the line begins at first + 1, and each removal moves the
        // next child into that index. In the example the child at index 2 is taken three times.
        for (size_t i = first; i < last; ++i) para->AppendChild(container->RemoveChild(first + 1));
        return para;
    }

    // Judged by the first block of the selection, or by the caret's node when there is none. The
    // nearest element that states an alignment wins, and on one element the attribute is asked
    // before the style. With none stated, the answer is "left".
    std::string Alignment() {
        auto blocks = Blocks(false);
        Node* start = blocks.empty() ? CaretNode(page_.Selection().start) : blocks.front();
        for (Node* n = start; n; n = n->Parent()) {
            if (!n->IsElement()) continue;
            if (const std::string* align = n->Attr("align")) return *align;
            if (const std::string* style = n->Attr("style")) {
                std::string v = StyleProperty(*style, "text-align");
                if (!v.empty()) return v;
            }
        }
        return "left";
    }

    void Justify(const char* align) {
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        // Blocks(true) may wrap loose lines in new paragraphs, so the offsets above are taken
        // first.
        for (Node* block : Blocks(true)) block->SetAttr("align", align);
        Reselect(s, e);
        editor_.EndChange();
    }

    // Takes `child` out of its container, splitting the container around it; `tag` renames it.
    static Node* LiftOut(Node* child, const char* tag) {
        // Lifting b out of <ul>a b c</ul> gives <ul>a</ul>, b, <ul>c</ul>. The container's
        // remaining items keep their order, and callers may lift one item after another because
        // the parent is read afresh on each call.
        Node* container = child->Parent();
        Node* outer = container->Parent();
        size_t index = child->IndexInParent();
        // The later siblings move into a copy of the container placed right after it. The lifted
        // child is inserted at that same index afterwards, which pushes the copy behind it.
        if (index + 1 < container->ChildCount()) {
            auto tail = ShallowClone(*container);
            while (container->ChildCount() > index + 1) tail->AppendChild(container->RemoveChild(index + 1));
            outer->InsertChild(container->IndexInParent() + 1, std::move(tail));
        }
        std::unique_ptr<Node> moved = container->RemoveChild(index);
        // Renaming builds a new element and destroys the old one, so with a `tag` the pointer
        // passed as `child` is dead afterwards; the returned node takes its place.
        if (tag) moved = Rename(*moved, tag);
        Node* placed = outer->InsertChild(container->IndexInParent() + 1, std::move(moved));
        // Lifting the first or sole child leaves nothing in front, and the empty container is
        // removed.
        if (container->ChildCount() == 0) container->Detach();
        return placed;
    }

    // An element's tag is changed by moving its children into a new element. The children stay the
    // same nodes, but of the attributes `align` alone is carried over. The emptied original is
    // left to the caller to remove.
    static std::unique_ptr<Node> Rename(Node& element, const char* tag) {
        auto renamed = Node::NewElement(tag);
        if (const std::string* align = element.Attr("align")) renamed->SetAttr("align", *align);
        while (element.ChildCount()) renamed->AppendChild(element.RemoveChild(0));
        return renamed;
    }

    static void Replace(Node* element, const char* tag) {
        Node* parent = element->Parent();
        size_t index = element->IndexInParent();
        // The children have to be moved out before RemoveChild, whose result is discarded here, so
        // `element` must not be used after that. The new element goes in at the index noted
        // beforehand.
        auto renamed = Rename(*element, tag);
        parent->RemoveChild(index);
        parent->InsertChild(index, std::move(renamed));
    }

    bool ListState(const char* listTag) {
        auto blocks = Blocks(false);
        // Needed because all_of is true for an empty list, which would show the button pressed
        // with no block at all.
        if (blocks.empty()) return false;
        return std::all_of(blocks.begin(), blocks.end(), [&](Node* b) { return b->Is("li") && b->Parent()->Is(listTag); });
    }

    void List(const char* listTag) {
        // Works as a toggle in three ways: a selection wholly in this kind of list leaves it,
        // items wholly in <ul> or <ol> have their lists converted, and anything else is gathered
        // into a new list.
        const bool on = ListState(listTag);
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        auto blocks = Blocks(true);
        if (on) {
            // The split lists left by one item are what the next item is lifted from, so
            // unselected items before and after stay in lists.
            for (Node* li : blocks) LiftOut(li, "p");
        } else if (!blocks.empty() &&
                   std::all_of(blocks.begin(), blocks.end(), [](Node* b) { return b->Is("li") && (b->Parent()->Is("ul") || b->Parent()->Is("ol")); })) {
            // Each list is collected once, though several selected items may share it, because
            // Replace destroys the old element. The whole list is converted, including items
            // outside the selection.
            std::vector<Node*> lists;
            for (Node* li : blocks)
                if (std::find(lists.begin(), lists.end(), li->Parent()) == lists.end()) lists.push_back(li->Parent());
            for (Node* list : lists) Replace(list, listTag);
        } else if (!blocks.empty()) {
            Node* first = blocks.front();
            // The list is placed before the first block and the blocks are then moved into it in
            // document order.
            Node* list = first->Parent()->InsertChild(first->IndexInParent(), Node::NewElement(listTag));
            for (Node* block : blocks) {
                // A block that contains the new list cannot be moved into it without making a loop
                // in the tree.
                if (Holds(block, list)) continue;
                if (block->Is("li")) {
                    list->AppendChild(block->Detach());
                } else {
                    // Rename takes the children out first, and Detach then drops the empty shell.
                    std::unique_ptr<Node> li = Rename(*block, "li");
                    block->Detach();
                    list->AppendChild(std::move(li));
                }
            }
        }
        Reselect(s, e);
        editor_.EndChange();
    }

    void Indent() {
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        std::vector<Node*> items;
        for (Node* block : Blocks(true)) {
            // A list item stands for its whole list, so a list is indented once however many of
            // its items are selected, and no <li> ends up outside a list. Cells are skipped on the
            // next line, as moving one would break its row.
            Node* item = block->Is("li") || block->Is("td") || block->Is("th") ? block->Parent() : block;
            if (block->Is("td") || block->Is("th")) continue;
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
        if (!items.empty()) {
            auto quote = Node::NewElement("blockquote");
            quote->SetAttr("dir", "ltr");
            quote->SetAttr("style", "margin-right: 0px");
            Node* first = items.front();
            // The quote is placed before the items are moved, while the first item still marks the
            // spot. The Holds test below keeps an item that contains the quote from being moved
            // into it.
            Node* placed = first->Parent()->InsertChild(first->IndexInParent(), std::move(quote));
            for (Node* item : items)
                if (!Holds(item, placed)) placed->AppendChild(item->Detach());
        }
        Reselect(s, e);
        editor_.EndChange();
    }

    // Enabled when some selected block is, or lies in, a blockquote or list item. Nothing is
    // created here, as QueryStatus calls it.
    bool CanOutdent() {
        for (Node* block : Blocks(false)) {
            for (Node* n = block; n; n = n->Parent())
                if (n->Is("blockquote") || n->Is("li")) return true;
        }
        return false;
    }

    void Outdent() {
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        for (Node* block : Blocks(false)) {
            Node* quote = nullptr;
            // Finds the nearest blockquote, the block itself included. A blockquote is dealt with
            // before the list, so a list inside a quote comes out of the quote while its items
            // remain items.
            for (Node* n = block; n && !quote; n = n->Parent())
                if (n->Is("blockquote")) quote = n;
            if (quote == block) {
                // Text straight in the blockquote: the blockquote itself goes.
                Unwrap(quote);
            } else if (quote) {
                // The direct child of the quote is what moves, so a block nested deeper takes its
                // enclosing list or table along. The null tag keeps the element as it is.
                Node* item = block;
                while (item->Parent() != quote) item = item->Parent();
                LiftOut(item, nullptr);
            } else if (block->Is("li")) {
                LiftOut(block, "p");
            }
        }
        Reselect(s, e);
        editor_.EndChange();
    }

    // Accepts a display name, "h1" or "<h1>", all matched with exact letter case. The result
    // points at a string literal and needs no freeing; null means an unknown name, which
    // SetBlockFormat answers with E_INVALIDARG.
    static const char* TagOfBlockFormat(const std::string& name) {
        static const struct {
            const char* name;
            const char* tag;
        } kFormats[] = {{"Normal", "p"},         {"Formatted", "pre"},  {"Address", "address"},
                        {"Heading 1", "h1"},     {"Heading 2", "h2"},   {"Heading 3", "h3"},
                        {"Heading 4", "h4"},     {"Heading 5", "h5"},   {"Heading 6", "h6"},
                        {"Numbered List", "ol"}, {"Bulleted List", "ul"}, {"Directory List", "dir"},
                        {"Menu List", "menu"},   {"Definition Term", "dt"}, {"Definition", "dd"}};
        for (const auto& f : kFormats)
            if (name == f.name) return f.tag;
        // Also the tag itself, "<h1>" or "h1".
        std::string tag = name;
        if (tag.size() > 2 && tag.front() == '<' && tag.back() == '>') tag = tag.substr(1, tag.size() - 2);
        for (const auto& f : kFormats)
            if (tag == f.tag) return f.tag;
        return nullptr;
    }

    std::string BlockFormat() {
        auto blocks = Blocks(false);
        if (blocks.empty()) return "Normal";
        Node* block = blocks.front();
        // An item is named after its list, so <li> in <ol> reads as "Numbered List". Tags without
        // an entry, such as <p> or <div>, read as "Normal".
        const std::string tag = block->Is("li") ? block->Parent()->Tag() : block->Tag();
        static const struct {
            const char* tag;
            const char* name;
        } kNames[] = {{"pre", "Formatted"},    {"address", "Address"},     {"h1", "Heading 1"},
                      {"h2", "Heading 2"},     {"h3", "Heading 3"},        {"h4", "Heading 4"},
                      {"h5", "Heading 5"},     {"h6", "Heading 6"},        {"ol", "Numbered List"},
                      {"ul", "Bulleted List"}, {"dir", "Directory List"},  {"menu", "Menu List"},
                      {"dt", "Definition Term"}, {"dd", "Definition"}};
        for (const auto& n : kNames)
            if (tag == n.tag) return n.name;
        return "Normal";
    }

    HRESULT SetBlockFormat(const std::string& name) {
        const char* tag = TagOfBlockFormat(name);
        if (!tag) return E_INVALIDARG;
        if (std::strcmp(tag, "ol") == 0 || std::strcmp(tag, "ul") == 0) {
            // List toggles, while this command sets. Without the test, choosing "Numbered List" on
            // a numbered list would take it away.
            if (!ListState(tag)) List(tag);
            return S_OK;
        }
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        // A list item leaves its list as it takes the new tag. Cells and the body keep theirs,
        // since renaming them would break the table or the page, and a block that already has the
        // tag keeps its other attributes by not being rebuilt.
        for (Node* block : Blocks(true)) {
            if (block->Is("li"))
                LiftOut(block, tag);
            else if (!block->Is("td") && !block->Is("th") && !block->Is("body") && !block->Is(tag))
                Replace(block, tag);
        }
        Reselect(s, e);
        editor_.EndChange();
        return S_OK;
    }

    void InsertAtSelection(std::vector<std::unique_ptr<Node>> nodes) {
        editor_.BeginChange();
        Range sel = page_.Selection();
        Position at = sel.start;
        if (!sel.Collapsed()) {
            // The start is kept as an offset because deleting the contents can remove the very
            // node it points into. A new map then finds the same place in the changed tree.
            size_t offset = TextMap(page_.Doc()).OffsetOf(sel.start);
            DeleteContents(sel);
            at = TextMap(page_.Doc()).PositionOf(offset);
        }
        Position after = InsertNodes(at, std::move(nodes));
        TextMap map(page_.Doc());
        // Going through an offset turns the raw place after the new nodes into a proper caret
        // place. The later of two equal places is taken, so the caret falls after the inserted
        // content.
        page_.SetCaret(map.PositionOf(map.OffsetOf(after), true));
        editor_.EndChange();
    }

    HRESULT Hyperlink(const std::string& url) {
        Range sel = page_.Selection();
        editor_.BeginChange();
        if (sel.Collapsed()) {
            // A caret within a link changes that link's address. Elsewhere a new link is inserted
            // with the address as its text, since an empty link would show nothing.
            if (Node* link = FormatAncestor(CaretNode(sel.start), {"a"})) {
                link->SetAttr("href", url);
            } else {
                auto a = Node::NewElement("a");
                a->SetAttr("href", url);
                a->AppendChild(Node::NewText(url));
                std::vector<std::unique_ptr<Node>> nodes;
                nodes.push_back(std::move(a));
                Position after = InsertNodes(sel.start, std::move(nodes));
                page_.SetCaret(after);
            }
            editor_.EndChange();
            return S_OK;
        }
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        auto nodes = SplitRangeIntoNodes(page_, sel);
        // Pictures are not filtered out as they are for character formats, so a selected picture
        // becomes a link too. A node already in a link gets no second <a> around it; the existing
        // link takes the new address along its whole length.
        for (Node* node : nodes) {
            if (Node* link = FormatAncestor(node, {"a"})) {
                link->SetAttr("href", url);
                continue;
            }
            auto a = Node::NewElement("a");
            a->SetAttr("href", url);
            Wrap(node, std::move(a));
        }
        MergeAround(nodes);
        Reselect(s, e);
        editor_.EndChange();
        return S_OK;
    }

    void Unlink() {
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        std::vector<Node*> nodes = sel.Collapsed() ? std::vector<Node*>{CaretNode(sel.start)} : NodesBetween(map, s, e);
        // A link reaching beyond the selection is unwrapped whole, with no split at the ends.
        for (Node* node : nodes)
            while (Node* link = FormatAncestor(node, {"a"})) Unwrap(link);
        Reselect(s, e);
        editor_.EndChange();
    }

    void RemoveFormat() {
        editor_.BeginChange();
        Range sel = page_.Selection();
        TextMap map(page_.Doc());
        size_t s = map.OffsetOf(sel.start), e = map.OffsetOf(sel.end);
        auto nodes = SplitRangeIntoNodes(page_, sel);
        for (Node* node : nodes) {
            // Each round takes the outermost format element below the paragraph and frees this
            // node from it, until none is left. Text outside the selection keeps its format
            // because the element is split around the node. Links are passed over, as removing
            // them is Unlink's job.
            while (true) {
                Node* outer = nullptr;
                for (Node* n = node->Parent(); n && !(n->IsElement() && IsParagraphTag(n->Tag())); n = n->Parent())
                    if (n->IsElement() && IsInlineFormatTag(n->Tag()) && !n->Is("a")) outer = n;
                if (!outer) break;
                IsolateAndUnwrap(node, outer);
            }
        }
        MergeAround(nodes);
        Reselect(s, e);
        editor_.EndChange();
    }

    // Needs offsets measured before the change and a fresh map made after it. A range starts at
    // the later of two equal places so that it begins in the selected text. For a caret both ends
    // must resolve the same way, or one offset could give two different places and the caret would
    // read as a selection.
    void Reselect(size_t s, size_t e) {
        TextMap map(page_.Doc());
        page_.SetSelection({map.PositionOf(s, s != e), map.PositionOf(e)});
    }

    HRESULT Copy(bool cut) {
        std::string html = editor_.SelectionHtml();
        // CF_TEXT is kept in code page 936, while the HTML stays UTF-8.
        std::string text = Utf8ToCp936(editor_.SelectionText());
        if (html.empty() && text.empty()) return E_FAIL;
        if (!PutHtmlOnClipboard(page_.hostWindow, html, text)) return E_FAIL;
        // The deletion comes last, so a clipboard that cannot be opened leaves the document as it
        // was.
        if (cut) editor_.DeleteSelection();
        return S_OK;
    }

    HRESULT Paste() {
        bool found = false;
        // Tried in order: HTML, a picture, plain text. HTML whose fragment cannot be extracted
        // falls through to the next kind.
        std::string clip = ReadClipboard(page_.hostWindow, HtmlClipboardFormat(), &found);
        std::string fragment;
        if (found && ExtractHtmlClipboardFragment(clip, fragment)) {
            auto nodes = ParseFragment(fragment);
            // Clipboard HTML comes from other programs, so scripts, event attributes and the like
            // are stripped while the nodes are still apart from the page.
            SanitizeFragment(nodes);
            InsertAtSelection(std::move(nodes));
            return S_OK;
        }
        // A picture (a screenshot, a picture copied from a rich edit) goes into the page whole, as
        // the picture address pasted pictures carry; a text copied with it only stands for it.
        std::vector<uint8_t> png;
        if (ReadClipboardPicture(page_.hostWindow, &png)) {
            auto img = Node::NewElement("img");
            img->SetAttr("src", PngDataUrl(png));
            std::vector<std::unique_ptr<Node>> nodes;
            nodes.push_back(std::move(img));
            InsertAtSelection(std::move(nodes));
            return S_OK;
        }
        std::string text = ReadClipboard(page_.hostWindow, CF_TEXT, &found);
        // Nothing usable on the clipboard is not an error: the page stays unchanged and the answer
        // is S_OK.
        if (!found) return S_OK;
        editor_.InsertText(Cp936ToUtf8(text));
        return S_OK;
    }

    HRESULT FontDialog() {
        LOGFONTA font{};
        std::string face = Utf8ToCp936(FontValue("face"));
        // The structure starts zeroed and at most its size less one is copied, so a long name is
        // cut and still ends in a zero.
        std::strncpy(font.lfFaceName, face.c_str(), sizeof(font.lfFaceName) - 1);
        font.lfWeight = InlineState(kBold) ? 700 : 400;
        font.lfItalic = InlineState(kItalic) ? 1 : 0;
        font.lfUnderline = InlineState(kUnderline) ? 1 : 0;
        font.lfStrikeOut = InlineState(kStrike) ? 1 : 0;
        CHOOSEFONTA cf{};
        cf.lStructSize = sizeof(cf);
        cf.hwndOwner = page_.hostWindow;
        cf.lpLogFont = &font;
        cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
        cf.rgbColors = static_cast<COLORREF>(ColorRefOf(FontValue("color")));
        // Cancelling leaves before any change is made.
        if (!ChooseFontA(&cf)) return OLECMDERR_E_CANCELED;
        if (font.lfFaceName[0]) ApplyFont("face", Cp936ToUtf8(font.lfFaceName));
        // ChooseFont reports tenths of a point: 120 becomes 12 points, which is HTML size 3.
        if (cf.iPointSize > 0) ApplyFont("size", std::to_string(HtmlSizeOfPoints(cf.iPointSize / 10)));
        ApplyFont("color", ColorText(SwapRedBlue(static_cast<long>(cf.rgbColors))));
        // ToggleInline flips, so it is called only where the dialog's choice differs from the
        // state now. Reading the state again is sound because the steps before restore the
        // selection they worked on.
        if ((font.lfWeight >= 700) != InlineState(kBold)) ToggleInline(kBold);
        if ((font.lfItalic != 0) != InlineState(kItalic)) ToggleInline(kItalic);
        if ((font.lfUnderline != 0) != InlineState(kUnderline)) ToggleInline(kUnderline);
        if ((font.lfStrikeOut != 0) != InlineState(kStrike)) ToggleInline(kStrike);
        return S_OK;
    }

    static int HtmlSizeOfPoints(int points) {
        static const int kPoints[] = {8, 10, 12, 14, 18, 24, 36};
        int size = 1;
        // Takes the largest size whose point value is not above `points`: 11 gives 2, 12 gives 3,
        // anything below 8 gives 1, and 36 or more gives 7.
        for (int i = 0; i < 7; ++i)
            if (points >= kPoints[i]) size = i + 1;
        return size;
    }

    // "bold,italic,underline,size,fore,back,face" with colours as "r.g.b" or empty.
    HRESULT ComposeSettings(const std::string& text) {
        std::vector<std::string> fields;
        size_t pos = 0;
        // Six commas are required; with fewer, the call fails before page_.compose is touched. The
        // seventh field takes the rest, commas included, so "1,0,0,9,,,Arial,Helvetica" gives the
        // face "Arial,Helvetica".
        while (fields.size() < 6) {
            size_t comma = text.find(',', pos);
            if (comma == std::string::npos) return E_INVALIDARG;
            fields.push_back(text.substr(pos, comma - pos));
            pos = comma + 1;
        }
        fields.push_back(text.substr(pos));
        auto& c = page_.compose;
        c.bold = fields[0] == "1";
        c.italic = fields[1] == "1";
        c.underline = fields[2] == "1";
        c.size = std::atoi(fields[3].c_str());
        // Sizes outside 1 to 7, and text that atoi reads as 0, are stored as 0. The 9 in the
        // example above ends up as 0.
        if (c.size < 1 || c.size > 7) c.size = 0;
        // An empty or unreadable colour is stored as an empty string; one that can be read is
        // stored in ColorText's form.
        long fore = fields[4].empty() ? -1 : ParseColor(fields[4]);
        long back = fields[5].empty() ? -1 : ParseColor(fields[5]);
        c.foreColor = fore < 0 ? std::string() : ColorText(fore);
        c.backColor = back < 0 ? std::string() : ColorText(back);
        c.face = fields[6];
        c.active = true;
        return S_OK;
    }

private:
    Editor& editor_;
    Page& page_;
};

// Whether a command shows as pressed. It reads state and changes nothing.
bool Latched(Commands& cmd, ULONG id, Page& page) {
    switch (id) {
    case IDM_BOLD: return cmd.InlineState(kBold);
    case IDM_ITALIC: return cmd.InlineState(kItalic);
    case IDM_UNDERLINE: return cmd.InlineState(kUnderline);
    case IDM_STRIKETHROUGH: return cmd.InlineState(kStrike);
    case IDM_SUBSCRIPT: return cmd.InlineState(kSub);
    case IDM_SUPERSCRIPT: return cmd.InlineState(kSup);
    case IDM_JUSTIFYLEFT: {
        std::string a = cmd.Alignment();
        // The three alignment buttons have no place for justified text, so it shows as left.
        return a == "left" || a == "justify";
    }
    case IDM_JUSTIFYCENTER: return cmd.Alignment() == "center";
    case IDM_JUSTIFYRIGHT: return cmd.Alignment() == "right";
    case IDM_ORDERLIST: return cmd.ListState("ol");
    case IDM_UNORDERLIST: return cmd.ListState("ul");
    case IDM_OVERWRITE: return page.overwrite;
    default: return IsShowTagCommand(id) && (page.showTagFlags & (1u << (id - IDM_SHOWMISCTAGS))) != 0;
    }
}

}  // namespace

DWORD Editor::QueryStatus(ULONG command) {
    const CommandInfo* info = Find(command);
    if (!info) return 0;
    DWORD status = OLECMDF_SUPPORTED;
    const bool design = page_.DesignMode();
    const bool hasSelection = !page_.Selection().Collapsed();
    bool enabled = false;
    switch (info->kind) {
    case Kind::kAlways: enabled = true; break;
    case Kind::kSelection: enabled = hasSelection; break;
    case Kind::kFlag: enabled = true; break;
    case Kind::kEdit: enabled = design; break;
    }
    // The tests below can only take the enabled state away, so an edit command outside design mode
    // skips them along with the map building some of them need.
    if (enabled) {
        switch (command) {
        case IDM_CUT: enabled = hasSelection; break;
        case IDM_UNDO: enabled = CanUndo(); break;
        case IDM_REDO: enabled = CanRedo(); break;
        case IDM_PASTE: enabled = ClipboardHasContent(); break;
        case IDM_UNLINK: {
            TextMap map(page_.Doc());
            Range sel = page_.Selection();
            auto nodes = sel.Collapsed() ? std::vector<Node*>{CaretNode(sel.start)}
                                         : NodesBetween(map, map.OffsetOf(sel.start), map.OffsetOf(sel.end));
            enabled = std::any_of(nodes.begin(), nodes.end(), [](Node* n) { return FormatAncestor(n, {"a"}) != nullptr; });
            break;
        }
        case IDM_OUTDENT: {
            Commands cmd(*this);
            enabled = cmd.CanOutdent();
            break;
        }
        default: break;
        }
    }
    if (enabled) status |= OLECMDF_ENABLED;
    // The pressed state is worked out even for a disabled command, so a toolbar can show the
    // format at the caret while browsing.
    Commands cmd(*this);
    if (Latched(cmd, command, page_)) status |= OLECMDF_LATCHED;
    return status;
}

HRESULT Editor::Exec(ULONG command, DWORD option, const VARIANT* in, VARIANT* out) {
    // VariantInit does not free anything, so a caller must not pass a variant that still owns a
    // value. Doing it first means the failure returns below leave `out` empty.
    if (out) VariantInit(out);
    const CommandInfo* info = Find(command);
    if (!info) return OLECMDERR_E_NOTSUPPORTED;
    // The same test a toolbar sees decides here, so a command shown as disabled is also refused
    // when run directly.
    if (!(QueryStatus(command) & OLECMDF_ENABLED)) {
        // Getters answer in browse mode too.
        const bool getter = out && !HasValue(in) &&
                            (command == IDM_FONTNAME || command == IDM_FONTSIZE || command == IDM_FORECOLOR ||
                             command == IDM_BACKCOLOR || command == IDM_BLOCKFMT);
        if (!getter) return OLECMDERR_E_DISABLED;
    }
    Commands cmd(*this);
    // An out variant without an in value asks for the current value; with both given, the value is
    // set.
    const bool wantsValue = out && !HasValue(in);
    switch (command) {
    case IDM_BOLD: cmd.ToggleInline(kBold); return S_OK;
    case IDM_ITALIC: cmd.ToggleInline(kItalic); return S_OK;
    case IDM_UNDERLINE: cmd.ToggleInline(kUnderline); return S_OK;
    case IDM_STRIKETHROUGH: cmd.ToggleInline(kStrike); return S_OK;
    case IDM_SUBSCRIPT: cmd.ToggleInline(kSub); return S_OK;
    case IDM_SUPERSCRIPT: cmd.ToggleInline(kSup); return S_OK;
    case IDM_FONTNAME: {
        if (wantsValue) {
            SetBstr(out, cmd.FontValue("face"));
            return S_OK;
        }
        std::string face = Utf8Of(in);
        if (face.empty()) return E_INVALIDARG;
        cmd.ApplyFont("face", face);
        return S_OK;
    }
    case IDM_FONTSIZE: {
        if (wantsValue) {
            std::string size = cmd.FontValue("size");
            // Without a <font> size the answer is 3, the normal HTML size.
            SetI4(out, size.empty() ? 3 : std::atoi(size.c_str()));
            return S_OK;
        }
        long size = 0;
        // Takes a number or a numeric text, and refuses sizes outside 1 to 7.
        if (!IntOf(in, &size) || size < 1 || size > 7) return E_INVALIDARG;
        cmd.ApplyFont("size", std::to_string(size));
        return S_OK;
    }
    case IDM_FORECOLOR:
    case IDM_BACKCOLOR: {
        const char* attr = command == IDM_FORECOLOR ? "color" : "background-color";
        if (wantsValue) {
            SetI4(out, ColorRefOf(cmd.FontValue(attr)));
            return S_OK;
        }
        std::string color = ColorOf(in);
        if (color.empty()) return E_INVALIDARG;
        cmd.ApplyFont(attr, color);
        return S_OK;
    }
    case IDM_JUSTIFYLEFT: cmd.Justify("left"); return S_OK;
    case IDM_JUSTIFYCENTER: cmd.Justify("center"); return S_OK;
    case IDM_JUSTIFYRIGHT: cmd.Justify("right"); return S_OK;
    case IDM_ORDERLIST: cmd.List("ol"); return S_OK;
    case IDM_UNORDERLIST: cmd.List("ul"); return S_OK;
    case IDM_INDENT: cmd.Indent(); return S_OK;
    case IDM_OUTDENT: cmd.Outdent(); return S_OK;
    case IDM_REMOVEFORMAT: cmd.RemoveFormat(); return S_OK;
    case IDM_SELECTALL: SelectAll(); return S_OK;
    case IDM_CLEARSELECTION: CollapseSelection(true); return S_OK;
    case IDM_DELETE:
        if (!page_.Selection().Collapsed())
            DeleteSelection();
        else
            DeleteForward();
        return S_OK;
    case IDM_UNDO: Undo(); return S_OK;
    case IDM_REDO: Redo(); return S_OK;
    case IDM_COPY: return cmd.Copy(false);
    case IDM_CUT: return cmd.Copy(true);
    case IDM_PASTE: return cmd.Paste();
    case IDM_HORIZONTALLINE: {
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.push_back(Node::NewElement("hr"));
        cmd.InsertAtSelection(std::move(nodes));
        return S_OK;
    }
    case IDM_LINEBREAKNORMAL: InsertLineBreak(); return S_OK;
    case IDM_PARAGRAPH: return cmd.SetBlockFormat("Normal");
    case IDM_IMAGE:
    case IDM_HYPERLINK: {
        std::string url = Utf8Of(in);
        if (url.empty()) {
            // A prompt needs both the caller's consent and a handler on the page. Without either,
            // a missing address counts as cancelled.
            if (option == OLECMDEXECOPT_DONTPROMPTUSER || !page_.promptForUrl) return OLECMDERR_E_CANCELED;
            std::string asked = command == IDM_HYPERLINK ? "http://" : "";
            // `asked` goes in as the suggested text and comes back as the answer, in code page
            // 936, hence the conversion below.
            if (!page_.promptForUrl(command, asked) || asked.empty()) return OLECMDERR_E_CANCELED;
            url = Cp936ToUtf8(asked);
        }
        if (command == IDM_HYPERLINK) return cmd.Hyperlink(url);
        auto img = Node::NewElement("img");
        img->SetAttr("src", url);
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.push_back(std::move(img));
        cmd.InsertAtSelection(std::move(nodes));
        return S_OK;
    }
    case IDM_UNLINK: cmd.Unlink(); return S_OK;
    case IDM_BLOCKFMT:
        if (wantsValue) {
            SetBstr(out, cmd.BlockFormat());
            return S_OK;
        }
        return cmd.SetBlockFormat(Utf8Of(in));
    case IDM_GETBLOCKFMTS: {
        if (!out) return E_INVALIDARG;
        const auto& names = BlockFormatNames();
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
        if (!array) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
            BSTR name = platform::com::AllocBstrFromUtf8(names[static_cast<size_t>(i)]);
            // SafeArrayPutElement stores its own copy of the string, so the local one is freed on
            // each round.
            SafeArrayPutElement(array, &i, name);
            SysFreeString(name);
        }
        // From here the array belongs to the caller, who frees it by clearing the variant.
        out->vt = VT_ARRAY | VT_BSTR;
        out->parray = array;
        return S_OK;
    }
    case IDM_FONT: return cmd.FontDialog();
    case IDM_REFRESH: page_.Notify(kPageRefresh); return S_OK;
    case IDM_OVERWRITE: {
        long flag = 0;
        if (wantsValue) {
            SetBool(out, page_.overwrite);
            return S_OK;
        }
        // A number or boolean sets the mode; without a readable value the command toggles it.
        page_.overwrite = IntOf(in, &flag) ? flag != 0 : !page_.overwrite;
        return S_OK;
    }
    case IDM_COMPOSESETTINGS: return cmd.ComposeSettings(Utf8Of(in));
    case IDM_2D_ELEMENT:
        SetBool(out, false);
        return S_OK;
    case IDM_1D_ELEMENT:
        SetBool(out, true);
        return S_OK;
    default:
        if (IsShowTagCommand(command)) {
            long flag = 0;
            unsigned bit = 1u << (command - IDM_SHOWMISCTAGS);
            // Unlike overwrite, this does not toggle: a missing, unreadable or zero value clears
            // the bit.
            if (IntOf(in, &flag) && flag)
                page_.showTagFlags |= bit;
            else
                page_.showTagFlags &= ~bit;
        }
        // The remaining flag commands have no effect on this renderer.
        return S_OK;
    }
}

}  // namespace platform::html

/*
 * Works out the style of an HTML element from markup and CSS. A StyleResolver parses the
 * document's style elements once into rules sorted by rising precedence. Compute then copies the
 * inherited values from the parent's finished style and applies tag defaults, HTML attributes,
 * matching rules and the inline style in that order, each step overwriting the one before. Parents
 * must therefore be computed before their children. Most measures become whole pixels at once,
 * while width and height stay Lengths because a percentage needs a base that is not known here.
 */
#include "platform/html/style/style.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/text_case.h"

namespace platform::html {
namespace {

// Returns a view into the caller's text, so the text must outlive the result. The casts are needed
// because isspace is undefined for negative char values, which bytes from 0x80 up can be.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Splits at white space outside parentheses ("1px solid rgb(1, 2, 3)").
std::vector<std::string> Words(std::string_view s) {
    // Commas outside parentheses separate too, and empty words are dropped. "1px solid rgb(1, 2,
    // 3)" gives three words, while the bare "1, 2, 3" that ParseColor passes in also gives three.
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        if (c == '(') ++depth;
        // A stray closing parenthesis is ignored, so the depth cannot go below zero and separators
        // keep working after it.
        if (c == ')' && depth > 0) --depth;
        if (depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == ',')) {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// Names are in lower case, because ParseColor lowers its input and compares exactly.
struct NamedColor {
    const char* name;
    COLORREF value;
};
// Packs a COLORREF, with red in the low byte: orange, 255, 165, 0, becomes 0x00A5FF. Arguments
// must lie in 0 to 255, or they would spill into the neighbouring byte.
constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}
const NamedColor kNamedColors[] = {
    {"black", Rgb(0, 0, 0)},         {"white", Rgb(255, 255, 255)},   {"red", Rgb(255, 0, 0)},
    {"green", Rgb(0, 128, 0)},       {"blue", Rgb(0, 0, 255)},        {"yellow", Rgb(255, 255, 0)},
    {"gray", Rgb(128, 128, 128)},    {"grey", Rgb(128, 128, 128)},    {"silver", Rgb(192, 192, 192)},
    {"maroon", Rgb(128, 0, 0)},      {"purple", Rgb(128, 0, 128)},    {"fuchsia", Rgb(255, 0, 255)},
    {"magenta", Rgb(255, 0, 255)},   {"lime", Rgb(0, 255, 0)},        {"olive", Rgb(128, 128, 0)},
    {"navy", Rgb(0, 0, 128)},        {"teal", Rgb(0, 128, 128)},      {"aqua", Rgb(0, 255, 255)},
    {"cyan", Rgb(0, 255, 255)},      {"orange", Rgb(255, 165, 0)},    {"pink", Rgb(255, 192, 203)},
    {"brown", Rgb(165, 42, 42)},     {"gold", Rgb(255, 215, 0)},      {"lightgrey", Rgb(211, 211, 211)},
    {"lightgray", Rgb(211, 211, 211)}, {"darkgray", Rgb(169, 169, 169)}, {"darkgrey", Rgb(169, 169, 169)},
    {"darkred", Rgb(139, 0, 0)},     {"darkblue", Rgb(0, 0, 139)},    {"darkgreen", Rgb(0, 100, 0)},
    {"lightblue", Rgb(173, 216, 230)}, {"lightyellow", Rgb(255, 255, 224)}, {"violet", Rgb(238, 130, 238)},
    {"orangered", Rgb(255, 69, 0)},  {"skyblue", Rgb(135, 206, 235)}, {"beige", Rgb(245, 245, 220)},
    {"whitesmoke", Rgb(245, 245, 245)}, {"gainsboro", Rgb(220, 220, 220)}, {"ivory", Rgb(255, 255, 240)},
};

// Gives 0 to 15, or -1 for a character that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the digits without the leading "#". They are checked first, so the arithmetic below does
// not meet a -1. Lengths other than 3 and 6 are refused.
std::optional<COLORREF> ParseHex(std::string_view h) {
    for (char c : h)
        if (HexDigit(c) < 0) return std::nullopt;
    // The short form doubles each digit, and d * 16 + d is d * 17: "f80" gives 255, 136, 0, the
    // same as "ff8800".
    if (h.size() == 3)
        return Rgb(HexDigit(h[0]) * 17, HexDigit(h[1]) * 17, HexDigit(h[2]) * 17);
    if (h.size() == 6)
        return Rgb(HexDigit(h[0]) * 16 + HexDigit(h[1]), HexDigit(h[2]) * 16 + HexDigit(h[3]),
                   HexDigit(h[4]) * 16 + HexDigit(h[5]));
    return std::nullopt;
}

// A length: px, pt, em, ex, %, in, cm, mm or a bare number (pixels). `em` is the font size.
std::optional<Length> ParseLength(std::string_view text, float em) {
    std::string s = platform::LowerAscii(Trim(text));
    if (s.empty()) return std::nullopt;
    // "auto" is a successful result, distinct from the nullopt that unreadable text gives. Callers
    // who cannot use it test IsAuto.
    if (s == "auto") return Length{};
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // No digits at all, or a value such as "inf" or "1e99" that is not finite as a float, is
    // refused.
    if (end == s.c_str() || !std::isfinite(v)) return std::nullopt;
    // strtof stops where the number ends: for "2em" it takes 2 and leaves "em", since an "e"
    // without digits after it is no exponent. Spaces before the unit are accepted.
    std::string unit(Trim(std::string_view(end)));
    if (unit.empty() || unit == "px") return Length::Px(v);
    if (unit == "%") return Length::Percent(v);
    // A point is 4/3 of a pixel at 96 pixels to the inch, so 12pt is 16px. The inch, centimetre
    // and millimetre cases below use the same 96.
    if (unit == "pt") return Length::Px(v * 4.0f / 3.0f);
    if (unit == "em") return Length::Px(v * em);
    if (unit == "ex") return Length::Px(v * em / 2);
    if (unit == "in") return Length::Px(v * 96);
    if (unit == "cm") return Length::Px(v * 96 / 2.54f);
    if (unit == "mm") return Length::Px(v * 96 / 25.4f);
    if (unit == "pc") return Length::Px(v * 16);
    return std::nullopt;
}

// For measures that must be zero or more. Unreadable text, "auto" and negative values all give 0;
// a percentage is taken of base, so with the default base it gives 0 too.
int Px(std::string_view text, float em, int base = 0) {
    auto l = ParseLength(text, em);
    if (!l) return 0;
    return std::max(0, l->Resolve(base, 0));
}

// Accepts the three keyword widths, and anything else goes to Px as a length.
int BorderWidthOf(std::string_view w, float em) {
    std::string s = platform::LowerAscii(w);
    if (s == "thin") return 1;
    if (s == "medium") return 3;
    if (s == "thick") return 5;
    return Px(s, em);
}

// Expects a word already in lower case.
bool IsBorderStyle(const std::string& s) {
    static const char* kStyles[] = {"none", "hidden", "solid", "dotted", "dashed", "double",
                                    "groove", "ridge", "inset", "outset"};
    for (const char* k : kStyles)
        if (s == k) return true;
    return false;
}

// "1px solid red" onto one or all sides.
void ApplyBorder(std::string_view value, ComputedStyle& st, int* side, float em) {
    int width = 3;  // medium, as CSS's initial width
    bool none = false, anyStyle = false;
    // Words may come in any order, so each is classed by its look: a style, else a colour, else a
    // width.
    for (const std::string& w : Words(value)) {
        std::string lw = platform::LowerAscii(w);
        if (IsBorderStyle(lw)) {
            anyStyle = true;
            none = lw == "none" || lw == "hidden";
        } else if (auto c = ParseColor(lw); c && !(std::isdigit(static_cast<unsigned char>(lw[0])))) {
            // A word starting with a digit is kept out of this branch, because six digits such as
            // "100000" would also read as a bare hex colour. The style holds one border colour, so
            // setting a single side's border recolours the others.
            st.borderColor = *c;
        } else {
            width = BorderWidthOf(lw, em);
        }
    }
    // A border without a style word is not drawn: "1px red" gives 0, "1px solid red" gives 1, and
    // "solid" alone gives the medium 3.
    int px = (none || !anyStyle) ? 0 : width;
    // A null side means all four.
    if (side) {
        *side = px;
    } else {
        st.border = {px, px, px, px};
    }
}

// One to four values onto top/right/bottom/left.
template <class F>
void ApplyBox(std::string_view value, F&& set) {
    std::vector<std::string> w = Words(value);
    // With no words, set is not called and the sides keep what they had.
    if (w.empty()) return;
    // Missing values are copied from the opposite side or the top. "1px 2px" gives top 1, right 2,
    // bottom 1, left 2; a third value changes just the bottom.
    std::string t = w[0], r = w.size() > 1 ? w[1] : t, b = w.size() > 2 ? w[2] : t, l = w.size() > 3 ? w[3] : r;
    set(0, t);
    set(1, r);
    set(2, b);
    set(3, l);
}

// Maps the index used by ApplyBox to a field of e, which must outlive the pointer. Numbers outside
// 0 to 2 give the left side, so a caller with an unknown side has to stop before calling.
int* Side(Edges& e, int i) {
    switch (i) {
        case 0: return &e.top;
        case 1: return &e.right;
        case 2: return &e.bottom;
        default: return &e.left;
    }
}

// Gives the address inside url(...), without matching quotes. Text of another form gives an empty
// string, which callers read as no image; that is how "background-image: none" clears one.
std::string UrlOf(std::string_view v) {
    v = Trim(v);
    if (v.size() >= 5 && platform::LowerAscii(v.substr(0, 4)) == "url(" && v.back() == ')') {
        // Five characters are "url(" and ")", so the size minus five is what lies between them,
        // and "url()" gives an empty piece.
        v = Trim(v.substr(4, v.size() - 5));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return {};
}

// Takes the first name of a font list: "'Courier New', monospace" gives Courier New. Generic
// families are replaced by a concrete font, and other names keep their case.
std::string FirstFamily(std::string_view v) {
    std::string_view first = v.substr(0, v.find(','));
    first = Trim(first);
    if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front())
        first = first.substr(1, first.size() - 2);
    std::string f = platform::LowerAscii(first);
    if (f == "serif") return "Times New Roman";
    if (f == "sans-serif") return "Arial";
    if (f == "monospace") return "Courier New";
    return std::string(first);
}

// Turns a CSS font size into pixels. Relative sizes count from the parent's font, not from the
// element's own.
int FontSizeOf(std::string_view v, const ComputedStyle& parent) {
    std::string s = platform::LowerAscii(Trim(v));
    static const std::pair<const char*, int> kKeywords[] = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16}, {"large", 18}, {"x-large", 24}, {"xx-large", 32}};
    for (const auto& [k, px] : kKeywords)
        if (s == k) return px;
    // Integer steps: from 16, larger gives 19 and smaller gives 13. The lower bound keeps a tiny
    // parent size from reaching 0.
    if (s == "larger") return parent.fontSizePx * 6 / 5;
    if (s == "smaller") return std::max(1, parent.fontSizePx * 5 / 6);
    auto l = ParseLength(s, static_cast<float>(parent.fontSizePx));
    // A value that cannot be read leaves the parent's size in force.
    if (!l || l->IsAuto()) return parent.fontSizePx;
    // The parent's size is the base for percentages, so 150% of 16 is 24. The result is then held
    // to 1 to 400 pixels.
    int px = l->Resolve(parent.fontSizePx, parent.fontSizePx);
    return std::clamp(px, 1, 400);
}

// Applies a single declaration to st. The property name must be trimmed and in lower case. Names
// without a branch here are ignored, and values that fail to parse mostly leave the earlier value
// standing.
void ApplyOne(const std::string& prop, std::string_view value, ComputedStyle& st, const ComputedStyle& parent) {
    std::string lv = platform::LowerAscii(Trim(value));
    if (lv == "inherit") return;
    float em = static_cast<float>(st.fontSizePx);
    if (prop == "color") {
        if (auto c = ParseColor(lv)) st.color = *c;
    } else if (prop == "background-color") {
        // The background field is a signed number, holding either a colour or the marker
        // kTransparent. ParseColor returns nothing for "transparent", so that word is tested
        // first.
        if (lv == "transparent") st.background = kTransparent;
        else if (auto c = ParseColor(lv)) st.background = static_cast<int32_t>(*c);
    } else if (prop == "background-image") {
        st.backgroundImage = UrlOf(value);
    } else if (prop == "background") {
        // A shorthand whose words are sorted by form: an address, a colour, or "transparent".
        // Words for repeat or position fit none of these and are passed over.
        for (const std::string& w : Words(value)) {
            std::string url = UrlOf(w);
            if (!url.empty()) st.backgroundImage = url;
            else if (auto c = ParseColor(w)) st.background = static_cast<int32_t>(*c);
            else if (platform::LowerAscii(w) == "transparent" || platform::LowerAscii(w) == "none") {
                if (platform::LowerAscii(w) == "transparent") st.background = kTransparent;
            }
        }
    } else if (prop == "font-family") {
        st.fontFamily = FirstFamily(value);
    } else if (prop == "font-size") {
        st.fontSizePx = FontSizeOf(lv, parent);
    } else if (prop == "font-weight") {
        // atoi gives 0 for words such as "normal", so those switch bold off. Numeric weights count
        // as bold from 600.
        st.bold = lv == "bold" || lv == "bolder" || std::atoi(lv.c_str()) >= 600;
    } else if (prop == "font-style") {
        st.italic = lv == "italic" || lv == "oblique";
    } else if (prop == "font") {
        // [style] [weight] size[/line-height] family
        std::vector<std::string> w = Words(value);
        // Reads "bold 12px/1.5 Arial" word by word: the first sets bold, the second is the size
        // with its line height cut off, and what follows is the family.
        for (size_t i = 0; i < w.size(); ++i) {
            std::string x = platform::LowerAscii(w[i]);
            if (x == "italic" || x == "oblique") st.italic = true;
            else if (x == "bold" || x == "bolder") st.bold = true;
            else if (x == "normal") continue;
            else if (std::isdigit(static_cast<unsigned char>(x[0])) || x[0] == '.' || x.find("small") != std::string::npos ||
                     x.find("large") != std::string::npos || x == "medium") {
                // A plain number of 100 or more with another word after it is a weight, as in "700
                // 12px Arial". Without this test 700 would be taken for the size.
                if (std::isdigit(static_cast<unsigned char>(x[0])) && x.find_first_not_of("0123456789") == std::string::npos &&
                    std::atoi(x.c_str()) >= 100 && i + 1 < w.size()) {
                    st.bold = std::atoi(x.c_str()) >= 600;  // a weight
                    continue;
                }
                st.fontSizePx = FontSizeOf(x.substr(0, x.find('/')), parent);
                if (i + 1 < w.size()) {
                    // The family is cut from the original value and not from the words, since
                    // Words has split names at their spaces. For "12px Times New Roman, serif" the
                    // search finds "Times", and FirstFamily takes the text up to the comma.
                    size_t at = std::string_view(value).find(w[i + 1]);
                    if (at != std::string::npos) st.fontFamily = FirstFamily(std::string_view(value).substr(at));
                }
                break;
            }
        }
    } else if (prop == "text-decoration") {
        // "none" comes first, so that a line named in the same value is switched on after the
        // clearing.
        if (lv.find("none") != std::string::npos) st.underline = st.strike = false;
        if (lv.find("underline") != std::string::npos) st.underline = true;
        if (lv.find("line-through") != std::string::npos) st.strike = true;
    } else if (prop == "text-align") {
        // Values other than center and right, justify among them, become left.
        st.textAlign = lv == "center" ? TextAlign::kCenter : lv == "right" ? TextAlign::kRight : TextAlign::kLeft;
    } else if (prop == "display") {
        if (lv == "none") st.display = Display::kNone;
        else if (lv == "block") st.display = Display::kBlock;
        else if (lv == "inline") st.display = Display::kInline;
        else if (lv == "inline-block") st.display = Display::kInlineBlock;
        else if (lv == "list-item") st.display = Display::kListItem;
        else if (lv == "table") st.display = Display::kTable;
        else if (lv == "table-row") st.display = Display::kTableRow;
        else if (lv == "table-cell") st.display = Display::kTableCell;
    } else if (prop == "margin" || prop == "padding") {
        Edges& e = prop == "margin" ? st.margin : st.padding;
        bool margin = prop == "margin";
        // ApplyBox numbers the sides 0 top, 1 right, 2 bottom, 3 left. For "0 auto" the right and
        // left flags are set and those two widths become 0. The flags are assigned both ways, so a
        // later plain length takes an earlier auto back.
        ApplyBox(value, [&](int i, const std::string& v) {
            if (margin && (i == 1 || i == 3)) (i == 1 ? st.marginRightAuto : st.marginLeftAuto) = platform::LowerAscii(v) == "auto";
            *Side(e, i) = Px(v, em);
        });
    } else if (prop.rfind("margin-", 0) == 0 || prop.rfind("padding-", 0) == 0) {
        bool margin = prop[0] == 'm';
        Edges& e = margin ? st.margin : st.padding;
        std::string side = prop.substr(prop.find('-') + 1);
        // Names that merely share the prefix, such as "margin-inline", give -1 and stop below
        // before Side would take them for the left.
        int i = side == "top" ? 0 : side == "right" ? 1 : side == "bottom" ? 2 : side == "left" ? 3 : -1;
        if (i < 0) return;
        if (margin && (i == 1 || i == 3)) (i == 1 ? st.marginRightAuto : st.marginLeftAuto) = lv == "auto";
        *Side(e, i) = Px(lv, em);
    } else if (prop == "border") {
        ApplyBorder(value, st, nullptr, em);
    } else if (prop == "border-top" || prop == "border-right" || prop == "border-bottom" || prop == "border-left") {
        // Skips the seven characters of "border-". The branch admits four names, so what is not
        // top, right or bottom must be left.
        std::string side = prop.substr(7);
        int i = side == "top" ? 0 : side == "right" ? 1 : side == "bottom" ? 2 : 3;
        ApplyBorder(value, st, Side(st.border, i), em);
    } else if (prop == "border-width") {
        ApplyBox(value, [&](int i, const std::string& v) { *Side(st.border, i) = BorderWidthOf(v, em); });
    } else if (prop == "border-color") {
        // The style has room for one border colour, so the first of several is used.
        if (auto c = ParseColor(Words(value).empty() ? "" : Words(value)[0])) st.borderColor = *c;
    } else if (prop == "border-style") {
        if (lv == "none" || lv == "hidden") st.border = {};
    } else if (prop == "width" || prop == "height") {
        // Stays a Length so that a percentage can be resolved later, against a base this code does
        // not have. Text that cannot be read changes nothing.
        if (auto l = ParseLength(lv, em)) (prop == "width" ? st.width : st.height) = *l;
    } else if (prop == "white-space") {
        st.pre = lv == "pre" || lv == "pre-wrap";
        st.nowrap = lv == "nowrap";
    } else if (prop == "list-style-type" || prop == "list-style") {
        // The shorthand may also carry an image or a position. Those words match no case and leave
        // the marker as it was.
        for (const std::string& w : Words(lv)) {
            if (w == "none") st.listStyle = ListStyle::kNone;
            else if (w == "disc") st.listStyle = ListStyle::kDisc;
            else if (w == "circle") st.listStyle = ListStyle::kCircle;
            else if (w == "square") st.listStyle = ListStyle::kSquare;
            else if (w == "decimal") st.listStyle = ListStyle::kDecimal;
            else if (w == "lower-alpha" || w == "lower-latin") st.listStyle = ListStyle::kLowerAlpha;
            else if (w == "upper-alpha" || w == "upper-latin") st.listStyle = ListStyle::kUpperAlpha;
        }
    } else if (prop == "vertical-align") {
        if (lv == "top") st.verticalAlign = VAlign::kTop;
        else if (lv == "bottom") st.verticalAlign = VAlign::kBottom;
        else if (lv == "middle") st.verticalAlign = VAlign::kMiddle;
    }
}

// ---- selectors ----------------------------------------------------------------------------------

struct Compound {
    // Holds one part of a selector, such as p#top.note. Parts left empty are not tested, so "*",
    // which leaves all of them empty, fits every element.
    std::string tag;  // empty: any
    std::string id;
    std::vector<std::string> classes;
};

// Compares whole words with regard to case: class="note big" has "big" but not "no".
bool HasClass(const Node& n, const std::string& cls) {
    const std::string* attr = n.Attr("class");
    if (!attr) return false;
    for (const std::string& w : Words(*attr))
        if (w == cls) return true;
    return false;
}

bool Matches(const Compound& c, const Node& n) {
    // Text nodes have no tag or attributes to compare, so they are turned away first.
    if (!n.IsElement()) return false;
    if (!c.tag.empty() && c.tag != n.Tag()) return false;
    if (!c.id.empty()) {
        const std::string* id = n.Attr("id");
        if (!id || *id != c.id) return false;
    }
    for (const std::string& cls : c.classes)
        if (!HasClass(n, cls)) return false;
    return true;
}

// Reads one word of a selector, a tag or "*" followed by class and id parts. A nullopt makes
// ParseSheet drop the selector, which is better than matching more elements than it was written
// for.
std::optional<Compound> ParseCompound(std::string_view s) {
    Compound c;
    size_t i = 0;
    auto ident = [&]() {
        // Bytes from 0x80 up belong to names, so class names in Chinese or other non-ASCII text
        // are read whole.
        size_t start = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_' ||
                                static_cast<unsigned char>(s[i]) >= 0x80))
            ++i;
        return std::string(s.substr(start, i - start));
    };
    if (i < s.size() && s[i] == '*') ++i;
    else if (i < s.size() && s[i] != '.' && s[i] != '#') c.tag = platform::LowerAscii(ident());
    // Each turn takes a mark and the name after it. "p.note" gives the tag p and the class note;
    // "a:hover" stops at the colon and is refused, and so is a mark with no name, as in "p.".
    while (i < s.size()) {
        char k = s[i++];
        std::string name = ident();
        if (name.empty()) return std::nullopt;
        if (k == '.') c.classes.push_back(name);
        else if (k == '#') c.id = name;
        else return std::nullopt;  // pseudo-classes, attributes: not supported
    }
    return c;
}

}  // namespace

struct StyleResolver::Rule {
    // "div ul li" is kept as three parts in written order.
    std::vector<Compound> chain;  // descendant chain, last is the subject
    int specificity = 0;
    // The rule's position in the document, used to break ties between equal specificities.
    size_t order = 0;
    std::string declarations;

    // Tests the subject first, then walks up the ancestors to find the remaining parts from right
    // to left. Taking the nearest fitting ancestor is enough, since it leaves the largest number
    // of ancestors for the parts still to come.
    bool MatchesNode(const Node& n) const {
        if (chain.empty() || !Matches(chain.back(), n)) return false;
        const Node* at = n.Parent();
        // The decrement in the condition starts at the part before the subject and ends after
        // index 0. A chain of one part skips the loop and matches.
        for (size_t k = chain.size() - 1; k-- > 0;) {
            while (at && !Matches(chain[k], *at)) at = at->Parent();
            if (!at) return false;
            // Steps past the ancestor just used, so that "div div p" needs two different div
            // elements.
            at = at->Parent();
        }
        return true;
    }
};

// Turns a length into whole pixels: 50 percent of a base of 200 is 100, and auto gives the
// fallback. The limit is applied to the double before rounding, because lround has no defined
// result for values outside its range.
int Length::Resolve(int base, int fallback) const {
    // Lengths come from pages: kept within a range whose sums cannot overflow an int.
    constexpr double kLimit = 1 << 20;
    switch (unit) {
        case Unit::kPx: return static_cast<int>(std::lround(std::clamp<double>(value, -kLimit, kLimit)));
        case Unit::kPercent: return static_cast<int>(std::lround(std::clamp<double>(base * static_cast<double>(value) / 100.0, -kLimit, kLimit)));
        default: return fallback;
    }
}

// Gives nothing for unreadable text and for "transparent", which no COLORREF can express. Callers
// that accept transparency check for that word themselves.
std::optional<COLORREF> ParseColor(std::string_view text) {
    std::string s = platform::LowerAscii(Trim(text));
    if (s.empty() || s == "transparent") return std::nullopt;
    if (s[0] == '#') return ParseHex(std::string_view(s).substr(1));
    if (s.rfind("rgb(", 0) == 0 && s.back() == ')') {
        // The text between "rgb(" and ")" is 5 characters shorter than the whole. Words splits it
        // at commas or spaces, and a count other than three is refused.
        std::vector<std::string> parts = Words(std::string_view(s).substr(4, s.size() - 5));
        if (parts.size() != 3) return std::nullopt;
        int v[3];
        for (int i = 0; i < 3; ++i) {
            float f = std::strtof(parts[i].c_str(), nullptr);
            // Percentages are of 255: "rgb(100%, 0, 50%)" gives 255, 0 and 127.5 rounded to 128.
            // Values outside the range are then cut to 0 or 255.
            if (parts[i].back() == '%') f = f * 255 / 100;
            v[i] = std::clamp(static_cast<int>(std::lround(f)), 0, 255);
        }
        return Rgb(v[0], v[1], v[2]);
    }
    for (const auto& nc : kNamedColors)
        if (s == nc.name) return nc.value;
    // Old HTML attributes often leave out the "#". Just the six-digit form is accepted this way,
    // and known names have been looked up before it.
    if (s.size() == 6) return ParseHex(s);
    return std::nullopt;
}

// A pixel count from a page's attribute (border, cellpadding ...): absurd values are cut so that
// layout sums cannot overflow.
static int AttrPx(const std::string& value) { return std::clamp(std::atoi(value.c_str()), 0, 10000); }

int FontSizeAttrToPx(std::string_view value) {
    // Point sizes for the HTML sizes 1 to 7.
    static const int kPt[] = {8, 10, 12, 14, 18, 24, 36};
    std::string s(Trim(value));
    if (s.empty()) return 16;
    // The sign of a negative number is left for atoi to read. The cut to 100 either way keeps the
    // addition below from overflowing.
    int n = std::clamp(std::atoi(s.c_str() + ((s[0] == '+') ? 1 : 0)), -100, 100);
    // A signed size counts from the normal size 3, not from the parent's font: "+1" is size 4 and
    // "-1" is size 2.
    if (s[0] == '+' || s[0] == '-') n = 3 + n;
    n = std::clamp(n, 1, 7);
    // Converts points to pixels at 4/3, and the added 1 rounds to the nearest: 14pt gives 57 / 3 =
    // 19, and 10pt gives 41 / 3 = 13.
    return (kPt[n - 1] * 4 + 1) / 3;
}

// Returns name and value pairs, not yet trimmed, as views into css, which must outlive them.
std::vector<std::pair<std::string_view, std::string_view>> SplitDeclarations(std::string_view css) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    size_t i = 0;
    while (i < css.size()) {
        size_t end = css.find(';', i);
        if (end == std::string_view::npos) end = css.size();
        std::string_view decl = css.substr(i, end - i);
        // When the last declaration has no semicolon this goes one past the end, which ends the
        // loop.
        i = end + 1;
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        out.emplace_back(decl.substr(0, colon), decl.substr(colon + 1));
    }
    return out;
}

// Applies a block in written order, so a later declaration of the same property replaces an
// earlier one. The parent is passed on for font sizes that are relative to it.
void ApplyDeclarations(std::string_view css, ComputedStyle& style, const ComputedStyle& parent) {
    for (auto [name, rest] : SplitDeclarations(css)) {
        std::string prop = platform::LowerAscii(Trim(name));
        std::string_view value = Trim(rest);
        // The marker is cut off before the value is parsed, since the comparisons in ApplyOne need
        // the bare value.
        if (size_t bang = value.find("!important"); bang != std::string_view::npos) value = Trim(value.substr(0, bang));
        // A font size first, so that em values of the same block count from it.
        ApplyOne(prop, value, style, parent);
    }
}

namespace {

// Declared ahead because the constructor calls it. The unnamed namespace further down is the same
// one within this source, so the definition there belongs to this declaration.
void ParseSheet(std::string_view css, std::vector<StyleResolver::Rule>& rules);

}  // namespace

// Reads the style elements once. The rules hold copies of the text, so a later change to a style
// element has no effect on this resolver.
StyleResolver::StyleResolver(Document& doc) {
    for (Node* styleEl : ElementsByTag(*doc.Root(), "style")) {
        std::string css;
        for (const auto& c : styleEl->Children())
            if (c->IsText()) css += c->Data();
        // ParseSheet appends to the list, so the rules of this sheet start here. Their index
        // serves as their order and keeps rising from one sheet to the next.
        size_t before = rules_.size();
        ParseSheet(css, rules_);
        for (size_t k = before; k < rules_.size(); ++k) rules_[k].order = k;
    }
    // Sorts the weakest rules first, because Compute applies matches in sequence and the last one
    // wins. Between equal specificities the rule later in the document comes later here as well.
    std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
        return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
    });
}

// Defined here, after Rule is complete, because destroying the vector of rules needs the full
// type.
StyleResolver::~StyleResolver() = default;

namespace {

void ParseSheet(std::string_view css, std::vector<StyleResolver::Rule>& rules) {
    // Comments out first.
    std::string text;
    text.reserve(css.size());
    for (size_t i = 0; i < css.size();) {
        // A comment without an end swallows the rest of the sheet. The HTML markers "<!--" and
        // "-->" are treated differently: the marks go and the text between them stays.
        if (css.compare(i, 2, "/*") == 0) {
            size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
        } else if (css.compare(i, 4, "<!--") == 0) {
            i += 4;
        } else if (css.compare(i, 3, "-->") == 0) {
            i += 3;
        } else {
            text += css[i++];
        }
    }
    size_t i = 0;
    while (i < text.size()) {
        // Text after the last block has no opening brace and is dropped.
        size_t open = text.find('{', i);
        if (open == std::string::npos) break;
        std::string_view selectors = Trim(std::string_view(text).substr(i, open - i));
        // At-rules with a block (@media ...) are skipped whole.
        int depth = 1;
        // Counts braces so that the block of a rule such as @media, which has further blocks
        // inside, ends at its own closing brace and not at the first one met.
        size_t close = open + 1;
        while (close < text.size() && depth > 0) {
            if (text[close] == '{') ++depth;
            if (text[close] == '}') --depth;
            ++close;
        }
        // After a closed block, close stands one past the brace, so the body ends one before it. A
        // block cut off by the end of the sheet keeps what there is.
        size_t bodyEnd = depth == 0 ? close - 1 : close;
        std::string_view body = std::string_view(text).substr(open + 1, bodyEnd - open - 1);
        i = close;
        if (!selectors.empty() && selectors[0] == '@') continue;
        size_t s = 0;
        // Makes one rule for each selector in a comma list, so "h1, .big" yields two rules with
        // their own specificity and the same declarations.
        while (s <= selectors.size()) {
            size_t comma = selectors.find(',', s);
            if (comma == std::string_view::npos) comma = selectors.size();
            std::string_view one = Trim(selectors.substr(s, comma - s));
            s = comma + 1;
            if (one.empty()) continue;
            StyleResolver::Rule rule;
            bool ok = true;
            for (const std::string& part : Words(one)) {
                // Chains express just the descendant relation, so a selector with another
                // combinator is dropped. The break leaves the inner loop, and the other selectors
                // of the list are still read.
                if (part == ">" || part == "+" || part == "~") {
                    ok = false;
                    break;
                }
                auto c = ParseCompound(part);
                if (!c) {
                    ok = false;
                    break;
                }
                // Weights an id as 10000, a class as 100 and a tag as 1, summed over the chain:
                // "ul#nav li.on" gives 10001 + 101 = 10102.
                rule.specificity += (c->id.empty() ? 0 : 10000) + 100 * static_cast<int>(c->classes.size()) +
                                    (c->tag.empty() ? 0 : 1);
                rule.chain.push_back(std::move(*c));
            }
            if (!ok || rule.chain.empty()) continue;
            // Copied, since body points into the local text that ends with this function.
            rule.declarations = std::string(body);
            rules.push_back(std::move(rule));
        }
    }
}

struct TagDefault {
    const char* tag;
    Display display;
};
// Despite the name, the table also holds hidden and inline-block tags. Tags missing from it are
// inline.
const TagDefault kBlockTags[] = {
    {"html", Display::kBlock},      {"body", Display::kBlock},       {"div", Display::kBlock},
    {"p", Display::kBlock},         {"h1", Display::kBlock},         {"h2", Display::kBlock},
    {"h3", Display::kBlock},        {"h4", Display::kBlock},         {"h5", Display::kBlock},
    {"h6", Display::kBlock},        {"ul", Display::kBlock},         {"ol", Display::kBlock},
    {"dir", Display::kBlock},       {"menu", Display::kBlock},       {"li", Display::kListItem},
    {"pre", Display::kBlock},       {"blockquote", Display::kBlock}, {"center", Display::kBlock},
    {"form", Display::kBlock},      {"hr", Display::kBlock},         {"table", Display::kTable},
    {"tr", Display::kTableRow},     {"td", Display::kTableCell},     {"th", Display::kTableCell},
    {"address", Display::kBlock},   {"dl", Display::kBlock},         {"dt", Display::kBlock},
    {"dd", Display::kBlock},        {"fieldset", Display::kBlock},   {"article", Display::kBlock},
    {"section", Display::kBlock},   {"header", Display::kBlock},     {"footer", Display::kBlock},
    {"nav", Display::kBlock},       {"aside", Display::kBlock},      {"main", Display::kBlock},
    {"figure", Display::kBlock},    {"figcaption", Display::kBlock}, {"noscript", Display::kBlock},
    {"caption", Display::kBlock},   {"legend", Display::kBlock},     {"xmp", Display::kBlock},
    {"listing", Display::kBlock},   {"plaintext", Display::kBlock},  {"marquee", Display::kBlock},
    {"head", Display::kNone},       {"script", Display::kNone},      {"style", Display::kNone},
    {"title", Display::kNone},      {"meta", Display::kNone},        {"link", Display::kNone},
    {"template", Display::kNone},   {"base", Display::kNone},        {"param", Display::kNone},
    {"area", Display::kNone},       {"map", Display::kNone},         {"iframe", Display::kNone},
    {"frameset", Display::kNone},   {"object", Display::kNone},      {"embed", Display::kNone},
    {"option", Display::kNone},     {"datalist", Display::kNone},    {"colgroup", Display::kNone},
    {"col", Display::kNone},        {"input", Display::kInlineBlock}, {"button", Display::kInlineBlock},
    {"select", Display::kInlineBlock}, {"textarea", Display::kInlineBlock},
};

// Expects st to hold the inherited values already and changes what the tag implies. The parent is
// needed for sizes that are relative to the surrounding text.
void ApplyTagDefaults(const Node& el, ComputedStyle& st, const ComputedStyle& parent) {
    const std::string& t = el.Tag();
    st.display = Display::kInline;
    for (const auto& d : kBlockTags) {
        if (t == d.tag) {
            st.display = d.display;
            break;
        }
    }
    float em = static_cast<float>(st.fontSizePx);
    // Margins are multiples of the font size at the time of the call, so a branch that changes the
    // size has to do so first.
    auto vmargin = [&](float factor) {
        st.margin.top = st.margin.bottom = static_cast<int>(std::lround(factor * st.fontSizePx));
    };
    if (t == "body") {
        st.margin = {8, 8, 8, 8};
    } else if (t == "p" || t == "dl" || t == "xmp" || t == "listing" || t == "plaintext") {
        vmargin(1);
    } else if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6') {
        static const float kSize[] = {2.0f, 1.5f, 1.17f, 1.0f, 0.83f, 0.67f};
        static const float kMargin[] = {0.67f, 0.83f, 1.0f, 1.33f, 1.67f, 2.33f};
        // Turns the level into an index. An h1 in 16px text gets 32px, and its margins are 0.67 *
        // 32, rounded to 21.
        int k = t[1] - '1';
        st.fontSizePx = static_cast<int>(std::lround(parent.fontSizePx * kSize[k]));
        st.bold = true;
        vmargin(kMargin[k]);
    } else if (t == "ul" || t == "ol" || t == "dir" || t == "menu") {
        bool nested = false;
        // Looks through all ancestors, since an inner list normally sits inside an li. A nested
        // list gets no vertical margin, and an unordered one changes from disc to circle.
        for (const Node* p = el.Parent(); p; p = p->Parent())
            if (p->Is("ul") || p->Is("ol")) nested = true;
        if (!nested) vmargin(1);
        st.padding.left = 40;
        st.listStyle = t == "ol" ? ListStyle::kDecimal : (nested ? ListStyle::kCircle : ListStyle::kDisc);
    } else if (t == "blockquote" || t == "figure") {
        vmargin(1);
        st.margin.left = st.margin.right = 40;
    } else if (t == "dd") {
        st.margin.left = 40;
    } else if (t == "pre" || t == "xmp" || t == "listing" || t == "plaintext") {
        vmargin(1);
        st.pre = true;
        st.fontFamily = "Courier New";
        st.fontSizePx = 13;
    } else if (t == "center") {
        st.textAlign = TextAlign::kCenter;
    } else if (t == "hr") {
        // Half the font size, so 8px in 16px text.
        st.margin.top = st.margin.bottom = static_cast<int>(std::lround(0.5f * em));
        st.border = {1, 1, 1, 1};
        st.borderColor = Rgb(160, 160, 160);
    } else if (t == "b" || t == "strong") {
        st.bold = true;
    } else if (t == "i" || t == "em" || t == "cite" || t == "var" || t == "dfn" || t == "address") {
        st.italic = true;
    } else if (t == "u" || t == "ins") {
        st.underline = true;
    } else if (t == "s" || t == "strike" || t == "del") {
        st.strike = true;
    } else if (t == "code" || t == "tt" || t == "kbd" || t == "samp") {
        st.fontFamily = "Courier New";
        st.fontSizePx = 13;
    } else if (t == "big") {
        st.fontSizePx = parent.fontSizePx * 6 / 5;
    } else if (t == "small" || t == "sub" || t == "sup") {
        st.fontSizePx = std::max(1, parent.fontSizePx * 5 / 6);
    } else if (t == "a") {
        // An anchor without href is a mere target and keeps the look of the text around it.
        if (el.Attr("href")) {
            st.color = Rgb(0, 0, 238);
            st.underline = true;
        }
    } else if (t == "th") {
        st.bold = true;
        st.textAlign = TextAlign::kCenter;
    } else if (t == "table") {
        // Text alignment and font size do not reach into tables in quirks pages.
        st.textAlign = TextAlign::kLeft;
        // Compute has copied this from the parent. Without the reset, a plain table inside a
        // bordered one would draw borders around its cells.
        st.cellBorder = 0;
    } else if (t == "input" || t == "button" || t == "select" || t == "textarea") {
        st.border = {1, 1, 1, 1};
        st.borderColor = Rgb(128, 128, 128);
        st.padding = {1, 4, 1, 4};
        st.fontSizePx = 13;
        if (t == "button") st.background = static_cast<int32_t>(Rgb(230, 230, 230));
    } else if (t == "fieldset") {
        st.border = {2, 2, 2, 2};
        st.borderColor = Rgb(192, 192, 192);
        st.padding = {6, 10, 10, 10};
        st.margin.left = st.margin.right = 2;
    }
}

// Returns nothing for a missing, unreadable, automatic or negative value, so the caller's "if"
// leaves the default in place.
std::optional<Length> AttrLength(const Node& el, const char* name) {
    const std::string* v = el.Attr(name);
    if (!v) return std::nullopt;
    auto l = ParseLength(*v, 16);
    if (!l || l->IsAuto() || l->value < 0) return std::nullopt;
    return l;
}

std::optional<COLORREF> AttrColor(const Node& el, const char* name) {
    const std::string* v = el.Attr(name);
    return v ? ParseColor(*v) : std::nullopt;
}

// Finds the nearest table above el, or null when a cell stands outside a table.
const Node* EnclosingTable(const Node& el) {
    for (const Node* p = el.Parent(); p; p = p->Parent())
        if (p->Is("table")) return p;
    return nullptr;
}

// Applies the presentation attributes of old HTML. It runs after the tag defaults, which it may
// replace, and before the rules, so that CSS overrides attributes.
void ApplyAttributes(const Node& el, ComputedStyle& st, const ComputedStyle& parent) {
    const std::string& t = el.Tag();
    if (const std::string* align = el.Attr("align")) {
        std::string a = platform::LowerAscii(*align);
        // On a table, align places the box itself, and center does it through automatic side
        // margins. On other elements it aligns their text, and for an img it is left alone here.
        if (t == "table") {
            if (a == "center") st.marginLeftAuto = st.marginRightAuto = true;
        } else if (t != "img") {
            if (a == "center" || a == "middle") st.textAlign = TextAlign::kCenter;
            else if (a == "right") st.textAlign = TextAlign::kRight;
            else if (a == "left") st.textAlign = TextAlign::kLeft;
        }
    }
    if (auto c = AttrColor(el, "bgcolor")) st.background = static_cast<int32_t>(*c);
    // The attribute holds a bare address, not url(...), so it is stored as it stands.
    if (const std::string* bg = el.Attr("background"); bg && !bg->empty()) st.backgroundImage = *bg;
    if (t == "body") {
        if (auto c = AttrColor(el, "text")) st.color = *c;
        // Each attribute sets two opposite sides. Where leftmargin and marginwidth are both
        // present, the later line wins.
        if (auto m = AttrLength(el, "leftmargin")) st.margin.left = st.margin.right = m->Resolve(0, 8);
        if (auto m = AttrLength(el, "topmargin")) st.margin.top = st.margin.bottom = m->Resolve(0, 8);
        if (auto m = AttrLength(el, "marginwidth")) st.margin.left = st.margin.right = m->Resolve(0, 8);
        if (auto m = AttrLength(el, "marginheight")) st.margin.top = st.margin.bottom = m->Resolve(0, 8);
    }
    if (t == "font") {
        if (auto c = AttrColor(el, "color")) st.color = *c;
        if (const std::string* face = el.Attr("face"); face && !face->empty()) st.fontFamily = FirstFamily(*face);
        if (const std::string* size = el.Attr("size"); size && !size->empty()) st.fontSizePx = FontSizeAttrToPx(*size);
    }
    if (t == "table" || t == "td" || t == "th" || t == "img" || t == "hr" || t == "div" || t == "p" || t == "input" ||
        t == "textarea" || t == "iframe") {
        if (auto w = AttrLength(el, "width")) st.width = *w;
        if (auto h = AttrLength(el, "height")) st.height = *h;
    }
    if (t == "hr") {
        if (auto s = AttrLength(el, "size")) {
            int px = std::max(1, s->Resolve(0, 2));
            // The tag defaults gave the rule a border of 1 above and below, which counts towards
            // its size: size 5 leaves a height of 3, and sizes 1 and 2 leave 0.
            st.height = Length::Px(static_cast<float>(std::max(0, px - 2)));
        }
        if (auto c = AttrColor(el, "color")) {
            st.borderColor = *c;
            st.background = static_cast<int32_t>(*c);
        }
    }
    if (t == "table") {
        if (const std::string* b = el.Attr("border")) {
            // The bare attribute, with no value, means a border of 1.
            int px = b->empty() ? 1 : AttrPx(*b);
            st.border = {px, px, px, px};
            st.borderColor = Rgb(128, 128, 128);
            // Cells get a thin border whatever the table's width is: border="5" gives 5 around the
            // table and 1 around its cells, and border="0" gives neither.
            st.cellBorder = px > 0 ? 1 : 0;
        }
        if (const std::string* p = el.Attr("cellpadding")) st.cellPadding = AttrPx(*p);
        if (const std::string* s = el.Attr("cellspacing")) st.cellSpacing = AttrPx(*s);
    }
    if (t == "img") {
        if (const std::string* b = el.Attr("border")) {
            int px = AttrPx(*b);
            st.border = {px, px, px, px};
            // Takes the text colour, so a picture inside a link is framed in the link's colour.
            st.borderColor = st.color;
        }
        if (auto hs = AttrLength(el, "hspace")) st.margin.left = st.margin.right = hs->Resolve(0, 0);
        if (auto vs = AttrLength(el, "vspace")) st.margin.top = st.margin.bottom = vs->Resolve(0, 0);
    }
    if (t == "td" || t == "th") {
        if (EnclosingTable(el)) {
            // The values come from the parent's style, where they have been passed down from the
            // table through its sections and rows.
            int pad = parent.cellPadding;
            st.padding = {pad, pad, pad, pad};
            if (parent.cellBorder > 0) {
                st.border = {1, 1, 1, 1};
                st.borderColor = Rgb(128, 128, 128);
            }
        }
        // The presence of the attribute is enough; its value is not looked at.
        if (el.Attr("nowrap")) st.nowrap = true;
    }
    if (t == "td" || t == "th" || t == "tr") {
        if (const std::string* v = el.Attr("valign")) {
            std::string a = platform::LowerAscii(*v);
            // Values other than top and bottom count as middle.
            st.verticalAlign = a == "top" ? VAlign::kTop : a == "bottom" ? VAlign::kBottom : VAlign::kMiddle;
        }
    }
    if (t == "ul" || t == "ol" || t == "li") {
        if (const std::string* type = el.Attr("type")) {
            const std::string& ty = *type;
            // The one-letter types depend on case, since "a" and "A" are different numberings. The
            // named markers below are accepted in either case.
            if (ty == "1") st.listStyle = ListStyle::kDecimal;
            else if (ty == "a") st.listStyle = ListStyle::kLowerAlpha;
            else if (ty == "A") st.listStyle = ListStyle::kUpperAlpha;
            else if (platform::LowerAscii(ty) == "disc") st.listStyle = ListStyle::kDisc;
            else if (platform::LowerAscii(ty) == "circle") st.listStyle = ListStyle::kCircle;
            else if (platform::LowerAscii(ty) == "square") st.listStyle = ListStyle::kSquare;
        }
    }
}

}  // namespace

// The style to pass as parent for the topmost element, which has none above it.
ComputedStyle StyleResolver::RootStyle() { return ComputedStyle{}; }

// Builds a fresh style and leaves the resolver unchanged. Fields not copied here, such as margins,
// background, width and display, start from their defaults instead of the parent's values.
ComputedStyle StyleResolver::Compute(const Node& el, const ComputedStyle& parent) const {
    ComputedStyle st;
    // Inherited properties.
    st.fontFamily = parent.fontFamily;
    st.fontSizePx = parent.fontSizePx;
    st.bold = parent.bold;
    st.italic = parent.italic;
    st.underline = parent.underline;
    st.strike = parent.strike;
    st.color = parent.color;
    st.textAlign = parent.textAlign;
    st.pre = parent.pre;
    st.nowrap = parent.nowrap;
    st.listStyle = parent.listStyle;
    // What a table hands its rows and cells.
    st.cellPadding = parent.cellPadding;
    st.cellSpacing = parent.cellSpacing;
    st.cellBorder = parent.cellBorder;
    // Vertical alignment is passed on just through table parts, so a valign on a row reaches its
    // cells while ordinary elements do not take it over.
    if (el.Is("tr") || el.Is("tbody") || el.Is("thead") || el.Is("tfoot")) st.verticalAlign = parent.verticalAlign;
    if (el.Is("td") || el.Is("th")) st.verticalAlign = parent.verticalAlign;

    // The order of the steps from here on sets the precedence: tag defaults, attributes, sheet
    // rules, inline style. Moving one would change which source wins.
    ApplyTagDefaults(el, st, parent);
    ApplyAttributes(el, st, parent);
    // The rules are already sorted from weak to strong, so applying each match in turn lets the
    // strongest have the last word.
    for (const Rule& r : rules_)
        if (r.MatchesNode(el)) ApplyDeclarations(r.declarations, st, parent);
    if (const std::string* inline_ = el.Attr("style")) ApplyDeclarations(*inline_, st, parent);
    // Comes last, so that a display set by a rule or inline style cannot bring a hidden element
    // back.
    if (el.Attr("hidden")) st.display = Display::kNone;
    return st;
}

}  // namespace platform::html

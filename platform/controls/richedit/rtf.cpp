#include "platform/controls/richedit/rtf.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/gfx/pictures/picture.h"

namespace platform::controls::rtf {
namespace {

// Deeper groups are still matched brace for brace but share their parent's state, so a run of
// opening braces costs no memory.
constexpr size_t kMaxGroupDepth = 256;
// Sizes a stream sets are bounded where they are read (they come from a peer's message): font
// sizes 1-1638 points, indents and spacing within 22 inches, pictures' shown sizes within the
// control's object bound (32767 pixels), so that no layout sum can overflow.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
constexpr int kMaxParaTwips = 31680;
constexpr int kMaxPictureTwips = 32767 * 15;

int ClampInt(long long v, long long lo, long long hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

// ---------------------------------------------------------------------------------------------
// Pictures

bool PixelsFromSurface(cairo_surface_t* surface, Picture& out) {
    if (!surface) return false;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (w <= 0 || h <= 0 || !data) return false;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    return true;
}

bool EncodePng(const Picture& picture, std::vector<uint8_t>& png) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
        return false;
    gfx::SurfacePtr surface = gfx::NewImageSurface(picture.width, picture.height);
    if (!surface) return false;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &picture.pixels[static_cast<size_t>(y) * picture.width],
                    static_cast<size_t>(picture.width) * 4);
    cairo_surface_mark_dirty(surface.get());
    return gfx::EncodePicture(surface.get(), gfx::PictureFormat::Png, 0, png);
}

// A packed DIB (\dibitmap) becomes a BMP file for the picture decoder.
std::vector<uint8_t> BmpFromDib(const std::vector<uint8_t>& dib) {
    std::vector<uint8_t> bmp(14, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    const uint32_t size = static_cast<uint32_t>(dib.size() + 14);
    std::memcpy(&bmp[2], &size, 4);
    // Pixel offset 0 lets the decoder find the pixels after the header and palette itself;
    // compute it as a BMP needs it.
    uint32_t headerSize = 0, colours = 0;
    uint16_t bits = 0;
    if (dib.size() >= 40) {
        std::memcpy(&headerSize, &dib[0], 4);
        std::memcpy(&bits, &dib[14], 2);
        std::memcpy(&colours, &dib[32], 4);
    }
    uint32_t compression = 0;
    if (dib.size() >= 40) std::memcpy(&compression, &dib[16], 4);
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    uint32_t offset = 14 + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0) +
                      std::min<uint32_t>(colours, 256) * 4;
    std::memcpy(&bmp[10], &offset, 4);
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    return bmp;
}

// ---------------------------------------------------------------------------------------------
// Text of a font's charset

// Windows-1252 above 0x7F where it differs from Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The code page of a font's charset (\fcharsetN); 0 for the document's own (\ansicpgN).
int CodePageOfCharset(int charSet) {
    switch (charSet) {
        case 0: case 2: case 77: return 1252;
        case 1: return 0;
        case 128: return 932;
        case 129: return 949;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        default: return 936;  // GB2312 and the charsets this layer cannot tell apart
    }
}

bool IsDoubleByteCodePage(int cp) { return cp == 936 || cp == 932 || cp == 949 || cp == 950; }
bool IsLeadByteOf(int cp, unsigned char c) {
    if (cp == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return IsDoubleByteCodePage(cp) && c >= 0x81 && c <= 0xFE;
}

// ---------------------------------------------------------------------------------------------
// Reader

enum class Dest {
    Text,        // content
    Skip,        // ignored destination
    FontTable,
    FontEntry,   // one {\fN ...;} of the font table
    ColorTable,
    Picture,
    FieldInst,
    FieldResult,
    Object,      // \object: only its \result shows
};

struct Font {
    std::string face;
    BYTE charSet = 1;
    BYTE pitchAndFamily = 0;
};

struct State {
    Dest dest = Dest::Text;
    CharFormat format;
    ParaFormat para;
    int font = -1;
    int uc = 1;
    bool hidden = false;
    int field = -1;  // index into Reader::fields_ of the enclosing field
};

struct PictureData {
    enum Type { kNone, kPng, kJpeg, kDib, kOther } type = kNone;
    std::vector<uint8_t> bytes;
    int pendingNibble = -1;
    int goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
};

struct Field {
    std::string instruction;
    std::string target;        // the HYPERLINK target, once the result starts
    size_t firstPiece = 0;     // the first piece of its result
    std::string resultText;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    void Run(Document* out) {
        doc_ = out;
        states_.reserve(16);
        states_.push_back(State{});
        // The outer "{" is the document's group.
        pos_ = in_.find('{');
        ++pos_;
        depth_ = 1;
        while (pos_ < in_.size() && depth_ > 0) Step();
        FlushText();
    }

private:
    State& Cur() { return states_.back(); }

    void Step() {
        const char c = in_[pos_];
        if (c == '{') {
            ++pos_;
            OpenGroup();
        } else if (c == '}') {
            ++pos_;
            CloseGroup();
        } else if (c == '\\') {
            ++pos_;
            ControlSequence();
        } else if (c == '\r' || c == '\n') {
            ++pos_;
        } else {
            ++pos_;
            if (Cur().dest == Dest::Picture) {
                PictureChar(c);
            } else if (!SkipFallback()) {
                if (c == '\t') Emit("\t");
                else Byte(static_cast<unsigned char>(c));
            }
        }
    }

    void OpenGroup() {
        skipFallback_ = 0;
        ++depth_;
        if (states_.size() < kMaxGroupDepth) {
            State next = Cur();
            states_.push_back(std::move(next));
        } else {
            ++overflow_;
        }
        starPending_ = false;
        groupStart_ = true;
    }

    void CloseGroup() {
        skipFallback_ = 0;
        --depth_;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (states_.size() <= 1) return;
        FlushBytes();
        const State closing = states_.back();
        const Dest outer = states_[states_.size() - 2].dest;
        if (closing.dest == Dest::Picture && outer != Dest::Picture) FinishPicture(closing);
        if (closing.dest == Dest::FontEntry && outer != Dest::FontEntry) FinishFontEntry();
        if (closing.field >= 0 && states_[states_.size() - 2].field != closing.field) FinishField(closing.field);
        states_.pop_back();
        groupStart_ = false;
    }

    // Characters of an ANSI fallback after \uN are dropped.
    bool SkipFallback() {
        if (skipFallback_ <= 0) return false;
        --skipFallback_;
        return true;
    }

    void ControlSequence() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!IsAlpha(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t nameStart = pos_;
        while (pos_ < in_.size() && IsAlpha(in_[pos_])) ++pos_;
        std::string_view name = in_.substr(nameStart, pos_ - nameStart);
        if (name.size() > 32) name = {};
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (pos_ < in_.size() && (in_[pos_] == '-' || IsDigit(in_[pos_]))) {
            if (in_[pos_] == '-') {
                negative = true;
                ++pos_;
            }
            while (pos_ < in_.size() && IsDigit(in_[pos_])) {
                hasParam = true;
                if (param < 100000000000LL) param = param * 10 + (in_[pos_] - '0');
                ++pos_;
            }
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        if (negative) param = -param;
        param = std::clamp<long long>(param, INT32_MIN, INT32_MAX);
        const bool star = starPending_;
        const bool first = groupStart_;
        starPending_ = false;
        groupStart_ = false;
        if (name == "bin") {
            Binary(hasParam ? param : 0);
            return;
        }
        if (Cur().dest == Dest::Skip) return;
        if (name == "u" && hasParam) {
            Unicode(static_cast<int>(param));
            return;
        }
        if (SkipFallback()) return;
        Word(name, hasParam, static_cast<int>(param), star, first);
    }

    void ControlSymbol(char c) {
        switch (c) {
            case '*':
                starPending_ = true;
                return;
            case '\'': {
                int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
                int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    pos_ = std::min(in_.size(), pos_ + (hi < 0 ? 0 : 1));
                    return;
                }
                pos_ += 2;
                if (Cur().dest == Dest::Picture || Cur().dest == Dest::Skip) return;
                if (SkipFallback()) return;
                Byte(static_cast<unsigned char>(hi * 16 + lo));
                return;
            }
            case '\r':
            case '\n':
                if (!SkipFallback()) Paragraph();
                return;
            default:
                break;
        }
        groupStart_ = false;
        if (Cur().dest == Dest::Skip || Cur().dest == Dest::Picture) return;
        if (SkipFallback()) return;
        switch (c) {
            case '\\': Byte('\\'); break;
            case '{': Byte('{'); break;
            case '}': Byte('}'); break;
            case '~': Byte(' '); break;
            case '_': Byte('-'); break;
            case '\t': Emit("\t"); break;
            default: break;  // \- optional hyphen, \| and others: nothing to show
        }
    }

    void Word(std::string_view w, bool hasParam, int n, bool star, bool first) {
        State& s = Cur();
        // Destinations.
        if (first || star) {
            if (w == "fonttbl") return SetDest(Dest::FontTable);
            if (w == "colortbl") return SetDest(Dest::ColorTable);
            if (w == "pict") return StartPicture();
            if (w == "fldinst") return StartFieldInst();
            if (w == "fldrslt") return StartFieldResult();
            if (w == "field") return StartField();
            if (w == "object") return SetDest(Dest::Object);
            if (w == "result") {
                if (s.dest == Dest::Object) s.dest = Dest::Text;
                return;
            }
            if (w == "shppict") return;  // holds a \pict
            if (star || IsSkippedDestination(w)) return SetDest(Dest::Skip);
            if (s.dest == Dest::FontTable && w == "f") {
                s.dest = Dest::FontEntry;
                BeginFont(hasParam ? n : 0);
                return;
            }
        }
        switch (s.dest) {
            case Dest::FontTable:
                if (w == "f") BeginFont(hasParam ? n : 0);
                else FontWord(w, hasParam, n);
                return;
            case Dest::FontEntry:
                FontWord(w, hasParam, n);
                return;
            case Dest::ColorTable:
                if (w == "red") color_[0] = ClampInt(n, 0, 255);
                else if (w == "green") color_[1] = ClampInt(n, 0, 255);
                else if (w == "blue") color_[2] = ClampInt(n, 0, 255);
                else return;
                colorSet_ = true;
                return;
            case Dest::Picture:
                PictureWord(w, hasParam, n);
                return;
            case Dest::Skip:
            case Dest::Object:
                return;
            default:
                break;
        }
        // Header words.
        if (w == "ansicpg") {
            // Code pages this reader knows; any other is read as Windows-1252.
            docCode_ = n == 0 ? 936 : n;
            if (docCode_ != 936 && docCode_ != 874 && docCode_ != 932 && docCode_ != 949 && docCode_ != 950 &&
                (docCode_ < 1250 || docCode_ > 1258))
                docCode_ = 1252;
            return;
        }
        if (w == "deff") {
            defaultFont_ = n;
            return;
        }
        TextWord(w, hasParam, n);
    }

    void TextWord(std::string_view w, bool hasParam, int n) {
        State& s = Cur();
        CharFormat& f = s.format;
        const bool on = !hasParam || n != 0;
        auto flag = [&](bool& field) {
            if (field != on) {
                FlushBytes();
                field = on;
            }
        };
        if (w == "par" || w == "sect" || w == "page" || w == "line") return Paragraph();
        if (w == "tab") {
            Emit("\t");
            return;
        }
        if (w == "b") return flag(f.bold);
        if (w == "i") return flag(f.italic);
        if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave")
            return flag(f.underline);
        if (w == "ulnone") {
            if (f.underline) FlushBytes();
            f.underline = false;
            return;
        }
        if (w == "strike" || w == "striked") return flag(f.strikeOut);
        if (w == "v") {
            FlushBytes();
            s.hidden = on;
            return;
        }
        if (w == "plain") {
            FlushBytes();
            const bool link = f.link;
            f = CharFormat{};
            f.link = link;
            s.font = -1;
            ApplyFont(f, s, defaultFont_);
            s.hidden = false;
            return;
        }
        if (w == "f") {
            FlushBytes();
            ApplyFont(f, s, n);
            return;
        }
        if (w == "fs") {
            const int height = ClampInt(hasParam ? n : 24, kMinHalfPoints, kMaxHalfPoints) * 10;
            if (height != f.heightTwips) FlushBytes();
            f.heightTwips = height;
            return;
        }
        if (w == "cf") {
            CharFormat next = f;
            if (n > 0 && static_cast<size_t>(n) < colors_.size() && colors_[n] != CLR_INVALID) {
                next.autoColor = false;
                next.color = colors_[n];
            } else {
                next.autoColor = true;
                next.color = 0;
            }
            if (next.autoColor != f.autoColor || next.color != f.color) FlushBytes();
            f = std::move(next);
            return;
        }
        if (w == "uc") {
            s.uc = ClampInt(n, 0, 16);
            return;
        }
        ParaFormat& p = s.para;
        if (w == "pard") {
            p = ParaFormat{};
            return;
        }
        if (w == "ql" || w == "qj" || w == "qd") p.alignment = 1;
        else if (w == "qr") p.alignment = 2;
        else if (w == "qc") p.alignment = 3;
        else if (w == "li") p.startIndentTwips = ClampInt(n, -kMaxParaTwips, kMaxParaTwips);
        else if (w == "sb") p.spaceBeforeTwips = ClampInt(n, 0, kMaxParaTwips);
        else if (w == "sa") p.spaceAfterTwips = ClampInt(n, 0, kMaxParaTwips);
        else if (w == "sl") p.lineSpacingTwips = ClampInt(std::abs(static_cast<long long>(n)), 0, kMaxParaTwips);
        else if (w == "emdash") EmitWide(0x2014);
        else if (w == "endash") EmitWide(0x2013);
        else if (w == "lquote") EmitWide(0x2018);
        else if (w == "rquote") EmitWide(0x2019);
        else if (w == "ldblquote") EmitWide(0x201C);
        else if (w == "rdblquote") EmitWide(0x201D);
        else if (w == "bullet") EmitWide(0x2022);
        else if (w == "emspace" || w == "enspace" || w == "qmspace") Emit(" ");
    }

    static bool IsSkippedDestination(std::string_view w) {
        static constexpr std::string_view kSkipped[] = {
            "stylesheet", "info", "header", "footer", "headerl", "headerr", "headerf", "footerl",
            "footerr", "footerf", "footnote", "pntext", "pntxta", "pntxtb", "pn", "xe", "tc",
            "filetbl", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
            "nonshppict", "themedata", "colorschememapping", "latentstyles", "datastore",
            "xmlnstbl", "mmathPr", "author", "operator", "title", "subject", "comment", "objdata",
            "objclass", "bkmkstart", "bkmkend", "listtext", "background", "pgdsctbl", "fchars",
            "lchars", "template", "private", "annotation", "atnid", "atnauthor", "shpinst"};
        return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
    }

    void SetDest(Dest d) {
        FlushBytes();
        Cur().dest = d;
    }

    // Fonts.
    void BeginFont(int index) {
        fontIndex_ = index;
        pendingFont_ = Font{};
        fontName_.clear();
        fontOpen_ = true;
    }
    void FontWord(std::string_view w, bool hasParam, int n) {
        if (w == "f") {
            BeginFont(hasParam ? n : 0);
            return;
        }
        if (!fontOpen_) return;
        BYTE& pf = pendingFont_.pitchAndFamily;
        if (w == "fcharset") pendingFont_.charSet = static_cast<BYTE>(ClampInt(n, 0, 255));
        else if (w == "fprq") pf = static_cast<BYTE>((pf & 0xF0) | (ClampInt(n, 0, 2) & 0x0F));
        else if (w == "froman") pf = static_cast<BYTE>((pf & 0x0F) | 0x10);
        else if (w == "fswiss") pf = static_cast<BYTE>((pf & 0x0F) | 0x20);
        else if (w == "fmodern") pf = static_cast<BYTE>((pf & 0x0F) | 0x30);
        else if (w == "fscript") pf = static_cast<BYTE>((pf & 0x0F) | 0x40);
        else if (w == "fdecor") pf = static_cast<BYTE>((pf & 0x0F) | 0x50);
        else if (w == "fnil" || w == "ftech" || w == "fbidi") pf = static_cast<BYTE>(pf & 0x0F);
    }
    void FontChar(unsigned char c) {
        if (!fontOpen_) return;
        if (c == ';') {
            FinishFontEntry();
            return;
        }
        if (fontName_.size() < 256) fontName_.push_back(static_cast<char>(c));
    }
    void FinishFontEntry() {
        if (!fontOpen_) return;
        fontOpen_ = false;
        size_t b = fontName_.find_first_not_of(' ');
        size_t e = fontName_.find_last_not_of(' ');
        pendingFont_.face = b == std::string::npos ? std::string() : fontName_.substr(b, e - b + 1);
        if (fontIndex_ >= 0 && fontIndex_ < 4096) {
            if (fonts_.size() <= static_cast<size_t>(fontIndex_)) fonts_.resize(fontIndex_ + 1);
            fonts_[fontIndex_] = {std::move(pendingFont_), true};
        }
        // The document's default font, once known, is the start of every text group.
        if (fontIndex_ == defaultFont_) {
            for (State& s : states_) {
                if (s.font < 0) ApplyFont(s.format, s, fontIndex_);
            }
        }
    }
    void ApplyFont(CharFormat& f, State& s, int index) {
        if (index < 0 || static_cast<size_t>(index) >= fonts_.size() || !fonts_[index].second) return;
        const Font& font = fonts_[index].first;
        s.font = index;
        if (!font.face.empty()) f.face = font.face;
        f.charSet = font.charSet;
        f.pitchAndFamily = font.pitchAndFamily;
    }
    // Bytes are read in the code page of the charset the text's format took from its font, the
    // one the writer writes them in: a later font entry of the same number changes the table, not
    // the text that took the earlier one.
    int CodeOf(const State& s) const {
        if (s.font < 0) return docCode_;
        const int cp = CodePageOfCharset(s.format.charSet);
        return cp == 0 ? docCode_ : cp;
    }

    // Text.
    void Byte(unsigned char c) {
        // Control bytes are not text (a raw line break in RTF is not one either); a tab is.
        if ((c < 0x20 && c != '\t') || c == 0x7F) return;
        State& s = Cur();
        switch (s.dest) {
            case Dest::FontTable:
            case Dest::FontEntry:
                FontChar(c);
                return;
            case Dest::ColorTable:
                if (c == ';') {
                    colors_.push_back(colorSet_ ? RGB(color_[0], color_[1], color_[2]) : CLR_INVALID);
                    color_[0] = color_[1] = color_[2] = 0;
                    colorSet_ = false;
                } else if (c != ' ') {
                    colorSet_ = true;
                }
                return;
            case Dest::FieldInst:
                if (field_ >= 0 && fields_[field_].instruction.size() < 4096)
                    fields_[field_].instruction.push_back(static_cast<char>(c));
                return;
            case Dest::Text:
            case Dest::FieldResult:
                break;
            default:
                return;
        }
        if (s.hidden) return;
        const int code = CodeOf(s);
        if (!pendingBytes_.empty() && code != pendingCode_) FlushBytes();
        // An ASCII byte joins the pending bytes only as the trail of a double-byte character.
        if (c < 0x80 && !(pendingLead_ && c >= 0x40 && c != 0x7F)) {
            if (!pendingBytes_.empty()) FlushBytes();
            char ch = static_cast<char>(c);
            Emit(std::string_view(&ch, 1));
            return;
        }
        pendingBytes_.push_back(static_cast<char>(c));
        pendingCode_ = code;
        pendingLead_ = !pendingLead_ && IsLeadByteOf(code, c);
    }

    // Bytes of a font's code page are converted once a run of them ends (at any change of
    // format, so that each character keeps the format it was written in).
    void FlushBytes() {
        if (pendingBytes_.empty()) return;
        std::string bytes;
        bytes.swap(pendingBytes_);
        pendingLead_ = false;
        if (pendingCode_ == 936) {
            // Kept as they are, bytes that make no GBK character too: the control holds a byte
            // that is not part of a character as a character of its own.
            Emit(bytes);
            return;
        }
        if (pendingCode_ == 1252) {
            std::u16string wide;
            for (unsigned char b : bytes) wide.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
            Emit(Utf8ToCp936(Utf16ToUtf8(wide)));
            return;
        }
        std::string utf8;
        const std::string from = "CP" + std::to_string(pendingCode_);
        ConvertCharset("UTF-8", from.c_str(), bytes, utf8, [](std::string_view, std::string& o) {
            o += '?';
            return size_t{1};
        });
        Emit(Utf8ToCp936(utf8));
    }

    void Unicode(int n) {
        State& s = Cur();
        skipFallback_ = s.uc;
        if (s.dest == Dest::Picture) return;
        char16_t unit = static_cast<char16_t>(n < 0 ? n + 65536 : n);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_) {
                std::u16string pair{highSurrogate_, unit};
                highSurrogate_ = 0;
                EmitUtf16(pair);
            }
            return;
        }
        highSurrogate_ = 0;
        EmitWide(unit);
    }
    void EmitWide(char16_t unit) { EmitUtf16(std::u16string(1, unit)); }
    void EmitUtf16(const std::u16string& wide) {
        for (char16_t u : wide)
            if ((u < 0x20 && u != '\t') || u == 0x7F) return;
        std::string gbk = Utf8ToCp936(Utf16ToUtf8(wide));
        State& s = Cur();
        if (s.dest == Dest::Text || s.dest == Dest::FieldResult) {
            if (!s.hidden) Emit(gbk);
        } else {
            for (unsigned char c : gbk) Byte(c);
        }
    }

    void Paragraph() {
        const Dest d = Cur().dest;
        if (d != Dest::Text && d != Dest::FieldResult) return;
        if (Emit("\r")) EndParagraph();
    }

    // A paragraph's format is the one in effect at its end ("abc\qc def\par" is centred
    // whole): the pieces of the paragraph take the format of the piece that ends it.
    void EndParagraph() {
        auto& pieces = doc_->pieces;
        if (pieces.size() <= paraStart_) return;
        const ParaFormat para = pieces.back().para;
        for (size_t i = paraStart_; i < pieces.size(); ++i) pieces[i].para = para;
        paraStart_ = pieces.size();
    }

    // Pieces that differ in nothing but where they were split are joined.
    void JoinPieces() {
        auto& pieces = doc_->pieces;
        size_t kept = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (kept > 0) {
                Piece& last = pieces[kept - 1];
                Piece& next = pieces[i];
                if (last.kind == Piece::kText && next.kind == Piece::kText && last.format == next.format &&
                    last.para == next.para && last.linkTarget == next.linkTarget) {
                    last.text += next.text;
                    continue;
                }
            }
            if (kept != i) pieces[kept] = std::move(pieces[i]);
            ++kept;
        }
        pieces.resize(kept);
    }

    // Adds text of the current format to the last piece when that one matches and lies in
    // the same paragraph; true when the text was taken.
    bool Emit(std::string_view text) {
        if (!pendingBytes_.empty()) FlushBytes();
        State& s = Cur();
        if ((s.dest != Dest::Text && s.dest != Dest::FieldResult) || s.hidden || text.empty()) return false;
        const std::string* target = nullptr;
        CharFormat format = s.format;
        if (s.dest == Dest::FieldResult && s.field >= 0 && !fields_[s.field].target.empty()) {
            format.link = true;
            target = &fields_[s.field].target;
            fields_[s.field].resultText.append(text);
        }
        auto& pieces = doc_->pieces;
        if (pieces.size() > paraStart_) {
            Piece& last = pieces.back();
            if (last.kind == Piece::kText && last.format == format && last.para == s.para &&
                last.linkTarget == (target ? *target : std::string())) {
                last.text.append(text);
                return true;
            }
        }
        Piece p;
        p.kind = Piece::kText;
        p.text.assign(text);
        p.format = std::move(format);
        p.para = s.para;
        if (target) p.linkTarget = *target;
        pieces.push_back(std::move(p));
        return true;
    }
    void FlushText() {
        FlushBytes();
        EndParagraph();
        JoinPieces();
    }

    // Pictures.
    void StartPicture() {
        FlushBytes();
        Cur().dest = Dest::Picture;
        picture_ = PictureData{};
    }
    void PictureWord(std::string_view w, bool hasParam, int n) {
        if (w == "pngblip") picture_.type = PictureData::kPng;
        else if (w == "jpegblip") picture_.type = PictureData::kJpeg;
        else if (w == "dibitmap") picture_.type = PictureData::kDib;
        else if (w == "emfblip" || w == "wmetafile" || w == "macpict" || w == "wbitmap" || w == "pmmetafile")
            picture_.type = PictureData::kOther;
        else if (w == "picwgoal") picture_.goalW = ClampInt(n, 0, kMaxPictureTwips);
        else if (w == "pichgoal") picture_.goalH = ClampInt(n, 0, kMaxPictureTwips);
        else if (w == "picscalex" && hasParam) picture_.scaleX = ClampInt(n, 1, 10000);
        else if (w == "picscaley" && hasParam) picture_.scaleY = ClampInt(n, 1, 10000);
    }
    void PictureChar(char c) {
        const int v = HexValue(c);
        if (v < 0) return;
        if (picture_.type == PictureData::kOther) return;
        if (picture_.pendingNibble < 0) {
            picture_.pendingNibble = v;
        } else {
            picture_.bytes.push_back(static_cast<uint8_t>(picture_.pendingNibble * 16 + v));
            picture_.pendingNibble = -1;
        }
    }
    void Binary(long long count) {
        const size_t n = static_cast<size_t>(std::clamp<long long>(count, 0, static_cast<long long>(in_.size() - pos_)));
        if (Cur().dest == Dest::Picture && picture_.type != PictureData::kOther)
            picture_.bytes.insert(picture_.bytes.end(), in_.begin() + pos_, in_.begin() + pos_ + n);
        pos_ += n;
    }
    void FinishPicture(const State& s) {
        PictureData data = std::move(picture_);
        picture_ = PictureData{};
        if (data.type == PictureData::kOther || data.bytes.empty() || s.hidden) return;
        // Only a picture that lies in content shows; one in a skipped or table group does not.
        const Dest outer = states_[states_.size() - 2].dest;
        if (outer != Dest::Text && outer != Dest::FieldResult) return;
        gfx::Picture decoded;
        bool ok = data.type == PictureData::kDib ? gfx::DecodePicture(BmpFromDib(data.bytes), decoded)
                                                  : gfx::DecodePicture(data.bytes, decoded);
        Piece p;
        p.kind = Piece::kPicture;
        if (!ok || !PixelsFromSurface(decoded.Surface(), p.picture)) return;
        auto goal = [](int goal, int scale, int natural) {
            long long twips = goal > 0 ? goal : natural * 15LL;
            twips = twips * scale / 100;
            twips = std::clamp<long long>(twips, 1, kMaxPictureTwips);
            return twips == natural * 15LL ? 0 : static_cast<int>(twips);
        };
        p.picture.goalWidthTwips = goal(data.goalW, data.scaleX, p.picture.width);
        p.picture.goalHeightTwips = goal(data.goalH, data.scaleY, p.picture.height);
        p.format = s.format;
        p.para = s.para;
        doc_->pieces.push_back(std::move(p));
    }

    // Fields: a HYPERLINK field's result is link text leading to its target.
    void StartField() {
        FlushBytes();
        if (fields_.size() >= 100000) return SetDest(Dest::Skip);
        fields_.push_back(Field{});
        Cur().field = static_cast<int>(fields_.size() - 1);
        field_ = Cur().field;
        fields_.back().firstPiece = doc_->pieces.size();
    }
    void StartFieldInst() {
        FlushBytes();
        if (Cur().field < 0) return SetDest(Dest::Skip);
        field_ = Cur().field;
        Cur().dest = Dest::FieldInst;
    }
    void StartFieldResult() {
        FlushBytes();
        State& s = Cur();
        if (s.field < 0) return;
        Field& f = fields_[s.field];
        f.target = HyperlinkTarget(f.instruction);
        f.firstPiece = doc_->pieces.size();
        s.dest = Dest::FieldResult;
    }
    void FinishField(int index) {
        FlushBytes();
        Field& f = fields_[index];
        // A link that leads to its own text is an ordinary (detected) link (its pieces join
        // their neighbours at the end).
        if (!f.target.empty() && f.target == f.resultText) {
            for (size_t i = f.firstPiece; i < doc_->pieces.size(); ++i) doc_->pieces[i].linkTarget.clear();
        }
    }
    static std::string HyperlinkTarget(const std::string& instruction) {
        size_t at = instruction.find_first_not_of(' ');
        if (at == std::string::npos || instruction.compare(at, 9, "HYPERLINK") != 0) return {};
        at += 9;
        // Switches such as \l "anchor" may come before or after the target.
        while (at < instruction.size()) {
            while (at < instruction.size() && instruction[at] == ' ') ++at;
            if (at >= instruction.size()) break;
            if (instruction[at] == '\\' && at + 1 < instruction.size() && instruction[at + 1] != '\\') {
                at += 2;
                while (at < instruction.size() && instruction[at] == ' ') ++at;
                if (at < instruction.size() && instruction[at] == '"') {
                    size_t end = instruction.find('"', at + 1);
                    at = end == std::string::npos ? instruction.size() : end + 1;
                }
                continue;
            }
            std::string target;
            if (instruction[at] == '"') {
                for (++at; at < instruction.size() && instruction[at] != '"'; ++at) {
                    if (instruction[at] == '\\' && at + 1 < instruction.size()) ++at;
                    target.push_back(instruction[at]);
                }
            } else {
                while (at < instruction.size() && instruction[at] != ' ') target.push_back(instruction[at++]);
            }
            return target;
        }
        return {};
    }

    static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view in_;
    size_t pos_ = 0;
    int depth_ = 0;
    size_t overflow_ = 0;
    Document* doc_ = nullptr;
    std::vector<State> states_;
    bool starPending_ = false;
    bool groupStart_ = false;
    int skipFallback_ = 0;
    char16_t highSurrogate_ = 0;
    int docCode_ = 936;
    int defaultFont_ = 0;
    std::vector<std::pair<Font, bool>> fonts_;
    int fontIndex_ = -1;
    bool fontOpen_ = false;
    Font pendingFont_;
    std::string fontName_;
    std::vector<COLORREF> colors_;
    int color_[3] = {0, 0, 0};
    bool colorSet_ = false;
    std::string pendingBytes_;
    int pendingCode_ = 936;
    bool pendingLead_ = false;  // the pending bytes end with a lead byte waiting for its trail
    PictureData picture_;
    std::vector<Field> fields_;
    int field_ = -1;
    size_t paraStart_ = 0;  // the first piece of the paragraph being read
};

// ---------------------------------------------------------------------------------------------
// Writer

struct FontKey {
    std::string face;
    BYTE charSet;
    BYTE pitchAndFamily;
    bool operator==(const FontKey&) const = default;
};

class Writer {
public:
    Writer(const Document& doc, const WriteOptions& options) : doc_(doc), options_(options) {}

    std::string Run() {
        CollectTables();
        std::string body;
        out_ = &body;
        Word("viewkind4");
        Word("uc", 1);
        Word("pard");
        for (size_t i = 0; i < doc_.pieces.size();) i = WritePiece(i);
        Raw("\r\n}\r\n");

        std::string head = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            const FontKey& f = fonts_[i];
            head += "{\\f" + std::to_string(i);
            static constexpr const char* kFamilies[] = {"nil", "roman", "swiss", "modern", "script", "decor"};
            const int family = f.pitchAndFamily >> 4;
            head += std::string("\\f") + (family <= 5 ? kFamilies[family] : "nil");
            if (f.pitchAndFamily & 0x0F) head += "\\fprq" + std::to_string(f.pitchAndFamily & 0x0F);
            head += "\\fcharset" + std::to_string(f.charSet) + ' ';
            for (unsigned char c : f.face) {
                if (c == ';' || c == '\\' || c == '{' || c == '}' || c >= 0x80 || c < 0x20) AppendHexByte(head, c);
                else head.push_back(static_cast<char>(c));
            }
            head += ";}";
        }
        head += "}\r\n";
        if (!colors_.empty()) {
            head += "{\\colortbl ;";
            for (COLORREF c : colors_) {
                head += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
                        std::to_string(GetBValue(c)) + ';';
            }
            head += "}\r\n";
        }
        head += body;
        return head;
    }

private:
    static void AppendHexByte(std::string& s, unsigned char c) {
        static constexpr char kHex[] = "0123456789abcdef";
        s += "\\'";
        s.push_back(kHex[c >> 4]);
        s.push_back(kHex[c & 15]);
    }

    void CollectTables() {
        const CharFormat base;
        FontIndex(base);  // \f0 is always the default face
        for (const Piece& p : doc_.pieces) {
            FontIndex(p.format);
            if (!p.format.autoColor) ColorIndex(p.format.color);
        }
    }
    int FontIndex(const CharFormat& f) {
        FontKey key{f.face, f.charSet, f.pitchAndFamily};
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == key) return static_cast<int>(i);
        fonts_.push_back(std::move(key));
        return static_cast<int>(fonts_.size() - 1);
    }
    int ColorIndex(COLORREF c) {
        c &= 0x00FFFFFF;
        for (size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i] == c) return static_cast<int>(i + 1);
        colors_.push_back(c);
        return static_cast<int>(colors_.size());
    }

    // Control words end with a space only when text follows that could extend them.
    void Word(const char* w) {
        out_->push_back('\\');
        *out_ += w;
        delimit_ = true;
    }
    void Word(const char* w, long long n) {
        Word(w);
        *out_ += std::to_string(n);
    }
    void Raw(std::string_view s) {
        *out_ += s;
        delimit_ = false;
    }
    void TextChar(char c) {
        if (delimit_) out_->push_back(' ');
        delimit_ = false;
        out_->push_back(c);
    }

    void SetFormat(const CharFormat& f) {
        const int font = FontIndex(f);
        if (font != font_) Word("f", font_ = font);
        if (f.heightTwips != cur_.heightTwips || first_) Word("fs", std::max(1, (f.heightTwips + 5) / 10));
        if (f.bold != cur_.bold) f.bold ? Word("b") : Word("b", 0);
        if (f.italic != cur_.italic) f.italic ? Word("i") : Word("i", 0);
        if (f.underline != cur_.underline) f.underline ? Word("ul") : Word("ulnone");
        if (f.strikeOut != cur_.strikeOut) f.strikeOut ? Word("strike") : Word("strike", 0);
        const int color = f.autoColor ? 0 : ColorIndex(f.color);
        if (color != color_) Word("cf", color_ = color);
        cur_ = f;
        first_ = false;
    }

    void SetPara(const ParaFormat& p) {
        if (p == para_) return;
        Word("pard");
        if (p.alignment == 2) Word("qr");
        else if (p.alignment == 3) Word("qc");
        if (p.startIndentTwips) Word("li", p.startIndentTwips);
        if (p.spaceBeforeTwips) Word("sb", p.spaceBeforeTwips);
        if (p.spaceAfterTwips) Word("sa", p.spaceAfterTwips);
        if (p.lineSpacingTwips) {
            Word("sl", p.lineSpacingTwips);
            Word("slmult", 0);
        }
        para_ = p;
    }

    void WriteText(const Piece& piece) {
        const CharFormat& f = piece.format;
        // Bytes of a font the reader takes in code page 936 (the document's, as written here)
        // travel as \'hh, a byte that makes no GBK character too, so that it reads back as it
        // was; other fonts' non-ASCII characters as \uN.
        const int readAs = CodePageOfCharset(f.charSet);
        const bool gbBytes = readAs == 936 || readAs == 0;
        const std::string& text = piece.text;
        bool asciiOnly = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (gbBytes || asciiOnly) {
            for (size_t i = 0; i < text.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                const std::u16string fourByteChar = FourByteCharAt(text, i);
                if (!fourByteChar.empty()) {
                    // A character GBK lacks: readers of GB bytes know only two-byte characters.
                    for (const char16_t u : fourByteChar) {
                        Word("u", u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
                        TextChar('?');
                    }
                    lastWasCr_ = false;
                    i += 3;
                } else if (c >= 0x80) {
                    AppendHexByte(*out_, c);
                    delimit_ = false;
                    lastWasCr_ = false;
                } else {
                    AsciiChar(c);
                }
            }
            return;
        }
        const std::u16string wide = Cp936ToUtf16(text);
        for (size_t i = 0; i < wide.size(); ++i) {
            const char16_t u = wide[i];
            if (u < 0x80) {
                AsciiChar(static_cast<unsigned char>(u));
            } else {
                Word("u", u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
                TextChar('?');
                lastWasCr_ = false;
            }
        }
    }
    // The character of a four-byte GB18030 sequence at `at`, empty when there is none. Stray
    // lead bytes each before a digit have the sequence's shape without being a character; they
    // stay bytes, or \u would turn them into a replacement sign.
    static std::u16string FourByteCharAt(std::string_view text, size_t at) {
        if (!IsGb18030FourByte(text, at)) return {};
        const std::string_view four = text.substr(at, 4);
        std::u16string wide = Cp936ToUtf16(four);
        if (Utf16ToCp936(wide) != four) wide.clear();
        return wide;
    }
    void AsciiChar(unsigned char c) {
        const bool afterCr = lastWasCr_;
        lastWasCr_ = c == '\r';
        switch (c) {
            case '\r':
                Word("par");
                Raw("\r\n");
                pendingPara_ = true;
                return;
            case '\n':
                if (afterCr) return;
                Word("par");
                Raw("\r\n");
                pendingPara_ = true;
                return;
            case '\t':
                Word("tab");
                return;
            case '\v':
                Word("line");
                return;
            case '\\':
            case '{':
            case '}':
                out_->push_back('\\');
                out_->push_back(static_cast<char>(c));
                delimit_ = false;
                return;
            default:
                if (c < 0x20) return;
                TextChar(static_cast<char>(c));
        }
    }

    size_t WritePiece(size_t i) {
        const Piece& p = doc_.pieces[i];
        if (p.kind == Piece::kText) {
            if (p.text.empty()) return i + 1;
            if (p.format.link) return WriteLink(i);
            BeginParagraphIfNeeded(p.para);
            SetFormat(p.format);
            WriteText(p);
            return i + 1;
        }
        if (!options_.objects) return i + 1;
        std::vector<uint8_t> png;
        if (!EncodePng(p.picture, png)) return i + 1;
        BeginParagraphIfNeeded(p.para);
        SetFormat(p.format);
        const int goalW = p.picture.goalWidthTwips > 0 ? p.picture.goalWidthTwips : p.picture.width * 15;
        const int goalH = p.picture.goalHeightTwips > 0 ? p.picture.goalHeightTwips : p.picture.height * 15;
        if (p.kind == Piece::kObject) {
            Raw("{");
            Word("object");
            Word("objemb");
            if (!p.objectClass.empty()) {
                Raw("{\\*");
                Word("objclass");
                for (unsigned char c : p.objectClass) {
                    if (c == '\\' || c == '{' || c == '}' || c >= 0x80 || c < 0x20) {
                        AppendHexByte(*out_, c);
                        delimit_ = false;
                    } else {
                        TextChar(static_cast<char>(c));
                    }
                }
                Raw("}");
            }
            Word("objw", goalW);
            Word("objh", goalH);
            Raw("{");
            Word("result");
        }
        // Kept flat, with no inner group, so that "{\pict" up to the first "}" is the whole picture.
        Raw("{");
        Word("pict");
        Word("pngblip");
        Word("picw", p.picture.width);
        Word("pich", p.picture.height);
        Word("picwgoal", goalW);
        Word("pichgoal", goalH);
        Raw("\r\n");
        static constexpr char kHex[] = "0123456789abcdef";
        out_->reserve(out_->size() + png.size() * 2 + png.size() / 64 * 2 + 8);
        for (size_t k = 0; k < png.size(); ++k) {
            out_->push_back(kHex[png[k] >> 4]);
            out_->push_back(kHex[png[k] & 15]);
            if (k % 64 == 63) *out_ += "\r\n";
        }
        Raw("}");
        if (p.kind == Piece::kObject) Raw("}}");
        lastWasCr_ = false;
        return i + 1;
    }

    void BeginParagraphIfNeeded(const ParaFormat& para) {
        if (pendingPara_ || !paraStarted_) {
            SetPara(para);
            pendingPara_ = false;
            paraStarted_ = true;
        }
    }

    // Consecutive link pieces with one target make one HYPERLINK field.
    size_t WriteLink(size_t i) {
        const Piece& first = doc_.pieces[i];
        size_t end = i + 1;
        std::string text = first.text;
        while (end < doc_.pieces.size()) {
            const Piece& q = doc_.pieces[end];
            if (q.kind != Piece::kText || !q.format.link || q.linkTarget != first.linkTarget) break;
            if (!text.empty() && text.back() == '\r') break;
            text += q.text;
            ++end;
        }
        // A paragraph end inside a link ends the field before it.
        BeginParagraphIfNeeded(first.para);
        const std::string& target = first.linkTarget.empty() ? text : first.linkTarget;
        Raw("{");
        Word("field");
        Raw("{\\*");
        Word("fldinst");
        Raw("{HYPERLINK \"");
        for (unsigned char c : target) {
            if (c == '"' || c < 0x20) continue;
            if (c == '\\') {
                Raw("\\\\\\\\");  // field quoting doubles it, RTF escapes each
            } else if (c == '{' || c == '}') {
                out_->push_back('\\');
                out_->push_back(static_cast<char>(c));
            } else if (c >= 0x80) {
                AppendHexByte(*out_, c);
            } else {
                out_->push_back(static_cast<char>(c));
            }
            delimit_ = false;
        }
        TextChar('"');
        Raw("}}{");
        Word("fldrslt");
        Raw("{");
        // Formats inside the group end with it.
        const CharFormat savedFormat = cur_;
        const int savedFont = font_, savedColor = color_;
        const bool savedFirst = first_;
        for (size_t k = i; k < end; ++k) {
            const Piece& q = doc_.pieces[k];
            CharFormat shown = q.format;
            shown.link = false;
            SetFormat(shown);
            Piece plain = q;
            if (!plain.text.empty() && (plain.text.back() == '\r' || plain.text.back() == '\n')) plain.text.pop_back();
            WriteText(plain);
        }
        Raw("}}}");
        cur_ = savedFormat;
        font_ = savedFont;
        color_ = savedColor;
        first_ = savedFirst;
        const Piece& last = doc_.pieces[end - 1];
        if (!last.text.empty() && (last.text.back() == '\r' || last.text.back() == '\n')) {
            Word("par");
            Raw("\r\n");
            pendingPara_ = true;
            lastWasCr_ = true;
        } else {
            lastWasCr_ = false;
        }
        return end;
    }

    const Document& doc_;
    const WriteOptions& options_;
    std::string* out_ = nullptr;
    std::vector<FontKey> fonts_;
    std::vector<COLORREF> colors_;
    CharFormat cur_;
    int font_ = 0;
    int color_ = 0;
    bool first_ = true;
    ParaFormat para_;
    bool paraStarted_ = false;
    bool pendingPara_ = false;
    bool delimit_ = false;
    bool lastWasCr_ = false;
};

}  // namespace

bool Read(const std::string& rtf, Document* out) {
    if (!out) return false;
    size_t start = rtf.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || rtf.compare(start, 5, "{\\rtf") != 0) return false;
    *out = Document{};
    Reader reader(std::string_view(rtf).substr(start));
    reader.Run(out);
    return true;
}

std::string Write(const Document& doc, const WriteOptions& options) {
    Writer writer(doc, options);
    return writer.Run();
}

}  // namespace platform::controls::rtf

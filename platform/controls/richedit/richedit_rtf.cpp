// The rich edit's document to and from the RTF exchange form. Objects travel as pictures of
// their content: a static picture comes back as a static picture; any other object comes back
// as a static picture too (an object itself cannot travel in text).
#include <algorithm>
#include <cstring>

#include "platform/controls/richedit/richedit_internal.h"

namespace platform::controls::richedit {

namespace {

// Turns a range of the control's cells into an rtf::Document and such a document back into cells.
// ToRtf cuts the range into pieces of one format and one paragraph and renders objects to pixels;
// FromRtf interns the formats of each piece and makes text cells or new static pictures from it.
// LastParaFormat picks the paragraph format that callers store in finalPara when they replace the
// whole text. Cells name their formats by index into the State's tables, so the cells FromRtf
// returns fit only the State it was given.
rtf::CharFormat ToCharFormat(const Fmt& f) {
    rtf::CharFormat c;
    c.face = f.face;
    c.heightTwips = f.height;
    c.bold = f.effects & CFE_BOLD;
    c.italic = f.effects & CFE_ITALIC;
    c.underline = f.effects & CFE_UNDERLINE;
    c.strikeOut = f.effects & CFE_STRIKEOUT;
    c.link = f.effects & CFE_LINK;
    c.autoColor = f.effects & CFE_AUTOCOLOR;
    c.color = f.color;
    c.charSet = f.charSet;
    c.pitchAndFamily = f.pitchAndFamily;
    return c;
}

// An empty face or a height of 0 or less falls back to the value of a default Fmt. The protected
// bit and the offset are not carried in either direction.
Fmt FromCharFormat(const rtf::CharFormat& c) {
    Fmt f;
    f.face = c.face.empty() ? Fmt{}.face : c.face;
    f.height = c.heightTwips > 0 ? c.heightTwips : Fmt{}.height;
    f.effects = (c.bold ? CFE_BOLD : 0) | (c.italic ? CFE_ITALIC : 0) | (c.underline ? CFE_UNDERLINE : 0) |
                (c.strikeOut ? CFE_STRIKEOUT : 0) | (c.link ? CFE_LINK : 0) | (c.autoColor ? CFE_AUTOCOLOR : 0);
    // An automatic colour leaves the explicit one unused, so it is set to 0 instead of keeping a
    // value without effect.
    f.color = c.autoColor ? 0 : c.color;
    f.charSet = c.charSet;
    f.pitchAndFamily = c.pitchAndFamily;
    return f;
}

rtf::ParaFormat ToParaFormat(const Para& p) {
    rtf::ParaFormat r;
    r.alignment = p.alignment == PFA_RIGHT ? 2 : p.alignment == PFA_CENTER ? 3 : 1;
    r.startIndentTwips = p.startIndent;
    r.spaceBeforeTwips = p.spaceBefore;
    r.spaceAfterTwips = p.spaceAfter;
    // Line rules 3 and 4 give the spacing in twips; under the others the number means something
    // else, so 0 is sent for no fixed spacing.
    r.lineSpacingTwips = (p.lineRule == 3 || p.lineRule == 4) ? p.lineSpacing : 0;
    return r;
}

Para FromParaFormat(const rtf::ParaFormat& r) {
    Para p;
    p.alignment = static_cast<WORD>(r.alignment == 2 ? PFA_RIGHT : r.alignment == 3 ? PFA_CENTER : PFA_LEFT);
    p.startIndent = r.startIndentTwips;
    p.spaceBefore = r.spaceBeforeTwips;
    p.spaceAfter = r.spaceAfterTwips;
    // Positive spacing comes back under rule 3, also for a paragraph that left with rule 4.
    if (r.lineSpacingTwips > 0) {
        p.lineRule = 3;
        p.lineSpacing = r.lineSpacingTwips;
    }
    return p;
}

// The object's content as pixels: its CF_BITMAP, else what it draws.
bool ObjectPixels(Object& o, rtf::Picture* pic) {
    HBITMAP bmp = nullptr;
    STGMEDIUM m{};
    if (ObjectBitmap(o, &m)) {
        // Copied first, because releasing the medium may free the bitmap it holds.
        bmp = CopyBitmap(m.hBitmap);
        ReleaseStgMedium(&m);
    }
    if (!bmp && o.view) {
        HDC mem = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(o.width, o.height, 1, 32, nullptr);
        if (mem && bmp) {
            HGDIOBJ old = SelectObject(mem, bmp);
            RECT all{0, 0, o.width, o.height};
            // Painted white first, since a view need not cover the whole rectangle.
            FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            o.view->Draw(o.aspect, -1, nullptr, nullptr, nullptr, mem, &all, nullptr, nullptr, 0);
            // The bitmap has to leave the device context before its bits are read and before it is
            // deleted.
            SelectObject(mem, old);
        }
        if (mem) DeleteDC(mem);
    }
    if (!bmp) return false;
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    pic->width = bm.bmWidth;
    pic->height = bm.bmHeight;
    pic->pixels.assign(static_cast<size_t>(bm.bmWidth) * bm.bmHeight, 0);
    GetBitmapBits(bmp, static_cast<LONG>(pic->pixels.size() * 4), pic->pixels.data());
    DeleteObject(bmp);
    // 15 twips make a pixel at 96 dots per inch (1440 / 96), so 100 pixels become 1500 twips. This
    // is the size shown in the text; width and height above are the bitmap's own and may differ.
    pic->goalWidthTwips = o.width * 15;
    pic->goalHeightTwips = o.height * 15;
    return pic->width > 0 && pic->height > 0;
}

}  // namespace

rtf::Document ToRtf(State& s, LONG a, LONG b, bool objects) {
    rtf::Document doc;
    doc.background = s.background;
    a = std::clamp<LONG>(a, 0, s.Length());
    // Clamped from a upwards, so a reversed range becomes an empty one.
    b = std::clamp<LONG>(b, a, s.Length());
    LONG i = a;
    while (i < b) {
        size_t pi = s.ParaIndexOf(i);
        rtf::ParaFormat para = ToParaFormat(s.paraFmts[s.ParaFmtOf(pi)]);
        const Cell& c = s.cells[static_cast<size_t>(i)];
        if (c.obj >= 0) {
            auto o = s.ObjectAt(i);
            // An object that is not wanted, or that yields no pixels, leaves no piece behind; the
            // walk still steps over its cell.
            if (objects && o) {
                rtf::Piece piece;
                piece.format = ToCharFormat(s.fmts[c.fmt]);
                piece.para = para;
                if (ObjectPixels(*o, &piece.picture)) {
                    if (o->clsid == CLSID_StaticDib) {
                        piece.kind = rtf::Piece::kPicture;
                    } else {
                        piece.kind = rtf::Piece::kObject;
                        piece.objectClass = GuidToString(o->clsid);
                    }
                    doc.pieces.push_back(std::move(piece));
                }
            }
            ++i;
            continue;
        }
        rtf::Piece piece;
        piece.format = ToCharFormat(s.fmts[c.fmt]);
        piece.para = para;
        // The first cell matches itself, so the loop below takes at least one cell and the outer
        // loop moves on.
        LONG j = i;
        while (j < b) {
            const Cell& d = s.cells[static_cast<size_t>(j)];
            if (d.obj >= 0 || d.fmt != c.fmt) break;
            AppendCode(piece.text, d);
            ++j;
            // The text "ab\rcd" in one format gives the pieces "ab\r" and "cd", each with its own
            // paragraph format.
            if (d.code == '\r') break;  // a piece ends with its paragraph
        }
        doc.pieces.push_back(std::move(piece));
        i = j;
    }
    return doc;
}

uint16_t LastParaFormat(State& s, const rtf::Document& doc) {
    return doc.pieces.empty() ? s.finalPara : s.InternPara(FromParaFormat(doc.pieces.back().para));
}

// A picture that cannot be rebuilt is skipped and the rest of the document still comes in.
std::vector<Cell> FromRtf(State& s, const rtf::Document& doc) {
    std::vector<Cell> out;
    for (const rtf::Piece& piece : doc.pieces) {
        uint16_t fmt = s.Intern(FromCharFormat(piece.format));
        uint16_t para = s.InternPara(FromParaFormat(piece.para));
        if (piece.kind == rtf::Piece::kText) {
            auto cells = CellsFromText(piece.text, fmt, para);
            out.insert(out.end(), cells.begin(), cells.end());
            continue;
        }
        const rtf::Picture& pic = piece.picture;
        // CreateBitmap reads width times height 32-bit pixels from the buffer, so a 10 by 10
        // picture with fewer than 100 is refused before that.
        if (pic.width <= 0 || pic.height <= 0 ||
            pic.pixels.size() < static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height))
            continue;
        HBITMAP bmp = CreateBitmap(pic.width, pic.height, 1, 32, pic.pixels.data());
        if (!bmp) continue;
        auto o = MakeStaticPicture(s, bmp);
        if (!o) continue;
        // Twips to hundredths of a millimetre: 1440 twips are an inch, or 2540 units. The product
        // is formed in 64 bits and capped to what a LONG holds. Without a goal size the extent
        // stays as MakeStaticPicture left it.
        if (pic.goalWidthTwips > 0 && pic.goalHeightTwips > 0)
            o->extent = {static_cast<LONG>(std::min<long long>(pic.goalWidthTwips * 2540LL / 1440, INT32_MAX)),
                         static_cast<LONG>(std::min<long long>(pic.goalHeightTwips * 2540LL / 1440, INT32_MAX))};
        Cell c = s.ObjectCell(std::move(o));
        // The cell takes the format of its piece in place of the one ObjectCell gave it.
        c.fmt = fmt;
        out.push_back(c);
    }
    return out;
}

}  // namespace platform::controls::richedit

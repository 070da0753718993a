// Rich text in RTF, as the rich edit streams it in and out: the reader takes the RTF this
// suite writes (and the common RTF other editors put on a clipboard, what is not understood is
// skipped), the writer produces RTF that the reader and other readers take back. The exchange
// form is a flat list of pieces, independent of the control's own document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/gfx/gdi.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::controls::rtf {

struct CharFormat {
    std::string face = "宋体";  // code page 936
    int heightTwips = 180;      // 9 points
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool link = false;          // CFE_LINK
    bool autoColor = true;      // CFE_AUTOCOLOR: the default text colour
    COLORREF color = 0;         // when not autoColor
    BYTE charSet = 134;         // GB2312_CHARSET
    BYTE pitchAndFamily = 0;
    bool operator==(const CharFormat&) const = default;
};

struct ParaFormat {
    int alignment = 1;          // PFA_LEFT 1, PFA_RIGHT 2, PFA_CENTER 3
    int startIndentTwips = 0;
    int spaceBeforeTwips = 0, spaceAfterTwips = 0;
    int lineSpacingTwips = 0;   // 0: single
    bool operator==(const ParaFormat&) const = default;
};

// A picture of the content ({\pict}): the decoded pixels and the size it is shown at.
struct Picture {
    int width = 0, height = 0;            // pixels
    std::vector<uint32_t> pixels;         // premultiplied BGRA rows, top-down, width * height
    int goalWidthTwips = 0, goalHeightTwips = 0;  // shown size; 0: the natural size (15 twips a pixel)
};

// One piece of content. Text is code page 936 with '\r' ending a paragraph (as the control
// holds it); the paragraph format applies to the paragraph the piece's text ends or lies in.
struct Piece {
    enum Kind { kText, kPicture, kObject } kind = kText;
    std::string text;       // kText
    CharFormat format;      // kText, and the format a picture or object carries
    ParaFormat para;
    Picture picture;        // kPicture
    // kObject: an embedded object that is not a plain picture. Written as an \object group
    // with its picture as the result when the writer is asked to keep objects; read back as
    // a picture (the object itself cannot travel in text).
    std::string objectClass;
    // kText with format.link: where the link leads when it is not its own text (a recorded
    // link); written as a HYPERLINK field. Empty: the text is the target (a detected URL).
    std::string linkTarget;
};

struct Document {
    std::vector<Piece> pieces;
    COLORREF background = CLR_INVALID;  // \viewbkN is not written; kept for callers that set one
};

struct WriteOptions {
    bool objects = true;  // false: SF_RTFNOOBJS, pictures and objects are left out
};

// Parses RTF; false only when the text does not start with "{\rtf". Unknown control words and
// destinations are skipped; \uN is taken with its ANSI fallback dropped; \'hh bytes are code
// page 936 (or the font's charset when it says so).
bool Read(const std::string& rtf, Document* out);
// Writes "{\rtf1\ansi\ansicpg936\deff0..." with a font table and colour table of what is used.
std::string Write(const Document& doc, const WriteOptions& options = {});

}  // namespace platform::controls::rtf

PLATFORM_PUBLIC_END

/*
 * Checks the RTF writer and reader against each other and against handwritten RTF. Small helpers
 * build documents out of pieces, each a run of text, a picture or an object with its own character
 * and paragraph format. Round-trip tests write such a document, read it back and compare the
 * pieces field by field or through a text dump. Reader tests feed literal streams, well formed,
 * damaged or with extreme numbers, and check the text, formats and pictures that come out. Lengths
 * are in twips, 20 to a point and 15 to a pixel, while \fs counts half-points of 10 twips.
 */
#include "platform/controls/richedit/rtf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/picture_files.h"

namespace rtf = platform::controls::rtf;

namespace {

// Leaves kind at its default, which AllText and Describe take as text.
rtf::Piece Text(std::string text, rtf::CharFormat format = {}, rtf::ParaFormat para = {}) {
    rtf::Piece p;
    p.text = std::move(text);
    p.format = std::move(format);
    p.para = para;
    return p;
}

// Neighbouring pixels always differ, so a lost or shifted pixel changes the vector. Rows follow
// each other without padding, starting with blue: 2 x 2 gives blue, red, red, blue. The goal size
// is left at its default.
rtf::Picture Checker(int w, int h) {
    rtf::Picture pic;
    pic.width = w;
    pic.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic.pixels.push_back((x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return pic;
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// read the caller therefore still gets a document, possibly empty, and should check the piece
// count before indexing.
rtf::Document RoundTrip(const rtf::Document& doc, const rtf::WriteOptions& options = {}) {
    rtf::Document back;
    EXPECT_TRUE(rtf::Read(rtf::Write(doc, options), &back));
    return back;
}

// Joins the text pieces and passes over pictures and objects. Piece boundaries vanish, so this
// suits tests that ask what was read and not how it was split.
std::string AllText(const rtf::Document& doc) {
    std::string s;
    for (const auto& p : doc.pieces)
        if (p.kind == rtf::Piece::kText) s += p.text;
    return s;
}

}  // namespace

TEST(RtfWrite, HeaderAndFormatsOtherReadersUnderstand) {
    rtf::CharFormat bold;
    bold.bold = true;
    bold.autoColor = false;
    bold.color = RGB(255, 0, 0);
    bold.heightTwips = 240;
    rtf::Document doc;
    // The lone "\r" is the paragraph end, which the writer turns into \par. Its default format
    // forces the writer to switch size, bold and colour back off first.
    doc.pieces = {Text("你好 {x}\\", bold), Text("\r")};
    const std::string out = rtf::Write(doc);
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(0u, out.rfind("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl", 0)) << out;
    // The default face in GBK bytes, escaped, with the GB charset.
    EXPECT_NE(std::string::npos, out.find("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;")) << out;
    // The empty first entry is the automatic colour. Red is therefore entry 1, picked with \cf1,
    // and \cf0 returns to automatic.
    EXPECT_NE(std::string::npos, out.find("{\\colortbl ;\\red255\\green0\\blue0;}")) << out;
    EXPECT_NE(std::string::npos, out.find("\\viewkind4\\uc1\\pard")) << out;
    // 240 twips are 24 half-points, hence \fs24, and the default 180 gives \fs18. No space follows
    // \cf1 because the next backslash already ends it; the space after \'c3 is text.
    EXPECT_NE(std::string::npos, out.find("\\fs24\\b\\cf1\\'c4\\'e3\\'ba\\'c3 \\{x\\}\\\\\\fs18\\b0\\cf0\\par")) << out;
}

TEST(RtfRoundTrip, FormatsParagraphsAndGbkText) {
    rtf::CharFormat a;
    a.face = "Arial";
    a.charSet = 0;
    // The low bits hold the pitch and the high bits the family: 0x20 for swiss plus 2 for variable
    // pitch.
    a.pitchAndFamily = 0x22;
    a.italic = a.underline = a.strikeOut = true;
    a.heightTwips = 200;
    rtf::CharFormat b;
    b.bold = true;
    b.autoColor = false;
    b.color = RGB(1, 2, 3);
    rtf::CharFormat c;
    c.face = "黑体";
    c.heightTwips = 420;
    rtf::ParaFormat centred;
    // 3 is centred, the value \qc reads back as; 2 is right and 1 is left.
    centred.alignment = 3;
    centred.startIndentTwips = 360;
    centred.spaceBeforeTwips = 60;
    centred.spaceAfterTwips = 120;
    centred.lineSpacingTwips = 300;
    rtf::Document doc;
    doc.pieces = {Text("Hello\t", a), Text("中文粗体\r", b), Text("居中 line\r", c, centred),
                  // Chinese in a Western font travels as \uN and comes back as the same bytes.
                  Text("é汉", a), Text("end", b)};
    rtf::Document back = RoundTrip(doc);
    // Must stop the test on a mismatch, since the loop below indexes back by the size of doc.
    ASSERT_EQ(doc.pieces.size(), back.pieces.size()) << rtf::Write(doc);
    for (size_t i = 0; i < doc.pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.pieces[i].text, back.pieces[i].text);
        EXPECT_TRUE(doc.pieces[i].format == back.pieces[i].format);
        EXPECT_TRUE(doc.pieces[i].para == back.pieces[i].para);
    }
}

TEST(RtfRoundTrip, PicturesLinksAndObjectsAsOptionsSay) {
    rtf::Document doc;
    doc.pieces.push_back(Text("before "));
    rtf::Piece pic;
    pic.kind = rtf::Piece::kPicture;
    pic.picture = Checker(5, 3);
    doc.pieces.push_back(pic);
    // The same pixels go in twice, first without a goal size and then with 150 x 90 twips, twice
    // the natural 75 x 45, so both cases pass through one document.
    pic.picture.goalWidthTwips = 150;
    pic.picture.goalHeightTwips = 90;
    doc.pieces.push_back(pic);
    rtf::CharFormat link;
    link.link = true;
    rtf::Piece recorded = Text("打开文件夹", link);
    recorded.linkTarget = "C:\\收到\\a \"b\".txt";
    doc.pieces.push_back(recorded);
    doc.pieces.push_back(Text(" "));
    // The text is the address itself and no target is recorded. It must come back the same way,
    // with link set and linkTarget empty, not filled with a copy of the text.
    doc.pieces.push_back(Text("http://example.com/", link));
    rtf::Piece object;
    object.kind = rtf::Piece::kObject;
    object.objectClass = "Anim.Picture";
    object.picture = Checker(2, 2);
    doc.pieces.push_back(object);

    const std::string out = rtf::Write(doc);
    // The picture text the chat takes out: from "{\pict" to the first "}" is the whole group.
    const size_t pict = out.find("{\\pict\\pngblip\\picw5\\pich3\\picwgoal75\\pichgoal45");
    ASSERT_NE(std::string::npos, pict) << out;
    rtf::Document single;
    // The + 1 keeps the closing brace, so the cut group only needs a header and one more brace to
    // be a whole document. A nested group inside \pict would end the cut too early.
    ASSERT_TRUE(rtf::Read("{\\rtf1" + out.substr(pict, out.find('}', pict) - pict + 1) + "}", &single));
    ASSERT_EQ(1u, single.pieces.size());
    EXPECT_EQ(doc.pieces[1].picture.pixels, single.pieces[0].picture.pixels);

    rtf::Document back = RoundTrip(doc);
    // Text, two pictures, link, space, link, object: neighbours differ in kind or format, so none
    // may merge.
    ASSERT_EQ(7u, back.pieces.size()) << out;
    EXPECT_EQ("before ", back.pieces[0].text);
    for (int i : {1, 2}) {
        ASSERT_EQ(rtf::Piece::kPicture, back.pieces[i].kind);
        EXPECT_EQ(5, back.pieces[i].picture.width);
        EXPECT_EQ(doc.pieces[i].picture.pixels, back.pieces[i].picture.pixels);
        // For the first picture the stream says 5 * 15 = 75 twips, its natural width. The reader
        // has to turn that back into the default goal the piece started with.
        EXPECT_EQ(doc.pieces[i].picture.goalWidthTwips, back.pieces[i].picture.goalWidthTwips);
        EXPECT_EQ(doc.pieces[i].picture.goalHeightTwips, back.pieces[i].picture.goalHeightTwips);
    }
    EXPECT_EQ("打开文件夹", back.pieces[3].text);
    EXPECT_TRUE(back.pieces[3].format.link);
    EXPECT_EQ("C:\\收到\\a b.txt", back.pieces[3].linkTarget);  // quotes cannot travel in a field
    EXPECT_EQ("http://example.com/", back.pieces[5].text);
    EXPECT_TRUE(back.pieces[5].format.link);
    EXPECT_EQ("", back.pieces[5].linkTarget);
    // An object comes back as its picture.
    EXPECT_EQ(rtf::Piece::kPicture, back.pieces[6].kind);
    EXPECT_EQ(doc.pieces[6].picture.pixels, back.pieces[6].picture.pixels);

    rtf::WriteOptions noObjects;
    // Turning objects off drops plain pictures as well as objects; text and links stay.
    noObjects.objects = false;
    const std::string plain = rtf::Write(doc, noObjects);
    EXPECT_EQ(std::string::npos, plain.find("\\pict")) << plain;
    EXPECT_EQ(std::string::npos, plain.find("\\object")) << plain;
    EXPECT_EQ("before 打开文件夹 http://example.com/", AllText(RoundTrip(doc, noObjects)));
}

TEST(RtfRead, CommonRtfOfOtherEditors) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"groups and skipped destinations",
         "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Arial;}{\\*\\generator X;}{\\info{\\title T}}"
         "{\\stylesheet{\\s0 Normal;}}\\f0 a{\\b b}{\\*\\unknown hidden}c}",
         "abc"},
        {"unicode with fallback, surrogate pair", "{\\rtf1\\uc1 \\u20013?\\u25991?\\uc2 \\u-10179\\'3f\\'3f\\u-8704??x}",
         "中文😀x"},
        {"western charset bytes", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 caf\\'e9 \\'93}",
         "café “"},
        {"gbk bytes in a GB font", "{\\rtf1{\\fonttbl{\\f1\\fcharset134 SimSun;}}\\f1 \\'d6\\'d0\\'ce\\'c4}", "中文"},
        {"escapes, tab, line, par", "{\\rtf1 a\\\\b\\{c\\}\\tab d\\line e\\par\r\nf\\~g}", "a\\b{c}\td\re\rf g"},
        {"binary data skipped", "{\\rtf1 a{\\*\\blob\\bin4 }}{x}b}", "ab"},
        {"emf picture and hidden text skipped", "{\\rtf1 a{\\pict\\emfblip 0102}{\\v secret}b}", "ab"},
        {"field with other instruction shows its result", "{\\rtf1{\\field{\\*\\fldinst PAGE }{\\fldrslt 3}}}", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtf::Document doc;
        ASSERT_TRUE(rtf::Read(c.rtf, &doc));
        // Compares joined text, so a case may split into pieces in whatever way the formats
        // demand.
        EXPECT_EQ(c.text, AllText(doc));
    }
}

TEST(RtfRead, FormatsOfOtherEditors) {
    rtf::Document doc;
    // Formats are switched on one after another and \plain drops them together, with no \b0 or
    // \cf0. The \o "tip" switch after the address belongs to the instruction and must not leak
    // into the target or the text.
    ASSERT_TRUE(rtf::Read("{\\rtf1{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times;}{\\f1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                          "{\\colortbl;\\red0\\green128\\blue255;}\\f0\\fs20 a\\b\\i\\ul\\strike\\cf1\\f1\\fs28 b"
                          "\\plain c{\\field{\\*\\fldinst{HYPERLINK \"http://x.cn/\" \\\\o \"tip\"}}{\\fldrslt{\\ul here}}}}",
                          &doc));
    ASSERT_EQ(4u, doc.pieces.size());
    EXPECT_EQ("Times", doc.pieces[0].format.face);
    EXPECT_EQ(0, doc.pieces[0].format.charSet);
    // \froman gives the family 0x10 and \fprq2 the variable pitch 2.
    EXPECT_EQ(0x12, doc.pieces[0].format.pitchAndFamily);
    EXPECT_EQ(200, doc.pieces[0].format.heightTwips);
    const rtf::CharFormat& b = doc.pieces[1].format;
    EXPECT_TRUE(b.bold && b.italic && b.underline && b.strikeOut && !b.autoColor);
    EXPECT_EQ(RGB(0, 128, 255), b.color);
    // The face name arrives as \'hh bytes and is decoded by its own \fcharset134, like text in
    // that font.
    EXPECT_EQ("宋体", b.face);
    EXPECT_EQ(280, b.heightTwips);
    EXPECT_EQ("c", doc.pieces[2].text);
    // \cf1 was still in force before "c", so automatic colour here comes from \plain.
    EXPECT_TRUE(doc.pieces[2].format.autoColor);
    EXPECT_FALSE(doc.pieces[2].format.bold);
    EXPECT_EQ("here", doc.pieces[3].text);
    EXPECT_TRUE(doc.pieces[3].format.link);
    EXPECT_EQ("http://x.cn/", doc.pieces[3].linkTarget);
}

TEST(RtfRead, MalformedInputNeverCrashesOrHangs) {
    // These all begin with {\rtf1, and the reader is to accept them and keep what it can. The run
    // of 100000 opening braces would exhaust the stack of a reader that recursed once per group.
    // Others cut off an escape, a picture or a field, overflow a parameter, or leave half of a
    // surrogate pair alone.
    const std::vector<std::string> bad = {
        "{\\rtf1",
        "{\\rtf1 {{{{ a",
        "{\\rtf1 a}}}}}} b",
        std::string("{\\rtf1 ") + std::string(100000, '{') + "x" + std::string(3, '}'),
        "{\\rtf1\\fs99999999999999999999999 a\\u99999999999 b\\cf2147483647 c\\f-2147483648 d}",
        "{\\rtf1 \\bin999999999",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0a0000000d4948445200000100}}",
        "{\\rtf1 {\\pict\\dibitmap0 28000000ffffff7f}}",
        "{\\rtf1 {\\fonttbl{\\f99999999 X;}{\\f0",
        "{\\rtf1 {\\colortbl;\\red999\\green-5\\blue1}}\\cf1 x",
        "{\\rtf1 \\" + std::string(5000, 'a') + " x}",
        "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"unterminated}}{\\fldrslt x",
        "{\\rtf1 \\u-55296\\u-55296\\u-9216 \\uc999999 \\u65 abc",
        "{\\rtf1 \\\\\\",
    };
    for (const std::string& input : bad) {
        // Shortened because one input is over 100000 characters long.
        SCOPED_TRACE(input.substr(0, 60));
        rtf::Document doc;
        EXPECT_TRUE(rtf::Read(input, &doc));
        rtf::Document again;
        // Whatever was kept from damaged input must be writable as RTF that reads again with the
        // same text. Formats and pictures are not compared here.
        EXPECT_TRUE(rtf::Read(rtf::Write(doc), &again));
        EXPECT_EQ(AllText(doc), AllText(again));
    }
    rtf::Document doc;
    // Without an RTF header Read reports false, also for empty input, so callers have to check the
    // result before using the document.
    EXPECT_FALSE(rtf::Read("plain text", &doc));
    EXPECT_FALSE(rtf::Read("", &doc));
}

TEST(RtfRead, PicturesOfOtherEditors) {
    // A 2 x 1 24-bit DIB, blue then red, bottom-up, rows padded to 4 bytes.
    const std::string dib = "28000000" "02000000" "01000000" "0100" "1800" "00000000" "08000000"
                            "00000000" "00000000" "00000000" "00000000"
                            "ff0000" "0000ff" "0000";
    platform::gfx::SurfacePtr surface = platform::testing::SolidSurface(4, 2, RGB(255, 255, 255));
    std::vector<uint8_t> jpeg;
    // JPEG is lossy, so the checks on this picture look at sizes and leave the pixels alone.
    ASSERT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Jpeg, 90, jpeg));
    std::string jpegHex;
    for (uint8_t b : jpeg) {
        // Picture data is hex text, high digit first: the byte 0xD8 becomes "D8". These digits are
        // upper case and those of the DIB lower case, so the reader has to take both.
        static constexpr char kHex[] = "0123456789ABCDEF";
        jpegHex += kHex[b >> 4];
        jpegHex += kHex[b & 15];
    }
    rtf::Document doc;
    ASSERT_TRUE(rtf::Read("{\\rtf1{\\*\\shppict{\\pict\\dibitmap0\\picwgoal60\\pichgoal30 " + dib +
                              "}}{\\nonshppict{\\pict\\wmetafile8 0100}}{\\pict\\jpegblip\\picscalex50\\picscaley200\r\n" +
                              jpegHex + "}}",
                          &doc));
    // The \shppict group is read despite its \* mark, while the metafile in \nonshppict adds no
    // piece, hence two and not three.
    ASSERT_EQ(2u, doc.pieces.size());
    const rtf::Picture& d = doc.pieces[0].picture;
    ASSERT_EQ(2, d.width);
    ASSERT_EQ(1, d.height);
    // A DIB stores blue, green, red, so the bytes ff0000 are blue. 24-bit pixels carry no alpha,
    // and the reader fills in FF.
    EXPECT_EQ(0xFF0000FFu, d.pixels[0]);
    EXPECT_EQ(0xFFFF0000u, d.pixels[1]);
    EXPECT_EQ(60, d.goalWidthTwips);
    EXPECT_EQ(30, d.goalHeightTwips);
    const rtf::Picture& j = doc.pieces[1].picture;
    EXPECT_EQ(4, j.width);
    // Without a goal size the scale applies to the natural size: 4 * 15 = 60 twips at 50% gives
    // 30, and 2 * 15 = 30 at 200% gives 60.
    EXPECT_EQ(30, j.goalWidthTwips);
    EXPECT_EQ(60, j.goalHeightTwips);
}

namespace {

// Use multiples of 10: \fs holds whole half-points, so a size such as 185 could not round-trip.
rtf::CharFormat Sized(int twips) {
    rtf::CharFormat f;
    f.heightTwips = twips;
    return f;
}

// autoColor has to be cleared, or Describe would leave the colour out and a lost one would go
// unnoticed.
rtf::CharFormat Coloured(COLORREF c) {
    rtf::CharFormat f;
    f.autoColor = false;
    f.color = c;
    return f;
}

// Zero stands for no indent or spacing, so a call with the alignment alone changes nothing else.
rtf::ParaFormat Aligned(int alignment, int indent = 0, int before = 0, int after = 0, int line = 0) {
    rtf::ParaFormat p;
    p.alignment = alignment;
    p.startIndentTwips = indent;
    p.spaceBeforeTwips = before;
    p.spaceAfterTwips = after;
    p.lineSpacingTwips = line;
    return p;
}

// Taken by value and moved, so a temporary from Checker is not copied pixel by pixel.
rtf::Piece Picture(rtf::Picture picture, rtf::ParaFormat para = {}) {
    rtf::Piece p;
    p.kind = rtf::Piece::kPicture;
    p.picture = std::move(picture);
    p.para = para;
    return p;
}

// What a reader that lost a format, a paragraph's format or a byte would show differently.
std::string Describe(const rtf::Document& doc) {
    std::ostringstream s;
    for (const rtf::Piece& p : doc.pieces) {
        const rtf::CharFormat& f = p.format;
        s << "[" << p.kind << " \"" << p.text << "\" " << f.face << " " << f.heightTwips << (f.bold ? " b" : "")
          << (f.italic ? " i" : "") << (f.underline ? " u" : "") << (f.strikeOut ? " s" : "");
        // Printed even when the target is empty, so a lost link flag still shows. The colour below
        // is printed only when it is not automatic, as its value means nothing otherwise.
        if (f.link) s << " link:" << p.linkTarget;
        if (!f.autoColor) s << " #" << f.color;
        // The casts make byte-sized fields print as numbers, 134 and not the character with that
        // code.
        s << " cs" << static_cast<int>(f.charSet) << " pf" << static_cast<int>(f.pitchAndFamily) << " para "
          << p.para.alignment << "/" << p.para.startIndentTwips << "/" << p.para.spaceBeforeTwips << "/"
          << p.para.spaceAfterTwips << "/" << p.para.lineSpacingTwips;
        if (p.kind != rtf::Piece::kText) {
            s << " pic " << p.picture.width << "x" << p.picture.height << " goal " << p.picture.goalWidthTwips << "x"
              << p.picture.goalHeightTwips;
            // Only the first pixel is dumped, which keeps the output short;
            // PicturesLinksAndObjectsAsOptionsSay compares whole pixel vectors. The check for
            // empty is needed because front() on an empty vector is undefined.
            if (!p.picture.pixels.empty()) s << " px " << p.picture.pixels.front();
        }
        s << "]\n";
    }
    return s.str();
}

}  // namespace

// What the writer writes the reader reads back as it was: the runs the control hands the
// writer (one format each, a paragraph's pieces sharing its format).
TEST(RtfRoundTrip, WhatTheWriterWritesReadsBackUnchanged) {
    // Each format changes one thing from the default, so a difference in the dump points at the
    // property that was lost.
    rtf::CharFormat bold, italic, underline, strike, arial, hei, link, oem;
    bold.bold = true;
    italic.italic = true;
    underline.underline = true;
    strike.strikeOut = true;
    arial.face = "Arial";
    arial.charSet = 0;
    arial.pitchAndFamily = 0x22;
    oem.face = "Terminal";
    oem.charSet = 255;  // read in code page 936, as every charset the reader cannot tell apart
    hei.face = "黑体";
    hei.heightTwips = 420;
    link.link = true;
    rtf::Piece recorded = Text("点这里", link);
    recorded.linkTarget = "http://c.d/?q=1";
    rtf::Picture shown = Checker(3, 2);
    // 90 x 60 twips is twice the natural 45 x 30, so this goal size must survive as an explicit
    // one.
    shown.goalWidthTwips = 90;
    shown.goalHeightTwips = 60;
    struct Case {
        const char* name;
        std::vector<rtf::Piece> pieces;
    };
    // Neighbouring pieces in a case must differ in kind, format, link target or paragraph, because
    // the reader joins equal runs and the dumps would then no longer match. The trail-byte case
    // matters because 丂 is the GBK pair 81 40, and 40 alone is "@": a reader that took such a byte
    // for ASCII would tear the character apart.
    const std::vector<Case> cases = {
        {"sizes after Chinese", {Text("中 ", Sized(180)), Text("big", Sized(240)), Text("中", Sized(180)),
                                 Text("red", Coloured(RGB(255, 0, 0)))}},
        {"colours", {Text("红", Coloured(RGB(255, 0, 0))), Text("绿 green", Coloured(RGB(0, 128, 0))), Text("auto"),
                     Text("蓝", Coloured(RGB(0, 0, 255))), Text("又红", Coloured(RGB(255, 0, 0)))}},
        {"effects next to Chinese and ASCII", {Text("粗b", bold), Text("i斜", italic), Text("下u", underline),
                                               Text("删", strike), Text("中A"), Text("Ab", bold)}},
        {"each effect ends after Chinese", {Text("下划", underline), Text("线"), Text("粗", bold), Text("中"),
                                            Text("斜", italic), Text("文"), Text("删", strike), Text("字")}},
        {"double-byte characters whose trail is a letter", {Text("丂A丂"), Text("丂", bold), Text("@x")}},
        {"faces and charsets", {Text("Arial é text", arial), Text("黑体字", hei), Text("宋体")}},
        {"paragraph formats", {Text("左 left\r", {}, Aligned(1)), Text("居中 centre\r", {}, Aligned(3, 360, 120, 240, 300)),
                               Text("right 右\r", {}, Aligned(2)), Text("last", {}, Aligned(3))}},
        {"formats inside a centred paragraph", {Text("abc ", {}, Aligned(3)), Text("粗", bold, Aligned(3)),
                                                Text(" def\r", {}, Aligned(3)), Text("next", Sized(240))}},
        {"escapes and tabs", {Text("a\\b{c}\td 中\\文{", Sized(200)), Text("}")}},
        {"links", {Text("see "), Text("http://a.b/", link), Text(" or "), recorded, Text(" 完")}},
        {"pictures among text", {Text("图"), Picture(Checker(2, 2)), Text(" and "), Picture(shown), Text("\r"),
                                 Picture(Checker(1, 1), Aligned(3))}},
        {"a byte that makes no GBK character", {Text("a\x81 b\x80"), Text("\xff", bold)}},
        {"bytes in a font read as GBK", {Text("a\x81 中\xff表情😀", oem)}},
        {"stray lead bytes each before a digit", {Text("\xe4" "6\xd0" "0"), Text("x\xfe" "9\xfe" "9", oem)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtf::Document doc;
        doc.pieces = c.pieces;
        const std::string written = rtf::Write(doc);
        rtf::Document back;
        ASSERT_TRUE(rtf::Read(written, &back));
        // Comparing dumps shows every piece of both documents on failure, next to the RTF that was
        // written.
        EXPECT_EQ(Describe(doc), Describe(back)) << written;
    }
}

// A run of \'hh bytes is converted when the format changes, so every character keeps the
// format it was written in, and ASCII after the bytes is text of its own.
TEST(RtfRead, FormatChangesAfterDoubleByteText) {
    struct Case {
        const char* rtf;
        // Expected pieces, each as text, "|", a format tag and ";".
        const char* pieces;
    };
    // In "\'d6\'d0 \fs24 big" the space before \fs24 is text and stays with 中 in the old size,
    // while the one after it only ends the control word. So the pieces are "中 " as auto and "big"
    // as 240.
    const std::vector<Case> cases = {
        {"{\\rtf1\\ansi x\\'d6\\'d0 \\fs24 big}", "x中 |auto;big|240;"},
        {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\'d6\\'d0\\cf1 red\\cf0\\'ce\\'c4}", "中|auto;red|255;文|auto;"},
        {"{\\rtf1\\'d6\\'d0A\\'d6\\'d0}", "中A中|auto;"},
        {"{\\rtf1\\'d6\\'d0\\b A\\b0\\'d6\\'d0}", "中|auto;A|bold;中|auto;"},
        {"{\\rtf1\\'81A\\'81 B}", "\x81\x41\x81 B|auto;"},  // a lead byte takes an ASCII trail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        rtf::Document doc;
        ASSERT_TRUE(rtf::Read(c.rtf, &doc));
        std::string got;
        for (const rtf::Piece& p : doc.pieces) {
            got += p.text + "|";
            // One tag per piece: bold wins over size and size over colour, so a case should vary
            // one of them at a time. A colour is shown by its red part alone, which makes pure red
            // "255"; 180 is the default size and counts as auto.
            if (p.format.bold) got += "bold";
            else if (p.format.heightTwips != 180) got += std::to_string(p.format.heightTwips);
            else if (!p.format.autoColor) got += std::to_string(GetRValue(p.format.color));
            else got += "auto";
            got += ";";
        }
        EXPECT_EQ(c.pieces, got);
    }
}

// Control bytes are not text; bytes of a font's code page come in as that code page gives
// them; a paragraph's format is the one at its end, and it is written back so.
TEST(RtfRead, ControlBytesCodePagesAndParagraphFormats) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"control bytes", std::string("{\\rtf1 a\\'00b\\'1ec\\'0bd\\'0ae\\'0df\\'7fg\\u10 ?\\u0 ?h\x01\x1e\x0bi\\'09j}"),
         "abcdefgh" "i\tj"},
        {"raw line breaks", "{\\rtf1 a\r\nb\nc\rd}", "abcd"},
        {"Western letters GBK lacks are kept",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 ni\\'f1o Stra\\'dfe \\'e9\\'80}",
         "niño Straße é\x80"},
        {"Cyrillic font", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'cf\\'f0\\'e8}", "При"},
        {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e4\\'e0}", "да"},
        {"Big5 font", "{\\rtf1{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'a4\\'a4\\'a4\\'e5}", "中文"},
        {"GBK bytes that make no character stay bytes", "{\\rtf1 \\'ff\\'80\\'81 x}", "\xff\x80\x81 x"},
        {"unicode GBK lacks", "{\\rtf1 \\u241?\\u-10179?\\u-8704?}", "ñ😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtf::Document doc;
        ASSERT_TRUE(rtf::Read(c.rtf, &doc));
        std::string text;
        for (const auto& p : doc.pieces) text += p.text;
        // The converted strings are compared first to give a readable message; the exact
        // comparison after it catches differing bytes that convert alike.
        EXPECT_EQ(platform::Cp936ToUtf8(c.text), platform::Cp936ToUtf8(text));
        EXPECT_EQ(c.text, text);
    }

    rtf::Document doc;
    // \qc comes in the middle of the first paragraph and still centres all of it. The second has
    // no \pard, so it inherits the centring and joins the first in one piece; \pard then resets
    // and \qr gives 2.
    ASSERT_TRUE(rtf::Read("{\\rtf1 abc\\qc def\\par ghi\\par\\pard\\qr jkl}", &doc));
    ASSERT_EQ(2u, doc.pieces.size());
    EXPECT_EQ("abcdef\rghi\r", doc.pieces[0].text);
    EXPECT_EQ(3, doc.pieces[0].para.alignment);
    EXPECT_EQ(2, doc.pieces[1].para.alignment);
    const std::string written = rtf::Write(doc);
    // The writer puts the alignment ahead of the paragraph's text, so it no longer depends on
    // where \qc stood in the input.
    EXPECT_NE(std::string::npos, written.find("\\qc\\fs18 abcdef")) << written;
    rtf::Document back;
    ASSERT_TRUE(rtf::Read(written, &back));
    EXPECT_EQ(Describe(doc), Describe(back));
}

// Sizes come from a peer's message: what a stream sets is bounded when it is read.
TEST(RtfRead, SizesAreBoundedWhenRead) {
    rtf::Document doc;
    // The values include both ends of the 32-bit range and one beyond it, so neither parsing nor
    // scaling may overflow. -2147483648 has no positive int counterpart, which matters for \sl,
    // whose negative input comes out as a positive spacing.
    ASSERT_TRUE(rtf::Read("{\\rtf1\\fs2147483647\\li-2147483648\\sb2147483647\\sa99999999999\\sl-2147483648 a\\par"
                          "\\pard\\fs0\\li2147483647\\sb-5\\slmult1\\sl2147483647 b}",
                          &doc));
    ASSERT_EQ(2u, doc.pieces.size());
    const rtf::ParaFormat& a = doc.pieces[0].para;
    // 32760 twips are 3276 half-points; multiplying the raw \fs value by 10 before bounding it
    // would overflow an int.
    EXPECT_EQ(32760, doc.pieces[0].format.heightTwips);
    // An indent may be negative and is bounded on both sides at 31680 twips, 22 inches. Spacing
    // before a paragraph stops at 0, as \sb-5 shows below.
    EXPECT_EQ(-31680, a.startIndentTwips);
    EXPECT_EQ(31680, a.spaceBeforeTwips);
    EXPECT_EQ(31680, a.spaceAfterTwips);
    EXPECT_EQ(31680, a.lineSpacingTwips);
    const rtf::ParaFormat& b = doc.pieces[1].para;
    // \fs0 is raised to one point, so no text ends up with a zero height.
    EXPECT_EQ(20, doc.pieces[1].format.heightTwips);
    EXPECT_EQ(31680, b.startIndentTwips);
    EXPECT_EQ(0, b.spaceBeforeTwips);
    EXPECT_EQ(31680, b.lineSpacingTwips);

    rtf::Document pictures;
    rtf::Document source;
    source.pieces.push_back(Picture(Checker(2, 2)));
    std::string written = rtf::Write(source);
    // 2 pixels * 15 twips give the 30 searched for. Editing the writer's own output keeps the
    // picture data valid, so only the sizes are put to the test.
    const size_t goal = written.find("\\picwgoal30");
    ASSERT_NE(std::string::npos, goal) << written;
    // 11 is the length of "\picwgoal30". The scale of 10000% would multiply an already maximal
    // goal by 100.
    written.replace(goal, 11, "\\picscalex10000\\picwgoal2147483647");
    ASSERT_TRUE(rtf::Read(written, &pictures));
    ASSERT_EQ(1u, pictures.pieces.size());
    // The bound is 32767 pixels at 15 twips each, 491505, and it holds after scaling too.
    EXPECT_EQ(32767 * 15, pictures.pieces[0].picture.goalWidthTwips);
}

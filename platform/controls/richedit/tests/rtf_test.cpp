#include "platform/controls/richedit/rtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/pictures/picture.h"
#include "platform/testing/picture_files.h"

namespace rtf = platform::controls::rtf;

namespace {

rtf::Piece Text(std::string text, rtf::CharFormat format = {}, rtf::ParaFormat para = {}) {
    rtf::Piece p;
    p.text = std::move(text);
    p.format = std::move(format);
    p.para = para;
    return p;
}

rtf::Picture Checker(int w, int h) {
    rtf::Picture pic;
    pic.width = w;
    pic.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic.pixels.push_back((x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return pic;
}

rtf::Document RoundTrip(const rtf::Document& doc, const rtf::WriteOptions& options = {}) {
    rtf::Document back;
    EXPECT_TRUE(rtf::Read(rtf::Write(doc, options), &back));
    return back;
}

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
    doc.pieces = {Text("你好 {x}\\", bold), Text("\r")};
    const std::string out = rtf::Write(doc);
    EXPECT_EQ(0u, out.rfind("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl", 0)) << out;
    // The default face in GBK bytes, escaped, with the GB charset.
    EXPECT_NE(std::string::npos, out.find("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;")) << out;
    EXPECT_NE(std::string::npos, out.find("{\\colortbl ;\\red255\\green0\\blue0;}")) << out;
    EXPECT_NE(std::string::npos, out.find("\\viewkind4\\uc1\\pard")) << out;
    EXPECT_NE(std::string::npos, out.find("\\fs24\\b\\cf1\\'c4\\'e3\\'ba\\'c3 \\{x\\}\\\\\\fs18\\b0\\cf0\\par")) << out;
}

TEST(RtfRoundTrip, FormatsParagraphsAndGbkText) {
    rtf::CharFormat a;
    a.face = "Arial";
    a.charSet = 0;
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
    pic.picture.goalWidthTwips = 150;
    pic.picture.goalHeightTwips = 90;
    doc.pieces.push_back(pic);
    rtf::CharFormat link;
    link.link = true;
    rtf::Piece recorded = Text("打开文件夹", link);
    recorded.linkTarget = "C:\\收到\\a \"b\".txt";
    doc.pieces.push_back(recorded);
    doc.pieces.push_back(Text(" "));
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
    ASSERT_TRUE(rtf::Read("{\\rtf1" + out.substr(pict, out.find('}', pict) - pict + 1) + "}", &single));
    ASSERT_EQ(1u, single.pieces.size());
    EXPECT_EQ(doc.pieces[1].picture.pixels, single.pieces[0].picture.pixels);

    rtf::Document back = RoundTrip(doc);
    ASSERT_EQ(7u, back.pieces.size()) << out;
    EXPECT_EQ("before ", back.pieces[0].text);
    for (int i : {1, 2}) {
        ASSERT_EQ(rtf::Piece::kPicture, back.pieces[i].kind);
        EXPECT_EQ(5, back.pieces[i].picture.width);
        EXPECT_EQ(doc.pieces[i].picture.pixels, back.pieces[i].picture.pixels);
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
         "中文?x"},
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
        EXPECT_EQ(c.text, AllText(doc));
    }
}

TEST(RtfRead, FormatsOfOtherEditors) {
    rtf::Document doc;
    ASSERT_TRUE(rtf::Read("{\\rtf1{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times;}{\\f1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                          "{\\colortbl;\\red0\\green128\\blue255;}\\f0\\fs20 a\\b\\i\\ul\\strike\\cf1\\f1\\fs28 b"
                          "\\plain c{\\field{\\*\\fldinst{HYPERLINK \"http://x.cn/\" \\\\o \"tip\"}}{\\fldrslt{\\ul here}}}}",
                          &doc));
    ASSERT_EQ(4u, doc.pieces.size());
    EXPECT_EQ("Times", doc.pieces[0].format.face);
    EXPECT_EQ(0, doc.pieces[0].format.charSet);
    EXPECT_EQ(0x12, doc.pieces[0].format.pitchAndFamily);
    EXPECT_EQ(200, doc.pieces[0].format.heightTwips);
    const rtf::CharFormat& b = doc.pieces[1].format;
    EXPECT_TRUE(b.bold && b.italic && b.underline && b.strikeOut && !b.autoColor);
    EXPECT_EQ(RGB(0, 128, 255), b.color);
    EXPECT_EQ("宋体", b.face);
    EXPECT_EQ(280, b.heightTwips);
    EXPECT_EQ("c", doc.pieces[2].text);
    EXPECT_TRUE(doc.pieces[2].format.autoColor);
    EXPECT_FALSE(doc.pieces[2].format.bold);
    EXPECT_EQ("here", doc.pieces[3].text);
    EXPECT_TRUE(doc.pieces[3].format.link);
    EXPECT_EQ("http://x.cn/", doc.pieces[3].linkTarget);
}

TEST(RtfRead, MalformedInputNeverCrashesOrHangs) {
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
        SCOPED_TRACE(input.substr(0, 60));
        rtf::Document doc;
        EXPECT_TRUE(rtf::Read(input, &doc));
        rtf::Document again;
        EXPECT_TRUE(rtf::Read(rtf::Write(doc), &again));
        EXPECT_EQ(AllText(doc), AllText(again));
    }
    rtf::Document doc;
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
    ASSERT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Jpeg, 90, jpeg));
    std::string jpegHex;
    for (uint8_t b : jpeg) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        jpegHex += kHex[b >> 4];
        jpegHex += kHex[b & 15];
    }
    rtf::Document doc;
    ASSERT_TRUE(rtf::Read("{\\rtf1{\\*\\shppict{\\pict\\dibitmap0\\picwgoal60\\pichgoal30 " + dib +
                              "}}{\\nonshppict{\\pict\\wmetafile8 0100}}{\\pict\\jpegblip\\picscalex50\\picscaley200\r\n" +
                              jpegHex + "}}",
                          &doc));
    ASSERT_EQ(2u, doc.pieces.size());
    const rtf::Picture& d = doc.pieces[0].picture;
    ASSERT_EQ(2, d.width);
    ASSERT_EQ(1, d.height);
    EXPECT_EQ(0xFF0000FFu, d.pixels[0]);
    EXPECT_EQ(0xFFFF0000u, d.pixels[1]);
    EXPECT_EQ(60, d.goalWidthTwips);
    EXPECT_EQ(30, d.goalHeightTwips);
    const rtf::Picture& j = doc.pieces[1].picture;
    EXPECT_EQ(4, j.width);
    EXPECT_EQ(30, j.goalWidthTwips);
    EXPECT_EQ(60, j.goalHeightTwips);
}

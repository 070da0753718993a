/*
 * Checks the chat message formats by running text through the builders and back through the
 * readers, and by feeding the readers hand-written texts. Some expected values are whole literals,
 * because other programs read these bytes and a changed tag order or line end would matter to
 * them. The tests share only one constant, so they can run in any order. Within a test the order
 * does matter: lists become text first, that text goes into a body document, and a leave envelope
 * then carries the body inside itself.
 */
#include "palaver/wire_formats.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <regex>
#include <set>

namespace {

using namespace palaver;

// "你好" in code page 936, as the tree's GBK literals come out.
const std::string kCjk = "\xC4\xE3\xBA\xC3";

TEST(PalaverIds, NewIdsHaveTheGuidFormAndDatesHaveNoLeadingZeros) {
    // The third group takes lowercase hex while the other groups take uppercase, so one case for
    // the whole id fails as soon as a letter lands in the wrong group.
    const std::regex id("[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        std::string s = NewId();
        EXPECT_EQ(s.size(), 36u);
        EXPECT_TRUE(std::regex_match(s, id)) << s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 16u);
    // The single-digit choices exclude a leading zero: "2013-5-7 9:3:2" matches and "2013-05-07
    // 09:03:02" does not.
    const std::regex date("[1-9][0-9]*-([1-9]|1[0-2])-([1-9]|[12][0-9]|3[01]) ([0-9]|1[0-9]|2[0-3]):([0-9]|[1-5][0-9]):([0-9]|[1-5][0-9])");
    std::string d = NowDate();
    EXPECT_TRUE(std::regex_match(d, date)) << d;
}

// The underscore is the escape character, so it must become "_h" before "<" becomes "_t". For
// "_t<" this gives "_ht<" and then "_ht_t"; in the other order the new "_t" would itself be
// escaped to "_ht". Reading undoes the steps in reverse, or "_ht" would turn into "_t" and then
// wrongly into "<".
TEST(PalaverEscape, RoundTripsAndEscapesInOrder) {
    struct Case {
        std::string text, escaped;
    } cases[] = {
        {"_t<", "_ht_t"},
        {"a_b", "a_hb"},
        {"<<", "_t_t"},
        {"_h", "_hh"},
        {"_<_", "_h_t_h"},
        {"a & b &amp;", "a & b &amp;"},
        {kCjk + "<" + kCjk, kCjk + "_t" + kCjk},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeRtf(c.text), c.escaped) << c.text;
        EXPECT_EQ(UnescapeRtf(c.escaped), c.text) << c.text;
    }
}

// The samples hold what XML handling tends to change: a literal "_t", bare ampersands, text that
// already looks like an entity, "]]>" and double-byte characters. "&amp;" in the rich text must
// come back as those five characters, not as "&".
TEST(PalaverBody, RichTextRoundTripsByteForByte) {
    const std::string texts[] = {
        "{\\rtf1 plain}",
        "{\\rtf1 _t<}",
        "{\\rtf1 a & b}",
        "{\\rtf1 &amp; &lt; &#65;}",
        "{\\rtf1 x > y ]]> z}",
        "{\\rtf1 " + kCjk + " \\'c4\\'e3}",
        "{\\rtf1 \"q\" 'a'}",
    };
    for (const std::string& rtf : texts) {
        std::string doc = BuildBodyDocument(BuildObjListText({}), BuildImgListText({}), rtf);
        BodyDoc body;
        ASSERT_TRUE(ParseBodyDocument(doc, &body)) << doc;
        EXPECT_EQ(body.rtf, rtf);
        EXPECT_TRUE(body.objs.empty());
        EXPECT_TRUE(body.imgs.empty());
    }
}

TEST(PalaverBody, EmptyListsStillStandBeforeTheRichText) {
    // Compared as a whole string, so the order obj, rtfimg, rtf and the encoding label are fixed
    // too. A list without items still yields its pair of tags.
    EXPECT_EQ(BuildBodyDocument(BuildObjListText({}), BuildImgListText({}), "hi"),
              "<?xml version=\"1.0\" encoding=\"GBK-2312\"?><lmr><obj></obj><rtfimg></rtfimg><rtf>hi</rtf></lmr>");
}

TEST(PalaverBody, ObjectsAndPicturesKeepTheirOrderAndOneContext) {
    // Objects and pictures of one message carry the same context id, while every item has an id of
    // its own.
    const std::string ctx = NewId();
    std::vector<ObjItem> objs = {
        {ctx, NewId(), 2, "C:\\lmr\\users\\image\\send\\e1.gif", "", 1, 12},
        {ctx, NewId(), 5, "C:\\lmr\\users\\image\\send\\a&b " + kCjk + ".png", "", 0, 0},
        {ctx, NewId(), 9, "C:\\lmr\\users\\image\\send\\e2.gif", "", 1, 3},
    };
    std::vector<ImgItem> imgs = {{ctx, NewId(), 4}, {ctx, NewId(), 7}};
    std::string doc = BuildBodyDocument(BuildObjListText(objs), BuildImgListText(imgs), "{\\rtf1 hi}");
    // The match runs from the opening to the closing item tag, so it also proves that an empty url
    // writes no url element. The writer keeps the full path in the name; shortening it is left to
    // the reader.
    EXPECT_NE(doc.find("<item><ctx_guid>" + ctx + "</ctx_guid><obj_guid>" + objs[0].objGuid +
                       "</obj_guid><cp>2</cp><name>C:\\lmr\\users\\image\\send\\e1.gif</name><sysflag>1</sysflag>"
                       "<sysid>12</sysid></item>"),
              std::string::npos);

    BodyDoc body;
    ASSERT_TRUE(ParseBodyDocument(doc, &body));
    // These counts are asserted, not merely expected, because the loops below index into both
    // lists.
    ASSERT_EQ(body.objs.size(), 3u);
    ASSERT_EQ(body.imgs.size(), 2u);
    const std::string names[] = {"e1.gif", "a&b " + kCjk + ".png", "e2.gif"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(body.objs[i].ctxGuid, ctx);
        EXPECT_EQ(body.objs[i].objGuid, objs[i].objGuid);
        EXPECT_EQ(body.objs[i].cp, objs[i].cp);
        EXPECT_EQ(body.objs[i].name, names[i]);  // never the sender's folders
        EXPECT_EQ(body.objs[i].sysflag, objs[i].sysflag);
        EXPECT_EQ(body.objs[i].sysid, objs[i].sysid);
        EXPECT_EQ(body.objs[i].url, "");
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(body.imgs[i].ctxGuid, ctx);
        EXPECT_EQ(body.imgs[i].imgGuid, imgs[i].imgGuid);
        EXPECT_EQ(body.imgs[i].cp, imgs[i].cp);
    }
    std::vector<ObjItem> only;
    // The object list can also be read alone, from the same complete document.
    ASSERT_TRUE(ParseObjListOf(doc, &only));
    EXPECT_EQ(only.size(), 3u);
}

// A list that reaches the limit is dropped whole instead of being cut, since a cut list would
// leave broken XML in the document.
TEST(PalaverBody, ListsOfTheBufferSizeOrMoreAreLeftOut) {
    // The last item's id is sized so the whole list is exactly the target length.
    auto listOf = [](size_t target) {
        std::vector<ImgItem> imgs(100, ImgItem{"c", std::string(36, 'a'), 1});
        // This is the list's length with an empty last id. If the list were 5036 long, base would
        // be 5000, and a target of 6000 would give a last id of 1000 characters. It works only
        // while the 100 plain items fit the limit; otherwise the builder returns an empty text and
        // the subtraction wraps around.
        size_t base = BuildImgListText(imgs).size() - 36;
        imgs.back().imgGuid = std::string(target - base, 'b');
        return BuildImgListText(imgs);
    };
    EXPECT_EQ(listOf(kListBufferSize - 1).size(), kListBufferSize - 1);
    EXPECT_EQ(listOf(kListBufferSize), "");
    // Two ids of 36 characters and a name of 60 make 132 per item, so 80 items hold 10560
    // characters before any tags are counted.
    std::vector<ObjItem> many(80, ObjItem{NewId(), NewId(), 1, std::string(60, 'n'), "", 0, 0});
    EXPECT_EQ(BuildObjListText(many), "");
    // With the object list left out the document must still parse and keep its rich text, so the
    // message arrives without its objects.
    std::string doc = BuildBodyDocument(BuildObjListText(many), BuildImgListText({}), "x");
    BodyDoc body;
    ASSERT_TRUE(ParseBodyDocument(doc, &body));
    EXPECT_TRUE(body.objs.empty());
    EXPECT_EQ(body.rtf, "x");
}

TEST(PalaverBody, ReaderTakesWhatPeersSend) {
    struct Case {
        const char* name;
        std::string doc;
        bool ok;
        size_t objs;
        std::string url, objName, rtf;
        int sysflag, cp;
    } cases[] = {
        {"children reordered", "<?xml version=\"1.0\"?><lmr><rtf>a_tb</rtf><rtfimg/><obj><item><sysid>1</sysid>"
                               "<name>x</name><obj_guid>g</obj_guid><cp>3</cp><sysflag>0</sysflag></item></obj></lmr>",
         true, 1, "", "x", "a<b", 0, 3},
        {"no url, no sysflag, no cp", "<lmr><obj><item><obj_guid>g</obj_guid></item></obj><rtf>r</rtf></lmr>", true,
         1, "", "", "r", -1, -1},
        {"url read", "<lmr><obj><item><url>http://h/u?a=1&amp;b=2</url><name>d\\e/f.gif</name></item></obj></lmr>",
         true, 1, "http://h/u?a=1&b=2", "f.gif", "", -1, -1},
        {"id of 128 bytes reads empty", "<lmr><obj><item><obj_guid>" + std::string(128, 'g') + "</obj_guid><name>" +
                                            std::string(260, 'n') + "</name></item></obj></lmr>",
         true, 1, "", "", "", -1, -1},
        {"raw ampersand of an older peer", "<lmr><rtf>a & b</rtf></lmr>", true, 0, "", "", "a & b", -1, -1},
        {"declared UTF-8 with GBK bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><rtf>" + kCjk + "</rtf></lmr>",
         true, 0, "", "", kCjk, -1, -1},
        {"not XML", "hello", false, 0, "", "", "", -1, -1},
        {"empty", "", false, 0, "", "", "", -1, -1},
        {"cut short", "<lmr><obj><item><obj_guid>g", false, 0, "", "", "", -1, -1},
    };
    // Missing numbers read as -1, which keeps an absent sysflag apart from a stated 0. Names lose
    // their folders at either kind of slash, so "d\e/f.gif" gives "f.gif", and a name of 260 bytes
    // reads as empty. An encoding declared wrongly does not alter the text's bytes.
    for (const Case& c : cases) {
        BodyDoc body;
        EXPECT_EQ(ParseBodyDocument(c.doc, &body), c.ok) << c.name;
        // For a refused document only the return value is fixed; nothing is promised about what
        // the body then holds.
        if (!c.ok) continue;
        EXPECT_EQ(body.rtf, c.rtf) << c.name;
        ASSERT_EQ(body.objs.size(), c.objs) << c.name;
        if (c.objs == 0) continue;
        EXPECT_EQ(body.objs[0].url, c.url) << c.name;
        EXPECT_EQ(body.objs[0].name, c.objName) << c.name;
        EXPECT_EQ(body.objs[0].sysflag, c.sysflag) << c.name;
        EXPECT_EQ(body.objs[0].cp, c.cp) << c.name;
    }
}

TEST(PalaverCompress, RoundTripsAndRefusesHostileLengths) {
    // The run of 400 equal letters makes the text shrink, which CompressText needs in order to
    // succeed.
    std::string doc = BuildBodyDocument(BuildObjListText({}), BuildImgListText({}), std::string(400, 'a') + kCjk);
    std::vector<unsigned char> z;
    ASSERT_TRUE(CompressText(doc, &z));
    std::string back;
    // The caller states the expanded length, and it has to be exact: the table below refuses one
    // byte less as well as one byte more.
    ASSERT_TRUE(UncompressText(z.data(), z.size(), static_cast<long long>(doc.size()), &back));
    EXPECT_EQ(back, doc);
    EXPECT_EQ(back.c_str()[back.size()], '\0');

    const long long n = static_cast<long long>(doc.size());
    struct Case {
        const char* name;
        long long orgLen, limit;
        bool ok;
    } cases[] = {
        {"exact", n, kMaxUncompressedLength, true},
        {"at a test limit", n, n, true},
        {"beyond a test limit", n, n - 1, false},
        {"negative", -1, kMaxUncompressedLength, false},
        {"stated shorter than it expands", n - 1, kMaxUncompressedLength, false},
        {"stated longer than it expands", n + 1, kMaxUncompressedLength, false},
        {"beyond the limit", kMaxUncompressedLength + 1, LLONG_MAX, false},
        {"INT_MAX + 1", static_cast<long long>(INT_MAX) + 1, LLONG_MAX, false},
        {"huge", LLONG_MAX, LLONG_MAX, false},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that a refusal clears the output, so a caller cannot mistake
        // earlier text for the result. The limit is inclusive: length n passes with limit n and
        // fails with n - 1. The last three cases raise the limit to LLONG_MAX, so their refusal
        // cannot come from the limit argument.
        std::string out = "old";
        EXPECT_EQ(UncompressText(z.data(), z.size(), c.orgLen, &out, c.limit), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(out, "") << c.name;
        }
    }
    std::vector<unsigned char> damaged = z;
    // XOR with a nonzero value is certain to change the byte, whatever it was.
    damaged[damaged.size() / 2] ^= 0x5A;
    EXPECT_FALSE(UncompressText(damaged.data(), damaged.size(), n, &back));
    EXPECT_FALSE(UncompressText(z.data(), z.size() / 2, n, &back));
    // A stated length of 0 agrees with having no input, yet it is refused, just as CompressText
    // refuses empty text.
    EXPECT_FALSE(UncompressText(nullptr, 0, 0, &back));
}

TEST(PalaverCompress, IncompressibleOrEmptyTextEndsTheSend) {
    // A fixed seed gives the same noise on every run, because the standard defines this
    // generator's sequence.
    std::mt19937 rng(7);
    std::string noise(2048, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());
    std::vector<unsigned char> z;
    // Random bytes leave nothing to squeeze out, so compression reports failure and leaves no
    // partial output behind.
    EXPECT_FALSE(CompressText(noise, &z));
    EXPECT_TRUE(z.empty());
    EXPECT_FALSE(CompressText("", &z));
}

TEST(PalaverPictures, GroupsAreTakenWholeWithTheirNestedGroups) {
    // The inner group closes first, so a reader that stopped at the first closing brace would lose
    // the picture data after it.
    const std::string a = "{\\pict{\\*\\blipuid 0a0b}\\pngblip 89504e47}";
    const std::string b = "{\\pict\\wmetafile8 0102}";
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::string> groups;
    } cases[] = {
        {"none", "{\\rtf1 text}", {}},
        {"nested group", "{\\rtf1 x" + a + " y}", {a}},
        {"two in order", "{\\rtf1 " + b + "z" + a + "}", {b, a}},
        {"escaped braces are text", "{\\rtf1 {\\pict 01\\}02\\{03}}", {"{\\pict 01\\}02\\{03}"}},
        {"unbalanced at the end", "{\\rtf1 " + b + "{\\pict{\\*\\blipuid 01} 02", {b}},
    };
    // A group ends where its brace depth returns to zero, and a brace after a backslash does not
    // count. In the last case the depth goes 1, 2, 1 and the text ends there, so that group is
    // dropped while the complete one before it stays.
    for (const Case& c : cases) EXPECT_EQ(ExtractPictureGroups(c.rtf), c.groups) << c.name;
}

TEST(PalaverLeave, EnvelopeRoundTripsAndTakesObjectUrls) {
    const std::string id = NewId(), objId = NewId();
    // The text holds a real "<" and a literal "_t", which must stay distinct after passing through
    // both the body and the envelope around it.
    const std::string rtf = "{\\rtf1 a<b & _t " + kCjk + "}";
    std::vector<ObjItem> objs = {{id, objId, 1, "C:\\send\\" + objId + ".png", "", 0, 0}};
    std::string env = BuildLeaveEnvelope(id, "2013-5-7 9:3:2", BuildLeaveInnerBody(BuildObjListText(objs), rtf));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that also fixes the CRLF line ends.
    EXPECT_EQ(env.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<msg_guid>", 0), 0u);

    // The url is written into the finished envelope, at the item with this object id. An id that
    // is not in the envelope returns false, and the envelope must still parse afterwards.
    ASSERT_TRUE(SetLeaveObjectUrl(&env, objId, "http://127.0.0.1:9/upload/7.png?a=1&b=2"));
    EXPECT_NE(env.find("<lmsg_flag>1</lmsg_flag>"), std::string::npos);
    EXPECT_FALSE(SetLeaveObjectUrl(&env, "no-such-object", "u"));

    LeaveEnvelope le;
    ASSERT_TRUE(ParseLeaveEnvelope(env, &le));
    EXPECT_EQ(le.msgGuid, id);
    EXPECT_EQ(le.date, "2013-5-7 9:3:2");
    EXPECT_EQ(le.transferType, kTransferLeaveMessage);
    BodyDoc body;
    // The envelope reader hands the inner body back as a document of its own, so reading a leave
    // message takes two steps.
    ASSERT_TRUE(ParseBodyDocument(le.bodyDoc, &body));
    EXPECT_EQ(body.rtf, rtf);
    ASSERT_EQ(body.objs.size(), 1u);
    EXPECT_EQ(body.objs[0].url, "http://127.0.0.1:9/upload/7.png?a=1&b=2");
    EXPECT_EQ(body.objs[0].name, objId + ".png");
}

TEST(PalaverCommands, ReadersFindChildrenInAnyOrder) {
    LeaveEnvelope le;
    // The body comes before transfer_type here, and param_msg before the ids, so a reader relying
    // on the builder's order would fail.
    ASSERT_TRUE(ParseLeaveEnvelope("<lmr><command><param_msg><lmr><rtf>r_t</rtf></lmr><transfer_type>8</transfer_type>"
                                   "</param_msg><type>1</type><date>2013-5-7 9:3:2</date><msg_guid>m</msg_guid>"
                                   "</command></lmr>",
                                   &le));
    EXPECT_EQ(le.msgGuid, "m");
    EXPECT_EQ(le.date, "2013-5-7 9:3:2");
    EXPECT_EQ(le.transferType, 8);
    BodyDoc body;
    ASSERT_TRUE(ParseBodyDocument(le.bodyDoc, &body));
    EXPECT_EQ(body.rtf, "r<");
    EXPECT_FALSE(ParseLeaveEnvelope("<lmr><command><msg_guid>m</msg_guid></command></lmr>", &le));
    EXPECT_FALSE(ParseLeaveEnvelope("not xml", &le));

    const std::string id = NewId();
    std::string text = BuildRelaySwitch(id);
    // No line end stands between the closing transfer_type and param_msg tags, unlike after the
    // other elements.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>1</type>\r\n<msg_guid>" +
                        id + "</msg_guid>\r\n<param_msg>\r\n<transfer_type>23</transfer_type></param_msg>\r\n"
                             "</command>\r\n</lmr>");
    struct Case {
        std::string text;
        bool ok;
        std::string guid;
        int type;
    } cases[] = {
        {text, true, id, 23},
        {"<lmr><command><param_msg><transfer_type>23</transfer_type></param_msg><msg_guid>g</msg_guid><type>1</type>"
         "</command></lmr>",
         true, "g", 23},
        {"<lmr><command><msg_guid>g</msg_guid></command></lmr>", false, "g", -1},
        {"<lmr>", false, "", -1},
    };
    // The type reported is transfer_type, 23, and not the command's own type, 1. Without it the
    // call fails and sets the type to -1, but may still fill in the guid, so callers must go by
    // the return value.
    for (const Case& c : cases) {
        std::string guid;
        int type = 0;
        EXPECT_EQ(ParseRelaySwitch(c.text, &guid, &type), c.ok) << c.text;
        EXPECT_EQ(guid, c.guid) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
    }
}

TEST(PalaverCommands, TransferListTexts) {
    // The path comes first and goes in unchanged, spaces included; in the value text below the id
    // comes first.
    EXPECT_EQ(TsfAddText("/home/u/a b.txt", 0, "id-1"), "/home/u/a b.txt;0;id-1");
    EXPECT_EQ(TsfAddText("a.txt", 1, "id-2"), "a.txt;1;id-2");
    EXPECT_EQ(TsfValueText("id-1", 57), "id-1;57");
}

TEST(PalaverLeave, CountRepliesAndNoticeBodies) {
    const std::pair<const char*, int> replies[] = {
        {"<lmr><count>9</count></lmr>", 9},
        {"<?xml version=\"1.0\"?>\r\n<lmr>\r\n<count>10</count>\r\n</lmr>", 10},
        {"<lmr><other>3</other><count>0</count></lmr>", 0},
        {"<lmr><other>3</other></lmr>", -1},
        {"<html>502 Bad Gateway", -1},
        {"not xml", -1},
        {"", -1},
    };
    // A count of 0 is a real answer, while -1 means the reply held no count, be it an error page,
    // an empty reply or XML with other elements only.
    for (const auto& [reply, count] : replies) EXPECT_EQ(ParseLeaveCount(reply), count) << reply;

    // A stored address with "&" and "=" stays one field; the date's space is encoded.
    std::string body = LeaveNoticeBody(5, 17, "2013-5-7 9:3:2", "http://127.0.0.1:81/upload/a.txt?x=1&to=99");
    // Hyphens and dots are encoded too, although URL rules would let them stand. The "&to=99"
    // inside the address becomes "%26to%3D99", so the receiver still reads 17 as the recipient.
    // The leading "&" and the empty md5 field are part of the expected text.
    EXPECT_EQ(body, "&from=5&to=17&date=2013%2D5%2D7+9%3A3%3A2&url=http%3A%2F%2F127%2E0%2E0%2E1%3A81%2Fupload%2Fa%2Etxt%3Fx%3D1%26to%3D99&md5=");
}

}  // namespace

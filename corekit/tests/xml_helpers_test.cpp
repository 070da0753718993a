/*
 * Exercises the XML helpers on documents in memory and on files written to a temporary folder. The
 * in-memory tests build a CMarkup, move its position, call the helpers and then check the result,
 * the output argument and where the position was left. The position matters because the helpers
 * work relative to it, so the order of the Find, Into and Reset calls is part of each test. The
 * file tests pass a path, an element and a name instead, and need no document of their own.
 */
#include "corekit/xml_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

using corekit::CMarkup;

namespace {

const char kEmptyDoc[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n</lmr>";

TEST(XmlHelpers, InitMkMakesTheEmptyLmrDocument) {
    CMarkup doc("<other/>");
    // The document starts with other content, so this shows that InitMk replaces what was there.
    EXPECT_EQ(InitMk(&doc), 1);
    EXPECT_EQ(doc.GetDoc(), kEmptyDoc);
    EXPECT_EQ(InitMk(nullptr), 0);
}

TEST(XmlHelpers, MkGetCopiesOnlyWhatFitsWithItsNul) {
    CMarkup doc("<lmr><item><name>abcd</name><n>abc</n><big>99999999999</big></item></lmr>");
    ASSERT_TRUE(doc.FindChildElem("item"));
    char buffer[8];
    // The filler shows which bytes were written: a call that fails must leave all eight as '#', so
    // even a partial copy would be noticed.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(MkGet(&doc, "name", buffer, 5), 1);  // 4 characters and the NUL
    EXPECT_STREQ(buffer, "abcd");

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(MkGet(&doc, "name", buffer, 4), 0);
    EXPECT_EQ(MkGet(&doc, "missing", buffer, 8), 0);
    EXPECT_EQ(MkGet(&doc, "name", buffer, 0), 0);
    EXPECT_EQ(MkGet(&doc, "name", buffer, -1), 0);
    EXPECT_EQ(MkGet(&doc, "name", nullptr, 8), 0);
    EXPECT_EQ(MkGet(&doc, nullptr, buffer, 8), 0);
    EXPECT_EQ(MkGet(nullptr, "name", buffer, 8), 0);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(8, '#'));  // untouched

    int value = 7;
    // A missing element leaves the variable alone, while text that is no number still succeeds and
    // stores 0. A result of 1 therefore says that the element was read, not that it held a number.
    EXPECT_EQ(MkGetInt(&doc, "missing", &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(MkGetInt(&doc, "n", &value), 1);  // not a number
    EXPECT_EQ(value, 0);
}

TEST(XmlHelpers, MkGetIntNeedsTheTextToFitItsBuffer) {
    CMarkup doc;
    ASSERT_EQ(InitMk(&doc), 1);
    // The two values sit on either side of the limit. "12" and 1022 spaces need 1025 bytes with
    // the NUL and are refused; "-12" and 1020 spaces are 1023 characters, need 1024 bytes and are
    // read.
    ASSERT_EQ(MkSet(&doc, "long", ("12" + std::string(1022, ' ')).c_str()), 1);  // 1024 characters
    ASSERT_EQ(MkSet(&doc, "fits", ("-12" + std::string(1020, ' ')).c_str()), 1);
    int value = 5;
    EXPECT_EQ(MkGetInt(&doc, "long", &value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(MkGetInt(&doc, "fits", &value), 1);
    EXPECT_EQ(value, -12);
}

TEST(XmlHelpers, RepeatedCallsReadTheSameElement) {
    CMarkup doc("<lmr><count>3</count><row><id>1</id><id>2</id></row><row><id>9</id></row></lmr>");
    char buffer[16];
    int id = 0;

    // From an element found with FindChildElem: its children, the position kept.
    ASSERT_TRUE(doc.FindChildElem("row"));
    EXPECT_EQ(MkGetInt(&doc, "id", &id), 1);
    EXPECT_EQ(id, 1);
    // The second read must give 1 again. A search that went on from the last match would give 2,
    // the next id in the row.
    EXPECT_EQ(MkGetInt(&doc, "id", &id), 1);
    EXPECT_EQ(id, 1);
    // This reaches the second row only if the reads above left the position on the first one.
    ASSERT_TRUE(doc.FindChildElem("row"));
    EXPECT_EQ(MkGetInt(&doc, "id", &id), 1);
    EXPECT_EQ(id, 9);

    // With no main position: the root's children, again and again.
    doc.ResetMainPos();
    EXPECT_EQ(MkGet(&doc, "count", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(MkGet(&doc, "count", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "3");
    // An empty tag name means there is still no main position, so the reads did not leave one
    // behind.
    EXPECT_EQ(doc.GetTagName(), "");
    ASSERT_TRUE(doc.FindChildElem("row"));  // the caller's search starts where it would have
    EXPECT_EQ(MkGetInt(&doc, "id", &id), 1);
    EXPECT_EQ(id, 1);

    // Inside a level with no main position: the first element of that level, and the
    // caller stays on its level.
    doc.ResetPos();
    // ResetPos goes back to the start of the document, so the first FindElem lands on the root and
    // IntoElem enters its level.
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("row"));
    ASSERT_TRUE(doc.IntoElem());
    doc.ResetMainPos();
    // A failed lookup has to restore the position too. If it stayed inside a child, the FindElem
    // below would miss "id" and OutOfElem would not end on "row".
    EXPECT_EQ(MkGet(&doc, "missing", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(doc.GetTagName(), "");
    ASSERT_TRUE(doc.FindElem("id"));
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(doc.GetTagName(), "row");
}

TEST(XmlHelpers, MkSetAddsThenChanges) {
    CMarkup doc;
    ASSERT_EQ(InitMk(&doc), 1);
    EXPECT_EQ(MkSet(&doc, "ver", "1.0"), 1);
    // Setting the same name again must replace the text in place, as the single ver element in the
    // expected document shows.
    EXPECT_EQ(MkSet(&doc, "ver", "2.0"), 1);
    EXPECT_EQ(MkSetInt(&doc, "prg", -1), 1);
    EXPECT_EQ(doc.GetDoc(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<ver>2.0</ver>\r\n<prg>-1</prg>\r\n</lmr>");

    // The configuration pattern: find or add an element under the root, then set inside it.
    ASSERT_TRUE(doc.FindChildElem("param") || doc.AddChildElem("param"));
    // With param as the current child, the helpers now work inside it and no longer under the
    // root.
    EXPECT_EQ(MkSetInt(&doc, "debug", 1), 1);
    // The markup characters must survive being stored and read, so the value compared below is the
    // plain text, not its escaped form.
    EXPECT_EQ(MkSet(&doc, "name", "a<b&c"), 1);
    EXPECT_EQ(MkSetInt(&doc, "debug", 0), 1);
    int debug = -1;
    EXPECT_EQ(MkGetInt(&doc, "debug", &debug), 1);
    EXPECT_EQ(debug, 0);
    char name[16];
    EXPECT_EQ(MkGet(&doc, "name", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "a<b&c");
    // Null stores an empty text and keeps the element, so reading it succeeds with "" where a
    // missing element would return 0.
    EXPECT_EQ(MkSet(&doc, "debug", nullptr), 1);
    EXPECT_EQ(MkGet(&doc, "debug", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "");
}

TEST(XmlHelpers, MkSetReportsWhatItCouldNotStore) {
    CMarkup empty;
    EXPECT_EQ(MkSet(&empty, "a", "1"), 0);  // no element to hold it
    EXPECT_EQ(MkSet(nullptr, "a", "1"), 0);
    CMarkup doc("<lmr><group><x/></group></lmr>");
    EXPECT_EQ(MkSet(&doc, "group", "text"), 0);  // would drop its child elements
    EXPECT_EQ(MkSet(&doc, "", "text"), 0);
    EXPECT_EQ(MkSet(&doc, "bad name", "text"), 0);
    // The refused calls must leave the document exactly as it was.
    EXPECT_EQ(doc.GetDoc(), "<lmr><group><x/></group></lmr>");
}

class XmlHelpersFileTest : public ::testing::Test {
protected:
    // Creates the file through the native path but returns the converted path with a backslash,
    // the form the helpers are given. The temporary stream closes at the end of its statement, so
    // the bytes are on disk before a helper opens the file.
    std::string Write(const char* name, const std::string& bytes) {
        std::ofstream(folder_.Path() + "/" + name, std::ios::binary) << bytes;
        return platform::FromNativePath(folder_.Path()) + "\\" + name;
    }

    platform::testing::ScopedTempFolder folder_;
};

TEST_F(XmlHelpersFileTest, ReadsOneValueOfAFile) {
    const std::string path = Write("lang.xml",
                                    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<lmr>\r\n<cn><ok>确定</ok>"
                                    "<n>abc</n><size>12</size></cn>\r\n</lmr>");
    char buffer[8];
    EXPECT_EQ(MkGetF(path.c_str(), "cn", "ok", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "确定");
    EXPECT_EQ(MkGetF(path.c_str(), "cn", "ok", buffer, 4), 0);  // four bytes need five

    int value = 0;
    EXPECT_EQ(MkGetIntF(path.c_str(), "cn", "size", &value), 1);
    EXPECT_EQ(value, 12);
    // Text that is no number gives -1 here, while MkGetInt gives 0 for it.
    EXPECT_EQ(MkGetIntF(path.c_str(), "cn", "n", &value), 1);  // not a number
    EXPECT_EQ(value, -1);

    const std::string notXml = Write("bad.xml", "this is not xml");
    const std::string missing = platform::FromNativePath(folder_.Path()) + "\\missing.xml";
    // One case for each stage that can fail: opening the file, parsing it, finding the element and
    // finding the name inside it.
    struct Case {
        const std::string* path;
        const char* element;
        const char* name;
    } failures[] = {{&missing, "cn", "ok"}, {&notXml, "cn", "ok"}, {&path, "en", "ok"}, {&path, "cn", "none"}};
    for (const Case& c : failures) {
        // Both outputs are set again for each case, so a write in one round cannot hide behind
        // another. The 5 differs from the 0 and -1 that unreadable numbers give.
        std::memset(buffer, '#', sizeof(buffer));
        value = 5;
        EXPECT_EQ(MkGetF(c.path->c_str(), c.element, c.name, buffer, sizeof(buffer)), 0) << *c.path << c.element;
        EXPECT_EQ(MkGetIntF(c.path->c_str(), c.element, c.name, &value), 0);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(8, '#'));
    }
    EXPECT_EQ(MkGetF(nullptr, "cn", "ok", buffer, sizeof(buffer)), 0);
}

}  // namespace

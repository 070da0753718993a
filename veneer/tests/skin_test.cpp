/*
 * Runs the skin lookups against real files on disk and checks the paths, texts, sizes and icon
 * names they give. SkinTest and UserFileTest work on a fixture tree that tests may edit;
 * ProductSkinTest reads the installed one. A lookup gives 1 on success and fills the caller's
 * buffer or record, so tests seed these with "kept" or -1 to prove that a failure writes nothing.
 * GetFriendLogo differs: 0 still writes the wolf.png path, and -1 writes nothing. A changed layout
 * is seen only after ClearSkinCache, while a change to ufid.xml shows at the next lookup.
 */
#include "veneer/skin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "platform/base/paths.h"
#include "veneer/testing/skin_tree.h"

namespace {

using veneer::testing::ScopedSkinTree;

class SkinTest : public ::testing::Test {
protected:
    // Paths as the lookups return them: program folder (code page 936, here ASCII) + "/skins/".
    std::string Skins() const { return tree_.Skins() + "/"; }

    // A stand-in picture file: the avatar and icon lookups only test that a file exists.
    void Touch(const std::string& relative) { tree_.Write(relative, "png"); }
    void Remove(const std::string& relative) { std::filesystem::remove(tree_.Path(relative)); }

    bool ReadOnly(const std::string& relative) const {
        return (GetFileAttributesA(tree_.Path(relative).c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
    }
    void SetReadOnly(const std::string& relative) {
        // ASSERT_TRUE returns from the function it stands in, which must therefore return void. A
        // failure here is recorded but ends just this helper; the calling test goes on.
        ASSERT_TRUE(SetFileAttributesA(tree_.Path(relative).c_str(), FILE_ATTRIBUTE_READONLY));
    }

    // gtest builds a new fixture object for each test, so a test may overwrite, add or remove
    // files here without undoing it afterwards.
    ScopedSkinTree tree_;
};

// The fixture brings the generated pictures beside the XML.
TEST_F(SkinTest, TreeHoldsTheGeneratedPictures) {
    char buffer[512];
    // An extension without an icon leads to unknown.png, so this passes only when the generated
    // sysicon pictures are in the tree.
    ASSERT_EQ(GetSysIcon("no_such_extension", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/sysicon/unknown.png");
    // 1 means that the friend's own face file was found, here user/sysfaces/1.png. Were it absent,
    // the result would be 0 with the path of wolf.png.
    EXPECT_EQ(GetFriendLogo(10001, 20001, buffer, sizeof(buffer)), 1);
    EXPECT_TRUE(std::filesystem::exists(tree_.Path("blue/bg_shadow_frame.png")));

    // The names the fixture's XML gives lead to drawn pictures.
    auto exists = [](const char* path) { return std::filesystem::is_regular_file(path); };
    ASSERT_EQ(GetDlgPicture("skintest", buffer, sizeof(buffer), "blue"), 1);
    EXPECT_TRUE(exists(buffer)) << buffer;
    // One block of three rows. The lookup puts path n at n * 512 bytes from rows[0], so the stride
    // passed below has to equal the row length.
    char rows[3][512];
    ASSERT_EQ(GetCtrlNormal3("skintest", "btn_dup", rows[0], 0, 512, "blue"), 1);
    for (const char* row : rows) EXPECT_TRUE(exists(row)) << row;
    for (auto lookup : {GetCtrlHover1, GetCtrlClicked1}) {
        ASSERT_EQ(lookup("skintest", "btn_dup", buffer, sizeof(buffer), "blue"), 1);
        EXPECT_TRUE(exists(buffer)) << buffer;
    }
    for (int status : {0, 1, 2}) {
        ASSERT_EQ(GetMaskStatusIcon(status, buffer, sizeof(buffer), "blue"), 1);
        // The status lookup gives a bare file name such as online_ex.png, not a path, so its
        // folder is put in front before the file is looked for.
        EXPECT_TRUE(exists(tree_.Path(std::string("blue/userstatus/") + buffer).c_str())) << buffer;
    }
    ASSERT_EQ(MkGetF(tree_.Path("syswp.xml").c_str(), "current", "bg", buffer, sizeof(buffer)), 1);
    EXPECT_TRUE(exists(tree_.Path(std::string("wallpaper/") + buffer).c_str())) << buffer;
}

// ---- theme and language -------------------------------------------------------------------

TEST_F(SkinTest, ThemeAndLanguageComeFromSkinsXml) {
    char buffer[64];
    ASSERT_EQ(GetTheme(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "blue");
    ASSERT_EQ(GetLang(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "chs");

    // "blue" needs 5 bytes with its NUL.
    std::strcpy(buffer, "kept");
    // Room is judged with the NUL included: 4 is one byte short and leaves the buffer as it was, 5
    // is just enough.
    EXPECT_EQ(GetTheme(buffer, 4), 0);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(GetTheme(buffer, 5), 1);

    EXPECT_EQ(SetTheme("green"), 1);
    EXPECT_EQ(SetLang("eng"), 1);
    ASSERT_EQ(GetTheme(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "blue");
}

TEST_F(SkinTest, SkinsXmlWithoutThmlgFailsAndPathsUseAnEmptyTheme) {
    ASSERT_TRUE(tree_.UseVariant("skins_nothmlg.xml", "skins.xml"));
    // Parsed documents are kept in memory, so a skins.xml read before the swap would go on
    // answering for the variant.
    veneer::ClearSkinCache();
    char buffer[512] = "kept";
    EXPECT_EQ(GetTheme(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(GetLang(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "kept");

    // With no theme to read, the path is still built as folder, theme, slash, name. The empty
    // theme leaves two slashes in a row: ".../skins/" + "" + "/btn_hover.png". The "blue" argument
    // only finds the layout and does not fill the gap.
    ASSERT_EQ(GetCtrlHover1("skintest", "btn_dup", buffer, sizeof(buffer), "blue"), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "/btn_hover.png");
    // No language: no text can be found.
    EXPECT_EQ(GetCtrlText("skintest", "btn_dup", buffer, sizeof(buffer), "blue"), 0);
}

// The counterpart of the test above: an element that is there but names no theme counts as success
// and writes an empty string, while a missing element gives 0 and leaves the buffer alone.
TEST_F(SkinTest, ThmlgWithoutThemeGivesAnEmptyTheme) {
    ASSERT_TRUE(tree_.UseVariant("skins_notheme.xml", "skins.xml"));
    veneer::ClearSkinCache();
    char buffer[64] = "kept";
    EXPECT_EQ(GetTheme(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "");
}

// ---- dialog layouts -----------------------------------------------------------------------

TEST_F(SkinTest, DialogSizeTypeAndBackground) {
    CSize size;
    ASSERT_EQ(GetDlgSize("msgbox", &size, "blue"), 1);
    EXPECT_EQ(size, CSize(340, 170));

    tagTDLG_TYPE type;
    ASSERT_EQ(GetDlgType("skintest", &type, "blue"), 1);
    EXPECT_EQ(type.shadow, 0);
    EXPECT_EQ(type.resize, 1);
    EXPECT_EQ(type.round, 1);
    EXPECT_EQ(type.move, 1);
    EXPECT_EQ(type.frame, 0);
    EXPECT_EQ(type.child, 0);
    ASSERT_EQ(GetDlgType("msgbox", &type, "blue"), 1);
    // skintest has shadow 0 and msgbox has 1, so a lookup that gave a fixed value would fail one
    // of the two.
    EXPECT_EQ(type.shadow, 1);

    char buffer[512];
    ASSERT_EQ(GetDlgPicture("skintest", buffer, sizeof(buffer), "blue"), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/skintest_bg.png");
}

TEST_F(SkinTest, MissingLayoutOrDialogLeavesTheRecordUntouched) {
    tree_.Write("blue/xml/nodialog.xml", "<layout><control/></layout>");
    // Two ways to fail: no_such_dialog has no layout file at all, nodialog has a well-formed file
    // whose root holds no dialog element. Both must look the same to the caller.
    for (const char* dialog : {"no_such_dialog", "nodialog"}) {
        SCOPED_TRACE(dialog);
        CSize size(7, 8);
        EXPECT_EQ(GetDlgSize(dialog, &size, "blue"), 0);
        EXPECT_EQ(size, CSize(7, 8));
        tagTDLG_TYPE type;
        // 5 is a value the lookup has no reason to write, so finding it afterwards shows that the
        // record was not even cleared.
        type.frame = 5;
        EXPECT_EQ(GetDlgType(dialog, &type, "blue"), 0);
        EXPECT_EQ(type.frame, 5);
        char buffer[64] = "kept";
        EXPECT_EQ(GetDlgPicture(dialog, buffer, sizeof(buffer), "blue"), 0);
        EXPECT_STREQ(buffer, "kept");
    }
}

TEST_F(SkinTest, ThemeArgumentPicksTheLayoutButPicturesUseTheCurrentTheme) {
    std::string layout = tree_.Read("blue/xml/skintest.xml");
    const std::string from = "<width>400</width>", to = "<width>401</width>";
    // If the fixture no longer holds this exact text, find gives npos and replace throws
    // std::out_of_range, so the test cannot pass on an unedited layout.
    layout.replace(layout.find(from), from.size(), to);
    tree_.Write("green/xml/skintest.xml", layout);

    CSize size;
    // 401 can only come from the copy under green/, which proves that the argument chose the file.
    // The picture paths below still run through blue/, the theme skins.xml names, even though the
    // layout that names them is the green one.
    ASSERT_EQ(GetDlgSize("skintest", &size, "green"), 1);
    EXPECT_EQ(size.cx, 401);
    char buffer[512];
    ASSERT_EQ(GetDlgPicture("skintest", buffer, sizeof(buffer), "green"), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/skintest_bg.png");
    ASSERT_EQ(GetCtrlClicked1("skintest", "btn_dup", buffer, sizeof(buffer), "green"), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/btn_clicked.png");
}

// ---- controls -----------------------------------------------------------------------------

TEST_F(SkinTest, ControlPositionAndSize) {
    struct Case {
        const char* ctrl;
        int result;
        CPoint pos;
        CSize size;
    };
    const Case cases[] = {
        {"btn_dup", 1, {10, 20}, {30, 40}},   // the first of two with that name
        {"no_left", 1, {0, 7}, {5, 6}},       // a missing integer reads as 0
        {"btn_case", 0, {-1, -1}, {-1, -1}},  // names compare with case
        {"missing", 0, {-1, -1}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctrl);
        // -1 stands in neither the position nor the size of a control that is found, so it tells
        // "not written" from "read as 0". For no_left the missing left really is stored as 0,
        // giving (0, 7).
        CPoint pos(-1, -1);
        CSize size(-1, -1);
        EXPECT_EQ(GetCtrlPos("skintest", c.ctrl, &pos, "blue"), c.result);
        EXPECT_EQ(GetCtrlSize("skintest", c.ctrl, &size, "blue"), c.result);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(size, c.size);
    }
    CPoint pos;
    // The control does exist under this spelling, so the failure of btn_case in the table is due
    // to case alone.
    EXPECT_EQ(GetCtrlPos("skintest", "Btn_Case", &pos, "blue"), 1);
    EXPECT_EQ(GetCtrlPos("no_such_dialog", "btn_dup", &pos, "blue"), 0);
}

TEST_F(SkinTest, ControlFont) {
    veneer::TFont font;
    ASSERT_EQ(GetCtrlFont("skintest", "btn_dup", &font, 0, "blue"), 1);
    EXPECT_EQ(font.size, 14);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.italic, 0);
    EXPECT_EQ(font.underline, 1);
    EXPECT_EQ(font.antialias, 1);
    EXPECT_EQ(font.shadow, 1);
    EXPECT_STREQ(font.face, "黑体");
    EXPECT_EQ(font.color, RGB(255, 128, 0));

    // A font with only a size: every other field 0, no face, black.
    font.bold = font.shadow = 5;
    font.color = 0x123456;
    std::strcpy(font.face, "old");
    ASSERT_EQ(GetCtrlFont("skintest", "no_left", &font, 0, "blue"), 1);
    EXPECT_EQ(font.size, 9);
    EXPECT_EQ(font.bold, 0);
    EXPECT_EQ(font.shadow, 0);
    EXPECT_STREQ(font.face, "");
    EXPECT_EQ(font.color, 0u);

    // No font element, no control: untouched.
    font.size = 33;
    // no_text exists but has no font element, while missing is no control at all; both give 0 and
    // keep the size of 33.
    EXPECT_EQ(GetCtrlFont("skintest", "no_text", &font, 0, "blue"), 0);
    EXPECT_EQ(GetCtrlFont("skintest", "missing", &font, 0, "blue"), 0);
    EXPECT_EQ(font.size, 33);

    // The document position is restored: a later lookup still finds the controls.
    CPoint pos;
    EXPECT_EQ(GetCtrlPos("skintest", "btn_dup", &pos, "blue"), 1);
    EXPECT_EQ(pos, CPoint(10, 20));
}

TEST_F(SkinTest, ControlTextsAreGbkFromLangXml) {
    struct Case {
        int (*lookup)(const char*, const char*, char*, int, const char*);
        const char* ctrl;
        int result;
        const char* text;
    };
    // An absent text and an absent control differ: GetCtrlText gives 1 and an empty string when
    // the key cannot be resolved, but 0 and an untouched buffer when the control is missing.
    // GetCtrlDesc is stricter and fails on an empty description too, so no_left gives 1 in one
    // lookup and 0 in the other.
    const Case cases[] = {
        {GetCtrlText, "btn_dup", 1, "网络繁忙，请稍后再试"},
        {GetCtrlText2, "btn_dup", 1, "第二行 & 更多"},
        {GetCtrlText, "no_left", 1, ""},     // the language lacks the key
        {GetCtrlText, "no_text", 1, ""},     // no key at all
        {GetCtrlText, "key31", 1, "三十一"},  // 31 characters fit the key
        {GetCtrlText, "key32", 1, ""},       // 32 do not: read as empty
        {GetCtrlText, "missing", 0, "kept"},
        {GetCtrlDesc, "btn_dup", 1, "第一个按钮"},
        {GetCtrlDesc, "no_left", 0, "kept"},  // an empty description fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctrl);
        char buffer[256] = "kept";
        EXPECT_EQ(c.lookup("skintest", c.ctrl, buffer, sizeof(buffer), "blue"), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    // Twenty GBK bytes need a buffer of 21.
    char buffer[32] = "kept";
    // The text is ten characters of two bytes each in GBK, 20 bytes without the NUL. Size 20 must
    // fail rather than cut the text, since a cut could split a character.
    EXPECT_EQ(GetCtrlText("skintest", "btn_dup", buffer, 20, "blue"), 0);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(GetCtrlText("skintest", "btn_dup", buffer, 21, "blue"), 1);
}

// A missing language is a failure, unlike a missing key in a language that exists, which gives 1
// and an empty text.
TEST_F(SkinTest, ControlTextFailsWhenLangXmlLacksTheLanguage) {
    ASSERT_TRUE(tree_.UseVariant("skins_nolang.xml", "skins.xml"));
    veneer::ClearSkinCache();
    char buffer[64] = "kept";
    EXPECT_EQ(GetCtrlText("skintest", "btn_dup", buffer, sizeof(buffer), "blue"), 0);
    EXPECT_STREQ(buffer, "kept");
}

// ---- state pictures -----------------------------------------------------------------------

TEST_F(SkinTest, OnePicturePaths) {
    struct Case {
        int (*lookup)(const char*, const char*, char*, int, const char*);
        const char* ctrl;
        const char* name;
    };
    // These lookups do not split at ';', so a three-picture value comes back as one string behind
    // the folder. They also do not test that the file exists: key31 has no picture and still gives
    // 1, with a path that ends at "blue/".
    const Case cases[] = {
        {GetCtrlNormal1, "btn_dup", "a.png;b.png;c.png"},  // as stored
        {GetCtrlHover1, "btn_dup", "btn_hover.png"},
        {GetCtrlClicked1, "btn_dup", "btn_clicked.png"},
        {GetCtrlIcon1, "btn_dup", "btn_clicked.png"},  // the icon lookup reads "clicked"
        // '\' becomes '/', and the GBK character whose trail byte is '\' stays whole.
        {GetCtrlNormal1, "no_left", "甛/a.png"},
        {GetCtrlNormal1, "key31", ""},  // no picture: the theme folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[512] = "kept";
        ASSERT_EQ(c.lookup("skintest", c.ctrl, buffer, sizeof(buffer), "blue"), 1);
        EXPECT_EQ(std::string(buffer), Skins() + "blue/" + c.name);
    }
    char buffer[512] = "kept";
    EXPECT_EQ(GetCtrlNormal1("skintest", "missing", buffer, sizeof(buffer), "blue"), 0);
    // The path length without its NUL, so a buffer of this size is exactly one byte too small and
    // the lookup must refuse it.
    const int length = static_cast<int>((Skins() + "blue/btn_hover.png").size());
    EXPECT_EQ(GetCtrlHover1("skintest", "btn_dup", buffer, length, "blue"), 0);
    EXPECT_STREQ(buffer, "kept");
}

TEST_F(SkinTest, ThreePicturePaths) {
    char rows[3][260];
    // Filled with 'x' and no NUL anywhere, so that even one stray terminator written by a failing
    // call would show.
    std::memset(rows, 'x', sizeof(rows));
    // The stored value "a.png;b.png;c.png" is split at ';', and each part gets the theme folder in
    // front and a row of its own. 260 is the smallest stride accepted.
    ASSERT_EQ(GetCtrlNormal3("skintest", "btn_dup", rows[0], 0, 260, "blue"), 1);
    EXPECT_EQ(std::string(rows[0]), Skins() + "blue/a.png");
    EXPECT_EQ(std::string(rows[1]), Skins() + "blue/b.png");
    EXPECT_EQ(std::string(rows[2]), Skins() + "blue/c.png");

    // Failures write nothing: a stride under 260, fewer than three parts, no control.
    std::memset(rows, 'x', sizeof(rows));
    EXPECT_EQ(GetCtrlNormal3("skintest", "btn_dup", rows[0], 0, 259, "blue"), 0);
    EXPECT_EQ(GetCtrlNormal3("skintest", "no_text", rows[0], 0, 260, "blue"), 0);
    // The clicked value of btn_dup is the single name btn_clicked.png. It is enough for
    // GetCtrlClicked1 but gives one part where three are needed.
    EXPECT_EQ(GetCtrlClicked3("skintest", "btn_dup", rows[0], 0, 260, "blue"), 0);
    EXPECT_EQ(GetCtrlIcon3("skintest", "missing", rows[0], 0, 260, "blue"), 0);
    // The length is passed because the block holds no NUL: 3 * 260 = 780 bytes are compared across
    // all rows. ASSERT stops at the first byte that differs instead of reporting hundreds.
    for (char c : std::string(&rows[0][0], sizeof(rows))) ASSERT_EQ(c, 'x');
}

TEST_F(SkinTest, ThreePicturePathLongerThanTheStrideWritesNothing) {
    // The third part is 240 characters: with the folder in front it needs more than 260 bytes.
    char rows[3][260];
    std::memset(rows, 'x', sizeof(rows));
    // "/skins/blue/" is 12 characters; with 240 for the name and 1 for the NUL that makes 253, so
    // a program folder of 8 characters or more passes 260. The shorter parts in front must not be
    // written either, which means that the lengths have to be checked before the first row is
    // filled.
    EXPECT_EQ(GetCtrlHover3("skintest", "no_text", rows[0], 0, 260, "blue"), 0);
    for (char c : std::string(&rows[0][0], sizeof(rows))) ASSERT_EQ(c, 'x');

    char wide[3][512];
    ASSERT_EQ(GetCtrlHover3("skintest", "no_text", wide[0], 0, 512, "blue"), 1);
    EXPECT_EQ(std::string(wide[1]), Skins() + "blue/y.png");
    // 236 letters and the 4 of ".png" make the 240 characters. With rows of 512 the same value
    // succeeds, so the failure above was due to length alone.
    EXPECT_EQ(std::string(wide[2]), Skins() + "blue/" + std::string(236, 'z') + ".png");
}

// ---- the document cache -------------------------------------------------------------------

TEST_F(SkinTest, ChangedFileIsSeenOnlyAfterTheCacheIsEmptied) {
    CSize size;
    // This first lookup is what loads the layout into the cache; without it the edit below would
    // be seen at once.
    ASSERT_EQ(GetDlgSize("msgbox", &size, "blue"), 1);
    std::string layout = tree_.Read("blue/xml/msgbox.xml");
    const std::string from = "<width>340</width>", to = "<width>500</width>";
    layout.replace(layout.find(from), from.size(), to);
    tree_.Write("blue/xml/msgbox.xml", layout);

    // The file on disk now says 500, but the cached document still answers with 340.
    ASSERT_EQ(GetDlgSize("msgbox", &size, "blue"), 1);
    EXPECT_EQ(size.cx, 340);
    veneer::ClearSkinCache();
    ASSERT_EQ(GetDlgSize("msgbox", &size, "blue"), 1);
    EXPECT_EQ(size.cx, 500);
}

TEST_F(SkinTest, FailedLoadIsRetried) {
    CSize size;
    // Fails because the file does not exist yet. The failure must not be remembered: the lookup
    // after the write succeeds with no ClearSkinCache in between.
    EXPECT_EQ(GetDlgSize("later", &size, "blue"), 0);
    tree_.Write("blue/xml/later.xml", "<layout>\r\n<dialog>\r\n<width>12</width>\r\n<height>34</height>\r\n"
                                     "</dialog>\r\n</layout>\r\n");
    ASSERT_EQ(GetDlgSize("later", &size, "blue"), 1);
    EXPECT_EQ(size, CSize(12, 34));

    // A malformed file is not cached either.
    tree_.Write("blue/xml/broken.xml", "<layout><dialog>");
    EXPECT_EQ(GetDlgSize("broken", &size, "blue"), 0);
    tree_.Write("blue/xml/broken.xml", "<layout><dialog><width>1</width></dialog></layout>");
    EXPECT_EQ(GetDlgSize("broken", &size, "blue"), 1);
}

// ---- system and status icons --------------------------------------------------------------

TEST_F(SkinTest, SystemIconFallsBackToUnknown) {
    Touch("blue/sysicon/txt.png");
    Touch("blue/sysicon/unknown.png");
    char buffer[512];
    ASSERT_EQ(GetSysIcon("txt", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/sysicon/txt.png");
    ASSERT_EQ(GetSysIcon("doc", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/sysicon/unknown.png");

    // A name that is a path does not leave the icon folder.
    Touch("blue/outside.png");
    ASSERT_EQ(GetSysIcon("../outside", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/sysicon/unknown.png");
    ASSERT_EQ(GetSysIcon("..\\outside", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "blue/sysicon/unknown.png");

    Remove("blue/sysicon/unknown.png");
    std::strcpy(buffer, "kept");
    // With the fallback gone there is nothing left to give, so doc fails. txt still has its icon
    // and fails for another reason: "blue/sysicon/txt.png" alone is 20 characters, and the buffer
    // size passed is 10.
    EXPECT_EQ(GetSysIcon("doc", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(GetSysIcon("txt", buffer, 10), 0);
    EXPECT_STREQ(buffer, "kept");
}

TEST_F(SkinTest, MaskStatusIcon) {
    struct Case {
        int status;
        int size;
        int result;
        const char* text;
    };
    // The buffer rule counts the NUL here as well: "fifteen_chars15" is 15 characters, so size 15
    // fails and 16 succeeds. Status 7 has no row and leaves the buffer alone.
    const Case cases[] = {
        {0, 64, 1, "online_ex.png"},
        {1, 64, 1, "busy_ex.png"},
        {2, 64, 1, "away_ex.png"},  // the first of two rows with that id
        {-1, 64, 1, "noid_ex.png"},   // a row without id reads as -1
        {7, 64, 0, "kept"},
        {9, 15, 0, "kept"},  // as long as the buffer
        {9, 16, 1, "fifteen_chars15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        char buffer[64] = "kept";
        EXPECT_EQ(GetMaskStatusIcon(c.status, buffer, c.size, "blue"), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[64];
    // Unlike the picture paths of controls, the status list is taken from the theme in the
    // argument, and the tree has none under green/.
    EXPECT_EQ(GetMaskStatusIcon(0, buffer, sizeof(buffer), "green"), 0);
}

// ---- avatars and the user file ------------------------------------------------------------

class UserFileTest : public SkinTest {
protected:
    // tree_ is a member and so is already built when SetUp runs. The files made here are the ones
    // the tables below take as present: the fallback, built-in face 1 and the custom face of
    // friend 20002.
    void SetUp() override {
        Touch("user/wolf.png");
        Touch("user/sysfaces/1.png");
        Touch("user/10001/20002.png");
    }
    std::string Wolf() const { return Skins() + "user/wolf.png"; }
};

TEST_F(UserFileTest, FriendLogo) {
    struct Case {
        int own;
        int friendId;
        int result;
        std::string path;
    };
    // The fid in the user's ufid.xml decides where to look: above 0 it names a face in
    // user/sysfaces/, 0 means user/<own>/<friend> with a picture extension. Whatever goes wrong on
    // the way, such as a missing entry, file or picture, gives 0 and the path of wolf.png, so a
    // caller that ignores the result still has a picture to show.
    const Case cases[] = {
        {10001, 20001, 1, "user/sysfaces/1.png"},
        {10001, 20002, 1, "user/10001/20002.png"},  // fid 0: the friend's own picture
        {10001, 20003, 0, "user/wolf.png"},         // own picture missing
        {10001, 20004, 0, "user/wolf.png"},         // built-in face 7 missing
        {10001, 20005, 0, "user/wolf.png"},         // no fid
        {10001, 29999, 0, "user/wolf.png"},         // no entry
        {10003, 1, 0, "user/wolf.png"},             // malformed file
        {10042, 1, 0, "user/wolf.png"},             // no folder yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.friendId);
        char buffer[512] = "kept";
        EXPECT_EQ(GetFriendLogo(c.own, c.friendId, buffer, sizeof(buffer)), c.result);
        EXPECT_EQ(std::string(buffer), Skins() + c.path);
    }
    // A lookup for a user without a folder creates it, although it finds no face there.
    EXPECT_TRUE(std::filesystem::is_directory(tree_.Path("user/10042")));

    char buffer[512] = "kept";
    // -1 is kept for the cases in which not even the fallback can be given: the path does not fit,
    // or wolf.png is missing.
    EXPECT_EQ(GetFriendLogo(10001, 20001, buffer, 10), -1);
    Remove("user/wolf.png");
    EXPECT_EQ(GetFriendLogo(10001, 29999, buffer, sizeof(buffer)), -1);
    EXPECT_STREQ(buffer, "kept");
}

// A custom face kept as any picture type is found; when a face of another type was left
// beside it, the file written last is the face, whichever type it is.
TEST_F(UserFileTest, FriendLogoOfAnyPictureTypeTheNewestCounts) {
    namespace fs = std::filesystem;
    const fs::path png = tree_.Path("user/10001/20002.png");
    // Stamps are set relative to the PNG's instead of by waiting, so the order of age does not
    // depend on how fast the test runs or how finely the file system keeps time.
    const auto before = fs::last_write_time(png);
    struct Case {
        const char* file;   // written now, with its stamp `later` seconds after the PNG's
        int later;
        const char* shown;
    };
    // The files add up from row to row. After the GIF at -5 the JPEG at +5 is still newest; BMP at
    // +10 and JPEG at +20 take over in turn; WebP at +30 is newer than these but is not
    // considered, so the face stays 20002.jpeg.
    const Case cases[] = {
        {"user/10001/20002.jpg", 5, "user/10001/20002.jpg"},
        {"user/10001/20002.gif", -5, "user/10001/20002.jpg"},   // older than the JPEG
        {"user/10001/20002.bmp", 10, "user/10001/20002.bmp"},
        {"user/10001/20002.jpeg", 20, "user/10001/20002.jpeg"},
        {"user/10001/20002.webp", 30, "user/10001/20002.jpeg"},  // not a face type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Touch(c.file);
        fs::last_write_time(tree_.Path(c.file), before + std::chrono::seconds(c.later));
        char buffer[512] = {};
        EXPECT_EQ(GetFriendLogo(10001, 20002, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(std::string(buffer), Skins() + c.shown);
    }
    // The PNG written again is the newest.
    fs::last_write_time(png, before + std::chrono::seconds(40));
    char buffer[512] = {};
    EXPECT_EQ(GetFriendLogo(10001, 20002, buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "user/10001/20002.png");
}

// A list asks for every friend's avatar in turn, so the user file is not read for each one; a
// change to it, by this process or by another writer, is still seen at the next lookup.
TEST_F(UserFileTest, FriendLogoFollowsChangesToTheUserFile) {
    // The picture is there from the start. Until ufid.xml has an entry with fid 0 it must not be
    // used, which the first check below relies on.
    Touch("user/10060/30001.png");
    const std::string ufid = tree_.Path("user/10060/ufid.xml");
    auto logo = [](int friendId) {
        char buffer[512] = {};
        const int result = GetFriendLogo(10060, friendId, buffer, sizeof(buffer));
        return std::to_string(result) + " " + buffer;
    };
    auto rewrite = [&](const char* fid) {
        const auto stamp = std::filesystem::exists(ufid) ? std::filesystem::last_write_time(ufid)
                                                        : std::filesystem::file_time_type::clock::now();
        // The unnamed stream is closed at the end of this statement. That has to happen before the
        // stamp is set, as a later flush would overwrite it.
        std::ofstream(ufid) << "<lmr><user><uid>30001</uid><fid>" << fid << "</fid></user></lmr>";
        // A stamp of its own even on a file system that keeps whole seconds.
        std::filesystem::last_write_time(ufid, stamp + std::chrono::seconds(2));
    };
    const std::string wolf = "0 " + Wolf(), face = "1 " + Skins() + "user/sysfaces/1.png",
                      own = "1 " + Skins() + "user/10060/30001.png";
    EXPECT_EQ(logo(30001), wolf);  // no user file yet
    ASSERT_EQ(UpdateFriendLogoInfo(10060, 30001, 1, "t1"), 1);
    EXPECT_EQ(logo(30001), face);
    ASSERT_EQ(UpdateFriendLogoInfo(10060, 30001, 0, "t2"), 1);
    EXPECT_EQ(logo(30001), own);
    // Written past the library, as another process would do it, so the change can be noticed only
    // from the file itself.
    rewrite("1");
    EXPECT_EQ(logo(30001), face);
    // "0" and "1" are both one character, so the size does not change and the new time stamp is
    // the only sign of the edit.
    rewrite("0");  // the same size as before
    EXPECT_EQ(logo(30001), own);
    std::filesystem::remove(ufid);
    // The disappearance of the file counts as a change too: the entry read earlier must not go on
    // answering.
    EXPECT_EQ(logo(30001), wolf);
}

TEST_F(UserFileTest, FriendLogoInfo) {
    int fid = 99;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(10001, 20002, &fid, last), 1);
    EXPECT_EQ(fid, 0);
    EXPECT_EQ(last, "2026-01-02 03:04:05");  // the first entry of that friend
    // The entry exists, so the call succeeds and reports the missing fid as -1, which keeps it
    // apart from 0, the friend's own picture.
    ASSERT_EQ(GetFriendLogoInfo(10001, 20005, &fid, last), 1);
    EXPECT_EQ(fid, -1);
    EXPECT_EQ(last, "no fid");

    fid = 99;
    last = "kept";
    // No entry, a malformed file and no file at all: in all three cases neither output may be
    // touched.
    EXPECT_EQ(GetFriendLogoInfo(10001, 29999, &fid, last), 0);
    EXPECT_EQ(GetFriendLogoInfo(10003, 1, &fid, last), 0);
    EXPECT_EQ(GetFriendLogoInfo(10077, 1, &fid, last), 0);
    EXPECT_EQ(fid, 99);
    EXPECT_EQ(last, "kept");
}

TEST_F(UserFileTest, UpdateCreatesFolderAndFile) {
    ASSERT_EQ(UpdateFriendLogoInfo(10050, 777, 0, "2026-12-14"), 1);
    corekit::CMarkup doc;
    ASSERT_TRUE(doc.Load(tree_.Path("user/10050/ufid.xml").c_str()));
    ASSERT_TRUE(doc.FindElem("lmr"));
    ASSERT_TRUE(doc.FindChildElem("user"));
    // FindChildElem moves on to the next match, so a second call that fails proves that exactly
    // one user entry was written.
    EXPECT_FALSE(doc.FindChildElem("user"));

    int fid = -5;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(10050, 777, &fid, last), 1);
    EXPECT_EQ(fid, 0);
    EXPECT_EQ(last, "2026-12-14");
    Touch("user/10050/777.png");
    char buffer[512];
    EXPECT_EQ(GetFriendLogo(10050, 777, buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Skins() + "user/10050/777.png");
}

TEST_F(UserFileTest, UpdateChangesTheEntryAndKeepsTheRest) {
    ASSERT_EQ(UpdateFriendLogoInfo(10001, 20003, 1, "new time"), 1);
    // 20003 already has an entry, which is changed in place; 30000 has none and is added. The
    // reads that follow check both, and that 20002 kept its time.
    ASSERT_EQ(UpdateFriendLogoInfo(10001, 30000, 1, "added"), 1);
    int fid = -5;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(10001, 20003, &fid, last), 1);
    EXPECT_EQ(fid, 1);
    EXPECT_EQ(last, "new time");
    ASSERT_EQ(GetFriendLogoInfo(10001, 30000, &fid, last), 1);
    EXPECT_EQ(last, "added");
    ASSERT_EQ(GetFriendLogoInfo(10001, 20002, &fid, last), 1);
    EXPECT_EQ(last, "2026-01-02 03:04:05");
    int key = 0;
    // The shortcut key is stored in the same ufid.xml as the friend entries, so an update that
    // rewrote the file from its own data alone would lose it.
    ASSERT_EQ(GetShortCutKeyType(&key, 10001), 1);
    EXPECT_EQ(key, 1);
}

TEST_F(UserFileTest, ShortcutKeyType) {
    struct Case {
        int user;
        int result;
        int value;
    };
    // A result of 1 does not promise a value: for 10002 the file can be read but holds no type,
    // and the caller's -7 stays. Callers should therefore set a default first.
    const Case cases[] = {
        {10001, 1, 1},
        {10002, 1, -7},  // "key" without "shortcut_key_type": unchanged
        {10003, 0, -7},  // malformed
        {10060, 0, -7},  // no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        int value = -7;
        EXPECT_EQ(GetShortCutKeyType(&value, c.user), c.result);
        EXPECT_EQ(value, c.value);
    }
    // As with the avatar lookup, merely asking creates the user's folder.
    EXPECT_TRUE(std::filesystem::is_directory(tree_.Path("user/10060")));

    // The two starting points a write must cope with: a key element without a type, and no file at
    // all.
    for (int user : {10002, 10060}) {
        SCOPED_TRACE(user);
        ASSERT_EQ(SetShortCutKeyType(2, user), 1);
        int value = -7;
        ASSERT_EQ(GetShortCutKeyType(&value, user), 1);
        EXPECT_EQ(value, 2);
    }
}

// A cached copy of ufid.xml must neither hide new friend entries nor be saved over them.
TEST_F(UserFileTest, FriendEntriesAndShortcutKeyDoNotOverwriteEachOther) {
    int key = 0;
    // Reads the file before the friend entry exists, so that any copy kept in memory from here on
    // is out of date after the update below.
    ASSERT_EQ(GetShortCutKeyType(&key, 10001), 1);
    int fid = 0;
    CString last;
    EXPECT_EQ(GetFriendLogoInfo(10001, 40000, &fid, last), 0);

    ASSERT_EQ(UpdateFriendLogoInfo(10001, 40000, 1, "t1"), 1);
    ASSERT_EQ(GetFriendLogoInfo(10001, 40000, &fid, last), 1);
    EXPECT_EQ(last, "t1");

    // Saving the key rewrites the whole file. Done from the copy of the first read, it would drop
    // friend 40000; the next update is the same trap the other way round, for key 3.
    ASSERT_EQ(SetShortCutKeyType(3, 10001), 1);
    ASSERT_EQ(GetFriendLogoInfo(10001, 40000, &fid, last), 1);
    ASSERT_EQ(UpdateFriendLogoInfo(10001, 40001, 1, "t2"), 1);
    ASSERT_EQ(GetShortCutKeyType(&key, 10001), 1);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(GetFriendLogoInfo(10001, 40001, &fid, last), 1);
}

TEST_F(UserFileTest, WorkerUpdatesAreNotLostToUiThreadWrites) {
    constexpr int kFriends = 40;
    // Both loops load, change and save the same ufid.xml. If two such rounds overlapped, the later
    // save would wipe out the other's change, so each round has to run as one unit.
    std::thread worker([] {
        for (int i = 0; i < kFriends; ++i) UpdateFriendLogoInfo(10001, 50000 + i, 1, "w");
    });
    for (int i = 0; i < kFriends; ++i) SetShortCutKeyType(i, 10001);
    // Joined before the first ASSERT: an early return with the thread still joinable would destroy
    // it and end the process through std::terminate.
    worker.join();

    for (int i = 0; i < kFriends; ++i) {
        int fid = 0;
        CString last;
        // One lost update is enough to fail: each of the 40 entries from 50000 to 50039 must still
        // be there.
        ASSERT_EQ(GetFriendLogoInfo(10001, 50000 + i, &fid, last), 1) << i;
    }
    int key = -1;
    ASSERT_EQ(GetShortCutKeyType(&key, 10001), 1);
    // Only this thread writes the key, and in rising order, so the value left at the end must be
    // 39.
    EXPECT_EQ(key, kFriends - 1);
}

TEST_F(UserFileTest, ReadsLeaveReadOnlyFilesReadOnly) {
    SetReadOnly("user/10001/ufid.xml");
    SetReadOnly("blue/userstatus/us.xml");
    char buffer[512];
    int value = 0;
    CString last;
    EXPECT_EQ(GetFriendLogo(10001, 20001, buffer, sizeof(buffer)), 1);
    EXPECT_EQ(GetFriendLogoInfo(10001, 20001, &value, last), 1);
    EXPECT_EQ(GetShortCutKeyType(&value, 10001), 1);
    EXPECT_EQ(GetMaskStatusIcon(1, buffer, sizeof(buffer), "blue"), 1);
    // Checks that a plain read does not clear the attribute, for instance by going through the
    // same steps as a save.
    EXPECT_TRUE(ReadOnly("user/10001/ufid.xml"));
    EXPECT_TRUE(ReadOnly("blue/userstatus/us.xml"));
}

TEST_F(UserFileTest, WritesGoThroughReadOnlyAndRestoreIt) {
    SetReadOnly("user/10001/ufid.xml");
    ASSERT_EQ(UpdateFriendLogoInfo(10001, 60000, 1, "ro"), 1);
    ASSERT_EQ(SetShortCutKeyType(4, 10001), 1);
    // Both saves had to lift the attribute to write. It must be set again afterwards, and the read
    // below shows that the data did reach the file.
    EXPECT_TRUE(ReadOnly("user/10001/ufid.xml"));
    int fid = 0;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(10001, 60000, &fid, last), 1);
    EXPECT_EQ(last, "ro");
}

TEST_F(UserFileTest, FailedSaveIsReported) {
    // A folder where the file should be: nothing can load or save it.
    std::filesystem::create_directories(tree_.Path("user/10070/ufid.xml"));
    // The result has to report the save, not just the change in memory, or a caller would believe
    // the entry had been stored.
    EXPECT_EQ(UpdateFriendLogoInfo(10070, 1, 1, "x"), 0);
    EXPECT_EQ(SetShortCutKeyType(1, 10070), 0);
}

// ---- the product tree ---------------------------------------------------------------------

// The tree the build installs into the program folder (data/skins and skingen's pictures), read
// through the lookups as the suite's windows read it.
class ProductSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so a tree that was not built
        // gives this one message instead of a string of lookup failures.
        ASSERT_TRUE(tree_.Installed()) << "no product skin tree at " << tree_.Source()
                                       << " (build the suite_data and skin_pictures targets)";
    }
    // Skins() has no slash at its end, so it is added here. Blue("") gives the theme folder with a
    // closing slash, the form the check in the last test needs.
    std::string Blue(const std::string& name) const { return tree_.Skins() + "/blue/" + name; }
    // is_regular_file is false for a folder. That matters because a control without a picture
    // still gives 1, with the theme folder as its path.
    static bool Exists(const char* path) { return std::filesystem::is_regular_file(path); }

    ScopedSkinTree tree_{veneer::testing::ProductTree{}};
};

TEST_F(ProductSkinTest, ThemeLanguageAndTheMessageBoxLayout) {
    char buffer[512] = {};
    ASSERT_EQ(GetTheme(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "blue");
    ASSERT_EQ(GetLang(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "chs");

    CSize size;
    ASSERT_EQ(GetDlgSize("msgbox", &size, "blue"), 1);
    EXPECT_EQ(size, CSize(340, 170));
    tagTDLG_TYPE type;
    ASSERT_EQ(GetDlgType("msgbox", &type, "blue"), 1);
    EXPECT_EQ(type.shadow, 1);
    EXPECT_EQ(type.resize, 0);
    EXPECT_EQ(type.round, 1);
    EXPECT_EQ(type.move, 1);
    EXPECT_EQ(type.frame, 0);
    EXPECT_EQ(type.child, 0);
    ASSERT_EQ(GetDlgPicture("msgbox", buffer, sizeof(buffer), "blue"), 1);
    EXPECT_EQ(std::string(buffer), Blue("msgbox_bg.png"));
    EXPECT_TRUE(Exists(buffer));

    // What the message box reads: the icon's and the text's places, the fonts.
    CPoint pos;
    ASSERT_EQ(GetCtrlPos("msgbox", "lbl_icon", &pos, "blue"), 1);
    ASSERT_EQ(GetCtrlSize("msgbox", "lbl_icon", &size, "blue"), 1);
    // Position and size are joined into left, top, right, bottom: (28, 66) with 32 by 32 gives 60
    // and 98. For the text, (72, 48) with 248 by 68 gives 320 and 116.
    EXPECT_EQ(CRect(pos, size), CRect(28, 66, 60, 98));
    ASSERT_EQ(GetCtrlPos("msgbox", "lbl_text", &pos, "blue"), 1);
    ASSERT_EQ(GetCtrlSize("msgbox", "lbl_text", &size, "blue"), 1);
    EXPECT_EQ(CRect(pos, size), CRect(72, 48, 320, 116));
    veneer::TFont font;
    ASSERT_EQ(GetCtrlFont("msgbox", "lbl_text", &font, 0, "blue"), 1);
    EXPECT_EQ(font.size, 12);
    EXPECT_STREQ(font.face, "宋体");
    EXPECT_EQ(font.color, RGB(51, 51, 51));
    for (const char* button : {"btn_ok", "btn_cancel"}) {
        SCOPED_TRACE(button);
        // Cleared in each round, since the size of 12 left from lbl_text or the previous button
        // would otherwise satisfy the check.
        font = veneer::TFont{};
        ASSERT_EQ(GetCtrlFont("msgbox", button, &font, 0, "blue"), 1);
        EXPECT_EQ(font.size, 12);
        EXPECT_EQ(font.color, RGB(255, 255, 255));
    }

    // GBK texts of lang.xml.
    struct Text {
        const char* ctrl;
        const char* text;
    };
    for (const Text& t : {Text{"lbl_title", "提示"}, Text{"btn_ok", "确定"}, Text{"btn_cancel", "取消"}}) {
        SCOPED_TRACE(t.ctrl);
        // An old text in the buffer could match by chance; "kept" makes sure that the lookup wrote
        // this one.
        std::strcpy(buffer, "kept");
        ASSERT_EQ(GetCtrlText("msgbox", t.ctrl, buffer, sizeof(buffer), "blue"), 1);
        EXPECT_STREQ(buffer, t.text);
    }
}

TEST_F(ProductSkinTest, EveryPictureTheLookupsGiveExists) {
    for (const char* ctrl : {"btn_close", "lbl_icon", "btn_ok", "btn_cancel"}) {
        for (auto lookup : {GetCtrlNormal1, GetCtrlHover1, GetCtrlClicked1}) {
            SCOPED_TRACE(ctrl);
            char buffer[512] = {};
            ASSERT_EQ(lookup("msgbox", ctrl, buffer, sizeof(buffer), "blue"), 1);
            EXPECT_TRUE(Exists(buffer)) << buffer;
        }
    }
    // The box's fixed names and the shadow frame.
    for (const char* name : {"msgbox_bg.png", "msg_but_normal.png", "msg_but_hover.png", "msg_but_clicked.png",
                             "window_close_normal.png", "window_close_hover.png", "window_close_clicked.png",
                             "bg_shadow_frame.png"})
        EXPECT_TRUE(Exists(Blue(name).c_str())) << name;

    char buffer[512] = {};
    ASSERT_EQ(GetSysIcon("txt", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Blue("sysicon/txt.png"));
    ASSERT_EQ(GetSysIcon("no_such_type", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), Blue("sysicon/unknown.png"));

    for (int status = 0; status <= 4; ++status) {
        SCOPED_TRACE(status);
        ASSERT_EQ(GetMaskStatusIcon(status, buffer, sizeof(buffer), "blue"), 1);
        EXPECT_TRUE(Exists(Blue(std::string("userstatus/") + buffer).c_str())) << buffer;
    }
    // 0 and not -1 shows that wolf.png is part of the installed tree, as the fallback is given
    // only if its file exists.
    EXPECT_EQ(GetFriendLogo(10001, 20001, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), tree_.Skins() + "/user/wolf.png");
}

// Every picture the shipped layouts name is in the tree: a dialog's layout names its controls'
// pictures under the theme folder, a menu its items' icons under <theme>/<menu>/, syswp.xml the
// wallpaper. The windows that read them are checked by opening them; this also covers entries
// that only some state of a window reads.
TEST_F(ProductSkinTest, EveryPictureTheShippedLayoutsNameExists) {
    namespace fs = std::filesystem;
    // Matches element text that ends in a picture extension, in either case:
    // <hover>btn_hover.png</hover> gives btn_hover.png as group 1. Text that holds '<' or '>'
    // cannot match, so one match never spans two elements.
    const std::regex picture(R"(>([^<>]+\.(png|bmp|gif|jpg|ico))<)", std::regex::icase);
    std::set<std::string> missing;  // a layout often names one picture for several states
    int named = 0;
    // base is put directly in front of the name and so must end in a slash.
    auto check = [&](const fs::path& file, const std::string& base) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Kept in a variable because the regex iterator holds positions inside this string, which
        // must live as long as the loop.
        const std::string body = text.str();
        for (std::sregex_iterator m(body.begin(), body.end(), picture), end; m != end; ++m) {
            std::string name = (*m)[1].str();
            std::replace(name.begin(), name.end(), '\\', '/');
            ++named;
            if (!fs::is_regular_file(base + name))
                missing.insert(fs::relative(file, tree_.Skins()).string() + " names " +
                               base.substr(tree_.Skins().size() + 1) + name);
        }
    };
    for (const auto& entry : fs::directory_iterator(Blue("xml")))
        if (entry.path().extension() == ".xml") check(entry.path(), Blue(""));
    for (const auto& entry : fs::directory_iterator(tree_.Skins())) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() != ".xml") continue;
        // The stem must be longer than "menu" itself, which also keeps compare from starting
        // before the string. The stem then names the folder of the icons: a file somemenu.xml is
        // checked against blue/somemenu/.
        if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "menu") == 0) check(entry.path(), Blue(stem + "/"));
        if (stem == "syswp") check(entry.path(), tree_.Path("wallpaper/"));
    }
    // Guards against a hollow pass: with no layout found or no name matched, the set of missing
    // pictures would be empty as well.
    EXPECT_GT(named, 0);
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "pictures the shipped layouts name and the tree lacks:" << list;
}

}  // namespace

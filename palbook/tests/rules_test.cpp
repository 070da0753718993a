/*
 * Checks the buddy list's free rule functions, which turn plain values into a rectangle, name,
 * number or address, with no window or plug-in object created. Most tests walk a table of inputs
 * and expected results, and rectangles are compared as text through RecordingPanel::Rect so that a
 * failure shows all four edges. The tests share no state and can run in any order. Input that a
 * rule cannot use has a fixed answer, such as 0, an empty string or a default name, and the tables
 * pin those answers too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palbook/rules.h"
#include "palbook/tests/recording.h"

namespace palbook {
namespace {

TEST(NotifierPlace, BesideTheTaskbarWhereverItIs) {
    struct Case {
        const char* where;
        POINT cursor;
        RECT work;
        RECT bar;
        int listHeight;
        const char* placed;  // left, top, right, bottom
    };
    // The expected boxes are 230 wide and 70 taller than the list, up to 300: a list of 36 gives
    // 106, so above a bar at 994 the top is 888. The box centres on the cursor along the bar, 600
    // - 115 = 485, but stays 18 short of the screen's end: at 1250 the right edge would be 1365
    // and becomes 1262. With no bar it goes to the bottom right corner.
    const std::vector<Case> cases = {
        // A 1280 x 1024 screen, the cursor near the bottom right corner.
        {"bottom, cursor at the right edge", {1250, 1000}, {0, 0, 1280, 994}, {0, 994, 1280, 1024}, 36, "1032,888,1262,994"},
        {"bottom, cursor mid-screen", {600, 1000}, {0, 0, 1280, 994}, {0, 994, 1280, 1024}, 36, "485,888,715,994"},
        {"right", {1250, 500}, {0, 0, 1220, 1024}, {1220, 0, 1280, 1024}, 36, "990,447,1220,553"},
        {"right, cursor low", {1250, 1000}, {0, 0, 1220, 1024}, {1220, 0, 1280, 1024}, 36, "990,900,1220,1006"},
        {"top", {600, 10}, {0, 30, 1280, 1024}, {0, 0, 1280, 30}, 36, "485,30,715,136"},
        {"left", {10, 500}, {60, 0, 1280, 1024}, {0, 0, 60, 1024}, 36, "60,447,290,553"},
        {"no taskbar", {600, 500}, {0, 0, 1280, 1024}, {0, 0, 0, 0}, 36, "1032,918,1262,1024"},
        {"a long list stops at 300", {1250, 1000}, {0, 0, 1280, 994}, {0, 994, 1280, 1024}, 400, "1032,694,1262,994"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(RecordingPanel::Rect(PlaceNotifierRect(c.cursor, c.work, c.bar, c.listHeight)), c.placed);
    }
}

TEST(NotifierPlace, TheTaskbarIsTheScreenOutsideTheWorkArea) {
    const RECT screen{0, 0, 1280, 1024};
    struct Case {
        RECT work;
        const char* bar;
    };
    // The bar is the strip the work area leaves free, on whichever side. Equal rectangles give all
    // zeros, the same value the placement test passes for no taskbar.
    for (const Case& c : std::vector<Case>{{{0, 0, 1280, 994}, "0,994,1280,1024"},
                                           {{0, 30, 1280, 1024}, "0,0,1280,30"},
                                           {{60, 0, 1280, 1024}, "0,0,60,1024"},
                                           {{0, 0, 1220, 1024}, "1220,0,1280,1024"},
                                           {{0, 0, 1280, 1024}, "0,0,0,0"}})
        EXPECT_EQ(RecordingPanel::Rect(TaskbarRect(screen, c.work)), c.bar);
}

TEST(MenuRules, TheRowKindNamesTheMenuAndItsRowsItsHeight) {
    constexpr int self = 10001, friends = 5, industry = 305;
    // The own row is named first, although it sits in the friends group like the next one. Another
    // user's row then depends on its group.
    EXPECT_STREQ(MenuNameFor(self, self, friends, friends), "rslfmenu");
    EXPECT_STREQ(MenuNameFor(10002, self, friends, friends), "rfrdmenu");
    EXPECT_STREQ(MenuNameFor(10002, self, industry, friends), "rgrpmenu");
    // The same five rows give different heights, so the name counts as well as the number of
    // items.
    EXPECT_EQ(MenuHeight("rfrdmenu", 5), 149);
    EXPECT_EQ(MenuHeight("sysmenu", 5), 282);
}

TEST(SearchRules, TheCommandNamesAUserInParentheses) {
    struct Case {
        const char* text;
        int id;
    };
    // A usable command needs a name, then a positive number in parentheses; everything else gives
    // 0, which therefore means no user.
    for (const Case& c : std::vector<Case>{{"伯特(10002)", 10002},
                                           {"bert (42)", 42},
                                           {"伯特(0)", 0},
                                           {"伯特(-5)", 0},
                                           {"伯特", 0},
                                           {"(10002)", 0},  // no name before the number
                                           {"伯特(x)", 0},
                                           {"", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SearchCommandId(c.text), c.id);
    }
    // Null is accepted and answers like text without a number.
    EXPECT_EQ(SearchCommandId(nullptr), 0);
    EXPECT_EQ(LeadingNumber("10002"), 10002);
    EXPECT_EQ(LeadingNumber("bert"), 0);
}

TEST(ServiceRules, PagesGoOnlyToWebAddressesOfTheService) {
    // Only scheme, host and port remain; path and query are cut. The scheme matches in any letter
    // case and is returned as written.
    EXPECT_EQ(WebOrigin("http://127.0.0.1:8080/home/index.html?x=1"), "http://127.0.0.1:8080");
    EXPECT_EQ(WebOrigin("HTTPS://example.test"), "HTTPS://example.test");
    // Refused are other schemes, an empty host, a user name before the host and a space within it.
    for (const char* refused : {"", "file:///etc/passwd", "javascript:alert(1)", "http://", "ftp://host/",
                                "http://user@host/", "http://ho st/"})
        EXPECT_EQ(WebOrigin(refused), "") << refused;
    EXPECT_EQ(ServicePage(1001, "http://svc:1", "S1"), "http://svc:1/lmr/c8?sessionid=S1");
    EXPECT_EQ(ServicePage(1002, "http://svc:1", "S1"), "http://svc:1/lmr/c9?sessionid=S1");
    EXPECT_EQ(ServicePage(1006, "http://svc:1", "S1"), "http://svc:1/lmr/c11?sessionid=S1");
    // A command without a page gives an empty address, and so does a known command when the
    // service's address is empty.
    EXPECT_EQ(ServicePage(1005, "http://svc:1", "S1"), "");
    EXPECT_EQ(ServicePage(1001, "", "S1"), "");
}

// Names from the service's URLs stay inside their folder.
TEST(FileNameRules, ANameFromAUrlIsASafeBaseName) {
    struct Case {
        const char* url;
        const char* name;
    };
    // Backslashes separate folders just as slashes do, and the query is cut before the last part
    // is taken, so "?name=../../x" has no effect. Dots alone or nothing become "file", a double
    // dot inside a name becomes "_", and a colon is dropped.
    for (const Case& c : std::vector<Case>{{"http://svc/lmsg/42/note.txt", "note.txt"},
                                           {"http://svc/a/..\\..\\evil.txt", "evil.txt"},
                                           {"http://svc/a/..", "file"},
                                           {"http://svc/a/.", "file"},
                                           {"http://svc/a/", "file"},
                                           {"http://svc/a/x..y", "x_y"},
                                           {"http://svc/a/note.txt?name=../../x", "note.txt"},
                                           {"..\\..\\boot.ini", "boot.ini"},
                                           {"C:evil", "Cevil"}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SafeBaseName(c.url), c.name);
    }
    // These five extensions are kept; an unlisted one such as "sh", or none at all, becomes "png".
    for (const char* kept : {"png", "jpg", "jpeg", "gif", "bmp"})
        EXPECT_EQ(FaceExtension(std::string("face.") + kept), kept);
    EXPECT_EQ(FaceExtension("face.PNG"), "png");
    EXPECT_EQ(FaceExtension("face.sh"), "png");
    EXPECT_EQ(FaceExtension("face"), "png");
}

}  // namespace
}  // namespace palbook

/*
 * Draws the fixture and product skin trees into temporary folders and decodes the results again to
 * check sizes, colours and alpha. Each test draws its own tree and stops at once if that fails,
 * because all later checks read the files just drawn; no state passes between tests. The list of
 * written paths, relative to the skins folder, serves as the record of what exists, and names
 * found in XML are looked up in it. Inputs that are not drawn come from two macros,
 * SKINGEN_FIXTURE_LIST and SKINGEN_PRODUCT_SKINS.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/pictures/picture.h"
#include "platform/testing/stored_pixels.h"
#include "platform/testing/temp_folder.h"
#include "tools/skingen/fixture_colors.h"
#include "tools/skingen/skingen.h"

namespace {

using platform::gfx::Picture;

// Returns the pixel as the picture stores it, with colour multiplied by alpha. Expected colours
// that may be translucent therefore go through Premultiplied first; fully opaque ones compare
// directly.
uint32_t PixelAt(const Picture& p, int x, int y) { return platform::testing::StoredArgb(p, x, y); }

// A file that cannot be opened gives an empty string, not an error. A loop over matches in that
// text would then run zero times and pass, so callers also check for empty text or count the
// matches.
std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings as they are, so two files compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SkinGen, FixturePicturesDecodeWithTheirTableSizesAndColours) {
    using namespace skingen::fixture;
    platform::testing::ScopedTempFolder dir;
    std::vector<std::string> written;
    ASSERT_TRUE(skingen::DrawFixtureSkins(dir.Path(), &written));

    for (const auto& p : Pictures()) {
        SCOPED_TRACE(std::string(p.path));
        Picture pic;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(dir.Path() + "/" + std::string(p.path), pic));
        EXPECT_EQ(p.width, pic.Width());
        EXPECT_EQ(p.height, pic.Height());
        // The first and the last pixel together show that the fill reaches both ends of the
        // picture.
        EXPECT_EQ(Premultiplied(p.fill), PixelAt(pic, 0, 0));
        EXPECT_EQ(Premultiplied(p.fill), PixelAt(pic, p.width - 1, p.height - 1));
    }

    Picture shadow;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(dir.Path() + "/" + std::string(kShadowFramePath), shadow));
    // The probes below are placed from the expected side, so a wrong width stops the test before
    // any pixel is read.
    ASSERT_EQ(kShadowFrameSide, shadow.Width());
    constexpr int B = kShadowFrameBand, S = kShadowFrameSide;
    struct Probe { int x, y; Argb expected; };
    // The probes sit on both sides of each border. Corners cover 0 to B - 1 and S - B to S - 1, so
    // (B - 1, B - 1) is the last corner pixel, (B, 0) the first of the top edge and (B, B) the
    // first of the centre. A band drawn one pixel too wide or too narrow changes one of them.
    for (const Probe& probe : {Probe{0, 0, kShadowCorner}, Probe{B - 1, B - 1, kShadowCorner},
                               Probe{S - 1, S - 1, kShadowCorner}, Probe{B, 0, kShadowEdge},
                               Probe{0, S - B - 1, kShadowEdge}, Probe{S - 1, B, kShadowEdge},
                               Probe{B, B, kShadowCentre}, Probe{S - B - 1, S - B - 1, kShadowCentre}}) {
        EXPECT_EQ(Premultiplied(probe.expected), PixelAt(shadow, probe.x, probe.y))
            << "at " << probe.x << "," << probe.y;
    }

    // Frames are files named by plain number from 0, without leading zeros.
    for (int n = 0; n < kAnimationFrames; ++n) {
        Picture frame;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(
            dir.Path() + "/" + std::string(kAnimationFolder) + "/" + std::to_string(n) + ".png", frame));
        EXPECT_EQ(kAnimationSide, frame.Width());
        // Compared without Premultiplied, so AnimationFrameFill must give the colour in its stored
        // form.
        EXPECT_EQ(AnimationFrameFill(n), PixelAt(frame, 8, 8));
    }

    // The fixture's XML files come with a list of the pictures they name, their sizes and
    // colours ("path WxH 0xAARRGGBB", the colour at the centre); the drawn tree must agree.
    std::ifstream list(SKINGEN_FIXTURE_LIST);
    // Without the list the test ends here as skipped, but the checks above have already run and
    // their failures still count.
    if (!list) GTEST_SKIP() << "no picture list at " << SKINGEN_FIXTURE_LIST;
    // For example, "a/b.png 20x10 0x80FF0000" gives the path, 20, 10 and 80FF0000 as groups 1 to
    // 4. The trailing \s* also accepts the carriage return left by a list with Windows line
    // endings.
    const std::regex entry(R"(^(\S+)\s+(\d+)x(\d+)\s+0x([0-9A-Fa-f]{8})\s*$)");
    std::string line;
    int listed = 0;
    while (std::getline(list, line)) {
        std::smatch m;
        // Blank lines, # comments and lines of another shape are passed over without a failure;
        // only matching lines are counted.
        if (line.empty() || line[0] == '#' || !std::regex_match(line, m, entry)) continue;
        ++listed;
        SCOPED_TRACE(line);
        Picture pic;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(dir.Path() + "/" + m[1].str(), pic));
        EXPECT_EQ(std::stoi(m[2]), pic.Width());
        EXPECT_EQ(std::stoi(m[3]), pic.Height());
        // An opaque colour such as FF000000 is larger than an int can hold, so this needs stoul
        // where the sizes use stoi.
        EXPECT_EQ(Premultiplied(static_cast<Argb>(std::stoul(m[4], nullptr, 16))),
                  PixelAt(pic, pic.Width() / 2, pic.Height() / 2));
    }
    // Fails when no line of the list matched, which would otherwise look like full agreement.
    EXPECT_GT(listed, 0);
}

// The same tree is drawn twice into separate folders; the first copy is decoded and inspected, the
// second serves only for the byte comparison.
TEST(SkinGen, ProductTreeIsCompleteReproducibleAndSized) {
    platform::testing::ScopedTempFolder first, second;
    std::vector<std::string> written;
    ASSERT_TRUE(skingen::DrawProductSkins(first.Path(), &written));
    ASSERT_TRUE(skingen::DrawProductSkins(second.Path()));

    // Every path in the list must decode as a picture, so a text file such as a layout must not be
    // reported in it.
    for (const std::string& rel : written) {
        SCOPED_TRACE(rel);
        Picture pic;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(first.Path() + "/" + rel, pic));
        // Compares whole files, not pixels, so a timestamp or another changing value in the
        // encoded file fails even when the image looks the same.
        EXPECT_EQ(ReadFile(first.Path() + "/" + rel), ReadFile(second.Path() + "/" + rel));
    }

    // Sizes the windows place these pictures at.
    struct Expected { const char* path; int width, height; };
    // These sizes repeat numbers from the drawing code and must change with them:
    // webstart_pictures.cpp draws TFive_Check_DlgWebCheck_Origin.png on a 120 x 103 canvas, for
    // instance.
    for (const Expected& e : {Expected{"blue/msgbox_bg.png", 340, 170}, Expected{"blue/msg_but_normal.png", 85, 21},
                              Expected{"blue/bg_shadow_frame.png", 60, 60},
                              Expected{"blue/window_close_hover.png", 43, 21},
                              Expected{"blue/btn_scroll_left_clicked.png", 15, 64},
                              Expected{"blue/sysicon/unknown.png", 32, 32},
                              Expected{"blue/userstatus/online.png", 11, 11},
                              Expected{"blue/userstatus/online_ex.png", 32, 32},
                              Expected{"blue/anm_waiting_16_16/11.png", 16, 16},
                              Expected{"user/wolf.png", 32, 32}, Expected{"user/sysfaces/1.png", 32, 32},
                              Expected{"expression/95.gif", 24, 24}, Expected{"blue/sep_v.png", 1, 225},
                              Expected{"blue/sep_h.png", 372, 1}, Expected{"blue/btn_login_hover.png", 76, 24},
                              Expected{"blue/tab_current_clicked.png", 60, 45},
                              Expected{"blue/market/icon_msg.png", 20, 20},
                              Expected{"blue/market/T2_platform_manager_categery.png", 16, 16},
                              Expected{"blue/market/T2_platform_manager_addremove_hover.png", 105, 21},
                              Expected{"blue/market/t2_plat_second_mask.png", 160, 30},
                              Expected{"blue/market/list_ctrl_row_item_clicked.png", 8, 40},
                              Expected{"blue/market/list_ctrl_title_bk.png", 8, 28},
                              Expected{"blue/market/login_check_clicked_enable.jpg", 14, 14},
                              Expected{"blue/T1_T2_sem_point.png", 8, 8},
                              Expected{"blue/receiving.gif", 32, 32}, Expected{"blue/receiving_click.png", 32, 32},
                              Expected{"blue/receiving_fail.png", 32, 32},
                              Expected{"blue/market/v6_bk_chat_top.png", 1600, 92},
                              Expected{"blue/market/v6_bk_info.png", 152, 143},
                              Expected{"blue/market/v6_sent_chat_hover.png", 69, 24},
                              Expected{"blue/market/ctrl_list_ctrl_baidu_icon.png", 18, 18},
                              Expected{"blue/market/ctrl_list_ctrl_360_icon_clicked.png", 18, 18},
                              Expected{"blue/market/default_html_icon.png", 16, 16},
                              Expected{"blue/fram_band.png", 888, 433},
                              Expected{"blue/TFive_Check_DlgWebCheck_Origin.png", 120, 103},
                              Expected{"blue/immediately_check_press.png", 180, 63},
                              Expected{"blue/bg_seo_srv.png", 400, 420},
                              Expected{"blue/btn_second_cancel_clicked.png", 85, 21},
                              // the result lists and the platform manager are 902 wide
                              Expected{"blue/result_bg.png", 1600, 1200},
                              Expected{"blue/bars/tab_home.png", 60, 45},
                              Expected{"blue/bars/icon_search.png", 24, 24}}) {
        SCOPED_TRACE(e.path);
        Picture pic;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(first.Path() + "/" + e.path, pic));
        EXPECT_EQ(e.width, pic.Width());
        EXPECT_EQ(e.height, pic.Height());
    }

    // The emoticon set: 96 rows, ids 0..95 in order, each an animated picture that was drawn.
    const std::string expressions = ReadFile(first.Path() + "/expression/expression.xml");
    // The tags must follow each other with no space between them. A row written in another layout
    // does not match and shows up as a wrong count.
    const std::regex row("<expression><id>([0-9]+)</id><name>[^<]+</name></expression>");
    int rows = 0;
    // The counter is also the expected id, so a gap, a repeat or a wrong order fails at the first
    // row out of place.
    for (std::sregex_iterator it(expressions.begin(), expressions.end(), row), end; it != end; ++it, ++rows) {
        EXPECT_EQ(std::stoi((*it)[1]), rows);
        EXPECT_TRUE(std::count(written.begin(), written.end(), "expression/" + (*it)[1].str() + ".gif")) << (*it)[1];
    }
    // Catches rows missing at the end, which the id check inside the loop cannot see.
    EXPECT_EQ(rows, 96);
    Picture emoticon;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(first.Path() + "/expression/7.gif", emoticon));
    EXPECT_EQ(emoticon.FrameCount(), 2u);
    EXPECT_EQ(PixelAt(emoticon, 0, 0), 0xFFFFFFFFu);  // opaque white around the face

    // The message view's waiting wheel turns: its frames differ and keep the white ground.
    Picture wheel;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(first.Path() + "/blue/receiving.gif", wheel));
    ASSERT_EQ(wheel.FrameCount(), 8u);
    EXPECT_EQ(PixelAt(wheel, 0, 0), 0xFFFFFFFFu);

    // The shadows fade to nothing at their outer edge and are densest just outside the window.
    // Under the window (from 16 pixels in) they are clear: a shadow stacks above its window, and
    // the pointer passes only where it is clear.
    for (const char* name : {"blue/bg_shadow_frame.png", "blue/bg_tips_shadow_frame.png"}) {
        SCOPED_TRACE(name);
        Picture shadow;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(first.Path() + "/" + name, shadow));
        // The top byte of a stored pixel is its alpha, which multiplying the colours leaves
        // unchanged.
        EXPECT_EQ(0u, PixelAt(shadow, 0, 30) >> 24);
        EXPECT_GT(PixelAt(shadow, 15, 30) >> 24, 40u);
        // In the 60-pixel frame the shadow takes 16 pixels on each side, and 60 - 16 = 44, so
        // columns and rows 16 to 43 are the clear area. (16, 16) and (43, 43) are its opposite
        // corners.
        for (auto [x, y] : {std::pair{16, 30}, std::pair{30, 30}, std::pair{30, 16}, std::pair{43, 43}, std::pair{16, 16}})
            EXPECT_EQ(0u, PixelAt(shadow, x, y) >> 24) << x << "," << y;
    }

    // Every picture the product XML names exists.
    const std::set<std::string> drawn(written.begin(), written.end());
    const std::string skins = SKINGEN_PRODUCT_SKINS;
    // Group 2 is the picture's name. A value containing a semicolon does not match and is not
    // looked up.
    const std::regex named("<(normal|hover|clicked|background|icon|icon_ex)>([^<;]+)</");
    struct Source { std::string file; std::string folder; };
    // The first three files are read from the product's skins folder; mbchat.xml is itself drawn,
    // so it is read from the fresh tree. Each folder is what the names inside that file are
    // relative to.
    for (const Source& src : {Source{"blue/xml/msgbox.xml", "blue/"}, Source{"blue/xml/client.xml", "blue/"},
                              Source{"blue/userstatus/us.xml", "blue/userstatus/"},
                              Source{first.Path() + "/blue/xml/mbchat.xml", "blue/"}}) {
        // A leading slash marks a full path, used as it stands; other names are taken under the
        // product's skins folder.
        const std::string text = ReadFile(src.file[0] == '/' ? src.file : skins + "/" + src.file);
        ASSERT_FALSE(text.empty()) << src.file;
        for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it)
            EXPECT_TRUE(drawn.count(src.folder + (*it)[2].str())) << src.file << " names " << (*it)[2];
    }
    // The chat window's layout holds every control the window reads, and its caption keys are
    // in the language file.
    const std::string chat = ReadFile(first.Path() + "/blue/xml/mbchat.xml");
    // The name is searched with its tags around it, so a longer control name that merely contains
    // it does not count.
    for (const char* name : {"lbl_title", "btn_close", "btn_max", "btn_minimize", "btn_expression", "btn_picture",
                             "btn_file", "btn_shotscreen", "btn_record", "btn_box_close", "btn_send",
                             "btn_shotcut_key_change"})
        EXPECT_NE(chat.find(std::string("<name>") + name + "</name>"), std::string::npos) << name;
    const std::string lang = ReadFile(skins + "/lang.xml");
    // Each caption's text is a key, looked up in the language file as an opening tag: the text
    // "abc" needs "<abc>" there.
    const std::regex key("<text>([^<]+)</text>");
    int keys = 0;
    for (std::sregex_iterator it(chat.begin(), chat.end(), key), end; it != end; ++it, ++keys)
        EXPECT_NE(lang.find("<" + (*it)[1].str() + ">"), std::string::npos) << (*it)[1];
    // The exact count fails if the layout loses its captions, and must be raised when a caption is
    // added.
    EXPECT_EQ(keys, 5);
    const std::string wallpaper = ReadFile(skins + "/syswp.xml");
    // The match refers to characters inside `wallpaper`, so that string must stay alive and
    // unchanged while `bg` is used.
    std::smatch bg;
    ASSERT_TRUE(std::regex_search(wallpaper, bg, std::regex("<bg>([^<]+)</bg>")));
    EXPECT_TRUE(drawn.count("wallpaper/" + bg[1].str()));
}

}  // namespace

namespace {

// The marketing panel's list names ids 0 to 6 once each, and every icon it names is drawn.
TEST(SkinGen, MarketingListNamesDrawnIcons) {
    platform::testing::ScopedTempFolder tree;
    std::vector<std::string> written;
    ASSERT_TRUE(skingen::DrawProductSkins(tree.Path(), &written));
    const std::set<std::string> drawn(written.begin(), written.end());
    const std::string list = ReadFile(tree.Path() + "/blue/marketing/marketing.xml");
    const std::regex item("<item><id>([0-9]+)</id><logo>([^<]+)</logo></item>");
    // Holds the id expected next: ids 0, 1, 1 fail at the third item, where 2 is due. The final
    // value must be 7, which catches items missing at the end.
    int next = 0;
    for (std::sregex_iterator it(list.begin(), list.end(), item), end; it != end; ++it, ++next) {
        EXPECT_EQ(std::stoi((*it)[1]), next);
        EXPECT_TRUE(drawn.count("blue/marketing/icons/" + (*it)[2].str())) << (*it)[2];
    }
    EXPECT_EQ(next, 7);
    // The marketing list does not supply these names, so they are checked by hand.
    for (const char* path : {"blue/marketing/icons/icon_frame.png", "blue/bg_seo_req.png", "blue/bg.png",
                             "blue/comctrl_hover.png", "blue/app_hover.png", "blue/app_clicked.png"})
        EXPECT_TRUE(drawn.count(path)) << path;
    Picture popup;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(tree.Path() + "/blue/bg_seo_req.png", popup));
    EXPECT_EQ(popup.Width(), 250);
    EXPECT_EQ(popup.Height(), 150);
}

// The introduction pages' tiles name the service's pages by path: the skin cannot know the port
// the service runs on, and the page opens a path on the service's web host.
TEST(SkinGen, TileListsNameServicePagesByPath) {
    platform::testing::ScopedTempFolder tree;
    ASSERT_TRUE(skingen::DrawProductSkins(tree.Path(), nullptr));
    // An empty address also matches here, so such a tile is counted and then fails the path check
    // instead of being passed over.
    const std::regex url("<url>([^<]*)</url>");
    // Used with regex_match, which must cover the whole text: "/lumora/media/12.html" passes,
    // while the same path with a host and port in front fails.
    const std::regex servicePage("/lumora/(media|mbcase|brdcase)/[0-9]{1,4}\\.html");
    for (const char* list : {"MBExplain/case.xml", "BrandExplain/media.xml", "BrandExplain/case.xml"}) {
        SCOPED_TRACE(list);
        const std::string text = ReadFile(tree.Path() + "/blue/market/" + list);
        int tiles = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), url), end; it != end; ++it, ++tiles)
            EXPECT_TRUE(std::regex_match((*it)[1].str(), servicePage)) << (*it)[1];
        EXPECT_GT(tiles, 0);
    }
}

}  // namespace

namespace {

// Relative luminance, from 0 for black to 1 for white: each channel is turned from its sRGB value
// into linear light, then weighted. Alpha is ignored, so the result only describes an opaque
// pixel.
double Luminance(uint32_t argb) {
    auto channel = [](uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((argb >> 16) & 0xFF) + 0.7152 * channel((argb >> 8) & 0xFF) + 0.0722 * channel(argb & 0xFF);
}

// Pictures under texts the windows draw in their grey (97, 96, 96): the tile's action button
// and the progress bars' fill under their percentage stay light enough for the grey to read.
// The result lists' background reaches their caption buttons at the right edge.
TEST(SkinGen, GreyCaptionsReadOnTheirPictures) {
    platform::testing::ScopedTempFolder tree;
    ASSERT_TRUE(skingen::DrawProductSkins(tree.Path()));
    const double grey = Luminance(0xFF616060);
    for (const char* path : {"blue/msgbox_button_normal.png", "blue/msgbox_button_hover.png",
                             "blue/progress/pro_thm_mid.png", "blue/market/pro_thm_mid.png"}) {
        SCOPED_TRACE(path);
        Picture pic;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(tree.Path() + "/" + path, pic));
        // Samples the middle column, two thirds of the way down. Multiplying before dividing
        // matters with integers: a height of 21 gives row 14, while 2 / 3 on its own would be 0.
        const uint32_t under = PixelAt(pic, pic.Width() / 2, pic.Height() * 2 / 3);
        EXPECT_EQ(under >> 24, 0xFFu);
        // This is the usual contrast ratio with the lighter colour on top. The grey's luminance is
        // about 0.118, so a ratio of 3 needs about 0.453 under it, roughly a neutral grey of level
        // 180 or lighter. A picture darker than the text gives a ratio below 1 and fails too.
        EXPECT_GE((Luminance(under) + 0.05) / (grey + 0.05), 3.0) << std::hex << under;
    }
    Picture result;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(tree.Path() + "/blue/result_bg.png", result));
    EXPECT_EQ(PixelAt(result, 10, 10), PixelAt(result, 895, 10)) << "title band at the close button";
    // The two points differ in row as well as column, so the body must have the same colour at
    // both heights, not just across its width.
    EXPECT_EQ(PixelAt(result, 10, 300), PixelAt(result, 895, 580)) << "body at the right edge";
}

}  // namespace

namespace {

// The explain pages' text boxes tile bg_mid.png (a pattern brush): no edge may show as a seam.
// The micro-blog case grid stretches each case picture over a cell that reaches 13 pixels into
// the release button below it: that part of the picture is clear.
TEST(SkinGen, PicturesKeepClearOfWhatTheyAreLaidOver) {
    platform::testing::ScopedTempFolder tree;
    ASSERT_TRUE(skingen::DrawProductSkins(tree.Path()));
    Picture box;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(tree.Path() + "/blue/bg_mid.png", box));
    const uint32_t inside = PixelAt(box, box.Width() / 2, box.Height() / 2);
    // The corner, the right edge and the bottom edge must equal the centre: a border line or
    // rounded corner would repeat with every tile.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{box.Width() - 1, 10}, std::pair{10, box.Height() - 1}})
        EXPECT_EQ(PixelAt(box, x, y), inside) << x << "," << y;
    for (int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        Picture tile;
        ASSERT_TRUE(platform::gfx::LoadPictureFileNative(
            tree.Path() + "/blue/market/MBExplain/icons/mb_case_" + std::to_string(id) + ".png", tile));
        // The row numbers below are valid only for a picture of exactly this size, so both
        // dimensions are asserted first.
        ASSERT_EQ(tile.Width(), 231);
        ASSERT_EQ(tile.Height(), 157);
        // 401 - 257 is 144, so rows 144 to 156, the last 13, must be clear. Columns go in steps of
        // 5 from 0 to 230, which includes both side edges.
        for (int y = 401 - 257; y < 157; ++y)
            for (int x = 0; x < 231; x += 5) ASSERT_EQ(PixelAt(tile, x, y) >> 24, 0u) << x << "," << y;
        // A point near the top must be opaque, otherwise a completely empty picture would pass the
        // loop above.
        EXPECT_EQ(PixelAt(tile, 115, 20) >> 24, 0xFFu);
    }
}

}  // namespace

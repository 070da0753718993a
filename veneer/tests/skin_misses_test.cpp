// The record of skin pictures a window asked for and the tree lacks: what counts as a miss, and
// that it is read back once per name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veneer/skin_misses.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace veneer {
namespace {

class SkinMissRecordTest : public testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ClearMissedSkinPictures();
    }
    void TearDown() override { ClearMissedSkinPictures(); }

    veneer::testing::ScopedGdiplus gdiplus_;
    veneer::testing::ScopedSkinTree tree_;
};

TEST_F(SkinMissRecordTest, OnlyPicturesOfTheSkinTreeThatDoNotLoadAreRecorded) {
    auto dlg = MakeDialog();
    const std::string skins = tree_.Skins();
    tree_.Write("blue/broken.png", "not a picture");
    tree_.Write("outside.png", "");  // a file the program folder holds beside skins/
    struct Case {
        std::string path;
        const char* recordedAs;  // null: not a miss
    };
    const Case cases[] = {
        {skins + "/blue/a.png", nullptr},                          // present
        {skins + "/blue/market/no_such.png", "blue/market/no_such.png"},
        {skins + "\\blue\\market\\no_such.png", "blue/market/no_such.png"},  // the same name, written as on Windows
        {skins + "//blue/other.png", "blue/other.png"},
        {skins + "/blue/broken.png", "blue/broken.png"},           // there, but not a picture
        {skins + "/blue/", nullptr},                               // a state the layout leaves empty
        {skins + "/user/wolf_gone.png", "user/wolf_gone.png"},    // the shared faces are the skin's
        {skins + "/user/sysfaces/99.png", "user/sysfaces/99.png"},
        {skins + "/user/10001/20002.png", nullptr},                // a friend's face not downloaded yet
        {skins + "/user/10001/ufid_face.png", nullptr},
        {tree_.Folder() + "/outside.png", nullptr},                // not in the skin tree
        {tree_.Folder() + "/users/a.png", nullptr},
    };
    std::vector<std::unique_ptr<TCtrl>> ctrls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ctrls.push_back(std::make_unique<TCtrl>());
        ASSERT_EQ(ctrls.back()->Create(CRect(0, 0, 30, 40), dlg.get(), TCTRL_PUSH), 1);
        ctrls.back()->SetImage(c.path.c_str(), TIMG_NORMAL, 0);
    }
    // Asked for twice, listed once.
    ctrls.front()->SetImage((skins + "/blue/market/no_such.png").c_str(), TIMG_HOVER, 1);

    const std::vector<std::string> expected = {"blue/broken.png", "blue/market/no_such.png",
                                               "blue/other.png", "user/sysfaces/99.png", "user/wolf_gone.png"};
    EXPECT_EQ(MissedSkinPictures(), expected);
    ClearMissedSkinPictures();
    EXPECT_TRUE(MissedSkinPictures().empty());
}

}  // namespace
}  // namespace veneer

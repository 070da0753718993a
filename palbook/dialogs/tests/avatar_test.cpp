#include "palbook/dialogs/avatar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "platform/afx/commdlg.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"
#include "veneer/pictures.h"
#include "veneer/testing/test_pictures.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

namespace fs = std::filesystem;

// A program folder with system faces 1 to 25, number 7 missing.
class FaceFolder {
public:
    FaceFolder() {
        fs::create_directories(Faces());
        for (int n = 1; n <= kSystemFaces; ++n)
            if (n != 7) platform::testing::SaveSolidPng(Faces() + "/" + std::to_string(n) + ".png", 32, 32, RGB(n, 0, 0));
    }
    std::string Faces() const { return folder_.Path() + "/skins/user/sysfaces"; }
    std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }

private:
    platform::testing::ScopedProgramFolder folder_;
};

COLORREF PixelAt(const std::string& path, int x, int y) {
    const std::u16string name(path.begin(), path.end());
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(reinterpret_cast<const WCHAR*>(name.c_str())));
    Gdiplus::Color c;
    if (!picture || picture->GetPixel(x, y, &c) != Gdiplus::Ok) return 0xFFFFFFFF;
    return RGB(c.GetR(), c.GetG(), c.GetB());
}

// The loader lists the faces that exist, gaps allowed, and a stop ends it at the next face.
TEST(FaceLoaderTest, ListsExistingFacesAndStopsAtTheNextFace) {
    FaceFolder folder;
    std::vector<int> found;
    std::atomic<bool> done{false};
    {
        FaceLoader loader(folder.Faces(), [&](std::vector<int> faces) {
            found = std::move(faces);
            done = true;
        });
        loader.Load();
        loader.WaitIdle();
        ASSERT_TRUE(done);
    }
    EXPECT_EQ(found.size(), 24u);
    EXPECT_EQ(std::count(found.begin(), found.end(), 7), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), 8), 1);

    std::vector<int> looked;
    done = false;
    FaceLoader loader(folder.Faces(), [&](std::vector<int>) { done = true; });
    loader.beforeFace = [&](int face) {
        looked.push_back(face);
        if (face == 3) loader.Stop();  // the window closes while face 3 is looked at
    };
    loader.Load();
    loader.WaitIdle();
    EXPECT_EQ(looked, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(done);
    EXPECT_TRUE(loader.Idle());
}

// The upload copy is at most 32 pixels on its longer side, centred on a white 32 x 32 square;
// a file that is no picture makes no copy.
TEST(FaceCopyTest, ShrinksAndCentresOnAWhiteSquare) {
    veneer::testing::ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
    const std::string wide = folder.Path() + "/wide.png", copy = folder.Path() + "/cpr_wide.png";
    ASSERT_TRUE(platform::testing::SaveSolidPng(wide, 64, 32, RGB(200, 0, 0)));
    ASSERT_TRUE(MakeFaceUploadCopy(wide, copy));
    SIZE size{};
    GetTBitmapSize(copy.c_str(), &size);
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 32);
    const std::tuple<int, int, COLORREF> pixels[] = {
        {0, 7, RGB(255, 255, 255)}, {0, 8, RGB(200, 0, 0)}, {31, 23, RGB(200, 0, 0)}, {31, 24, RGB(255, 255, 255)}};
    for (const auto& [x, y, colour] : pixels) EXPECT_EQ(PixelAt(copy, x, y), colour) << x << "," << y;

    const std::string text = folder.Path() + "/notes.png";
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(MakeFaceUploadCopy(text, folder.Path() + "/cpr_notes.png"));
    EXPECT_FALSE(MakeFacePreview(text, folder.Path() + "/1.notes.png"));
}

class AvatarDialogTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
    }
    void TearDown() override { platform::ui::testing::ScriptCommonDialog(nullptr); }
    std::unique_ptr<TDlgUf> Open() {
        auto dialog = std::make_unique<TDlgUf>(nullptr);
        dialog->SetUpdater([this](int face, const std::string& url, const std::string& local) {
            updates.emplace_back(face, url, local);
            return true;
        });
        EXPECT_TRUE(dialog->Create(IDD_DLG_USERINFO, nullptr));
        dialog->ShowWindow(SW_SHOW);
        Settle();
        return dialog;
    }
    void Click(TDlgUf&, veneer::TCtrl& ctrl) {
        ASSERT_TRUE(veneer::testing::Press(ctrl));
        Settle();
    }
    // Lets the loader's posted list arrive.
    void SettleLoader(TDlgUf& dialog) {
        dialog.Loader()->WaitIdle();
        Settle();
    }
    veneer::testing::ScopedGdiplus gdiplus;
    FaceFolder folder;
    std::vector<std::tuple<int, std::string, std::string>> updates;
};

// The system tab loads the faces once; a second press shows the same panel. A chosen face
// goes to UpdateSelfImg with no address or file.
TEST_F(AvatarDialogTest, SystemFacesLoadOnceAndAChosenFaceIsSaved) {
    auto dialog = Open();
    EXPECT_FALSE(dialog->PhotoButton().IsEnable());
    Click(*dialog, dialog->SystemTab());
    SettleLoader(*dialog);
    ASSERT_NE(dialog->Faces(), nullptr);
    EXPECT_EQ(dialog->Faces()->GetCount(), 24);
    EXPECT_EQ(dialog->Faces()->GetTCtrl(7), nullptr);
    EXPECT_NE(dialog->Faces()->GetTCtrl(8), nullptr);
    EXPECT_TRUE(dialog->CustomTab().IsEnable());

    Click(*dialog, dialog->CustomTab());
    Click(*dialog, dialog->SystemTab());
    SettleLoader(*dialog);
    EXPECT_EQ(dialog->PanelBuilds(), 1);

    EXPECT_FALSE(dialog->SaveButton().IsEnable());
    Click(*dialog, dialog->SaveButton());  // nothing chosen: nothing sent
    dialog->OnMessage(TMSG_CTRL_CLICK, 8, 0, static_cast<corekit::TObject*>(dialog->Faces()));
    EXPECT_EQ(dialog->ChosenFace(), 8);
    EXPECT_EQ(dialog->CurrentFace(), folder.Faces() + "/8.png");
    EXPECT_TRUE(dialog->SaveButton().IsEnable());
    Click(*dialog, dialog->SaveButton());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], std::make_tuple(8, std::string(), std::string()));
    EXPECT_TRUE(dialog->Waiting());
    dialog->ResetAfterUpdate(1);
    EXPECT_FALSE(dialog->Waiting());
    EXPECT_EQ(dialog->ChosenFace(), -1);
    // The face was taken: the dialog is done and goes away as its close box makes it go.
    EXPECT_FALSE(dialog->IsWindowVisible());
}

// The file dialog is asked with the picture filter; a picture gives a preview and enables
// save, a cancel clears the choice, and a file that is no picture is not kept.
TEST_F(AvatarDialogTest, ChoosingALocalFile) {
    const std::string picture = folder.Path("face.png");
    ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 300, 150, RGB(0, 120, 0)));
    const std::string text = folder.Path("notes.png");
    std::ofstream(text) << "not a picture";
    auto dialog = Open();
    std::vector<std::pair<std::string, std::string>> filters;
    std::string answer;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
        filters = request.filters;
        if (answer.empty()) return false;
        request.paths = {answer};
        return true;
    });
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(before), before);

    answer = picture;
    Click(*dialog, dialog->LocalFileButton());
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters[0].second, "*.png;*.bmp;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(dialog->ChosenFile(), picture);
    EXPECT_TRUE(dialog->SaveButton().IsEnable());
    EXPECT_FALSE(dialog->PreviewIcon().empty());
    EXPECT_FALSE(fs::exists(dialog->PreviewIcon()));  // taken by the control, then deleted
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(after), after);
    EXPECT_STREQ(after, before);

    answer.clear();
    Click(*dialog, dialog->LocalFileButton());
    EXPECT_EQ(dialog->ChosenFile(), "");

    // A text file named as a picture, chosen over a good choice: the user is told, and the
    // earlier preview and save go with it.
    answer = picture;
    Click(*dialog, dialog->LocalFileButton());
    ASSERT_TRUE(dialog->SaveButton().IsEnable());
    answer = text;
    {
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        Click(*dialog, dialog->LocalFileButton());
        EXPECT_TRUE(ok.Pressed()) << "a file that is no picture says nothing";
        EXPECT_EQ(ok.Text(), kFaceNotAPicture);
    }
    EXPECT_EQ(dialog->ChosenFile(), "");
    EXPECT_EQ(dialog->PreviewIcon(), "");
    EXPECT_FALSE(dialog->SaveButton().IsEnable());
}

// Without an upload server setting the upload fails at once and the dialog resets, without a
// message; the copy is gone.
TEST_F(AvatarDialogTest, AnUploadThatCannotStartResetsTheDialog) {
    const std::string picture = folder.Path("face.png");
    ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 64, 32, RGB(0, 0, 200)));
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
        request.paths = {picture};
        return true;
    });
    auto dialog = Open();
    Click(*dialog, dialog->LocalFileButton());
    Click(*dialog, dialog->SaveButton());
    EXPECT_TRUE(platform::testing::WaitUntil([&] {
        Settle();
        return !dialog->Uploading();
    }));
    EXPECT_EQ(dialog->ChosenFile(), "");
    EXPECT_TRUE(dialog->LocalFileButton().IsEnable());
    EXPECT_TRUE(dialog->SystemTab().IsEnable());
    EXPECT_FALSE(dialog->Waiting());
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(fs::exists(folder.Path("users/image/cpr_face.png")));
}

}  // namespace
}  // namespace palbook

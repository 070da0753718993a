// The details window and the avatar dialog against the local services: the face endpoints, the
// upload server and the IM server, with the buddy list signed in as A.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corekit/md5.h"
#include "outside/services/face_service.h"
#include "outside/services/upload_server.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/tests/client_fixture.h"
#include "platform/afx/commdlg.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"
#include "platform/gfx/pictures/picture.h"
#include "veneer/skin.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

namespace fs = std::filesystem;

class AvatarEndToEndTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);  // the module's resources
        UseConfigService();
        parts.makeUserInfo = [this] {
            ++detailsMade;
            auto details = std::make_unique<UserInfoDialog>();
            lastDetails = details.get();
            return details;
        };
        Make();
        picture = folder.Path() + "/wide.png";
        ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 64, 32, RGB(0, 90, 200)));
        platform::ui::testing::ScriptCommonDialog([this](platform::ui::testing::CommonDialogRequest& request) {
            request.paths = {picture};
            return true;
        });
    }
    void TearDown() override {
        platform::ui::testing::ScriptCommonDialog(nullptr);
        bed.server().Upload().SetBehaviour(services::UploadBehaviour{});
        PalbookClientTest::TearDown();
    }
    // The own details window with its avatar dialog open.
    TDlgUf& OpenAvatar() {
        Window().ShowUserDetails(a);
        EXPECT_NE(lastDetails, nullptr);
        TDlgUserInfoWnd* details = lastDetails->Window();
        EXPECT_NE(details, nullptr);
        EXPECT_NE(details->AvatarButton(), nullptr);
        EXPECT_TRUE(details->AvatarButton() && veneer::testing::Press(*details->AvatarButton()));
        platform::ui::PumpPending();
        EXPECT_NE(details->Avatar(), nullptr);
        return *details->Avatar();
    }
    void Click(TDlgUf&, veneer::TCtrl& ctrl) {
        ASSERT_TRUE(veneer::testing::Press(ctrl));
        platform::ui::PumpPending();
    }
    std::string OwnFace() const { return lastDetails->Window()->FacePath(); }
    // The avatar dialog is done: gone from the details window.
    bool Finished() const { return lastDetails->Window()->Avatar() == nullptr; }

    UserInfoDialog* lastDetails = nullptr;
    int detailsMade = 0;
    std::string picture;
};

// A system face goes through UpdateSelfImg; the next face query makes it the own face in the
// details window, the avatar dialog and palaver.
TEST_F(AvatarEndToEndTest, ASystemFaceBecomesTheOwnFace) {
    TDlgUf& dialog = OpenAvatar();
    Click(dialog, dialog.SystemTab());
    dialog.Loader()->WaitIdle();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return dialog.Faces() != nullptr; }));
    dialog.OnMessage(TMSG_CTRL_CLICK, 5, 0, static_cast<corekit::TObject*>(dialog.Faces()));
    parts.lines.clear();
    Click(dialog, dialog.SaveButton());
    const std::string face = folder.Path() + "/skins/user/sysfaces/5.png";
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return OwnFace() == face; }));
    EXPECT_TRUE(Logged("palaver updatelogo " + std::to_string(a)));
    EXPECT_TRUE(Finished());
    services::UserFace stored;
    ASSERT_TRUE(services::StoredUserFace(bed.server(), a, &stored));
    EXPECT_EQ(stored.fid, 5);
}

// A custom picture: the 32 x 32 copy is uploaded, UpdateSelfImg (0, its address, the copy)
// follows, and the own face becomes the uploaded picture.
TEST_F(AvatarEndToEndTest, ACustomPictureIsUploadedAndBecomesTheOwnFace) {
    TDlgUf& dialog = OpenAvatar();
    Click(dialog, dialog.LocalFileButton());
    ASSERT_EQ(dialog.ChosenFile(), picture);
    Click(dialog, dialog.SaveButton());
    EXPECT_TRUE(dialog.CancelButton().IsEnable());
    EXPECT_FALSE(dialog.SaveButton().IsEnable());
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        services::UserFace stored;
        return services::StoredUserFace(bed.server(), a, &stored) && stored.fid == 0 && !stored.url.empty();
    }, 20000));
    services::UserFace stored;
    services::StoredUserFace(bed.server(), a, &stored);
    const auto received = bed.server().Upload().Received();
    ASSERT_FALSE(received.empty());
    std::string extension, data;
    ASSERT_TRUE(bed.server().Upload().StoredFile(received.back().id, &extension, &data));
    EXPECT_EQ(stored.url, bed.server().Upload().RemoteUrl(received.back().id, extension));
    EXPECT_EQ(stored.md5, testing::Md5(data));
    // The main window fetches the picture back and keeps it under the user's id.
    const std::string own = folder.Path() + "/skins/user/" + std::to_string(a) + "/" + std::to_string(a) + ".png";
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return OwnFace() == own; }, 20000)) << OwnFace();
    std::ifstream kept(own, std::ios::binary);
    EXPECT_EQ(testing::Md5(std::string(std::istreambuf_iterator<char>(kept), {})), stored.md5);
    EXPECT_TRUE(Finished());
    EXPECT_FALSE(fs::exists(folder.Path() + "/users/image/cpr_wide.png"));
}

// A JPEG face over an own PNG face kept from before: after 保存 the dialog finishes, the
// downloaded JPEG is the own face (the older PNG beside it gone), and the buddy list's own-face
// button shows its colour.
TEST_F(AvatarEndToEndTest, AJpegFaceReplacesAnOlderPngOnScreenAndTheDialogFinishes) {
    const std::string own = folder.Path() + "/skins/user/" + std::to_string(a) + "/" + std::to_string(a);
    fs::create_directories(fs::path(own).parent_path());
    ASSERT_TRUE(platform::testing::SaveSolidPng(own + ".png", 32, 32, RGB(0, 90, 200)));
    ASSERT_EQ(UpdateFriendLogoInfo(a, a, 0, "before"), 1);
    constexpr COLORREF kJpegColour = RGB(220, 40, 160);
    picture = folder.Path() + "/face.jpg";
    {
        platform::gfx::SurfacePtr solid = platform::testing::SolidSurface(48, 48, kJpegColour);
        ASSERT_TRUE(solid && platform::gfx::SavePictureFileNative(solid.get(), platform::gfx::PictureFormat::Jpeg, 95,
                                                                  picture));
    }
    TDlgUf& dialog = OpenAvatar();
    Click(dialog, dialog.LocalFileButton());
    ASSERT_EQ(dialog.ChosenFile(), picture);
    Click(dialog, dialog.SaveButton());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Finished(); }, 20000)) << "the avatar dialog stayed after 保存";
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return OwnFace() == own + ".jpg"; }, 20000)) << OwnFace();
    EXPECT_FALSE(fs::exists(own + ".png"));
    char logo[260] = {};
    EXPECT_EQ(GetFriendLogo(a, a, logo, sizeof(logo)), 1);
    EXPECT_EQ(std::string(logo), own + ".jpg");

    // On screen: the buddy list's own face is the picture's colour.
    auto near = [](uint32_t p, COLORREF c) {
        return std::abs(static_cast<int>((p >> 16) & 0xFF) - GetRValue(c)) < 12 &&
               std::abs(static_cast<int>((p >> 8) & 0xFF) - GetGValue(c)) < 12 &&
               std::abs(static_cast<int>(p & 0xFF) - GetBValue(c)) < 12;
    };
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        const CRect face = Window().FaceButton().GetRect();
        int shown = 0;
        for (int y = face.top; y < face.bottom; ++y)
            for (int x = face.left; x < face.right; ++x)
                shown += near(platform::ui::headless::PixelAt(Window().m_hWnd, x, y), kJpegColour);
        return shown >= 24 * 24;
    }, 10000)) << "the buddy list's own face does not show the JPEG " << [&] {
        const CRect face = Window().FaceButton().GetRect();
        char t[200];
        std::snprintf(t, sizeof t, "rect %d,%d,%d,%d visible %d centre %08x", face.left, face.top, face.right, face.bottom,
                      Window().IsWindowVisible(), platform::ui::headless::PixelAt(Window().m_hWnd, face.CenterPoint().x, face.CenterPoint().y));
        return std::string(t);
    }();
}

// A refused upload, a connection closed early and a cancel all reset the dialog without a
// message and without changing the face.
TEST_F(AvatarEndToEndTest, AFailedOrCancelledUploadResetsTheDialog) {
    TDlgUf& dialog = OpenAvatar();
    struct Case {
        const char* what;
        services::UploadBehaviour behaviour;
        bool cancel;
    };
    services::UploadBehaviour refused, closed, held;
    refused.finalReply = "3;0;refused";
    closed.closeAfterBytes = 0;
    held.holdAfterBytes = 0;
    const Case cases[] = {{"refused", refused, false}, {"closed early", closed, false}, {"cancelled", held, true}};
    for (const Case& c : cases) {
        bed.server().Upload().SetBehaviour(c.behaviour);
        Click(dialog, dialog.LocalFileButton());
        Click(dialog, dialog.SaveButton());
        ASSERT_TRUE(dialog.Uploading()) << c.what;
        if (c.cancel) Click(dialog, dialog.CancelButton());
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !dialog.Uploading(); }, 20000)) << c.what;
        EXPECT_EQ(dialog.ChosenFile(), "") << c.what;
        EXPECT_FALSE(dialog.Waiting()) << c.what;
        EXPECT_TRUE(dialog.LocalFileButton().IsEnable()) << c.what;
        EXPECT_FALSE(dialog.CancelButton().IsEnable()) << c.what;
        bed.server().Upload().ReleaseHold();
    }
    platform::ui::PumpPending();
    EXPECT_TRUE(parts.Starting("box ").empty());
    services::UserFace stored;
    EXPECT_FALSE(services::StoredUserFace(bed.server(), a, &stored));
}

// A click on a friend's card face opens that friend's details, one window per user.
TEST_F(AvatarEndToEndTest, TheCardsFaceOpensOneDetailsWindowPerUser) {
    auto card = TDlgUserCard::Make(nullptr, &Window());
    ASSERT_NE(card, nullptr);
    card->Fill(b);
    ASSERT_NE(card->Logo(), nullptr);
    for (int click = 0; click < 2; ++click) {
        // The card on top, where the pointer over a friend shows it, and a press apart from the
        // last one.
        card->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        display.clock.Advance(1000);
        ASSERT_TRUE(veneer::testing::Press(*card->Logo()));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return lastDetails && lastDetails->HasWindow(); }));
        platform::ui::PumpPending();
    }
    EXPECT_EQ(detailsMade, 1);
    EXPECT_EQ(lastDetails->Window()->UserId(), b);
    EXPECT_EQ(lastDetails->Window()->BoxText(TDlgUserInfoWnd::kName), "伯特(" + std::to_string(b) + ")");
    EXPECT_EQ(lastDetails->Window()->AvatarButton(), nullptr);
    card.reset();
}

// The details window's home page: a full web address opens itself; anything else opens the
// maker's site from its setting. The spawn is recorded.
TEST_F(AvatarEndToEndTest, HomePagesOpenOnlyAsWebAddresses) {
    std::vector<std::vector<std::string>> spawned;
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string&, const std::vector<std::string>& args) { spawned.push_back(args); });
    char site[1024] = {};
    ASSERT_TRUE(GetCfg("url_lumora_website", site, sizeof(site)));
    struct Case {
        const char* home;
        std::string opened;
    } cases[] = {{"dongfang.example", site}, {"file:///bin/sh", site}, {"https://dongfang.example/", "https://dongfang.example/"}};
    for (const Case& c : cases) {
        spawned.clear();
        DefaultUserLookup()->OpenHomePage(c.home);
        ASSERT_EQ(spawned.size(), 1u) << c.home;
        EXPECT_EQ(spawned[0].back(), c.opened) << c.home;
    }
    platform::ui::testing::SetShellLaunchHook(nullptr);
}

}  // namespace
}  // namespace palbook

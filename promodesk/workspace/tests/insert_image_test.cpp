// The insert-picture dialog, made modeless on the test page: the address check as a table, the
// upload of a chosen file to the local upload server (success, failure reply, refused
// connection, progress), and the layout on resize.
#include <gtest/gtest.h>

#include <string>

#include "promodesk/workspace/insert_image.h"
#include "promodesk/workspace/testing/compose_fixture.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::ComposeFixture;

// Drives one dialog through its own child windows and buttons and judges it by three things: the
// message boxes it raised, its result string and whether its window is still visible. Remake
// replaces the dialog that SetUp made, and Browse puts a scripted file chooser in place for one
// call, so an upload starts with nobody at the screen. The upload then moves on only as messages
// are pumped, so tests wait for a result or a message box. A test that starts a server must call
// Remake before Browse.
class InsertImageTest : public ComposeFixture {
protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        Remake();
    }
    // A new dialog: it reads the upload server's address when it is made.
    void Remake() {
        // The new dialog is made before the assignment destroys the old one, so both exist for a
        // moment.
        dialog = std::make_unique<TDlgIsertImage>(nullptr);
        ASSERT_TRUE(dialog->Create(IDD_INSERT_IMAGE, nullptr));
        dialog->ShowWindow(SW_SHOW);
        Settle();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the dialog goes while the base fixture is still in place.
        dialog.reset();
        ComposeFixture::TearDown();
    }
    void Type(const char* address) { dialog->GetDlgItem(IDC_IMAGE_URL)->SetWindowText(address); }
    // True only when the address box, OK and Browse are all enabled, so an expected false passes
    // as soon as one of them is disabled.
    bool InputEnabled() {
        return dialog->GetDlgItem(IDC_IMAGE_URL)->IsWindowEnabled() && dialog->ButtonCtrl(TDlgIsertImage::kOk).IsEnable() &&
               dialog->ButtonCtrl(TDlgIsertImage::kBrowse).IsEnable();
    }
    // Browses to a fresh file of `size` bytes.
    void Browse(size_t size) {
        const std::string file = testing::WritePictureFile(skins.Folder() + "/pics", "p.jpg", size);
        // The request is copied into chosen before the path is filled in, so chosen holds what the
        // dialog asked for and not the answer.
        testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
            chosen = r;
            r.paths = {file};
            return true;
        });
        dialog->OnBrowse();
    }

    std::unique_ptr<TDlgIsertImage> dialog;
    testing::MessageBoxAnswers boxes;
    platform::ui::testing::CommonDialogRequest chosen;
};

TEST_F(InsertImageTest, OnlyAnAddressBeginningWithTheWebSchemeIsTaken) {
    const struct {
        const char* address;
        const char* message;  // null: taken as the result
    } cases[] = {
        {"", "图片地址不能为空！"},
        {"http://pics.example/a.png", nullptr},
        {"HTTP://PICS.EXAMPLE/A.PNG", nullptr},
        {"https://pics.example/a.png", nullptr},
        {"HttpS://pics.example/a.png", nullptr},
        {"x http://pics.example/a.png", "图片地址错误！"},
        {"javascript:alert(1)//http://", "图片地址错误！"},
        {"ftp://pics.example/a.png", "图片地址错误！"},
        {"http:/pics.example", "图片地址错误！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Remake();
        boxes.texts.clear();
        Type(c.address);
        ASSERT_TRUE(veneer::testing::Press(dialog->ButtonCtrl(TDlgIsertImage::kOk)));
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], c.message);
            EXPECT_EQ(dialog->GetResult(), "");
            EXPECT_TRUE(dialog->IsWindowVisible());
        } else {
            EXPECT_TRUE(boxes.texts.empty());
            // The address comes back as typed: the scheme is compared without regard to case, but
            // capitals are not rewritten.
            EXPECT_EQ(dialog->GetResult(), c.address);
            EXPECT_FALSE(dialog->IsWindowVisible());  // ended with OK
        }
    }
}

TEST_F(InsertImageTest, ACloseButtonEndsWithOkAndNoAddress) {
    // An address is typed first, so that the empty result shows the close button drops it.
    Type("http://pics.example/a.png");
    ASSERT_TRUE(veneer::testing::Press(dialog->ButtonCtrl(TDlgIsertImage::kClose)));
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(dialog->GetResult(), "");
}

TEST_F(InsertImageTest, AChosenFileIsUploadedAndItsAddressBecomesTheResult) {
    testing::ScopedUploadServer server(skins);
    ASSERT_TRUE(server.Ready());
    Remake();
    Browse(25000);
    EXPECT_EQ(chosen.kind, platform::ui::testing::CommonDialogKind::Open);
    ASSERT_EQ(chosen.filters.size(), 1u);
    EXPECT_EQ(chosen.filters[0].second, "*.png;*.bmp;*.jpg;*.jpeg;*.gif");
    // Checked before any messages are pumped, while the upload is still under way.
    EXPECT_FALSE(InputEnabled());
    EXPECT_TRUE(dialog->Waiting().AnmPart().IsVisible());
    EXPECT_TRUE(dialog->Progress().IsVisible());
    CString shown;
    dialog->GetDlgItem(IDC_IMAGE_FILE)->GetWindowText(shown);
    EXPECT_EQ(std::string(shown).substr(0, 1), "/");  // a Linux path

    // The values streamed here are printed only if the wait fails, to show how far the upload got.
    ASSERT_TRUE(PumpUntil([&] { return !dialog->GetResult().IsEmpty(); }))
        << server.Upload().Received().size() << " " << (boxes.texts.empty() ? "" : boxes.texts[0]) << " "
        << InputEnabled();
    const auto received = server.Upload().Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::string(dialog->GetResult()), server.Upload().RemoteUrl(received[0].id, "jpg"));
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(InsertImageTest, AFailedOrRefusedUploadSaysSoAndLetsTheUserTryAgain) {
    const struct {
        const char* name;
        bool stopServer;
    } cases[] = {{"failure reply", false}, {"refused connection", true}};
    // Without an upload server in the configuration the upload fails at once, as a failure.
    boxes.texts.clear();
    Browse(5000);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }));
    EXPECT_EQ(boxes.texts[0], "上传图片失败");
    testing::ScopedUploadServer server(skins);
    ASSERT_TRUE(server.Ready());
    Remake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services::UploadBehaviour failing;
        failing.finalReply = "3;0;refused";
        server.Upload().SetBehaviour(failing);
        // Nothing starts the server again, so the refused connection has to be the last case.
        if (c.stopServer) server.Upload().Stop();
        const size_t before = server.Upload().Received().size();
        boxes.texts.clear();
        Browse(5000);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }));
        EXPECT_EQ(boxes.texts[0], "上传图片失败");
        EXPECT_TRUE(InputEnabled());
        EXPECT_FALSE(dialog->Waiting().AnmPart().IsVisible());
        EXPECT_FALSE(dialog->Progress().IsVisible());
        EXPECT_EQ(dialog->GetResult(), "");
        EXPECT_TRUE(dialog->IsWindowVisible());
        // A failure reply comes after the file was received, so the count goes from 0 to 1; a
        // refused connection leaves it at 1.
        EXPECT_EQ(server.Upload().Received().size(), before + (c.stopServer ? 0 : 1));
    }
    // Both table cases ran on the remade dialog; the first failed upload belonged to the one it
    // replaced.
    EXPECT_EQ(dialog->UploadCount(), 2u);
}

TEST_F(InsertImageTest, ProgressShowsThePercentageInsideTheWindow) {
    dialog->SendMessage(WM_PIC_UPLOAD_PROGRESS, 57, 0);
    EXPECT_EQ(dialog->Progress().GetPos(), 57);
    CRect client;
    dialog->GetClientRect(&client);
    CRect bar = dialog->Progress().GetRect();
    // PtInRect leaves out the right and bottom edges, while the bar's own right and bottom may
    // equal the client's.
    EXPECT_TRUE(client.PtInRect(bar.TopLeft()) && bar.bottom <= client.bottom && bar.right <= client.right);
    CRect spinner = dialog->Waiting().GetRect();
    EXPECT_FALSE(CRect().IntersectRect(&bar, &spinner));
}

TEST_F(InsertImageTest, AResizeKeepsTheDialogWhereItIsAndTheBoxesBesideTheirCaptions) {
    dialog->SetWindowPos(nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The position 0, 0 passed here is ignored because of SWP_NOMOVE, so a window found anywhere
    // but at 120, 80 was moved by the dialog's own resize handling.
    dialog->SetWindowPos(nullptr, 0, 0, 400, 220, SWP_NOMOVE | SWP_NOZORDER);
    CRect window;
    dialog->GetWindowRect(&window);
    EXPECT_EQ(window.TopLeft(), CPoint(120, 80));
    for (auto [id, top] : {std::pair{IDC_IMAGE_URL, 57}, std::pair{IDC_IMAGE_FILE, 95}}) {
        CRect rc;
        dialog->GetDlgItem(id)->GetWindowRect(&rc);
        dialog->ScreenToClient(&rc);
        EXPECT_EQ(rc.TopLeft(), CPoint(70, top));
        EXPECT_GT(rc.Width(), 100);
    }
}

}  // namespace
}  // namespace promodesk

// A picture that cannot be kept for sending (its folder gone, as when the program folder moved
// while the client runs) is not sent as an empty message: the chat window, used through the
// display's input, says so and keeps the message in its input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "palaver/palaver_service.h"

#include "palaver/testing/chat_window_bed.h"
#include "palaver/testing/display_skin.h"
#include "veneer/testing/press.h"

namespace palaver::testing {
namespace {

class PictureNotKept : public ChatWindowBed {};

TEST_F(PictureNotKept, APictureThatCannotBeStoredSaysSoInTheChatAndStaysInTheInput) {
    const std::string picture = config_.File("shown.png");
    ASSERT_TRUE(SaveSolid(picture, RGB(200, 30, 30), platform::gfx::PictureFormat::Png));
    // The folder the picture is written to for sending is no folder any more.
    const std::filesystem::path sendDir = service_->Settings().sendDir;
    std::error_code ec;
    std::filesystem::remove_all(sendDir, ec);
    std::ofstream(sendDir) << "not a folder";

    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();
    ASSERT_EQ(w->Animator()->InsertPicture(w->InputEdit()->m_hWnd, picture.c_str(), -1, 0, 0), S_OK);
    ASSERT_FALSE(w->InputEdit()->IsEmpty());
    const std::string viewBefore = ViewText(w);

    ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnSend)));
    // The window asks its plug-in to send; the plug-in hands that to the service.
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Count(TMSG_CHAT_SEND) == 1; }));
    service_->SendChatMessage(friend_);
    ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("图片无法读取或保存") != std::string::npos; }))
        << "the view shows: " << ViewText(w);
    EXPECT_FALSE(w->InputEdit()->IsEmpty()) << "the picture stays in the input";
    TChatSession* s = service_->GetSession(friend_);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    EXPECT_TRUE(s->sentBodies.empty()) << "nothing was sent";
    EXPECT_TRUE(s->waitingObjs.empty()) << "no picture waits to be uploaded";
    // The view got the notice only: no message of his that shows empty.
    std::string added = ViewText(w).substr(viewBefore.size());
    std::erase_if(added, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_EQ(added, "图片无法读取或保存，消息没有发出，请检查图片和程序所在的文件夹");
}

}  // namespace
}  // namespace palaver::testing

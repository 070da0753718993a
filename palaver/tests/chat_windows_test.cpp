// The service's own chat windows: where they open, showing an open one again, closing on the
// window's request, and what waited while a window was closed.
#include <gtest/gtest.h>

#include "palaver/testing/chat_window_bed.h"
#include "palaver/wire_formats.h"
#include "platform/afx/commdlg.h"
#include "platform/ui/winpos.h"

namespace {

using palaver::TDlgMbChat;
using palaver::testing::ChatWindowBed;
using palaver::testing::TestChatWnd;

class ChatWindows : public ChatWindowBed {
protected:
    void SetUp() override {
        ChatWindowBed::SetUp();
        if (HasFatalFailure()) return;
        service_->TSet("theme", "blue");
        service_->TSet("lang", "chs");
        service_->makeWindow = [this] {
            auto* w = new TestChatWnd;
            made_.push_back(w);
            return w;
        };
    }
    void TearDown() override {
        // The service's windows hold the accessory modules, which the bed unloads.
        if (service_)
            for (int id : service_->OpenWindows()) service_->CloseChatWindow(id, nullptr);
        ChatWindowBed::TearDown();
    }
    CRect Placed(int friendId) {
        TDlgMbChat* w = service_->ChatWindowOf(friendId);
        CRect r;
        if (w) w->GetWindowRect(&r);
        return r;
    }
    std::vector<TestChatWnd*> made_;
};

TEST_F(ChatWindows, WindowsOpenCentredThenCascadeAndOffTheScreenGoToTheCorner) {
    const int other = friend_ + 1000, third = friend_ + 2000;
    service_->ShowChatWindow(friend_, 1, false);
    ASSERT_NE(service_->ChatWindowOf(friend_), nullptr);
    const CRect first = Placed(friend_);
    EXPECT_EQ(first.Width(), 542);
    EXPECT_EQ(first.Height(), 488);
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_NEAR(first.left + first.Width() / 2, screenW / 2, 2);
    EXPECT_NEAR(first.top + first.Height() / 2, screenH / 2, 60);

    service_->ShowChatWindow(other, 1, false);
    const CRect second = Placed(other);
    EXPECT_EQ(second.left, first.left + 20);
    EXPECT_EQ(second.top, first.top + 20);
    EXPECT_EQ(service_->OpenWindows(), (std::list<int>{other, friend_}));

    // The last opened window sits where the next one would leave the screen.
    service_->ChatWindowOf(other)->MoveWindow(::GetSystemMetrics(SM_CXFULLSCREEN) - 530, 40, 542, 488);
    service_->ShowChatWindow(third, 1, false);
    const CRect corner = Placed(third);
    EXPECT_EQ(corner.left, 20);
    EXPECT_EQ(corner.top, 20);
}

TEST_F(ChatWindows, OpeningAnOpenWindowOnlyShowsItAndTheSendFileFlagAsksForAFile) {
    service_->ShowChatWindow(friend_, 1, false);
    TDlgMbChat* w = service_->ChatWindowOf(friend_);
    ASSERT_NE(w, nullptr);
    w->ShowWindow(SW_HIDE);
    int asked = 0;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest&) {
        ++asked;
        return false;
    });
    service_->ShowChatWindow(friend_, 1, false);
    EXPECT_EQ(asked, 0);
    service_->ShowChatWindow(friend_, 1, true);
    platform::ui::testing::ScriptCommonDialog(nullptr);
    EXPECT_EQ(service_->ChatWindowOf(friend_), w);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_EQ(asked, 1);
}

TEST_F(ChatWindows, CloseRequestDestroysTheWindowAndQueuedArrivalsReplayOnReopening) {
    service_->ShowChatWindow(friend_, 1, false);
    TDlgMbChat* w = service_->ChatWindowOf(friend_);
    ASSERT_NE(w, nullptr);
    w->PostMessage(WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return service_->ChatWindowOf(friend_) == nullptr; }));
    EXPECT_TRUE(service_->OpenWindows().empty());

    const std::string doc = palaver::BuildBodyDocument("", "", "while closed " + std::string(200, '.'));
    std::vector<unsigned char> data;
    ASSERT_TRUE(palaver::CompressText(doc, &data));
    ASSERT_EQ(bobEngine_->SendBuffer(self_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                                     static_cast<int>(doc.size()), palaver::NewId(), "2013-5-7 9:3:2", -1, -1,
                                     TDLV_KIND_BODY),
              1);
    ASSERT_TRUE(PumpUntil([&] { return service_->arrivedFor.size() == 1; }));
    service_->ShowChatWindow(friend_, 1, false);
    TDlgMbChat* again = service_->ChatWindowOf(friend_);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ViewText(again).find("while closed") != std::string::npos; }));
}

}  // namespace

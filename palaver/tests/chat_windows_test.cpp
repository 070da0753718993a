// The service's own chat windows: where they open, showing an open one again, closing on the
// window's request, and what waited while a window was closed.
#include <gtest/gtest.h>

#include <functional>

#include "palaver/testing/chat_window_bed.h"
#include "palaver/wire_formats.h"
#include "platform/afx/commdlg.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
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

// Signed out, by the host's word or because the IM server went away, a message typed and sent
// as a user does stays in the input box, and the window says it did not go; nothing is shown
// as sent, recorded or delivered.
TEST_F(ChatWindows, AMessageSentWhileSignedOutStaysAndTheWindowSaysItDidNotGo) {
    namespace headless = platform::ui::headless;
    struct Road {
        const char* name;
        std::function<void()> signOut;
        bool byKey;  // Ctrl+Enter, else the send button
    };
    const Road roads[] = {
        {"offline command", [&] { service_->GoOffline(); }, false},
        {"IM server stopped",
         [&] {
             services_.server().Im().Stop();
             ASSERT_TRUE(PumpUntil([] { return TNW_IsLoggedIn() == 0; }));
         },
         true},
    };
    const std::string typed = "离线时的消息 offline";
    TMsgHistory history;
    std::vector<std::string> rowsBefore;
    history.QueryGuids(friend_, &rowsBefore);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        service_->ShowChatWindow(friend_, 0, false);
        TDlgMbChat* w = service_->ChatWindowOf(friend_);
        ASSERT_NE(w, nullptr);
        w->SendMessage(WM_COMMAND, PMC_SEND_KEY_CTRL_ENTER, 0);
        ASSERT_NO_FATAL_FAILURE(road.signOut());
        HWND input = w->InputEdit()->m_hWnd;
        CRect box;
        ::GetClientRect(input, &box);
        headless::Click(input, box.CenterPoint().x, box.CenterPoint().y);
        // Text goes to the focus as it is when the text arrives: the click first.
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == input; }));
        headless::Type(typed.c_str());
        ASSERT_TRUE(PumpUntil([&] { return InputText(w) == typed; }));
        if (road.byKey) {
            headless::KeyDown(VK_CONTROL);
            headless::KeyPress(VK_RETURN);
            headless::KeyUp(VK_CONTROL);
        } else {
            const CPoint send = w->Control(TDlgMbChat::kBtnSend).GetRect().CenterPoint();
            headless::Click(w->m_hWnd, send.x, send.y);
        }
        // The window's own words for a message that did not go, with the time of the press.
        const std::string notice = "发送的信息未能发出!";
        ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find(notice) != std::string::npos; }));
        const std::string view = ViewText(w);
        const size_t at = view.find("  您于时间(");
        ASSERT_NE(at, std::string::npos) << view;
        EXPECT_EQ(view.find(notice), view.find(')', at) + 1) << view;
        EXPECT_EQ(InputText(w), typed);
        EXPECT_EQ(view.find(typed), std::string::npos) << view;
        std::vector<std::string> rows;
        history.QueryGuids(friend_, &rows);
        EXPECT_EQ(rows, rowsBefore);
        EXPECT_TRUE(bobEvents_.Seen().empty());
        service_->CloseChatWindow(friend_, nullptr);
        service_->SetOnline(true);
    }
}

}  // namespace

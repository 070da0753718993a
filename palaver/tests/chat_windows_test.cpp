// The service's own chat windows: where they open, showing an open one again, closing on the
// window's request, and what waited while a window was closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "outside/services/leave_service.h"
#include "outside/services/test_controls.h"
#include "corekit/dates.h"
#include "outside/services/upload_server.h"
#include "palaver/testing/chat_window_bed.h"
#include "palaver/testing/handled_work.h"
#include "palaver/wire_formats.h"
#include "platform/afx/commdlg.h"
#include "platform/testing/dib.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/winpos.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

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
    // A click into the chat's input through the display; true once the input has the keyboard.
    bool ClickIntoInput(TDlgMbChat* w) {
        HWND input = w->InputEdit()->m_hWnd;
        CRect box;
        ::GetClientRect(input, &box);
        platform::ui::headless::Click(input, box.CenterPoint().x, box.CenterPoint().y);
        return PumpUntil([&] { return ::GetFocus() == input; });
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
        // Text goes to the focus as it is when the text arrives: the click first.
        ASSERT_TRUE(ClickIntoInput(w));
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

// Texts typed and sent one after another to a friend away, before the service has said whether
// it takes more leave messages: each is a leave message of its own, shown once, in the order
// typed; or, refused, each comes back into the input box on a line of its own, in that order,
// once, pictures where they stood, and nothing of them shows as sent or is stored. One the
// service does not keep after all (its caps, which texts sent on one count of 9 pass together,
// a server error, no answer, a refused upload) never shows as sent: the chat says it did not go,
// it comes back the same way, and the history keeps only what the service kept.
TEST_F(ChatWindows, TextsForAFriendAwayGoOrComeBackEachOnItsOwn) {
    namespace headless = platform::ui::headless;
    services::TestControls& controls = services_.server().Controls();
    services::UploadServer& uploads = services_.server().Upload();
    const services::UploadBehaviour uploading = uploads.Behaviour();
    bob_->Logout();
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    const std::string picture = config_.File("sent.png");
    ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 12, 12, RGB(0x20, 0x90, 0x40)));
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& r) {
        r.paths = {picture};
        return true;
    });
    struct Undo {
        services::TestControls& controls;
        services::UploadServer& uploads;
        services::UploadBehaviour uploading;
        ~Undo() {
            controls.HoldGate(false);
            uploads.SetBehaviour(uploading);
            platform::ui::testing::ScriptCommonDialog(nullptr);
        }
    } undo{controls, uploads, uploading};
    auto stored = [&] { return services::StoredLeaveMessages(services_.server(), self_, friend_).size(); };
    TMsgHistory history;
    auto rows = [&] {
        std::vector<std::string> ids;
        history.QueryGuids(friend_, &ids);
        return ids.size();
    };
    auto sends = [] {
        size_t n = 0;
        for (const auto& r : palaver::testing::AllHandledWork()) n += r.message == PMS_SEND_CHAT;
        return n;
    };
    auto times = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    char full[256];
    std::snprintf(full, sizeof full, "你给(%d)的留言已经达到了10条，不能再留言。", friend_);
    const char* notSent = "发送的信息未能发出!";
    services::ScriptedReply unanswered;
    unanswered.resetAfterBytes = 0;
    struct Answer {
        services::ScriptedReply reply;
        int times;  // 0: every request after
    };
    const Answer countOf0{services::ScriptedReply::Of(200, "<lmr><count>0</count></lmr>"), 4};
    struct Road {
        const char* name;
        size_t waiting;               // leave messages waiting for the friend before (roads only add)
        std::vector<Answer> answers;  // the service's scripted answers in turn, else its own
        bool uploadRefused;
        size_t kept;                  // of the four texts, the first this many are stored
        const char* said;             // the window's word for each text that comes back
    };
    const Road roads[] = {
        {"service error", 0, {{services::ScriptedReply::Of(500, ""), 0}}, false, 0, notSent},
        {"store fails", 0, {countOf0, {services::ScriptedReply::Of(500, ""), 0}}, false, 0, notSent},
        {"store unanswered", 0, {countOf0, {unanswered, 0}}, false, 0, notSent},
        {"upload refused", 0, {}, true, 0, notSent},
        {"taken", 0, {}, false, 4, nullptr},
        {"nine already wait", 9, {}, false, 1, notSent},
        {"ten already wait", 10, {}, false, 0, full},
    };
    // Four texts: one line, two lines (Enter breaks the line while Ctrl+Enter sends), one with a
    // picture file inside and one ending in a pasted picture (a screenshot); letters without
    // descenders, so that each drawn line is one band.
    const std::vector<std::string> texts = {"abc", "def\r\nmore", "hello world", "too "};
    // The drawn lines of each text.
    const std::vector<std::vector<std::string>> lines = {{"abc"}, {"def", "more"}, {"hello", "world"}, {"too"}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        for (size_t i = stored(); i < road.waiting; ++i) {
            ASSERT_TRUE(services::SeedLeaveMessage(services_.server(), self_, friend_, "2026-12-14 09:30:00",
                                                   "left.txt", "left before"));
        }
        ASSERT_EQ(stored(), road.waiting);
        for (const Answer& a : road.answers) controls.Script("/lmsg.php", a.reply, a.times);
        if (road.uploadRefused) {
            services::UploadBehaviour refused = uploading;
            refused.readyReply = "3;0;refused";
            uploads.SetBehaviour(refused);
        }
        const size_t storedBefore = stored(), rowsBefore = rows();
        service_->ShowChatWindow(friend_, 0, false);
        TDlgMbChat* w = service_->ChatWindowOf(friend_);
        ASSERT_NE(w, nullptr);
        w->SendMessage(WM_COMMAND, PMC_SEND_KEY_CTRL_ENTER, 0);
        ASSERT_TRUE(ClickIntoInput(w));
        auto type = [&](const char* text) {
            const std::string want = InputText(w) + text;
            headless::Type(text);
            ASSERT_TRUE(PumpUntil([&] { return InputText(w) == want; })) << InputText(w);
        };
        // The clock's readings around each send: the times a text can show as sent.
        std::set<std::string> sendTimes;
        auto now = [] {
            char date[64] = {};
            TGetDate(date, sizeof date);
            return std::string(date);
        };
        auto send = [&] {
            const size_t before = sends();
            sendTimes.insert(now());
            headless::KeyDown(VK_CONTROL);
            headless::KeyPress(VK_RETURN);
            headless::KeyUp(VK_CONTROL);
            ASSERT_TRUE(PumpUntil([&] { return sends() == before + 1; }));
            sendTimes.insert(now());
        };
        // The service answers none of them until all four are sent.
        controls.ResetGate();
        controls.HoldGate(true);
        ASSERT_NO_FATAL_FAILURE(type("abc"));
        ASSERT_NO_FATAL_FAILURE(send());
        ASSERT_NO_FATAL_FAILURE(type("def"));
        const size_t oneLine = InputText(w).size();
        headless::KeyPress(VK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return InputText(w).size() == oneLine + 2; })) << InputText(w);
        ASSERT_NO_FATAL_FAILURE(type("more"));
        ASSERT_NO_FATAL_FAILURE(send());
        ASSERT_NO_FATAL_FAILURE(type("hello"));
        const long typed = w->InputEdit()->GetTextLength();
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnPicture)));
        ASSERT_TRUE(PumpUntil([&] { return w->InputEdit()->GetTextLength() == typed + 1; }));
        ASSERT_NO_FATAL_FAILURE(type("world"));
        ASSERT_NO_FATAL_FAILURE(send());
        ASSERT_NO_FATAL_FAILURE(type("too"));
        ASSERT_TRUE(platform::testing::CopySolidPicture(10, 10, 0xFFC03010));
        const long pasting = w->InputEdit()->GetTextLength();
        headless::KeyDown(VK_CONTROL);
        headless::KeyPress('V');
        headless::KeyUp(VK_CONTROL);
        ASSERT_TRUE(PumpUntil([&] { return w->InputEdit()->GetTextLength() == pasting + 1; }));
        ASSERT_NO_FATAL_FAILURE(send());
        // Typed meanwhile and not sent: it stays, after whatever comes back.
        ASSERT_NO_FATAL_FAILURE(type("zoo"));
        // The four counts take the four first answers, before any notice that stores can ask:
        // notices go only once this thread handles the counts' replies.
        ASSERT_TRUE(PumpUntil([&] { return controls.Gate().inside == 4; }));
        // The answers come in a later second than any send: a word that it did not go names when
        // it was sent, not when the answer came.
        ASSERT_TRUE(platform::testing::WaitUntil([&] { return !sendTimes.count(now()); }, 3000));
        controls.HoldGate(false);
        ASSERT_TRUE(platform::testing::WaitUntil([&] { return controls.Gate().inside == 0; }));

        const size_t back = texts.size() - road.kept;
        ASSERT_TRUE(PumpUntil([&] { return stored() == storedBefore + road.kept && rows() == rowsBefore + road.kept; }))
            << stored() << " stored, " << rows() - rowsBefore << " recorded";
        if (road.said) {
            ASSERT_TRUE(PumpUntil([&] { return times(ViewText(w), road.said) == back; })) << ViewText(w);
        }
        std::string expected;
        for (size_t i = road.kept; i < texts.size(); ++i) expected += texts[i] + "\r\n";
        expected += "zoo";
        ASSERT_TRUE(PumpUntil([&] { return InputText(w) == expected; })) << InputText(w);
        // Nothing more comes: no text twice, no second word for one.
        ASSERT_TRUE(PumpUntil([&] { return service_->InFlightCount() == 0; }));
        platform::ui::PumpPending();
        EXPECT_EQ(stored(), storedBefore + road.kept);
        EXPECT_EQ(rows(), rowsBefore + road.kept);
        EXPECT_EQ(InputText(w), expected);
        const std::string view = ViewText(w);
        if (road.said) {
            EXPECT_EQ(times(view, road.said), back) << view;
        }
        // Only a text the service kept shows as sent: once, in the order typed, and the words for
        // those that came back after them. One that came back never stood there as sent.
        size_t last = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            for (const std::string& line : lines[i]) {
                if (i >= road.kept) {
                    EXPECT_EQ(view.find(line), std::string::npos) << line << " in " << view;
                    continue;
                }
                EXPECT_EQ(times(view, line), 1u) << line << " in " << view;
                EXPECT_GT(view.find(line), last) << line << " in " << view;
                last = view.find(line);
            }
        }
        if (road.said && road.kept > 0) {
            EXPECT_GT(view.find(road.said), last) << view;
        }
        if (road.said == notSent) {
            for (size_t at = view.find("您于时间("); at != std::string::npos; at = view.find("您于时间(", at + 1)) {
                const size_t open = at + std::strlen("您于时间(");
                const std::string date = view.substr(open, view.find(')', open) - open);
                EXPECT_TRUE(sendTimes.count(date)) << date << " is no time of a send, in " << view;
            }
        }
        if (back == 0) {
            controls.Clear("/lmsg.php");
            service_->CloseChatWindow(friend_, nullptr);
            continue;
        }
        // The caret stayed where the user was typing.
        const size_t length = InputText(w).size();
        headless::Type("m");
        ASSERT_TRUE(PumpUntil([&] { return InputText(w).size() == length + 1; })) << InputText(w);
        EXPECT_EQ(InputText(w), expected + "m");
        // The pictures where they stood: after "hello" and after "too", a line break one
        // position each.
        std::string positions;
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected.compare(i, 2, "\r\n") != 0) positions += expected[i];
        std::vector<LONG> pictures;
        if (positions.find("hello") != std::string::npos) pictures.push_back(static_cast<LONG>(positions.find("hello") + 5));
        pictures.push_back(static_cast<LONG>(positions.find("too") + 3));
        auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(w->InputEdit()->GetIRichEditOle());
        ASSERT_TRUE(ole);
        ASSERT_EQ(ole->GetObjectCount(), static_cast<LONG>(pictures.size()));
        for (size_t i = 0; i < pictures.size(); ++i) {
            REOBJECT reo{};
            reo.cbStruct = sizeof reo;
            ASSERT_EQ(ole->GetObject(static_cast<LONG>(i), &reo, REO_GETOBJ_NO_INTERFACES), S_OK);
            EXPECT_EQ(reo.cp, pictures[i]) << i;
        }
        // And so the box draws them: a line each, one band of ink each.
        platform::ui::PumpPending();
        CRect shown;
        w->InputEdit()->GetWindowRect(&shown);
        w->ScreenToClient(&shown);
        const std::vector<uint32_t> pixels = ShownPixels(w, shown);
        int bands = 0;
        bool inked = false;
        for (int y = 0; y < shown.Height(); ++y) {
            bool ink = false;
            for (int x = 4; x < shown.Width() - 20 && !ink; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * shown.Width() + x];
                ink = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 128;
            }
            bands += ink && !inked;
            inked = ink;
        }
        EXPECT_EQ(bands, static_cast<int>(times(expected, "\r\n") + 1));
        controls.Clear("/lmsg.php");
        uploads.SetBehaviour(uploading);
        service_->CloseChatWindow(friend_, nullptr);
    }
}

}  // namespace

// The user closes a chat while a text sent to a friend away still waits for the service's count:
// asked first. 取消 keeps the chat and the text on its way; 确定 closes it, and the history keeps
// the text marked as not sent instead of losing it without a word.
TEST_F(ChatWindows, ClosingAChatWithATextHeldForTheCountAsksFirst) {
    namespace headless = platform::ui::headless;
    services::TestControls& controls = services_.server().Controls();
    bob_->Logout();
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    struct Undo {
        services::TestControls& controls;
        ~Undo() { controls.HoldGate(false); }
    } undo{controls};
    TMsgHistory history;
    auto rows = [&] {
        std::vector<std::string> ids;
        history.QueryGuids(friend_, &ids);
        return ids.size();
    };
    const size_t rowsBefore = rows();
    service_->ShowChatWindow(friend_, 0, false);
    TDlgMbChat* w = service_->ChatWindowOf(friend_);
    ASSERT_NE(w, nullptr);
    const HWND chat = w->m_hWnd;
    w->SendMessage(WM_COMMAND, PMC_SEND_KEY_CTRL_ENTER, 0);
    ASSERT_TRUE(ClickIntoInput(w));
    headless::Type("held text");
    ASSERT_TRUE(PumpUntil([&] { return InputText(w) == "held text"; })) << InputText(w);
    controls.ResetGate();
    controls.HoldGate(true);  // the count is asked and not answered
    headless::KeyDown(VK_CONTROL);
    headless::KeyPress(VK_RETURN);
    headless::KeyUp(VK_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return controls.Gate().inside == 1 && InputText(w).empty(); }));

    {
        veneer::testing::PressInNextMessageBox cancel(veneer::testing::PressInNextMessageBox::kCancel);
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnClose)));
        ASSERT_TRUE(PumpUntil([&] { return cancel.Pressed(); })) << "the close asked nothing";
        EXPECT_NE(cancel.Text().find("1条留言正在等待发送"), std::string::npos) << cancel.Text();
        platform::ui::PumpPending();
    }
    ASSERT_TRUE(::IsWindow(chat) && ::IsWindowVisible(chat)) << "the chat closed although the close was cancelled";
    ASSERT_EQ(service_->ChatWindowOf(friend_), w);

    {
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnClose)));
        ASSERT_TRUE(PumpUntil([&] { return ok.Pressed(); }));
    }
    ASSERT_TRUE(PumpUntil([&] { return service_->ChatWindowOf(friend_) == nullptr; })) << "the chat did not close";
    EXPECT_EQ(rows(), rowsBefore + 1) << "the held text is not in the history";
}

// A long paste (2,000 lines, past the input box's old 32,767 characters) stays whole in the
// input, where it was cut to its first 1,024 lines without a word; 发送 then refuses it in
// words, as for any text too long. After a box the chat raised, the service's or the window's
// own, the keyboard is back in the input box, though a tool bar button had it before.
TEST_F(ChatWindows, ALongPasteStaysWholeAndAfterABoxTheKeyboardIsBackInTheInput) {
    namespace headless = platform::ui::headless;
    std::string text;
    for (int i = 1; i <= 2000; ++i) text += "第" + std::to_string(i) + "行 一段很长的粘贴文字 long paste\r\n";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();

    struct Road {
        const char* name;
        int status;
        const char* button;  // the tool bar button the keyboard is on before the box
        bool paste;          // paste and press 发送, else press the button by its key
        const char* box;
    };
    const Road roads[] = {
        {"long paste, 发送", 1, "[截屏]", true, "发送消息内容超长，请分条发送!"},
        {"文件 to a friend offline", 3, "[文件]", false, "对方不在线，不能发送文件。"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        service_->ShowChatWindow(friend_, road.status, false);
        TDlgMbChat* w = service_->ChatWindowOf(friend_);
        ASSERT_NE(w, nullptr);
        service_->showBoxes = true;
        made_.back()->showBoxes = true;
        const HWND input = w->InputEdit()->m_hWnd;
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == input; }));
        for (int i = 0; i < 12 && veneer::testing::FocusName(w->m_hWnd) != road.button; ++i)
            veneer::testing::PressKey(VK_TAB);
        ASSERT_EQ(veneer::testing::FocusName(w->m_hWnd), road.button);
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        if (road.paste) {
            ASSERT_TRUE(ClickIntoInput(w));
            headless::KeyDown(VK_CONTROL);
            headless::KeyPress('V');
            headless::KeyUp(VK_CONTROL);
            ASSERT_TRUE(PumpUntil([&] { return w->InputEdit()->GetTextLength() > 0; }));
            const std::string pasted = InputText(w);
            EXPECT_NE(pasted.find("第1行 "), std::string::npos);
            EXPECT_NE(pasted.find("第1025行 "), std::string::npos) << "cut after " << pasted.size() << " bytes";
            EXPECT_NE(pasted.find("第2000行 一段很长的粘贴文字 long paste"), std::string::npos);
            const CPoint send = w->Control(TDlgMbChat::kBtnSend).GetRect().CenterPoint();
            headless::Click(w->m_hWnd, send.x, send.y);
        } else {
            veneer::testing::PressKey(VK_RETURN);
        }
        ASSERT_TRUE(PumpUntil([&] { return ok.Pressed(); })) << "no box";
        EXPECT_EQ(ok.Text(), road.box);
        EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == input; })) << veneer::testing::FocusName(w->m_hWnd);
        if (road.paste) {
            EXPECT_NE(InputText(w).find("第2000行"), std::string::npos) << "the refused text stays";
        }
        service_->CloseChatWindow(friend_, nullptr);
        service_->showBoxes = false;
    }
}

// A text refused for a friend away came back into the input box, and the chat ends before the
// user sends it again: closed by its button or by the window system, or with the session. The
// history keeps it, marked as not sent, as it keeps a text still held, where it went without a
// trace; the line the user typed after it stays the user's own. A text sent again, or never
// refused, is in the history once, as sent.
TEST_F(ChatWindows, ATextThatCameBackIsKeptInTheHistoryMarkedNotSentWhenTheChatOrSessionEnds) {
    namespace headless = platform::ui::headless;
    services::TestControls& controls = services_.server().Controls();
    bob_->Logout();
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    enum class End { kCloseButton, kWindowSystem, kSession };
    // What the user does with the text that came back before the chat ends.
    enum class Edit {
        kLineAfter,    // types a line of their own after it
        kReplaced,     // selects it all and types a draft of their own over it
        kTypedBefore,  // types ahead of it, on its line
    };
    struct Road {
        const char* name;
        bool refused;    // the count says ten wait: the text comes back
        bool sentAgain;  // then sent again, and taken
        Edit edit;
        End end;
    };
    const Road roads[] = {
        {"taken, the chat closed", false, false, Edit::kLineAfter, End::kCloseButton},
        {"came back, sent again and taken, the chat closed", true, true, Edit::kLineAfter, End::kCloseButton},
        {"came back, the chat closed", true, false, Edit::kLineAfter, End::kCloseButton},
        {"came back, typed ahead of, the chat closed", true, false, Edit::kTypedBefore, End::kCloseButton},
        {"came back, replaced by a draft, the chat closed", true, false, Edit::kReplaced, End::kCloseButton},
        {"came back, closed by the window system", true, false, Edit::kLineAfter, End::kWindowSystem},
        {"came back, replaced by a draft, the session ended", true, false, Edit::kReplaced, End::kSession},
        {"came back, the session ended", true, false, Edit::kLineAfter, End::kSession},
    };
    TMsgHistory history;
    auto ids = [&] {
        std::vector<std::string> found;
        history.QueryGuids(friend_, &found);
        return found;
    };
    char full[256];
    std::snprintf(full, sizeof full, "你给(%d)的留言已经达到了10条，不能再留言。", friend_);
    const std::string typedAfter = "typed after", draft = "my own draft", ahead = "ahead ";
    int n = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::string text = "came back " + std::to_string(++n);
        const std::vector<std::string> before = ids();
        service_->ShowChatWindow(friend_, 0, false);
        TDlgMbChat* w = service_->ChatWindowOf(friend_);
        ASSERT_NE(w, nullptr);
        w->SendMessage(WM_COMMAND, PMC_SEND_KEY_CTRL_ENTER, 0);
        ASSERT_TRUE(ClickIntoInput(w));
        auto chord = [](UINT key) {
            headless::KeyDown(VK_CONTROL);
            headless::KeyPress(key);
            headless::KeyUp(VK_CONTROL);
        };
        if (road.refused)
            controls.Script("/lmsg.php", services::ScriptedReply::Of(200, "<lmr><count>10</count></lmr>"), 1);
        headless::Type(text.c_str());
        ASSERT_TRUE(PumpUntil([&] { return InputText(w) == text; })) << InputText(w);
        chord(VK_RETURN);
        bool kept = !road.refused || road.sentAgain;  // a row as sent
        if (road.refused) {
            ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find(full) != std::string::npos; })) << ViewText(w);
            ASSERT_TRUE(PumpUntil([&] { return InputText(w) == text; })) << InputText(w);
            if (road.sentAgain) {
                chord(VK_RETURN);
            } else if (road.edit == Edit::kLineAfter) {
                headless::KeyPress(VK_RETURN);
                headless::Type(typedAfter.c_str());
                ASSERT_TRUE(PumpUntil([&] { return InputText(w) == text + "\r\n" + typedAfter; })) << InputText(w);
                kept = true;
            } else if (road.edit == Edit::kTypedBefore) {
                chord(VK_HOME);
                headless::Type(ahead.c_str());
                ASSERT_TRUE(PumpUntil([&] { return InputText(w) == ahead + text; })) << InputText(w);
                kept = true;
            } else {
                chord('A');
                headless::Type(draft.c_str());
                ASSERT_TRUE(PumpUntil([&] { return InputText(w) == draft; })) << InputText(w);
            }
        }
        if (!road.refused || road.sentAgain) {
            ASSERT_TRUE(PumpUntil([&] { return ids().size() == before.size() + 1 && InputText(w).empty(); }))
                << "the text was not stored as sent";
        }
        ASSERT_TRUE(PumpUntil([&] { return service_->InFlightCount() == 0; }));
        switch (road.end) {
        case End::kCloseButton:
            ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnClose)));
            ASSERT_TRUE(PumpUntil([&] { return service_->ChatWindowOf(friend_) == nullptr; }));
            break;
        case End::kWindowSystem:
            platform::ui::input::CloseRequested(w->m_hWnd);
            ASSERT_TRUE(PumpUntil([&] { return service_->ChatWindowOf(friend_) == nullptr; }));
            break;
        case End::kSession:
            service_->StopService();
            // The next start of the service, as the next sign-in makes it.
            service_ = std::make_unique<palaver::testing::TestService>();
            ASSERT_TRUE(service_->CreateService());
            service_->TSet("theme", "blue");
            service_->TSet("lang", "chs");
            service_->makeWindow = [] { return new TestChatWnd; };
            break;
        }
        std::vector<std::string> added;
        for (const std::string& id : ids())
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        controls.Clear("/lmsg.php");
        // Exactly the text that came back, while it was still there; never the user's own typing.
        EXPECT_EQ(added.size(), kept ? 1u : 0u) << "rows added";
        if (added.size() != 1) continue;
        __HISTORY_WRAP row;
        ASSERT_EQ(history.QueryHistory(added.front().c_str(), &row, kHistoryWrapSize), 1);
        palaver::LeaveEnvelope envelope;
        ASSERT_TRUE(palaver::ParseLeaveEnvelope(row.body, &envelope)) << row.body;
        EXPECT_NE(envelope.bodyDoc.find(text), std::string::npos) << envelope.bodyDoc;
        for (const std::string& own : {typedAfter, draft, ahead})
            EXPECT_EQ(envelope.bodyDoc.find(own), std::string::npos) << envelope.bodyDoc;
        // "（此留言未能发出）" as the rich text carries code page 936 bytes.
        const bool markedNotSent = envelope.bodyDoc.find("\\'b4\\'cb\\'c1\\'f4\\'d1\\'d4") != std::string::npos;
        EXPECT_EQ(markedNotSent, road.refused && !road.sentAgain) << envelope.bodyDoc;
    }
}

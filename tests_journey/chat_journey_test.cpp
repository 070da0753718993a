// Journey 2: two users, each on a screen of their own, chat: one opens the chat from the buddy
// list, types and sends a text, a picture and a file with a Chinese name, both chosen by typing
// their paths into the open dialog; the other sees the text and the picture and saves the file
// through the save dialog. Then the services stop, and a text sent meanwhile is kept, with a
// word for the user in the chat. And a screenshot: the chat's button opens the watchdog's tool,
// a part of the screen is dragged out and copied, pasted into the chat and sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "outside/services/testing/services_fixture.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/desktop.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

namespace fs = std::filesystem;

class ChatJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(ForgetLeaveMessages(services.server()));
        ASSERT_FALSE(screenB.Name().empty()) << "no second virtual display";
        xb = std::make_unique<platform::testing::XInput>(screenB.Name());
        ASSERT_TRUE(xa.Connected());
        ASSERT_TRUE(xb->Connected());
        a = std::make_unique<JourneyClient>(services.server(), std::vector<int>{});
        b = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screenB.Name());
        ASSERT_TRUE(a->Running() && b->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(a->SignIn(xa, "zhangwei", "demo1234"));
        ASSERT_TRUE(b->SignIn(*xb, "lina", "demo1234"));
    }

    services::testing::ScopedServices services;
    SecondDisplay screenB;
    platform::testing::XInput xa;
    Desktop desktopA;
    std::unique_ptr<platform::testing::XInput> xb;
    std::unique_ptr<JourneyClient> a, b;
    platform::testing::ScopedTempFolder files;
};

constexpr uint32_t kMagenta = 0xFF00FF;  // a colour the skins never use

// How many pixels of a screen rectangle show `colour`.
long Showing(platform::testing::XInput& x, const ScreenRect& r, uint32_t colour) {
    const auto px = x.Pixels(r);
    return std::count(px.begin(), px.end(), colour);
}

long Area(const ScreenRect& r) { return static_cast<long>(r.right - r.left) * (r.bottom - r.top); }

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ChatJourney, TextPictureAndChineseFileReachTheOtherUserAndAnOfflineSendIsKept) {
    const std::string said = "你好，李娜 ok 😀";
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    // Its edges, as a user sizes and moves it first, with or without an X window manager: the
    // right edge and the bottom-right corner (pressed at the last column's lowest drawn pixel,
    // just above the pixels its rounding cuts away) size it, the caption moves it, and the
    // display shows it there.
    const auto shownAs = [&](const ScreenRect& want) {
        for (const TopWindow& w : a->Windows())
            if (w.hwnd == chatA->hwnd) {
                const ScreenRect& r = w.rect;
                const ScreenRect x = desktopA.RectOf(desktopA.WindowAt(want.left + 60, want.top + 40));
                return r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom &&
                       x.left == want.left && x.top == want.top && x.right == want.right && x.bottom == want.bottom;
            }
        return false;
    };
    const ScreenRect r0 = chatA->rect;
    ASSERT_TRUE(xa.Drag(r0.right - 1, r0.CentreY(), r0.right + 19, r0.CentreY()));
    const ScreenRect widened{r0.left, r0.top, r0.right + 20, r0.bottom};
    EXPECT_TRUE(Until([&] { return shownAs(widened); }, 10000)) << "the right edge did not size the chat";
    const ScreenRect r = widened;
    ASSERT_TRUE(xa.Drag(r.right - 1, r.bottom - 4, r.right + 39, r.bottom + 26));
    const ScreenRect sized{r.left, r.top, r.right + 40, r.bottom + 30};
    ASSERT_TRUE(Until([&] { return shownAs(sized); }, 10000)) << "the bottom-right corner did not size the chat";
    ASSERT_TRUE(xa.Drag(r.left + 60, r.top + 10, r.left + 90, r.top + 30));
    const ScreenRect moved{r.left + 30, r.top + 20, r.right + 70, r.bottom + 50};
    ASSERT_TRUE(Until([&] { return shownAs(moved); }, 10000)) << "the caption did not move the chat";
    TopWindow chatNow = *chatA;
    chatNow.rect = moved;
    auto partsA = PartsOf(*a, chatNow);
    ASSERT_TRUE(partsA) << "A's chat window lacks its input, view or buttons";

    // A text, typed and sent with the send button: it shows in both windows.
    ASSERT_TRUE(xa.Click(partsA->input.rect.CentreX(), partsA->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return a->FocusNow().hwnd == partsA->input.hwnd; })) << "the click gave the input no focus";
    ASSERT_TRUE(xa.Type(said));
    ASSERT_TRUE(Until([&] { return a->Text(partsA->input.hwnd) == said; })) << a->Text(partsA->input.hwnd);
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));
    EXPECT_TRUE(Until([&] { return a->Text(partsA->view.hwnd).find(said) != std::string::npos; }))
        << "A's view: " << a->Text(partsA->view.hwnd);
    EXPECT_TRUE(Until([&] { return a->Text(partsA->input.hwnd).empty(); })) << "the input is emptied by the send";
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    EXPECT_TRUE(Until([&] { return b->Text(partsB->view.hwnd).find(said) != std::string::npos; }))
        << "B's view: " << b->Text(partsB->view.hwnd);

    // A picture, chosen through the picture button's open dialog and sent: B's view holds it.
    const fs::path photo = fs::path(files.Path()) / "样品图.png";
    ASSERT_TRUE(platform::gfx::SaveOpaqueArgbPngNative(std::vector<uint32_t>(48 * 32, 0xFF000000 | kMagenta), 48, 32,
                                                       photo.string()));
    ASSERT_TRUE(xa.Click(partsA->picture.CentreX(), partsA->picture.CentreY()));
    ASSERT_TRUE(ChooseInDialog(*a, xa, "打开", photo.string())) << "A's picture dialog";
    EXPECT_TRUE(Until([&] { return Showing(xa, partsA->input.rect, kMagenta) >= 48 * 32; }))
        << "the picture shows in A's input";
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));
    EXPECT_TRUE(Until([&] { return Showing(*xb, partsB->view.rect, kMagenta) >= 48 * 32; }, 30000))
        << "the picture shows in B's view";

    // A file with a Chinese name in a Chinese folder, chosen by typing its path into the open
    // dialog; B saves it through the save dialog, under a Chinese name of its own.
    const fs::path offered = fs::path(files.Path()) / "报价单" / "报价单 2026.txt";
    fs::create_directories(offered.parent_path());
    const std::string body = "型号 A-100：每件 12.50 元\n";
    std::ofstream(offered, std::ios::binary) << body;
    ASSERT_TRUE(xa.Click(partsA->file.CentreX(), partsA->file.CentreY()));
    ASSERT_TRUE(ChooseInDialog(*a, xa, "打开", offered.string())) << "A's open dialog";
    std::optional<ScreenRect> saveAs;
    ASSERT_TRUE(Until([&] {
        const Tree tree = b->TreeOf(chatB->hwnd);
        if (const Ctrl* c = tree.CtrlWithText("另存为")) saveAs = c->rect;
        return saveAs.has_value();
    })) << "B is offered no file";
    ASSERT_TRUE(xb->Click(saveAs->CentreX(), saveAs->CentreY()));
    const fs::path saved = fs::path(files.Path()) / "收到的文件.txt";
    ASSERT_TRUE(ChooseInDialog(*b, *xb, "另存为", saved.string())) << "B's save dialog";
    EXPECT_TRUE(Until([&] { return Contents(saved.string()) == body; }, 60000)) << "the file B saved";

    // The services stop: a text sent now is kept in the input, and the view says it was not sent.
    // The client offers to sign in again; the user declines for now (取消).
    services.server().Stop();
    std::optional<ScreenRect> notNow;
    uintptr_t offer = 0;
    // Pressed where the box stands once it stays there: a window manager may still be placing it
    // when it is first seen.
    ASSERT_TRUE(Until([&] {
        std::optional<ScreenRect> seen;
        for (const TopWindow& w : a->Windows()) {
            const Tree t = a->TreeOf(w.hwnd);
            const Ctrl* cancel = t.CtrlWithText("取消");
            for (const Ctrl& c : t.ctrls)
                if (cancel && c.text.find("重新登录") != std::string::npos) seen = cancel->rect, offer = w.hwnd;
        }
        const bool still = seen && notNow && seen->left == notNow->left && seen->top == notNow->top &&
                           seen->right == notNow->right && seen->bottom == notNow->bottom;
        notNow = seen;
        return still;
    })) << "A is not offered the way back in";
    ASSERT_TRUE(xa.Click(notNow->CentreX(), notNow->CentreY()));
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : a->Windows())
            if (w.hwnd == offer) return false;
        return true;
    })) << "A's offer did not close";
    const std::string unsent = "服务停了吗 still there?";
    ASSERT_TRUE(xa.Click(partsA->input.rect.CentreX(), partsA->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return a->FocusNow().hwnd == partsA->input.hwnd; }));
    ASSERT_TRUE(xa.Type(unsent));
    ASSERT_TRUE(Until([&] { return a->Text(partsA->input.hwnd) == unsent; }))
        << "A's input holds '" << a->Text(partsA->input.hwnd) << "', the focus " << a->FocusNow().cls;
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));
    EXPECT_TRUE(Until([&] { return a->Text(partsA->view.hwnd).find("发送的信息未能发出") != std::string::npos; }, 60000))
        << "A's view: " << a->Text(partsA->view.hwnd);
    EXPECT_EQ(a->Text(partsA->input.hwnd), unsent) << "what was typed is kept";

}

// A screenshot, as a user takes one to show what the screen shows: the chat's 截屏 button opens
// the watchdog's tool over the screen, a part of it is dragged out and copied with a double click
// in it, pasted into the chat's input with Ctrl+V and sent; the other user sees that part.
TEST_F(ChatJourney, AScreenshotPastedIntoTheChatReachesTheOtherUser) {
    ASSERT_TRUE(a->StartWatchdog()) << "LMRMgr did not start";
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    // The watchdog keeps its own windows out of sight: none shows over the client's.
    EXPECT_TRUE(OnlyOpenedWindowsShow(*a, desktopA));
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA) << "A's chat window lacks its input, view or buttons";

    // Something of a colour no skin has, beside the chat on A's screen, as another program's
    // window: the part of the screen to be taken.
    const ScreenRect& w = chatA->rect;
    const ScreenRect patch = w.left >= 100 ? ScreenRect{w.left - 90, w.top, w.left - 10, w.top + 60}
                                           : ScreenRect{w.right + 10, w.top, w.right + 90, w.top + 60};
    ASSERT_TRUE(patch.left >= 0 && patch.right <= kScreenWidth && patch.top >= 0 && patch.bottom <= kScreenHeight)
        << "no room beside A's chat window";
    ASSERT_TRUE(xa.ShowColour(patch, kMagenta));
    ASSERT_TRUE(Until([&] { return Showing(xa, patch, kMagenta) == Area(patch); }));
    const auto patchOnTop = [&] {
        const ScreenRect top = xa.TopLevelAt(patch.CentreX(), patch.CentreY());
        return top.left == patch.left && top.top == patch.top && top.right == patch.right && top.bottom == patch.bottom;
    };

    // The button: the tool shows over the whole screen.
    ASSERT_TRUE(xa.Click(partsA->screenshot.CentreX(), partsA->screenshot.CentreY()));
    ASSERT_TRUE(Until([&] {
        const ScreenRect top = xa.TopLevelAt(patch.CentreX(), patch.CentreY());
        return top.left <= 0 && top.top <= 0 && top.right >= kScreenWidth && top.bottom >= kScreenHeight;
    })) << "the screenshot tool did not open over the screen";
    // A part of the magenta window dragged out; the selection shows with its blue corner grips.
    const ScreenRect taken{patch.left + 10, patch.top + 10, patch.right - 10, patch.bottom - 10};
    ASSERT_TRUE(xa.Drag(taken.left, taken.top, taken.right, taken.bottom));
    constexpr uint32_t kGrip = 0x0000FF;
    ASSERT_TRUE(Until([&] { return Showing(xa, {taken.left, taken.top, taken.left + 1, taken.top + 1}, kGrip) == 1; }))
        << "the tool shows no selection";
    // Copied by a double click inside it, which puts the tool away.
    ASSERT_TRUE(xa.DoubleClick(taken.CentreX(), taken.CentreY()));
    ASSERT_TRUE(Until(patchOnTop)) << "the tool did not close on the double click";

    // Pasted into the input: the picture shows there before anything is sent.
    ASSERT_TRUE(xa.Click(partsA->input.rect.CentreX(), partsA->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return a->FocusNow().hwnd == partsA->input.hwnd; })) << "the click gave the input no focus";
    ASSERT_TRUE(xa.Press("ctrl+v"));
    ASSERT_TRUE(Until([&] { return Showing(xa, partsA->input.rect, kMagenta) >= Area(taken); }))
        << "the screenshot does not show in A's input: " << Showing(xa, partsA->input.rect, kMagenta) << " of "
        << Area(taken) << " pixels";
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));

    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    EXPECT_TRUE(Until([&] { return Showing(*xb, partsB->view.rect, kMagenta) >= Area(taken); }, 30000))
        << "the screenshot shows in B's view: " << Showing(*xb, partsB->view.rect, kMagenta) << " of " << Area(taken)
        << " pixels; B's view: " << b->Text(partsB->view.hwnd);
}

// The file button's dialog as a user meets it with a name that is no file to send: first a
// name that names nothing, which the dialog itself refuses and stays open; then a FIFO's, which
// opening would hold the client until a writer came (every window frozen): the chat says it
// cannot be sent, and the client goes on, so that a text typed after it reaches the other user.
// A suite of its own, run as an entry of its own: two signed-in clients take most of a
// journey's time.
class ChatFileJourney : public ChatJourney {
protected:
    // A file goes only to a friend A sees online (else the chat says so in a box of its own):
    // A's list counts lina, the only other user signed in, in a group "name[online/all]".
    bool ListShowsLinaOnline() {
        const auto list = a->WaitWindow("企业通讯");
        return list && Until([&] {
            for (const Ctrl& k : a->TreeOf(list->hwnd).ctrls) {
                const size_t open = k.text.find('[');
                if (open != std::string::npos && k.text.find('/', open) != std::string::npos &&
                    std::atoi(k.text.c_str() + open + 1) > 0)
                    return true;
            }
            return false;
        });
    }
};

// The first top-level window of the client whose tree shows a window or control with `text`.
std::optional<TopWindow> WindowSaying(JourneyClient& c, const std::string& text) {
    std::optional<TopWindow> found;
    Until([&] {
        for (const TopWindow& w : c.Windows()) {
            const Tree t = c.TreeOf(w.hwnd);
            for (const Node& n : t.windows)
                if (n.text.find(text) != std::string::npos) found = w;
            for (const Ctrl& k : t.ctrls)
                if (k.text.find(text) != std::string::npos) found = w;
            if (found) return true;
        }
        return false;
    });
    return found;
}

TEST_F(ChatFileJourney, AMissingFileOrAFifoTypedIntoTheFileDialogIsRefusedAndTheChatGoesOn) {
    ASSERT_TRUE(ListShowsLinaOnline()) << "A's list never showed lina online";
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA) << "A's chat window lacks its input, view or buttons";
    const fs::path missing = fs::path(files.Path()) / "没有的文件.txt", pipe = fs::path(files.Path()) / "管道";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    ASSERT_TRUE(xa.Click(partsA->file.CentreX(), partsA->file.CentreY()));
    const auto dialog = a->WaitWindow("打开");
    ASSERT_TRUE(dialog) << "the file button opened no dialog";
    const auto nameField = [&] {
        const auto edits = a->TreeOf(dialog->hwnd).Edits();
        return edits.empty() ? Node{} : edits.front();
    };
    Node name;
    ASSERT_TRUE(Until([&] { return (name = nameField()).hwnd != 0; }));
    // A name that names nothing: the dialog says so and stays.
    ASSERT_TRUE(a->TypeInto(xa, name.rect, missing.string()));
    ASSERT_EQ(a->TypedText(missing.string()), missing.string());
    ASSERT_TRUE(xa.Press("Return"));
    // The dialog's own box (找不到文件), which draws its text and button itself and has the
    // keyboard: Return answers it.
    std::optional<TopWindow> notFound;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : a->Windows()) {
            const Tree t = a->TreeOf(w.hwnd);
            if (!t.windows.empty() && t.windows.front().cls == "PlatformChoiceDialog") notFound = w;
        }
        return notFound.has_value();
    })) << "the dialog took a file that does not exist";
    ASSERT_TRUE(xa.Press("Return"));
    ASSERT_TRUE(Gone(*a, notFound->hwnd));
    bool dialogStays = false;
    for (const TopWindow& w : a->Windows()) dialogStays |= w.hwnd == dialog->hwnd;
    ASSERT_TRUE(dialogStays) << "the dialog closed on a file that does not exist";

    // The FIFO: the dialog takes it (it exists); the chat says it cannot be sent.
    ASSERT_TRUE(a->TypeInto(xa, nameField().rect, pipe.string()));
    ASSERT_EQ(a->TypedText(pipe.string()), pipe.string());
    ASSERT_TRUE(xa.Press("Return"));
    ASSERT_TRUE(Gone(*a, dialog->hwnd)) << "the dialog did not take the FIFO's name";
    const auto refused = WindowSaying(*a, "只能发送普通文件");
    ASSERT_TRUE(refused) << "A is not told that the FIFO cannot be sent";
    const Tree box = a->TreeOf(refused->hwnd);
    const Ctrl* close = box.CtrlWithText("确定");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(xa.Click(close->rect.CentreX(), close->rect.CentreY()));
    ASSERT_TRUE(Gone(*a, refused->hwnd));

    // The client goes on: a text typed now shows in both chats.
    const std::string said = "文件没发 ok";
    ASSERT_TRUE(xa.Click(partsA->input.rect.CentreX(), partsA->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return a->FocusNow().hwnd == partsA->input.hwnd; })) << "the click gave the input no focus";
    ASSERT_TRUE(xa.Type(said));
    ASSERT_TRUE(Until([&] { return a->Text(partsA->input.hwnd) == said; })) << a->Text(partsA->input.hwnd);
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));
    EXPECT_TRUE(Until([&] { return a->Text(partsA->view.hwnd).find(said) != std::string::npos; }))
        << "A's view: " << a->Text(partsA->view.hwnd);
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    EXPECT_TRUE(Until([&] { return b->Text(partsB->view.hwnd).find(said) != std::string::npos; }))
        << "B's view: " << b->Text(partsB->view.hwnd);
}

// The box saying a file is too large, shown once the file dialog has handed the file over (from
// inside the flow that opened the dialog), closes every way a box closes, through the server's own
// input as a keyboard and mouse give it: Enter, Esc, its 确定 and its close button; the chat has
// the keyboard again after each.
TEST_F(ChatFileJourney, TheBoxSayingAFileIsTooLargeClosesEveryWay) {
    ASSERT_TRUE(ListShowsLinaOnline()) << "A's list never showed lina online";
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    // Larger than a file may be (64 MB), without taking the room: a sparse file.
    const fs::path big = fs::path(files.Path()) / "大文件.bin";
    { std::ofstream(big, std::ios::binary).put('x'); }
    fs::resize_file(big, 400ull * 1024 * 1024);
    ASSERT_TRUE(xa.ThroughServer()) << "the X server has no XTest";
    auto keysInChat = [&] {
        const Focus f = a->FocusNow();
        for (const Node& n : a->TreeOf(chatA->hwnd).windows)
            if (n.hwnd == f.hwnd) return true;
        return false;
    };

    struct Way {
        const char* what;
        std::function<bool(const TopWindow& box)> close;
    };
    const Way ways[] = {
        {"Enter", [&](const TopWindow&) { return xa.Press("Return"); }},
        {"Esc", [&](const TopWindow&) { return xa.Press("Escape"); }},
        {"确定",
         [&](const TopWindow& box) {
             const Tree t = a->TreeOf(box.hwnd);
             const Ctrl* ok = t.CtrlWithText("确定");
             return ok && xa.Click(ok->rect.CentreX(), ok->rect.CentreY());
         }},
        // The close button: the box's top-right corner (296, 0)-(340, 21).
        {"its close button", [&](const TopWindow& box) { return xa.Click(box.rect.left + 318, box.rect.top + 10); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(xa.Click(partsA->file.CentreX(), partsA->file.CentreY()));
        const auto dialog = a->WaitWindow("打开");
        ASSERT_TRUE(dialog) << "the file button opened no dialog";
        Node name;
        ASSERT_TRUE(Until([&] {
            const auto edits = a->TreeOf(dialog->hwnd).Edits();
            if (!edits.empty()) name = edits.front();
            return !edits.empty();
        }));
        ASSERT_TRUE(a->TypeInto(xa, name.rect, big.string()));
        ASSERT_EQ(a->TypedText(big.string()), big.string());
        ASSERT_TRUE(xa.Press("Return"));
        ASSERT_TRUE(Gone(*a, dialog->hwnd)) << "the dialog did not take the file";
        const auto box = WindowSaying(*a, "发送文件过大");
        ASSERT_TRUE(box) << "A is not told that the file is too large";
        ASSERT_TRUE(way.close(*box));
        ASSERT_TRUE(Gone(*a, box->hwnd)) << way.what << " did not close the box";
        EXPECT_TRUE(Until(keysInChat)) << "the chat has not the keyboard after the box";
    }
}

}  // namespace
}  // namespace journey

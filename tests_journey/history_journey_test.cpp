// The chat history as two users meet it. Texts that reach a user whose history cannot be written
// (a full disk) still show, the chat says so once, and once the history writes again 聊天记录
// lists every one of them. And texts left for a friend who is away reach that friend, when they
// come back, in the order they were left: in the chat and in 聊天记录.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/leave_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

constexpr int kZhangwei = 10001, kLina = 10002;

class HistoryJourney : public ::testing::Test {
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
        ASSERT_TRUE(a->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(a->SignIn(xa, "zhangwei", "demo1234"));
        if (BAtStart()) {
            ASSERT_TRUE(StartB());
        }
    }
    virtual bool BAtStart() { return true; }
    bool StartB() {
        b = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screenB.Name());
        return b->Running() && b->SignIn(*xb, "lina", "demo1234");
    }

    // Typed into the chat's input and sent with its button; true once the input is empty again.
    static bool Say(JourneyClient& c, platform::testing::XInput& x, const ChatParts& parts, const std::string& text) {
        if (!x.Click(parts.input.rect.CentreX(), parts.input.rect.CentreY())) return false;
        if (!Until([&] { return c.FocusNow().hwnd == parts.input.hwnd; })) return false;
        if (!x.Type(text) || !Until([&] { return c.Text(parts.input.hwnd) == text; })) return false;
        if (!x.Click(parts.send.CentreX(), parts.send.CentreY())) return false;
        return Until([&] { return c.Text(parts.input.hwnd).empty(); });
    }

    // 聊天记录 of the chat pressed; the history viewer's text once it holds `last`. The viewer
    // is closed again with its ×, the rightmost control of its top edge.
    static std::string History(JourneyClient& c, platform::testing::XInput& x, const TopWindow& chat,
                               const std::string& last) {
        std::optional<ScreenRect> button;
        Until([&] {
            const Tree tree = c.TreeOf(chat.hwnd);
            if (const Ctrl* k = tree.CtrlWithText("聊天记录")) button = Visible(*k, chat.rect);
            return button.has_value();
        });
        if (!button || !x.Click(button->CentreX(), button->CentreY())) return "<no 聊天记录 button>";
        std::string text;
        std::optional<TopWindow> viewer;
        Until([&] {
            for (const TopWindow& w : c.Windows()) {
                if (w.title.find("的聊天记录") == std::string::npos) continue;
                viewer = w;
                for (const Node& n : c.TreeOf(w.hwnd).windows)
                    if (n.cls == "RichEdit20A") text = c.Text(n.hwnd);
            }
            return text.find(last) != std::string::npos;
        });
        if (!viewer) return "<no history viewer>";
        std::optional<ScreenRect> close;
        for (const Ctrl& k : c.TreeOf(viewer->hwnd).ctrls)
            if (k.window == viewer->hwnd && k.rect.top == viewer->rect.top && (!close || k.rect.right > close->right))
                close = k.rect;
        if (!close || !x.Click(close->CentreX(), close->CentreY()) || !Until([&] {
                for (const TopWindow& w : c.Windows())
                    if (w.hwnd == viewer->hwnd) return false;
                return true;
            }))
            return "<the history viewer did not close> " + text;
        return text;
    }

    // Where each text stands in `shown`, in the order given; npos for one that is missing.
    static std::vector<size_t> Places(const std::string& shown, const std::vector<std::string>& texts) {
        std::vector<size_t> at;
        for (const std::string& t : texts) at.push_back(shown.find(t));
        return at;
    }
    static bool InOrder(const std::vector<size_t>& at) {
        for (size_t i = 0; i < at.size(); ++i)
            if (at[i] == std::string::npos || (i > 0 && at[i] < at[i - 1])) return false;
        return true;
    }

    services::testing::ScopedServices services;
    SecondDisplay screenB;
    platform::testing::XInput xa;
    std::unique_ptr<platform::testing::XInput> xb;
    std::unique_ptr<JourneyClient> a, b;
};

TEST_F(HistoryJourney, TextsThatCannotBeStoredAreToldOnceAndAllReachTheHistoryOnceItWrites) {
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    auto viewB = [&] { return b->Text(partsB->view.hwnd); };

    const std::string before = "存下的话 stored";
    ASSERT_TRUE(Say(*a, xa, *partsA, before));
    ASSERT_TRUE(Until([&] { return viewB().find(before) != std::string::npos; })) << viewB();

    // B's disk is full: the texts still show, and the chat says once that they are not stored.
    ASSERT_TRUE(b->RefuseHistoryWrites(true));
    const std::vector<std::string> meanwhile = {"满盘一 one", "满盘二 two", "满盘三 three"};
    for (const std::string& text : meanwhile) {
        ASSERT_TRUE(Say(*a, xa, *partsA, text));
        ASSERT_TRUE(Until([&] { return viewB().find(text) != std::string::npos; })) << viewB();
    }
    const std::string reply = "我的回复 reply";  // and one B sends
    ASSERT_TRUE(Say(*b, *xb, *partsB, reply));
    const std::string notice = "聊天记录保存失败：磁盘空间已满。消息已暂存，腾出空间后将自动补存";
    auto told = [&] {
        const std::string view = viewB();
        size_t n = 0;
        for (size_t at = view.find(notice); at != std::string::npos; at = view.find(notice, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(Until([&] { return viewB().find(reply) != std::string::npos && told() > 0; })) << viewB();
    EXPECT_EQ(told(), 1u) << viewB();

    // What was stored before still shows in 聊天记录.
    const std::string meanwhileHistory = History(*b, *xb, *chatB, before);
    EXPECT_NE(meanwhileHistory.find(before), std::string::npos) << meanwhileHistory;

    // Room again: 聊天记录, asked again, lists every text, in the order they came.
    ASSERT_TRUE(b->RefuseHistoryWrites(false));
    const std::string history = History(*b, *xb, *chatB, reply);
    EXPECT_TRUE(InOrder(Places(history, {before, meanwhile[0], meanwhile[1], meanwhile[2], reply}))) << history;
    EXPECT_EQ(told(), 1u) << viewB();
}

// lina's history.db is damaged before she signs in. The texts zhangwei sends her show, her chat
// says that the damaged file was kept and under which name, and the texts are stored in a new
// one that 聊天记录 lists under the same word; the damaged file is byte for byte what it was.
// Then her store may not be written: the chat says that, not that the disk is full.
class DamagedHistoryJourney : public HistoryJourney {
protected:
    bool BAtStart() override { return false; }
};

TEST_F(DamagedHistoryJourney, ADamagedStoreIsKeptAsideAndAStoreThatMayNotBeWrittenIsToldAsSuch) {
    std::string damaged = "SQLite format 3";
    damaged.push_back('\0');
    for (int i = 0; i < 32768; ++i) damaged.push_back(static_cast<char>((i * 131) ^ (i >> 7)));
    // Her client's folder is made as it starts; her store is damaged before she signs in.
    b = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screenB.Name());
    ASSERT_TRUE(b->Running());
    const std::string userFolder = b->Folder() + "/users/" + std::to_string(kLina);
    std::filesystem::create_directories(userFolder);
    std::filesystem::permissions(userFolder, std::filesystem::perms::owner_all);
    const std::string store = userFolder + "/history.db";
    {
        std::ofstream out(store, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    ASSERT_TRUE(b->SignIn(*xb, "lina", "demo1234"));

    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    auto viewB = [&] { return b->Text(partsB->view.hwnd); };

    const std::string first = "损坏之后 after";
    ASSERT_TRUE(Say(*a, xa, *partsA, first));
    const std::string word = "聊天记录文件已损坏，已原样保留为 ";
    ASSERT_TRUE(Until([&] { return viewB().find(first) != std::string::npos && viewB().find(word) != std::string::npos; }))
        << viewB();
    const std::string view = viewB();
    const size_t at = view.find(word) + word.size();
    const std::string aside = view.substr(at, view.find("，", at) - at);
    EXPECT_NE(aside.find("/users/10002/history.damaged-"), std::string::npos) << view;
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged)
        << "the damaged file is kept as it was, under the name told";
    EXPECT_EQ(view.find("磁盘空间"), std::string::npos) << view;

    const std::string history = History(*b, *xb, *chatB, first);
    EXPECT_NE(history.find("聊天记录文件已损坏，已原样保留为 " + aside), std::string::npos) << history;
    EXPECT_NE(history.find(first), std::string::npos) << history;

    ASSERT_TRUE(b->RefuseHistoryWrites(true, true));
    const std::string second = "只读时 read-only";
    ASSERT_TRUE(Say(*a, xa, *partsA, second));
    ASSERT_TRUE(Until([&] {
        return viewB().find(second) != std::string::npos &&
               viewB().find("聊天记录保存失败：聊天记录文件不能写入") != std::string::npos;
    })) << viewB();
    EXPECT_NE(viewB().find(store + "）。消息已暂存，能够写入后将自动补存"), std::string::npos) << viewB();
    EXPECT_EQ(viewB().find("磁盘空间"), std::string::npos) << viewB();
    ASSERT_TRUE(b->RefuseHistoryWrites(false));
}

// B's disk is full when texts come in; B closes the program. Asked how many texts are not stored
// and that quitting loses them, B stays; once the disk has room, the close stores them and ends.
TEST_F(HistoryJourney, ClosingWithTextsNotStoredAsksAndStoresThemOnceTheStoreTakesThem) {
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    auto viewB = [&] { return b->Text(partsB->view.hwnd); };

    ASSERT_TRUE(b->RefuseHistoryWrites(true));
    const std::vector<std::string> kept = {"kept-one 未存一", "kept-two 未存二"};
    for (const std::string& text : kept) {
        ASSERT_TRUE(Say(*a, xa, *partsA, text));
        ASSERT_TRUE(Until([&] { return viewB().find(text) != std::string::npos; })) << viewB();
    }

    // B closes the main window with its ×, the rightmost control of its top edge.
    const auto mainB = b->WaitWindow("Lumora");
    ASSERT_TRUE(mainB);
    std::optional<ScreenRect> close;
    for (const Ctrl& k : b->TreeOf(mainB->hwnd).ctrls)
        if (k.window == mainB->hwnd && k.rect.top == mainB->rect.top && (!close || k.rect.right > close->right))
            close = k.rect;
    ASSERT_TRUE(close) << "B's main window shows no close button";
    auto boxButton = [&](const std::string& question, const std::string& caption) {
        std::optional<ScreenRect> at;
        for (const TopWindow& w : b->Windows()) {
            const Tree tree = b->TreeOf(w.hwnd);
            bool asks = false;
            for (const Ctrl& c : tree.ctrls) asks = asks || c.text.find(question) != std::string::npos;
            const Ctrl* button = tree.CtrlWithText(caption);
            if (asks && button) at = button->rect;
        }
        return at;
    };
    const std::string question = "还有2条聊天记录未能保存到本机";
    ASSERT_TRUE(xb->Click(close->CentreX(), close->CentreY()));
    std::optional<ScreenRect> cancel;
    ASSERT_TRUE(Until([&] { return (cancel = boxButton(question, "取消")).has_value() || !b->Running(); }));
    ASSERT_TRUE(cancel) << "B's program ended without saying that two texts are not stored";
    ASSERT_TRUE(xb->Click(cancel->CentreX(), cancel->CentreY()));
    ASSERT_TRUE(Until([&] { return !boxButton(question, "取消"); }));
    ASSERT_TRUE(b->Running()) << "the program ended although the close was cancelled";
    EXPECT_NE(viewB().find(kept.back()), std::string::npos);

    // Room again: the close stores them without asking, and the program ends.
    ASSERT_TRUE(b->RefuseHistoryWrites(false));
    ASSERT_TRUE(xb->Click(close->CentreX(), close->CentreY()));
    ASSERT_TRUE(Until([&] {
        b->Windows();
        return !b->Running();
    })) << "the program did not end once the texts could be stored";
    for (const std::string& text : {std::string("kept-one"), std::string("kept-two")})
        EXPECT_EQ(StoredTexts(b->Folder(), text), 1) << text << " is not in B's history";
}

// lina's users/ is a small file system of its own (2 MB), filled once her first text is stored:
// the three texts that come then are not stored while the disk is full. Her quit asks about them
// only when the session's end cannot store them either; here it can, so the program ends without
// a word and her history holds them, once and in order. (The question where even the end cannot
// store them: ClosingWithTextsNotStoredAsksAndStoresThemOnceTheStoreTakesThem.)
class FullDiskHistoryJourney : public HistoryJourney {
protected:
    bool BAtStart() override { return false; }
    void TearDown() override {
        b.reset();
        if (!disk.empty()) ::umount2(disk.c_str(), MNT_DETACH);
    }
    // lina's client started with her account's folder on a small file system; false to skip.
    bool StartOnSmallDisk() {
        b = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screenB.Name());
        disk = b->Folder() + "/users";
        std::filesystem::create_directories(disk);
        return ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m,mode=0700") == 0;
    }
    // Fills the small disk: every write that needs a block more fails.
    void Fill() const {
        const int fill = ::open((disk + "/fill").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fill, 0);
        const std::string block(4096, 'f');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
    }
    // The texts of lina's history whose body holds one of `parts`, in the order stored.
    std::vector<std::string> Stored(const std::vector<std::string>& parts) const {
        std::vector<std::string> found;
        sqlite3* db = nullptr;
        // Read through the log while there is one; with none, the file alone, making nothing
        // beside it.
        const std::string file = disk + "/" + std::to_string(kLina) + "/history.db";
        const bool log = std::filesystem::exists(file + "-wal");
        const std::string uri = "file:" + file + (log ? "?mode=ro" : "?immutable=1");
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT body FROM messages ORDER BY seq", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string body(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)),
                                           static_cast<size_t>(sqlite3_column_bytes(st, 0)));
                    for (const std::string& part : parts)
                        if (body.find(part) != std::string::npos) found.push_back(part);
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return found;
    }
    std::string disk;
};

TEST_F(FullDiskHistoryJourney, TheQuitAsksOnlyAboutTextsItsEndCannotStore) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (!StartOnSmallDisk()) GTEST_SKIP() << "no small file system could be mounted: " << std::strerror(errno);
    ASSERT_TRUE(b->Running() && b->SignIn(*xb, "lina", "demo1234"));
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    auto viewB = [&] { return b->Text(partsB->view.hwnd); };

    ASSERT_TRUE(Say(*a, xa, *partsA, "stored-first"));
    ASSERT_TRUE(Until([&] { return Stored({"stored-first"}).size() == 1; })) << "the first text was not stored";
    ASSERT_NO_FATAL_FAILURE(Fill());
    const std::vector<std::string> kept = {"full-one", "full-two", "full-three"};
    for (const std::string& text : kept) {
        ASSERT_TRUE(Say(*a, xa, *partsA, text));
        ASSERT_TRUE(Until([&] { return viewB().find(text) != std::string::npos; })) << viewB();
    }
    ASSERT_TRUE(Until([&] { return viewB().find("磁盘空间已满") != std::string::npos; })) << viewB();

    const auto mainB = b->WaitWindow("Lumora");
    ASSERT_TRUE(mainB);
    std::optional<ScreenRect> close;
    for (const Ctrl& k : b->TreeOf(mainB->hwnd).ctrls)
        if (k.window == mainB->hwnd && k.rect.top == mainB->rect.top && (!close || k.rect.right > close->right))
            close = k.rect;
    ASSERT_TRUE(close) << "B's main window shows no close button";
    ASSERT_TRUE(xb->Click(close->CentreX(), close->CentreY()));
    std::string asked;
    std::optional<ScreenRect> ok;
    ASSERT_TRUE(Until([&] {
        b->Windows();
        if (!b->Running()) return true;
        for (const TopWindow& w : b->Windows()) {
            const Tree tree = b->TreeOf(w.hwnd);
            for (const Ctrl& c : tree.ctrls)
                if (c.text.find("聊天记录未能保存到本机") != std::string::npos) asked = c.text;
            if (const Ctrl* button = tree.CtrlWithText("确定"); button && !asked.empty()) ok = button->rect;
        }
        return ok.has_value();
    })) << "the program neither ended nor asked";
    if (ok) {
        ASSERT_TRUE(xb->Click(ok->CentreX(), ok->CentreY()));
        ASSERT_TRUE(Until([&] {
            b->Windows();
            return !b->Running();
        }));
    }
    EXPECT_EQ(asked, "") << "asked although the end stores them";
    EXPECT_EQ(Stored({"stored-first", "full-one", "full-two", "full-three"}),
              (std::vector<std::string>{"stored-first", "full-one", "full-two", "full-three"}));
}

class LeaveJourney : public HistoryJourney {
protected:
    bool BAtStart() override { return false; }
};

TEST_F(LeaveJourney, TextsLeftForAFriendAwayArriveInTheOrderTheyWereLeft) {
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    std::vector<std::string> left;
    for (int i = 0; i < 10; ++i) {
        left.push_back("留言 " + std::to_string(i) + " 号");
        ASSERT_TRUE(Say(*a, xa, *partsA, left.back()));
        // Stored before the next is typed, so the service holds them in the order they were left.
        ASSERT_TRUE(Until([&] {
            return services::StoredLeaveMessages(services.server(), kZhangwei, kLina).size() == left.size();
        })) << "leave message " << i << " was not stored";
    }
    // The oldest one's text is slow to come, so the others' downloads end before it.
    const auto waiting = services::WaitingLeaveTexts(services.server(), kLina);
    ASSERT_EQ(waiting.size(), left.size());
    services::ScriptedReply slow = services::ScriptedReply::Of(200, waiting.front().text);
    slow.delayBeforeHeadersMs = 3000;
    services.server().Controls().Script(waiting.front().path, slow, 1);

    ASSERT_TRUE(StartB());
    // B is told that texts wait, as of any text held for a chat not open, and opens the chat.
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : b->Windows())
            if (w.title == "Lumora" && b->TreeOf(w.hwnd).CtrlWithText("待处理消息：1人")) return true;
        return false;
    }, 60000)) << "B is not told of the texts";
    const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    auto viewB = [&] { return b->Text(partsB->view.hwnd); };
    ASSERT_TRUE(Until([&] {
        const std::string view = viewB();
        for (const std::string& t : left)
            if (view.find(t) == std::string::npos) return false;
        return true;
    }, 60000)) << viewB();
    EXPECT_TRUE(InOrder(Places(viewB(), left))) << viewB();
    const std::string history = History(*b, *xb, *chatB, left.back());
    EXPECT_TRUE(InOrder(Places(history, left))) << history;
}

// zhangwei's texts reach lina while her chat with him is closed: her main window says they wait.
// Her client ends before she opens the chat (ended by another program, or closed with the main
// window's ×); she starts it again in the same folder and signs in: the texts wait as before,
// and the chat shows every one of them when she opens it. Shown once, they wait no more.
class UnshownTextsJourney : public HistoryJourney {};

TEST_F(UnshownTextsJourney, TextsThatArrivedButWereNotShownWaitAgainAfterTheClientEnds) {
    const auto chatA = OpenChat(*a, xa, "李娜(10002)");
    ASSERT_TRUE(chatA) << "A's chat with B did not open";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    const auto pending = [&] {
        for (const TopWindow& w : b->Windows())
            if (w.title == "Lumora" && b->TreeOf(w.hwnd).CtrlWithText("待处理消息：1人")) return true;
        return false;
    };
    // B's main window closed with its ×, the rightmost control of its top edge.
    const auto quit = [&] {
        const auto mainB = b->WaitWindow("Lumora");
        if (!mainB) return false;
        std::optional<ScreenRect> close;
        for (const Ctrl& k : b->TreeOf(mainB->hwnd).ctrls)
            if (k.window == mainB->hwnd && k.rect.top == mainB->rect.top && (!close || k.rect.right > close->right))
                close = k.rect;
        return close && xb->Click(close->CentreX(), close->CentreY()) && Until([&] {
                   b->Windows();
                   return !b->Running();
               });
    };
    struct Case {
        const char* how;
        std::function<bool()> end;
    };
    const std::vector<Case> cases = {{"ended by another program", [&] { return b->End(); }}, {"closed with ×", quit}};
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.how);
        std::vector<std::string> texts, tokens;
        for (int i = 0; i < 3; ++i) {
            tokens.push_back("unseen-" + std::to_string(n) + "-" + std::to_string(i));
            texts.push_back(tokens.back() + " 未看");
            ASSERT_TRUE(Say(*a, xa, *partsA, texts.back()));
        }
        // All three reached B's client (its history holds them) and B is told that texts wait.
        ASSERT_TRUE(Until([&] {
            for (const std::string& t : tokens)
                if (StoredTexts(b->Folder(), t) != 1) return false;
            return pending();
        }, 60000)) << "B is not told of the texts";
        ASSERT_TRUE(c.end()) << "B's client did not end";
        ASSERT_TRUE(b->StartAgain()) << "LMR did not start again";
        ASSERT_TRUE(b->SignIn(*xb, "lina", "demo1234"));
        EXPECT_TRUE(Until(pending, 60000)) << "the texts stored but never shown do not wait after the new start";
        const auto chatB = OpenChat(*b, *xb, "张伟(10001)");
        ASSERT_TRUE(chatB) << "B's chat with A did not open";
        const auto partsB = PartsOf(*b, *chatB);
        ASSERT_TRUE(partsB);
        EXPECT_TRUE(Until([&] { return InOrder(Places(b->Text(partsB->view.hwnd), texts)); }, 60000))
            << b->Text(partsB->view.hwnd);

        // Shown: the next start has nothing of them waiting, and the chat opens without them.
        ASSERT_TRUE(b->End());
        ASSERT_TRUE(b->StartAgain());
        ASSERT_TRUE(b->SignIn(*xb, "lina", "demo1234"));
        const auto chatAgain = OpenChat(*b, *xb, "张伟(10001)");
        ASSERT_TRUE(chatAgain);
        const auto partsAgain = PartsOf(*b, *chatAgain);
        ASSERT_TRUE(partsAgain);
        ASSERT_TRUE(Until([&] { return b->Painted(chatAgain->hwnd); }));
        EXPECT_EQ(b->Text(partsAgain->view.hwnd).find(texts.front()), std::string::npos) << "shown again";
        EXPECT_FALSE(pending());
        // The next case's texts come to a chat that is closed again.
        ASSERT_TRUE(b->End());
        ASSERT_TRUE(b->StartAgain());
        ASSERT_TRUE(b->SignIn(*xb, "lina", "demo1234"));
    }
}

}  // namespace
}  // namespace journey

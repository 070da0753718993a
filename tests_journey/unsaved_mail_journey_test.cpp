// A mail half written when the session ends: zhangwei writes a mail to his customers and closes
// the main window, or loses the connection and signs in again. He is asked, as closing the
// composer asks, whether to keep the draft: 取消 keeps the session and the mail open; 确定 saves
// the draft and then ends the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corekit/wait_bound.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/codepage.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

constexpr int kRecipientsBox = 6019, kTitleBox = 6020, kEditor = 6068, kGroupTree = 6051, kFolderTree = 6008;
constexpr const char* kSaveDraft = "/lmr_email_ctx.php";

class UnsavedMailJourney : public OneClientJourney {
protected:
    void SetUp() override { StartClient(); }

    // The button `caption` of a shown box that asks `question`, now.
    std::optional<ScreenRect> BoxButtonNow(const std::string& question, const std::string& caption) {
        for (const TopWindow& w : client->Windows()) {
            const Tree tree = client->TreeOf(w.hwnd);
            const Ctrl* button = tree.CtrlWithText(caption);
            bool asks = false;
            for (const Ctrl& c : tree.ctrls) asks = asks || c.text.find(question) != std::string::npos;
            if (asks && button) return button->rect;
        }
        return std::nullopt;
    }
    // Every text the client's windows show now, for a failure's message.
    std::string Shown() {
        std::string all;
        for (const TopWindow& w : client->Windows())
            for (const Ctrl& c : client->TreeOf(w.hwnd).ctrls)
                if (!c.text.empty()) all += "[" + c.text + "] ";
        return all;
    }
    // The same, once the box shows.
    std::optional<ScreenRect> BoxButton(const std::string& question, const std::string& caption, int timeoutMs = 20000) {
        std::optional<ScreenRect> at;
        Until([&] { return (at = BoxButtonNow(question, caption)).has_value(); }, timeoutMs);
        return at;
    }
    // The connection lost: the offer to sign in again taken, and the draft question it asks
    // answered with `button`.
    // A lost connection is noticed, and the end asks, only after the client's own waits: under
    // a loaded machine these boxes take longer than a click's window does.
    void TakeTheOfferAndAnswerTheDraft(const char* button) {
        const auto offer = BoxButton("重新登录", "确定", 60000);
        ASSERT_TRUE(offer) << "the lost connection offered no way back in";
        ASSERT_TRUE(x.Click(offer->CentreX(), offer->CentreY()));
        const auto answer = BoxButton("是否保存草稿?", button, 60000);
        ASSERT_TRUE(answer) << "signing in again did not ask for the draft: " << Shown();
        ASSERT_TRUE(x.Click(answer->CentreX(), answer->CentreY()));
    }

    // The composer opened from the mail manager, its recipients chosen and a title and a body
    // typed; the main window's close button and the composer's title box.
    void OpenTypedComposer() {
        ASSERT_NO_FATAL_FAILURE(OpenManager());
        ASSERT_NO_FATAL_FAILURE(TypedComposer(true, "新品报价"));
    }

    void OpenManager() { OpenMailManager(); }

    // The composer from the manager's first button (新建), the recipients chosen from the
    // picker's group Customers when `withGroup`, then `subject` and a body typed.
    // `open`: the composer opened first, else the one shown is typed into.
    void TypedComposer(bool withGroup, const std::string& subject, bool withBody = true, bool open = true) {
        if (open) {
            ASSERT_NO_FATAL_FAILURE(OpenComposerFromManager());
        }

        if (withGroup) {
            // Recipients: the picker's first custom group, double-clicked.
            std::optional<ScreenRect> pick;
            ASSERT_TRUE(Until([&] {
                const Tree tree = client->TreeOf(composer->hwnd);
                if (const Ctrl* c = tree.CtrlWithText("+收件人")) pick = c->rect;
                return pick.has_value();
            }));
            const auto picker = ClickForWindow(pick->CentreX(), pick->CentreY());
            ASSERT_TRUE(picker) << "the recipients' picker did not open";
            std::optional<ScreenRect> customers;
            ASSERT_TRUE(Until([&] {
                for (const Node& n : client->TreeOf(picker->hwnd).windows) {
                    if (n.id != kGroupTree) continue;
                    std::istringstream lines(n.text);
                    for (std::string line; std::getline(lines, line);) {
                        std::istringstream fields(line);
                        std::string name;
                        ScreenRect r;
                        if (std::getline(fields, name, '\t') && name == "Customers" &&
                            fields >> r.left >> r.top >> r.right >> r.bottom)
                            customers = r;
                    }
                }
                return customers.has_value();
            })) << "the picker lists no group Customers";
            ASSERT_TRUE(x.DoubleClick(customers->CentreX(), customers->CentreY()));
            const auto recipients = Child(composer->hwnd, kRecipientsBox);
            ASSERT_TRUE(recipients);
            ASSERT_TRUE(Until([&] { return client->Text(recipients->hwnd) == "Customers"; })) << "no recipients were chosen";
        }

        // The title and the body typed.
        title = Child(composer->hwnd, kTitleBox);
        const auto editor = Child(composer->hwnd, kEditor);
        ASSERT_TRUE(title && editor);
        ASSERT_TRUE(client->TypeInto(x, title->rect, subject));
        ASSERT_EQ(client->TypedText(subject), subject);
        if (!withBody) return;
        ASSERT_TRUE(x.Click(editor->rect.CentreX(), editor->rect.CentreY()));
        ASSERT_TRUE(Until([&] { return client->FocusNow().cls == "Internet Explorer_Server"; })) << "the body took no focus";
        ASSERT_TRUE(x.Type("本月新品八折"));
    }

    std::optional<Node> title;
};

TEST_F(UnsavedMailJourney, ClosingTheProgramAsksForTheDraftAndKeepsItsAnswer) {
    OpenTypedComposer();
    ASSERT_FALSE(HasFatalFailure());

    // Closed, and asked: 取消 keeps the program and the mail.
    ASSERT_TRUE(x.Click(close->CentreX(), close->CentreY()));
    const auto cancel = BoxButton("是否保存草稿?", "取消");
    ASSERT_TRUE(cancel) << "closing the program did not ask for the draft";
    ASSERT_TRUE(x.Click(cancel->CentreX(), cancel->CentreY()));
    ASSERT_TRUE(Until([&] { return !BoxButtonNow("是否保存草稿?", "取消") || !client->Running(); }));
    ASSERT_TRUE(client->Running()) << "the program ended although the close was cancelled";
    EXPECT_EQ(client->Text(title->hwnd), "新品报价");
    EXPECT_EQ(services.server().Controls().Hits(kSaveDraft), 0);

    // Asked again, 确定: the draft is saved and then the program ends.
    ASSERT_TRUE(x.Click(close->CentreX(), close->CentreY()));
    const auto ok = BoxButton("是否保存草稿?", "确定");
    ASSERT_TRUE(ok) << "closing the program again did not ask for the draft";
    ASSERT_TRUE(x.Click(ok->CentreX(), ok->CentreY()));
    EXPECT_TRUE(Until([&] {
        client->Windows();
        return !client->Running();
    })) << "the program did not end once the draft was saved";
    EXPECT_EQ(services.server().Controls().Hits(kSaveDraft), 1) << "the draft was not saved";
}

// The composer's own skinned buttons: its × (the top row's rightmost) or 退出 (the bottom row's).
class ComposerCloseJourney : public UnsavedMailJourney {
protected:
    std::optional<ScreenRect> ComposerButton(bool top) {
        std::optional<ScreenRect> found;
        Until([&] {
            for (const Ctrl& c : client->TreeOf(composer->hwnd).ctrls) {
                if (c.rect.right - c.rect.left > 100 || c.rect.bottom - c.rect.top > 40) continue;
                if (!found || (top ? std::make_pair(-c.rect.top, c.rect.right) > std::make_pair(-found->top, found->right)
                                   : std::make_pair(c.rect.bottom, c.rect.right) > std::make_pair(found->bottom, found->right)))
                    found = c.rect;
            }
            return found.has_value();
        });
        return found;
    }
    int KeptMails() {
        int n = 0;
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(Unsent(), none)) n += entry.path().extension() == ".mail";
        return n;
    }
    std::filesystem::path Unsent() {
        return std::filesystem::path(client->Folder()) / "users" / "10001" / "unsent_mail";
    }
    bool ComposerShown() {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd == composer->hwnd) return true;
        return false;
    }
};

// Every way the composer closes with a typed mail in it, through the display's input: it goes
// only once the mail is stored on the server, or kept on disk for the account's next sign-in (no
// recipient group, the draft service refusing or away), or once the user declined the draft or
// agreed in words that the mail will be lost; else it stays with the mail. The table's rows run
// in order (a row may go on with the composer the row before left open): the account then signs
// in on a second client, which ends this session (and he signs in here again), and last the
// connection drops and he signs in again.
TEST_F(ComposerCloseJourney, EveryCloseKeepsTheTypedMailOrLosesItOnlyWhenTheUserSaysSo) {
    namespace fs = std::filesystem;
    enum class Way { kExit, kCross, kEsc, kEscInBody, kWindowManager, kSignedInElsewhere, kSignInAgain };
    const char* kNoGroupKept = "邮件没有选择收件人，现在不能保存为草稿；已保存在本机";
    const char* kNoGroupLost = "邮件没有选择收件人，现在不能保存为草稿；也未能保存到本机，退出后这封邮件将丢失";
    const struct Row {
        const char* name;
        Way way;
        bool group;
        bool body;
        bool sameComposer;  // the composer the row before left open
        bool diskFull;
        bool serviceRefuses;  // the draft service answers every save "0", as a full store does
        // A question's words, the button pressed ("Return": Enter, where the box puts the keyboard).
        std::vector<std::pair<const char*, const char*>> answers;
        bool goes;
        int kept;  // kept mails on disk afterwards
        int saves;  // save requests that reached the draft service (-1: not counted)
    } rows[] = {
        {"退出, no group", Way::kExit, false, true, false, false, false,
         {{"是否保存草稿?", "确定"}, {kNoGroupKept, "确定"}}, true, 1, 0},
        {"×, no group, the disk full, the loss refused", Way::kCross, false, true, false, true, false,
         {{"是否保存草稿?", "确定"}, {kNoGroupLost, "取消"}}, false, 0, 0},
        // The loss question opens with the keyboard on 取消: Enter keeps the mail.
        {"× again, Enter on the loss question", Way::kCross, false, true, true, true, false,
         {{"是否保存草稿?", "确定"}, {kNoGroupLost, "Return"}}, false, 0, 0},
        {"× again, the loss agreed", Way::kCross, false, true, true, true, false,
         {{"是否保存草稿?", "确定"}, {kNoGroupLost, "确定"}}, true, 0, 0},
        {"Esc in the title, a group", Way::kEsc, true, true, false, false, false,
         {{"是否保存草稿?", "确定"}, {"邮件保存成功!", "确定"}}, true, 0, 1},
        {"Esc in the body, a group", Way::kEscInBody, true, true, false, false, false,
         {{"是否保存草稿?", "确定"}, {"邮件保存成功!", "确定"}}, true, 0, 1},
        {"the window manager's close, a group, the draft declined", Way::kWindowManager, true, true, false, false, false,
         {{"是否保存草稿?", "取消"}}, true, 0, 0},
        {"the window manager's close, a group, the draft service refusing", Way::kWindowManager, true, true, false, false, true,
         {{"是否保存草稿?", "确定"}, {"草稿未能保存到服务器，已保存在本机", "确定"}}, true, 1, 1},
        // The session is the other client's now: the draft service takes no save of this one.
        {"signed in elsewhere, a group", Way::kSignedInElsewhere, true, true, false, false, false,
         {{"是否保存草稿?", "确定"}, {"草稿未能保存到服务器，已保存在本机", "确定"}}, true, 1, -1},
        // A mail the server would refuse (no body) is kept as the end keeps any: the sign-in again
        // goes on to the sign-in window.
        {"signing in again after the connection dropped, a group, no body", Way::kSignInAgain, true, false, false, false, false,
         {{"邮件内容为空，现在不能保存为草稿；已保存在本机", "确定"}}, true, 1, -1},
    };
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    std::unique_ptr<JourneyClient> elsewhere;
    int n = 0;
    std::string subject;  // the title typed into the composer the row closes
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string numbered = "第" + std::to_string(++n) + "封";
        if (!row.sameComposer) {
            subject = numbered;
            std::error_code none;
            fs::remove_all(Unsent(), none);
            ASSERT_NO_FATAL_FAILURE(TypedComposer(row.group, subject, row.body));
        }
        if (row.diskFull) {
            // A file where the account's folder of unsent mails would be: the disk refuses the mail.
            std::error_code none;
            fs::remove_all(Unsent(), none);
            fs::create_directories(Unsent().parent_path());
            std::ofstream(Unsent()) << "in the way";
        }
        if (row.serviceRefuses)
            services.server().Controls().Script(kSaveDraft, services::ScriptedReply::Of(200, "0"));
        const int saves = services.server().Controls().Hits(kSaveDraft);
        switch (row.way) {
            case Way::kExit:
            case Way::kCross: {
                const auto button = ComposerButton(row.way == Way::kCross);
                ASSERT_TRUE(button) << "the composer shows no button to close it";
                ASSERT_TRUE(x.Click(button->CentreX(), button->CentreY()));
                break;
            }
            case Way::kEsc:
                ASSERT_TRUE(x.Click(title->rect.left + 5, title->rect.CentreY()));
                ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == title->hwnd; }));
                ASSERT_TRUE(x.Press("Escape"));
                break;
            case Way::kEscInBody: {
                const auto editor = Child(composer->hwnd, kEditor);
                ASSERT_TRUE(editor);
                ASSERT_TRUE(x.Click(editor->rect.CentreX(), editor->rect.CentreY()));
                ASSERT_TRUE(Until([&] { return client->FocusNow().cls == "Internet Explorer_Server"; }));
                ASSERT_TRUE(x.Press("Escape"));
                break;
            }
            case Way::kWindowManager:
                ASSERT_TRUE(x.CloseWindowAt(composer->rect.CentreX(), composer->rect.CentreY()));
                break;
            case Way::kSignedInElsewhere: {
                elsewhere = std::make_unique<JourneyClient>(services.server(), std::vector<int>{});
                ASSERT_TRUE(elsewhere->Running() && elsewhere->SignIn(x, "zhangwei", "demo1234"))
                    << "the second client did not sign in";
                const auto offer = BoxButton("别处登录", "确定");
                ASSERT_TRUE(offer) << "signed in elsewhere offered no way back in: " << Shown();
                ASSERT_TRUE(x.Click(offer->CentreX(), offer->CentreY()));
                break;
            }
            case Way::kSignInAgain:
                services.server().Stop();
                ASSERT_NO_FATAL_FAILURE(TakeTheOfferAndAnswerTheDraft("确定"));
                break;
        }
        for (const auto& answer : row.answers) {
            const std::string question = answer.first, button = answer.second;
            const bool enter = button == "Return";
            // A save the services leave unanswered is given up after the composer's bound.
            const auto at = BoxButton(question, enter ? "确定" : button, 2 * corekit::kServiceBoundMs);
            ASSERT_TRUE(at) << "not asked or told \"" << question << "\": " << Shown();
            if (enter) {
                ASSERT_TRUE(x.KeysToWindowAt(at->CentreX(), at->CentreY()));
                ASSERT_TRUE(x.Press("Return"));
            } else {
                ASSERT_TRUE(x.Click(at->CentreX(), at->CentreY()));
            }
            ASSERT_TRUE(Until([&] { return !BoxButtonNow(question, enter ? "确定" : button); }));
        }
        if (row.goes) {
            EXPECT_TRUE(Gone(*client, composer->hwnd)) << "the composer stayed";
        } else {
            ASSERT_TRUE(ComposerShown()) << "the composer went with the mail";
            EXPECT_EQ(client->Text(title->hwnd), subject) << "the typed mail is gone";
        }
        if (row.diskFull) {
            std::error_code none;
            fs::remove(Unsent(), none);
        }
        EXPECT_EQ(KeptMails(), row.kept) << "kept on disk";
        if (row.way == Way::kSignInAgain || row.way == Way::kSignedInElsewhere) {
            EXPECT_TRUE(client->SignInWindow(x)) << "the session did not end once the mail was stored or kept";
        }
        if (row.saves >= 0) {
            EXPECT_EQ(services.server().Controls().Hits(kSaveDraft) - saves, row.saves) << "saves asked of the server";
        }
        if (row.serviceRefuses) services.server().Controls().Clear(kSaveDraft);
        if (row.way == Way::kSignedInElsewhere) {
            // Back in here, for the rows after, with the other client gone (its own box about
            // this sign-in would cover the windows here).
            elsewhere.reset();
            ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
            // The mail kept then is stored at this sign-in, and he is told.
            const auto stored = BoxButton("上次退出时未能保存到服务器的邮件“" + subject + "”已存入草稿件箱。", "确定");
            ASSERT_TRUE(stored) << "the kept mail was not stored at the next sign-in: " << Shown();
            ASSERT_TRUE(x.Click(stored->CentreX(), stored->CentreY()));
            EXPECT_TRUE(Until([&] { return KeptMails() == 0; })) << "the stored mail is still kept on disk";
            ASSERT_NO_FATAL_FAILURE(OpenManager());
        }
    }
}

// A keyboard user chooses the recipients: Shift+Tab from the recipients' box reaches +收件人,
// Return opens the picker; there Tab reaches the groups' tree, Down the first group and Return
// chooses it. The composer shows the group and has the keyboard again: Tab, Tab and typing fill
// the title.
TEST_F(UnsavedMailJourney, RecipientsAreChosenWithTheKeyboardAlone) {
    ASSERT_NO_FATAL_FAILURE(OpenMailManager());
    ASSERT_NO_FATAL_FAILURE(OpenComposerFromManager());
    const auto recipients = Child(composer->hwnd, kRecipientsBox);
    const auto title = Child(composer->hwnd, kTitleBox);
    ASSERT_TRUE(recipients && title);
    // The composer opens with the keyboard in the recipients' box.
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == recipients->hwnd; })) << "the focus is elsewhere";

    std::set<uintptr_t> before;
    for (const TopWindow& w : client->Windows()) before.insert(w.hwnd);
    ASSERT_TRUE(x.KeysToWindowAt(composer->rect.CentreX(), composer->rect.CentreY()));
    ASSERT_TRUE(x.Press("shift+Tab"));
    ASSERT_TRUE(x.Press("Return"));
    std::optional<TopWindow> picker;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (!before.count(w.hwnd) && !w.title.empty()) picker = w;
        return picker.has_value();
    })) << "Return on +收件人 opened no picker";
    const auto groups = Child(picker->hwnd, kGroupTree);
    ASSERT_TRUE(groups);

    // The keyboard goes to the picker that opened: Tab round to the groups' tree.
    ASSERT_TRUE(x.KeysToWindowAt(picker->rect.CentreX(), picker->rect.CentreY()));
    for (int i = 0; i < 6 && client->FocusNow().hwnd != groups->hwnd; ++i) {
        const uintptr_t was = client->FocusNow().hwnd;
        ASSERT_TRUE(x.Press("Tab"));
        Until([&] { return client->FocusNow().hwnd != was; });
    }
    ASSERT_EQ(client->FocusNow().hwnd, groups->hwnd) << "Tab never reached the groups' tree";
    // Down from no selection comes to the first group, and on to Customers.
    int downs = 0;
    {
        std::istringstream lines(client->Text(groups->hwnd));
        for (std::string line; std::getline(lines, line) && line.substr(0, line.find('\t')) != "Customers";) ++downs;
    }
    for (int i = 0; i <= downs; ++i) ASSERT_TRUE(x.Press("Down"));
    ASSERT_TRUE(x.Press("Return"));
    ASSERT_TRUE(Until([&] { return client->Text(recipients->hwnd) == "Customers"; })) << "no recipients were chosen";
    EXPECT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd == picker->hwnd) return false;
        return true;
    })) << "the picker stayed";

    // Back in the composer: its keys reach the title, typed where the X server puts them.
    ASSERT_TRUE(Until([&] {
        const uintptr_t f = client->FocusNow().hwnd;
        for (const Node& n : client->TreeOf(composer->hwnd).windows)
            if (n.hwnd == f) return true;
        return false;
    })) << "the composer did not get the keyboard back";
    ASSERT_TRUE(x.KeysToWindowAt(composer->rect.CentreX(), composer->rect.CentreY()));
    ASSERT_TRUE(x.Press("Tab"));
    ASSERT_TRUE(x.Press("Tab"));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == title->hwnd; })) << "Tab did not reach the title";
    ASSERT_TRUE(x.TypeToFocus("键盘"));
    EXPECT_TRUE(Until([&] { return client->Text(title->hwnd) == "键盘"; })) << "the typing went elsewhere";
}

// The connection drops with the mail half written (the services, the draft service with them,
// stopped): the offer to sign in again, taken, asks for the draft as closing the program does;
// 取消 keeps the session, the composer and the typed mail open, instead of closing them unasked.
TEST_F(UnsavedMailJourney, SigningInAgainAfterTheConnectionDropsAsksForTheDraft) {
    OpenTypedComposer();
    ASSERT_FALSE(HasFatalFailure());
    services.server().Stop();
    ASSERT_NO_FATAL_FAILURE(TakeTheOfferAndAnswerTheDraft("取消"));
    ASSERT_TRUE(Until([&] { return !BoxButtonNow("是否保存草稿?", "取消"); }));
    ASSERT_TRUE(client->Running());
    bool composerShown = false;
    for (const TopWindow& w : client->Windows()) composerShown = composerShown || w.hwnd == composer->hwnd;
    EXPECT_TRUE(composerShown) << "the composer went with the session";
    EXPECT_EQ(client->Text(title->hwnd), "新品报价") << "the typed mail is gone";
}

// The connection drops with the mail half written and the services, the draft service with
// them, stay away: the draft asked for on signing in again cannot be stored, so the mail is kept
// in zhangwei's own folder of the client (his alone to read) and the client goes on to the
// sign-in. liuyang signing in to the same client meanwhile is given nothing of it. zhangwei's
// next sign-in stores it in his drafts once, says so, and keeps no copy on disk.
TEST_F(UnsavedMailJourney, AMailTheDraftServiceCannotTakeIsKeptForTheAccountsNextSignIn) {
    namespace fs = std::filesystem;
    OpenTypedComposer();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path kept = fs::path(client->Folder()) / "users" / "10001" / "unsent_mail";
    const auto keptFiles = [&](const fs::path& folder) {
        std::vector<fs::path> files;
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(folder, none))
            if (entry.path().extension() == ".mail") files.push_back(entry.path());
        return files;
    };

    // The services go (their ports kept for their return); signing in again asks for the draft.
    services::ServerOptions ports;
    ports.httpPort = services.server().HttpPort();
    ports.uploadPort = services.server().UploadPort();
    ports.imPort = services.server().ImPort();
    ports.relayPort = services.server().RelayPort();
    services.server().Stop();
    ASSERT_NO_FATAL_FAILURE(TakeTheOfferAndAnswerTheDraft("确定"));
    const auto told = BoxButton("已保存在本机，下次登录后将存入草稿件箱", "确定");
    ASSERT_TRUE(told) << "the draft that could not be stored was neither kept nor told as kept: " << Shown();
    ASSERT_EQ(keptFiles(kept).size(), 1u) << "no kept mail on disk";
    struct stat st {};
    ASSERT_EQ(::stat(keptFiles(kept)[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the kept mail is readable by others";
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the kept mail's folder is open to others";
    ASSERT_TRUE(x.Click(told->CentreX(), told->CentreY()));
    ASSERT_TRUE(client->SignInWindow(x)) << "the session did not end once the mail was kept";

    // The services come back. liuyang signs in to the same client and leaves: none of
    // zhangwei's mail is stored under his account.
    auto back = std::make_unique<services::testing::ScopedServices>(ports);
    ASSERT_TRUE(back->Started()) << "the services did not come back on their ports";
    ASSERT_TRUE(client->SignIn(x, "liuyang", "demo1234"));
    const auto liuyang = client->WaitWindow("Lumora");
    ASSERT_TRUE(liuyang);
    std::optional<ScreenRect> close;
    ASSERT_TRUE(Until([&] {
        for (const Ctrl& c : client->TreeOf(liuyang->hwnd).ctrls)
            if (c.rect.right == liuyang->rect.right && c.rect.top == liuyang->rect.top) close = c.rect;
        return close.has_value();
    }));
    ASSERT_TRUE(x.Click(close->CentreX(), close->CentreY()));
    ASSERT_TRUE(Until([&] {
        client->Windows();
        return !client->Running();
    })) << "liuyang's client did not end";
    EXPECT_EQ(back->server().Controls().Hits(kSaveDraft), 0) << "another account's sign-in stored zhangwei's mail";
    EXPECT_EQ(keptFiles(kept).size(), 1u) << "zhangwei's kept mail went with liuyang's session";
    EXPECT_TRUE(keptFiles(fs::path(client->Folder()) / "users" / "10004" / "unsent_mail").empty());

    // zhangwei starts the client again and signs in: told that the mail is in his drafts, which
    // the mail manager shows one more, and stored once.
    int drafts = -1;
    {
        std::lock_guard<std::mutex> lock(back->server().StateMutex());
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(back->server().State(), "SELECT COUNT(*) FROM mail_msgs WHERE uid = 10001 AND taskid = 0", -1,
                           &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) drafts = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    ASSERT_GE(drafts, 0);
    const std::string oneMore = "草稿件箱 （" + std::to_string(drafts + 1) + "）";
    ASSERT_TRUE(client->StartAgain()) << "LMR did not start again";
    ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    const auto stored = BoxButton("上次退出时未能保存到服务器的邮件“新品报价”已存入草稿件箱。", "确定");
    ASSERT_TRUE(stored) << "the kept mail was not offered back at the next sign-in: " << Shown();
    ASSERT_TRUE(x.Click(stored->CentreX(), stored->CentreY()));
    EXPECT_EQ(back->server().Controls().Hits(kSaveDraft), 1);
    EXPECT_TRUE(keptFiles(kept).empty()) << "the stored mail is still kept on disk";
    ASSERT_NO_FATAL_FAILURE(OpenMailManager());
    const auto folders = Child(manager->hwnd, kFolderTree);
    ASSERT_TRUE(folders);
    EXPECT_TRUE(Until([&] { return client->Text(folders->hwnd).find(oneMore) != std::string::npos; }))
        << "the drafts do not hold the kept mail: " << client->Text(folders->hwnd);
}

// The connection drops with the mail half written and no room on the disk for it (a file stands
// where zhangwei's folder of unsent mails would be, as a full disk refuses the mail). The way
// back in, taken, asks for the draft, which neither the services nor the disk can take: he is
// told so and chooses. The first time he keeps the program (取消), makes room, and closes the
// main window: the mail is kept on disk and the program ends. Started again, the services back,
// his sign-in stores that mail; the same drop once more, and this time he makes room while the
// question shows and presses 确定: the mail is kept and the sign-in window shows, where he signs
// in again once the services are back, and the mail is stored.
TEST_F(UnsavedMailJourney, ADeadSessionWithAFullDiskEndsByItsOwnCloseAndBySigningInAgain) {
    namespace fs = std::filesystem;
    const fs::path unsent = fs::path(client->Folder()) / "users" / "10001" / "unsent_mail";
    const auto keptMails = [&] {
        int n = 0;
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(unsent, none)) n += entry.path().extension() == ".mail";
        return n;
    };
    const auto fillDisk = [&] {
        fs::remove_all(unsent);
        fs::create_directories(unsent.parent_path());
        std::ofstream(unsent) << "in the way";
    };
    const auto makeRoom = [&] { fs::remove(unsent); };
    // Asked on the way to signing in again: the question speaks of that, not of quitting.
    const char* kNeither = "也未能保存到本机，重新登录后这封邮件将丢失";
    const char* kGoOn = "是否仍要重新登录?";
    services::ServerOptions ports;
    ports.httpPort = services.server().HttpPort();
    ports.uploadPort = services.server().UploadPort();
    ports.imPort = services.server().ImPort();
    ports.relayPort = services.server().RelayPort();
    std::unique_ptr<services::testing::ScopedServices> back;
    services::Server* running = &services.server();
    const struct End {
        const char* name;
        bool byClose;  // else by signing in again
    } ends[] = {{"by its own close", true}, {"by signing in again", false}};
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        OpenTypedComposer();
        ASSERT_FALSE(HasFatalFailure());
        fillDisk();
        running->Stop();
        ASSERT_NO_FATAL_FAILURE(TakeTheOfferAndAnswerTheDraft("确定"));
        if (end.byClose) {
            const auto keep = BoxButton(kNeither, "取消");
            ASSERT_TRUE(keep) << "a mail that neither the services nor the disk took was not told: " << Shown();
            EXPECT_TRUE(BoxButtonNow(kGoOn, "取消")) << Shown();
            ASSERT_TRUE(x.Click(keep->CentreX(), keep->CentreY()));
            ASSERT_TRUE(Until([&] { return !BoxButtonNow(kNeither, "取消"); }));
            ASSERT_TRUE(client->Running());
            EXPECT_EQ(client->Text(title->hwnd), "新品报价") << "the typed mail is gone";
            makeRoom();
            ASSERT_TRUE(x.Click(close->CentreX(), close->CentreY()));
            const auto again = BoxButton("是否保存草稿?", "确定");
            ASSERT_TRUE(again) << "closing the program did not ask for the draft: " << Shown();
            ASSERT_TRUE(x.Click(again->CentreX(), again->CentreY()));
            const auto told = BoxButton("已保存在本机，下次登录后将存入草稿件箱", "确定");
            ASSERT_TRUE(told) << "the mail was not kept once there was room: " << Shown();
            EXPECT_EQ(keptMails(), 1);
            ASSERT_TRUE(x.Click(told->CentreX(), told->CentreY()));
            ASSERT_TRUE(Until([&] {
                client->Windows();
                return !client->Running();
            })) << "the program did not end";

            // Started again with the services back: the sign-in stores the mail.
            back = std::make_unique<services::testing::ScopedServices>(ports);
            ASSERT_TRUE(back->Started()) << "the services did not come back on their ports";
            running = &back->server();
            ASSERT_TRUE(client->StartAgain()) << "LMR did not start again";
            ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
        } else {
            // Room made while the question shows; 确定 ends the session and keeps the mail.
            const auto goOn = BoxButton(kNeither, "确定");
            ASSERT_TRUE(goOn) << "a mail that neither the services nor the disk took was not told: " << Shown();
            EXPECT_TRUE(BoxButtonNow(kGoOn, "确定")) << Shown();
            makeRoom();
            ASSERT_TRUE(x.Click(goOn->CentreX(), goOn->CentreY()));
            const auto told = BoxButton("已保存在本机，下次登录后将存入草稿件箱", "确定");
            ASSERT_TRUE(told) << "the mail was not kept once there was room: " << Shown();
            EXPECT_EQ(keptMails(), 1);
            ASSERT_TRUE(x.Click(told->CentreX(), told->CentreY()));
            ASSERT_TRUE(client->SignInWindow(x)) << "the session did not end for the sign-in";
            back.reset();
            back = std::make_unique<services::testing::ScopedServices>(ports);
            ASSERT_TRUE(back->Started()) << "the services did not come back on their ports";
            running = &back->server();
            ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
        }
        const auto stored = BoxButton("上次退出时未能保存到服务器的邮件“新品报价”已存入草稿件箱。", "确定");
        ASSERT_TRUE(stored) << "the kept mail was not stored at the next sign-in: " << Shown();
        ASSERT_TRUE(x.Click(stored->CentreX(), stored->CentreY()));
        EXPECT_EQ(running->Controls().Hits(kSaveDraft), 1);
        EXPECT_TRUE(Until([&] { return keptMails() == 0; })) << "the stored mail is still kept on disk";
    }
}

}  // namespace
}  // namespace journey

namespace journey {
namespace {

// The mail a composer holds, reached again and sent through the X server's own input (a mouse
// and a keyboard): saved, it is one draft whichever way the user comes back to it; sent, it is
// one mail, and the window that tells the result is the one the keys go to.
class ComposerMailJourney : public ComposerCloseJourney {
protected:
    void SetUp() override {
        ComposerCloseJourney::SetUp();
        if (!Started()) return;
        ASSERT_TRUE(x.ThroughServer()) << "the X server has no XTest";
    }
    // The composer's bottom row, left to right: 保存, 发送, 退出.
    std::vector<ScreenRect> BottomButtons() {
        std::vector<ScreenRect> row;
        Until([&] {
            row.clear();
            for (const Ctrl& c : client->TreeOf(composer->hwnd).ctrls)
                if (c.rect.right - c.rect.left == 78 && c.rect.bottom > composer->rect.bottom - 40) row.push_back(c.rect);
            return row.size() == 3;
        });
        std::sort(row.begin(), row.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.left < b.left; });
        return row;
    }
    // The rows of mail_msgs with that title: drafts and sent mails alike.
    int Copies(const std::string& title) {
        std::lock_guard<std::mutex> lock(services.server().StateMutex());
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(services.server().State(), "SELECT COUNT(*) FROM mail_msgs WHERE uid = 10001 AND title = ?", -1,
                           &q, nullptr);
        // The services keep the client's own code page.
        const std::string stored = platform::Utf8ToCp936(title);
        sqlite3_bind_text(q, 1, stored.c_str(), -1, SQLITE_TRANSIENT);
        int n = -1;
        if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
        return n;
    }
    // Whether the keyboard is in the top-level window `hwnd` (itself or a window inside it).
    bool KeysIn(uintptr_t hwnd) {
        const uintptr_t focus = client->FocusNow().hwnd;
        if (!focus) return false;
        for (const Node& n : client->TreeOf(hwnd).windows)
            if (n.hwnd == focus) return true;
        return false;
    }
    // A box's button pressed, once it shows, and the box gone.
    void Answer(const std::string& words, const std::string& button) {
        const auto at = BoxButton(words, button);
        ASSERT_TRUE(at) << "not told \"" << words << "\": " << Shown();
        ASSERT_TRUE(x.Click(at->CentreX(), at->CentreY()));
        ASSERT_TRUE(Until([&] { return !BoxButtonNow(words, button); }))
            << "the box stayed; at its button the display shows \"" << x.TitleAt(at->CentreX(), at->CentreY()) << "\" ("
            << at->CentreX() << ", " << at->CentreY() << ")";
    }
};

// Saved, the mail's "邮件保存成功!" answered: the composer is in front with the keyboard again.
// The user brings the manager forward and presses 新建邮件: the composer comes to the front with a
// new, empty mail, whose 保存 stores a draft of its own; the first stays one draft (新建 had kept
// its text under a new identity, and the next 保存 stored it a second time).
TEST_F(ComposerMailJourney, NewMailOverASavedMailBringsItBackAndItStaysOneDraft) {
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(TypedComposer(true, "周末特价"));
    auto buttons = BottomButtons();
    ASSERT_EQ(buttons.size(), 3u) << "the composer shows no 保存, 发送, 退出";
    ASSERT_TRUE(x.Click(buttons[0].CentreX(), buttons[0].CentreY()));
    ASSERT_NO_FATAL_FAILURE(Answer("邮件保存成功!", "确定"));
    EXPECT_EQ(Copies("周末特价"), 1);
    EXPECT_TRUE(Until([&] { return KeysIn(composer->hwnd); })) << "the box's end left the keyboard elsewhere: "
                                                               << client->FocusNow().cls;
    // The manager brought forward by a click on a part of it the composer leaves free.
    std::optional<std::pair<int, int>> free;
    for (int py = manager->rect.top + 5; py < manager->rect.bottom && !free; py += 20)
        for (int px = manager->rect.left + 5; px < manager->rect.right && !free; px += 20)
            if (!(px >= composer->rect.left && px < composer->rect.right && py >= composer->rect.top &&
                  py < composer->rect.bottom) &&
                x.TitleAt(px, py) == manager->title)
                free = std::make_pair(px, py);
    if (!free) {
        // The composer covers it all: moved aside first, as a user drags it.
        const auto moved = MoveBy(*client, x, *composer, std::max(0, manager->rect.left + 150 - composer->rect.left), 0);
        ASSERT_TRUE(moved) << "the composer could not be moved";
        composer = moved;
        free = std::make_pair(manager->rect.left + 60, manager->rect.top + 100);
    }
    ASSERT_TRUE(x.Click(free->first, free->second));
    ASSERT_TRUE(Until([&] { return KeysIn(manager->hwnd); })) << "the manager did not come forward";
    // 新建邮件, the manager's first button.
    std::optional<ScreenRect> write;
    ASSERT_TRUE(Until([&] {
        for (const Ctrl& c : client->TreeOf(manager->hwnd).ctrls)
            if (c.rect.left - manager->rect.left == 13 && c.rect.top - manager->rect.top == 45) write = c.rect;
        return write.has_value();
    }));
    const size_t windows = client->Windows().size();
    ASSERT_TRUE(x.Click(write->CentreX(), write->CentreY()));
    EXPECT_TRUE(Until([&] {
        return KeysIn(composer->hwnd) && x.TitleAt(composer->rect.CentreX(), composer->rect.CentreY()) == composer->title;
    })) << "the composer did not come to the front with the keyboard";
    EXPECT_EQ(client->Windows().size(), windows) << "新建邮件 made a second composer";
    // The saved mail is decided: the second mail starts empty and is a draft of its own.
    EXPECT_EQ(client->Text(title->hwnd), "") << "the new mail does not start empty";
    ASSERT_NO_FATAL_FAILURE(TypedComposer(true, "第二封", true, false));
    buttons = BottomButtons();
    ASSERT_EQ(buttons.size(), 3u);
    const int saves = services.server().Controls().Hits(kSaveDraft);
    ASSERT_TRUE(x.Click(buttons[0].CentreX(), buttons[0].CentreY()));
    EXPECT_TRUE(Until([&] { return services.server().Controls().Hits(kSaveDraft) > saves; })) << "保存 asked nothing";
    ASSERT_NO_FATAL_FAILURE(Answer("邮件保存成功!", "确定"));
    EXPECT_EQ(Copies("周末特价"), 1) << "the first mail was stored a second time";
    EXPECT_EQ(Copies("第二封"), 1) << "the second mail is not one draft";
}

// Two clicks on 发送 in one breath: one mail goes out, "邮件发送成功" stands over the composer with
// the keyboard, Enter answers it (it had added a line to the sent mail), and 退出 then closes the
// composer without offering the sent mail as a draft.
TEST_F(ComposerMailJourney, ADoubleClickOnSendSendsOnceAndItsResultTakesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(TypedComposer(true, "双击发送"));
    const auto buttons = BottomButtons();
    ASSERT_EQ(buttons.size(), 3u) << "the composer shows no 保存, 发送, 退出";
    // Two clicks a tenth of a second apart, as an impatient hand gives them.
    ASSERT_TRUE(x.Click(buttons[1].CentreX(), buttons[1].CentreY()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(x.Click(buttons[1].CentreX(), buttons[1].CentreY()));
    std::optional<TopWindow> progress;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            for (const Node& n : client->TreeOf(w.hwnd).windows)
                if (n.text == "邮件发送成功") progress = w;
        return progress.has_value();
    }, 60000)) << "the mailing did not end in \"邮件发送成功\": " << Shown();
    EXPECT_TRUE(Until([&] { return KeysIn(progress->hwnd); })) << "the keyboard is not the result's: "
                                                               << client->FocusNow().cls;
    EXPECT_EQ(x.TitleAt(progress->rect.CentreX(), progress->rect.CentreY()), progress->title)
        << "the result stands behind another window";
    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(Gone(*client, progress->hwnd)) << "Enter did not answer the result";
    ASSERT_TRUE(x.Click(buttons[2].CentreX(), buttons[2].CentreY()));
    EXPECT_TRUE(Gone(*client, composer->hwnd)) << "退出 did not close the composer: " << Shown();
    EXPECT_FALSE(BoxButtonNow("是否保存草稿?", "确定")) << "the sent mail was offered as a draft";
    EXPECT_EQ(Copies("双击发送"), 1) << "the mail was stored or sent twice";
}

}  // namespace
}  // namespace journey

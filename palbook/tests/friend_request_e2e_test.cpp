// Friend requests between the buddy list (A) and plain clients on the IM server: the add-friend
// sequence's checks against A's real roster, the answers reaching both rosters and A's list, and
// the request dialog A shows when someone asks.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/friend_panel.h"
#include "palbook/tests/client_fixture.h"
#include "platform/afx/winapp.h"
#include "platform/ui/input.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

using wirelink::testing::EventRecorder;
using Event = EventRecorder::Event;

constexpr int kAsked = 10;     // cmd_type of a request
constexpr int kAnswered = 11;  // cmd_type of an answer
constexpr int kAccepted = 12;

// The modal request dialog with a message typed and OK pressed, sending through the service.
class TypedAddFriend : public TDlgAddFrdWnd {
public:
    TypedAddFriend(int userId, std::string typed) : TDlgAddFrdWnd(userId, nullptr), typed_(std::move(typed)) {}
    BOOL OnInitDialog() override {
        const BOOL result = TDlgAddFrdWnd::OnInitDialog();
        SetDlgItemText(IDC_VERIFY_TEXT, typed_.c_str());
        PostMessage(WM_APP + 1);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 1) {
            // Pressed through the display's input: the dialog's own modal loop delivers it.
            veneer::testing::QueuePress(OkButton());
            return 0;
        }
        return TDlgAddFrdWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::string typed_;
};

// The service link of the request dialog, with what it sent noted.
class NotingLink : public FriendRequestLink {
public:
    explicit NotingLink(std::vector<std::string>* sent) : sent_(sent) {}
    bool Accept(int userId, int requestNo) override {
        sent_->push_back("accept " + std::to_string(userId) + " " + std::to_string(requestNo));
        return FriendRequestLink::Accept(userId, requestNo);
    }
    void Refuse(int userId) override {
        sent_->push_back("refuse " + std::to_string(userId));
        FriendRequestLink::Refuse(userId);
    }

private:
    std::vector<std::string>* sent_;
};

// A request dialog that tells, when it goes, whether it ever made a window.
class WatchedRequest : public FriendRequestDialog {
public:
    WatchedRequest(std::vector<std::string>* sent, bool* hadWindow)
        : FriendRequestDialog(std::make_unique<NotingLink>(sent)), hadWindow_(hadWindow) {}
    void Open(int userId, const std::string& text, int requestNo) override {
        FriendRequestDialog::Open(userId, text, requestNo);
        *hadWindow_ = Window() != nullptr;
    }

private:
    bool* hadWindow_;
};

class FriendRequestEndToEndTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);
        d = bed.AddAccount("dora", "pw-dora", "朵拉");
        parts.realAddFriend = true;
        parts.runAddFriendDialog = [](int userId) {
            TypedAddFriend dialog(userId, "我是安娜");
            dialog.DoModal();
        };
        parts.makeRequest = [this] { return std::make_unique<WatchedRequest>(&sent, &requestHadWindow); };
    }

    // A's default group holds `total` friends (B among them) from a fresh sign-in on; then the
    // buddy list is made.
    void SignInWithFriends(int total) {
        std::vector<improto::UserRecord> more(static_cast<size_t>(total - 1));
        for (size_t i = 0; i < more.size(); ++i) more[i].name = "好友" + std::to_string(i);
        for (int id : bed.im().Store().AddUsers(more)) ASSERT_TRUE(bed.im().MakeFriends(a, id));
        TNW_Logout();
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return FriendsOf(nullptr).size() == static_cast<size_t>(total); }, 10000));
        Make();
    }

    // The default group as the client (null: A's) has it.
    static std::set<int> FriendsOf(wirelink::detail::Client* client) {
        std::set<int> friends;
        if (!client) {
            DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
            return friends;
        }
        wirelink::detail::ScopedCurrentClient current(*client);
        DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
        return friends;
    }
    static bool RosterHas(wirelink::detail::Client* client, int id) {
        return platform::ui::PumpUntil([&] { return FriendsOf(client).count(id) == 1; }, 10000);
    }

    // A's add-friend sequence for `userId`, as a row's menu item starts it.
    void AddFriend(int userId) {
        TDlgMenu* menu = Window().EnsureMenu("rgrpmenu");
        menu->friendId = userId;
        Window().PostMessage(WM_ZOVA_MENU_CHOSEN, 3006, reinterpret_cast<LPARAM>(menu->Sender()));
    }

    // The first event `hears` got that `match` accepts, the buddy list running meanwhile;
    // type -1 when none came.
    static Event Hear(EventRecorder& hears, const std::function<bool(const Event&)>& match) {
        Event found;
        platform::ui::PumpUntil([&] { return (found = hears.WaitFor(match, 0)).type != -1; }, 10000);
        return found;
    }
    // The request `from` sent, as its receiver heard it.
    static Event RequestFrom(EventRecorder& hears, int from) {
        return Hear(hears, [from](const Event& e) {
            return e.type == TNW_EVENT_FRIEND_REQUEST && e.Int("cmd_type") == kAsked && e.Int("ask_user") == from;
        });
    }
    // The answer to a request of `from`'s, as the asker heard it.
    static Event AnswerFrom(EventRecorder& hears, int from) {
        return Hear(hears, [from](const Event& e) {
            return e.type == TNW_EVENT_FRIEND_REQUEST && e.Int("cmd_type") == kAnswered && e.Int("ack_user") == from;
        });
    }
    // A key pressed and released, the messages then handled as the program's own loop does:
    // a dialog sees its keys first.
    static void PressKey(UINT key) {
        platform::ui::input::Key(key, true);
        platform::ui::input::Key(key, false);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (AfxPreTranslateMessage(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // `client` asks A; A's request dialog once made.
    FriendRequestDialog* AskA(wirelink::detail::Client& client, const char* text) {
        {
            wirelink::detail::ScopedCurrentClient current(client);
            EXPECT_EQ(CMD_JoinUp(a, text, static_cast<int>(std::time(nullptr))), 1);
        }
        if (!platform::ui::PumpUntil([&] { return Request() && Request()->Window(); }, 10000)) return nullptr;
        return Request();
    }
    FriendRequestDialog* Request() {
        if (Window().RequestDialogs().empty()) return nullptr;
        return dynamic_cast<FriendRequestDialog*>(Window().RequestDialogs().back().get());
    }
    bool HeardList(UINT message, int id, DWORD timeoutMs = 10000) {
        return Heard("list " + std::to_string(message) + " " + std::to_string(id) + " 0", timeoutMs);
    }
    std::vector<std::string> Boxes() const { return parts.Starting("box "); }

    int d = 0;
    std::vector<std::string> sent;  // what the request dialogs answered
    bool requestHadWindow = false;
};

// A at 119 friends: oneself, a friend and id 0 are refused with their messages and nothing is
// sent; anyone else gets the request with the typed message. Once C accepts, A holds 120 and
// the next request is refused at the limit.
TEST_F(FriendRequestEndToEndTest, TheAddFriendChecksRunOnTheRealRosterInTheirOrder) {
    SignInWithFriends(119);
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_NE(cora, nullptr);
    EventRecorder coraHears(*cora);

    struct Case {
        const char* what;
        int user;
        const char* box;  // null: the request goes out
    };
    const std::vector<Case> cases = {
        {"oneself", a, "不能添加自己为好友"},
        {"a friend already", b, "此用户已是你的联系人"},
        {"no user", 0, "请重新查询"},
        {"119 friends pass", c, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        parts.lines.clear();
        AddFriend(k.user);
        if (k.box) {
            ASSERT_TRUE(Logged(std::string("box ") + k.box));
            EXPECT_EQ(Boxes().size(), 1u);
            EXPECT_TRUE(parts.Starting("add dialog").empty());
            continue;
        }
        ASSERT_TRUE(Logged("add dialog " + std::to_string(k.user)));
        EXPECT_TRUE(Boxes().empty());
        const Event asked = RequestFrom(coraHears, a);
        ASSERT_EQ(asked.type, TNW_EVENT_FRIEND_REQUEST);
        EXPECT_EQ(asked.Field("command"), "我是安娜");
    }

    // C accepts: both rosters and A's list gain the other.
    const Event asked = RequestFrom(coraHears, a);
    {
        wirelink::detail::ScopedCurrentClient current(*cora);
        ASSERT_EQ(CMD_JoinBack(a, asked.Int("mkfriend_id"), kAccepted, 0, 1700000100), 1);
    }
    EXPECT_TRUE(HeardList(WM_FRD_ADD, c));
    EXPECT_TRUE(RosterHas(cora.get(), a));
    EXPECT_TRUE(RosterHas(nullptr, c));

    parts.lines.clear();
    AddFriend(d);
    ASSERT_TRUE(Logged("box 已达到好友上限，无法添加好友！"));
    // The sequence stopped before the dialog, which alone sends.
    EXPECT_TRUE(parts.Starting("add dialog").empty());
}

// A's requests answered by others: an acceptance adds the friend on both sides, a refusal adds
// nobody and shows nothing.
TEST_F(FriendRequestEndToEndTest, AnAcceptanceJoinsBothListsAndARefusalNeither) {
    SignInWithFriends(1);
    auto cora = bed.SignIn("cora", "pw-cora");
    auto dora = bed.SignIn("dora", "pw-dora");
    ASSERT_TRUE(cora && dora);
    EventRecorder coraHears(*cora), doraHears(*dora);
    AddFriend(c);
    const Event askedC = RequestFrom(coraHears, a);
    AddFriend(d);
    const Event askedD = RequestFrom(doraHears, a);
    ASSERT_TRUE(askedC.type == TNW_EVENT_FRIEND_REQUEST && askedD.type == TNW_EVENT_FRIEND_REQUEST);
    // D refuses first; the server answers A before it replies to D, so A hears the refusal
    // before C's acceptance.
    {
        wirelink::detail::ScopedCurrentClient current(*dora);
        ASSERT_EQ(CMD_DisJoin(a, 1700000201), 1);
    }
    EXPECT_EQ(Hear(doraHears, [](const Event& e) { return e.type == TNW_EVENT_DISJOIN_REPLY; }).Int("result"), 1);
    {
        wirelink::detail::ScopedCurrentClient current(*cora);
        ASSERT_EQ(CMD_JoinBack(a, askedC.Int("mkfriend_id"), kAccepted, 0, 1700000200), 1);
    }
    EXPECT_TRUE(HeardList(WM_FRD_ADD, c));
    EXPECT_TRUE(RosterHas(cora.get(), a));
    EXPECT_TRUE(RosterHas(nullptr, c));
    EXPECT_FALSE(HeardList(WM_FRD_ADD, d, 0));
    EXPECT_EQ(FriendsOf(nullptr).count(d), 0u);
    EXPECT_EQ(FriendsOf(dora.get()).count(a), 0u);
    EXPECT_TRUE(Boxes().empty());
}

// Someone asks A: the dialog shows at once without the focus, names the asker once the details
// are there, and Enter or Escape answer only after the user activated the dialog.
TEST_F(FriendRequestEndToEndTest, EnterAcceptsAndEscapeRefusesOnlyAfterActivation) {
    for (int id : {c, d}) {
        auto record = bed.im().Store().User(id);
        ASSERT_TRUE(record);
        record->email = record->name == "科拉" ? "cora@example.cn" : "";
        ASSERT_TRUE(bed.im().UpdateProfile(*record));
    }
    SignInWithFriends(1);
    auto cora = bed.SignIn("cora", "pw-cora");
    auto dora = bed.SignIn("dora", "pw-dora");
    ASSERT_TRUE(cora && dora);
    EventRecorder coraHears(*cora), doraHears(*dora);
    struct Case {
        const char* what;
        wirelink::detail::Client* asker;
        EventRecorder* hears;
        int user;
        const char* line;
        UINT key;
        bool accepts;
    };
    const std::vector<Case> cases = {
        {"Enter", cora.get(), &coraHears, c, "科拉 (cora@example.cn) 请求将你加入联系人列表", VK_RETURN, true},
        {"Escape", dora.get(), &doraHears, d, "朵拉 () 请求将你加入联系人列表", VK_ESCAPE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Window().SetActiveWindow();
        FriendRequestDialog* request = AskA(*k.asker, "加我为好友吧");
        ASSERT_NE(request, nullptr);
        CWnd* dialog = request->Window();
        EXPECT_TRUE(dialog->IsWindowVisible());
        EXPECT_NE(::GetActiveWindow(), dialog->GetSafeHwnd());
        // The id is shown at once; name and e-mail once the asker's details arrived.
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return request->RequestLine() == k.line; }, 10000))
            << request->RequestLine();

        // A stray key reaching the dialog before the user turned to it answers nothing.
        dialog->SendMessage(WM_COMMAND, k.accepts ? IDOK : IDCANCEL, 0);
        platform::ui::PumpPending();
        EXPECT_EQ(Window().RequestDialogs().size(), 1u);
        EXPECT_TRUE(sent.empty());

        dialog->SetActiveWindow();
        platform::ui::PumpPending();
        ASSERT_EQ(::GetActiveWindow(), dialog->GetSafeHwnd());
        PressKey(k.key);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().RequestDialogs().empty(); }, 10000));
        const Event answer = AnswerFrom(*k.hears, a);
        ASSERT_EQ(answer.type, TNW_EVENT_FRIEND_REQUEST);
        EXPECT_EQ(answer.Int("result"), k.accepts ? kAccepted : 0);
        if (k.accepts) {
            EXPECT_EQ(sent, std::vector<std::string>{"accept " + std::to_string(k.user) + " " + answer.Field("mkfriend_id")});
            EXPECT_TRUE(HeardList(WM_FRD_ADD, k.user));
            EXPECT_TRUE(RosterHas(k.asker, a));
            EXPECT_TRUE(RosterHas(nullptr, k.user));
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{"refuse " + std::to_string(k.user)});
            // The server refused the pending request (result 1): a deletion of a non-friend.
            EXPECT_TRUE(HeardList(WM_FRD_DEL, k.user));
            EXPECT_FALSE(HeardList(WM_FRD_ADD, k.user, 0));
            EXPECT_EQ(FriendsOf(k.asker).count(a), 0u);
            EXPECT_TRUE(Boxes().empty());
        }
        sent.clear();
    }
}

// A with 120 friends refuses at once: no dialog, the asker hears the refusal and A shows nothing.
TEST_F(FriendRequestEndToEndTest, AFullListRefusesARequestAtOnce) {
    SignInWithFriends(120);
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_NE(cora, nullptr);
    EventRecorder coraHears(*cora);
    {
        wirelink::detail::ScopedCurrentClient current(*cora);
        ASSERT_EQ(CMD_JoinUp(a, "加我为好友吧", 1700000300), 1);
    }
    const Event answer = AnswerFrom(coraHears, a);
    ASSERT_EQ(answer.type, TNW_EVENT_FRIEND_REQUEST);
    EXPECT_EQ(answer.Int("result"), 0);
    EXPECT_EQ(sent, std::vector<std::string>{"refuse " + std::to_string(c)});
    EXPECT_FALSE(requestHadWindow);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().RequestDialogs().empty(); }, 10000));
    EXPECT_TRUE(HeardList(WM_FRD_DEL, c));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(FriendsOf(cora.get()).count(a), 0u);
}

// The request number goes back as it came; a request without one is answered with 0.
TEST_F(FriendRequestEndToEndTest, AnUnsetRequestNumberIsAnsweredAsZero) {
    SignInWithFriends(1);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> extra;
        const char* number;
    };
    const std::vector<Case> cases = {
        {"no mkfriend_id", {}, "0"},
        {"mkfriend_id 41", {{"mkfriend_id", "41"}}, "41"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sent.clear();
        std::vector<std::pair<std::string, std::string>> fields = {
            {"cmd_type", "10"}, {"ask_user", std::to_string(c)}, {"command", "你好"}};
        fields.insert(fields.end(), k.extra.begin(), k.extra.end());
        ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST, fields));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return Request() && Request()->Window(); }, 10000));
        ASSERT_TRUE(veneer::testing::Press(Request()->Window()->AcceptButton()));
        EXPECT_EQ(sent, std::vector<std::string>{"accept " + std::to_string(c) + " " + k.number});
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().RequestDialogs().empty(); }, 10000));
    }
}

}  // namespace
}  // namespace palbook

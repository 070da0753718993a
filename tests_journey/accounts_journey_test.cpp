// Two accounts, one after the other, in one client: zhangwei, who sends with Enter, chats; the
// services go and come back, and through the offer to sign in again liuyang signs in to the
// same client. His chat starts from his own settings, not from zhangwei's. What the client stored for
// them under users/ and in their skin folders is theirs alone: no other local user can read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEnterSends = "按Enter键发送消息，Ctrl+Enter键换行";
constexpr const char* kCtrlEnterSends = "按Ctrl+Enter键发送消息，Enter键换行";

class AccountsJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        services = std::make_unique<services::testing::ScopedServices>();
        ASSERT_TRUE(services->Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services->server(), std::vector<int>{});
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
    }

    // The services go (their ports kept), the client offers the way back in, they come back and
    // the offer's 确定 is pressed: the sign-in window is there again.
    void LoseAndRegainTheServices() {
        const services::Server& s = services->server();
        services::ServerOptions ports;
        ports.httpPort = s.HttpPort();
        ports.uploadPort = s.UploadPort();
        ports.imPort = s.ImPort();
        ports.relayPort = s.RelayPort();
        services.reset();
        std::optional<ScreenRect> ok;
        ASSERT_TRUE(Until([&] {
            for (const TopWindow& w : client->Windows()) {
                const Tree tree = client->TreeOf(w.hwnd);
                bool offer = false;
                for (const Ctrl& c : tree.ctrls) offer = offer || c.text.find("重新登录") != std::string::npos;
                if (const Ctrl* button = tree.CtrlWithText("确定"); offer && button) ok = button->rect;
            }
            return ok.has_value();
        })) << "no way back in is offered";
        services = std::make_unique<services::testing::ScopedServices>(ports);
        ASSERT_TRUE(services->Started()) << "the services did not come back on their ports";
        ASSERT_TRUE(x.Click(ok->CentreX(), ok->CentreY()));
    }

    // What the client keeps under users/ that is not its owner's alone (a folder not 0700, a file
    // not 0600), with the mode; and how many files it keeps there.
    std::vector<std::string> OpenToOthers(int* files) {
        std::vector<std::string> open;
        auto check = [&](const fs::path& p) {
            struct stat st {};
            if (lstat(p.c_str(), &st) != 0) return;  // gone meanwhile (a journal)
            const bool folder = S_ISDIR(st.st_mode);
            *files += !folder;
            if ((st.st_mode & 0777) != (folder ? 0700u : 0600u)) {
                char mode[8];
                std::snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777);
                open.push_back(p.string() + " " + mode);
            }
        };
        // users/, and each user's numbered skin folder (settings, friends' faces); not the faces
        // every user shares beside them.
        std::vector<fs::path> roots{fs::path(client->Folder()) / "users"};
        std::error_code gone;
        for (const auto& entry : fs::directory_iterator(fs::path(client->Folder()) / "skins" / "user", gone))
            if (entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos)
                roots.push_back(entry.path());
        for (const fs::path& root : roots) {
            check(root);
            for (auto it = fs::recursive_directory_iterator(root, gone);
                 !gone && it != fs::recursive_directory_iterator(); it.increment(gone))
                check(it->path());
        }
        return open;
    }

    std::unique_ptr<services::testing::ScopedServices> services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
};

TEST_F(AccountsJourney, TheNextAccountKeepsNothingOfTheOneBeforeAndTheirDataIsTheirsAlone) {
    // zhangwei chose Enter to send, which his settings file holds.
    const fs::path settings = fs::path(client->Folder()) / "skins" / "user" / "10001";
    fs::create_directories(settings);
    std::ofstream(settings / "ufid.xml") << "<lmr><key><shortcut_key_type>1</shortcut_key_type></key></lmr>\n";

    ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    const auto chat = OpenChat(*client, x, "刘洋(10004)");
    ASSERT_TRUE(chat) << "his chat with liuyang did not open";
    std::optional<Node> input;
    ASSERT_TRUE(Until([&] {
        const Tree t = client->TreeOf(chat->hwnd);
        std::vector<Node> edits;
        for (const Node& n : t.windows)
            if (n.cls == "RichEdit20A") edits.push_back(n);
        if (edits.size() == 2) input = edits[0].rect.top > edits[1].rect.top ? edits[0] : edits[1];
        return t.CtrlWithTips(kEnterSends) && input;
    })) << "his chat does not send with Enter";
    // Enter sends his text: a chat, whose history the client keeps.
    ASSERT_TRUE(x.Click(input->rect.CentreX(), input->rect.CentreY()));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == input->hwnd; }));
    ASSERT_TRUE(x.Type("你好"));
    ASSERT_TRUE(Until([&] { return client->Text(input->hwnd) == "你好"; }));
    ASSERT_TRUE(x.Press("Return"));
    ASSERT_TRUE(Until([&] { return client->Text(input->hwnd).empty(); })) << "Enter did not send his text";

    ASSERT_NO_FATAL_FAILURE(LoseAndRegainTheServices());
    ASSERT_TRUE(client->SignIn(x, "liuyang", "demo1234")) << "liuyang was not signed in";
    const auto second = OpenChat(*client, x, "张伟(10001)");
    ASSERT_TRUE(second) << "liuyang's chat with zhangwei did not open";

    // Everything the two kept under users/ (history, databases, sign-in records, pictures) and in
    // their skin folders is the owner's only.
    int files = 0;
    const std::vector<std::string> open = OpenToOthers(&files);
    EXPECT_GT(files, 0) << "the client stored nothing under users/";
    EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);

    // liuyang never chose: Ctrl+Enter sends, Enter breaks the line.
    const auto parts = PartsOf(*client, *second);
    ASSERT_TRUE(parts) << "liuyang's chat does not send with Ctrl+Enter, as one who never chose";
    ASSERT_EQ(client->TreeOf(second->hwnd).CtrlWithTips(kEnterSends), nullptr);
    ASSERT_TRUE(x.Click(parts->input.rect.CentreX(), parts->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == parts->input.hwnd; }));
    ASSERT_TRUE(x.Type("在吗"));
    ASSERT_TRUE(Until([&] { return client->Text(parts->input.hwnd) == "在吗"; }));
    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(Until([&] {
        const std::string typed = client->Text(parts->input.hwnd);
        return typed.size() > std::string("在吗").size() && typed.rfind("在吗", 0) == 0;
    })) << "Enter did not break liuyang's line: " << client->Text(parts->input.hwnd);
    EXPECT_EQ(client->Text(parts->view.hwnd).find("在吗"), std::string::npos) << "Enter sent liuyang's text";
}

}  // namespace
}  // namespace journey

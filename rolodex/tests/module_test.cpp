// rolodex.so loaded by keelson as the mail manager creates it: no window before the first
// showplugin, one window whose picker mode follows each showplugin, the user information
// reaching the window, and the chosen group handed up to the creator with its heap record.
#include <unistd.h>

#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/controls/treeview.h"
#include "rolodex/testing/book_fixture.h"

namespace rolodex {
namespace {

using testing::Path;

class RolodexModuleTest : public letterbox::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        ui = std::make_unique<letterbox::testing::UiRuntime>();
        ASSERT_TRUE(host.Create(letterbox::testing::kHostTemplate, nullptr));
        // A program folder of the test's own: the module, and the group cache the client keeps.
        program = std::make_unique<platform::testing::ScopedProgramFolder>();
        ASSERT_EQ(::symlink(ROLODEX_PROGRAM_DIR "/rolodex.so", (program->Path() + "/rolodex.so").c_str()), 0);
        controls().Script(Path("url_request_email_ueaglist"), services::ScriptedReply::Of(200, testing::kGroups), 1);
    }
    void TearDown() override {
        if (h) FrmReleasePlugin(h);
        platform::ui::PumpPending();
        FrmUnloadModules();
        program.reset();
        host.DestroyWindow();
        ui.reset();
        MailFixture::TearDown();
    }
    struct Note {
        UINT message;
        WPARAM wParam;
        int id;
        std::string name;
    };
    static int __stdcall OnNote(UINT message, WPARAM wParam, LPARAM, _HPLUGIN*, void* user) {
        Note note{message, wParam, 0, {}};
        if (message == letterbox::TMSG_RECIPIENTS_CHOSEN) {
            auto* group = reinterpret_cast<MAIL_GROUP*>(wParam);
            note.id = group->id;
            note.name = group->name;
            delete group;  // the receiver owns the record
        }
        static_cast<RolodexModuleTest*>(user)->notes.push_back(note);
        return 0;
    }
    bool Until(const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 20000); }
    size_t Asked(const char* key) { return Log(Path(key)).size(); }
    int Chosen() const {
        int n = 0;
        for (const Note& note : notes) n += note.message == letterbox::TMSG_RECIPIENTS_CHOSEN;
        return n;
    }
    // Selects the first custom group and double-clicks it, as the tree reports it.
    void DoubleClickFirstGroup() {
        HWND tree = ::GetDlgItem(h->hWnd, letterbox::IDC_AB_GROUP_TREE);
        auto root = static_cast<LPARAM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, root);
        NMHDR nm{tree, letterbox::IDC_AB_GROUP_TREE, static_cast<UINT>(NM_DBLCLK)};
        ::SendMessageA(h->hWnd, WM_NOTIFY, letterbox::IDC_AB_GROUP_TREE, reinterpret_cast<LPARAM>(&nm));
        platform::ui::PumpPending();
    }

    platform::testing::HeadlessDisplay display;
    std::unique_ptr<letterbox::testing::UiRuntime> ui;
    letterbox::testing::HostDialog host;
    std::unique_ptr<platform::testing::ScopedProgramFolder> program;
    _HPLUGIN* h = nullptr;
    std::vector<Note> notes;
};

TEST_F(RolodexModuleTest, ShowpluginPicksTheModeOfOneWindowAndTheChosenGroupReachesTheCreator) {
    h = FrmCreatePlugin("rolodex", "TPlgUserMgr", nullptr, host.m_hWnd);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(FrmAdviseCallback(h, &RolodexModuleTest::OnNote, this), 1);
    FrmCallPlugin(h, "bringwindowtotop", nullptr);
    EXPECT_EQ(h->hWnd, nullptr) << "nothing before the first showplugin";

    FrmCallPlugin(h, "showplugin", "1");
    ASSERT_NE(h->hWnd, nullptr);
    const HWND window = h->hWnd;
    EXPECT_TRUE(::IsWindowVisible(window));
    char caption[64] = {};
    ::GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Lumora 地址簿");

    // A session the host sets later reaches the client; the account's result reaches the
    // window as WM_ADDRBOOK_RESULT, which asks for the groups.
    const size_t groupsAsked = Asked("url_request_email_ueaglist");
    FrmSet(h, "sessionid", Sid().c_str());
    ASSERT_TRUE(Until([&] { return Asked("url_request_email_userinfo") == 1; }));
    ASSERT_TRUE(Until([&] { return Asked("url_request_email_ueaglist") == groupsAsked + 1; }));
    HWND tree = ::GetDlgItem(window, letterbox::IDC_AB_GROUP_TREE);
    ASSERT_TRUE(Until([&] { return ::SendMessageA(tree, TVM_GETCOUNT, 0, 0) == 2; }));

    DoubleClickFirstGroup();
    ASSERT_EQ(Chosen(), 1);
    EXPECT_EQ(notes.back().id, 700001);
    EXPECT_EQ(notes.back().name, "客户");
    EXPECT_FALSE(::IsWindowVisible(window)) << "the picker hides once a group is chosen";

    for (const char* plain : {"0", static_cast<const char*>(nullptr)}) {
        FrmCallPlugin(h, "showplugin", plain);
        EXPECT_EQ(h->hWnd, window) << "one window";
        EXPECT_TRUE(::IsWindowVisible(window));
        DoubleClickFirstGroup();
        EXPECT_EQ(Chosen(), 1) << "plain mode chooses nothing";
    }
    FrmCallPlugin(h, "bringwindowtotop", nullptr);
    for (const Note& note : notes) EXPECT_NE(note.message, static_cast<UINT>(TMSG_HTTP_COMPLETE));
    Until([&] { return Asked("url_request_email_ueaglist") >= groupsAsked + 1; });
}

}  // namespace
}  // namespace rolodex

// The friends panel signed in on the IM server inside a plain host window, headless and on the
// virtual clock: the user has a few dozen friends, and the server's demo industry classes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/listwnd/templates.h"
#include "palbook/listwnd/user_card_adapter.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"

namespace palbook::listwnd::testing {

constexpr UINT kHostTemplate = 9390;

// Every notification an object posts, in order.
class Heard : public corekit::TObject {
public:
    struct Note {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) override {
        notes.push_back({message, wParam, lParam});
        return 1;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const Note& note : notes) n += note.message == message;
        return n;
    }
    bool Has(UINT message, WPARAM wParam, LPARAM lParam) const {
        for (const Note& note : notes)
            if (note.message == message && note.wParam == wParam && note.lParam == lParam) return true;
        return false;
    }
    std::vector<Note> notes;
};

// What the list did with its hover card.
struct CardLog {
    bool made = false;
    int filled = 0;
    bool visible = false;
    bool hovered = false;
    POINT at{0, 0};
    int shows = 0;
};

// A card that records, in place of the user card window.
class RecordingCard : public THoverCard {
public:
    explicit RecordingCard(CardLog* log) : log_(log) {}
    bool Create(CWnd* parent) override { return log_->made = parent != nullptr; }
    void Destroy() override { log_->made = false; }
    void Fill(int friendId) override { log_->filled = friendId; }
    void ShowAt(int x, int y) override {
        log_->at = POINT{x, y};
        log_->visible = true;
        ++log_->shows;
    }
    void Hide() override { log_->visible = false; }
    bool IsVisible() const override { return log_->visible; }
    bool IsHovered() const override { return log_->hovered; }
    corekit::TObject* Notifier() override { return nullptr; }

private:
    CardLog* log_;
};

// The window the panel lives in, as the main IM window holds it.
class THost : public veneer::TDialog {
public:
    THost() : veneer::TDialog(kHostTemplate, nullptr) {}
};

class ListTest : public ::testing::Test {
protected:
    static constexpr int kExtraFriends = 20;
    static constexpr int kIndustryGroup = 20;
    static constexpr int kPagedClass = 22;

    void SetUp() override {
        palbook::testing::LinkProductSkins(folder.Path());
        ::Initialize(0);
        VnrInitialize(0);
        RegisterListTemplates(nullptr);
        platform::ui::DialogTemplate window;
        window.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
        window.cx = 200;
        window.cy = 326;
        platform::ui::RegisterDialogTemplate(kHostTemplate, window, nullptr);

        a = bed.AddAccount("anna", "pw-anna", "安娜", "安娜商行");
        b = bed.AddAccount("bert", "pw-bert", "伯特", "伯特电子");
        c = bed.AddAccount("cora", "pw-cora", "科拉", "科拉机械");
        ASSERT_TRUE(bed.im().MakeFriends(a, b));
        ASSERT_TRUE(bed.im().MakeFriends(a, c));
        std::vector<improto::UserRecord> extra(static_cast<size_t>(ExtraFriends()));
        for (int i = 0; i < ExtraFriends(); ++i) {
            extra[i].name = "朋友" + std::to_string(i);
            extra[i].company = "公司" + std::to_string(i);
        }
        for (int id : bed.im().Store().AddUsers(extra)) {
            ASSERT_TRUE(bed.im().MakeFriends(a, id));
            extraIds.push_back(id);
        }
        // A class of three pages: the demo's member and 25 more.
        std::vector<improto::UserRecord> members(25);
        for (int i = 0; i < 25; ++i) {
            members[i].name = "会员" + std::to_string(i);
            members[i].company = "五金厂" + std::to_string(i);
            members[i].classId = 20;
            members[i].subclassId = kPagedClass;
        }
        bed.im().Store().AddUsers(members);
        if (RealCard()) {
            RegisterUserCardTemplate(nullptr);
            SetHoverCardFactory(UserCardFactory());
        } else {
            SetHoverCardFactory([this] { return std::make_unique<RecordingCard>(&card); });
        }
        BeforeSignIn();
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
        defaultGroup = DM_GetDefaultGroup();

        tagTDLG_TYPE type;
        host.SetType(&type);
        ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
        host.MoveWindow(100, 100, 300, 530, TRUE);
        host.ShowWindow(SW_SHOW);
        panel.Advise(&heard);
        ASSERT_TRUE(panel.CreatePanel(RECT{0, 50, 230, 430}, &host, 2));
        panel.SetPanelPos(1, 111, 298, 379);
        platform::ui::PumpPending();
    }

    // What a test adds to the server before the user signs in.
    virtual void BeforeSignIn() {}
    // The user card window in place of the recording card.
    virtual bool RealCard() { return false; }
    // The user's friends beside bert and cora.
    virtual int ExtraFriends() const { return kExtraFriends; }

    void TearDown() override {
        panel.Unadvise(&heard);
        panel.DestroyPanel();
        if (host.GetSafeHwnd()) host.DestroyWindow();
        TNW_Logout();
        platform::ui::PumpPending();
        SetHoverCardFactory(nullptr);
        VnrUninitialize();
        ::Uninitialize();
    }

    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        // Notifications hop list -> container -> panel, one posting each.
        for (int i = 0; i < 8; ++i) platform::ui::PumpPending();
    }
    // Past the deferred first load.
    void Loaded() {
        Advance(kDeferredLoadMs);
        ASSERT_TRUE(List() && List()->Displayed().size() >= 2);
    }
    TDlgFrdList* List() { return panel.Container() ? panel.Container()->List() : nullptr; }
    CString ButtonCaption(int group) {
        CString text;
        if (veneer::TCtrl* button = panel.GroupButton(group)) button->GetText(text);
        return text;
    }
    std::vector<int> DisplayedIds() {
        std::vector<int> ids;
        for (TFriendItem* row : List()->Displayed()) ids.push_back(TDlgFrdList::FriendIdOf(row));
        return ids;
    }
    // A point of a row (by default on its caption, rows being far wider than the list), in
    // screen coordinates.
    POINT OnScreen(TFriendItem* row, int dx = 100, int dy = -1) {
        CRect rc = row->GetRect();
        POINT p{rc.left + dx, dy < 0 ? rc.CenterPoint().y : rc.top + dy};
        List()->ClientToScreen(&p);
        return p;
    }
    void Click(POINT at, UINT button = VK_LBUTTON) {
        platform::ui::input::MouseMove(at);
        platform::ui::input::MouseButton(at, button, true);
        platform::ui::input::MouseButton(at, button, false);
        platform::ui::PumpPending();
    }

    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedProgramFolder folder;
    wirelink::testing::ImTestBed bed;
    int a = 0, b = 0, c = 0;
    std::vector<int> extraIds;
    int defaultGroup = 0;
    CardLog card;
    THost host;
    TFriendPanel panel;
    Heard heard;
};

}  // namespace palbook::listwnd::testing

// Journey 4: two users, each on a screen of their own, become friends and talk: one finds the
// other by number in the find-contacts window (Enter in the number field searches), asks to add
// them with a Chinese message; the other sees the request with that message and accepts it with
// its button; both buddy lists then show the other by name, and a chat opened from the new row
// reaches the other user.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

// zhangwei (10001) and chenjing (10005) of the services' demo data, who are not friends.
constexpr const char* kAsker = "zhangwei";
constexpr const char* kAsked = "chenjing";
constexpr const char* kAskedNumber = "10005";
constexpr const char* kAskerRow = "张伟(10001)";
constexpr const char* kAskedRow = "陈静(10005)";
constexpr const char* kAskedCompany = "宁波华美纺织有限公司";
constexpr const char* kBuddyList = "企业通讯";

class FriendJourney : public ::testing::Test {
protected:
    // The two accounts signed in: A on the journey's display, B on a screen of its own.
    virtual std::pair<const char*, const char*> Accounts() const { return {kAsker, kAsked}; }
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_FALSE(screenB.Name().empty()) << "no second virtual display";
        xb = std::make_unique<platform::testing::XInput>(screenB.Name());
        ASSERT_TRUE(xa.Connected());
        ASSERT_TRUE(xb->Connected());
        a = std::make_unique<JourneyClient>(services.server(), std::vector<int>{});
        b = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screenB.Name());
        ASSERT_TRUE(a->Running() && b->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(a->SignIn(xa, Accounts().first, "demo1234"));
        ASSERT_TRUE(b->SignIn(*xb, Accounts().second, "demo1234"));
    }

    services::testing::ScopedServices services;
    SecondDisplay screenB;
    platform::testing::XInput xa;
    std::unique_ptr<platform::testing::XInput> xb;
    std::unique_ptr<JourneyClient> a, b;
};

// A place inside a window, as the window's code gives it (the dialogs have no frame: their
// client area starts at the window's corner).
ScreenRect At(const TopWindow& w, int left, int top, int right, int bottom) {
    return {w.rect.left + left, w.rect.top + top, w.rect.left + right, w.rect.top + bottom};
}

// A shown windowless control of the window at exactly that place.
bool HasCtrlAt(JourneyClient& c, const TopWindow& w, const ScreenRect& r) {
    for (const Ctrl& k : c.TreeOf(w.hwnd).ctrls)
        if (k.rect.left == r.left && k.rect.top == r.top && k.rect.right == r.right && k.rect.bottom == r.bottom) return true;
    return false;
}

// How many pixels of a screen rectangle are of the theme's blue: a primary button's face or a
// title band, never the white or pale grey of an empty window.
long Blue(platform::testing::XInput& x, const ScreenRect& r) {
    const auto px = x.Pixels(r);
    return std::count_if(px.begin(), px.end(), [](uint32_t p) {
        const int red = (p >> 16) & 0xFF, blue = p & 0xFF;
        return blue > 0xB0 && blue > red + 0x60;
    });
}

// Pixels of a screen rectangle that differ from its top-left one: a picture was drawn there,
// not a plain fill.
long Drawn(platform::testing::XInput& x, const ScreenRect& r) {
    const auto px = x.Pixels(r);
    if (px.empty()) return 0;
    return std::count_if(px.begin(), px.end(), [&](uint32_t p) { return p != px.front(); });
}

// The top-level window that came after `before` and shows a control with `text`.
std::optional<TopWindow> NewWindowWith(JourneyClient& c, const std::set<uintptr_t>& before, const std::string& text) {
    std::optional<TopWindow> found;
    Until([&] {
        for (const TopWindow& w : c.Windows())
            if (!before.count(w.hwnd) && c.TreeOf(w.hwnd).CtrlWithText(text)) found = w;
        return found.has_value();
    });
    return found;
}

std::set<uintptr_t> Shown(JourneyClient& c) {
    std::set<uintptr_t> out;
    for (const TopWindow& w : c.Windows()) out.insert(w.hwnd);
    return out;
}

// The buddy list's row whose caption holds `text`, as much of it as the list shows.
std::optional<Ctrl> Row(JourneyClient& c, const std::string& text, int timeoutMs = 20000) {
    const auto list = c.WaitWindow(kBuddyList);
    if (!list) return std::nullopt;
    std::optional<Ctrl> row;
    Until([&] {
        for (const Ctrl& k : c.TreeOf(list->hwnd).ctrls)
            if (k.text.find(text) != std::string::npos) {
                row = k;
                row->rect = {std::max(k.rect.left, list->rect.left), std::max(k.rect.top, list->rect.top),
                             std::min(k.rect.right, list->rect.right), std::min(k.rect.bottom, list->rect.bottom)};
            }
        return row.has_value();
    }, timeoutMs);
    return row;
}

TEST_F(FriendJourney, FoundByNumberAskedAcceptedAndChatting) {
    const std::string message = "您好，我是张伟，想和贵公司合作";
    const std::string said = "合作愉快 deal";

    // A opens the find window from the buddy list.
    const auto list = a->WaitWindow(kBuddyList);
    ASSERT_TRUE(list) << "A's buddy list did not show";
    std::optional<ScreenRect> findButton;
    ASSERT_TRUE(Until([&] {
        const Tree tree = a->TreeOf(list->hwnd);
        if (const Ctrl* k = tree.CtrlWithText("查找联系人")) findButton = k->rect;
        return findButton.has_value();
    }));
    ASSERT_TRUE(xa.Click(findButton->CentreX(), findButton->CentreY()));
    const auto find = a->WaitWindow("查找联系人");
    ASSERT_TRUE(find) << "the find window did not open";

    // Its search, details and add buttons show their pictures.
    const ScreenRect search = At(*find, 69, 200, 144, 221), add = At(*find, 380, 412, 455, 433),
                     details = At(*find, 290, 412, 365, 433);
    ASSERT_TRUE(Until([&] { return HasCtrlAt(*a, *find, search) && HasCtrlAt(*a, *find, add); }));
    EXPECT_TRUE(Until([&] { return Blue(xa, search) > 75 * 21 / 2; })) << "the search button shows no picture";
    for (const ScreenRect& r : {details, add}) EXPECT_TRUE(Until([&] { return Drawn(xa, r) > 40; })) << "a button shows no picture";

    // B's number typed into the number field, then Enter: the window stays and shows B.
    Node number;
    ASSERT_TRUE(Until([&] {
        const auto edits = a->TreeOf(find->hwnd).Edits();
        if (!edits.empty()) number = edits.front();
        return number.hwnd != 0;
    }));
    ASSERT_TRUE(a->TypeInto(xa, number.rect, kAskedNumber));
    ASSERT_EQ(a->TypedText(kAskedNumber), kAskedNumber);
    ASSERT_TRUE(xa.Press("Return"));
    Node results, header;
    ASSERT_TRUE(Until([&] {
        const Tree t = a->TreeOf(find->hwnd);
        for (const Node& n : t.windows)
            if (n.cls == "SysListView32") results = n;
        for (const Node& n : t.windows)
            if (n.parent == results.hwnd && results.hwnd) header = n;
        return results.text.rfind(std::string(kAskedNumber) + "\t" + kAskedCompany, 0) == 0 && header.hwnd;
    })) << "the find window shows no result for B: '" << results.text << "'";
    EXPECT_TRUE(a->WaitWindow("查找联系人", 0)) << "Enter closed the find window";

    // The row chosen and 加为好友 pressed: the request window opens, its title on its band.
    const int rowHeight = header.rect.bottom - header.rect.top;
    ASSERT_TRUE(xa.Click(results.rect.left + 40, header.rect.bottom + rowHeight / 2));
    std::set<uintptr_t> before = Shown(*a);
    ASSERT_TRUE(xa.Click(add.CentreX(), add.CentreY()));
    const auto ask = NewWindowWith(*a, before, "添加好友");
    ASSERT_TRUE(ask) << "the add-friend window did not open";
    {
        const Tree t = a->TreeOf(ask->hwnd);
        bool namesB = false;
        for (const Ctrl& k : t.ctrls) namesB |= k.text.find("ID:10005 姓名:陈静") != std::string::npos;
        EXPECT_TRUE(namesB) << "the add-friend window does not name B";
    }
    EXPECT_TRUE(Until([&] { return Blue(xa, At(*ask, 120, 2, 330, 21)) > 150 * 15; }))
        << "the add-friend window's title has no band under it";
    Node verify;
    ASSERT_TRUE(Until([&] {
        const auto edits = a->TreeOf(ask->hwnd).Edits();
        if (!edits.empty()) verify = edits.front();
        return verify.hwnd != 0;
    }));
    ASSERT_TRUE(a->TypeInto(xa, verify.rect, message));
    ASSERT_EQ(a->TypedText(message), message);
    const ScreenRect ok = At(*ask, 76, 209, 151, 230);
    ASSERT_TRUE(xa.Click(ok.CentreX(), ok.CentreY()));
    ASSERT_TRUE(Gone(*a, ask->hwnd)) << "the add-friend window stayed";
    // The find window is put away with its close button.
    const ScreenRect close = At(*find, find->rect.right - find->rect.left - 43, 0, find->rect.right - find->rect.left, 21);
    ASSERT_TRUE(xa.Click(close.CentreX(), close.CentreY()));
    ASSERT_TRUE(Gone(*a, find->hwnd)) << "the find window did not close";

    // B sees the request, from A with A's message, and accepts it with the button.
    const auto request = NewWindowWith(*b, {}, "好友请求");
    ASSERT_TRUE(request) << "B was shown no request";
    std::string seen;
    ASSERT_TRUE(Until([&] {
        const Tree t = b->TreeOf(request->hwnd);
        bool named = false, said = false;
        seen.clear();
        for (const Ctrl& k : t.ctrls) {
            named |= k.text.rfind("张伟 (", 0) == 0;
            seen += "[" + k.text + "] ";
        }
        for (const Node& n : t.windows) {
            said |= (n.cls == "Edit" || n.cls == "EDIT") && n.text == message;
            seen += n.cls + "[" + n.text + "] ";
        }
        return named && said;
    })) << "the request does not show A and the message: " << seen;
    // The display names the window, as a task list and the window manager show it.
    EXPECT_EQ(request->title, "好友请求");
    EXPECT_EQ(xb->TitleAt(request->rect.CentreX(), request->rect.CentreY()), "好友请求");
    const ScreenRect accept = At(*request, 149, 295, 224, 316);
    ASSERT_TRUE(HasCtrlAt(*b, *request, accept));
    EXPECT_TRUE(Until([&] { return Blue(*xb, accept) > 75 * 21 / 2; })) << "the accept button shows no picture";
    ASSERT_TRUE(xb->Click(accept.CentreX(), accept.CentreY()));
    ASSERT_TRUE(Gone(*b, request->hwnd)) << "the request stayed after the answer";

    // Both lists show the other by name; A's new row with B's company.
    const auto rowA = Row(*a, kAskedRow);
    ASSERT_TRUE(rowA) << "A's list does not show B";
    EXPECT_NE(rowA->text.find(kAskedCompany), std::string::npos) << rowA->text;
    EXPECT_TRUE(Row(*b, kAskerRow)) << "B's list does not show A";

    // A chats with B from that row; B reads it.
    const auto chatA = OpenChat(*a, xa, kAskedRow);
    ASSERT_TRUE(chatA) << "the new friend's row opened no chat";
    const auto partsA = PartsOf(*a, *chatA);
    ASSERT_TRUE(partsA);
    ASSERT_TRUE(xa.Click(partsA->input.rect.CentreX(), partsA->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return a->FocusNow().hwnd == partsA->input.hwnd; }));
    ASSERT_TRUE(xa.Type(said));
    ASSERT_TRUE(Until([&] { return a->Text(partsA->input.hwnd) == said; })) << a->Text(partsA->input.hwnd);
    ASSERT_TRUE(xa.Click(partsA->send.CentreX(), partsA->send.CentreY()));
    EXPECT_TRUE(Until([&] { return a->Text(partsA->view.hwnd).find(said) != std::string::npos; }));
    const auto chatB = OpenChat(*b, *xb, kAskerRow);
    ASSERT_TRUE(chatB) << "B's chat with A did not open";
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsB);
    EXPECT_TRUE(Until([&] { return b->Text(partsB->view.hwnd).find(said) != std::string::npos; }))
        << "B's view: " << b->Text(partsB->view.hwnd);
}

// Journey 6: zhangwei and lina, friends in the demo data, each on a screen of their own.
class FaceJourney : public FriendJourney {
protected:
    std::pair<const char*, const char*> Accounts() const override { return {"zhangwei", "lina"}; }
};

// How many pixels of a screen rectangle are within a few steps of `rgb` in each channel (a
// JPEG keeps a plain colour only nearly).
long Near(platform::testing::XInput& x, const ScreenRect& r, uint32_t rgb) {
    const auto px = x.Pixels(r);
    return std::count_if(px.begin(), px.end(), [&](uint32_t p) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 16) return false;
        return true;
    });
}

// The rectangle of the shown control with `text` in a window, once it shows.
std::optional<ScreenRect> CtrlRect(JourneyClient& c, const TopWindow& w, const std::string& text) {
    std::optional<ScreenRect> found;
    Until([&] {
        const Tree tree = c.TreeOf(w.hwnd);
        if (const Ctrl* k = tree.CtrlWithText(text)) found = k->rect;
        return found.has_value();
    });
    return found;
}

bool ListShows(JourneyClient& c, const std::string& text) { return Row(c, text, 0).has_value(); }

// zhangwei picks a JPEG as his face in the avatar dialog and presses 保存: the dialog finishes,
// his own face and lina's row of him show the picture. Then he deletes lina: his list drops her
// and hers drops him.
TEST_F(FaceJourney, AJpegFaceReachesTheFriendAndADeletionLeavesBothLists) {
    constexpr const char* kRowOfA = "张伟(10001)";
    constexpr const char* kRowOfB = "李娜(10002)";
    constexpr uint32_t kMagenta = 0xFF00FF;  // a colour the skins never use
    platform::testing::ScopedTempFolder files;
    const std::string photo = files.Path() + "/face.jpg";
    {
        platform::gfx::SurfacePtr solid = platform::testing::SolidSurface(40, 40, RGB(0xFF, 0x00, 0xFF));
        ASSERT_TRUE(solid &&
                    platform::gfx::SavePictureFileNative(solid.get(), platform::gfx::PictureFormat::Jpeg, 95, photo));
    }
    ASSERT_TRUE(Row(*b, kRowOfA)) << "B's list does not show A";

    // A's own face in the buddy list opens his details; 修改头像 there opens the avatar dialog.
    const auto list = a->WaitWindow(kBuddyList);
    ASSERT_TRUE(list);
    const ScreenRect ownFace = At(*list, 10, 26, 66, 82);
    ASSERT_TRUE(Until([&] { return HasCtrlAt(*a, *list, ownFace); }));
    std::set<uintptr_t> before = Shown(*a);
    ASSERT_TRUE(xa.Click(ownFace.CentreX(), ownFace.CentreY()));
    const auto details = NewWindowWith(*a, before, "修改头像");
    ASSERT_TRUE(details) << "A's face opened no details window with 修改头像";
    const auto change = CtrlRect(*a, *details, "修改头像");
    ASSERT_TRUE(change);
    before = Shown(*a);
    ASSERT_TRUE(xa.Click(change->CentreX(), change->CentreY()));
    const auto avatar = NewWindowWith(*a, before, "本地文件");
    ASSERT_TRUE(avatar) << "the avatar dialog did not open";

    // The JPEG chosen through 本地文件's open dialog shows in the preview; 保存 ends the dialog.
    const auto local = CtrlRect(*a, *avatar, "本地文件");
    ASSERT_TRUE(local);
    ASSERT_TRUE(xa.Click(local->CentreX(), local->CentreY()));
    ASSERT_TRUE(ChooseInDialog(*a, xa, "打开", photo)) << "A's open dialog";
    EXPECT_TRUE(Until([&] { return Near(xa, At(*avatar, 8, 181, 170, 290), kMagenta) >= 40 * 40; }))
        << "the preview does not show the picture";
    const auto save = CtrlRect(*a, *avatar, "保存");
    ASSERT_TRUE(save);
    ASSERT_TRUE(xa.Click(save->CentreX(), save->CentreY()));
    EXPECT_TRUE(Gone(*a, avatar->hwnd)) << "the avatar dialog stayed after 保存";

    // The new face: on A's own face button and on B's row of A.
    EXPECT_TRUE(Until([&] { return Near(xa, ownFace, kMagenta) >= 24 * 24; }, 30000))
        << "A's own face does not show the JPEG";
    const auto rowOfA = Row(*b, kRowOfA);
    ASSERT_TRUE(rowOfA);
    EXPECT_TRUE(Until([&] { return Near(*xb, rowOfA->rect, kMagenta) >= 20 * 20; }, 30000))
        << "B's list does not show A's new face";

    // His details put away with their close box, A deletes B: her row's menu, 删除好友, then 确定
    // in the box that asks.
    const ScreenRect closeDetails = At(*details, 452, 0, 495, 21);
    ASSERT_TRUE(HasCtrlAt(*a, *details, closeDetails));
    ASSERT_TRUE(xa.Click(closeDetails.CentreX(), closeDetails.CentreY()));
    ASSERT_TRUE(Gone(*a, details->hwnd)) << "the details window did not close";
    const auto rowOfB = Row(*a, kRowOfB);
    ASSERT_TRUE(rowOfB);
    before = Shown(*a);
    ASSERT_TRUE(xa.RightClick(rowOfB->rect.CentreX(), rowOfB->rect.CentreY()));
    const auto menu = NewWindowWith(*a, before, "删除好友");
    ASSERT_TRUE(menu) << "B's row opened no menu with 删除好友" << [&] {
        std::string seen;
        for (const TopWindow& w : a->Windows()) {
            seen += "\n[" + w.title + "]";
            for (const Ctrl& k : a->TreeOf(w.hwnd).ctrls) seen += " {" + k.text + "|" + k.tips + "}";
        }
        return seen;
    }();
    const auto remove = CtrlRect(*a, *menu, "删除好友");
    ASSERT_TRUE(remove);
    before = Shown(*a);
    ASSERT_TRUE(xa.Click(remove->CentreX(), remove->CentreY()));
    const auto ask = NewWindowWith(*a, before, "确定");
    ASSERT_TRUE(ask) << "no box asked to confirm the deletion";
    {
        bool names = false;
        for (const Ctrl& k : a->TreeOf(ask->hwnd).ctrls) names |= k.text.find("确定删除好友(李娜(10002))吗？") != std::string::npos;
        EXPECT_TRUE(names) << "the box does not name B";
    }
    const auto ok = CtrlRect(*a, *ask, "确定");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(xa.Click(ok->CentreX(), ok->CentreY()));

    // Both lists drop the other.
    EXPECT_TRUE(Until([&] { return !ListShows(*a, kRowOfB); }, 20000)) << "A's list still shows B";
    EXPECT_TRUE(Until([&] { return !ListShows(*b, kRowOfA); }, 20000)) << "B's list still shows A";
}

}  // namespace
}  // namespace journey

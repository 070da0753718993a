// Journey 1: a user signs in and types, in ASCII and Chinese, into the boxes of the main
// marketing window (the micro-blog compose box, the contact form beside it, the website
// diagnosis address) and into a pop-up window; each box shows exactly what was typed, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

constexpr int kMicroBlog = 30002, kDiagnosis = 30011, kTrade = 30001;
const char kMarketingTitle[] = "LumoraV6全网营销系统";
// The introduction pages' release button, in the marketing window (its page area from 114).
constexpr int kIntroReleaseX = 322, kIntroReleaseY = 114 + 432;
// The trade start page's compose button, in the page, and the pop-up window it opens.
constexpr int kComposeButtonX = 213, kComposeButtonY = 142;
const char kTradeComposeTitle[] = "商贸营销 信息发布";
// The boxes, by their control ids: the compose box and the contact form's name share 4001.
constexpr int kComposeUpper = 4001, kContactName = 4001, kContactText = 4014, kDiagnosisAddress = 4065;

class TypingJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services.server(), std::vector<int>{kMicroBlog, kDiagnosis, kTrade});
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
        const auto main = client->WaitWindow("Lumora");
        ASSERT_TRUE(main);
        mainWindow = *main;
    }

    // The quick-start item with the built-in call `code`, clicked in the main window; a shown
    // marketing window over it is closed first, as a user would.
    void QuickStart(int code) {
        const Ctrl* item = nullptr;
        Tree tree;
        ASSERT_TRUE(Until([&] {
            tree = client->TreeOf(mainWindow.hwnd);
            item = tree.CtrlWithTips("quickstart " + std::to_string(code));
            return item != nullptr;
        })) << "no quick-start item " << code;
        const ScreenRect at = item->rect;
        for (const TopWindow& w : client->Windows())
            if (w.title == kMarketingTitle && x.TopLevelAt(at.CentreX(), at.CentreY()).left == w.rect.left) {
                ASSERT_TRUE(x.Click(w.rect.right - 21, w.rect.top + 10));  // its close button
                ASSERT_TRUE(Until([&] {
                    const ScreenRect top = x.TopLevelAt(at.CentreX(), at.CentreY());
                    return top.left == mainWindow.rect.left && top.top == mainWindow.rect.top;
                }));
            }
        ASSERT_TRUE(x.Click(at.CentreX(), at.CentreY()));
    }

    // The visible edit with `id` in `window` (the leftmost when several share it), once shown.
    Node EditWithId(uintptr_t window, int id, bool rightmost = false) {
        Node found;
        Until([&] {
            found = Node{};
            for (const Node& n : client->TreeOf(window).Edits())
                if (n.id == id && (!found.hwnd || (rightmost ? n.rect.left > found.rect.left : n.rect.left < found.rect.left)))
                    found = n;
            return found.hwnd != 0;
        });
        return found;
    }

    // Typed into the box; what the box then shows.
    std::string TypeAndReadBack(const Node& box, const std::string& text) {
        if (!box.hwnd || !client->TypeInto(x, box.rect, text)) return "(could not type into the box)";
        return client->TypedText(text);
    }

    services::testing::ScopedServices services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
    TopWindow mainWindow;
};

TEST_F(TypingJourney, WhatTheUserTypesShowsOnceInTheMarketingWindowAndInAPopUp) {
    const std::string mixed = "abc XYZ 微博营销你好";

    // The micro-blog page, and from its introduction the compose page with the contact form.
    QuickStart(kMicroBlog);
    const auto marketing = client->WaitWindow(kMarketingTitle);
    ASSERT_TRUE(marketing);
    ASSERT_TRUE(x.Click(marketing->rect.left + kIntroReleaseX, marketing->rect.top + kIntroReleaseY));
    const Node compose = EditWithId(marketing->hwnd, kComposeUpper);
    ASSERT_TRUE(compose.hwnd) << "the compose page did not open";
    EXPECT_EQ(TypeAndReadBack(compose, mixed), mixed) << "the micro-blog compose box";
    const Node contactName = EditWithId(marketing->hwnd, kContactName, true);
    ASSERT_NE(contactName.hwnd, compose.hwnd) << "no contact form beside the compose box";
    EXPECT_EQ(TypeAndReadBack(contactName, "张伟 Zhang"), "张伟 Zhang") << "the contact form's name";
    EXPECT_EQ(TypeAndReadBack(EditWithId(marketing->hwnd, kContactText), "请联系我 ok 😀"), "请联系我 ok 😀")
        << "the contact form's message";

    // The website diagnosis page's address box.
    QuickStart(kDiagnosis);
    ASSERT_TRUE(client->WaitWindow(kMarketingTitle));
    EXPECT_EQ(TypeAndReadBack(EditWithId(marketing->hwnd, kDiagnosisAddress), "www.例子.cn/abc"), "www.例子.cn/abc")
        << "the website diagnosis address";

    // A pop-up: the trade page's compose window, its first box.
    QuickStart(kTrade);
    ASSERT_TRUE(client->WaitWindow(kMarketingTitle));
    const Tree page = client->TreeOf(marketing->hwnd);
    const Node* largest = nullptr;
    for (const Node& n : page.windows)
        if (n.parent == marketing->hwnd && (!largest || (n.rect.right - n.rect.left) * (n.rect.bottom - n.rect.top) >
                                                            (largest->rect.right - largest->rect.left) *
                                                                (largest->rect.bottom - largest->rect.top)))
            largest = &n;
    ASSERT_NE(largest, nullptr) << "the marketing window shows no page";
    ASSERT_TRUE(x.Click(largest->rect.left + kComposeButtonX, largest->rect.top + kComposeButtonY));
    const auto popup = client->WaitWindow(kTradeComposeTitle);
    ASSERT_TRUE(popup) << "the trade compose window did not open";
    Tree popupTree;
    ASSERT_TRUE(Until([&] {
        popupTree = client->TreeOf(popup->hwnd);
        return !popupTree.Edits().empty();
    }));
    EXPECT_EQ(TypeAndReadBack(popupTree.Edits().front(), mixed), mixed) << "the pop-up's first box";
}

}  // namespace
}  // namespace journey

// Journey 1: a user signs in and types, in ASCII and Chinese, into the boxes of the main
// marketing window (the micro-blog compose box, the contact form beside it, the website
// diagnosis address) and into a pop-up window; each box shows exactly what was typed, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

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

class TypingJourney : public OneClientJourney {
protected:
    void SetUp() override {
        StartClient({kMicroBlog, kDiagnosis, kTrade});
        if (!Started()) return;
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

// The buddy list's search box: Chinese typed into it shows whole, no row of the glyphs cut off
// at the box's edges.
TEST_F(TypingJourney, TheBuddyListSearchBoxShowsChineseWhole) {
    const auto list = client->WaitWindow("企业通讯");
    ASSERT_TRUE(list);
    std::optional<ScreenRect> search;
    ASSERT_TRUE(Until([&] {
        const Tree tree = client->TreeOf(list->hwnd);
        if (const Ctrl* c = tree.CtrlWithText("[搜索好友]")) search = c->rect;
        return search.has_value();
    })) << "the buddy list shows no search box";
    ASSERT_TRUE(x.Click(search->CentreX(), search->CentreY()));
    // The edit window the click focused, and where it lies.
    Node box;
    ASSERT_TRUE(Until([&] {
        const Focus f = client->FocusNow();
        for (const TopWindow& w : client->Windows())
            for (const Node& n : client->TreeOf(w.hwnd).windows)
                if (f.hwnd && n.hwnd == f.hwnd && strcasecmp(n.cls.c_str(), "Edit") == 0) box = n;
        return box.hwnd != 0;
    })) << "the click gave the search box no focus";
    const ScreenRect& r = box.rect;
    ASSERT_TRUE(x.Type("深圳"));
    ASSERT_TRUE(Until([&] { return client->Text(box.hwnd) == "深圳"; })) << client->Text(box.hwnd);
    // The text's ink, against the box's own ground (its most common colour): the lowest row of
    // it lies above the box's last row, which a glyph cut by the box's edge would reach.
    int lowest = -1, highest = -1;
    ASSERT_TRUE(Until([&] {
        const std::vector<uint32_t> px = x.Pixels(r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (px.size() != static_cast<size_t>(w) * h) return false;
        std::vector<uint32_t> sorted = px;
        std::sort(sorted.begin(), sorted.end());
        uint32_t ground = sorted.front();
        size_t best = 0;
        for (size_t i = 0; i < sorted.size();) {
            size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
            if (j - i > best) best = j - i, ground = sorted[i];
            i = j;
        }
        // Dark ink: each channel well below the ground's. A column dark from top to bottom is
        // the caret, not text.
        auto ink = [&](int x0, int y) {
            const uint32_t p = px[static_cast<size_t>(y) * w + x0];
            return ((p >> 16) & 0xFF) + 0x40 < ((ground >> 16) & 0xFF) && ((p >> 8) & 0xFF) + 0x40 < ((ground >> 8) & 0xFF);
        };
        lowest = highest = -1;
        for (int x0 = 0; x0 < w; ++x0) {
            int rows = 0;
            for (int y = 0; y < h; ++y) rows += ink(x0, y);
            if (rows == h) continue;
            for (int y = 0; y < h; ++y)
                if (ink(x0, y)) {
                    if (highest < 0 || y < highest) highest = y;
                    lowest = std::max(lowest, y);
                }
        }
        return highest >= 0 && lowest - highest >= 8;
    })) << "no text shows in the box";
    EXPECT_LT(lowest, r.bottom - r.top - 1) << "the glyphs run into the box's lower edge (ink rows " << highest << " to "
                                           << lowest << " of " << r.bottom - r.top << ")";
    EXPECT_GT(highest, 0) << "the glyphs run into the box's upper edge";
}

}  // namespace
}  // namespace journey

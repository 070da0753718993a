#include "platform/base/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SharedText;

TEST(SharedText, HoldersOfOneTextShareOneCopyUntilTheLastLetsItGo) {
    SharedText a("skins/default/market/btn_del.png");
    SharedText b(std::string("skins/default/market/") + "btn_del.png");
    EXPECT_EQ(a.GetString(), b.GetString()) << "one copy";
    EXPECT_TRUE(a == "skins/default/market/btn_del.png");
    a.Empty();
    b.Empty();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ(a.GetString(), "");
    // Let go by every holder, the text is made again when asked for.
    SharedText c("skins/default/market/btn_del.png");
    EXPECT_STREQ(c.GetString(), "skins/default/market/btn_del.png");
    EXPECT_TRUE(SharedText("") .IsEmpty());
    EXPECT_TRUE(SharedText(static_cast<const char*>(nullptr)).IsEmpty());
}

// Threads taking and letting go of the same few texts at once: a text being let go while
// another holder asks for it is never handed out freed (the sanitizers watch the memory).
TEST(SharedText, TextsTakenAndLetGoOnManyThreadsStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20000; ++i) {
                const std::string text = "picture-" + std::to_string((i + t) % 3) + ".png";
                SharedText held(text.c_str());
                ASSERT_EQ(held.str(), text);
            }
        });
    for (auto& th : threads) th.join();
}

}  // namespace

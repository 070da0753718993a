/*
 * Runs the plugin against a test server and follows events from the network to the panel's list,
 * the chat part and the main window. A second client, Bert, supplies the other side by signing in,
 * leaving and sending commands. Delivery is asynchronous, so the tests wait for the expected call
 * or event before they go on to the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "interfaces/wirelink/transfer.h"
#include "palbook/mask_status.h"
#include "palbook/tests/client_fixture.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace palbook {
namespace {

using wirelink::testing::ImTestBed;

using PalbookNetworkTest = testing::PalbookClientTest;

TEST_F(PalbookNetworkTest, TheHeaderShowsTheOwnUser) {
    EXPECT_EQ(plugin->MainWindow().OwnName(), "安娜");
    EXPECT_EQ(plugin->MainWindow().OwnStatus(), "在线");
    EXPECT_EQ(plugin->MainWindow().OwnMaskStatus(), -1);  // nothing stored for the account yet
}

TEST_F(PalbookNetworkTest, AFriendComingGoingRenamedAndDeletedReachesThePanel) {
    const std::string id = std::to_string(b);
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    EXPECT_TRUE(Heard("list 11027 " + id + " 0"));
    // Destroying Bert's client takes him offline, which the list hears as 11028.
    bert.reset();
    EXPECT_TRUE(Heard("list 11028 " + id + " 0"));
    EXPECT_TRUE(Logged("palaver promsgfriendgo " + id));  // the chat window hears it too

    ASSERT_EQ(CMD_EditFriendName(b, "老伯"), 1);
    EXPECT_TRUE(Heard("OnFriendNameChange " + id + ";老伯"));
    EXPECT_TRUE(Logged("palaver onfriendnamechange " + id + ";老伯"));

    ASSERT_EQ(CMD_DisJoin(b, 1700000001), 1);
    EXPECT_TRUE(Heard("list 11026 " + id + " 0"));
}

// B asks A's status: A answers with its own and B's status reaches the list.
TEST_F(PalbookNetworkTest, AStatusQueryIsAnsweredAndApplied) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    // Listening starts before the query is sent, so the answer cannot slip past.
    wirelink::testing::EventRecorder bertEvents(*bert);
    {
        // CMD_ calls act for the current client. The scope makes that Bert for this one command
        // and ends before the checks.
        wirelink::detail::ScopedCurrentClient current(*bert);
        ASSERT_EQ(CMD_TextUp(a, MaskStatusCommand(kMaskQuery, 2).c_str()), 1);
    }
    EXPECT_TRUE(Heard("list 11029 " + std::to_string(b) + " 2"));
    auto answer = bertEvents.WaitFor([](const wirelink::testing::EventRecorder::Event& e) {
        return e.type == TNW_EVENT_CHAT && TPChat(e.Field("content").c_str()).GetType() == kMaskAnswer;
    });
    ASSERT_EQ(answer.type, TNW_EVENT_CHAT);
    EXPECT_EQ(answer.Int("senderid"), a);
    int status = 0;
    ASSERT_TRUE(ParseMaskStatus(answer.Field("content"), &status));
    // Compared with the window's own value, -1 here as nothing is stored; the initial 0 could not
    // pass for it.
    EXPECT_EQ(status, plugin->MainWindow().OwnMaskStatus());
}

// Events that arrive while and after the window goes: nothing reaches the deleted objects.
TEST_F(PalbookNetworkTest, TeardownWhileEventsArriveDeliversNothingAfterwards) {
    auto& client = wirelink::detail::ProcessClient();
    // Nothing is pumped between these events and the reset, so deliveries may still be waiting
    // when the plugin is destroyed.
    for (int i = 0; i < 200; ++i) wirelink::testing::InjectEvent(client, TNW_EVENT_FRIEND_ONLINE, b);
    plugin.reset();
    for (int i = 0; i < 200; ++i) wirelink::testing::InjectEvent(client, TNW_EVENT_FRIEND_OFFLINE, b);
    platform::ui::PumpPending();
    // The log keeps its earlier lines, so the test compares its length.
    const size_t heard = calls.size();
    wirelink::testing::EventRecorder events(client);
    ASSERT_EQ(CMD_EditFriendName(b, "老伯"), 1);
    // The recorder's copy proves that the rename event was really delivered; only then does an
    // unchanged log mean anything.
    ASSERT_EQ(events.WaitFor(TNW_EVENT_RENAME).type, TNW_EVENT_RENAME);
    platform::ui::PumpPending();
    EXPECT_EQ(calls.size(), heard);
}

}  // namespace
}  // namespace palbook

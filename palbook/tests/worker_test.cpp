/*
 * Runs the buddy list's worker against the fixture's IM test bed, with bert as the friend. One
 * test checks what the list sends when it starts, the other deletes the plugin under load and then
 * compares counts of calls and log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palbook/mask_status.h"
#include "palbook/tests/client_fixture.h"

namespace palbook {
namespace {

// B is online before the buddy list starts.
class WorkerTest : public testing::PalbookClientTest {
protected:
    // Leaves creation to the test body, which signs the friend in first and then calls Make().
    bool MakeAtStart() override { return false; }
};

TEST_F(WorkerTest, AtStartEveryOnlineFriendIsAskedForItsStatus) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    wirelink::testing::EventRecorder bertHears(*bert);
    Make();
    ASSERT_NE(Window().WorkerThreadId(), 0u);
    // Other chat events may arrive first, so the body's type is matched as well as the event's.
    auto asked = bertHears.WaitFor([](const wirelink::testing::EventRecorder::Event& e) {
        return e.type == TNW_EVENT_CHAT && TPChat(e.Field("content").c_str()).GetType() == kMaskQuery;
    });
    ASSERT_EQ(asked.type, TNW_EVENT_CHAT);
    EXPECT_EQ(asked.Int("senderid"), a);
}

// The teardown while the worker is busy, the list keeps reloading and events still arrive:
// no hang, and nothing reaches the deleted objects.
TEST_F(WorkerTest, TeardownWhileTheWorkerIsBusyEndsCleanly) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    Make();
    auto& client = wirelink::detail::ProcessClient();
    for (int i = 0; i < 100; ++i) {
        plugin->Panel()->PostMsg(328724, 0, 0);  // the list loaded: faces and statuses again
        wirelink::testing::InjectEvent(client, TNW_EVENT_FRIEND_ONLINE, b);
        InjectPacket(TNW_EVENT_CHAT, {{"senderid", std::to_string(b)}, {"time", "100"}, {"content", ChatBody("x", 8)}});
    }
    // The result is not checked: this only lets a backlog build up before the teardown.
    platform::ui::PumpUntil([&] { return Window().PendingCount() > 5; });
    plugin.reset();
    for (int i = 0; i < 50; ++i) wirelink::testing::InjectEvent(client, TNW_EVENT_FRIEND_OFFLINE, b);
    platform::ui::PumpPending();
    // The counts are taken after pumping, so that messages queued before this point are not blamed
    // on later events.
    const size_t heard = calls.size();
    const size_t logged = parts.lines.size();
    {
        wirelink::detail::ScopedCurrentClient current(*bert);
        ASSERT_EQ(CMD_TextUp(a, ChatBody("late").c_str()), 1);
    }
    // The rename's event shows that the client still delivers after the teardown, so unchanged
    // counts mean more than silence.
    wirelink::testing::EventRecorder events(client);
    ASSERT_EQ(CMD_EditFriendName(b, "老伯"), 1);
    ASSERT_EQ(events.WaitFor(TNW_EVENT_RENAME).type, TNW_EVENT_RENAME);
    platform::ui::PumpPending();
    EXPECT_EQ(calls.size(), heard);
    EXPECT_EQ(parts.lines.size(), logged);
}

}  // namespace
}  // namespace palbook

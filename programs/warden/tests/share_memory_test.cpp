// The shared user list: what the clients write, what warden reads, prunes and removes, under
// one lock per change.
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/named_mutex.h"
#include "platform/base/process.h"
#include "platform/base/shared_memory.h"
#include "programs/warden/share_memory.h"
#include "programs/warden/tests/warden_fixture.h"

namespace warden {
namespace {

// Checks the shared user list through the XML text it holds. Each test gets a mapping and a mutex
// under fresh names, so no list is carried from one test to the next. Entries go in by Write or
// Add and are then looked up by user number, pruned by a predicate on the process id, or removed
// by name. A second TShareMemory or a raw mapping opened under the same names plays the other
// program.
class ShareMemoryTest : public ::testing::Test {
protected:
    std::string mapping = testing::UniqueName("map");
    std::string mutex = testing::UniqueName("mutex");
    // Declared after both names: members are built in declaration order, and this one reads the
    // two strings.
    TShareMemory list{mapping.c_str(), mutex.c_str()};
};

// A pid that no longer runs: a child that ended and was reaped.
int DeadPid() {
    const int pid = platform::SpawnProcess(platform::ResolveProgram("true"), {}, testing::Native());
    // An ended child keeps its pid until it is waited for, so the pid counts as dead only after
    // this wait.
    platform::WaitProcess(pid, 10000);
    return pid;
}

TEST_F(ShareMemoryTest, PruneKeepsOnlyEntriesOfLiveProcesses) {
    ASSERT_TRUE(list.Mapped());
    const std::string live = std::to_string(::getpid());
    const std::string dead = std::to_string(DeadPid());
    ASSERT_TRUE(list.Write("<users><user><name>1</name><process>" + live + "</process></user>"
                           "<user><name>2</name><process>" + dead + "</process></user>"
                           "<user><name>3</name></user></users>"));
    // Two entries go: user 2, whose process ended, and user 3, which names no process.
    EXPECT_EQ(list.PruneDeadUsers([](DWORD pid) { return platform::ProcessExists(static_cast<int>(pid)); }), 2);
    EXPECT_EQ(list.GetProcessOfUser(1, false), static_cast<DWORD>(::getpid()));
    EXPECT_EQ(list.GetProcessOfUser(2, false), 0u);
    EXPECT_EQ(list.GetProcessOfUser(3, false), 0u);
}

TEST_F(ShareMemoryTest, WardenReadsAndRemovesWhatClientsWrote) {
    ASSERT_TRUE(list.Add(7, 1001));
    ASSERT_TRUE(list.Add(8, 1002));
    ASSERT_TRUE(list.Add(9, 1001));  // the same process signs in again: its old entry goes
    EXPECT_EQ(list.GetProcessOfUser(7, false), 0u);
    EXPECT_EQ(list.GetProcessOfUser(9, false), 1001u);
    // The true removes the entry along with the lookup, so the next line finds 0.
    EXPECT_EQ(list.GetProcessOfUser(8, true), 1002u);
    EXPECT_EQ(list.GetProcessOfUser(8, false), 0u);
    EXPECT_FALSE(list.RemoveUserFromList("09"));  // names compare exactly
    EXPECT_TRUE(list.RemoveUserFromList("9"));
    EXPECT_EQ(list.Read().find("<user>"), std::string::npos);
}

TEST_F(ShareMemoryTest, TextsThatDoNotParseOrFillTheViewAreLeftAsTheyAre) {
    ASSERT_TRUE(list.Write("<users><user>"));
    // The predicate calls every process dead, yet the count is 0 because no entry could be read.
    EXPECT_EQ(list.PruneDeadUsers([](DWORD) { return false; }), 0);
    EXPECT_FALSE(list.RemoveUserFromList("1"));
    EXPECT_EQ(list.Read(), "<users><user>");

    // Another writer filled all 4096 bytes without a NUL: reads stop at the view's end.
    HANDLE raw = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kShareMemoryBytes, mapping.c_str());
    ASSERT_NE(raw, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(raw, FILE_MAP_ALL_ACCESS, 0, 0, kShareMemoryBytes));
    ASSERT_NE(view, nullptr);
    std::memset(view, 'x', kShareMemoryBytes);
    EXPECT_EQ(list.Read().size(), kShareMemoryBytes);
    EXPECT_EQ(list.GetProcessOfUser(1, true), 0u);
    EXPECT_EQ(list.PruneDeadUsers([](DWORD) { return false; }), 0);
    UnmapViewOfFile(view);
    CloseHandle(raw);
}

TEST_F(ShareMemoryTest, ConcurrentWritersLoseNoEntry) {
    constexpr int kEach = 20;
    auto writer = [&](int base) {
        TShareMemory own(mapping.c_str(), mutex.c_str());
        // User and process numbers are all distinct, so no Add replaces an earlier entry of the
        // same process.
        for (int i = 0; i < kEach; ++i) own.Add(base + i, static_cast<DWORD>(base + i));
    };
    std::thread a(writer, 100), b(writer, 200);
    // This prune drops nobody itself; an entry would go missing only if a change slipped between
    // its read and its write.
    for (int i = 0; i < kEach; ++i) list.PruneDeadUsers([](DWORD) { return true; });
    a.join();
    b.join();
    for (int base : {100, 200})
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(list.GetProcessOfUser(base + i, false), static_cast<DWORD>(base + i));
}

}  // namespace
}  // namespace warden

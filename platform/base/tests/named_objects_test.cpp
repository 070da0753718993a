/*
 * Checks mutexes and shared memory mappings across handles, threads and processes, and the file
 * names that stand behind the named ones. Tests that create objects by name draw a fresh one from
 * UniqueName, so nothing left by another test or run is found. Child supplies a second process
 * that keeps its handles open until it is killed, which shows both sharing and the sudden death of
 * a holder. A named object exists as long as something holds it, and GetLastError after a create
 * tells a new object from one that was already there.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/base/named_mutex.h"
#include "platform/base/named_object_files.h"
#include "platform/base/shared_memory.h"

namespace {

// The pid keeps concurrent runs apart and the counter keeps calls within one run apart. Call it
// before forking a Child, so that both processes use the same name.
std::string UniqueName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// The thread that owns a mutex can take it again, so only a wait from a different thread shows
// whether it is free. The mutex is not released here after a successful wait.
DWORD WaitOnOtherThread(HANDLE h, DWORD timeoutMs) {
    DWORD result = WAIT_FAILED;
    std::thread([&] { result = WaitForSingleObject(h, timeoutMs); }).join();
    return result;
}

// A forked child that runs `body` once the parent says go, reports one byte back and then
// stays alive (holding whatever it opened) until it is killed.
class Child {
public:
    // Forks at once, so variables that `body` captures by reference are the child's copies as they
    // stood at this moment. Later changes in the parent are not seen there, and the report byte is
    // the way back.
    template <class Body>
    explicit Child(Body body) {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            char go;
            // _exit leaves without running the exit handlers and static destructors copied from
            // the parent.
            if (read(toChild_[0], &go, 1) != 1) _exit(2);
            char report = body();
            if (write(toParent_[1], &report, 1) != 1) _exit(2);
            // The child must not return from the constructor, or it would run the rest of the test
            // as a second copy.
            for (;;) pause();
        }
    }
    ~Child() {
        Kill();
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]}) close(fd);
    }
    // Lets the child run its body and returns its report.
    char Run() {
        // Good for one call, since the child reads a single go. It returns after `body` has
        // finished, so what the child opened is in place by then. A failed write or read gives 0,
        // which matches neither the 'c' nor the 'x' the bodies report.
        char go = 'g', report = 0;
        if (write(toChild_[1], &go, 1) != 1 || read(toParent_[0], &report, 1) != 1) return 0;
        return report;
    }
    // SIGKILL cannot be caught, so the child closes nothing itself, as in a crash. Waiting for it
    // means its descriptors are gone before the test goes on. Resetting pid_ makes the
    // destructor's later call do nothing.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // False after a failed pipe as well as a failed fork, since both leave pid_ at -1.
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

TEST(NamedObjectFileName, StaysInsideTheFolderAndKeepsNamesApart) {
    const std::string longName(300, 'x');
    // These are names that could leave the folder or collide. "a%2Fb" is what "a/b" becomes under
    // percent escaping, so an encoding that left '%' alone would give both the same file. The 300
    // characters exceed the 255 bytes Linux allows in a file name.
    const char* names[] = {"lumora_TMutexShareMem", "../../etc/passwd", "a/b", "a%2Fb", "a\\b", "名字", ".", "..",
                           longName.c_str()};
    std::set<std::string> seen;
    for (const char* name : names) {
        std::string file = platform::NamedObjectFileName("mutex", name);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_LT(file.size(), 200u) << name;
        EXPECT_TRUE(file.starts_with("mutex.")) << name;
        EXPECT_TRUE(seen.insert(file).second) << "two names share the file " << file;
    }
    // The Global and Local prefixes do not count, so all three spellings reach one object.
    EXPECT_EQ(platform::NamedObjectFileName("mutex", "Global\\x"), platform::NamedObjectFileName("mutex", "x"));
    EXPECT_EQ(platform::NamedObjectFileName("mutex", "Local\\x"), platform::NamedObjectFileName("mutex", "x"));
}

TEST(NamedMutex, ReportsExistingWhileAnyHandleIsOpen) {
    std::string name = UniqueName("mutex_exists");
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(first, nullptr);
    // The failed open left ERROR_FILE_NOT_FOUND behind, so a successful create has to reset the
    // last error itself.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Had the create with TRUE taken the mutex, the test's thread would own it and this wait would
    // time out.
    EXPECT_EQ(WaitOnOtherThread(first, 0), WAIT_OBJECT_0) << "initial ownership is ignored for an existing mutex";
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);

    // The creating handle goes first, to show that any open handle keeps the name in existence.
    CloseHandle(first);
    CloseHandle(opened);
    HANDLE third = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "one handle is still open";
    CloseHandle(third);
    CloseHandle(second);
}

// The parameter chooses a named mutex (true) or an unnamed one (false); both must follow the same
// rules.
class MutexOwnership : public ::testing::TestWithParam<bool> {};

TEST_P(MutexOwnership, IsPerThreadAndRecursive) {
    std::string name = UniqueName("mutex_owner");
    HANDLE m = CreateMutexA(nullptr, TRUE, GetParam() ? name.c_str() : nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owned twice now
    EXPECT_EQ(WaitOnOtherThread(m, 0), WAIT_TIMEOUT);
    // A zero timeout returns at once, while 30 ms has to wait and then give up.
    EXPECT_EQ(WaitOnOtherThread(m, 30), WAIT_TIMEOUT);

    // Starts as TRUE so that the check passes only if the other thread really stored a failure.
    BOOL releasedElsewhere = TRUE;
    std::thread([&] { releasedElsewhere = ReleaseMutex(m); }).join();
    EXPECT_FALSE(releasedElsewhere);

    // The create and the wait each count as one acquisition: this release goes from 2 to 1, the
    // next from 1 to 0, and a third is refused.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitOnOtherThread(m, 0), WAIT_TIMEOUT) << "still owned once";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // A waiting thread gets the mutex as soon as the owner lets go.
    ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        acquired = WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0;
        // The release has to happen on this thread, because it is the owner.
        ReleaseMutex(m);
    });
    // The waiter may or may not be blocked yet; its wait must succeed in either order.
    EXPECT_TRUE(ReleaseMutex(m));
    waiter.join();
    EXPECT_TRUE(acquired);
    CloseHandle(m);
}

INSTANTIATE_TEST_SUITE_P(NamedAndUnnamed, MutexOwnership, ::testing::Bool());

TEST(NamedMutex, IsSharedWithAnotherProcessAndFreedWhenItDies) {
    std::string name = UniqueName("mutex_process");
    Child child([&] {
        HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
        // 'c' means that the mutex was new and the child's thread owns it from the start.
        return m && GetLastError() == ERROR_SUCCESS ? 'c' : 'x';
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Run(), 'c');

    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);

    // Kill returns once the child is gone, which is why a zero timeout is enough for the next
    // wait.
    child.Kill();
    // The owner died holding it: ours now, flagged as abandoned.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    // An abandoned wait still grants ownership, so it needs its release. The flag is reported
    // once, and the next wait is an ordinary success.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);

    // Nobody holds it any more, so it is new again.
    HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0) << "an earlier life's abandonment is forgotten";
    ReleaseMutex(again);
    CloseHandle(again);
}

// A program that allows one instance takes ERROR_ALREADY_EXISTS to mean that another copy is
// running. The child here never owns the mutex, so its open handle alone must stop counting when
// it dies.
TEST(NamedMutex, CrashedHolderWithoutOwnershipNoLongerCountsAsRunning) {
    std::string name = UniqueName("single_instance");
    Child child([&] { return CreateMutexA(nullptr, FALSE, name.c_str()) ? 'c' : 'x'; });
    ASSERT_EQ(child.Run(), 'c');
    HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Closed before the kill, or this handle would keep the mutex in existence and the third
    // create would find it.
    CloseHandle(second);

    child.Kill();
    HANDLE third = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(third);
}

// Also used as a view offset, so it must stay a multiple of the page size, which is 4096 on x86-64
// Linux.
const DWORD kSize = 4096;

// Path of the file behind a named mapping, for checking what is left on disk apart from what an
// open by name reports.
std::string MappingFile(const std::string& name) {
    return platform::NamedObjectFolder() + "/" + platform::NamedObjectFileName("map", name.c_str());
}

TEST(SharedMemory, NamedMappingIsSharedZeroedAndRemovedWithItsLastHolder) {
    std::string name = UniqueName("shared_list");
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // A size of 0 maps everything from the offset to the end, here all 4096 bytes.
    auto* viewA = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(viewA, nullptr);
    EXPECT_EQ(viewA[0], 0);
    EXPECT_EQ(viewA[kSize - 1], 0);
    std::strcpy(viewA, "<users/>");

    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(reader, nullptr);
    auto* viewR = static_cast<const char*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, kSize));
    ASSERT_NE(viewR, nullptr);
    EXPECT_STREQ(viewR, "<users/>");
    // The handle was opened for reading, so it cannot yield a writable view.
    EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // One byte more than the mapping holds is refused, not cut down to fit.
    EXPECT_EQ(MapViewOfFile(a, FILE_MAP_READ, 0, 0, kSize + 1), nullptr);

    // Handles closed, one view left: the mapping lives on and is still found by name.
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(reader);
    EXPECT_TRUE(UnmapViewOfFile(viewA));
    EXPECT_FALSE(UnmapViewOfFile(viewA));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    HANDLE again = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    // Closed at once, so that viewR is the last holder when it is unmapped.
    CloseHandle(again);
    EXPECT_TRUE(std::filesystem::exists(MappingFile(name)));

    EXPECT_TRUE(UnmapViewOfFile(viewR));
    EXPECT_FALSE(std::filesystem::exists(MappingFile(name)));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SharedMemory, AnotherProcessSeesTheSameBytes) {
    std::string name = UniqueName("kickoff_slot");
    // Forked before the mapping is created, so the child inherits neither handle nor view and must
    // find the memory by name.
    Child child([&] {
        HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        auto* view = h ? static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
        if (!view || std::strcmp(view, "recovering=1") != 0) return 'x';
        std::strcpy(view, "recovering=0");
        return 'c';
    });
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    ASSERT_NE(h, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "recovering=1");
    // 'c' shows that the child read the parent's text; the comparison after it shows the child's
    // write coming back.
    ASSERT_EQ(child.Run(), 'c');
    EXPECT_STREQ(view, "recovering=0");
    UnmapViewOfFile(view);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(MappingFile(name))) << "the child still holds it";
    child.Kill();
    // This open has to come before the check for the file. A killed process leaves its file
    // behind, and it is the open that finds no living holder and clears it away.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr) << "and takes it away with it";
    EXPECT_FALSE(std::filesystem::exists(MappingFile(name)));
}

TEST(SharedMemory, MemoryLeftByACrashedCreatorIsNotFoundAndStartsOverZeroed) {
    std::string name = UniqueName("crashed");
    Child child([&] {
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
        auto* view = h ? static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
        if (!view) return 'x';
        std::strcpy(view, "stale");
        return 'c';
    });
    ASSERT_EQ(child.Run(), 'c');
    child.Kill();
    ASSERT_TRUE(std::filesystem::exists(MappingFile(name))) << "a killed holder cannot clean up";

    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Memory taken over from the dead creator without clearing would show the 's' of "stale" here.
    EXPECT_EQ(view[0], 0);
    UnmapViewOfFile(view);
    CloseHandle(h);
}

TEST(SharedMemory, UnnamedMappingSharesMemoryBetweenItsViews) {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2 * kSize, nullptr);
    ASSERT_NE(h, nullptr);
    auto* whole = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // The offset is given as high and low halves, then the size: this view covers bytes 4096 to
    // 8191, so its byte 0 is whole[4096].
    auto* second = static_cast<char*>(MapViewOfFile(h, FILE_MAP_READ, 0, kSize, kSize));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(second, nullptr);
    whole[kSize] = 'z';
    EXPECT_EQ(second[0], 'z');
    // Offset 10 is not on a page boundary.
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 10, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    // A mapping has a handle but no signalled state to wait for.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    UnmapViewOfFile(whole);
    UnmapViewOfFile(second);
    CloseHandle(h);
    // With no file behind the mapping to take a size from, a size of 0 is refused.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
}

}  // namespace

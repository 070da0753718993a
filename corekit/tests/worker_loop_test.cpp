/*
 * Runs the worker loop on a real thread and checks which posted messages come back to its owner.
 * Owner records each step under its lock along with the thread that delivered it. The test posts a
 * mix of messages, waits for the thread to end, then compares the record.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "corekit/runtime.h"
#include "corekit/worker_loop.h"
#include "platform/base/clock.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"

namespace {

class Owner : public corekit::TWorkerOwner {
public:
    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> g(lock);
        steps.push_back({message, wParam, lParam, std::this_thread::get_id()});
    }
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::thread::id thread;
    };
    std::mutex lock;
    std::vector<Step> steps;
};

// Numbered messages reach the owner on the worker in the order posted; messages below 1025
// other than the quit command do not, and the quit command ends the thread.
TEST(WorkerLoop, HandsNumberedMessagesToTheOwnerUntilQuit) {
    Owner owner;
    DWORD id = 0;
    // The parameter crosses as void*, which carries no type, so the pointer is converted to the
    // base class first.
    HANDLE thread = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(&owner), 0, &id);
    ASSERT_NE(thread, nullptr);
    while (!PostThreadMessageA(id, WM_USER, 0, 0)) Sleep(1);
    // Posting fails until the thread has a message queue, so the repeated WM_USER post above
    // doubles as the wait for it. WM_USER is 1024, one below the range handed on, so it adds no
    // step.
    ASSERT_TRUE(PostThreadMessageA(id, 2025, 7, -1));
    ASSERT_TRUE(PostThreadMessageA(id, WM_COMMAND, 17, 0));  // not the quit command
    ASSERT_TRUE(PostThreadMessageA(id, 1025, 1, 2));
    ASSERT_TRUE(PostThreadMessageA(id, WM_COMMAND, TCMD_QUIT, 0));
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    // The thread has ended, so steps is read without the lock. Five messages were accepted and two
    // became steps.
    ASSERT_EQ(owner.steps.size(), 2u);
    EXPECT_EQ(owner.steps[0].message, 2025u);
    EXPECT_EQ(owner.steps[0].wParam, 7u);
    EXPECT_EQ(owner.steps[0].lParam, -1);
    EXPECT_EQ(owner.steps[1].message, 1025u);
    EXPECT_NE(owner.steps[0].thread, std::this_thread::get_id());
}

}  // namespace

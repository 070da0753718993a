/*
 * Loads two probe modules into one process and checks that each keeps a client of its own. Module
 * opens a library and looks up its probe functions; the test then creates and destroys the clients
 * in turn, checking after each step that the other module is unaffected.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "letterbox/mail_flat.h"
#include "platform/testing/test_modules.h"

namespace {

struct Module {
    explicit Module(const char* name) {
        // RTLD_LOCAL keeps one module's symbols from serving the other. If loading fails, every
        // pointer stays null and the destructor closes nothing.
        handle = dlopen(platform::testing::TestModuleFile(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        create = reinterpret_cast<void* (*)()>(dlsym(handle, "probe_create"));
        destroy = reinterpret_cast<void (*)()>(dlsym(handle, "probe_destroy"));
        client = reinterpret_cast<void* (*)()>(dlsym(handle, "probe_client"));
        msgCount = reinterpret_cast<int (*)()>(dlsym(handle, "probe_msg_count"));
    }
    ~Module() {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    void* (*create)() = nullptr;
    void (*destroy)() = nullptr;
    void* (*client)() = nullptr;
    int (*msgCount)() = nullptr;
};

// Two modules in one process, each with its own client, as letterbox and rolodex are.
TEST(MailModules, EachModuleReachesItsOwnClient) {
    Module a("mail_probe_a"), b("mail_probe_b");
    ASSERT_NE(a.handle, nullptr) << dlerror();
    ASSERT_NE(b.handle, nullptr) << dlerror();
    ASSERT_TRUE(a.create && b.create && a.client && b.client && a.msgCount && a.destroy);
    EXPECT_EQ(dlsym(a.handle, "MailSvcRequestMsgCount"), nullptr) << "the core is not exported";

    void* clientA = a.create();
    EXPECT_EQ(a.client(), clientA);
    // Creating a client in one module leaves the other with none, which its message count reports
    // as -1.
    EXPECT_EQ(b.client(), nullptr);
    EXPECT_EQ(b.msgCount(), -1);
    EXPECT_EQ(letterbox::MailSvcClient(), nullptr) << "nor shared with the program";

    void* clientB = b.create();
    EXPECT_NE(clientA, clientB);
    EXPECT_EQ(b.client(), clientB);
    EXPECT_EQ(a.client(), clientA);

    a.destroy();
    EXPECT_EQ(a.client(), nullptr);
    EXPECT_EQ(a.msgCount(), -1);
    EXPECT_EQ(b.client(), clientB);
    b.destroy();
}

}  // namespace

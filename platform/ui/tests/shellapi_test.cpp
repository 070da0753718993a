#include "platform/ui/shellapi.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

namespace {

struct Launched {
    std::string program;
    std::vector<std::string> args;
};

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string& program, const std::vector<std::string>& args) { launched.push_back({program, args}); });
    }
    void TearDown() override { platform::ui::testing::SetShellLaunchHook(nullptr); }

    static intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

    std::vector<Launched> launched;
    platform::testing::ScopedTempFolder folder;
};

TEST_F(ShellExecuteTest, WebAddressesOpenAsOneArgumentAndEverythingElseIsRefused) {
    struct Case {
        const char* operation;
        const char* file;
        const char* parameters;
        intptr_t result;  // 0: started (above 32)
    } cases[] = {
        {"open", "http://example.com/a?b=1&c=2", nullptr, 0},
        {nullptr, "HTTPS://example.com/", nullptr, 0},
        {"OPEN", "https://例子.cn/路径", "", 0},
        {"print", "http://example.com/", nullptr, SE_ERR_NOASSOC},
        {"open", "http://example.com/", "--help", SE_ERR_NOASSOC},
        {"open", "http://", nullptr, SE_ERR_NOASSOC},
        {"open", "http:///etc/passwd", nullptr, SE_ERR_NOASSOC},
        {"open", "http://a b", nullptr, SE_ERR_NOASSOC},
        {"open", "http://a\nb", nullptr, SE_ERR_NOASSOC},
        {"open", "www.example.com", nullptr, SE_ERR_NOASSOC},
        {"open", "mailto:a@example.com", nullptr, SE_ERR_NOASSOC},
        {"open", "javascript:alert(1)", nullptr, SE_ERR_NOASSOC},
        {"open", "file:///etc/passwd", nullptr, SE_ERR_NOASSOC},
        {"open", "ftp://example.com/", nullptr, SE_ERR_NOASSOC},
        {"open", "--version", nullptr, SE_ERR_NOASSOC},
        {"open", "C:\\Windows\\notepad.exe", nullptr, SE_ERR_NOASSOC},
        {"open", "/bin/sh", "-c id", SE_ERR_NOASSOC},
        {"open", "", nullptr, SE_ERR_FNF},
        {"open", nullptr, nullptr, SE_ERR_FNF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        launched.clear();
        const intptr_t got = Code(ShellExecuteA(nullptr, c.operation, c.file, c.parameters, nullptr, 1));
        if (c.result == 0) {
            EXPECT_GT(got, 32);
            ASSERT_EQ(1u, launched.size());
            EXPECT_EQ("xdg-open", launched[0].program);
            EXPECT_EQ(std::vector<std::string>{platform::Cp936ToUtf8(c.file)}, launched[0].args);
        } else {
            EXPECT_EQ(c.result, got);
            EXPECT_TRUE(launched.empty());
        }
    }
}

TEST_F(ShellExecuteTest, ExplorerSelectShowsAnExistingFileOnly) {
    const std::string file = folder.Path() + "/报告 1.txt";
    std::ofstream(platform::ToNativePath(file.c_str())) << "x";
    struct Case {
        const char* program;
        std::string parameters;
        intptr_t result;
    } cases[] = {
        {"explorer.exe", "/select," + file, 0},
        {"C:\\Windows\\EXPLORER.EXE", "/SELECT,\"" + file + "\"", 0},
        {"explorer", "/select," + folder.Path() + "/missing.txt", SE_ERR_FNF},
        {"explorer.exe", "/select," + folder.Path(), SE_ERR_FNF},  // a folder is no file
        {"explorer.exe", "/select,", SE_ERR_FNF},
        {"explorer.exe", file, SE_ERR_NOASSOC},
        {"explorer.exe", "/root," + file, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.parameters));
        launched.clear();
        const intptr_t got = Code(ShellExecuteA(nullptr, "open", c.program, c.parameters.c_str(), nullptr, 5));
        if (c.result == 0) {
            EXPECT_GT(got, 32);
            ASSERT_EQ(1u, launched.size());
            // Selected by a file manager that can, else its folder opened: either way one argument
            // names the file's folder, and no argument is the file name run as a program.
            EXPECT_NE(std::string::npos, launched[0].args.back().find(platform::ToNativePath(folder.Path().c_str())));
            EXPECT_NE(std::string("explorer.exe"), launched[0].program);
        } else {
            EXPECT_EQ(c.result, got);
            EXPECT_TRUE(launched.empty());
        }
    }
}

}  // namespace

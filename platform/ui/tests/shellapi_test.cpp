#include "platform/ui/shellapi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/trace_capture.h"
#include "platform/testing/wait_until.h"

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

// A picture opens when both its name and its first bytes are a picture's: the desktop's opener
// picks its handler by the name, so a picture's bytes under another name could run or render.
TEST_F(ShellExecuteTest, AnExistingPictureOpensByItsAbsolutePathAndOtherFilesAreRefused) {
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string file = folder.Path() + "/" + name;
        std::ofstream(platform::ToNativePath(file.c_str()), std::ios::binary) << bytes;
        return file;
    };
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(24, '\0');
    const std::string gif = "GIF89a" + std::string(26, '\0');
    const std::string picture = write("新品 海报.PNG", png);
    struct Case {
        std::string file;
        const char* parameters;
        intptr_t result;
    } cases[] = {
        {picture, nullptr, 0},
        {write("photo.jpeg", gif), nullptr, 0},  // a picture of another format still is one
        {picture, "--help", SE_ERR_NOASSOC},
        {write("run.png", "#!/bin/sh\nid\n"), nullptr, SE_ERR_NOASSOC},
        {write("新品 海报.dat", png), nullptr, SE_ERR_NOASSOC},
        {write("poster.jar", gif), nullptr, SE_ERR_NOASSOC},
        {write("photo.sh", gif), nullptr, SE_ERR_NOASSOC},
        {write("photo.desktop", gif), nullptr, SE_ERR_NOASSOC},
        {write("page.html", gif), nullptr, SE_ERR_NOASSOC},
        {write("png", png), nullptr, SE_ERR_NOASSOC},
        {write(".png", png), nullptr, SE_ERR_NOASSOC},
        {folder.Path(), nullptr, SE_ERR_NOASSOC},
        {folder.Path() + "/missing.png", nullptr, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        launched.clear();
        const intptr_t got = Code(ShellExecuteA(nullptr, "open", c.file.c_str(), c.parameters, nullptr, 1));
        if (c.result == 0) {
            EXPECT_GT(got, 32);
            ASSERT_EQ(1u, launched.size());
            EXPECT_EQ(launched[0].program, "xdg-open");
            EXPECT_EQ(launched[0].args, std::vector<std::string>{platform::ToNativePath(c.file.c_str())});
        } else {
            EXPECT_EQ(c.result, got);
            EXPECT_TRUE(launched.empty());
        }
    }
}

TEST_F(ShellExecuteTest, AnOpenerThatCannotStartIsAFailure) {
    platform::ui::testing::SetShellLaunchHook(
        [](const std::string&, const std::vector<std::string>&) { return false; });
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "http://example.com/", nullptr, nullptr, 1)), SE_ERR_ACCESSDENIED);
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

// The real opener, found on a PATH that holds only the test's folder: none there, or a script
// standing in for xdg-open.
class ShellOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        hadPath_ = path != nullptr;
        if (path) savedPath_ = path;
        ::setenv("PATH", bin_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadPath_) ::setenv("PATH", savedPath_.c_str(), 1);
        else ::unsetenv("PATH");
    }
    // An opener that writes its argument count and arguments, one a line, then marks the end
    // and leaves with `status`. Only shell built-ins: PATH holds nothing else.
    void InstallOpener(int status) {
        const std::string script = bin_.Path() + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << Args()
                              << "'\n: > '" << Done() << "'\nexit " << status << "\n";
        ASSERT_EQ(0, ::chmod(script.c_str(), 0755));
    }
    std::string Args() const { return out_.Path() + "/args"; }
    std::string Done() const { return out_.Path() + "/done"; }
    static std::string Read(const std::string& file) {
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }
    static intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

    platform::testing::ScopedTempFolder bin_, out_;
    platform::testing::ScopedTraceCapture trace_{0};

private:
    bool hadPath_ = false;
    std::string savedPath_;
};

TEST_F(ShellOpenerTest, WithoutAnOpenerNothingOpensAndAWarningSaysSoWithoutTheQuery) {
    const std::string file = out_.Path() + "/shown.txt";
    std::ofstream(file) << "x";
    const std::string select = "/select," + file;
    struct Case {
        const char* program;
        const char* parameters;
    } cases[] = {
        {"http://user:pw@example.com/tool?sign=SESSION-123", nullptr},
        {"explorer.exe", select.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const size_t before = trace_.Lines().size();
        EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteA(nullptr, "open", c.program, c.parameters, nullptr, 1)));
        const std::vector<std::string> lines = trace_.Lines();
        ASSERT_EQ(before + 1, lines.size());
        EXPECT_NE(std::string::npos, lines.back().find("warning: ShellExecute: no desktop opener \"xdg-open\""));
    }
    const std::vector<std::string> lines = trace_.Lines();
    EXPECT_NE(std::string::npos, lines[0].find("address http://example.com not opened"));
    for (const std::string& line : lines) {
        EXPECT_EQ(std::string::npos, line.find("SESSION")) << line;
        EXPECT_EQ(std::string::npos, line.find("pw")) << line;
    }
}

// The opener's own failure (no handler for the address: xdg-open's status 3) is the caller's
// result, so the caller can tell the user; it is also reported.
TEST_F(ShellOpenerTest, TheOpenerGetsTheAddressAsOneArgumentAndItsFailureIsReported) {
    // Every sign a shell would act on, and GBK text that reaches the opener as UTF-8.
    const std::string address = "https://例子.cn/a?b=1&c=$(id);d='x'`id`|e>f\\g\"h";
    struct Case {
        int status;
        bool reported;
    } cases[] = {{0, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::filesystem::remove(Done());
        InstallOpener(c.status);
        const intptr_t got = Code(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, 1));
        if (c.reported) EXPECT_EQ(got, SE_ERR_NOASSOC);
        else EXPECT_GT(got, 32);
        ASSERT_TRUE(platform::testing::WaitUntil([&] { return std::filesystem::exists(Done()); }));
        EXPECT_EQ("1\n" + platform::Cp936ToUtf8(address) + "\n", Read(Args()));
        if (c.reported) {
            ASSERT_TRUE(platform::testing::WaitUntil([&] { return !trace_.LinesWith("ended with status 3").empty(); }));
            const std::string line = trace_.LinesWith("ended with status 3")[0];
            EXPECT_NE(std::string::npos, line.find("address https://" + platform::Cp936ToUtf8("例子.cn") + " not opened"))
                << line;
        }
    }
    // The clean exit said nothing.
    EXPECT_EQ(1u, trace_.LinesWith("ended with status").size());
}

// An opener still running when its verdict's time is up (a browser run in the foreground) has
// handed the address on: the call returns, and a failure it ends with later is still reported.
TEST_F(ShellOpenerTest, AnOpenerStillRunningCountsAsStartedAndItsLaterFailureIsReported) {
    const std::string go = out_.Path() + "/go";
    const std::string script = bin_.Path() + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e '" << go << "' ]; do /bin/sleep 0.05; done\nexit 4\n";
    ASSERT_EQ(0, ::chmod(script.c_str(), 0755));
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "http://example.com/", nullptr, nullptr, 1)), 32);
    EXPECT_TRUE(trace_.LinesWith("ended with status").empty());
    std::ofstream(go) << "x";
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return !trace_.LinesWith("ended with status 4").empty(); }));
}

// Every test entry has the desktop's opener of its own (scripts/hermetic.sh): what a test opens
// reaches it, never the machine's opener, browser or file manager, and it answers as the test
// sets, so no test passes or hangs by what the machine has installed.
TEST(TestDesktopOpener, WhatATestOpensIsRecordedAndAnsweredAsTheTestSets) {
    platform::testing::ScopedTempFolder out;
    const std::string shown = out.Path() + "/shown.txt";
    std::ofstream(shown) << "x";
    const std::string select = "/select," + shown;
    const std::string log = out.Path() + "/opened";
    struct Case {
        const char* file;
        const char* parameters;
        const char* status;
        bool opened;
        std::string record;
    } cases[] = {
        {"http://example.com/a?b=1", nullptr, "0", true, "xdg-open\thttp://example.com/a?b=1\n"},
        {"http://example.com/a?b=1", nullptr, "3", false, "xdg-open\thttp://example.com/a?b=1\n"},
        {"explorer.exe", select.c_str(), "0", true, "nautilus\t--select\t" + shown + "\n"},
    };
    ::setenv("SUITE_OPENER_LOG", log.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " status " + c.status);
        std::filesystem::remove(log);
        ::setenv("SUITE_OPENER_STATUS", c.status, 1);
        const intptr_t got = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", c.file, c.parameters, nullptr, 1));
        EXPECT_EQ(got > 32, c.opened) << got;
        std::stringstream record;
        record << std::ifstream(log).rdbuf();
        EXPECT_EQ(record.str(), c.record);
    }
    ::unsetenv("SUITE_OPENER_STATUS");
    ::unsetenv("SUITE_OPENER_LOG");
}

}  // namespace

#include "platform/base/modules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

namespace {

// zlib is on every Debian system and loaded by nothing here: a real library to stand in for a
// plug-in, copied into a program folder of the test's own.
const char kSystemLibrary[] = "/lib/x86_64-linux-gnu/libz.so.1";

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(platform::CreateFolders((dir_ + "\\plugin\\apps").c_str()));
        ASSERT_TRUE(CopyFileA(kSystemLibrary, (dir_ + "/packer.so").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(kSystemLibrary, (dir_ + "/plugin/apps/app.so").c_str(), FALSE));
    }
    platform::testing::ScopedProgramFolder folder_;
    const std::string dir_ = folder_.Path();
};

TEST_F(ModulesTest, WindowsNamesMapToLibrariesInTheProgramFolder) {
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"packer.dll", dir_ + "/packer.so"},
        {"PACKER.DLL", dir_ + "/packer.so"},
        {"packer", dir_ + "/packer.so"},
        {"plugin\\apps\\app.dll", dir_ + "/plugin/apps/app.so"},
        {"/opt/x/promodesk.dll", "/opt/x/promodesk.so"},
        {"libm.so.6", "libm.so.6"},  // not in the folder: the system's search
        {"plugin\\odd.", dir_ + "/plugin/odd"},  // a trailing dot asks for no extension
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ModuleFilePath(c.name), c.file) << c.name;
}

TEST_F(ModulesTest, LoadFindAndFree) {
    EXPECT_EQ(GetModuleHandleA("packer.dll"), nullptr) << "not loaded yet";
    HMODULE module = LoadLibraryA("packer.dll");
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    EXPECT_EQ(LoadLibraryA("packer"), module) << "the same file is the same module";
    EXPECT_EQ(GetModuleHandleA("packer.dll"), module);

    auto version = reinterpret_cast<const char* (*)()>(GetProcAddress(module, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version()[0], '1');
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr) << "ordinals";

    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(module, path, sizeof(path));
    EXPECT_EQ(std::string(path, len), dir_ + "/packer.so");

    // Compared while packer is loaded: a freed module's handle may be handed out again.
    HMODULE nested = LoadLibraryA("plugin\\apps\\app.dll");
    EXPECT_NE(nested, nullptr);
    EXPECT_NE(nested, module);
    FreeLibrary(nested);

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("packer.dll"), module) << "loaded twice, freed once";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("packer.dll"), nullptr);

    HMODULE absolute = LoadLibraryA(kSystemLibrary);
    EXPECT_NE(absolute, nullptr);
    FreeLibrary(absolute);
}

TEST_F(ModulesTest, MissingLibraryAndMainProgram) {
    EXPECT_EQ(LoadLibraryA("absent.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(platform::LastModuleError().empty());

    HMODULE main = GetModuleHandleA(nullptr);
    ASSERT_NE(main, nullptr);
    // The main program's scope includes the libraries it links.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(main, "getpid")), reinterpret_cast<void*>(&getpid));
    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(main, path, sizeof(path));
    std::string exe = std::string(path, len);
    EXPECT_EQ(exe.substr(0, dir_.size() + 1), dir_ + "/") << "the executable as the override names it";
}

}  // namespace

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corekit/version.h"
#include "platform/testing/temp_folder.h"
#include "suite_version.h"

namespace {

namespace fs = std::filesystem;

class VersionTest : public ::testing::Test {
protected:
    // This test binary carries the note as every executable of the build does; it plays LMR.
    const std::string self_ = fs::read_symlink("/proc/self/exe").string();
    platform::testing::ScopedProgramFolder folder_;
    const fs::path lmr_ = fs::path(folder_.Path()) / "LMR";
};

TEST_F(VersionTest, TheMainProgramsVersionIsTheBuildsVersion) {
    fs::copy_file(self_, lmr_);
    CString out = "untouched";
    ASSERT_EQ(GetLmrVersion(out), 1);
    EXPECT_STREQ(out, SUITE_VERSION_TEXT);
}

TEST_F(VersionTest, FilesWithoutTheNoteHaveNoVersion) {
    CString out = "untouched";
    EXPECT_EQ(GetLmrVersion(out), 0);  // no file at all

    std::ofstream(lmr_) << "#!/bin/sh\necho not an ELF file\n";
    EXPECT_EQ(GetLmrVersion(out), 0);

    // The start of a real executable, cut before its section headers.
    std::string head(4096, '\0');
    std::ifstream(self_, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(lmr_, std::ios::binary | std::ios::trunc) << head;
    EXPECT_EQ(GetLmrVersion(out), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST(FileVersion, SharedLibrariesOfTheBuildCarryItToo) {
    // The file that holds corekit's code: the library, wherever the build put it.
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetLmrVersion), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    corekit::FileVersion version;
    ASSERT_TRUE(corekit::ReadFileVersion(info.dli_fname, version)) << info.dli_fname;
    CString text;
    text.Format("%d.%d.%d.%d", HIWORD(version.ms), LOWORD(version.ms), HIWORD(version.ls), LOWORD(version.ls));
    EXPECT_STREQ(text, SUITE_VERSION_TEXT);
}

}  // namespace

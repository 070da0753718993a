/*
 * Runs TUnzipFile against archives that the tests build themselves with minizip and then looks at
 * the folder it leaves behind. MakeZip turns a list of Entry values into a real zip file, so a
 * test can choose the stored name bytes, compression, Unix mode and UTF-8 flag of an entry. The
 * results are read back through ReadFile and FilesBelow. The fixture gives each test its own
 * folder for both archive and output, so a test can also assert what must not appear there. A
 * return of 0 and TUNZIP_FAILED are the two outcomes told apart.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corekit/archive.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;  // stored bytes: code page 936, or UTF-8 when utf8 is set
    std::string content;
    bool stored = false;  // no compression, so the test can find the data in the file
    unsigned unixMode = 0;
    bool utf8 = false;
};

// Once a step fails, the && chain skips the remaining minizip calls, and the result is false.
bool MakeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info {};
        // The month counts from zero, so 6 is July and the fields read 30 July 2012, 09:05:00.
        info.tmz_date = {0, 5, 9, 30, 6, 2012};
        // The upper 16 bits of the external attributes carry the Unix mode: 0100755 is 0x81ED and
        // becomes 0x81ED0000.
        info.external_fa = static_cast<uLong>(e.unixMode) << 16;
        // The high byte names the host system, 3 for Unix, and the low byte 20 means zip version
        // 2.0. An entry without a mode keeps host 0, so its attributes do not claim to be Unix
        // ones.
        const uLong madeBy = e.unixMode ? (3u << 8) | 20 : 20;
        // Method 0 stores the bytes as they are, and bit 11 of the last argument marks the name as
        // UTF-8.
        ok = ok && zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                        -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy,
                                        e.utf8 ? 1u << 11 : 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before ok so that the handle is closed even after a failed entry.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A file that cannot be opened gives an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every regular file below root, relative to it.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) files.push_back(fs::relative(item.path(), root).string());
    }
    // Directory iteration has no fixed order; sorting lets a test compare the whole list.
    std::sort(files.begin(), files.end());
    return files;
}

class UnzipTest : public ::testing::Test {
protected:
    fs::path Root() const { return fs::path(temp_.Path()); }
    platform::testing::ScopedTempFolder temp_;
};

TEST_F(UnzipTest, ExtractsNestedFoldersAndConvertsNamesAtTheFileSystem) {
    // The upper-case extension checks that the name test ignores case.
    const std::string zip = temp_.Path() + "/pack.ZIP";
    const char8_t* utf8Name = u8"名字.txt";
    ASSERT_TRUE(MakeZip(zip, {
                                 {"a.txt", "alpha"},
                                 {"sub/deeper/b.txt", std::string(100000, 'b')},
                                 {"目录\\文件.txt", "gbk name"},  // code page 936, '\' separator
                                 {reinterpret_cast<const char*>(utf8Name), "flagged", false, 0, true},
                                 {"emptydir/", ""},
                             }));
    // A missing target folder, named in code page 936 with '\'.
    const std::string folder = temp_.Path() + "\\out\\inner";
    EXPECT_EQ(TUnzipFile(zip.c_str(), folder.c_str()), 0);

    const fs::path out = Root() / "out" / "inner";
    EXPECT_EQ(ReadFile(out / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(out / "sub" / "deeper" / "b.txt"), std::string(100000, 'b'));
    EXPECT_EQ(ReadFile(out / u8"目录" / u8"文件.txt"), "gbk name");
    EXPECT_EQ(ReadFile(out / u8"名字.txt"), "flagged");
    EXPECT_TRUE(fs::is_directory(out / "emptydir"));
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderAreRefusedAndReported) {
    // This path lies in the fixture's folder, outside the per-case root, so FilesBelow cannot see
    // it and it gets its own check.
    const std::string absolute = temp_.Path() + "/abs.txt";
    for (const std::string& bad : {std::string("..\\..\\x.txt"), std::string("../x.txt"), std::string("a/../../x.txt"),
                                   std::string("a\\..\\..\\x.txt"), absolute, std::string("\\x.txt"),
                                   std::string("C:\\x.txt"), std::string("c:x.txt")}) {
        SCOPED_TRACE(bad);
        // A fresh folder per name keeps the files of one case out of the next one's list.
        platform::testing::ScopedTempFolder temp;
        const fs::path root(temp.Path());
        const std::string zip = temp.Path() + "/evil.zip";
        ASSERT_TRUE(MakeZip(zip, {{bad, "evil"}, {"good.txt", "fine"}}));
        // Two levels down, so that an escape would land where the list shows it: "..\..\x.txt"
        // would become x.txt directly in root.
        const std::string folder = temp.Path() + "/deep/out";
        EXPECT_EQ(TUnzipFile(zip.c_str(), folder.c_str()), TUNZIP_FAILED);
        // The good entry still arrives; nothing else is written anywhere.
        EXPECT_EQ(FilesBelow(root), (std::vector<std::string>{"deep/out/good.txt", "evil.zip"}));
        EXPECT_FALSE(fs::exists(absolute));
    }
}

TEST_F(UnzipTest, OnlyZipNamesAreUnpacked) {
    const std::string rar = temp_.Path() + "/pack.rar";
    // The content is a valid zip, so the name alone decides that nothing is unpacked; that counts
    // as success.
    ASSERT_TRUE(MakeZip(rar, {{"a.txt", "alpha"}}));
    const std::string folder = temp_.Path() + "/out";
    EXPECT_EQ(TUnzipFile(rar.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(fs::exists(Root() / "out"));
}

TEST_F(UnzipTest, ArchivesThatCannotBeReadFailWithoutTouchingTheFolder) {
    const std::string garbage = temp_.Path() + "/garbage.zip";
    std::ofstream(garbage) << "not an archive";
    const std::string folder = temp_.Path() + "/out";
    EXPECT_EQ(TUnzipFile(garbage.c_str(), folder.c_str()), TUNZIP_FAILED);
    EXPECT_EQ(TUnzipFile((temp_.Path() + "/missing.zip").c_str(), folder.c_str()), TUNZIP_FAILED);
    EXPECT_EQ(TUnzipFile(nullptr, folder.c_str()), TUNZIP_FAILED);
    EXPECT_EQ(TUnzipFile(garbage.c_str(), nullptr), TUNZIP_FAILED);
    EXPECT_FALSE(fs::exists(Root() / "out"));
}

TEST_F(UnzipTest, ADamagedEntryLeavesNoPartialFileAndTheOthersArrive) {
    const std::string zip = temp_.Path() + "/damaged.zip";
    const std::string payload(4000, 'P');
    ASSERT_TRUE(MakeZip(zip, {{"data.bin", payload, true}, {"ok.txt", "fine"}}));
    std::string bytes = ReadFile(zip);
    const size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Changing a byte in the middle of the stored data leaves sizes and headers intact, so the
    // entry still opens and only its checksum tells.
    bytes[at + 2000] = 'Q';  // the CRC no longer matches
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

    const std::string folder = temp_.Path() + "/out";
    EXPECT_EQ(TUnzipFile(zip.c_str(), folder.c_str()), TUNZIP_FAILED);
    EXPECT_FALSE(fs::exists(Root() / "out" / "data.bin"));
    EXPECT_EQ(ReadFile(Root() / "out" / "ok.txt"), "fine");
}

TEST_F(UnzipTest, UnixPermissionsOfTheArchiveAreKept) {
    const std::string zip = temp_.Path() + "/prog.zip";
    ASSERT_TRUE(MakeZip(zip, {{"LMR", "binary", false, 0100755}, {"readme.txt", "text"}}));
    const std::string folder = temp_.Path() + "/out";
    ASSERT_EQ(TUnzipFile(zip.c_str(), folder.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat((temp_.Path() + "/out/LMR").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat((temp_.Path() + "/out/readme.txt").c_str(), &st), 0);
    // This entry carries no Unix mode to compare with, so just the owner's execute bit is checked.
    EXPECT_EQ(st.st_mode & 0100, 0u);
}

}  // namespace

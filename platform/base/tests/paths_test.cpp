/*
 * Drives the Win32-style file calls and the platform's path helpers against real temporary
 * folders. A path goes in as the suite spells it, in code page 936 and often with backslashes, and
 * the result is then looked at natively through std::filesystem, streams and stat, so a wrong
 * conversion shows up as a file missing on the other side. PathsTest supplies both spellings of
 * one folder; the later tests build their own and cover opening by name, special files and the
 * modes of user data. The last error, the program folder override and TMPDIR are shared state, so
 * the order of calls around them matters.
 */
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/cfile.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/path_open.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 text as the file system sees it, whatever the execution character set.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file is there.
std::string ReadAll(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, flushed and closed at the end of the statement, so the next line may
// already copy, chmod or read the file. An existing file is truncated in place and keeps its mode.
void WriteAll(const std::string& nativePath, const std::string& text) {
    std::ofstream(nativePath, std::ios::binary) << text;
}

// googletest builds a new fixture object for each test, so every test starts with a folder of its
// own and names such as "a" or "b" cannot collide between tests.
class PathsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty dir_, Native("a") would
    // be "/a", at the root of the file system.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    // Runs even when an ASSERT left the test early, so an override set by one test cannot reach
    // the next. An empty string means no override.
    void TearDown() override { platform::SetProgramFolderOverride(""); }
    // A path below the folder in the suite's form: code page 936 with '\' separators.
    std::string Win(const std::string& cp936Relative) const { return dir_ + "\\" + cp936Relative; }
    // Callers pass '/' separators and UTF-8, through U8 for anything beyond ASCII. dir_ goes into
    // both forms unconverted, so it has to be the same bytes in code page 936 and UTF-8, as plain
    // ASCII is.
    std::string Native(const std::string& relative) const { return dir_ + "/" + relative; }

    // Must stay declared before dir_: members are initialized in declaration order, and dir_
    // copies its path.
    platform::testing::ScopedTempFolder folder_;
    const std::string dir_ = folder_.Path();
};

// Characters and separators are converted together: "a\b/c\" becomes "a/b/c/", so mixed separators
// end up alike and a trailing one is kept.
TEST_F(PathsTest, NameMappingKeepsGbkCharactersWhoseSecondByteIsBackslash) {
    // "乗" and "俓" end in byte 0x5C: a byte-wise replacement would cut them in half.
    struct Case {
        const char* cp936;
        const char8_t* native;
    } cases[] = {
        {"目录\\乗俓.txt", u8"目录/乗俓.txt"},
        {"a\\b/c\\", u8"a/b/c/"},
        {"plain/ascii", u8"plain/ascii"},
        {"", u8""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToNativePath(c.cp936), U8(c.native)) << c.cp936;
    }
    // Null is accepted and gives the same result as the empty string.
    EXPECT_EQ(platform::ToNativePath(nullptr), "");
    // The way back converts the characters only. The '/' stays, so a round trip does not restore
    // the suite's backslashes.
    EXPECT_EQ(platform::FromNativePath(U8(u8"目录/乗俓.txt")), "目录/乗俓.txt");
}

// A part counts only when it is exactly ".." between separators of either kind or the ends of the
// string, so "..." and "..a" are ordinary names. Only text is judged, hence no fixture.
TEST(PathsParentPart, FindsDotDotPartsButNotInsideTwoByteCharacters) {
    struct Case {
        const char* cp936;
        bool climbs;
    } cases[] = {
        {"..", true},
        {"../x", true},
        {"a\\..\\b", true},
        {"a/..", true},
        {"/abs/../x", true},
        {"乗\\..", true},      // the real separator after a character ending in 0x5C still splits
        {"乗..", false},         // 0x5C ends the character: the part is "乗..", not ".."
        {"俓../x", false},
        {"...", false},
        {"..a/b", false},
        {"a/./b", false},
        {"", false},
    };
    // In "乗\.." two 0x5C bytes stand in a row: the first is the tail of the character, the second
    // is the separator. "乗.." has only the first, so nothing splits there.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HasParentPart(c.cp936), c.climbs) << c.cp936;
    }
}

TEST_F(PathsTest, Cp936NamesAreRealUtf8FilesAndFolders) {
    // Neither level exists yet, and the trailing separator must not count as one more, nameless
    // folder.
    ASSERT_TRUE(platform::CreateFolders(Win("用户\\数据库\\").c_str()));
    std::string file = Win("用户\\数据库\\测试.txt");
    // Opened with plain fopen on the mapped name, so the calls below are tested on a file that
    // none of them created.
    FILE* f = std::fopen(platform::ToNativePath(file.c_str()).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("12345", f);
    std::fclose(f);

    EXPECT_TRUE(fs::is_regular_file(Native(U8(u8"用户/数据库/测试.txt"))));
    EXPECT_TRUE(PathFileExistsA(file.c_str()));
    // The size is in bytes, and the fclose above has already flushed all five.
    EXPECT_EQ(platform::FileSize(file.c_str()), 5);
    EXPECT_EQ(GetFileAttributesA(Win("用户").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A file without special attributes reports FILE_ATTRIBUTE_NORMAL, not 0.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(fs::exists(Native(U8(u8"用户/数据库/测试.txt"))));
}

// POSIX reports ENOENT for both cases, so errno alone cannot tell them apart. A missing last part
// must give ERROR_FILE_NOT_FOUND, a missing folder above it ERROR_PATH_NOT_FOUND.
TEST_F(PathsTest, MissingFilesAndFoldersReportWhichPartIsMissing) {
    struct Case {
        std::string path;
        DWORD error;
    } cases[] = {
        {Win("none.txt"), ERROR_FILE_NOT_FOUND},
        {Win("no-folder\\none.txt"), ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by an earlier call cannot satisfy the check below.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_FALSE(PathFileExistsA(c.path.c_str()));
        // Minus one stands for no file, because 0 is the size of an empty one.
        EXPECT_EQ(platform::FileSize(c.path.c_str()), -1);
        EXPECT_FALSE(DeleteFileA(c.path.c_str()));
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST_F(PathsTest, FolderCreationAndRemoval) {
    std::string folder = Win("一\\二\\三");
    // CreateDirectoryA makes the last level only and fails while "一\二" is missing; CreateFolders
    // below makes all three.
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(platform::CreateFolders(folder.c_str()));
    EXPECT_TRUE(platform::CreateFolders(folder.c_str())) << "an existing folder is no error";
    // The same existing folder that CreateFolders accepts is an error here.
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // A plain file now stands in the way, first as the target itself and then as a parent of the
    // target. Both must fail.
    WriteAll(Native(U8(u8"一/文件")), "x");
    EXPECT_FALSE(platform::CreateFolders(Win("一\\文件").c_str()));
    EXPECT_FALSE(platform::CreateFolders(Win("一\\文件\\下").c_str()));

    // "一" still holds the folder "二" and the file, so it is refused rather than emptied.
    EXPECT_FALSE(RemoveDirectoryA(Win("一").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Each removal call takes only its own kind, with its own error: a file given to
    // RemoveDirectoryA is ERROR_DIRECTORY, a folder given to DeleteFileA is ERROR_ACCESS_DENIED.
    EXPECT_FALSE(RemoveDirectoryA(Win("一\\文件").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileA(Win("一\\二").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    EXPECT_FALSE(fs::exists(Native(U8(u8"一/二/三"))));
}

TEST_F(PathsTest, ReadOnlyAttributeMapsToWriteBitsAndIsEnforced) {
    std::string file = Win("只读.xml");
    std::string native = Native(U8(u8"只读.xml"));
    WriteAll(native, "old");
    WriteAll(Native("other"), "new");
    // Set explicitly so the umask has no say, and with the group's write bit on, so the check
    // below proves that more than the owner's bit is cleared: 0664 becomes 0444.
    chmod(native.c_str(), 0664);

    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(fs::status(native).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);

    // Enforced by the functions themselves, so it holds for root as well.
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // POSIX rename and unlink look at the folder's permissions, not the file's, so a read-only
    // target has to be checked for explicitly. The source "other" must survive this refusal, as
    // the move below uses it again.
    EXPECT_FALSE(CopyFileA(Win("other").c_str(), file.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA(Win("other").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // After three refused calls the old content is still in place.
    EXPECT_EQ(ReadAll(native), "old");

    // The save-and-restore pair of the suite: clear, write, put the old attributes back.
    DWORD saved = GetFileAttributesA(file.c_str());
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    // Only the owner's write bit is asserted; which of the others come back is left open.
    EXPECT_TRUE((fs::status(native).permissions() & fs::perms::owner_write) != fs::perms::none);
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), saved));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);

    // A read-only flag on a folder does not lock it.
    ASSERT_TRUE(SetFileAttributesA(dir_.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    // The call succeeds, yet the folder still reads back as a plain directory without the
    // read-only flag.
    EXPECT_EQ(GetFileAttributesA(dir_.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

// POSIX rename silently replaces an existing target, so the refusal has to be made on purpose.
// MoveFileExA with no flags must behave as MoveFileA does.
TEST_F(PathsTest, MoveRefusesOrReplacesAnExistingTarget) {
    WriteAll(Native("a"), "A");
    WriteAll(Native("b"), "B");
    EXPECT_FALSE(MoveFileA(Win("a").c_str(), Win("b").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileExA(Win("a").c_str(), Win("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadAll(Native("b")), "B");

    // With the flag the target's content is replaced and the source name disappears, so "b" now
    // holds "A".
    EXPECT_TRUE(MoveFileExA(Win("a").c_str(), Win("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadAll(Native("b")), "A");
    EXPECT_FALSE(fs::exists(Native("a")));

    EXPECT_TRUE(MoveFileA(Win("b").c_str(), Win("新名").c_str()));
    EXPECT_EQ(ReadAll(Native(U8(u8"新名"))), "A");
    // The previous move took "b" away, so here it is the source that is missing.
    EXPECT_FALSE(MoveFileA(Win("b").c_str(), Win("c").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PathsTest, CopyReplacesByRenameAndKeepsPermissions) {
    WriteAll(Native("tool"), "v2");
    // The execute bits mark the source, so finding them on the copy later shows where its mode
    // came from.
    chmod(Native("tool").c_str(), 0755);
    WriteAll(Native("installed"), "v1");
    struct stat before;
    // The inode number identifies the file behind the name. It is compared after the copy to tell
    // a replaced file from one overwritten in place.
    ASSERT_EQ(stat(Native("installed").c_str(), &before), 0);

    // TRUE means fail if the target exists. The code is ERROR_FILE_EXISTS, whereas a refused move
    // reports ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFileA(Win("tool").c_str(), Win("installed").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadAll(Native("installed")), "v1");

    ASSERT_TRUE(CopyFileA(Win("tool").c_str(), Win("installed").c_str(), FALSE));
    EXPECT_EQ(ReadAll(Native("installed")), "v2");
    struct stat after;
    ASSERT_EQ(stat(Native("installed").c_str(), &after), 0);
    // A new file took the name: a program still running from the old one keeps its pages.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The mode is the source's 0755, not that of the file that was replaced.
    EXPECT_EQ(after.st_mode & 0777, 0755u);

    // With no target in the way, the same TRUE lets the copy through.
    ASSERT_TRUE(CopyFileA(Win("tool").c_str(), Win("新").c_str(), TRUE));
    EXPECT_EQ(ReadAll(Native(U8(u8"新"))), "v2");
    EXPECT_FALSE(CopyFileA(Win("none").c_str(), Win("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Comes last so that it covers the refused, the successful and the failed copies together.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".copy-"), std::string::npos) << "temporary copy left behind";
    }
}

TEST_F(PathsTest, ProgramFolderFollowsTheOverride) {
    char exe[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string exePath(exe, static_cast<size_t>(n));
    // Adding one keeps the slash with the folder: "/x/y/t" splits into "/x/y/" and "t".
    std::string exeFolder = exePath.substr(0, exePath.rfind('/') + 1);
    std::string exeName = exePath.substr(exePath.rfind('/') + 1);
    EXPECT_EQ(platform::ProgramFolder(), exeFolder);
    char buf[MAX_PATH];
    // On success the return value is the length without the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof(buf)), exePath.size());
    EXPECT_EQ(std::string(buf), exePath);

    std::string folder = Native(U8(u8"程序"));
    platform::SetProgramFolderOverride(folder);
    // The override is also visible in the environment, which child processes inherit.
    EXPECT_EQ(std::string(std::getenv("LMR_PROGRAM_DIR")), folder);
    // The override was given without a trailing slash, and ProgramFolder adds it.
    EXPECT_EQ(platform::ProgramFolder(), folder + "/");
    // Only the folder is overridden: the file name stays that of the real executable. The override
    // goes in as native UTF-8, while GetModuleFileNameA answers in code page 936.
    std::string expected = platform::FromNativePath(folder + "/" + exeName);
    DWORD len = GetModuleFileNameA(nullptr, buf, sizeof(buf));
    EXPECT_EQ(std::string(buf, len), expected);
    EXPECT_EQ(expected, dir_ + "/程序/" + exeName) << "the result is code page 936";

    // Cut to the buffer, terminated, and reported as such.
    char small[8];
    // Eight bytes hold seven characters and the terminator. The return value is then the buffer
    // size, 8, instead of a length.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), sizeof(small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), expected.substr(0, 7));

    // Clearing the override brings back the real executable's folder, so the override is not
    // remembered anywhere.
    platform::SetProgramFolderOverride("");
    EXPECT_EQ(platform::ProgramFolder(), exeFolder);
}

TEST_F(PathsTest, TempPathComesFromTmpdirWithTrailingSeparator) {
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    // The value is native UTF-8 without a trailing separator, and the folder is never created, so
    // the answer must not depend on its existence.
    setenv("TMPDIR", Native(U8(u8"临时")).c_str(), 1);
    char buf[MAX_PATH];
    std::string expected = dir_ + "/临时/";
    EXPECT_EQ(GetTempPathA(sizeof(buf), buf), expected.size());
    EXPECT_EQ(std::string(buf), expected);
    // A caller notices a buffer that is too small because the result exceeds the size passed in.
    // Success gives the length alone, one less than this.
    EXPECT_EQ(GetTempPathA(4, buf), expected.size() + 1) << "the size needed, terminator included";
    // A variable that was not set is removed again, since setting it to "" would not be the same
    // state.
    if (old) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace

namespace {

// Every way the suite opens a file by its name (code page 936) reaches the same file, and the
// name read back from the folder is the suite's name again, for names with Chinese characters,
// a '\\' trail byte and a character GBK lacks.
TEST(SuitePaths, HardNamesReachTheFileSystemThroughOneConversion) {
    platform::testing::ScopedTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    for (const std::string& name : platform::testing::HardSuiteNames()) {
        // Converted so that a failure prints a readable name, as the names themselves are in code
        // page 936.
        SCOPED_TRACE(platform::Cp936ToUtf8(name));
        // The hard name is used in a folder and in a file, followed once by another two-byte
        // character and once by a dot.
        const std::string dir = folder.SuitePath(name + "文件夹");
        const std::string file = dir + "\\" + name + ".txt";
        ASSERT_TRUE(platform::CreateFolders(dir.c_str()));

        FILE* out = platform::OpenFile(file, "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("abc", out);
        std::fclose(out);
        EXPECT_EQ(platform::FileSize(file.c_str()), 3);
        EXPECT_TRUE(PathFileExistsA(file.c_str()));
        // A second route to the same file: the name goes through FsPath and a standard stream
        // instead of OpenFile.
        std::ifstream in(platform::FsPath(file), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");

        // What the folder lists is the name the suite gave.
        std::vector<std::string> listed;
        for (const auto& entry : fs::directory_iterator(platform::FsPath(dir)))
            listed.push_back(platform::FromFsPath(entry.path().filename()));
        // Comparing the whole list also catches a second, wrongly converted entry beside the right
        // one.
        EXPECT_EQ(listed, std::vector<std::string>{name + ".txt"});
        // The joining backslash comes back as '/', while a 0x5C byte inside a character must stay
        // untouched.
        EXPECT_EQ(platform::FromFsPath(platform::FsPath(file)), dir + "/" + name + ".txt");

        EXPECT_TRUE(DeleteFileA(file.c_str()));
        EXPECT_FALSE(fs::exists(platform::FsPath(file)));
        // Opening for reading a file just deleted gives null and must not create it.
        EXPECT_EQ(platform::OpenFile(file, "rb"), nullptr);
    }
}

}  // namespace

namespace {

// A FIFO, a character device and a folder where a file is expected: every way the suite opens a
// file by a name a user or a peer gives refuses them at once, without waiting for a FIFO's other
// end (which would hang the test here), and still opens a regular file.
TEST(SuitePaths, OnlyRegularFilesOpenAndNothingWaitsForAFifo) {
    platform::testing::ScopedTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string fifo = folder.Path() + "/pipe", file = folder.Path() + "/plain.txt";
    // Nobody holds the other end, so an ordinary blocking open for reading or for writing would
    // wait here forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteAll(file, "abc");
    for (const std::string& path : {fifo, std::string("/dev/null"), folder.Path()}) {
        SCOPED_TRACE(path);
        // OpenFile, CFile and CopyFileA take the suite's form, the remaining helpers the native
        // path, so both are kept at hand.
        const std::string suite = platform::FromNativePath(path);
        // Both reading and writing modes are tried, since an ordinary fopen of /dev/null would
        // succeed in each of them.
        for (const char* mode : {"rb", "wb", "ab", "r+b"}) {
            SetLastError(0);
            EXPECT_EQ(platform::OpenFile(suite, mode), nullptr) << mode;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << mode;
        }
        std::string bytes;
        EXPECT_FALSE(platform::ReadWholeFile(path, bytes));
        // A FIFO's stat size is typically 0, like an empty file's, so the refusal needs a value of
        // its own.
        EXPECT_EQ(platform::RegularFileSize(path), -1);
        // Special means neither a regular file nor a folder: true for the FIFO and /dev/null,
        // false for the folder itself.
        EXPECT_EQ(platform::IsSpecialFile(path), path != folder.Path());
        for (UINT flags : {UINT{CFile::modeRead}, UINT{CFile::modeWrite}, UINT{CFile::modeCreate | CFile::modeWrite}}) {
            CFile f;
            CFileException error;
            EXPECT_FALSE(f.Open(suite.c_str(), flags, &error)) << flags;
            EXPECT_EQ(error.m_cause, CFileException::accessDenied) << flags;
        }
        EXPECT_FALSE(CopyFileA(suite.c_str(), platform::FromNativePath(folder.Path() + "/copy").c_str(), FALSE));
    }
    // Refusing the source is not enough: no empty target may be left behind either.
    EXPECT_FALSE(fs::exists(folder.Path() + "/copy"));
    EXPECT_FALSE(platform::IsSpecialFile(file));
    EXPECT_EQ(platform::RegularFileSize(file), 3);
    FILE* in = platform::OpenFile(platform::FromNativePath(file), "rb");
    ASSERT_NE(in, nullptr);
    // One byte more than is read, zeroed, so that the text is terminated for the comparison.
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 3, in), 3u);  // the stream reads as usual: the descriptor waits again
    std::fclose(in);
    EXPECT_STREQ(got, "abc");
    // Append must keep what is there: "abc" followed by "de" reads back as "abcde".
    FILE* out = platform::OpenFile(platform::FromNativePath(file), "ab");
    ASSERT_NE(out, nullptr);
    std::fputs("de", out);
    std::fclose(out);
    EXPECT_EQ(ReadAll(file), "abcde");
}

}  // namespace

namespace {

// lstat describes a link itself, not its target. The mask keeps the setgid bit, and the failure
// value 0xFFFF lies above 07777, so a missing file can never match an expected mode.
unsigned ModeOf(const std::string& native) {
    struct stat st {};
    return lstat(native.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// What the client keeps for a user is named by where it lives: the program folder's users/ and
// each user's numbered skin folder, not the skin's shared faces beside them.
TEST(UserData, IsTheUsersFolderAndEachUsersSkinFolder) {
    platform::testing::ScopedProgramFolder program;
    ASSERT_FALSE(program.Path().empty());
    const std::string p = program.Path();
    const struct {
        std::string path;
        bool userData;
    } cases[] = {
        {p + "/users", true},
        {p + "//users/./image/send/a.png", true},
        {p + "/users2/a", false},
        {p + "/skins/user/10001", true},
        {p + "/skins/user/10001/ufid.xml", true},
        {p + "/skins//user/10001/temp/7.png", true},
        {p + "/skins/user", false},
        {p + "/skins/user/sysfaces/1.png", false},
        {p + "/skins/user/wolf.png", false},
        {p + "/skins/user/10001x/a", false},
        {p + "/skins/blue/user/10001", false},
    };
    // Whole path parts are compared, not prefixes: "/users2" is not "/users", and "10001x" is not
    // a number. Doubled slashes and "." parts change nothing. None of these paths is created, so
    // the answer cannot require the file to exist.
    for (const auto& c : cases) EXPECT_EQ(platform::IsUserDataPath(c.path), c.userData) << c.path;
}

// Every way the platform writes a file leaves one of the user data its owner's alone, an existing
// file someone left open to others included; a file elsewhere keeps its mode.
TEST(UserData, EveryWriteLeavesItsFilePrivateWhereverTheUserDataLives) {
    platform::testing::ScopedProgramFolder program;
    ASSERT_FALSE(program.Path().empty());
    const std::string source = program.Path() + "/picture.png";
    WriteAll(source, "png");
    // A copy normally takes over its source's mode, so a source readable by others shows that user
    // data is narrowed all the same.
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    // Each writer takes a native path, converts it where its call wants the suite's form, and
    // returns whether the write succeeded.
    const struct {
        const char* how;
        std::function<bool(const std::string&)> write;
    } writers[] = {
        {"copy", [&](const std::string& to) {
             return CopyFileA(platform::FromNativePath(source).c_str(), platform::FromNativePath(to).c_str(), FALSE) != 0;
         }},
        {"replace", [](const std::string& to) { return platform::WriteFileReplacing(to, "x", 1); }},
        {"open", [](const std::string& to) {
             FILE* out = platform::OpenFile(platform::FromNativePath(to), "ab");
             return out && std::fclose(out) == 0;
         }},
    };
    const struct {
        const char* folder;
        unsigned folderMode, fileMode;
    } places[] = {
        {"users/image/send", 0700, 0600},
        {"skins/user/10001", 0700, 0600},
        {"skins/user/10001/temp", 0700, 0600},
        {"skins/blue", 0755, 0644},  // the skin every user shares
    };
    for (const auto& place : places) {
        const std::string folder = program.Path() + "/" + place.folder;
        ASSERT_TRUE(fs::create_directories(folder));
        // The folder is left open on purpose, so CreateNativeFolders has to tighten one that
        // already exists, not just create new ones correctly.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(platform::CreateNativeFolders(folder));
        EXPECT_EQ(ModeOf(folder), place.folderMode) << place.folder;
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string(place.folder) + " " + w.how);
            // One target does not exist yet and one exists with mode 0644. The writer's name in
            // both keeps the three writers from touching each other's files.
            const std::string made = folder + "/new-" + w.how, kept = folder + "/old-" + w.how;
            WriteAll(kept, "old");
            ASSERT_EQ(chmod(kept.c_str(), 0644), 0);
            ASSERT_TRUE(w.write(made));
            ASSERT_TRUE(w.write(kept));
            EXPECT_EQ(ModeOf(made), place.fileMode);
            EXPECT_EQ(ModeOf(kept), place.fileMode);
        }
    }
    // The calls above passed through this folder on the way to 10001 and must have left it open.
    EXPECT_EQ(ModeOf(program.Path() + "/skins/user"), 0755u) << "the shared faces' folder";
}

// The rule closes the user data's folders where the program folder keeps them. A link that
// leads out of it names a folder the user shares on purpose: its mode stays theirs, and a
// folder others can write or another user owns is told of once on standard error.
TEST(UserData, FoldersCloseOnlyInsideTheProgramFolderAndAFolderOthersReachIsToldOfOnce) {
    platform::testing::ScopedTempFolder elsewhere;
    platform::testing::ScopedProgramFolder program;
    ASSERT_FALSE(elsewhere.Path().empty());
    ASSERT_FALSE(program.Path().empty());
    const std::string users = program.Path() + "/users";
    const std::string shared = elsewhere.Path() + "/group";
    const struct {
        const char* what;
        std::function<bool()> arrange;  // false: the case cannot be made here
        std::string checked;            // the folder whose mode is looked at
        unsigned modeAfter;
        const char* told;  // in the line on standard error; null: nothing is said
    } cases[] = {
        {"users left open inside the program folder",
         [&] { return fs::create_directory(users) && chmod(users.c_str(), 0755) == 0; }, users, 0700, nullptr},
        {"users a link to a group's folder elsewhere",
         [&] {
             // The group's write bit is what gets reported, and the setgid bit shows that the mode
             // stays exactly as it was.
             return fs::create_directory(shared) && chmod(shared.c_str(), 02775) == 0 &&
                    symlink(shared.c_str(), users.c_str()) == 0;
         },
         shared, 02775, "other users can write"},
        {"users a link to a folder inside the program folder",
         [&] {
             // Here the link stays within the program folder, so the folder it leads to is closed
             // to 0700 and nothing is printed.
             const std::string real = program.Path() + "/data";
             return fs::create_directory(real) && chmod(real.c_str(), 0755) == 0 &&
                    symlink(real.c_str(), users.c_str()) == 0;
         },
         program.Path() + "/data", 0700, nullptr},
        {"users owned by another user",
         [&] {
             // The mode is set before the folder is given away, since only the owner or root may
             // change it afterwards. A group of -1 leaves the group as it is.
             return fs::create_directory(users) && chmod(users.c_str(), 0777) == 0 &&
                    chown(users.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)) == 0;
         },
         users, 0777, "another user owns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // If users is a link, only the link is removed, so its possible targets are cleared
        // separately. The error code overload keeps a failed removal from throwing.
        fs::remove_all(users, ignored);
        fs::remove_all(shared, ignored);
        fs::remove_all(program.Path() + "/data", ignored);
        if (!c.arrange()) {
            // Giving a folder away takes root, or a namespace that maps another user.
            if (errno == EPERM || errno == EINVAL) std::printf("skipped, %s: %s\n", c.what, std::strerror(errno));
            else ADD_FAILURE() << "cannot be arranged: " << std::strerror(errno);
            continue;
        }
        ::testing::internal::CaptureStderr();
        // Both calls pass through the same users folder, so a notice that was not remembered would
        // appear twice.
        EXPECT_TRUE(platform::CreateNativeFolders(users + "/image/send"));
        EXPECT_TRUE(platform::CreateNativeFolders(users + "/image/recv"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ModeOf(c.checked), c.modeAfter);
        // Masked because a folder made below one with the setgid bit inherits that bit on Linux.
        EXPECT_EQ(ModeOf(users + "/image/send") & 0777, 0700u) << "made its owner's, whatever the folder above";
        if (!c.told) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
        // Exactly one line: the first newline has to be the last character.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "told more than once: " << said;
    }
}

}  // namespace

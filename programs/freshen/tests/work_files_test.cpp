// The upgrader's work files: upzipinfo.xml, the file lists, the move log, versions.
#include <gtest/gtest.h>

#include "programs/freshen/file_lists.h"
#include "programs/freshen/move_log.h"
#include "programs/freshen/testing/upgrade_fixture.h"
#include "programs/freshen/upgrade_state.h"

namespace upgrade {
namespace {

using testing::InstalledFolder;
using testing::ReadFile;
using testing::WriteFile;

// The fixture's folder is expected to start with no upzipinfo.xml, so the order matters: the first
// GetUpzipPrg must answer kPrgNew and leave the default text on disk for the next check to find.
TEST(UpzipInfo, CreatedWithTheDefaultTextThenTracksPrgAndFields) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    EXPECT_EQ(GetUpzipPrg(p), kPrgNew);
    EXPECT_EQ(ReadFile(p.upzipinfo), kDefaultUpzipInfo);
    ASSERT_TRUE(SetUpzipPrg(p, kPrgUnpacked));
    EXPECT_EQ(GetUpzipPrg(p), kPrgUnpacked);
    ASSERT_TRUE(SetUpzipField(p, "subver", "7"));
    // The value holds two characters that XML reserves, so it comes back unchanged only if writing
    // escapes them and reading undoes it.
    ASSERT_TRUE(SetUpzipField(p, "udesc", "a < b & c"));
    EXPECT_EQ(GetUpzipField(p, "subver"), "7");
    EXPECT_EQ(GetUpzipField(p, "udesc"), "a < b & c");
    // Read again after two field writes: storing subver and udesc must leave the prg value set
    // earlier alone.
    EXPECT_EQ(GetUpzipPrg(p), kPrgUnpacked);
}

TEST(SysCfg, MissingFileGetsTheDefaultTextAndBaselineOne) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    // Must precede the raw read below, which expects the default text to be on disk once the
    // baseline has been loaded.
    EXPECT_EQ(LoadSysCfg(p), 1);
    EXPECT_EQ(ReadFile(p.syscfg), kDefaultSysCfg);
    EXPECT_EQ(LocalDebugFlag(p), 0);
    EXPECT_TRUE(ReadUpgradeAddresses(p).infoUrl.empty());

    WriteFile(p.syscfg,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><param><debug>1</debug><baseline>12</baseline></param>"
              "<upgradesrv><host>127.0.0.1:9</host></upgradesrv></lmr>");
    // The same path is loaded a second time with new content, so an answer remembered from the
    // first load would give 1 here and fail.
    EXPECT_EQ(LoadSysCfg(p), 12);
    EXPECT_EQ(LocalDebugFlag(p), 1);
    const UpgradeAddresses a = ReadUpgradeAddresses(p);
    // The host element carries its port, and both addresses are built from that one value with
    // their own fixed paths.
    EXPECT_EQ(a.infoUrl, "http://127.0.0.1:9/requpgradeinfo.php");
    EXPECT_EQ(a.installerUrl, "http://127.0.0.1:9/download/LMRSetup.exe");
}

// As text "1.10" sorts before "1.9", but as numbers 10 is above 9. A missing part counts as zero,
// so "2.0" equals "2" while "0" is below "0.0.1". Leading zeros are ignored, and a letter after
// equal numbers decides, as in "1.2b" over "1.2a".
TEST(Versions, CompareAsNumbersPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0", "2", 0},      {"1.0.0.1", "1.0.0.1", 0},
        {"1.02", "1.2", 0}, {"1.2.1", "1.2", 1}, {"1.2b", "1.2a", 1},  {"0", "0.0.1", -1},
        {"10", "9", 1},
    };
    for (const Case& c : cases) {
        const int r = CompareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so CompareVersions is free to return a difference of
        // any size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(FileLists, DiffByMd5TextAndMergeIntoTheLocalList) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    WriteFile(p.listlocal,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><file><file_name>a.dll</file_name><md5>aaa</md5></file>"
              "<file><file_name>keep.txt</file_name><md5>kkk</md5></file></lmr>");
    const std::string packageList = p.download + "upgrade/listlocal.xml";
    WriteFile(packageList,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><file><file_name>a.dll</file_name><md5>aaa</md5>"
              "<desc>d</desc></file></lmr>");
    FileList local, package, difference;
    ASSERT_TRUE(ReadFileList(p.listlocal, local));
    ASSERT_TRUE(ReadFileList(packageList, package));
    // The lists are not identical: the package adds a desc to a.dll and lacks keep.txt. Neither
    // counts, because only a new name or another md5 in the package makes a difference.
    EXPECT_FALSE(DiffFileLists(local, package, difference)) << "equal lists need nothing";

    package["a.dll"].md5 = "bbb";
    package["n&<.txt"] = FileRecord{"n&<.txt", "nnn", ""};
    ASSERT_TRUE(DiffFileLists(local, package, difference));
    // The two are a.dll, whose md5 changed, and the added name; keep.txt exists only locally and
    // stays out.
    EXPECT_EQ(difference.size(), 2u);
    ASSERT_TRUE(WriteLocalList(p, difference));
    FileList merged;
    ASSERT_TRUE(ReadFileList(p.listlocal, merged));
    // Two local records and two differences share a.dll, so the merge holds three: one replaced,
    // one kept, one added.
    EXPECT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged["a.dll"].md5, "bbb");
    EXPECT_EQ(merged["keep.txt"].md5, "kkk");
    EXPECT_EQ(merged["n&<.txt"].md5, "nnn");
}

TEST(FileLists, LocalListIsCreatedEmptyWhenMissing) {
    InstalledFolder folder;
    // An empty difference still has to create the file.
    ASSERT_TRUE(WriteLocalList(folder.Paths(), {}));
    EXPECT_EQ(ReadFile(folder.Paths().listlocal), kDefaultLocalList);
}

TEST(MoveLog, EntriesAreEscapedAndOnlyTheRelativePathIsTrusted) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    ASSERT_TRUE(AppendMoveLog(p, "plugin/a&b<c>.so"));
    ASSERT_TRUE(AppendMoveLog(p, "x.dll"));
    const std::string text = ReadFile(p.logmoveex);
    EXPECT_NE(text.find("<relative>plugin/a&amp;b&lt;c&gt;.so</relative>"), std::string::npos) << text;
    // The second entry must sit directly before the closing lmr tag, which shows that appending
    // keeps the document well formed. Its org and moveex are the two folders joined with the
    // relative path.
    EXPECT_NE(text.find("<log>\r\n<org>" + p.program + "x.dll</org>\r\n<moveex>" + p.moveex +
                        "x.dll</moveex>\r\n<relative>x.dll</relative>\r\n</log></lmr>"),
              std::string::npos)
        << text;
    MoveLogRead read = ReadMoveLog(p);
    ASSERT_TRUE(read.loaded);
    // Names come back unescaped and in the order they were appended.
    EXPECT_EQ(read.relatives, (std::vector<std::string>{"plugin/a&b<c>.so", "x.dll"}));

    // A planted log: org and moveex point anywhere; relative paths that climb out are refused.
    WriteFile(p.logmoveex,
              "<?xml version=\"1.0\"?><lmr><log><org>/etc/passwd</org><moveex>/tmp/x</moveex>"
              "<relative>../../etc/passwd</relative></log><log><relative>/abs</relative></log>"
              "<log><relative>C:\\win.ini</relative></log><log><org>/etc/x</org><relative>ok\\b.dll</relative>"
              "</log></lmr>");
    read = ReadMoveLog(p);
    // The refused three are the path with "..", the absolute path and the one with a drive letter.
    // The fourth entry passes despite its org, and its backslash is read as '/'.
    EXPECT_EQ(read.refused, 3);
    EXPECT_EQ(read.relatives, (std::vector<std::string>{"ok/b.dll"}));
}

// A list or log from outside is read only within its bounds. A log past its bound is neither
// read (nothing replayed) nor appended to, and stays as it was for a look by hand.
TEST(FileLists, ListsAndTheMoveLogPastTheirBoundsAreRefusedWhole) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr>";
    std::string files;
    // The <= makes one entry more than the limit, the smallest list that must be refused.
    for (size_t i = 0; i <= kMaxFileListEntries; ++i) files += "<file><file_name>" + std::to_string(i) + "</file_name></file>";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"too many files", head + files + "</lmr>"},
        {"too many bytes", head + "<file><file_name>a</file_name></file>" + std::string(kMaxFileListBytes, ' ') + "</lmr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(p.listlocal, c.text);
        // Filled beforehand so that a failed read which cleared or partly filled the list would
        // show.
        FileList list {{"kept", FileRecord {"kept", "", ""}}};
        EXPECT_FALSE(ReadFileList(p.listlocal, list));
        EXPECT_EQ(list.size(), 1u) << "the list is left as it was";
    }

    // The padding alone is as long as the bound, so the markup around it takes the file past it.
    const std::string log = head + "<log><relative>a.dll</relative></log>" + std::string(kMaxMoveLogBytes, ' ') + "</lmr>";
    WriteFile(p.logmoveex, log);
    EXPECT_FALSE(ReadMoveLog(p).loaded);
    EXPECT_FALSE(AppendMoveLog(p, "b.dll"));
    EXPECT_EQ(ReadFile(p.logmoveex).size(), log.size());
}

}  // namespace
}  // namespace upgrade

namespace upgrade {
namespace {

// The shipped file and the constant must be changed together, or this comparison fails.
TEST(UpzipInfo, TheDataTreeShipsTheTextFreshenCreates) {
    EXPECT_EQ(testing::ReadFile(SUITE_SOURCE_DIR "/data/upgrade/upzipinfo.xml"), kDefaultUpzipInfo);
}

}  // namespace
}  // namespace upgrade

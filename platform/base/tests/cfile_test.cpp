/*
 * Checks CFile against real files in a temporary folder: reading, writing and seeking, what the
 * create flags do to existing contents, how failures are reported, and how share modes and the
 * read-only attribute keep openers out. Names go in with a backslash before the leaf. Failures are
 * seen in two ways: Open returns false and fills the exception object it was given, while the
 * opening constructor and Seek throw a CFileException pointer that the catcher must Delete. Inner
 * scopes close files by destruction, so that the next open meets no leftover lock.
 */
#include "platform/base/cfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

// Each test gets a fixture, and so a folder, of its own; leaf names can repeat between tests.
class CFileTest : public ::testing::Test {
protected:
    // A code page 936 name with Windows separators, as the suite passes them.
    std::string Name(const char* leaf) const { return folder.Path() + "\\" + leaf; }
    platform::testing::ScopedTempFolder folder;
};

TEST_F(CFileTest, WriteReadSeekAndLength) {
    std::string name = Name("数据.bin");
    CFile out;
    ASSERT_TRUE(out.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    out.Write("hello world", 11);
    EXPECT_EQ(out.GetLength(), 11u);
    out.Close();
    // The file was created through a backslash and is looked up here through a slash, so both
    // spellings must lead to the same file.
    EXPECT_TRUE(PathFileExistsA((folder.Path() + "/数据.bin").c_str()));

    CFile in(name.c_str(), CFile::modeRead | CFile::shareCompat);
    EXPECT_EQ(in.GetFilePath(), name.c_str());
    EXPECT_EQ(in.GetFileName(), "数据.bin");
    char buffer[32] = {};
    EXPECT_EQ(in.Read(buffer, sizeof(buffer)), 11u) << "a short read stops at the end";
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    // Five bytes before the end of an 11-byte file is offset 6, where "world" begins; Seek returns
    // the new position counted from the start.
    EXPECT_EQ(in.Seek(-5, CFile::end), 6u);
    EXPECT_EQ(in.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    in.SeekToBegin();
    EXPECT_EQ(in.GetPosition(), 0u);
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate) {
    std::string name = Name("keep.txt");
    {
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("12345", 5);
    }
    {
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetLength(), 5u);
        f.SeekToEnd();
        f.Write("67", 2);
        // The file held 7 bytes after the append, so this cuts it to "1234".
        f.SetLength(4);
        EXPECT_EQ(f.GetLength(), 4u);
    }
    // Without modeNoTruncate the same create flag empties the file, down from the 4 bytes left
    // above.
    CFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(CFileTest, FailuresAreReported) {
    CFile f;
    CFileException error;
    EXPECT_FALSE(f.Open(Name("missing.txt").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(f.Open(folder.Path().c_str(), CFile::modeRead, &error)) << "a folder is not a file";
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);

    // The exception arrives as a pointer that is freed through its own Delete, so the holder's
    // deleter calls that. Declared outside the try block, it keeps the exception alive for the
    // checks after the catch.
    std::unique_ptr<CFileException, void (*)(CFileException*)> thrown(nullptr, [](CFileException* e) { e->Delete(); });
    try {
        CFile missing(Name("missing.txt").c_str(), CFile::modeRead);
    } catch (CFileException* e) {
        thrown.reset(e);
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->m_cause, CFileException::fileNotFound);

    CFile opened(Name("x").c_str(), CFile::modeCreate | CFile::modeReadWrite);
    try {
        opened.Seek(-1, CFile::begin);
        // Reached only if Seek returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "seeking before the start must throw";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
}

TEST_F(CFileTest, ExclusiveShareKeepsOtherOpenersOut) {
    std::string name = Name("locked");
    CFile first(name.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    CFile second;
    CFileException error;
    EXPECT_FALSE(second.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    // The lock lasts as long as the first opener: the same Open that was refused succeeds once it
    // is closed.
    first.Close();
    EXPECT_TRUE(second.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite));
}

// As on Windows: a read-only file (also for root) and a file another opener's share mode
// denies cannot be opened for writing, and a refused opener does not truncate it.
TEST_F(CFileTest, WritersAreRefusedByReadOnlyFilesAndOtherOpenersLocks) {
    std::string name = Name("kept.txt");
    {
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("12345", 5);
    }
    CFileException error;
    {
        CFile reader(name.c_str(), CFile::modeRead | CFile::shareDenyWrite);
        CFile writer;
        // The writer itself denies nothing, so the refusal comes from the reader's deny-write
        // mode. modeCreate would empty the file, hence the share check has to come before the
        // truncation.
        EXPECT_FALSE(writer.Open(name.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        CFile secondReader;
        EXPECT_TRUE(secondReader.Open(name.c_str(), CFile::modeRead | CFile::shareDenyNone))
            << "deny-write lets readers in";
        EXPECT_EQ(reader.GetLength(), 5u) << "the refused writer truncated nothing";
    }
    {
        CFile owner(name.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
        CFile reader;
        // Here even a reader that denies nothing is refused, because the owner's exclusive mode
        // shuts out reading as well.
        EXPECT_FALSE(reader.Open(name.c_str(), CFile::modeRead | CFile::shareDenyNone, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    }

    ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
    CFile f;
    EXPECT_FALSE(f.Open(name.c_str(), CFile::modeReadWrite | CFile::shareDenyNone, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(f.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    // Reading a read-only file is still allowed, and the 5 bytes show that the refused modeCreate
    // above left the contents alone.
    ASSERT_TRUE(f.Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(f.GetLength(), 5u);
}

}  // namespace

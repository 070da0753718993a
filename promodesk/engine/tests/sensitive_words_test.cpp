/*
 * Checks the sensitive word list against a real sensitive.txt in a temporary program folder. Each
 * test writes the file first and then builds TSensitiveWords, which takes no path and loads the
 * words on construction. Find then tells whether a text holds one of them and can copy out the
 * word it hit.
 */
#include "promodesk/engine/sensitive_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/testing/temp_folder.h"

namespace promodesk {
namespace {

class SensitiveWordsTest : public ::testing::Test {
protected:
    // Binary mode keeps the line ends exactly as given, so a test can mix \r\n and \n. The stream
    // closes on return, which puts the bytes on disk before the words are loaded.
    void Write(const std::string& bytes) {
        std::ofstream out(folder_.Path() + "/sensitive.txt", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    platform::testing::ScopedProgramFolder folder_;
};

TEST_F(SensitiveWordsTest, LinesAreWordsVerbatimInFileOrder) {
    Write("\r\n abc \r\n\n违禁\r\nxyz\n违禁\n");
    TSensitiveWords words;
    // Empty lines are dropped but the repeated 违禁 counts twice.
    EXPECT_EQ(words.Count(), 4u);
    char buffer[64] = {};
    EXPECT_EQ(words.Find("x abc y", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, " abc ");
    // The spaces belong to the word " abc ", so a bare "abc" is no hit.
    EXPECT_EQ(words.Find("abc", buffer, sizeof(buffer)), 0);
    // The word nearer the start of the file wins over the one nearer the start of the text.
    EXPECT_EQ(words.Find("xyz 含违禁词", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "违禁");
    EXPECT_EQ(words.Find("xyz", nullptr, 0), 1);
}

TEST_F(SensitiveWordsTest, AWordIsCopiedOnlyWithRoomForItsTerminator) {
    Write("sixsix\n");
    TSensitiveWords words;
    char small[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(words.Find("a sixsix b", small, sizeof(small)), 1);
    EXPECT_EQ(std::memcmp(small, "keep", 4), 0);
    char exact[6] = {'u', 'n', 't', 'o', 'u', 'c'};
    // Six letters need seven bytes; the hit is still reported, with the buffer left alone.
    EXPECT_EQ(words.Find("sixsix", exact, sizeof(exact)), 1);
    EXPECT_EQ(std::memcmp(exact, "untouc", 6), 0);
    char fits[7];
    EXPECT_EQ(words.Find("sixsix", fits, sizeof(fits)), 1);
    EXPECT_STREQ(fits, "sixsix");
}

TEST_F(SensitiveWordsTest, ReloadAfterTheFileWentLetsEverythingPass) {
    Write("bad\n");
    TSensitiveWords words;
    EXPECT_EQ(words.Find("so bad", nullptr, 0), 1);
    std::filesystem::remove(folder_.Path() + "/sensitive.txt");
    words.Reload();
    EXPECT_EQ(words.Find("so bad", nullptr, 0), 0);
}

}  // namespace
}  // namespace promodesk

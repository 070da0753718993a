/*
 * Checks what TLog leaves on disk by writing entries and reading the file back as raw bytes. Two
 * of the tests match entries with a regular expression and keep a running count of matched bytes,
 * which proves that nothing lies between or after them. The fixture supplies a program folder and
 * a fixed time zone; the last test sets its own folder to make the write fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corekit/dates.h"
#include "corekit/log.h"
#include "platform/base/ctime.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/time_zone_fixture.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    // Binary mode keeps the \r\n pairs as written. A file that cannot be opened gives an empty
    // string, so a missing log shows up as missing entries.
    std::string ReadLog() const {
        std::ifstream in(folder_.Path() + "/lmr_log.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    platform::testing::ScopedTimeZone zone_{"UTC0"};
    platform::testing::ScopedProgramFolder folder_;
};

TEST_F(LogTest, EntriesCarryTheDateAndTheTextByteForByte) {
    // The log's own clock: time() is coarser and can still show the previous second.
    const time_t before = CTime::GetCurrentTime().GetTime();
    ASSERT_EQ(TLog("第一条"), 1);
    ASSERT_EQ(TLog("second\nline"), 1);
    const time_t after = CTime::GetCurrentTime().GetTime();

    const std::string log = ReadLog();
    // The text group stops at '#', so a match cannot run into the next entry. Texts logged here
    // must therefore contain no '#'.
    const std::regex entry("###([0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9]+)---\r\n([^#]*)\r\n\r\n");
    std::vector<std::string> texts;
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(static_cast<size_t>(it->position()), consumed);
        consumed += static_cast<size_t>(it->length());
        LONGLONG when = 0;
        ASSERT_EQ(TCStringToCTime((*it)[1].str().c_str(), &when), 1);
        EXPECT_GE(when, before);
        EXPECT_LE(when, after);
        texts.push_back((*it)[2].str());
    }
    EXPECT_EQ(consumed, log.size());
    EXPECT_EQ(texts, (std::vector<std::string>{"第一条", "second\nline"}));
}

TEST_F(LogTest, LongTextsAreWrittenWhole) {
    const std::string text(100000, 'L');
    ASSERT_EQ(TLog(text.c_str()), 1);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("---\r\n" + text + "\r\n\r\n"), std::string::npos);
    // The 9 extra bytes are "---\r\n" (5) and the closing "\r\n\r\n" (4), so nothing else follows
    // the stamp.
    EXPECT_EQ(log.size() - log.find("---"), text.size() + 9);
}

TEST_F(LogTest, EntriesOfManyThreadsNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long enough that a torn write would show.
            const std::string text = "thread " + std::to_string(t) + " " + std::string(5000, char('a' + t));
            for (int i = 0; i < kEach; ++i) TLog(text.c_str());
        });
    }
    for (auto& th : threads) th.join();

    const std::string log = ReadLog();
    const std::regex entry("###[0-9: -]+---\r\nthread ([0-9]) ([a-z]+)\r\n\r\n");
    int count = 0;
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
        // Stops at the first gap, because each later position would be off as well.
        ASSERT_EQ(static_cast<size_t>(it->position()), consumed);
        consumed += static_cast<size_t>(it->length());
        const int t = std::stoi((*it)[1].str());
        EXPECT_EQ((*it)[2].str(), std::string(5000, char('a' + t)));
        ++count;
    }
    EXPECT_EQ(consumed, log.size());
    EXPECT_EQ(count, kThreads * kEach);
}

TEST(Log, AFolderThatCannotTakeTheFileFails) {
    platform::testing::ScopedTempFolder temp;
    platform::SetProgramFolderOverride(temp.Path() + "/missing");
    EXPECT_EQ(TLog("lost"), 0);
    // Reached even when the check above fails, since EXPECT_EQ does not return; an ASSERT_EQ there
    // would leave the override set for later tests.
    platform::SetProgramFolderOverride("");
}

}  // namespace

// Record lists emptied with their records and the buffers the records hold.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include "corekit/record_lists.h"

namespace {

int g_alive = 0;

struct Record {
    Record() { ++g_alive; }
    ~Record() { --g_alive; }
    char* data = nullptr;  // freed by the lists' buffer variant, not by the record
};

struct OwnRecord {
    OwnRecord() { ++g_alive; }
    ~OwnRecord() { --g_alive; }
    std::vector<unsigned char> data;
};

TEST(RecordLists, EveryRecordAndBufferIsFreedAndTheListLeftEmpty) {
    {
        std::list<Record*> plain;
        for (int i = 0; i < 3; ++i) plain.push_back(new Record);
        EXPECT_EQ(corekit::ClearRecordList(plain), 0);
        EXPECT_TRUE(plain.empty());
        EXPECT_EQ(g_alive, 0);
    }
    {
        std::list<Record*> pictures;
        for (int i = 0; i < 3; ++i) {
            pictures.push_back(new Record);
            if (i != 1) pictures.back()->data = new char[64];  // one without a buffer
        }
        EXPECT_EQ(corekit::ClearRecordListWithBuffers(pictures), 0);  // the sanitizers see every buffer go
        EXPECT_TRUE(pictures.empty());
        EXPECT_EQ(g_alive, 0);
    }
    {
        std::list<std::unique_ptr<OwnRecord>> owned;
        for (int i = 0; i < 2; ++i) {
            owned.push_back(std::make_unique<OwnRecord>());
            owned.back()->data.resize(32);
        }
        owned.push_back(nullptr);
        EXPECT_EQ(corekit::ClearRecordListWithBuffers(owned), 0);
        EXPECT_TRUE(owned.empty());
        EXPECT_EQ(g_alive, 0);
    }
}

}  // namespace

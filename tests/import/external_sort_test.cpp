/*
 * Checks that an external sort gives back exactly what std::sort gives, whether the records fit
 * its memory budget or are written out as runs, and with or without presorting in pieces. The same
 * 10,007 random records go through a fresh sort in each case and are compared one by one with the
 * sorted copy. As no two records compare equal, only one order is right.
 */
#include "import/external_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

struct Record {
    int key = 0;
    int serial = 0;  // tells equal keys apart: the order is total
};

struct RecordLess {
    bool operator()(const Record& a, const Record& b) const {
        return a.key != b.key ? a.key < b.key : a.serial < b.serial;
    }
};

TEST(ExternalSortTest, GivesTheSortedRecordsHeldRunWrittenOrPresortedInPieces) {
    std::mt19937 random(5);
    // About 20 records share each key, so `serial` decides many comparisons.
    std::uniform_int_distribution<int> key(0, 500);  // many equal keys
    std::vector<Record> records;
    for (int i = 0; i < 10007; ++i) records.push_back({key(random), i});
    std::vector<Record> sorted = records;
    std::sort(sorted.begin(), sorted.end(), RecordLess{});

    // Budgets are in records: 20000 holds all 10007, while 1000 forces runs. Pieces of 333 divide
    // neither number, so a short last piece is covered too.
    const struct {
        const char* what;
        std::size_t budget_records;
        std::size_t presort;
    } cases[] = {
        {"held", 20000, 0},
        {"held, presorted in pieces", 20000, 333},
        {"runs written", 1000, 0},
        {"runs written, presorted in pieces", 1000, 333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        ScratchSpace scratch(dir.path());
        ExternalSort<Record, RecordLess> sort(c.budget_records * sizeof(Record), scratch);
        if (c.presort != 0) sort.PresortIn(c.presort);
        for (const Record& r : records) ASSERT_TRUE(sort.Add(r));
        // Shows that the case took the path it is named for; the output alone would look the same.
        EXPECT_EQ(sort.runs() > 0, c.budget_records < records.size());
        std::vector<Record> got;
        ASSERT_TRUE(sort.ForEach([&](const Record& r) { got.push_back(r); }).ok());
        ASSERT_EQ(got.size(), sorted.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), sorted.begin(), [](const Record& a, const Record& b) {
            return a.key == b.key && a.serial == b.serial;
        }));
    }
}

}  // namespace
}  // namespace kuvo3::import

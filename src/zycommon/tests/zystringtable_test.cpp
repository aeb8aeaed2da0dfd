// Tests of the interning tables: counts, lookups, removal, bucket sizes and long strings.
#include "zystringtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StringTable, CountsReferencesAndFreesWithTheLast)
{
    ZyStringTable table(64);
    ZyStringTableEntry* first = table.addStringEntry("Hello");
    ZyStringTableEntry* second = table.addStringEntry(std::string("Hel") + "lo");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->mCount, 2);
    EXPECT_STREQ(first->mString, "Hello");
    EXPECT_EQ(table.getUniqueEntries(), 1);

    ZyStringTableEntry* lower = table.addStringEntry("hello");
    EXPECT_NE(lower, first);
    EXPECT_EQ(table.getUniqueEntries(), 2);

    table.removeString("Hello");
    EXPECT_EQ(first->mCount, 1);
    EXPECT_EQ(table.checkString("Hello"), first->mString);
    table.removeString("Hello");
    EXPECT_EQ(table.checkString("Hello"), nullptr);
    EXPECT_EQ(table.checkStringEntry("Hello"), nullptr);
    EXPECT_EQ(table.getUniqueEntries(), 1);
    EXPECT_EQ(table.checkStringEntry("hello"), lower);

    // Removing what was never added, or again after it is gone, changes nothing.
    table.removeString("Hello");
    table.removeString("never added");
    table.removeString(nullptr);
    EXPECT_EQ(table.getUniqueEntries(), 1);
    EXPECT_EQ(lower->mCount, 1);
}

TEST(StringTable, LookupsNeverAddOrCount)
{
    ZyStringTable table(16);
    EXPECT_EQ(table.checkString("absent"), nullptr);
    EXPECT_EQ(table.checkStringEntry(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.addStringEntry(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.addString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.getUniqueEntries(), 0);

    char* stored = table.addString("name");
    EXPECT_EQ(table.checkString(std::string("name")), stored);
    EXPECT_EQ(table.checkStringEntry("name")->mCount, 1);
    EXPECT_EQ(table.addString(std::string("name")), stored);
    EXPECT_EQ(table.checkStringEntry("name")->mCount, 2);
}

TEST(StringTable, BucketCountsRoundToTheNearestPowerOfTwo)
{
    struct Case
    {
        std::int32_t requested;
        std::int32_t buckets;
    } cases[] = {{0, 4096},   {5000, 4096}, {7000, 8192}, {1, 1},       {2, 2},         {3, 4},
                 {5, 4},      {6, 8},       {100, 128},   {1000, 1024}, {4096, 4096},   {32768, 32768},
                 {6143, 4096}, {6144, 8192}};
    for (const Case& c : cases)
        EXPECT_EQ(ZyStringTable(c.requested).getTableSize(), c.buckets) << c.requested;
    EXPECT_EQ(ZyStdStringTable(0).getTableSize(), 256);
    EXPECT_EQ(ZyStdStringTable(768).getTableSize(), 1024);
    EXPECT_EQ(ZyStdStringTable(700).getTableSize(), 512);
    EXPECT_EQ(gStringTable.getTableSize(), 32768);
}

TEST(StringTable, OneBucketHoldsEverything)
{
    ZyStringTable table(1);
    const char* names[] = {"alpha", "beta", "gamma", "delta", "beta2"};
    for (const char* name : names)
        table.addString(name);
    EXPECT_EQ(table.getUniqueEntries(), 5);
    for (const char* name : names)
        EXPECT_STREQ(table.checkString(name), name);
    table.removeString("gamma");
    EXPECT_EQ(table.checkString("gamma"), nullptr);
    EXPECT_STREQ(table.checkString("delta"), "delta");
    EXPECT_STREQ(table.checkString("beta"), "beta");
}

TEST(StringTable, LongStringsFindTheirOwnEntry)
{
    ZyStringTable table(64);
    const std::string longA = std::string(255, 'x') + "A-tail";
    const std::string longB = std::string(255, 'x') + "B-tail";
    ZyStringTableEntry* entry = table.addStringEntry(longA);
    EXPECT_EQ(std::strlen(entry->mString), 255u);
    EXPECT_EQ(table.checkStringEntry(longA), entry);
    // Equal in their first 255 bytes: one shared entry.
    EXPECT_EQ(table.addStringEntry(longB), entry);
    EXPECT_EQ(entry->mCount, 2);
    EXPECT_EQ(table.checkStringEntry(std::string(254, 'x')), nullptr);
    table.removeString(longA.c_str());
    table.removeString(longB.c_str());
    EXPECT_EQ(table.checkStringEntry(longA), nullptr);
    EXPECT_EQ(table.getUniqueEntries(), 0);
}

TEST(StdStringTable, EqualStringsShareOneHandle)
{
    ZyStdStringTable table(4);
    const std::string a = std::string("na") + "me";
    const std::string b = "name";
    ZyStdStringHandle first = table.insert(a);
    EXPECT_EQ(table.insert(b), first);
    EXPECT_NE(first, &a);
    EXPECT_EQ(*first, "name");
    EXPECT_NE(table.insert("other"), first);
    EXPECT_EQ(*table.insert(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_NE(table.insert(std::string("a\0b", 3)), table.insert("a"));

    EXPECT_EQ(table.lookup("name"), first);
    EXPECT_EQ(table.lookup("never stored"), nullptr);
    ZyStdStringHandle stored = table.insert("never stored");
    EXPECT_EQ(table.lookup("never stored"), stored);

    table.cleanup();
    EXPECT_EQ(table.lookup("name"), nullptr);
    ZyStdStringHandle again = table.insert("name");
    EXPECT_EQ(*again, "name");
    EXPECT_EQ(table.insert("name"), again);
}

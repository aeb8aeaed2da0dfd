// Tests of memory accounting: start values, the heap limit, refresh and the logged figures.
#include "zymemory.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs before any other test here refreshes the figures.
TEST(MemoryAccountingTest, AStartValuesBeforeAnyUpdate)
{
    EXPECT_EQ(ZyMemory::getAvailableMemKB(), 4294967295u);
    EXPECT_EQ(ZyMemory::getAllocatedMemKB(), 0u);
    EXPECT_EQ(ZyMemory::sMaxHeapSizeInKB, 4294967295u);
}

TEST(MemoryAccountingTest, HeapLimit)
{
    struct Case
    {
        std::uint32_t avail, maxHeap, allocated, expected;
    } cases[] = {
        {4000000, 2097152, 1500000, 597152},
        {100000, 2097152, 1500000, 100000},
        {4000000, 2097152, 2500000, 0},
        {4000000, 2097152, 2097152, 0},
        {4000000, 4294967295u, 2500000, 4000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZyMemory::limitByHeap(c.avail, c.maxHeap, c.allocated), c.expected)
            << c.avail << " " << c.maxHeap << " " << c.allocated;
}

TEST(MemoryAccountingTest, InitMaxHeapSize)
{
    struct Case
    {
        float gb;
        std::uint32_t kb;
    } cases[] = {{2.0f, 2097152u}, {0.5f, 524288u}, {0.0f, 0u}, {-1.0f, 0u}, {1.0e9f, 4294967295u}};
    for (const auto& c : cases)
    {
        ZyMemory::initMaxHeapSizeGB(c.gb);
        EXPECT_EQ(ZyMemory::sMaxHeapSizeInKB, c.kb) << c.gb;
    }
    ZyMemory::sMaxHeapSizeInKB = 4294967295u;
}

TEST(MemoryAccountingTest, ResidentFromStatus)
{
    std::uint64_t resident = 0, allocated = 0;
    ASSERT_TRUE(ZyMemory::residentKBFrom("VmRSS: 1000 kB\nRssAnon: 700 kB\nRssFile: 250 kB\n", resident, allocated));
    EXPECT_EQ(resident, 1000u);
    EXPECT_EQ(allocated, 750u);
    ASSERT_TRUE(ZyMemory::residentKBFrom("VmRSS: 1000 kB\nRssFile: 5000 kB\n", resident, allocated));
    EXPECT_EQ(allocated, 1000u);
    EXPECT_FALSE(ZyMemory::residentKBFrom("VmSize: 1 kB\n", resident, allocated));
}

TEST(MemoryAccountingTest, UpdateAndLog)
{
    ZyMemory::updateMemoryInfo();
    EXPECT_GT(ZyMemory::getAllocatedMemKB(), 0u);
    EXPECT_GT(ZyMemory::sMaxPhysicalMemInKB, 0u);
    EXPECT_LE(ZyMemory::getAvailableMemKB(), ZyMemory::sMaxPhysicalMemInKB);
    EXPECT_GT(ZyMemory::getCurrentRSS(), 1024u * 1024u);

    // A heap limit below what is held leaves nothing available.
    ZyMemory::initMaxHeapSizeGB(1.0f / 1024.0f / 1024.0f);
    ZyMemory::updateMemoryInfo();
    EXPECT_EQ(ZyMemory::getAvailableMemKB(), 0u);
    ZyMemory::sMaxHeapSizeInKB = 4294967295u;

    std::vector<std::string> lines;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });
    ZyMemory::sAllocatedMemInKB = 1536;
    ZyMemory::sAllocatedPageSizeInKB = 2048;
    ZyMemory::sAvailPhysicalMemInKB = 512;
    ZyMemory::sMaxPhysicalMemInKB = 1024 * 1024;
    ZyMemory::logMemoryInfo(false);
    ZyError::resetConfiguration();
    const char* expected[] = {"Current allocated physical memory: 1.50 MB", "Current allocated page size: 2.00 MB",
                              "Current available physical memory: 0.50 MB", "Current max usable memory: 1024.00 MB"};
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    EXPECT_TRUE(ZyMemory::tryToAlloc(nullptr, 1u << 20));
}

// Random numbers: ranges, degenerate bounds and independence of threads.
#include "zyrand.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(ZyRandTest, IntegersStayInTheirRange)
{
    const struct
    {
        std::int32_t bound;
        std::int32_t low, high; // inclusive
    } cases[] = {
        {1, 0, 0}, {0, 0, 0}, {-10, -9, 0}, {10, 0, 9}, {2147483647, 0, 2147483646},
    };
    for (const auto& c : cases)
    {
        std::set<std::int32_t> seen;
        for (int i = 0; i < 5000; ++i)
        {
            const std::int32_t value = zy_rand(c.bound);
            ASSERT_GE(value, c.low) << c.bound;
            ASSERT_LE(value, c.high) << c.bound;
            seen.insert(value);
        }
        if (c.bound == 10 || c.bound == -10)
        {
            EXPECT_EQ(seen.size(), 10u) << "every value turns up";
        }
    }
    for (int i = 0; i < 1000; ++i)
    {
        const std::int32_t value = zy_rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 2147483646);
    }
}

TEST(ZyRandTest, FloatsStayInTheirRange)
{
    for (int i = 0; i < 5000; ++i)
    {
        const float unit = zy_frand();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        const float negative = zy_frand(-2.0f);
        ASSERT_GT(negative, -2.0f);
        ASSERT_LE(negative, 0.0f);
        const float positive = zy_frand(3.0f);
        ASSERT_GE(positive, 0.0f);
        ASSERT_LT(positive, 3.0f);
        ASSERT_EQ(zy_frand(0.0f), 0.0f);
    }
}

TEST(ZyRandTest, ThreadsDrawIndependently)
{
    // Each thread's generator is its own: concurrent draws neither race (the sanitizer would
    // see it) nor produce the same sequence.
    std::vector<std::vector<std::int32_t>> sequences(4);
    std::vector<std::thread> threads;
    for (auto& sequence : sequences)
        threads.emplace_back([&sequence] {
            for (int i = 0; i < 2000; ++i)
                sequence.push_back(zy_rand());
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_NE(sequences[0], sequences[i]);
}

// The name-indexed array under templates and field data: insertion order kept and every key
// found again, below and above the size at which it switches from a scan to a tree.
#include "zyindexedvector.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(ZyIndexedVector, FindsEveryKeyAcrossTheScanLimit)
{
    for (int count : {1, 8, 16, 17, 40})
    {
        std::vector<int> storage(static_cast<size_t>(count));
        ZyIndexedVector<const int*, int, 8> indexed;
        for (int i = 0; i < count; ++i)
        {
            indexed[&storage[static_cast<size_t>(count - 1 - i)]] = i; // keys in falling address order
        }
        ASSERT_EQ(indexed.size(), static_cast<size_t>(count));
        int expected = 0;
        for (int value : indexed)
        {
            EXPECT_EQ(value, expected++) << "insertion order, count " << count;
        }
        for (int i = 0; i < count; ++i)
        {
            auto it = indexed.find(&storage[static_cast<size_t>(count - 1 - i)]);
            ASSERT_NE(it, indexed.end()) << count << " " << i;
            EXPECT_EQ(*it, i);
            EXPECT_EQ(indexed[&storage[static_cast<size_t>(count - 1 - i)]], i) << "no second entry";
        }
        EXPECT_EQ(indexed.size(), static_cast<size_t>(count));
        const int absent = 0;
        EXPECT_EQ(indexed.find(&absent), indexed.end());
    }
}
} // namespace

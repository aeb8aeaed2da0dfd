// The message system wraps its socket in the process-wide portable-runtime pool, which the
// application makes at start: the tests of this library make it once for the whole process.
#include "zyapr.h"

#include <gtest/gtest.h>

namespace
{
class AprEnvironment : public testing::Environment
{
public:
    void SetUp() override { zy_init_apr(); }
};

[[maybe_unused]] testing::Environment* const sAprEnvironment =
    testing::AddGlobalTestEnvironment(new AprEnvironment);
} // namespace

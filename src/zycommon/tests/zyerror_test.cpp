#include "zyerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Captured
{
    std::vector<std::string> lines;
};

class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder(
            [this](ZyError::ELevel, const std::string& line) { mCaptured.lines.push_back(line); });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    Captured mCaptured;
    ZyError::RecorderPtr mRecorder;
};

struct Logged
{
    ZY_LOG_CLASS(Logged);
    static void bar() { ZY_WARNS("T") << "in bar" << ZY_ENDL; }
};
} // namespace

TEST_F(LogTest, LineHasEveryPartSeparatedByBlanks)
{
    ZY_INFOS("A", "B") << "hello " << 42 << ZY_ENDL;
    ASSERT_EQ(mCaptured.lines.size(), 1u);
    const std::string& line = mCaptured.lines[0];
    EXPECT_EQ(line.rfind(" INFO #A#B# zycommon/tests/zyerror_test.cpp(", 0), 0u) << line;
    EXPECT_NE(line.find(") TestBody : hello 42"), std::string::npos) << line;
}

TEST_F(LogTest, DefaultLevelAndTagsDecide)
{
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    ZyError::setTagLevel("A", ZyError::LEVEL_DEBUG);
    int evaluated = 0;
    auto count = [&] { return ++evaluated; };
    ZY_DEBUGS("A", "B") << "both " << count() << ZY_ENDL;
    ZY_DEBUGS("B") << "b only " << count() << ZY_ENDL;
    EXPECT_EQ(mCaptured.lines.size(), 1u);
    EXPECT_EQ(evaluated, 1) << "a disabled statement must not evaluate its message";
}

TEST_F(LogTest, ClassFunctionEntryMatchesQualifiedName)
{
    ZyError::setFunctionLevel("bar", ZyError::LEVEL_NONE);
    Logged::bar();
    EXPECT_EQ(mCaptured.lines.size(), 1u);
    ZyError::setFunctionLevel("(anonymous namespace)::Logged::bar", ZyError::LEVEL_NONE);
    Logged::bar();
    EXPECT_EQ(mCaptured.lines.size(), 1u);
}

TEST_F(LogTest, OnceOnlyRepeatsAtTenFiftyAndHundreds)
{
    for (int i = 0; i < 200; ++i)
    {
        ZY_WARNS_ONCE() << "same" << ZY_ENDL;
    }
    ASSERT_EQ(mCaptured.lines.size(), 5u);
    EXPECT_NE(mCaptured.lines[0].find(" : ONCE: same"), std::string::npos);
    EXPECT_NE(mCaptured.lines[4].find(" : ONCE (200th time seen): same"), std::string::npos);
}

TEST(LogDeathTest, EnabledErrorEndsTheProcess)
{
    EXPECT_DEATH({ ZY_ERRS() << "fatal" << ZY_ENDL; }, "");
}

#include "zyerror.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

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

namespace
{
struct Foo
{
    ZY_LOG_CLASS(Foo);
    // One DEBUG statement tagged T; returns whether its message was evaluated.
    static bool bar()
    {
        bool evaluated = false;
        ZY_DEBUGS("T") << (evaluated = true) << ZY_ENDL;
        return evaluated;
    }
    struct Inner
    {
        static std::string logged();
    };
};

std::string Foo::Inner::logged()
{
    std::string line;
    auto recorder = ZyError::addGenericRecorder(
        [&](ZyError::ELevel, const std::string& text) { line = text; });
    ZY_INFOS() << "inner" << ZY_ENDL;
    ZyError::removeRecorder(recorder);
    return line;
}

bool freeStatement()
{
    bool evaluated = false;
    ZY_DEBUGS() << (evaluated = true) << ZY_ENDL;
    return evaluated;
}

const char* const kTagsAB[] = {"A", "B"};
} // namespace

TEST(CallSiteTest, TextsBuiltAtConstruction)
{
    struct Case
    {
        int level;
        std::size_t tagCount;
        const char* levelText;
        const char* tagText;
    };
    const Case cases[] = {
        {ZyError::LEVEL_DEBUG, 0, "DEBUG", "#"},
        {ZyError::LEVEL_INFO, 2, "INFO", "#A#B#"},
        {ZyError::LEVEL_WARN, 1, "WARNING", "#A#"},
        {ZyError::LEVEL_ERROR, 0, "ERROR", "#"},
        {7, 0, "XXX", "#"},
        {-1, 0, "XXX", "#"},
    };
    for (const Case& c : cases)
    {
        ZyError::CallSite site(static_cast<ZyError::ELevel>(c.level),
                               "/build/norra/zirudiz/../zyui/zyview.cpp", 42,
                               typeid(ZyError::NoClassInfo), "draw", false, kTagsAB, c.tagCount);
        EXPECT_STREQ(site.mLevelString, c.levelText) << c.level;
        EXPECT_EQ(site.mTagString, c.tagText) << c.level;
        EXPECT_EQ(site.mLocationString, "zyui/zyview.cpp(42)");
        EXPECT_EQ(site.mFunctionString, "draw");
        EXPECT_FALSE(site.mCached);
    }
    ZyError::CallSite classed(ZyError::LEVEL_INFO, "x.cpp", 1, typeid(Foo), "bar", false, nullptr, 0);
    EXPECT_EQ(classed.mFunctionString, "(anonymous namespace)::Foo::bar");
}

TEST(CallSiteTest, FileAbbreviationAndPrefixRemoval)
{
    struct Case
    {
        const char* path;
        const char* abbreviated;
    };
    const Case cases[] = {
        {"/home/dev/norra/zycommon/zyerror.cpp", "zycommon/zyerror.cpp"},
        {"/src/norra/zirudiz/../zyui/zybutton.cpp", "zyui/zybutton.cpp"},
        {"norra/zirudiz/zyappviewer.cpp", "zirudiz/zyappviewer.cpp"},
        {"/usr/include/c++/12/vector", "/usr/include/c++/12/vector"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyError::abbreviateFile(c.path), c.abbreviated) << c.path;
    EXPECT_EQ(ZyError::removePrefix("a/b/a/c", "a/"), "b/a/c");
    EXPECT_EQ(ZyError::removePrefix("abc", "x"), "abc");
    EXPECT_EQ(ZyError::Log::demangle("not a mangled name"), "not a mangled name");
    EXPECT_EQ(ZyError::Log::demangle(typeid(ZyError::NoClassInfo).name()), "ZyError::NoClassInfo");
}

TEST_F(LogTest, DecodeLevelWords)
{
    struct Case
    {
        const char* word;
        ZyError::ELevel level;
        const char* warning; // the quoted word of the warning, or null when none is expected
    };
    const Case cases[] = {
        {"warn", ZyError::LEVEL_WARN, nullptr},
        {"Warn", ZyError::LEVEL_WARN, nullptr},
        {"WARN", ZyError::LEVEL_WARN, nullptr},
        {"ALL", ZyError::LEVEL_DEBUG, nullptr},
        {"debug", ZyError::LEVEL_DEBUG, nullptr},
        {"Info", ZyError::LEVEL_INFO, nullptr},
        {"error", ZyError::LEVEL_ERROR, nullptr},
        {"none", ZyError::LEVEL_NONE, nullptr},
        {"WARNING", ZyError::LEVEL_INFO, "'WARNING'"},
        {"warning", ZyError::LEVEL_INFO, "'WARNING'"},
        {"", ZyError::LEVEL_INFO, "''"},
    };
    for (const Case& c : cases)
    {
        mCaptured.lines.clear();
        EXPECT_EQ(ZyError::decodeLevel(c.word), c.level) << c.word;
        if (!c.warning)
        {
            EXPECT_TRUE(mCaptured.lines.empty()) << c.word;
            continue;
        }
        ASSERT_EQ(mCaptured.lines.size(), 1u) << c.word;
        EXPECT_NE(mCaptured.lines[0].find(" WARNING # "), std::string::npos) << mCaptured.lines[0];
        EXPECT_NE(mCaptured.lines[0].find(std::string(" : unrecognized logging level: ") + c.warning),
                  std::string::npos)
            << mCaptured.lines[0];
    }
}

TEST_F(LogTest, FirstFoundEntryDecides)
{
    // A DEBUG statement in Foo::bar tagged T, in the file zycommon/tests/zyerror_test.cpp.
    const std::string file = "zycommon/tests/zyerror_test.cpp";
    const std::string fooClass = "(anonymous namespace)::Foo";
    const std::string fooBar = fooClass + "::bar";
    constexpr int unset = -1;
    struct Case
    {
        int function, klass, fileLevel, tag, defaultLevel;
        bool enabled;
    };
    using L = ZyError::ELevel;
    const Case cases[] = {
        {L::LEVEL_DEBUG, L::LEVEL_NONE, L::LEVEL_NONE, L::LEVEL_NONE, L::LEVEL_NONE, true},
        {L::LEVEL_NONE, L::LEVEL_DEBUG, L::LEVEL_DEBUG, L::LEVEL_DEBUG, L::LEVEL_DEBUG, false},
        {unset, L::LEVEL_DEBUG, L::LEVEL_NONE, L::LEVEL_NONE, L::LEVEL_NONE, true},
        {unset, L::LEVEL_NONE, L::LEVEL_DEBUG, L::LEVEL_DEBUG, L::LEVEL_DEBUG, false},
        {unset, unset, L::LEVEL_DEBUG, L::LEVEL_NONE, L::LEVEL_NONE, true},
        {unset, unset, L::LEVEL_NONE, L::LEVEL_DEBUG, L::LEVEL_DEBUG, false},
        {unset, unset, unset, L::LEVEL_DEBUG, L::LEVEL_NONE, true},
        {unset, unset, unset, L::LEVEL_INFO, L::LEVEL_DEBUG, false},
        {unset, unset, unset, unset, L::LEVEL_DEBUG, true},
        {unset, unset, unset, unset, L::LEVEL_INFO, false},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        ZyError::resetConfiguration();
        ZyError::setDefaultLevel(static_cast<L>(c.defaultLevel));
        if (c.function != unset)
            ZyError::setFunctionLevel(fooBar, static_cast<L>(c.function));
        if (c.klass != unset)
            ZyError::setClassLevel(fooClass, static_cast<L>(c.klass));
        if (c.fileLevel != unset)
            ZyError::setFileLevel(file, static_cast<L>(c.fileLevel));
        if (c.tag != unset)
            ZyError::setTagLevel("T", static_cast<L>(c.tag));
        EXPECT_EQ(Foo::bar(), c.enabled) << "row " << row;
        ++row;
    }
}

TEST_F(LogTest, NoClassInfoEntryGovernsStatementsWithoutClass)
{
    EXPECT_TRUE(freeStatement());
    ZyError::setClassLevel("ZyError::NoClassInfo", ZyError::LEVEL_NONE);
    EXPECT_FALSE(freeStatement());
    EXPECT_TRUE(Foo::bar()) << "a logging class is not governed by the NoClassInfo entry";
}

TEST_F(LogTest, NestedClassLogsAsItsEnclosingLoggingClass)
{
    const std::string line = Foo::Inner::logged();
    EXPECT_NE(line.find(") (anonymous namespace)::Foo::logged : inner"), std::string::npos) << line;
}

TEST_F(LogTest, OnlyDefaultLevelChangeDropsCachedDecisions)
{
    const char* const tags[] = {"T"};
    ZyError::CallSite site(ZyError::LEVEL_INFO, "f.cpp", 1, typeid(ZyError::NoClassInfo), "fn",
                           false, tags, 1);
    EXPECT_TRUE(site.shouldLog());
    EXPECT_TRUE(site.mCached);
    ZyError::setAlwaysFlush(false);
    ZyError::setEnabledLogTypesMask(0);
    ZyError::setTimeFunction(&ZyError::utcTime);
    ZyError::setFatalFunction([](const std::string&) {});
    EXPECT_TRUE(site.mCached);
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    EXPECT_FALSE(site.mCached);
    EXPECT_FALSE(site.shouldLog());
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN);
}

TEST_F(LogTest, VariableLevelStatementUsesTheSiteOfItsLevel)
{
    ZyError::setDefaultLevel(ZyError::LEVEL_INFO);
    for (int level : {ZyError::LEVEL_DEBUG, ZyError::LEVEL_INFO, ZyError::LEVEL_WARN})
    {
        ZY_VLOGS(level, "V") << "at " << level << ZY_ENDL;
    }
    ASSERT_EQ(mCaptured.lines.size(), 2u);
    EXPECT_EQ(mCaptured.lines[0].rfind(" INFO #V# ", 0), 0u) << mCaptured.lines[0];
    EXPECT_EQ(mCaptured.lines[1].rfind(" WARNING #V# ", 0), 0u) << mCaptured.lines[1];
}

namespace
{
struct Guarded
{
    ZY_LOG_CLASS(Guarded);
    static void bar() { ZY_ERRS("T") << "never written" << ZY_ENDL; }
};
} // namespace

TEST_F(LogTest, ErrorStatementSetToNoneEndsNothing)
{
    ZyError::setFunctionLevel("(anonymous namespace)::Guarded::bar", ZyError::LEVEL_NONE);
    ZyError::setTagLevel("T", ZyError::LEVEL_DEBUG);
    Guarded::bar(); // reaching the next line is the test
    EXPECT_TRUE(mCaptured.lines.empty());
}

// Bodies of the death tests: log statements expand to commas, so they stay out of the macro.
void endWithErrorStatement()
{
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    ZyError::setFatalFunction(
        [](const std::string& message) { fprintf(stderr, "fatal hook: %s\n", message.c_str()); });
    ZY_ERRS() << "the end" << ZY_ENDL;
}

void failAssertion(int answer)
{
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    ZY_ASSERT(answer == 42);
}

void logWithBlankInTag()
{
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    ZY_INFOS("bad tag") << "x" << ZY_ENDL;
}

TEST(LogDeathTest, ErrorEndsWithAbortAfterLineAndFatalFunction)
{
    EXPECT_EXIT(endWithErrorStatement(), testing::KilledBySignal(SIGABRT),
                "ERROR # zycommon/tests/zyerror_test.cpp\\([0-9]+\\) endWithErrorStatement : the "
                "end\n.*fatal hook: the end");
}

TEST(LogDeathTest, AssertionIsAnErrorStatement)
{
    failAssertion(42); // true: nothing happens
    EXPECT_EXIT(failAssertion(41), testing::KilledBySignal(SIGABRT), " : ASSERT \\(answer == 42\\)");
}

TEST(LogDeathTest, BlankInTagIsFatal)
{
    EXPECT_EXIT(logWithBlankInTag(), testing::KilledBySignal(SIGABRT),
                "CallSite : Space is not allowed in a log tag at "
                "zycommon/tests/zyerror_test.cpp\\([0-9]+\\)");
}

// The log's configuration document: levels by name, global flags, and what it leaves alone.
#include "zyerrorcontrol.h"

#include "zyerror.h"
#include "zysd.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
ZySD array(std::initializer_list<ZySD> items)
{
    ZySD out = ZySD::emptyArray();
    for (const ZySD& item : items)
        out.append(item);
    return out;
}

ZySD entry(const char* level, const char* listKey, std::initializer_list<ZySD> names)
{
    ZySD out = ZySD::emptyMap();
    out["level"] = level;
    out[listKey] = array(names);
    return out;
}

struct Widget
{
    ZY_LOG_CLASS(Widget);
};

// Whether a statement of this level, class, function, file and tags would be written now.
bool decides(ZyError::ELevel level, const std::type_info& classInfo, const char* function,
             const char* file, std::vector<const char*> tags = {})
{
    ZyError::CallSite site(level, file, 1, classInfo, function, false, tags.data(), tags.size());
    return site.shouldLog();
}

bool plainDebug(std::vector<const char*> tags = {})
{
    return decides(ZyError::LEVEL_DEBUG, typeid(ZyError::NoClassInfo), "fn", "/x/norra/zyui/a.cpp",
                   std::move(tags));
}

class ConfigureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder(
            [this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    void TearDown() override { ZyError::resetConfiguration(); }
    std::vector<std::string> mLines;
    ZyError::RecorderPtr mRecorder;
};
} // namespace

TEST_F(ConfigureTest, MissingDefaultLevelGivesInfoAfterAWarning)
{
    ZySD config = ZySD::emptyMap();
    config["log-always-flush"] = true;
    ZyError::configure(config);
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_INFO);
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_NE(mLines[0].find(" : unrecognized logging level: ''"), std::string::npos) << mLines[0];
}

TEST_F(ConfigureTest, GlobalFlagsOnlyWhenPresent)
{
    ZySD config = ZySD::emptyMap();
    config["default-level"] = "warn";
    config["log-always-flush"] = false;
    config["enabled-log-types-mask"] = 12;
    ZyError::configure(config);
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN);
    EXPECT_FALSE(ZyError::getAlwaysFlush());
    EXPECT_EQ(ZyError::getEnabledLogTypesMask(), 12u);

    ZySD levelOnly = ZySD::emptyMap();
    levelOnly["default-level"] = "DEBUG";
    ZyError::configure(levelOnly);
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_DEBUG);
    EXPECT_FALSE(ZyError::getAlwaysFlush()) << "absent: unchanged";
    EXPECT_EQ(ZyError::getEnabledLogTypesMask(), 12u) << "absent: unchanged";

    ZySD allBits = ZySD::emptyMap();
    allBits["default-level"] = "INFO";
    allBits["enabled-log-types-mask"] = -1;
    ZyError::configure(allBits);
    EXPECT_EQ(ZyError::getEnabledLogTypesMask(), 0xFFFFFFFFu);
}

TEST_F(ConfigureTest, SettingsEntriesApplyByKind)
{
    struct Case
    {
        const char* what;
        ZySD settings;
        // DEBUG statements: tagged A, tagged B, in the free function draw of zyui/a.cpp, in
        // Widget::draw of zyui/w.cpp.
        bool debugTaggedA, debugTaggedB, debugFreeDraw, debugInWidget;
    };
    const std::string widgetClass = "(anonymous namespace)::Widget";
    const Case cases[] = {
        {"no settings", ZySD(), false, false, false, false},
        {"tag A", array({entry("DEBUG", "tags", {"A"})}), true, false, false, false},
        {"the later entry for the same tag wins",
         array({entry("DEBUG", "tags", {"A", "B"}), entry("ERROR", "tags", {"A"})}), false, true,
         false, false},
        {"file", array({entry("all", "files", {"zyui/a.cpp"})}), true, true, true, false},
        {"class", array({entry("DEBUG", "classes", {widgetClass.c_str()})}), false, false, false,
         true},
        {"function by class and name",
         array({entry("DEBUG", "functions", {(widgetClass + "::draw").c_str()})}), false, false,
         false, true},
        {"a bare function name matches only statements without a logging class",
         array({entry("DEBUG", "functions", {"draw"})}), false, false, true, false},
        {"entries that are not maps, or empty maps, are skipped",
         array({array({"tags"}), ZySD("DEBUG"), ZySD::emptyMap(), entry("DEBUG", "tags", {"B"})}),
         false, true, false, false},
        {"settings not an array: ignored", entry("DEBUG", "tags", {"A"}), false, false, false, false},
    };
    for (const Case& c : cases)
    {
        ZySD config = ZySD::emptyMap();
        config["default-level"] = "INFO";
        if (!c.settings.isUndefined())
            config["settings"] = c.settings;
        ZyError::configure(config);
        EXPECT_EQ(plainDebug({"A"}), c.debugTaggedA) << c.what;
        EXPECT_EQ(plainDebug({"B"}), c.debugTaggedB) << c.what;
        EXPECT_EQ(decides(ZyError::LEVEL_DEBUG, typeid(ZyError::NoClassInfo), "draw",
                          "/x/norra/zyui/a.cpp"),
                  c.debugFreeDraw)
            << c.what;
        EXPECT_EQ(decides(ZyError::LEVEL_DEBUG, typeid(Widget), "draw", "/x/norra/zyui/w.cpp"),
                  c.debugInWidget)
            << c.what;
    }
}

TEST_F(ConfigureTest, CachedDecisionsAndOnceCountsStartAfresh)
{
    ZyError::CallSite site(ZyError::LEVEL_DEBUG, "f.cpp", 1, typeid(ZyError::NoClassInfo), "fn",
                           false, nullptr, 0);
    ZySD quiet = ZySD::emptyMap();
    quiet["default-level"] = "WARN";
    ZyError::configure(quiet);
    EXPECT_FALSE(site.shouldLog());
    EXPECT_TRUE(site.mCached);

    for (int i = 0; i < 2; ++i)
    {
        ZY_WARNS_ONCE() << "once" << ZY_ENDL;
    }
    ZySD loud = ZySD::emptyMap();
    loud["default-level"] = "DEBUG";
    ZyError::configure(loud);
    EXPECT_FALSE(site.mCached);
    EXPECT_TRUE(site.shouldLog());
    ZY_WARNS_ONCE() << "once" << ZY_ENDL;
    ASSERT_EQ(mLines.size(), 2u);
    EXPECT_NE(mLines[1].find(" : ONCE: once"), std::string::npos) << mLines[1];
}

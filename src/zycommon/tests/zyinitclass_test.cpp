// Class initialiser and destroyer registries.
#include "zyinitclass.h"

#include "zyerror.h"
#include "zymutex.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gCalls;
}

// Not constructed here: constructing it would register it at static initialisation, before
// main, which this shared test program keeps free of singletons. The test calls the registration
// that the static initialisation makes.
class InitClassWidget : public ZyInitClass<InitClassWidget>, public ZyDestroyClass<InitClassWidget>
{
public:
    static void initClass() { gCalls.push_back("init widget"); }
    static void destroyClass() { gCalls.push_back("destroy widget"); }
};

TEST(CallbackRegistryTest, FiresInRegistrationOrderAndLogsEachCall)
{
    std::vector<std::string> lines;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });
    std::vector<std::string> calls;
    ZyCallbackRegistry registry;
    registry.registerCallback("first", [&] { calls.push_back("first"); });
    registry.registerCallback("second", [&] { calls.push_back("second"); });
    registry.registerCallback("first", [&] { calls.push_back("first again"); });
    registry.fireCallbacks();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first again"}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(" INFO #ZyInitDestroyClass# "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" : calling second()"), std::string::npos) << lines[1];

    ZyCallbackRegistry broken;
    broken.registerCallback("empty", ZyCallbackRegistry::Callback());
    EXPECT_THROW(broken.fireCallbacks(), std::bad_function_call);
    ZyError::resetConfiguration();
}

TEST(CallbackRegistryTest, ClassRegistriesHoldTheStaticHooks)
{
    ASSERT_TRUE(on_main_thread());
    std::vector<std::string> lines;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) {
        if (line.find("#ZyInitDestroyClass#") != std::string::npos)
            lines.push_back(line);
    });
    gCalls.clear();
    for (int i = 0; i < 2; ++i) // the second time does nothing
    {
        EXPECT_TRUE(ZyInitClass<InitClassWidget>::registerClass());
        EXPECT_TRUE(ZyDestroyClass<InitClassWidget>::registerClass());
    }
    ZyInitClassList::getInstance()->fireCallbacks();
    ZyDestroyClassList::getInstance()->fireCallbacks();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init widget", "destroy widget"}));
    const std::string raw = typeid(InitClassWidget).name(); // "15InitClassWidget"
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(" : calling " + raw + "::initClass()"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" : calling " + raw + "::destroyClass()"), std::string::npos) << lines[1];
    ZyError::resetConfiguration();
}

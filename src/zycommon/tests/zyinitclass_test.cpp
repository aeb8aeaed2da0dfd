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

// Registered at static initialisation, before main.
class InitClassWidget : public ZyInitClass<InitClassWidget>, public ZyDestroyClass<InitClassWidget>
{
public:
    static void initClass() { gCalls.push_back("init widget"); }
    static void destroyClass() { gCalls.push_back("destroy widget"); }
};
static InitClassWidget sWidget; // uses the templates, so their registrations take place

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
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });
    gCalls.clear();
    ZyInitClassList::getInstance()->fireCallbacks();
    ZyDestroyClassList::getInstance()->fireCallbacks();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init widget", "destroy widget"}));
    const std::string raw = typeid(InitClassWidget).name(); // "15InitClassWidget"
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" : calling " + raw + "::initClass()"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" : calling " + raw + "::destroyClass()"), std::string::npos) << lines[1];
    ZyError::resetConfiguration();
}

// The message configuration file: flavors, sender trust, defaults, bans and reloading of the
// live file, stepped through the frame clock and explicit modification times.
#include "zyframetimer.h"
#include "zylogcapture.h"
#include "zymessageconfig.h"
#include "zymessageconfigfile.h"
#include "zyrunalone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace
{
// One directory for every test of the process: the configuration file object is made once.
std::string config_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/message-config";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::string config_path()
{
    return config_dir() + "/message.xml";
}

const char* const kFull = R"(<?xml version="1.0" ?>
<zysd><map>
  <key>serverDefaults</key><map><key>viewer</key><string>zysd</string><key>simulator</key><string>template</string></map>
  <key>capBans</key><map><key>A</key><boolean>true</boolean><key>B</key><boolean>false</boolean></map>
  <key>messageBans</key><map>
    <key>trusted</key><map><key>Alpha</key><boolean>true</boolean></map>
    <key>untrusted</key><map><key>Beta</key><boolean>true</boolean></map>
  </map>
  <key>messages</key><map>
    <key>Tmpl</key><map><key>flavor</key><string>template</string><key>trusted-sender</key><boolean>false</boolean></map>
    <key>Struct</key><map><key>flavor</key><string>zysd</string><key>trusted-sender</key><boolean>true</boolean></map>
    <key>Plain</key><map></map>
    <key>Capital</key><map><key>flavor</key><string>Template</string></map>
    <key>Other</key><map><key>flavor</key><string>udp</string></map>
  </map>
</map></zysd>
)";

const char* const kNoBans = R"(<?xml version="1.0" ?>
<zysd><map>
  <key>maxQueuedEvents</key><integer>7</integer>
  <key>messages</key><map><key>Only</key><map><key>flavor</key><string>template</string></map></map>
</map></zysd>
)";

class MessageConfigTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyFrameTimer::sFrameTime = 0.0;
        mBansCalls = 0;
        ZyMessageConfig::setMessageBansHandler(
            [this](const ZySD& trusted, const ZySD& untrusted)
            {
                ++mBansCalls;
                mTrusted = trusted;
                mUntrusted = untrusted;
            });
    }
    void TearDown() override
    {
        ZyMessageConfig::setMessageBansHandler(nullptr);
        ZyLogTest::TearDown();
    }

    // Writes the file with a modification time later than any before, then lets more than the
    // refresh period pass on the frame clock so the next query looks at it.
    void writeConfig(const char* text)
    {
        {
            std::ofstream out(config_path(), std::ios::trunc);
            out << text;
        }
        touchLater();
    }
    void touchLater()
    {
        static long mtime = 1'600'000'000;
        mtime += 10;
        utimbuf times{mtime, mtime};
        ::utime(config_path().c_str(), &times);
        passRefreshPeriod();
    }
    void passRefreshPeriod() { ZyFrameTimer::sFrameTime += 5.5; }

    int mBansCalls = 0;
    ZySD mTrusted;
    ZySD mUntrusted;
};
} // namespace

TEST_F(MessageConfigTest, FlavorsTrustAndKnownMessages)
{
    if (zyRanAloneInFreshProcess(config_path()))
    {
        return;
    }
    writeConfig(kFull);
    ZyMessageConfig::initClass("viewer", config_dir());
    EXPECT_EQ(ZyMessageConfigFile::instance().filename(), config_path());
    EXPECT_EQ(ZyMessageConfig::getServerDefaultFlavor(), ZyMessageConfig::FLAVOR_STRUCTURED);

    struct Case
    {
        const char* name;
        ZyMessageConfig::Flavor flavor;
        ZyMessageConfig::SenderTrust trust;
        bool valid;
    } cases[] = {
        {"Tmpl", ZyMessageConfig::FLAVOR_TEMPLATE, ZyMessageConfig::SENDER_UNTRUSTED, true},
        {"Struct", ZyMessageConfig::FLAVOR_STRUCTURED, ZyMessageConfig::SENDER_TRUSTED, true},
        {"Plain", ZyMessageConfig::FLAVOR_UNSET, ZyMessageConfig::SENDER_TRUST_UNSET, true},
        {"Capital", ZyMessageConfig::FLAVOR_UNSET, ZyMessageConfig::SENDER_TRUST_UNSET, true},
        {"Other", ZyMessageConfig::FLAVOR_UNSET, ZyMessageConfig::SENDER_TRUST_UNSET, true},
        {"Missing", ZyMessageConfig::FLAVOR_UNSET, ZyMessageConfig::SENDER_TRUST_UNSET, false},
        {"tmpl", ZyMessageConfig::FLAVOR_UNSET, ZyMessageConfig::SENDER_TRUST_UNSET, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZyMessageConfig::getMessageFlavor(c.name), c.flavor);
        EXPECT_EQ(ZyMessageConfig::getSenderTrustedness(c.name), c.trust);
        EXPECT_EQ(ZyMessageConfig::isValidMessage(c.name), c.valid);
    }
    EXPECT_EQ(ZyMessageConfigFile::instance().getMaxQueuedEvents(), 100) << "absent: 100";
    EXPECT_EQ(ZyMessageConfigFile::instance().getCapBans().size(), 2);
    ASSERT_EQ(mBansCalls, 1);
    EXPECT_TRUE(mTrusted["Alpha"].asBoolean());
    EXPECT_TRUE(mUntrusted["Beta"].asBoolean());
}

TEST_F(MessageConfigTest, ReloadsKeepEarlierSettingsWhenSectionsOrTheFileGo)
{
    if (zyRanAloneInFreshProcess(config_path()))
    {
        return;
    }
    writeConfig(kFull);
    ZyMessageConfig::initClass("viewer", config_dir());
    EXPECT_EQ(ZyMessageConfig::getServerDefaultFlavor(), ZyMessageConfig::FLAVOR_STRUCTURED);
    ASSERT_EQ(mBansCalls, 1);

    // A file without bans: the rest loads, the bans in force stay.
    writeConfig(kNoBans);
    clearLog();
    EXPECT_EQ(ZyMessageConfig::getMessageFlavor("Only"), ZyMessageConfig::FLAVOR_TEMPLATE);
    EXPECT_EQ(ZyMessageConfig::getServerDefaultFlavor(), ZyMessageConfig::FLAVOR_UNSET);
    EXPECT_EQ(ZyMessageConfigFile::instance().getMaxQueuedEvents(), 7);
    EXPECT_TRUE(logged("ZyMessageConfigFile::loadMessageBans: missing messageBans section"));
    EXPECT_TRUE(logged("ZyMessageConfigFile::loadCapBans: missing capBans section"));
    EXPECT_EQ(mBansCalls, 1);
    EXPECT_EQ(ZyMessageConfigFile::instance().getCapBans().size(), 2) << "the cap bans it had stay";

    // Deleted: the loaded settings stay.
    ASSERT_EQ(std::remove(config_path().c_str()), 0);
    passRefreshPeriod();
    clearLog();
    EXPECT_EQ(ZyMessageConfig::getMessageFlavor("Only"), ZyMessageConfig::FLAVOR_TEMPLATE);
    EXPECT_TRUE(logged("file missing, ill-formed, or simply undefined; not changing the file"));

    // Ill-formed: the same.
    writeConfig("<zysd><map><key>messages</key>");
    EXPECT_EQ(ZyMessageConfig::getMessageFlavor("Only"), ZyMessageConfig::FLAVOR_TEMPLATE);

    // Restored: within the refresh period nothing is looked at, after it the file loads again.
    {
        std::ofstream out(config_path(), std::ios::trunc);
        out << kFull;
    }
    static long mtime = 1'700'000'000;
    utimbuf times{mtime, mtime};
    ::utime(config_path().c_str(), &times);
    ZyFrameTimer::sFrameTime += 1.0;
    EXPECT_EQ(ZyMessageConfig::getMessageFlavor("Tmpl"), ZyMessageConfig::FLAVOR_UNSET) << "not yet";
    ZyFrameTimer::sFrameTime += 5.0;
    EXPECT_EQ(ZyMessageConfig::getMessageFlavor("Tmpl"), ZyMessageConfig::FLAVOR_TEMPLATE);
    EXPECT_EQ(mBansCalls, 2);
}

TEST(MessageConfigStart, AQueryBeforeInitClassFixesThePathAtTheRoot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no file object yet
    EXPECT_EXIT(
        {
            (void)ZyMessageConfig::getServerDefaultFlavor();
            ZyMessageConfig::initClass("viewer", config_dir());
            bool root = ZyMessageConfigFile::instance().filename() == "/message.xml";
            bool settings = ZyMessageConfig::getConfigDir() == config_dir();
            std::exit(root && settings ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MessageConfigStart, IsValidMessageBeforeInitClassIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)ZyMessageConfig::isValidMessage("Anything");
        },
        "ZyMessageConfig::initClass\\(\\) not called");
}

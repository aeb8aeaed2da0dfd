// Tests of the message system's core: start and end with the pounceable global, templates,
// handlers, exception callbacks, the message clock, circuit codes, trust digests and the
// statistics that need no traffic.
#include "message.h"
#include "zyapr.h"
#include "zyerror.h"
#include "zyfile.h"
#include "zylogcapture.h"
#include "zymessagestringtable.h"

#include <apr_poll.h>
#include <apr_portable.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kShippedTemplate = std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg";

uint64_t gFakeUsecs = 0;
uint64_t fakeClock()
{
    return gFakeUsecs;
}

uint32_t gFakeUnixSeconds = 0;
uint32_t fakeUnixClock()
{
    return gFakeUnixSeconds;
}

const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

std::string writeTemplate(const std::string& name, const std::string& text)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/" + name;
    std::ofstream out(path);
    out << text;
    return path;
}

// The shipped templates and one trusted and one untrusted message of the tests' own.
const std::string kSmallTemplate = ZyFile::getContents(kShippedTemplate) + R"(
{
	TestTrusted Low 200 Trusted Unencoded
	{
		Data Single
		{	Value	U32	}
	}
}
{
	TestUntrusted Low 201 NotTrusted Unencoded
	{
		Data Single
		{	Value	U32	}
	}
}
)";

// Starts from the default log, a clock the test sets and no message system; ends any system
// a test left behind.
class MessageCoreTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        gFakeUsecs = 5'000'000;
        ZyMessageSystem::setProcessClock(fakeClock);
        ZyMessageSystem::setDigestClock(fakeUnixClock);
        g_shared_secret.clear();
    }
    void TearDown() override
    {
        end_messaging_system(false);
        ZyMessageSystem::setProcessClock(nullptr);
        ZyMessageSystem::setDigestClock(nullptr);
        g_shared_secret.clear();
        ZyLogTest::TearDown();
    }

    bool startWith(const std::string& path, const std::string& secret = std::string())
    {
        return start_messaging_system(path, 0, 1, 2, 3, false, secret, nullptr, false, 5.f, 100.f);
    }
};

int gHandlerRuns = 0;
void* gHandlerData = nullptr;
void countingHandler(ZyMessageSystem*, void* data)
{
    ++gHandlerRuns;
    gHandlerData = data;
}
} // namespace

TEST_F(MessageCoreTest, MissingTemplateFileFailsStartButKeepsTheSystem)
{
    std::string path = writeTemplate("gone.msg", "");
    std::remove(path.c_str());
    EXPECT_FALSE(startWith(path));
    EXPECT_TRUE(logged("Failed to open template: " + path));
    ASSERT_NE(gMessageSystem.get(), nullptr);
    EXPECT_FALSE(gMessageSystem->isOK());
}

TEST_F(MessageCoreTest, StartReadsTheShippedTemplatesAndEndClearsTheGlobal)
{
    ASSERT_TRUE(startWith(kShippedTemplate));
    EXPECT_TRUE(logged("messages from " + kShippedTemplate));
    EXPECT_NE(gMessageSystem->findTemplate(intern("UseCircuitCode")), nullptr);
    EXPECT_FLOAT_EQ(gMessageSystem->getMessageFileVersionNumber(), 2.0f);
    end_messaging_system(false);
    EXPECT_EQ(gMessageSystem.get(), nullptr);
}

TEST_F(MessageCoreTest, ActionsQueuedBeforeStartRunOnceDuringStart)
{
    int runs = 0;
    ZyMessageSystem* seen = nullptr;
    gMessageSystem.callWhenReady(
        [&](ZyMessageSystem* system)
        {
            ++runs;
            seen = system;
            // Handlers can be registered from a queued action.
            system->setHandlerFunc("TestUntrusted", countingHandler);
        });
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, gMessageSystem.get());
    EXPECT_NE(gMessageSystem->findTemplate(intern("TestUntrusted"))->mHandlerFunc, nullptr);

    gMessageSystem.callWhenReady([&](ZyMessageSystem*) { ++runs; });
    EXPECT_EQ(runs, 2); // after start: at once
    end_messaging_system(false);
    EXPECT_EQ(runs, 2); // ending assigns the empty value: nothing runs
}

TEST_F(MessageCoreTest, HandlersReplaceAndCallHandlerHonoursBans)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    int first = 1;
    int second = 2;
    system->setHandlerFunc("TestTrusted", countingHandler, &first);
    system->setHandlerFunc("TestTrusted", countingHandler, &second);
    ZyMessageTemplate* templatep = system->findTemplate(intern("TestTrusted"));
    templatep->mBanFromUntrusted = true;

    struct Case
    {
        const char* name;
        bool trusted;
        bool ran;
        const char* log;
    };
    const Case cases[] = {
        {"TestTrusted", false, false, "ZyMessageSystem::callHandler: banned message TestTrusted from untrusted source"},
        {"TestTrusted", true, true, nullptr},
        {"TestUntrusted", false, false, nullptr}, // no handler: false without a log line
        {"NoSuchMessage", false, false, "ZyMessageSystem::callHandler: unknown message NoSuchMessage"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.trusted ? " trusted" : " untrusted"));
        clearLog();
        gHandlerRuns = 0;
        gHandlerData = nullptr;
        EXPECT_EQ(system->callHandler(c.name, c.trusted, system), c.ran);
        EXPECT_EQ(gHandlerRuns, c.ran ? 1 : 0);
        if (c.ran)
        {
            EXPECT_EQ(gHandlerData, &second); // the second registration replaced the first
        }
        if (c.log)
        {
            EXPECT_TRUE(logged(c.log));
        }
        else
        {
            EXPECT_TRUE(lines().empty());
        }
    }
}

TEST_F(MessageCoreTest, HandlerForAnUnknownMessageEndsTheProgram)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            gMessageSystem->setHandlerFunc("NotAMessage", countingHandler);
        },
                 "NotAMessage is not a known message name!");
}

TEST_F(MessageCoreTest, ExceptionCallbacksRegisterReplaceAndUnregister)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    static std::vector<std::pair<void*, EMessageException>> calls;
    calls.clear();
    auto callback = [](ZyMessageSystem*, void* data, EMessageException kind) { calls.emplace_back(data, kind); };
    int a = 0;
    int b = 0;
    clearLog();

    EXPECT_FALSE(system->callExceptionFunc(MEX_PACKET_TOO_SHORT));
    EXPECT_TRUE(lines().empty());

    system->setExceptionFunc(MEX_PACKET_TOO_SHORT, callback, &a);
    system->setExceptionFunc(MEX_PACKET_TOO_SHORT, callback, &b);
    EXPECT_TRUE(system->callExceptionFunc(MEX_PACKET_TOO_SHORT));
    EXPECT_FALSE(system->callExceptionFunc(MEX_WROTE_PAST_BUFFER_SIZE));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &b);
    EXPECT_EQ(calls[0].second, MEX_PACKET_TOO_SHORT);

    system->setExceptionFunc(MEX_PACKET_TOO_SHORT, nullptr, &a);
    EXPECT_FALSE(system->callExceptionFunc(MEX_PACKET_TOO_SHORT));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MessageCoreTest, TemplatesByNameAndNumber)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    uint32_t number = system->findTemplate(intern("TestUntrusted"))->mMessageNumber;
    // A later template with a taken number takes the number over; the earlier stays by name.
    auto* replacement = new ZyMessageTemplate(intern("TestReplacement"), number, ZyMessageTemplate::MFT_LOW);
    system->addTemplate(replacement);
    EXPECT_EQ(system->findTemplate(number), replacement);
    EXPECT_NE(system->findTemplate(intern("TestUntrusted")), nullptr);

    EXPECT_TRUE(system->isTrustedMessage("TestTrusted"));
    EXPECT_FALSE(system->isTrustedMessage("TestUntrusted"));
    EXPECT_FALSE(system->isTrustedMessage("NoTemplateAtAll"));
    // Names a peer sends are looked up, never interned.
    EXPECT_EQ(ZyMessageStringTable::getInstance()->findString("NoTemplateAtAll"), nullptr);
    EXPECT_FALSE(system->callHandler("PeerInventedName", false, system));
    EXPECT_EQ(ZyMessageStringTable::getInstance()->findString("PeerInventedName"), nullptr);

    auto* duplicate = new ZyMessageTemplate(intern("TestTrusted"), 999, ZyMessageTemplate::MFT_LOW);
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            system->addTemplate(duplicate);
        },
        "TestTrusted already  used as a template name!");
    delete duplicate;
}

TEST_F(MessageCoreTest, MessageClockCachesUntilAskedToUpdate)
{
    // Without a system both operations read the process clock, whatever the flag.
    gFakeUsecs = 7'250'001;
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(), 7.250001);
    EXPECT_EQ(ZyMessageSystem::getMessageTimeUsecs(true), 7'250'001u);
    gFakeUsecs = 8'000'000;
    EXPECT_EQ(ZyMessageSystem::getMessageTimeUsecs(false), 8'000'000u);

    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(), 8.0);
    gFakeUsecs = 9'500'000; // real time passes: the cached time stays
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(), 8.0);
    EXPECT_EQ(ZyMessageSystem::getMessageTimeUsecs(), 8'000'000u);
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(true), 9.5);
    gFakeUsecs = 20'000'000;
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(), 9.5);
    EXPECT_EQ(ZyMessageSystem::getMessageTimeUsecs(true), 20'000'000u);
    EXPECT_DOUBLE_EQ(ZyMessageSystem::getMessageTimeSeconds(), 20.0);
}

TEST_F(MessageCoreTest, CircuitCodesRefuseZeroAndKeepTheFirstSession)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    ZyUUID first = ZyUUID::generateNewID();
    ZyUUID second = ZyUUID::generateNewID();

    EXPECT_FALSE(system->addCircuitCode(0, first));
    EXPECT_TRUE(logged("addCircuitCode: zero circuit code"));
    EXPECT_FALSE(system->hasCircuitCode(0));

    EXPECT_TRUE(system->addCircuitCode(5, first));
    EXPECT_TRUE(logged("New circuit code 5 added"));
    EXPECT_TRUE(system->addCircuitCode(5, second));
    EXPECT_TRUE(logged("Duplicate circuit code 5 added"));
    EXPECT_EQ(system->getCircuitCodeSession(5), first);

    ZyHost host(0x0100007f, 9000);
    EXPECT_EQ(ZyMessageSystem::hostFromKey(ZyMessageSystem::hostKey(host)), host);
    EXPECT_EQ(ZyMessageSystem::hostKey(host), (uint64_t{0x0100007f} << 32) | 9000);
}

TEST_F(MessageCoreTest, DigestsMatchInTheNeighbouringWindowsOnly)
{
    g_shared_secret = "open sesame";
    ZyUUID sender = ZyUUID::generateNewID();
    ZyUUID receiver = ZyUUID::generateNewID();
    const int32_t window = ZyMessageSystem::TRUST_TIME_WINDOW;
    const uint32_t base = 1'700'000'000u - 1'700'000'000u % window;

    struct Case
    {
        int32_t windowsLater; // when the receiver checks, relative to the sender's window
        bool matches;
    };
    const Case cases[] = {{0, true}, {1, true}, {-1, true}, {2, false}, {-2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.windowsLater);
        gFakeUnixSeconds = base;
        char digest[33];
        ASSERT_TRUE(ZyMessageSystem::generateDigestForWindowAndUUIDs(digest, window, sender, receiver));
        EXPECT_EQ(std::strlen(digest), 32u);
        gFakeUnixSeconds = base + c.windowsLater * window;
        // The receiver passes its own id first.
        EXPECT_EQ(ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, window, receiver, sender), c.matches);
    }

    gFakeUnixSeconds = base;
    char digest[33];
    ASSERT_TRUE(ZyMessageSystem::generateDigestForWindowAndUUIDs(digest, window, sender, receiver));
    // The ids in the wrong order, another secret or upper-case hexadecimal do not match.
    EXPECT_FALSE(ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, window, sender, receiver));
    std::string upper(digest);
    for (char& ch : upper)
    {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    ASSERT_NE(upper, std::string(digest));
    EXPECT_FALSE(ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(upper.c_str(), window, receiver, sender));
    g_shared_secret = "another secret";
    EXPECT_FALSE(ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, window, receiver, sender));

    // A window of 0 fails quietly and leaves the buffer alone.
    clearLog();
    char untouched[33] = "unchanged";
    EXPECT_FALSE(ZyMessageSystem::generateDigestForWindowAndUUIDs(untouched, 0, sender, receiver));
    EXPECT_FALSE(ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, 0, receiver, sender));
    EXPECT_STREQ(untouched, "unchanged");
    EXPECT_TRUE(lines().empty());
}

TEST_F(MessageCoreTest, DigestWithoutASecretEndsTheProgram)
{
    ZyUUID id = ZyUUID::generateNewID();
    char digest[33];
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)ZyMessageSystem::generateDigestForWindowAndUUIDs(digest, 3, id, id);
        },
                 "Trying to generate complex digest on a machine without a shared secret!");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, 3, id, id);
        },
                 "Trying to compare complex digests on a machine without a shared secret!");
}

TEST_F(MessageCoreTest, VerboseLogSwitchesWithItsLegendAndEndLine)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    clearLog();
    system->startLogging();
    system->startLogging();
    EXPECT_EQ(mLog->count("START MESSAGE LOG"), 2);
    EXPECT_TRUE(logged("\n     <>        host           size    zero      id name"));
    EXPECT_TRUE(system->getVerboseLog());
    system->stopLogging();
    system->stopLogging();
    EXPECT_EQ(mLog->count("END MESSAGE LOG"), 1);
    EXPECT_FALSE(system->getVerboseLog());
}

TEST_F(MessageCoreTest, SummaryReportsTheCounters)
{
    ASSERT_TRUE(startWith(writeTemplate("small.msg", kSmallTemplate)));
    ZyMessageSystem* system = gMessageSystem;
    system->mTotalBytesIn = 1000;
    system->mPacketsIn = 9;
    system->mReliablePacketsIn = 3;
    system->mCompressedPacketsIn = 4;
    system->mUncompressedBytesIn = 800;
    system->mCompressedBytesIn = 300;
    system->mOffCircuitPackets = 7;
    ZyMessageTemplate* templatep = system->findTemplate(intern("TestTrusted"));
    templatep->mTotalDecoded = 4;
    templatep->mTotalDecodeTime = 2.0;
    templatep->mMaxDecodeTimePerMsg = 1.0;

    std::ostringstream out;
    system->summarizeLogs(out);
    std::string text = out.str();
    const char* expected[] = {
        "START MESSAGE LOG SUMMARY\nRun time: ",
        "\nIncoming:\nTotal bytes received:                      1000 (",
        "\nAverage packet size:                        111 bytes\n",
        "\nTotal reliable packets:                       3 (30.00%)\n",
        "\nTotal compressed packets:                     4 (40.00%)\n",
        "\nTotal compression savings:                  500 bytes\n",
        "\nAvg comp packet savings:                    100 ( 2.66 : 1)\n",
        "\nAvg overall comp savings:                    50 ( 1.50 : 1)\n",
        "\n\nOutgoing:\nTotal bytes sent:                             0 (",
        "\nOff-circuit rejected packets:                 7\n",
        "\n\nDecoding: \n                            Message     Count      Time       Max       Avg\n",
        "                        TestTrusted         4  2.000000  1.000000  0.500000\nEND MESSAGE LOG SUMMARY\n",
    };
    for (const char* piece : expected)
    {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin\n" << text;
    }
    EXPECT_EQ(text.find("TestUntrusted"), std::string::npos); // nothing decoded: not listed

    clearLog();
    end_messaging_system(true);
    EXPECT_TRUE(logged("START MESSAGE LOG SUMMARY"));
}

TEST_F(MessageCoreTest, SocketIsWrappedForPollingInTheProcessPool)
{
    ASSERT_TRUE(startWith(kShippedTemplate));
    const apr_pollfd_t* poll = gMessageSystem->getPollInfo();
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->p, gAPRPoolp);
    EXPECT_EQ(poll->desc_type, APR_POLL_SOCKET);
    EXPECT_EQ(poll->reqevents, APR_POLLIN);
    EXPECT_EQ(poll->rtnevents, 0);
    EXPECT_EQ(poll->client_data, nullptr);
    apr_os_sock_t native = -1;
    ASSERT_EQ(apr_os_sock_get(&native, poll->desc.s), APR_SUCCESS);
    EXPECT_EQ(native, gMessageSystem->getSocket());
}

TEST_F(MessageCoreTest, MessageSystemWithoutTheProcessPoolEndsTheProgram)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            gAPRPoolp = nullptr;
            (void)startWith(kShippedTemplate);
        },
        "No APR pool before message system initialization!");
}

// The framed protocol with a child: command splitting and descriptions, the first frame, frames
// from the child posted on pumps, protocol violations, error replies and the bounds on frames.
#include "zyleap.h"

#include "zyapr.h"
#include "zyerror.h"
#include "zyeventapi.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class RodeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        zy_init_apr();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            mLines.push_back({level, line});
        });
        const char* tmp = std::getenv("TMPDIR");
        mInput = std::string(tmp ? tmp : "/tmp") + "/child-input";
        std::remove(mInput.c_str());
    }
    void TearDown() override
    {
        for (auto& rode : ZyRode::instance_snapshot())
            delete &rode;
        ZyError::resetConfiguration();
    }

    static std::size_t live()
    {
        std::size_t n = 0;
        for (auto& rode : ZyRode::instance_snapshot())
        {
            (void)rode;
            ++n;
        }
        return n;
    }

    static bool frameUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000; ++i)
        {
            if (done())
                return true;
            ZyEventPumps::instance().obtain("mainloop").post(ZySD());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    /// A child that writes `output`, keeps what it is sent in mInput, and runs until killed or
    /// its input closes.
    ZyRode* child(const std::string& output, const std::string& desc = "child")
    {
        return ZyRode::create(desc,
                              std::vector<std::string>{"/bin/sh", "-c", "printf '%s' \"$2\"; exec cat > \"$1\"", "sh",
                                                       mInput, output},
                              true);
    }

    /// Frames the child received so far, decoded.
    std::vector<ZySD> received() const
    {
        std::ifstream in(mInput, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<ZySD> frames;
        std::size_t at = 0;
        while (at < bytes.size())
        {
            const std::size_t colon = bytes.find(':', at);
            if (colon == std::string::npos)
                break;
            const std::size_t length = std::stoul(bytes.substr(at, colon - at));
            if (colon + 1 + length > bytes.size())
                break;
            std::istringstream body(bytes.substr(colon + 1, length));
            ZySD packet;
            if (!ZySDSerialize::deserialize(packet, body, static_cast<std::int64_t>(length)))
                break;
            frames.push_back(packet);
            at = colon + 1 + length;
        }
        return frames;
    }

    std::size_t count(ZyError::ELevel level, const std::string& text) const
    {
        std::size_t n = 0;
        for (const auto& line : mLines)
            if (line.first == level && line.second.find(text) != std::string::npos)
                ++n;
        return n;
    }

    std::vector<std::pair<ZyError::ELevel, std::string>> mLines;
    ZyError::RecorderPtr mRecorder;
    std::string mInput;
};

std::string frame(const std::string& body) { return std::to_string(body.size()) + ":" + body; }
} // namespace

TEST(RodeCommand, Splitting)
{
    const struct
    {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"a \"b c\" d'e f'", {"a", "b c", "de f"}},
        {"one\\ word", {"one word"}},
        {"say \"open", {"say", "\"open"}},
        {"  \t\r\n ", {}},
        {"x '' y", {"x", "", "y"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.words, ZyRode::splitCommand(c.line)) << c.line;
}

TEST_F(RodeTest, DescriptionsFromTheCommand)
{
    // python names the script it runs; the executables are links made here, so they exist.
    const std::string dir = mInput + "-bin";
    ASSERT_EQ(0, std::system(("mkdir -p " + dir + " && ln -sf /bin/true " + dir + "/python3 && ln -sf /bin/true " +
                              dir + "/PYTHON3 && ln -sf /bin/true " + dir + "/python")
                                 .c_str()));
    const struct
    {
        std::string desc;
        std::vector<std::string> words;
        std::string expected;
    } cases[] = {
        {"mine", {dir + "/python3", "x.py"}, "mine"},
        {"", {dir + "/python3", "scripts/run.py"}, "run.py"},
        {"", {dir + "/PYTHON3", "run.py"}, "run.py"},
        {"", {dir + "/python"}, "python"},
        {"", {"/bin/true", "a/b"}, "true"},
    };
    for (const auto& c : cases)
    {
        mLines.clear();
        ASSERT_NE(nullptr, ZyRode::create(c.desc, c.words, true));
        EXPECT_EQ(1u, count(ZyError::LEVEL_INFO, " " + c.expected + " (")) << c.expected;
    }
    ASSERT_TRUE(frameUntil([] { return live() == 0; }));
}

TEST_F(RodeTest, NoCommandAndFailedLaunch)
{
    EXPECT_EQ(nullptr, ZyRode::create("", "  \t", false));
    EXPECT_THROW(ZyRode::create("", "", true), ZyRode::Error);
    try
    {
        ZyProcess::Params params;
        params.executable = "/bin/true";
        params.cwd = "/no/such/dir";
        (void)ZyRode::create(params, true);
        ADD_FAILURE() << "launched";
    }
    catch (const ZyRode::Error& error)
    {
        EXPECT_EQ(std::string("failed to run true"), error.what());
    }
    // Once from the launch, once from the instance that watched it.
    EXPECT_EQ(2u, count(ZyError::LEVEL_WARN, "cd /no/such/dir: /bin/true failed"));
    EXPECT_EQ(0u, live());
}

TEST_F(RodeTest, FirstFrameNamesTheCommandPump)
{
    ZyRode* rode = child("");
    ASSERT_NE(nullptr, rode);
    ASSERT_TRUE(frameUntil([&] { return !received().empty(); }));
    const ZySD hello = received()[0];
    EXPECT_EQ(36u, hello["pump"].asString().size());
    EXPECT_EQ(36u, hello["data"]["command"].asString().size());
    EXPECT_TRUE(hello["data"]["features"].isMap());
    EXPECT_EQ(0, hello["data"]["features"].size());
    EXPECT_TRUE(ZyEventAPI::getInstance(hello["data"]["command"].asString()));

    // Whatever is posted on the reply pump goes to the child as a frame from that pump.
    ZyEventPumps::instance().obtain(hello["pump"].asString()).post(ZySD(42));
    ASSERT_TRUE(frameUntil([&] { return received().size() == 2; }));
    EXPECT_EQ(hello["pump"].asString(), received()[1]["pump"].asString());
    EXPECT_EQ(42, received()[1]["data"].asInteger());
}

TEST_F(RodeTest, FramesFromTheChildArePosted)
{
    std::vector<ZySD> seen;
    ZyTempBoundListener listener =
        ZyEventPumps::instance().obtain("fresh-pump").listen("test", [&](const ZySD& e) {
            seen.push_back(e);
            return false;
        });
    const std::string output = frame("{'pump':'fresh-pump','data':i1}") + frame("{'pump':'fresh-pump','data':!}") +
                               " " + frame("{'pump':'fresh-pump','data':'three'}");
    ASSERT_NE(nullptr, child(output));
    ASSERT_TRUE(frameUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(1, seen[0].asInteger());
    EXPECT_TRUE(seen[1].isUndefined());
    EXPECT_EQ("three", seen[2].asString());
    EXPECT_EQ(0u, count(ZyError::LEVEL_WARN, "invalid protocol"));
}

TEST_F(RodeTest, ProtocolViolationsStopTheChild)
{
    const struct
    {
        std::string output;
        std::string text;
    } cases[] = {
        {"hello\n", "child: invalid protocol: hello"},
        {"\n", "child: invalid protocol: "},
        {"ab12:xyz", "child: invalid protocol: 0ab12:xyz"},
        {frame("{'pump':'x'"), "child: invalid protocol: unparseable ZySD data"},
        {frame("{'pump':i1,'data':i2}"), "child: invalid protocol: missing 'pump' or 'data'"},
        {frame("i42"), "child: invalid protocol: missing 'pump' or 'data'"},
        // A length past the bound is refused before a byte of the body is awaited.
        {"99999999999:", "child: invalid protocol: announced length 99999999999 passes the bound"},
        {"-1:", "child: invalid protocol: announced length 18446744073709551615 passes the bound"},
    };
    for (const auto& c : cases)
    {
        mLines.clear();
        ASSERT_NE(nullptr, child(c.output));
        ASSERT_TRUE(frameUntil([] { return live() == 0; })) << c.output;
        EXPECT_EQ(1u, count(ZyError::LEVEL_WARN, c.text)) << c.output;
    }
}

TEST_F(RodeTest, AFailingPostAnswersTheChildWithAnError)
{
    ZyTempBoundListener thrower = ZyEventPumps::instance().obtain("throws").listen("test", [](const ZySD&) -> bool {
        throw ZyException("no good");
    });
    std::vector<ZySD> after;
    ZyTempBoundListener later = ZyEventPumps::instance().obtain("later").listen("test", [&](const ZySD& e) {
        after.push_back(e);
        return false;
    });
    ASSERT_NE(nullptr, child(frame("{'pump':'throws','data':{'reqid':i5},'reqid':i9}") +
                             frame("{'pump':'later','data':i2}")));
    ASSERT_TRUE(frameUntil([&] { return after.size() == 1 && received().size() == 2; }));
    const ZySD reply = received()[1];
    EXPECT_EQ("ZyException: no good", reply["data"]["error"].asString());
    EXPECT_EQ(9, reply["data"]["reqid"].asInteger());
}

TEST_F(RodeTest, TheChildsEndDeletesTheInstanceAndReportsLeftovers)
{
    ZyRode::create("leftover",
                   std::vector<std::string>{"/bin/sh", "-c", "printf '%s' '12:{unfinished'"},
                   true);
    ASSERT_TRUE(frameUntil([] { return live() == 0; }));
    EXPECT_EQ(1u, count(ZyError::LEVEL_WARN, "Discarding final 11 bytes: {unfinished..."));
}

TEST_F(RodeTest, ErrorLinesAreLogged)
{
    ZyRode::create("talker", std::vector<std::string>{"/bin/sh", "-c", "printf 'one\\ntwo\\r\\npart' >&2"}, true);
    ASSERT_TRUE(frameUntil([] { return live() == 0; }));
    EXPECT_EQ(1u, count(ZyError::LEVEL_INFO, "talker: one"));
    EXPECT_EQ(1u, count(ZyError::LEVEL_INFO, "talker: two"));
    EXPECT_EQ(1u, count(ZyError::LEVEL_INFO, "talker: part"));
}

// The child may be sent credentials: the trace of what is sent names sizes and keys only.
TEST_F(RodeTest, SendingLogShowsKeysNotValues)
{
    ZyError::clearLevelMaps();
    ZyError::setTagLevel("EventHost", ZyError::LEVEL_DEBUG);
    ZyRode* rode = child("");
    ASSERT_NE(nullptr, rode);
    ASSERT_TRUE(frameUntil([&] { return !received().empty(); }));
    ZySD secret;
    secret["password"] = "hunter2-value";
    ZyEventPumps::instance().obtain(received()[0]["pump"].asString()).post(secret);
    EXPECT_EQ(1u, count(ZyError::LEVEL_DEBUG, "data keys: password"));
    EXPECT_EQ(0u, count(ZyError::LEVEL_DEBUG, "hunter2-value"));
}

// A child may post on the pump that reports its end; only its real end deletes the instance.
TEST_F(RodeTest, AFakeEndEventIsIgnored)
{
    ASSERT_NE(nullptr, child(frame("{'pump':'ZyRode','data':{'string':'fake'}}")));
    for (int i = 0; i < 50; ++i)
        ZyEventPumps::instance().obtain("mainloop").post(ZySD());
    ASSERT_TRUE(frameUntil([&] { return count(ZyError::LEVEL_WARN, "ignoring an end event") == 1; }));
    EXPECT_EQ(1u, live());
}

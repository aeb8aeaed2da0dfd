// Child processes: launch and its failures, pipes serviced from "mainloop", termination events,
// kill and the end-of-owner rule, and the read pipe's queries.
#include "zyprocess.h"

#include "zyapr.h"
#include "zyerror.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        zy_init_apr();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            mLines.push_back({level, line});
        });
        mEnded = ZyEventPumps::instance().obtain("ended").listen("test", [this](const ZySD& event) {
            mEndEvents.push_back(event);
            return false;
        });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    static void frame() { ZyEventPumps::instance().obtain("mainloop").post(ZySD()); }

    /// Runs frames until the condition holds; a loaded machine may take long, so the bound is
    /// generous and only guards against a hang.
    static bool frameUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000; ++i)
        {
            if (done())
                return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static ZyProcess::Params params(const std::string& exe, const std::vector<std::string>& args = {},
                                    int pipes = 0)
    {
        ZyProcess::Params p;
        p.executable = exe;
        for (const std::string& arg : args)
            p.args.add(arg);
        for (int i = 0; i < pipes; ++i)
            p.files.add(ZyProcess::FileParam("pipe"));
        p.postend = "ended";
        return p;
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
    std::vector<ZySD> mEndEvents;
    ZyError::RecorderPtr mRecorder;
    ZyTempBoundListener mEnded;
};

} // namespace

TEST(ProcessHelpers, BasenameWhichfileAndLines)
{
    const struct
    {
        const char* path;
        const char* base;
    } bases[] = {{"/usr/bin/tool", "tool"}, {"C:\\bin\\tool.exe", "tool.exe"}, {"tool", "tool"}, {"dir/", ""}};
    for (const auto& c : bases)
        EXPECT_EQ(c.base, ZyProcess::basename(c.path)) << c.path;

    EXPECT_EQ("stdin", ZyProcess::whichfile(0));
    EXPECT_EQ("stderr", ZyProcess::whichfile(2));
    EXPECT_EQ("file slot 7", ZyProcess::whichfile(7));

    const struct
    {
        const char* input;
        const char* first;
        const char* second;
    } lines[] = {{"line\r\r\nnext", "line", "next"}, {"\nafter", "", "after"}, {"\r\r\nx", "", "x"}, {"tail", "tail", ""}};
    for (const auto& c : lines)
    {
        std::istringstream in(c.input);
        EXPECT_EQ(c.first, ZyProcess::getline(in)) << c.input;
        EXPECT_EQ(c.second, ZyProcess::getline(in)) << c.input;
    }
}

TEST(ProcessHelpers, StatusTextsAndLaunchDescription)
{
    zy_init_apr(); // signal descriptions come from the runtime
    const struct
    {
        ZyProcess::state state;
        int data;
        const char* text;
    } cases[] = {
        {ZyProcess::UNSTARTED, 0, "editor (4711) was never launched"},
        {ZyProcess::RUNNING, 0, "editor (4711) running"},
        {ZyProcess::EXITED, 3, "editor (4711) exited with code 3"},
        {ZyProcess::KILLED, 15, "editor (4711) killed by signal 15 (Terminated)"},
        {static_cast<ZyProcess::state>(9), 2, "editor (4711) in unknown state 9 (2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ZyProcess::getStatusString("editor (4711)", {c.state, c.data}));

    ZyProcess::Params p;
    p.executable = "/opt/my tool";
    p.cwd = "/tmp/work";
    p.args.add("plain");
    p.args.add("say \"hi\"");
    p.args.add("\"already quoted\"");
    std::ostringstream out;
    out << p;
    EXPECT_EQ("cd /tmp/work: \"/opt/my tool\" plain \"say \\\"hi\\\"\" \"already quoted\"", out.str());
}

TEST_F(ProcessTest, LaunchFailuresReturnNullAndPostTheReason)
{
    ZyProcess::Params missing;
    missing.postend = "ended";
    missing.desc = "nothing";
    EXPECT_FALSE(ZyProcess::create(missing));

    ZyProcess::Params badType = params("/bin/true");
    badType.files.add(ZyProcess::FileParam("socket"));
    EXPECT_FALSE(ZyProcess::create(badType));

    ZyProcess::Params badDir = params("/bin/true");
    badDir.cwd = "/no/such/directory/here";
    EXPECT_FALSE(ZyProcess::create(badDir));

    ASSERT_EQ(3u, mEndEvents.size());
    EXPECT_EQ(0, mEndEvents[0]["state"].asInteger());
    EXPECT_EQ("nothing", mEndEvents[0]["desc"].asString());
    EXPECT_EQ(0u, mEndEvents[0]["string"].asString().find("not launched: failed parameter validation\n"));
    EXPECT_EQ("true", mEndEvents[1]["desc"].asString());
    EXPECT_EQ("For /bin/true: unsupported FileParam for stdin: type='socket', name=''",
              mEndEvents[1]["string"].asString());
    EXPECT_EQ("cd /no/such/directory/here: /bin/true failed", mEndEvents[2]["string"].asString());
    EXPECT_FALSE(ZyProcessListener::instance().connected());
}

TEST_F(ProcessTest, CatEchoesThroughPipesAndEventsCarryExcerpts)
{
    ZyProcess::Params p = params("cat", {}, 3);
    p.desc = "editor";
    ZyProcessPtr child = ZyProcess::create(p);
    ASSERT_TRUE(child);
    const std::string desc = "editor (" + std::to_string(child->getProcessID()) + ")";
    EXPECT_EQ(desc, child->getDescription());

    ZyProcess::ReadPipe& out = child->getReadPipe(ZyProcess::STDOUT);
    std::vector<ZySD> events;
    ZyTempBoundListener listener = out.getPump().listen("test", [&](const ZySD& e) {
        events.push_back(e);
        return false;
    });
    out.setLimit(20);
    child->getWritePipe().get_ostream() << std::string(100, 'x') << std::flush;
    EXPECT_EQ(100u, child->getWritePipe().size());
    ASSERT_TRUE(frameUntil([&] { return out.size() == 100; }));
    EXPECT_EQ(0u, child->getWritePipe().size());
    const ZySD& last = events.back();
    EXPECT_EQ(std::string(20, 'x'), last["data"].asString());
    EXPECT_EQ(100, last["len"].asInteger());
    EXPECT_EQ(1, last["slot"].asInteger());
    EXPECT_EQ("stdout", last["name"].asString());
    EXPECT_EQ(desc + " stdout", last["desc"].asString());
    EXPECT_FALSE(last["eof"].asBoolean());

    out.setLimit(0);
    child->getWritePipe().get_ostream() << "yz" << std::flush;
    ASSERT_TRUE(frameUntil([&] { return out.size() == 102; }));
    EXPECT_EQ("", events.back()["data"].asString());
    EXPECT_EQ(102, events.back()["len"].asInteger());
    EXPECT_EQ(std::string(100, 'x') + "yz", out.read(1000));
    EXPECT_EQ(0u, out.size());
}

TEST_F(ProcessTest, PipeLookupErrors)
{
    ZyProcess::Params p = params("cat", {}, 2);
    p.desc = "editor";
    ZyProcessPtr child = ZyProcess::create(p);
    ASSERT_TRUE(child);
    const std::string desc = child->getDescription();
    const struct
    {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { (void)child->getReadPipe(static_cast<ZyProcess::FILESLOT>(3)); }, desc + " has no slot 3"},
        {[&] { (void)child->getReadPipe(ZyProcess::STDIN); }, desc + " stdin not a ReadPipe"},
        {[&] { (void)child->getWritePipe(ZyProcess::STDOUT); }, desc + " stdout not a WritePipe"},
        {[&] { (void)child->getReadPipe(ZyProcess::STDERR); }, desc + " stderr not a monitored pipe"},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << "no throw for " << c.text;
        }
        catch (const ZyProcess::NoPipe& error)
        {
            EXPECT_EQ(c.text, error.what());
        }
    }
}

TEST_F(ProcessTest, ReadPipeQueriesAndEndOfFile)
{
    ZyProcessPtr child = ZyProcess::create(params("printf", {"abcdef"}, 2));
    ASSERT_TRUE(child);
    ZyProcess::ReadPipe& out = child->getReadPipe(ZyProcess::STDOUT);
    std::vector<ZySD> events;
    ZyTempBoundListener listener = out.getPump().listen("test", [&](const ZySD& e) {
        events.push_back(e);
        return false;
    });
    ASSERT_TRUE(frameUntil([&] { return !events.empty() && events.back()["eof"].asBoolean(); }));
    const std::size_t eventsAtEnd = events.size();
    ASSERT_TRUE(frameUntil([&] { return !child->isRunning(); }));
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(eventsAtEnd, events.size()) << "no events after the end of file";

    const auto npos = ZyProcess::BasePipe::npos;
    EXPECT_EQ("cdef", out.peek(2));
    EXPECT_EQ("", out.peek(10));
    EXPECT_EQ("bc", out.peek(1, 2));
    const struct
    {
        std::string seek;
        std::size_t offset;
        std::size_t found;
    } finds[] = {{"cd", 0, 2}, {"cd", 3, npos}, {"f", 5, 5}, {"a", 7, npos}, {"ef", 6, npos}, {"zz", 0, npos}};
    for (const auto& c : finds)
        EXPECT_EQ(c.found, out.find(c.seek, c.offset)) << c.seek << " from " << c.offset;
    EXPECT_EQ(npos, out.find('a', 6));
    EXPECT_EQ("ab", out.read(2));
    EXPECT_EQ(0u, out.find("cd"));
    EXPECT_EQ("cdef", out.read(npos));
}

TEST_F(ProcessTest, ExitCodeAndTerminationEvent)
{
    ZyProcessPtr child = ZyProcess::create(params("/bin/sh", {"-c", "exit 3"}));
    ASSERT_TRUE(child);
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
    const ZySD& end = mEndEvents[0];
    EXPECT_EQ(static_cast<int>(child->getProcessID()), end["id"].asInteger());
    EXPECT_EQ(ZyProcess::EXITED, end["state"].asInteger());
    EXPECT_EQ(3, end["data"].asInteger());
    EXPECT_EQ(child->getDescription() + " exited with code 3", end["string"].asString());
    EXPECT_EQ("sh (" + std::to_string(child->getProcessID()) + ")", child->getDescription());
}

TEST_F(ProcessTest, KillIsSeenOnALaterFrame)
{
    ZyProcessPtr child = ZyProcess::create(params("cat", {}, 1));
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->kill("test"));
    EXPECT_TRUE(child->isRunning());
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
    EXPECT_EQ(ZyProcess::KILLED, mEndEvents[0]["state"].asInteger());
    EXPECT_EQ(SIGTERM, mEndEvents[0]["data"].asInteger());
    EXPECT_TRUE(child->kill("test"));
    EXPECT_TRUE(ZyProcess::kill(ZyProcessPtr()));
    EXPECT_FALSE(ZyProcess::isRunning(ZyProcessPtr()));
}

TEST_F(ProcessTest, LostChildEndsWithMinusOne)
{
    ZyProcessPtr child = ZyProcess::create(params("sleep", {"30"}));
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->getProcessID());
    child->handle_status(4, -1);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(ZyProcess::EXITED, child->getStatus().mState);
    EXPECT_EQ(-1, child->getStatus().mData);
    ASSERT_EQ(1u, mEndEvents.size());
    EXPECT_FALSE(ZyProcessListener::instance().connected());
    ::kill(pid, SIGKILL);
    (void)::waitpid(pid, nullptr, 0);
}

TEST_F(ProcessTest, DestroyingKillsOnlyAttachedChildren)
{
    const struct
    {
        bool autokill;
        int attached; // -1: not given
        bool killed;
    } cases[] = {{true, -1, true}, {false, -1, false}, {false, 1, true}, {true, 0, false}};
    for (const auto& c : cases)
    {
        ZyProcess::Params p = params("sleep", {"30"});
        p.autokill = c.autokill;
        if (c.attached >= 0)
            p.attached = c.attached != 0;
        ZyProcessPtr child = ZyProcess::create(p);
        ASSERT_TRUE(child);
        const pid_t pid = static_cast<pid_t>(child->getProcessID());
        child.reset();
        int status = 0;
        pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (c.killed)
        {
            for (int i = 0; reaped == 0 && i < 30000; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                reaped = ::waitpid(pid, &status, WNOHANG);
            }
            ASSERT_EQ(pid, reaped) << c.autokill << c.attached;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        }
        else
        {
            EXPECT_EQ(0, reaped) << "left running: " << c.autokill << c.attached;
            ::kill(pid, SIGKILL);
            (void)::waitpid(pid, nullptr, 0);
        }
    }
}

TEST_F(ProcessTest, PollerStaysWhileAnyChildRuns)
{
    ZyProcessPtr quick = ZyProcess::create(params("/bin/sh", {"-c", "exit 0"}));
    ZyProcessPtr slow = ZyProcess::create(params("cat", {}, 1));
    ASSERT_TRUE(quick && slow);
    EXPECT_EQ(2, ZyProcessListener::instance().count());
    ASSERT_TRUE(frameUntil([&] { return !quick->isRunning(); }));
    EXPECT_TRUE(ZyProcessListener::instance().connected());
    slow.reset();
    EXPECT_FALSE(ZyProcessListener::instance().connected());
    EXPECT_EQ(0, ZyProcessListener::instance().count());
}

TEST_F(ProcessTest, ExactChunkReadsAgainInTheSameTick)
{
    const std::string marker = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/written";
    ZyProcessPtr child = ZyProcess::create(
        params("/bin/sh", {"-c", "head -c 5000 /dev/zero; : > \"$1\"; exec sleep 30", "sh", marker}, 2));
    ASSERT_TRUE(child);
    ZyProcess::ReadPipe& out = child->getReadPipe(ZyProcess::STDOUT);
    std::vector<ZySD> events;
    ZyTempBoundListener listener = out.getPump().listen("test", [&](const ZySD& e) {
        events.push_back(e);
        return false;
    });
    for (int i = 0; i < 30000 && ::access(marker.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(5000, events[0]["len"].asInteger());
}

// An unread output past the bound stops the child instead of growing without end.
TEST_F(ProcessTest, OutputPastTheBoundStopsTheChild)
{
    ZyProcessPtr child =
        ZyProcess::create(params("/bin/sh", {"-c", "head -c 100000 /dev/zero 2>/dev/null; exec sleep 30"}, 2));
    ASSERT_TRUE(child);
    ZyProcess::ReadPipe& out = child->getReadPipe(ZyProcess::STDOUT);
    out.setMaxBuffer(10000);
    bool ended = false;
    ZyTempBoundListener listener = out.getPump().listen("test", [&](const ZySD& e) {
        ended = e["eof"].asBoolean();
        return false;
    });
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
    EXPECT_TRUE(ended);
    EXPECT_LE(out.size(), 10000u + 4096u);
    EXPECT_EQ(ZyProcess::KILLED, mEndEvents[0]["state"].asInteger());
    EXPECT_EQ(1u, count(ZyError::LEVEL_WARN, "stopping the child"));
}

// Input for a child that has ended is dropped once, not retried every frame.
TEST_F(ProcessTest, InputForADeadChildIsDropped)
{
    ZyProcessPtr child = ZyProcess::create(params("/bin/sh", {"-c", "exec 0<&-; exec sleep 30"}, 1));
    ASSERT_TRUE(child);
    ZyProcess::WritePipe& in = child->getWritePipe();
    // The child has closed its end: the write fails and the queue goes.
    ASSERT_TRUE(frameUntil([&] {
        in.get_ostream() << "secret" << std::flush;
        frame();
        return count(ZyError::LEVEL_WARN, "dropping") > 0;
    }));
    in.get_ostream() << "more" << std::flush;
    (void)child->kill("test");
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
    EXPECT_EQ(0u, in.size());
    const std::size_t warnings = count(ZyError::LEVEL_WARN, "");
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(warnings, count(ZyError::LEVEL_WARN, "")) << "nothing is retried after the end";
}

// A child gets the standard files only, not the parent's other descriptors.
TEST_F(ProcessTest, ChildInheritsNoOtherDescriptors)
{
    const int fd = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    ZyProcessPtr child = ZyProcess::create(params(
        "/bin/sh", {"-c", "if [ -e /proc/$$/fd/$1 ]; then echo inherited; else echo closed; fi", "sh", std::to_string(fd)},
        2));
    ASSERT_TRUE(child);
    ZyProcess::ReadPipe& out = child->getReadPipe(ZyProcess::STDOUT);
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
    EXPECT_EQ("closed", out.getline());
    ::close(fd);
}

// Arguments can hold secrets: INFO names the program and the count, DEBUG alone shows them.
TEST_F(ProcessTest, LaunchLogKeepsArgumentsOutOfInfo)
{
    ZyProcessPtr child = ZyProcess::create(params("/bin/sh", {"-c", "exit 0", "token-s3cr3t"}));
    ASSERT_TRUE(child);
    EXPECT_EQ(1u, count(ZyError::LEVEL_INFO, "launched /bin/sh with 3 argument(s)"));
    EXPECT_EQ(0u, count(ZyError::LEVEL_INFO, "token-s3cr3t"));
    EXPECT_EQ(0u, count(ZyError::LEVEL_WARN, "token-s3cr3t"));
    ASSERT_TRUE(frameUntil([&] { return !mEndEvents.empty(); }));
}

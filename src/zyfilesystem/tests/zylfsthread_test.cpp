// Local file thread: writes at an offset, appended and into missing folders, reads through the
// request, the thread doing the work, responders told exactly once (also when aborted), the
// class-wide instance and misuse that is fatal.
#include "zylfsthread.h"

#include "zyapr.h"
#include "zyeventually.h"
#include "zythreadtestenv.h"
#include "zytracethreadrecorder.h"

#include "zyfolderlogtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Records what it was told; the test reads it after the request has been finished.
class Recorder : public ZyLFSThread::Responder
{
public:
    explicit Recorder(std::atomic<int>* alive = nullptr) : mAlive(alive)
    {
        if (mAlive)
            ++*mAlive;
    }
    void completed(std::int32_t bytes) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(bytes);
        mThread = std::this_thread::get_id();
    }
    std::vector<std::int32_t> calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    std::thread::id thread()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThread;
    }

protected:
    ~Recorder() override
    {
        if (mAlive)
            --*mAlive;
    }

private:
    std::mutex mMutex;
    std::vector<std::int32_t> mCalls;
    std::thread::id mThread;
    std::atomic<int>* mAlive;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LFSThreadTest : public ZyFolderLogTest
{
protected:
    void SetUp() override
    {
        ZyFolderLogTest::SetUp();
        zy_init_apr();
        mThreads.emplace();
    }
    void TearDown() override
    {
        mThreads.reset();
        ZyFolderLogTest::TearDown();
    }
    // Runs an unthreaded instance until nothing is pending.
    static void drain(ZyLFSThread& thread)
    {
        while (thread.update(100.f) != 0)
        {
        }
    }
    std::optional<ZyThreadTestEnv> mThreads;
};
using LFSThreadDeathTest = LFSThreadTest;
} // namespace

TEST_F(LFSThreadTest, WritesLandAtTheirOffset)
{
    struct Case
    {
        const char* what;
        const char* before; // null: no file
        std::int32_t offset;
        std::string bytes;
        std::int32_t numbytes;
        std::string after;
        std::int32_t reported;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"new file", nullptr, 0, "0123456789", 10, "0123456789", 10, nullptr},
        {"inside an existing file, without truncating", "abcdefghij", 4, "XY", 2, "abcdXYghij", 2, nullptr},
        {"past the end leaves a gap", "ab", 4, "Z", 1, std::string("ab\0\0Z", 5), 1, nullptr},
        {"negative offset appends", "abc", -1, "de", 2, "abcde", 2, nullptr},
        {"only the count is written", "", 0, "xyz", 2, "xy", 2, nullptr},
        {"zero bytes", "abc", 0, "xyz", 0, "abc", 0, "ZyLFSThread: Request with numbytes = 0"},
        {"negative count", "abc", 0, "xyz", -3, "abc", 0, "ZyLFSThread: Request with numbytes = -3"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        const std::string file = path("out.bin");
        fs::remove(file);
        if (c.before)
            std::ofstream(file, std::ios::binary) << c.before;
        ZyLFSThread thread(false);
        std::string buffer = c.bytes;
        ZyPointer<Recorder> recorder(new Recorder);
        const auto handle = thread.write(file, reinterpret_cast<std::uint8_t*>(buffer.data()), c.offset, c.numbytes,
                                         recorder.get());
        EXPECT_NE(handle, ZyQueuedThread::nullHandle()) << c.what;
        EXPECT_TRUE(recorder->calls().empty()) << c.what << ": nothing runs before update";
        EXPECT_EQ(thread.getPending(), 1) << c.what;
        drain(thread);
        EXPECT_EQ(recorder->calls(), std::vector<std::int32_t>{c.reported}) << c.what;
        EXPECT_EQ(contents(file), c.after) << c.what;
        EXPECT_EQ(thread.getRequest(handle), nullptr) << c.what << ": finished requests delete themselves";
        EXPECT_EQ(logged(c.warning ? c.warning : "numbytes"), c.warning != nullptr) << c.what;
    }
}

TEST_F(LFSThreadTest, UnreachableFilesReportNothingTransferred)
{
    ZyLFSThread thread(false);
    std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZyPointer<Recorder> writer(new Recorder);
    (void)thread.write(path("missing/folder/out.bin"), buffer, 0, 8, writer.get());
    ZyPointer<Recorder> reader(new Recorder);
    ASSERT_TRUE(thread.addRequest(new ZyLFSThread::Request(&thread, thread.generateHandle(), ZyLFSThread::OP_READ,
                                                           path("absent.bin"), buffer, 0, 8, reader.get())));
    drain(thread);
    EXPECT_EQ(writer->calls(), std::vector<std::int32_t>{0});
    EXPECT_EQ(reader->calls(), std::vector<std::int32_t>{0});
    EXPECT_TRUE(logged("ZyLFS: Unable to write file: " + path("missing/folder/out.bin")));
    EXPECT_TRUE(logged("ZyLFS: Unable to read file: " + path("absent.bin")));
    EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(LFSThreadTest, ReadRequestsReadFromTheirOffset)
{
    write("in.bin", "0123456789");
    struct Case
    {
        std::int32_t offset, numbytes;
        std::string read;
    };
    const Case cases[] = {{0, 4, "0123"}, {6, 10, "6789"}, {-1, 4, ""}, {12, 4, ""}, {3, 0, ""}};
    ZyLFSThread thread(false);
    for (const Case& c : cases)
    {
        std::string buffer(16, '.');
        ZyPointer<Recorder> recorder(new Recorder);
        ASSERT_TRUE(thread.addRequest(new ZyLFSThread::Request(&thread, thread.generateHandle(), ZyLFSThread::OP_READ,
                                                               path("in.bin"),
                                                               reinterpret_cast<std::uint8_t*>(buffer.data()),
                                                               c.offset, c.numbytes, recorder.get())));
        drain(thread);
        EXPECT_EQ(recorder->calls(), std::vector<std::int32_t>{std::int32_t(c.read.size())}) << c.offset;
        EXPECT_EQ(buffer.substr(0, c.read.size()), c.read) << c.offset;
        EXPECT_EQ(buffer[c.read.size()], '.') << c.offset << ": nothing past what was read";
    }
}

TEST_F(LFSThreadTest, ThreadedWritesRunOnTheLFSThreadAndKeepTheirResponderAlive)
{
    std::atomic<int> alive{0};
    std::vector<std::string> buffers;
    for (int i = 0; i < 20; ++i)
        buffers.push_back(std::string(100, char('a' + i)));
    std::vector<Recorder*> recorders;
    {
        ZyLFSThread thread(true);
        EXPECT_EQ(thread.getName(), "LFS");
        for (int i = 0; i < 20; ++i)
        {
            // The caller drops its own reference at once: the request's keeps the responder.
            ZyPointer<Recorder> recorder(new Recorder(&alive));
            recorder->ref();
            recorders.push_back(recorder.get());
            (void)thread.write(path("threaded.bin"), reinterpret_cast<std::uint8_t*>(buffers[i].data()), -1, 100,
                               recorder.get());
        }
        // Pending counts requests, not the thread's periodic items: it settles at 0.
        ASSERT_TRUE(zyEventually([&] { return thread.update(0.f) == 0; }));
        for (Recorder* recorder : recorders)
        {
            EXPECT_EQ(recorder->calls(), std::vector<std::int32_t>{100});
            EXPECT_EQ(recorder->thread(), thread.getID());
            EXPECT_NE(recorder->thread(), std::this_thread::get_id());
        }
        thread.shutdown();
    }
    EXPECT_EQ(fs::file_size(path("threaded.bin")), 2000u);
    EXPECT_EQ(alive, 20) << "each still held by the test's extra reference";
    for (Recorder* recorder : recorders)
        recorder->unref();
    EXPECT_EQ(alive, 0);
}

TEST_F(LFSThreadTest, ClassInstanceDrainsAndEveryResponderHearsOnce)
{
    ZyLFSThread::initClass(false);
    ASSERT_NE(ZyLFSThread::sLocal, nullptr);
    EXPECT_FALSE(ZyLFSThread::sLocal->isThreaded());
    std::string bytes = "abc";
    ZyPointer<Recorder> first(new Recorder), second(new Recorder);
    (void)ZyLFSThread::sLocal->write(path("a.bin"), reinterpret_cast<std::uint8_t*>(bytes.data()), 0, 3, first.get());
    (void)ZyLFSThread::sLocal->write(path("b.bin"), reinterpret_cast<std::uint8_t*>(bytes.data()), 0, 3, second.get());
    EXPECT_EQ(ZyLFSThread::updateClass(0), 2) << "no time given: nothing done";
    EXPECT_EQ(ZyLFSThread::updateClass(1000), 0);
    EXPECT_EQ(first->calls(), std::vector<std::int32_t>{3});

    // What is still queued at clean-up is finished, and nothing hangs.
    ZyPointer<Recorder> third(new Recorder);
    (void)ZyLFSThread::sLocal->write(path("c.bin"), reinterpret_cast<std::uint8_t*>(bytes.data()), 0, 3, third.get());
    ZyLFSThread::cleanupClass();
    EXPECT_EQ(ZyLFSThread::sLocal, nullptr);
    EXPECT_EQ(third->calls(), std::vector<std::int32_t>{3});
    EXPECT_EQ(contents(path("c.bin")), "abc");
    EXPECT_EQ(second->calls().size(), 1u);
}

TEST_F(LFSThreadTest, ShutdownAbortsQueuedRequestsAndTellsTheirResponders)
{
    std::vector<ZyPointer<Recorder>> recorders;
    std::string bytes = "abc";
    {
        ZyLFSThread::initClass(true);
        ZyLFSThread::sLocal->pause();
        for (int i = 0; i < 5; ++i)
        {
            recorders.emplace_back(new Recorder);
            (void)ZyLFSThread::sLocal->write(path("f" + std::to_string(i)), reinterpret_cast<std::uint8_t*>(bytes.data()),
                                             0, 3, recorders.back().get());
        }
        ZyLFSThread::cleanupClass();
    }
    for (auto& recorder : recorders)
    {
        const auto calls = recorder->calls();
        ASSERT_EQ(calls.size(), 1u) << "exactly once";
        EXPECT_TRUE(calls[0] == 0 || calls[0] == 3);
        EXPECT_EQ(fs::exists(path("f" + std::to_string(&recorder - recorders.data()))), calls[0] == 3);
    }
    EXPECT_FALSE(logged("timed out"));
    EXPECT_FALSE(logged("active requests"));
}

TEST_F(LFSThreadDeathTest, MisuseIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string bytes = "abc";
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyLFSThread thread(true);
            thread.setQuitting();
            (void)thread.write(path("late.bin"), reinterpret_cast<std::uint8_t*>(bytes.data()), 0, 3, nullptr);
        },
        "ZyLFSThread::read called after ZyLFSThread::cleanupClass\\(\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyLFSThread thread(false);
            auto* request = new ZyLFSThread::Request(&thread, thread.generateHandle(), ZyLFSThread::OP_WRITE,
                                                     path("x.bin"), reinterpret_cast<std::uint8_t*>(bytes.data()), 0,
                                                     3, nullptr);
            if (thread.addRequest(request))
                request->deleteRequest();
        },
        "Attempt to delete a queued ZyLFSThread::Request!");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyLFSThread thread(false);
            (void)thread.addRequest(new ZyLFSThread::Request(&thread, thread.generateHandle(),
                                                             ZyLFSThread::operation_t(7), path("x.bin"),
                                                             reinterpret_cast<std::uint8_t*>(bytes.data()), 0, 3,
                                                             nullptr));
            while (thread.update(100.f) != 0)
            {
            }
        },
        "ZyLFSThread::unknown operation: 7");
}

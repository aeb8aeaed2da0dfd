// Tests of the system descriptions, the memory report, the frame-rate watcher and the gzip helpers.
#include "zysys.h"

#include "zyerror.h"
#include "zyprocessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class LogCapture
{
public:
    LogCapture()
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    ~LogCapture() { ZyError::resetConfiguration(); }
    std::string all() const
    {
        std::string text;
        for (const auto& l : mLines)
            text += l + "\n";
        return text;
    }
    std::vector<std::string> mLines;
};
} // namespace

TEST(OSInfoTest, DescriptionsFromVersionAndUname)
{
    const auto plain = ZyOSInfo::describe("Debian", 14, 5, 0, std::nullopt);
    EXPECT_EQ(plain.simple, "Debian 14.5.0");
    EXPECT_EQ(plain.version, "14.5.0");
    EXPECT_EQ(plain.full, plain.simple);
    const auto full = ZyOSInfo::describe("Debian", 14, 5, 0, ZyOSInfo::UnameParts{"Linux", "6.1", "#1 SMP", "x86_64"});
    EXPECT_EQ(full.full, "Debian 14.5.0 Linux 6.1 #1 SMP x86_64");
}

TEST(OSInfoTest, OSReleaseParsing)
{
    struct Case
    {
        const char* text;
        const char* name;
        int major, minor, patch;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "Debian GNU/Linux", 12, 0, 0},
        {"NAME=Ubuntu\nVERSION_ID=\"22.04\"\n", "Ubuntu", 22, 4, 0},
        {"VERSION_ID=3.19.1\nNAME='Alpine Linux'\n", "Alpine Linux", 3, 19, 1},
        {"NAME=Arch\n", "Arch", 0, 0, 0},
        {"VERSION_ID=rolling\n", "Linux", 0, 0, 0},
        {"VERSION_ID=99999999999999999999\n", "Linux", 999999999, 0, 0},
        {"", "Linux", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::string name;
        std::int32_t major = -1, minor = -1, patch = -1;
        ZyOSInfo::parseOSRelease(c.text, name, major, minor, patch);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(patch, c.patch) << c.text;
    }
}

TEST(OSInfoTest, SingletonShape)
{
    ZyOSInfo* info = ZyOSInfo::getInstance();
    EXPECT_EQ(info->getOSBitness(), 64);
    EXPECT_EQ(info->getOSString().rfind(info->getOSStringSimple(), 0), 0u);
    EXPECT_NE(info->getOSStringSimple().find(info->getOSVersionString()), std::string::npos);
    std::ostringstream out;
    out << *info;
    EXPECT_EQ(out.str(), info->getOSString());
}

TEST(CPUInfoTest, DescriptionAndSSEVersions)
{
    struct Case
    {
        std::uint64_t hz;
        const char* features;
        std::uint32_t bits;
        const char* cpuString;
        std::vector<std::string> versions;
    } cases[] = {
        {200000000ull, "SSE3", (1u << 25) | (1u << 26), "Brand X", {"1", "2", "3"}},
        {10000000000ull, "", 0, "Brand X", {}},
        {2400000000ull, "SSSE3 SSE4.1 SSE4.2 SSE4A", 1u << 26, "Brand X (2400 MHz)", {"2", "3S", "4.1", "4.2", "4a"}},
    };
    for (const auto& c : cases)
    {
        ZyProcessorInfoImpl impl;
        impl.setInfo(ZyProcessorInfoImpl::eBrandName, ZySD("  Brand X"));
        impl.setFrequencyHz(c.hz);
        impl.setFeatureText(c.features);
        impl.setFeatureBits(c.bits);
        const ZyCPUInfo cpu{ZyProcessorInfo(impl)};
        EXPECT_EQ(cpu.getCPUString(), c.cpuString) << c.hz;
        std::vector<std::string> versions;
        const ZySD& list = cpu.getSSEVersions();
        for (int i = 0; i < list.size(); ++i)
            versions.push_back(list[i].asString());
        EXPECT_EQ(versions, c.versions) << c.hz;
        EXPECT_EQ(cpu.getSSEVersions().isArray(), true);
    }
}

TEST(CPUInfoTest, StreamLabels)
{
    ZyProcessorInfoImpl impl;
    impl.setInfo(ZyProcessorInfoImpl::eBrandName, ZySD("Brand"));
    impl.setFeatureBits(1u << 25);
    impl.setFrequencyHz(2400000000ull);
    const ZyCPUInfo cpu{ZyProcessorInfo(impl)};
    std::ostringstream out;
    out << cpu;
    const std::string tail = "->mHasSSE:     1\n->mHasSSE2:    0\n->mHasSSE3:    0\n->mHasSSE3S:    0\n"
                             "->mHasSSE41:    0\n->mHasSSE42:    0\n->mHasSSE4a:    0\n->mHasAltivec: 0\n"
                             "->mCPUMHz:     2400\n->mCPUString:  Brand (2400 MHz)\n";
    const std::string text = out.str();
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.rfind("\n\n// CPU General Information", 0), 0u);
}

TEST(MemoryInfoTest, ProcFieldParsing)
{
    const std::string text = "MemTotal:       16000000 kB\nMemFree:  1000 kB\nName:\tzy_tests\n"
                             "Huge: 99999999999999999999999 kB\nBroken line\n:5\nThreads:\t3\n";
    const auto fields = ZyMemoryInfo::parseProcFields(text);
    const std::map<std::string, std::uint64_t> expected{{"MemTotal", 16000000}, {"MemFree", 1000}, {"Threads", 3}};
    EXPECT_EQ(fields, expected);
}

TEST(MemoryInfoTest, AvailableIsFreePlusInactive)
{
    std::uint32_t kb = 7;
    ASSERT_TRUE(ZyMemoryInfo::availableMemoryKBFrom("MemFree: 1000 kB\nActive: 50 kB\nInactive: 234 kB\n", kb));
    EXPECT_EQ(kb, 1234u);
    kb = 7;
    EXPECT_FALSE(ZyMemoryInfo::availableMemoryKBFrom("MemFree: 1000 kB\n", kb));
    EXPECT_EQ(kb, 7u);
    std::uint32_t live = 0;
    ZyMemoryInfo::getAvailableMemoryKB(live);
    EXPECT_GT(live, 0u);
    EXPECT_NE(live, 0xFFFFFFFFu);
}

TEST(MemoryInfoTest, StatsMapGroupsAndFailures)
{
    LogCapture log;
    const ZySD full = ZyMemoryInfo::loadStatsMap("MemFree: 10 kB\nActive: 20 kB\nInactive: 30 kB\n"
                                                 "Unevictable: 5000000000 kB\n",
                                                 "VmSize: 400 kB\nVmRSS: 300 kB\nVmHWM: 350 kB\n");
    EXPECT_TRUE(full["timestamp"].isDate());
    EXPECT_EQ(full["Pages free KB"].asInteger(), 10);
    EXPECT_EQ(full["Pages inactive KB"].asInteger(), 30);
    EXPECT_EQ(full["Pages wired KB"].asInteger(), static_cast<ZySD::Integer>(static_cast<std::uint32_t>(5000000000ull)));
    EXPECT_EQ(full["Basic resident memory KB"].asInteger(), 300);
    EXPECT_EQ(full["Basic max resident memory KB"].asInteger(), 350);
    EXPECT_TRUE(full.has("Task context switch count"));
    EXPECT_EQ(log.all().find("Unable to collect"), std::string::npos);

    const ZySD empty = ZyMemoryInfo::loadStatsMap("", "");
    EXPECT_FALSE(empty.has("Pages free KB"));
    EXPECT_FALSE(empty.has("Basic resident memory KB"));
    EXPECT_TRUE(empty.has("timestamp"));
    EXPECT_NE(log.all().find("Unable to collect memory information"), std::string::npos);
    EXPECT_NE(log.all().find("Unable to collect task information"), std::string::npos);
}

TEST(MemoryInfoTest, ReportAlignsKeys)
{
    ZyMemoryInfo info;
    info.mStatsMap = ZySD::emptyMap();
    info.mStatsMap["a"] = ZySD::Integer(5);
    info.mStatsMap["longest key"] = ZySD::Integer(-12);
    info.mStatsMap["real"] = 2.25;
    info.mStatsMap["text"] = "word";
    std::ostringstream out;
    info.stream(out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(line.find(" <mem> ") + 7));
    const std::vector<std::string> expected{
        "          a:            5",
        "longest key:          -12",
        "       real: 2.2",
        "       text: 'word'",
    };
    // 2.25 is held exactly, so fixed notation with one decimal rounds it to even.
    EXPECT_EQ(lines, expected);
    EXPECT_NE(out.str().find(" <mem> "), std::string::npos);
}

TEST(MemoryInfoTest, LiveFiguresHaveAShape)
{
    const ZyMemoryInfo info;
    EXPECT_GT(info.getPhysicalMemoryKB(), 1024u);
    EXPECT_GT(info.mStatsMap["Basic resident memory KB"].asInteger(), 0);
    EXPECT_TRUE(gSysMemory.mStatsMap.has("timestamp"));
    EXPECT_EQ(gSysCPU.getCPUString().empty(), false);
}

TEST(FrameWatcherTest, LogsOnlyNewLows)
{
    LogCapture log;
    double now = 0.0;
    FrameWatcher watcher("frame_watcher_test", [&now] { return now; });
    const auto frames = [&](int count, double seconds) {
        // `count` ticks spread evenly over `seconds`, the last one at the end.
        const double start = now;
        for (int i = 1; i <= count; ++i)
        {
            now = start + seconds * i / count;
            EXPECT_FALSE(watcher.tick(ZySD()));
        }
    };
    const auto framerateLines = [&] {
        std::vector<std::string> found;
        for (const auto& l : log.mLines)
            if (l.find("framerate") != std::string::npos)
                found.push_back(l);
        return found;
    };

    frames(1, 0.0);    // opens the first window, measures nothing
    frames(600, 20.0); // 30 fps
    auto lines = framerateLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" initial framerate 30.0"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" <mem> "), std::string::npos);

    frames(600, 20.0); // equal to the lowest: nothing
    EXPECT_EQ(framerateLines().size(), 1u);
    frames(400, 20.0); // 20 fps: a new low over two samples
    lines = framerateLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("slowest framerate for last 40 seconds 20.0"), std::string::npos) << lines[1];

    for (int i = 0; i < 30; ++i)
        frames(800, 20.0);
    EXPECT_EQ(watcher.sampleCount(), FrameWatcher::MAX_SAMPLES);
    // The 20 fps sample has left the ring, so the lowest is 40 again.
    EXPECT_FLOAT_EQ(watcher.getLowestRate(), 40.0f);
    frames(200, 20.0);
    lines = framerateLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("slowest framerate for last 600 seconds 10.0"), std::string::npos) << lines[2];
}

TEST(FrameWatcherTest, ListensOnThePump)
{
    double now = 0.0;
    FrameWatcher watcher("frame_watcher_pump_test", [&now] { return now; });
    auto& pump = ZyEventPumps::instance().obtain("frame_watcher_pump_test");
    for (int i = 0; i < 3; ++i)
    {
        pump.post(ZySD());
        now += 20.0;
    }
    EXPECT_EQ(watcher.sampleCount(), 2u);
}

class GzipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mDir = std::filesystem::path(std::getenv("TMPDIR")) / "gzip";
        std::filesystem::create_directories(mDir);
    }
    std::string path(const std::string& name) const { return (mDir / name).string(); }
    std::filesystem::path mDir;
    LogCapture mLog;
};

TEST_F(GzipTest, RoundTrips)
{
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += static_cast<char>((i * 7919) % 251);
    for (const std::string& bytes : {std::string(), std::string("hello\0world", 11), big})
    {
        writeFile(path("src"), bytes);
        ASSERT_TRUE(gzip_file(path("src"), path("packed.gz")));
        EXPECT_FALSE(std::filesystem::exists(path("packed.gz.t")));
        ASSERT_TRUE(gunzip_file(path("packed.gz"), path("back")));
        EXPECT_FALSE(std::filesystem::exists(path("back.t")));
        EXPECT_EQ(readFile(path("back")), bytes);
    }
}

TEST_F(GzipTest, FailuresLeaveTheDestinationAlone)
{
    writeFile(path("dest"), "keep");
    EXPECT_FALSE(gzip_file(path("missing"), path("dest")));
    EXPECT_FALSE(gunzip_file(path("missing"), path("dest")));
    EXPECT_FALSE(gzip_file(path("dest"), path("no/such/dir/out")));

    // A gzip stream cut short must fail rather than loop or deliver half the data as success.
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += static_cast<char>((i * 31) % 253);
    writeFile(path("src"), big);
    ASSERT_TRUE(gzip_file(path("src"), path("whole.gz")));
    const std::string whole = readFile(path("whole.gz"));
    writeFile(path("cut.gz"), whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(gunzip_file(path("cut.gz"), path("dest")));
    EXPECT_EQ(readFile(path("dest")), "keep");

    std::string corrupt = whole;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    writeFile(path("corrupt.gz"), corrupt);
    EXPECT_FALSE(gunzip_file(path("corrupt.gz"), path("dest")));
    EXPECT_EQ(readFile(path("dest")), "keep");
}

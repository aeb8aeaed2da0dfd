// What the program runs on, in the words of logs and reports: operating system, processor and
// memory counters; the frame-rate watcher on the main loop; whole-file gzip helpers.
#pragma once

#include "zyevents.h"
#include "zysd.h"
#include "zysingleton.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

class ZyProcessorInfo;

class ZyOSInfo : public ZySingleton<ZyOSInfo>
{
    ZY_SINGLETON(ZyOSInfo);

public:
    /// The system names that go into the full description.
    struct UnameParts
    {
        std::string sysname, release, version, machine;
    };
    struct Descriptions
    {
        std::string full, simple, version;
    };

    const std::string& getOSString() const { return mOSString; }
    const std::string& getOSStringSimple() const { return mOSStringSimple; }
    const std::string& getOSVersionString() const { return mOSVersionString; }
    std::int32_t getOSBitness() const { return mOSBitness; }
    std::int32_t getMajorVersion() const { return mMajorVer; }
    std::int32_t getMinorVersion() const { return mMinorVer; }
    std::int32_t getBuild() const { return mBuild; }

    /// Name and version numbers from an os-release text; the name is "Linux" and the numbers 0
    /// when the text lacks them.
    static void parseOSRelease(const std::string& text, std::string& name, std::int32_t& major,
                               std::int32_t& minor, std::int32_t& patch);
    static Descriptions describe(const std::string& name, std::int32_t major, std::int32_t minor,
                                 std::int32_t patch, const std::optional<UnameParts>& uname);

private:
    std::int32_t mMajorVer = 0;
    std::int32_t mMinorVer = 0;
    std::int32_t mBuild = 0;
    std::string mOSString;
    std::string mOSStringSimple;
    std::string mOSVersionString;
    std::int32_t mOSBitness = 64;
};

std::ostream& operator<<(std::ostream& s, const ZyOSInfo& info);

class ZyCPUInfo
{
public:
    ZyCPUInfo();
    explicit ZyCPUInfo(const ZyProcessorInfo& proc);

    void stream(std::ostream& s) const;

    bool hasAltivec() const { return mHasAltivec; }
    bool hasSSE() const { return mHasSSE; }
    bool hasSSE2() const { return mHasSSE2; }
    double getMHz() const { return mCPUMHz; }
    std::string getCPUString() const { return mCPUString; }
    const ZySD& getSSEVersions() const { return mSSEVersions; }

private:
    void init(const ZyProcessorInfo& proc);

    bool mHasSSE = false;
    bool mHasSSE2 = false;
    bool mHasSSE3 = false;
    bool mHasSSE3S = false;
    bool mHasSSE41 = false;
    bool mHasSSE42 = false;
    bool mHasSSE4a = false;
    bool mHasAltivec = false;
    double mCPUMHz = 0.0;
    std::string mCPUString;
    ZySD mSSEVersions;
};

std::ostream& operator<<(std::ostream& s, const ZyCPUInfo& info);

class ZyMemoryInfo
{
public:
    ZyMemoryInfo();

    void refresh();
    void stream(std::ostream& s) const;

    /// Installed memory in KB; 0 when the query fails.
    std::uint64_t getPhysicalMemoryKB() const;
    /// Free plus inactive memory in KB; all bits set when it cannot be read.
    static void getAvailableMemoryKB(std::uint32_t& availKB);
    /// The same from a /proc/meminfo text; false when either figure is missing.
    [[nodiscard]] static bool availableMemoryKBFrom(const std::string& meminfo, std::uint32_t& availKB);

    /// "Key:   123 kB" lines into key -> number (the unit is dropped); lines without a number are skipped.
    static std::map<std::string, std::uint64_t> parseProcFields(const std::string& text);

    /// The counter map from the texts of /proc/meminfo and /proc/self/status (empty text: query failed).
    static ZySD loadStatsMap(const std::string& meminfo, const std::string& status);
    static ZySD loadStatsMap();

    ZySD mStatsMap;
};

std::ostream& operator<<(std::ostream& s, const ZyMemoryInfo& info);

/// Logs each new low of the frame rate, measured over 20-second windows of "mainloop" posts.
/// The application makes one when its main loop exists: built during static initialisation it
/// would create the pump registry before the program's first singleton.
class FrameWatcher
{
public:
    static constexpr float SAMPLE_INTERVAL = 20.0f;
    static constexpr std::size_t MAX_SAMPLES = 30;

    /// `clock` gives elapsed seconds; the default one starts at construction.
    explicit FrameWatcher(const std::string& pumpName = "mainloop", std::function<double()> clock = {});

    bool tick(const ZySD& event);
    float getLowestRate() const { return mLowestRate; }
    std::size_t sampleCount() const { return mSamples.size(); }

private:
    ZyTempBoundListener mConnection;
    std::function<double()> mClock;
    float mSampleStart = -1.0f;
    float mSampleEnd = 0.0f;
    std::uint32_t mFrames = 0;
    std::deque<float> mSamples;
    float mLowestRate;
};

/// Compresses `srcfile` into `dstfile` through a ".t" temporary; true on success.
[[nodiscard]] bool gzip_file(const std::string& srcfile, const std::string& dstfile);
/// Decompresses `srcfile` into `dstfile` through a ".t" temporary; true on success.
[[nodiscard]] bool gunzip_file(const std::string& srcfile, const std::string& dstfile);

extern ZyCPUInfo gSysCPU;
extern ZyMemoryInfo gSysMemory;

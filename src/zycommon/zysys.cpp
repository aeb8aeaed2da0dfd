// Operating system, processor and memory descriptions, the frame-rate watcher and gzip helpers.
#include "zysys.h"

#include "zydate.h"
#include "zyerror.h"
#include "zyfile.h"
#include "zyprocessor.h"
#include "zysdserialize.h"
#include "zystring.h"
#include "zytimer.h"

#include <sys/utsname.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

#include <sys/resource.h>

namespace
{
std::string readWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (in)
        out << in.rdbuf();
    return out.str();
}

std::string unquote(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

ZySD::Integer low32(std::uint64_t value)
{
    return static_cast<ZySD::Integer>(static_cast<std::uint32_t>(value));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Operating system

void ZyOSInfo::parseOSRelease(const std::string& text, std::string& name, std::int32_t& major,
                              std::int32_t& minor, std::int32_t& patch)
{
    name = "Linux";
    major = minor = patch = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = unquote(line.substr(eq + 1));
        if (key == "NAME" && !value.empty())
            name = value;
        else if (key == "VERSION_ID")
        {
            std::int32_t parts[3] = {0, 0, 0};
            std::size_t pos = 0;
            for (int i = 0; i < 3 && pos < value.size(); ++i)
            {
                std::size_t end = pos;
                std::int64_t n = 0;
                while (end < value.size() && value[end] >= '0' && value[end] <= '9' &&
                       n * 10 + (value[end] - '0') <= std::numeric_limits<std::int32_t>::max())
                    n = n * 10 + (value[end++] - '0');
                if (end == pos)
                    break;
                parts[i] = static_cast<std::int32_t>(n);
                if (end >= value.size() || value[end] != '.')
                    break;
                pos = end + 1;
            }
            major = parts[0];
            minor = parts[1];
            patch = parts[2];
        }
    }
}

ZyOSInfo::Descriptions ZyOSInfo::describe(const std::string& name, std::int32_t major, std::int32_t minor,
                                          std::int32_t patch, const std::optional<UnameParts>& uname)
{
    Descriptions d;
    d.version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    d.simple = name + " " + d.version;
    d.full = d.simple;
    if (uname)
        d.full += " " + uname->sysname + " " + uname->release + " " + uname->version + " " + uname->machine;
    return d;
}

ZyOSInfo::ZyOSInfo()
{
    std::string name;
    parseOSRelease(readWholeFile("/etc/os-release"), name, mMajorVer, mMinorVer, mBuild);
    std::optional<UnameParts> parts;
    struct utsname un;
    if (uname(&un) != -1)
        parts = UnameParts{un.sysname, un.release, un.version, un.machine};
    const Descriptions d = describe(name, mMajorVer, mMinorVer, mBuild, parts);
    mOSString = d.full;
    mOSStringSimple = d.simple;
    mOSVersionString = d.version;
    mOSBitness = 64;
    ZY_INFOS("ZyOSInfo") << "OS bitness: " << mOSBitness << ZY_ENDL;
}

std::ostream& operator<<(std::ostream& s, const ZyOSInfo& info)
{
    return s << info.getOSString();
}

// ---------------------------------------------------------------------------------------------
// Processor

ZyCPUInfo::ZyCPUInfo()
{
    init(ZyProcessorInfo());
}

ZyCPUInfo::ZyCPUInfo(const ZyProcessorInfo& proc)
{
    init(proc);
}

void ZyCPUInfo::init(const ZyProcessorInfo& proc)
{
    mHasSSE = proc.hasSSE();
    mHasSSE2 = proc.hasSSE2();
    mHasSSE3 = proc.hasSSE3();
    mHasSSE3S = proc.hasSSE3S();
    mHasSSE41 = proc.hasSSE41();
    mHasSSE42 = proc.hasSSE42();
    mHasSSE4a = proc.hasSSE4a();
    mHasAltivec = proc.hasAltivec();
    mCPUMHz = proc.getCPUFrequency();

    std::ostringstream out;
    out << proc.getCPUBrandName();
    if (mCPUMHz > 200.0 && mCPUMHz < 10000.0)
        out << " (" << mCPUMHz << " MHz)";
    mCPUString = out.str();
    ZyStringUtil::trimHead(mCPUString);
    ZyStringUtil::trimTail(mCPUString);

    mSSEVersions = ZySD::emptyArray();
    const std::pair<bool, const char*> versions[] = {{mHasSSE, "1"},    {mHasSSE2, "2"},   {mHasSSE3, "3"},
                                                     {mHasSSE3S, "3S"}, {mHasSSE41, "4.1"}, {mHasSSE42, "4.2"},
                                                     {mHasSSE4a, "4a"}};
    for (const auto& [present, name] : versions)
    {
        if (present)
            mSSEVersions.append(ZySD(name));
    }
}

void ZyCPUInfo::stream(std::ostream& s) const
{
    s << ZyProcessorInfo().getCPUFeatureDescription();
    s << "->mHasSSE:     " << (mHasSSE ? 1 : 0) << "\n";
    s << "->mHasSSE2:    " << (mHasSSE2 ? 1 : 0) << "\n";
    s << "->mHasSSE3:    " << (mHasSSE3 ? 1 : 0) << "\n";
    s << "->mHasSSE3S:    " << (mHasSSE3S ? 1 : 0) << "\n";
    s << "->mHasSSE41:    " << (mHasSSE41 ? 1 : 0) << "\n";
    s << "->mHasSSE42:    " << (mHasSSE42 ? 1 : 0) << "\n";
    s << "->mHasSSE4a:    " << (mHasSSE4a ? 1 : 0) << "\n";
    s << "->mHasAltivec: " << (mHasAltivec ? 1 : 0) << "\n";
    s << "->mCPUMHz:     " << mCPUMHz << "\n";
    s << "->mCPUString:  " << mCPUString << "\n";
}

std::ostream& operator<<(std::ostream& s, const ZyCPUInfo& info)
{
    info.stream(s);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Memory

ZyMemoryInfo::ZyMemoryInfo()
{
    refresh();
}

std::map<std::string, std::uint64_t> ZyMemoryInfo::parseProcFields(const std::string& text)
{
    std::map<std::string, std::uint64_t> fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        std::size_t pos = line.find_first_not_of(" \t", colon + 1);
        if (pos == std::string::npos || line[pos] < '0' || line[pos] > '9')
            continue;
        std::uint64_t n = 0;
        bool overflow = false;
        for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos)
        {
            const unsigned digit = static_cast<unsigned>(line[pos] - '0');
            if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            {
                overflow = true;
                break;
            }
            n = n * 10 + digit;
        }
        if (!overflow)
            fields[line.substr(0, colon)] = n;
    }
    return fields;
}

bool ZyMemoryInfo::availableMemoryKBFrom(const std::string& meminfo, std::uint32_t& availKB)
{
    const auto fields = parseProcFields(meminfo);
    const auto freeIt = fields.find("MemFree");
    const auto inactiveIt = fields.find("Inactive");
    if (freeIt == fields.end() || inactiveIt == fields.end())
        return false;
    const std::uint64_t sum = freeIt->second + inactiveIt->second;
    availKB = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFEu));
    return true;
}

void ZyMemoryInfo::getAvailableMemoryKB(std::uint32_t& availKB)
{
    if (!availableMemoryKBFrom(readWholeFile("/proc/meminfo"), availKB))
        availKB = 0xFFFFFFFFu;
}

std::uint64_t ZyMemoryInfo::getPhysicalMemoryKB() const
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) >> 10;
}

ZySD ZyMemoryInfo::loadStatsMap(const std::string& meminfo, const std::string& status)
{
    ZySD stats = ZySD::emptyMap();
    stats["timestamp"] = ZyDate::now();

    const auto mem = parseProcFields(meminfo);
    static const std::pair<const char*, const char*> memKeys[] = {{"Pages free KB", "MemFree"},
                                                                   {"Pages active KB", "Active"},
                                                                   {"Pages inactive KB", "Inactive"},
                                                                   {"Pages wired KB", "Unevictable"}};
    if (mem.count("MemFree") == 0)
    {
        ZY_WARNS("ZyMemoryInfo") << "Unable to collect memory information" << ZY_ENDL;
    }
    else
    {
        for (const auto& [key, field] : memKeys)
        {
            const auto it = mem.find(field);
            if (it != mem.end())
                stats[key] = low32(it->second);
        }
    }

    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
    {
        ZY_WARNS("ZyMemoryInfo") << "Unable to collect task information" << ZY_ENDL;
    }
    else
    {
        stats["Task page-ins"] = low32(static_cast<std::uint64_t>(usage.ru_majflt));
        stats["Task page faults"] = low32(static_cast<std::uint64_t>(usage.ru_minflt));
        stats["Task context switch count"] =
            low32(static_cast<std::uint64_t>(usage.ru_nvcsw) + static_cast<std::uint64_t>(usage.ru_nivcsw));
    }

    const auto task = parseProcFields(status);
    if (task.count("VmRSS") == 0)
    {
        ZY_WARNS("ZyMemoryInfo") << "Unable to collect task information" << ZY_ENDL;
    }
    else
    {
        static const std::pair<const char*, const char*> taskKeys[] = {
            {"Basic virtual memory KB", "VmSize"},
            {"Basic resident memory KB", "VmRSS"},
            {"Basic max resident memory KB", "VmHWM"}};
        for (const auto& [key, field] : taskKeys)
        {
            const auto it = task.find(field);
            if (it != task.end())
                stats[key] = low32(it->second);
        }
    }
    return stats;
}

ZySD ZyMemoryInfo::loadStatsMap()
{
    return loadStatsMap(readWholeFile("/proc/meminfo"), readWholeFile("/proc/self/status"));
}

void ZyMemoryInfo::refresh()
{
    mStatsMap = loadStatsMap();
    std::ostringstream xml;
    ZySDSerialize::toPrettyXML(mStatsMap, xml);
    ZY_DEBUGS("ZyMemoryInfo") << "Populated mStatsMap:\n" << xml.str() << ZY_ENDL;
}

void ZyMemoryInfo::stream(std::ostream& s) const
{
    const std::string prefix = ZyError::utcTime() + " <mem> ";
    std::size_t keyWidth = 0;
    for (auto it = mStatsMap.beginMap(); it != mStatsMap.endMap(); ++it)
        keyWidth = std::max(keyWidth, it->first.size());
    ++keyWidth;
    for (auto it = mStatsMap.beginMap(); it != mStatsMap.endMap(); ++it)
    {
        s << prefix << std::setw(static_cast<int>(keyWidth)) << (it->first + ":") << ' ';
        const ZySD& value = it->second;
        if (value.isInteger())
            s << std::setw(12) << value.asInteger();
        else if (value.isReal())
        {
            const auto precision = s.precision();
            s << std::fixed << std::setprecision(1) << value.asReal() << std::defaultfloat << std::setprecision(precision);
        }
        else if (value.isDate())
            s << value.asDate().asString();
        else
            s << value;
        s << std::endl;
    }
}

std::ostream& operator<<(std::ostream& s, const ZyMemoryInfo& info)
{
    info.stream(s);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Frame watcher

FrameWatcher::FrameWatcher(const std::string& pumpName, std::function<double()> clock)
    : mClock(std::move(clock)), mLowestRate(std::numeric_limits<float>::max())
{
    if (!mClock)
    {
        auto timer = std::make_shared<ZyTimer>();
        timer->start();
        mClock = [timer] { return timer->getElapsedTimeF64(); };
    }
    mConnection = ZyEventPumps::instance().obtain(pumpName).listen(
        "FrameWatcher", [this](const ZySD& event) { return tick(event); });
}

bool FrameWatcher::tick(const ZySD&)
{
    const float now = static_cast<float>(mClock());
    ++mFrames;
    if (now < mSampleEnd)
        return false;

    const float oldStart = mSampleStart;
    const std::uint32_t frames = mFrames;
    mFrames = 0;
    mSampleStart = now;
    mSampleEnd = now + SAMPLE_INTERVAL;
    if (oldStart < 0.0f)
        return false;

    const float elapsed = now - oldStart;
    if (!(elapsed > 0.0f))
        return false;
    const float rate = static_cast<float>(frames) / elapsed;
    const std::size_t before = mSamples.size();
    const float lowestBefore = mLowestRate;
    mSamples.push_back(rate);
    if (mSamples.size() > MAX_SAMPLES)
        mSamples.pop_front();
    mLowestRate = *std::min_element(mSamples.begin(), mSamples.end());

    if (!(rate < lowestBefore))
        return false;

    std::ostringstream out;
    out << " ";
    if (before == 0)
        out << "initial framerate ";
    else
        out << "slowest framerate for last " << static_cast<int>(before * SAMPLE_INTERVAL) << " seconds ";
    out << std::fixed << std::setprecision(1) << rate << "\n";
    ZyMemoryInfo().stream(out);
    ZY_INFOS("FrameWatcher") << out.str() << ZY_ENDL;
    return false;
}

// ---------------------------------------------------------------------------------------------
// gzip helpers

bool gzip_file(const std::string& srcfile, const std::string& dstfile)
{
    const std::string tmpfile = dstfile + ".t";
    gzFile dst = gzopen(tmpfile.c_str(), "wb");
    if (!dst)
        return false;
    std::FILE* src = ZyFile::fopen(srcfile, "rb");
    if (!src)
    {
        gzclose(dst);
        return false;
    }
    std::vector<char> buffer(32768);
    while (true)
    {
        const std::size_t bytes = std::fread(buffer.data(), 1, buffer.size(), src);
        if (bytes == 0)
            break;
        if (gzwrite(dst, buffer.data(), static_cast<unsigned>(bytes)) <= 0)
        {
            int err = 0;
            ZY_WARNS() << "gzwrite failed: " << gzerror(dst, &err) << ZY_ENDL;
            gzclose(dst);
            std::fclose(src);
            return false;
        }
    }
    if (std::ferror(src))
    {
        ZY_WARNS() << "Error reading " << srcfile << ZY_ENDL;
        gzclose(dst);
        std::fclose(src);
        return false;
    }
    // A failed close means the compressed data did not all reach the file.
    const bool closed = gzclose(dst) == Z_OK;
    std::fclose(src);
    if (!closed)
    {
        ZY_WARNS() << "gzclose failed on " << tmpfile << ZY_ENDL;
        return false;
    }
    return ZyFile::rename(tmpfile, dstfile) == 0;
}

bool gunzip_file(const std::string& srcfile, const std::string& dstfile)
{
    const std::string tmpfile = dstfile + ".t";
    gzFile src = gzopen(srcfile.c_str(), "rb");
    if (!src)
        return false;
    std::FILE* dst = ZyFile::fopen(tmpfile, "wb");
    if (!dst)
    {
        gzclose(src);
        return false;
    }
    bool ok = false;
    std::vector<char> buffer(32768);
    while (true)
    {
        const int bytes = gzread(src, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (bytes < 0)
        {
            int err = 0;
            ZY_WARNS() << "gzread failed on " << srcfile << ": " << gzerror(src, &err) << ZY_ENDL;
            break;
        }
        const std::size_t written = bytes > 0 ? std::fwrite(buffer.data(), 1, static_cast<std::size_t>(bytes), dst) : 0;
        if (written < static_cast<std::size_t>(bytes))
        {
            ZY_WARNS() << "Short write on " << tmpfile << ": Wrote " << written << " of " << bytes << " bytes."
                       << ZY_ENDL;
            break;
        }
        int status = Z_OK;
        gzerror(src, &status);
        if (status != Z_OK)
        {
            // A stream cut short or damaged reports its error here, even where the end was reached.
            ZY_WARNS() << "gzread failed on " << srcfile << ": " << gzerror(src, &status) << ZY_ENDL;
            break;
        }
        if (gzeof(src))
        {
            const bool closed = std::fclose(dst) == 0;
            dst = nullptr;
            ok = closed && ZyFile::rename(tmpfile, dstfile) == 0;
            break;
        }
        if (bytes == 0)
        {
            // No data and no end of the gzip stream: a truncated or damaged file.
            ZY_WARNS() << "Unexpected end of gzip data in " << srcfile << ZY_ENDL;
            break;
        }
    }
    gzclose(src);
    if (dst)
        std::fclose(dst);
    return ok;
}

// Built during static initialisation and never rebuilt.
ZyCPUInfo gSysCPU;
ZyMemoryInfo gSysMemory;

// Memory accounting: refreshes the process-wide figures and records the allocated one as a statistic.
#include "zymemory.h"

#include "zyerror.h"
#include "zyformat.h"
#include "zysys.h"
#include "zytrace.h"
#include "zyunits.h"

#include <algorithm>
#include <fstream>
#include <sstream>

std::uint32_t ZyMemory::sMaxPhysicalMemInKB = 0;
std::uint32_t ZyMemory::sAvailPhysicalMemInKB = 0xFFFFFFFFu;
std::uint32_t ZyMemory::sMaxHeapSizeInKB = 0xFFFFFFFFu;
std::uint32_t ZyMemory::sAllocatedMemInKB = 0;
std::uint32_t ZyMemory::sAllocatedPageSizeInKB = 0;

namespace
{
ZyTrace::SampleStatHandle<ZyUnits::F64Megabytes>& allocatedMemStat()
{
    static ZyTrace::SampleStatHandle<ZyUnits::F64Megabytes> stat("allocated_mem",
                                                                  "active memory in use by application");
    return stat;
}

ZyTrace::SampleStatHandle<ZyUnits::F64Megabytes>& virtualMemStat()
{
    static ZyTrace::SampleStatHandle<ZyUnits::F64Megabytes> stat("virtual_mem",
                                                                  "virtual memory assigned to application");
    return stat;
}

// Both statistics are declared with the system, at start-up.
[[maybe_unused]] const bool sStatsDeclared = (allocatedMemStat(), virtualMemStat(), true);

std::string readStatus()
{
    std::ifstream in("/proc/self/status", std::ios::binary);
    std::ostringstream out;
    if (in)
        out << in.rdbuf();
    return out.str();
}
} // namespace

void ZyMemory::initMaxHeapSizeGB(float maxHeapSizeGB)
{
    const double kb = static_cast<double>(maxHeapSizeGB) * 1024.0 * 1024.0;
    // Out-of-range or negative limits would be undefined as integer conversions.
    if (!(kb > 0.0))
        sMaxHeapSizeInKB = 0;
    else if (kb >= 4294967295.0)
        sMaxHeapSizeInKB = 0xFFFFFFFFu;
    else
        sMaxHeapSizeInKB = static_cast<std::uint32_t>(kb);
}

std::uint32_t ZyMemory::limitByHeap(std::uint32_t availKB, std::uint32_t maxHeapKB, std::uint32_t allocatedKB)
{
    const std::uint32_t heapLeft = allocatedKB > maxHeapKB ? 0 : maxHeapKB - allocatedKB;
    return std::min(availKB, heapLeft);
}

bool ZyMemory::residentKBFrom(const std::string& status, std::uint64_t& residentKB, std::uint64_t& allocatedKB)
{
    const auto fields = ZyMemoryInfo::parseProcFields(status);
    const auto rss = fields.find("VmRSS");
    if (rss == fields.end())
        return false;
    residentKB = rss->second;
    // File-backed resident pages can be dropped and read again; the rest is what the program holds.
    const auto file = fields.find("RssFile");
    allocatedKB = file != fields.end() && file->second <= rss->second ? rss->second - file->second : rss->second;
    return true;
}

void ZyMemory::updateMemoryInfo()
{
    sMaxPhysicalMemInKB = static_cast<std::uint32_t>(gSysMemory.getPhysicalMemoryKB());
    ZyMemoryInfo::getAvailableMemoryKB(sAvailPhysicalMemInKB);

    std::uint64_t residentKB = 0, allocatedKB = 0;
    if (residentKBFrom(readStatus(), residentKB, allocatedKB))
    {
        sAllocatedPageSizeInKB = static_cast<std::uint32_t>(residentKB);
        sAllocatedMemInKB = static_cast<std::uint32_t>(allocatedKB);
    }
    else
    {
        ZY_WARNS() << "task_info failed" << ZY_ENDL;
    }

    ZyTrace::sample(allocatedMemStat(), ZyUnits::F64Megabytes(sAllocatedMemInKB / 1024.0));
    sAvailPhysicalMemInKB = limitByHeap(sAvailPhysicalMemInKB, sMaxHeapSizeInKB, sAllocatedMemInKB);
}

void ZyMemory::logMemoryInfo(bool update)
{
    if (update)
        updateMemoryInfo();
    ZY_INFOS() << zyformat("Current allocated physical memory: %.2f MB", sAllocatedMemInKB / 1024.0) << ZY_ENDL;
    ZY_INFOS() << zyformat("Current allocated page size: %.2f MB", sAllocatedPageSizeInKB / 1024.0) << ZY_ENDL;
    ZY_INFOS() << zyformat("Current available physical memory: %.2f MB", sAvailPhysicalMemInKB / 1024.0) << ZY_ENDL;
    ZY_INFOS() << zyformat("Current max usable memory: %.2f MB", sMaxPhysicalMemInKB / 1024.0) << ZY_ENDL;
}

std::uint64_t ZyMemory::getCurrentRSS()
{
    std::uint64_t residentKB = 0, allocatedKB = 0;
    if (!residentKBFrom(readStatus(), residentKB, allocatedKB))
    {
        ZY_WARNS() << "task_info failed" << ZY_ENDL;
        return 0;
    }
    return residentKB * 1024;
}

bool ZyMemory::tryToAlloc(void*, std::uint32_t)
{
    return true;
}

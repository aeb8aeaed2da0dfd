// The process's view of memory: installed, still available, held now, and an optional heap limit
// from the settings. Figures are refreshed on request and read cheaply in between.
#pragma once

#include <cstdint>
#include <string>

class ZyMemory
{
public:
    /// Sets the heap limit from gigabytes; the application passes its "MaxHeapSize64" setting.
    static void initMaxHeapSizeGB(float maxHeapSizeGB);
    static void updateMemoryInfo();
    /// Refreshes first when `update` is true, then logs the four figures.
    static void logMemoryInfo(bool update = false);
    static std::uint32_t getAvailableMemKB() { return sAvailPhysicalMemInKB; }
    static std::uint32_t getAllocatedMemKB() { return sAllocatedMemInKB; }
    /// Resident size in bytes, read fresh; 0 when it cannot be read.
    static std::uint64_t getCurrentRSS();
    /// Always true here; nothing is checked.
    static bool tryToAlloc(void* address, std::uint32_t size);

    /// The available figure limited by the heap left under `maxHeapKB`.
    static std::uint32_t limitByHeap(std::uint32_t availKB, std::uint32_t maxHeapKB, std::uint32_t allocatedKB);
    /// Resident and anonymous-resident kilobytes from a /proc/self/status text; false when VmRSS is missing.
    [[nodiscard]] static bool residentKBFrom(const std::string& status, std::uint64_t& residentKB,
                                             std::uint64_t& allocatedKB);

    static std::uint32_t sMaxPhysicalMemInKB;
    static std::uint32_t sAvailPhysicalMemInKB;
    static std::uint32_t sMaxHeapSizeInKB;
    static std::uint32_t sAllocatedMemInKB;
    static std::uint32_t sAllocatedPageSizeInKB;
};

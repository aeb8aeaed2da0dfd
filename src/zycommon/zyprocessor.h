// Processor identification: brand, vendor, family numbers, frequency, cache figures and the
// instruction-set extensions, gathered once per process; plus the process's CPU time.
#pragma once

#include "zysd.h"

#include <cstdint>
#include <iosfwd>
#include <string>

/// Holds the identification map ("info", "config", "extension") and writes the feature report.
class ZyProcessorInfoImpl
{
public:
    enum InfoKey
    {
        eBrandName = 0,
        eFrequency,
        eVendor,
        eStepping,
        eFamily,
        eExtendedFamily,
        eModel,
        eExtendedModel,
        eType,
        eBrandID,
        eFamilyName,
        eInfoCount
    };
    enum ConfigKey
    {
        eMaxID = 0,
        eMaxExtID,
        eCLFLUSHCacheLineSize,
        eAPICPhysicalID,
        eCacheLineSize,
        eL2Associativity,
        eCacheSizeK,
        eFeatureBits,
        eExtFeatureBits,
        eConfigCount
    };
    /// Indexes 0..31 are the bits of the feature word.
    enum ExtensionIndex
    {
        eSSE_Ext = 25,
        eSSE2_Ext = 26,
        eSSE3_Features = 32,
        eMONTIOR_MWAIT = 33,
        eCPLDebugStore = 34,
        eThermalMonitor2 = 35,
        eAltivec = 36,
        eSSE3S_Features = 37,
        eSSE4_1_Features = 38,
        eSSE4_2_Features = 39,
        eSSE4a_Features = 40,
        eExtensionCount
    };

    ZyProcessorInfoImpl();
    virtual ~ZyProcessorInfoImpl() = default;

    virtual std::string getCPUFeatureDescription() const;

    static const char* infoName(int index);
    static const char* configName(int index);
    static const char* extensionName(int index);

    void setInfo(int index, const ZySD& value);
    void setConfig(int index, const ZySD& value);
    void setExtension(int index);
    ZySD getInfo(int index, const ZySD& defaultValue) const;
    ZySD getInfo(const std::string& name, const ZySD& defaultValue) const;
    ZySD getConfig(int index, const ZySD& defaultValue) const;
    bool hasExtension(const std::string& name) const;
    const ZySD& map() const { return mProcessorInfo; }

    /// Adds the extension of every set bit of the feature word and stores it as "Feature Bits".
    void setFeatureBits(std::uint32_t bits);
    /// Finds the whole words SSE3, SSSE3, SSE4.1, SSE4.2 and SSE4A (case-sensitive).
    void setFeatureText(const std::string& text);
    /// Stores the frequency, given in Hz, as MHz.
    void setFrequencyHz(std::uint64_t hz);

    /// The family name for a vendor text and the family and extended family numbers.
    static std::string computeFamilyName(const std::string& vendor, int family, int extendedFamily);

private:
    ZySD mProcessorInfo;
};

/// Fills the map from the processor's CPUID leaves and /proc/cpuinfo.
class ZyProcessorInfoLinuxImpl : public ZyProcessorInfoImpl
{
public:
    ZyProcessorInfoLinuxImpl();

    /// The first "cpu MHz" figure of a /proc/cpuinfo text in Hz; 0 when there is none.
    static std::uint64_t parseCPUInfoFrequencyHz(const std::string& cpuinfo);
    /// The first "model name" of a /proc/cpuinfo text; empty when there is none.
    static std::string parseCPUInfoModelName(const std::string& cpuinfo);
};

/// A light handle on the one process-wide implementation.
class ZyProcessorInfo
{
public:
    ZyProcessorInfo();
    /// A handle on another implementation (one filled from other figures); it must outlive the handle.
    explicit ZyProcessorInfo(const ZyProcessorInfoImpl& impl) : mImpl(&impl) {}

    double getCPUFrequency() const;
    bool hasSSE() const;
    bool hasSSE2() const;
    bool hasSSE3() const;
    bool hasSSE3S() const;
    bool hasSSE41() const;
    bool hasSSE42() const;
    bool hasSSE4a() const;
    bool hasAltivec() const;
    std::string getCPUFamilyName() const;
    std::string getCPUBrandName() const;
    std::string getCPUFeatureDescription() const;

private:
    const ZyProcessorInfoImpl* mImpl;
};

class ZyProcInfo
{
public:
    /// User and system CPU time of this process in microseconds; both 0 when the query fails.
    static void getCPUUsage(std::uint64_t& userTime, std::uint64_t& systemTime);
};

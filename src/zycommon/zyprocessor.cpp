// Processor identification from CPUID and /proc/cpuinfo, the feature report, and process CPU time.
#include "zyprocessor.h"

#include "zyerror.h"
#include "zysdserialize.h"

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ZY_HAVE_CPUID 1
#endif

namespace
{
const char* const sInfoNames[ZyProcessorInfoImpl::eInfoCount] = {
    "Processor Name", "Frequency", "Vendor", "Stepping", "Family", "Extended Family",
    "Model",          "Extended Model", "Type", "Brand ID", "Family Name"};

const char* const sConfigNames[ZyProcessorInfoImpl::eConfigCount] = {
    "Max Supported CPUID level", "Max Supported Ext. CPUID level", "CLFLUSH cache line size",
    "APIC Physical ID",          "Cache Line Size",                "L2 Associativity",
    "Cache Size",                "Feature Bits",                   "Ext. Feature Bits"};

const char* const sExtensionNames[ZyProcessorInfoImpl::eExtensionCount] = {
    "x87 FPU On Chip",
    "Virtual-8086 Mode Enhancement",
    "Debugging Extensions",
    "Page Size Extensions",
    "Time Stamp Counter",
    "RDMSR and WRMSR Support",
    "Physical Address Extensions",
    "Machine Check Exception",
    "CMPXCHG8B Instruction",
    "APIC On Chip",
    "Unknown1",
    "SYSENTER and SYSEXIT",
    "Memory Type Range Registers",
    "PTE Global Bit",
    "Machine Check Architecture",
    "Conditional Move/Compare Instruction",
    "Page Attribute Table",
    "Page Size Extension",
    "Processor Serial Number",
    "CFLUSH Extension",
    "Unknown2",
    "Debug Store",
    "Thermal Monitor and Clock Ctrl",
    "MMX Technology",
    "FXSAVE/FXRSTOR",
    "SSE Extensions",
    "SSE2 Extensions",
    "Self Snoop",
    "Hyper-threading Technology",
    "Thermal Monitor",
    "Unknown4",
    "Pend. Brk. EN.",
    "SSE3 New Instructions",
    "MONITOR/MWAIT",
    "CPL Qualified Debug Store",
    "Thermal Monitor 2",
    "Altivec",
    "SSE3S Instructions",
    "SSE4.1 Instructions",
    "SSE4.2 Instructions",
    "SSE4a Instructions"};

std::string hexText(int value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

/// The text after the colon of the first line whose key (before the colon, blanks trimmed) is `key`.
bool findCPUInfoField(const std::string& cpuinfo, const std::string& key, std::string& value)
{
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name != key)
            continue;
        value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? std::string() : value.substr(first);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
            value.pop_back();
        return true;
    }
    return false;
}

std::string readWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (in)
        out << in.rdbuf();
    return out.str();
}
} // namespace

ZyProcessorInfoImpl::ZyProcessorInfoImpl()
{
    mProcessorInfo["info"] = ZySD::emptyMap();
    mProcessorInfo["config"] = ZySD::emptyMap();
    mProcessorInfo["extension"] = ZySD::emptyMap();
}

const char* ZyProcessorInfoImpl::infoName(int index)
{
    return index >= 0 && index < eInfoCount ? sInfoNames[index] : "";
}

const char* ZyProcessorInfoImpl::configName(int index)
{
    return index >= 0 && index < eConfigCount ? sConfigNames[index] : "";
}

const char* ZyProcessorInfoImpl::extensionName(int index)
{
    return index >= 0 && index < eExtensionCount ? sExtensionNames[index] : "";
}

void ZyProcessorInfoImpl::setInfo(int index, const ZySD& value)
{
    mProcessorInfo["info"][infoName(index)] = value;
}

void ZyProcessorInfoImpl::setConfig(int index, const ZySD& value)
{
    mProcessorInfo["config"][configName(index)] = value;
}

void ZyProcessorInfoImpl::setExtension(int index)
{
    mProcessorInfo["extension"][extensionName(index)] = "true";
}

ZySD ZyProcessorInfoImpl::getInfo(int index, const ZySD& defaultValue) const
{
    return getInfo(infoName(index), defaultValue);
}

ZySD ZyProcessorInfoImpl::getInfo(const std::string& name, const ZySD& defaultValue) const
{
    const ZySD& info = mProcessorInfo["info"];
    return info.has(name) ? info[name] : defaultValue;
}

ZySD ZyProcessorInfoImpl::getConfig(int index, const ZySD& defaultValue) const
{
    const ZySD& config = mProcessorInfo["config"];
    return config.has(configName(index)) ? config[configName(index)] : defaultValue;
}

bool ZyProcessorInfoImpl::hasExtension(const std::string& name) const
{
    return mProcessorInfo["extension"].has(name);
}

void ZyProcessorInfoImpl::setFeatureBits(std::uint32_t bits)
{
    setConfig(eFeatureBits, ZySD(static_cast<ZySD::Integer>(bits)));
    for (int bit = 0; bit < 32; ++bit)
    {
        if (bits & (std::uint32_t(1) << bit))
            setExtension(bit);
    }
}

void ZyProcessorInfoImpl::setFeatureText(const std::string& text)
{
    // Padding on both sides lets every word, the first and last too, be matched as a whole word.
    const std::string padded = " " + text + " ";
    static const struct
    {
        const char* word;
        int extension;
    } words[] = {{" SSE3 ", eSSE3_Features},
                 {" SSSE3 ", eSSE3S_Features},
                 {" SSE4.1 ", eSSE4_1_Features},
                 {" SSE4.2 ", eSSE4_2_Features},
                 {" SSE4A ", eSSE4a_Features}};
    for (const auto& w : words)
    {
        if (padded.find(w.word) != std::string::npos)
            setExtension(w.extension);
    }
}

void ZyProcessorInfoImpl::setFrequencyHz(std::uint64_t hz)
{
    setInfo(eFrequency, ZySD(static_cast<double>(hz) / 1000000.0));
}

std::string ZyProcessorInfoImpl::computeFamilyName(const std::string& vendor, int family, int extendedFamily)
{
    if (vendor.rfind("GenuineIntel", 0) == 0)
    {
        const int n = family + extendedFamily;
        switch (n)
        {
        case 3: return "Intel i386";
        case 4: return "Intel i486";
        case 5: return "Intel Pentium";
        case 6: return "Intel Pentium Pro/2/3, Core";
        case 7: return "Intel Itanium (IA-64)";
        case 15: return "Intel Pentium 4";
        case 16: return "Intel Itanium 2 (IA-64)";
        default: return "Intel <unknown 0x" + hexText(n) + ">";
        }
    }
    if (vendor.rfind("AuthenticAMD", 0) == 0)
    {
        const int n = family == 15 ? family + extendedFamily : family;
        switch (n)
        {
        case 4: return "AMD 80486/5x86";
        case 5: return "AMD K5/K6";
        case 6: return "AMD K7";
        case 15: return "AMD K8";
        case 16: return "AMD K8L";
        case 18: return "AMD K10";
        case 20: return "AMD Bobcat";
        case 21: return "AMD Bulldozer";
        case 22: return "AMD Jaguar";
        case 23: return "AMD Zen/Zen+/Zen2";
        case 24: return "AMD Hygon Dhyana";
        case 25: return "AMD Zen 3";
        default: return "AMD <unknown 0x" + hexText(n) + ">";
        }
    }
    return "Unrecognized CPU vendor <" + vendor + ">";
}

std::string ZyProcessorInfoImpl::getCPUFeatureDescription() const
{
    std::ostringstream out;
    const ZySD zero(ZySD::Integer(0));
    const auto number = [&](int index) {
        std::ostringstream n;
        n << getInfo(index, zero);
        return n.str();
    };
    const std::string rule = "//////////////////////////";
    out << "\n\n";
    out << "// CPU General Information\n" << rule << "\n";
    out << "Processor Name:   " << getInfo(eBrandName, ZySD()).asString() << "\n";
    out << "Frequency:        " << getInfo(eFrequency, ZySD(0.0)).asReal() << " MHz\n";
    out << "Vendor:           " << getInfo(eVendor, ZySD("Unset vendor")).asString() << "\n";
    out << "Family:           " << getInfo(eFamilyName, ZySD()).asString() << " (" << number(eFamily) << ")\n";
    out << "Extended family:  " << number(eExtendedFamily) << "\n";
    out << "Model:            " << number(eModel) << "\n";
    out << "Extended model:   " << number(eExtendedModel) << "\n";
    out << "Type:             " << number(eType) << "\n";
    out << "Brand ID:         " << number(eBrandID) << "\n";
    out << "\n// CPU Configuration\n" << rule << "\n";
    const ZySD& config = mProcessorInfo["config"];
    for (auto it = config.beginMap(); it != config.endMap(); ++it)
        out << it->first << " = " << it->second << "\n";
    out << "\n// CPU Extensions\n" << rule << "\n";
    const ZySD& extensions = mProcessorInfo["extension"];
    for (auto it = extensions.beginMap(); it != extensions.endMap(); ++it)
        out << "  " << it->first << "\n";
    return out.str();
}

std::uint64_t ZyProcessorInfoLinuxImpl::parseCPUInfoFrequencyHz(const std::string& cpuinfo)
{
    std::string text;
    if (!findCPUInfoField(cpuinfo, "cpu MHz", text))
        return 0;
    char* end = nullptr;
    const double mhz = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(mhz > 0.0) || mhz > 1.0e7)
        return 0;
    return static_cast<std::uint64_t>(mhz * 1000000.0 + 0.5);
}

std::string ZyProcessorInfoLinuxImpl::parseCPUInfoModelName(const std::string& cpuinfo)
{
    std::string text;
    findCPUInfoField(cpuinfo, "model name", text);
    return text;
}

ZyProcessorInfoLinuxImpl::ZyProcessorInfoLinuxImpl()
{
    const std::string cpuinfo = readWholeFile("/proc/cpuinfo");
    std::string brand;
    std::string vendor;
    int family = 0, extFamily = 0, model = 0, extModel = 0, stepping = 0, brandID = 0;
    std::uint32_t featureBits = 0, extFeatureBits = 0;
    std::string featureText;
#ifdef ZY_HAVE_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    {
        char v[13] = {};
        std::memcpy(v, &ebx, 4);
        std::memcpy(v + 4, &edx, 4);
        std::memcpy(v + 8, &ecx, 4);
        vendor = v;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        stepping = static_cast<int>(eax & 0xf);
        model = static_cast<int>((eax >> 4) & 0xf);
        family = static_cast<int>((eax >> 8) & 0xf);
        extModel = static_cast<int>((eax >> 16) & 0xf);
        extFamily = static_cast<int>((eax >> 20) & 0xff);
        brandID = static_cast<int>(ebx & 0xff);
        featureBits = edx;
        extFeatureBits = ecx;
        // The feature text names the extensions that the feature word does not carry.
        if (ecx & (1u << 0))
            featureText += " SSE3";
        if (ecx & (1u << 9))
            featureText += " SSSE3";
        if (ecx & (1u << 19))
            featureText += " SSE4.1";
        if (ecx & (1u << 20))
            featureText += " SSE4.2";
    }
    const unsigned maxExt = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExt >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 6)))
        featureText += " SSE4A";
    if (maxExt >= 0x80000004u)
    {
        char b[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf)
        {
            unsigned regs[4] = {};
            __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
            std::memcpy(b + leaf * 16, regs, 16);
        }
        brand = b;
    }
    if (maxExt >= 0x80000006u && __get_cpuid(0x80000006u, &eax, &ebx, &ecx, &edx))
    {
        setConfig(eCacheLineSize, ZySD(static_cast<ZySD::Integer>(ecx & 0xff)));
        setConfig(eL2Associativity, ZySD(static_cast<ZySD::Integer>((ecx >> 12) & 0xf)));
        setConfig(eCacheSizeK, ZySD(static_cast<ZySD::Integer>((ecx >> 16) & 0xffff)));
    }
#endif
    if (brand.empty())
        brand = parseCPUInfoModelName(cpuinfo);
    // CPUID pads the brand string with blanks on some processors.
    while (!brand.empty() && brand.front() == ' ')
        brand.erase(0, 1);
    setInfo(eBrandName, ZySD(brand));
    if (!vendor.empty())
        setInfo(eVendor, ZySD(vendor));
    setInfo(eStepping, ZySD(ZySD::Integer(stepping)));
    setInfo(eModel, ZySD(ZySD::Integer(model)));
    setInfo(eFamily, ZySD(ZySD::Integer(family)));
    setInfo(eExtendedFamily, ZySD(ZySD::Integer(extFamily)));
    setInfo(eFamilyName, ZySD(computeFamilyName(vendor, family, extFamily)));
    setInfo(eExtendedModel, ZySD(ZySD::Integer(extModel)));
    setInfo(eBrandID, ZySD(ZySD::Integer(brandID)));
    setInfo(eType, ZySD(ZySD::Integer(0)));
    setFeatureBits(featureBits);
    setConfig(eExtFeatureBits, ZySD(static_cast<ZySD::Integer>(extFeatureBits)));
    setFeatureText(featureText);
    setFrequencyHz(parseCPUInfoFrequencyHz(cpuinfo));
}

namespace
{
const ZyProcessorInfoImpl& sharedImpl()
{
    static const ZyProcessorInfoLinuxImpl impl;
    return impl;
}
} // namespace

ZyProcessorInfo::ZyProcessorInfo() : mImpl(&sharedImpl()) {}

double ZyProcessorInfo::getCPUFrequency() const
{
    return mImpl->getInfo(ZyProcessorInfoImpl::eFrequency, ZySD(0.0)).asReal();
}

bool ZyProcessorInfo::hasSSE() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE_Ext)); }
bool ZyProcessorInfo::hasSSE2() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE2_Ext)); }
bool ZyProcessorInfo::hasSSE3() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE3_Features)); }
bool ZyProcessorInfo::hasSSE3S() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE3S_Features)); }
bool ZyProcessorInfo::hasSSE41() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE4_1_Features)); }
bool ZyProcessorInfo::hasSSE42() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE4_2_Features)); }
bool ZyProcessorInfo::hasSSE4a() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eSSE4a_Features)); }
bool ZyProcessorInfo::hasAltivec() const { return mImpl->hasExtension(ZyProcessorInfoImpl::extensionName(ZyProcessorInfoImpl::eAltivec)); }

std::string ZyProcessorInfo::getCPUFamilyName() const
{
    return mImpl->getInfo(ZyProcessorInfoImpl::eFamilyName, ZySD("Unset family")).asString();
}

std::string ZyProcessorInfo::getCPUBrandName() const
{
    return mImpl->getInfo(ZyProcessorInfoImpl::eBrandName, ZySD("Unset brand")).asString();
}

std::string ZyProcessorInfo::getCPUFeatureDescription() const
{
    return mImpl->getCPUFeatureDescription();
}

void ZyProcInfo::getCPUUsage(std::uint64_t& userTime, std::uint64_t& systemTime)
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
    {
        userTime = 0;
        systemTime = 0;
        return;
    }
    userTime = std::uint64_t(usage.ru_utime.tv_sec) * 1000000u + std::uint64_t(usage.ru_utime.tv_usec);
    systemTime = std::uint64_t(usage.ru_stime.tv_sec) * 1000000u + std::uint64_t(usage.ru_stime.tv_usec);
}

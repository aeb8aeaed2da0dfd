// Tests of processor identification: feature words and texts, family names, frequency, the report.
#include "zyprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> extensionsOf(const ZyProcessorInfoImpl& impl)
{
    std::vector<std::string> names;
    const ZySD& ext = impl.map()["extension"];
    for (auto it = ext.beginMap(); it != ext.endMap(); ++it)
        names.push_back(it->first);
    return names;
}
} // namespace

TEST(ProcessorInfoTest, FeatureTextMatchesWholeWordsOnly)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> extensions;
    } cases[] = {
        {"SSE3 SSSE3", {"SSE3 New Instructions", "SSE3S Instructions"}},
        {"FPU SSE4.2 SSE4.1", {"SSE4.1 Instructions", "SSE4.2 Instructions"}},
        {"SSE4A", {"SSE4a Instructions"}},
        {"SSE3X sse3 SSE4.1x XSSE4.2", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        ZyProcessorInfoImpl impl;
        impl.setFeatureText(c.text);
        EXPECT_EQ(extensionsOf(impl), c.extensions) << c.text;
    }
}

TEST(ProcessorInfoTest, FeatureBitsNameTheirExtensions)
{
    ZyProcessorInfoImpl impl;
    impl.setFeatureBits((1u << 25) | (1u << 26));
    EXPECT_EQ(extensionsOf(impl), (std::vector<std::string>{"SSE Extensions", "SSE2 Extensions"}));
    EXPECT_EQ(impl.getConfig(ZyProcessorInfoImpl::eFeatureBits, ZySD()).asInteger(), (1 << 25) | (1 << 26));
    const ZyProcessorInfo proc(impl);
    EXPECT_TRUE(proc.hasSSE());
    EXPECT_TRUE(proc.hasSSE2());
    EXPECT_FALSE(proc.hasSSE3());
    EXPECT_FALSE(proc.hasAltivec());

    // The top bit is stored as the low 32 bits, not lost to a sign.
    ZyProcessorInfoImpl top;
    top.setFeatureBits(0x80000001u);
    EXPECT_EQ(extensionsOf(top), (std::vector<std::string>{"Pend. Brk. EN.", "x87 FPU On Chip"}));
    EXPECT_EQ(static_cast<std::uint32_t>(top.getConfig(ZyProcessorInfoImpl::eFeatureBits, ZySD()).asInteger()),
              0x80000001u);
}

TEST(ProcessorInfoTest, FamilyNames)
{
    struct Case
    {
        const char* vendor;
        int family, extFamily;
        const char* name;
    } cases[] = {
        {"GenuineIntel", 6, 0, "Intel Pentium Pro/2/3, Core"},
        {"GenuineIntel", 15, 1, "Intel Itanium 2 (IA-64)"},
        {"GenuineIntel", 15, 0, "Intel Pentium 4"},
        {"GenuineIntel", 15, 12, "Intel <unknown 0x1b>"},
        {"AuthenticAMD", 15, 8, "AMD Zen/Zen+/Zen2"},
        {"AuthenticAMD", 15, 10, "AMD Zen 3"},
        {"AuthenticAMD", 15, 12, "AMD <unknown 0x1b>"},
        {"AuthenticAMD", 6, 8, "AMD K7"}, // the extended family counts only with family 15
        {"AuthenticAMD", 15, 0, "AMD K8"},
        {"CentaurHauls", 6, 0, "Unrecognized CPU vendor <CentaurHauls>"},
        {"", 0, 0, "Unrecognized CPU vendor <>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZyProcessorInfoImpl::computeFamilyName(c.vendor, c.family, c.extFamily), c.name)
            << c.vendor << " " << c.family << " " << c.extFamily;
}

TEST(ProcessorInfoTest, CPUInfoTextParsing)
{
    const std::string cpuinfo = "processor\t: 0\n"
                                "vendor_id\t: GenuineIntel\n"
                                "model name\t: Some CPU @ 2.60GHz  \n"
                                "cpu MHz\t\t: 2600.000\n"
                                "processor\t: 1\n"
                                "cpu MHz\t\t: 1200.000\n";
    EXPECT_EQ(ZyProcessorInfoLinuxImpl::parseCPUInfoFrequencyHz(cpuinfo), 2600000000u);
    EXPECT_EQ(ZyProcessorInfoLinuxImpl::parseCPUInfoModelName(cpuinfo), "Some CPU @ 2.60GHz");
    struct Case
    {
        const char* text;
        std::uint64_t hz;
    } bad[] = {{"", 0}, {"cpu MHz : \n", 0}, {"cpu MHz : abc\n", 0}, {"cpu MHz : -5\n", 0}, {"cpu MHz : 1e300\n", 0}};
    for (const auto& c : bad)
        EXPECT_EQ(ZyProcessorInfoLinuxImpl::parseCPUInfoFrequencyHz(c.text), c.hz) << c.text;
}

TEST(ProcessorInfoTest, FeatureReport)
{
    ZyProcessorInfoImpl impl;
    impl.setInfo(ZyProcessorInfoImpl::eBrandName, ZySD("Test CPU"));
    impl.setFrequencyHz(2600000000ull);
    impl.setInfo(ZyProcessorInfoImpl::eFamily, ZySD(ZySD::Integer(6)));
    impl.setInfo(ZyProcessorInfoImpl::eFamilyName, ZySD("Intel Pentium Pro/2/3, Core"));
    impl.setConfig(ZyProcessorInfoImpl::eCacheLineSize, ZySD(ZySD::Integer(64)));
    impl.setFeatureBits(1u << 25);
    const ZyProcessorInfo proc(impl);
    EXPECT_DOUBLE_EQ(proc.getCPUFrequency(), 2600.0);
    const std::string expected = "\n\n// CPU General Information\n//////////////////////////\n"
                                 "Processor Name:   Test CPU\n"
                                 "Frequency:        2600 MHz\n"
                                 "Vendor:           Unset vendor\n"
                                 "Family:           Intel Pentium Pro/2/3, Core (i6)\n"
                                 "Extended family:  i0\n"
                                 "Model:            i0\n"
                                 "Extended model:   i0\n"
                                 "Type:             i0\n"
                                 "Brand ID:         i0\n"
                                 "\n// CPU Configuration\n//////////////////////////\n"
                                 "Cache Line Size = i64\n"
                                 "Feature Bits = i33554432\n"
                                 "\n// CPU Extensions\n//////////////////////////\n"
                                 "  SSE Extensions\n";
    EXPECT_EQ(proc.getCPUFeatureDescription(), expected);
}

TEST(ProcessorInfoTest, DefaultsWhenAbsent)
{
    const ZyProcessorInfoImpl impl;
    const ZyProcessorInfo proc(impl);
    EXPECT_EQ(proc.getCPUBrandName(), "Unset brand");
    EXPECT_EQ(proc.getCPUFamilyName(), "Unset family");
    EXPECT_EQ(proc.getCPUFrequency(), 0.0);
    EXPECT_EQ(impl.getInfo("Vendor", ZySD("x")).asString(), "x");
}

TEST(ProcessorInfoTest, ThisMachineHasAPlausibleShape)
{
    const ZyProcessorInfo proc;
    EXPECT_GE(proc.getCPUFrequency(), 0.0);
    EXPECT_FALSE(proc.getCPUFamilyName().empty());
    // SSE2 implies SSE on every processor that has it.
    if (proc.hasSSE2())
    {
        EXPECT_TRUE(proc.hasSSE());
    }
    EXPECT_NE(proc.getCPUFeatureDescription().find("// CPU Extensions"), std::string::npos);
}

TEST(ProcessorInfoTest, CPUUsageGrowsWithWork)
{
    std::uint64_t user1 = 1, sys1 = 1;
    ZyProcInfo::getCPUUsage(user1, sys1);
    volatile std::uint64_t sink = 0;
    for (std::uint64_t i = 0; i < 50000000; ++i)
        sink = sink + i;
    std::uint64_t user2 = 0, sys2 = 0;
    ZyProcInfo::getCPUUsage(user2, sys2);
    EXPECT_GT(user2 + sys2, user1 + sys1);
}

// Hosts: text forms, parsing "address:port", assignment and order rules, dotted conversions.
#include "zyhost.h"

#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <sstream>

namespace
{
class ZyHostTest : public ZyLogTest
{
};

TEST_F(ZyHostTest, ParsesAddressAndPortText)
{
    struct Case
    {
        const char* text;
        const char* address;
        std::uint32_t port;
        int warnings;
    };
    const Case cases[] = {
        {"192.168.1.10:13005", "192.168.1.10", 13005, 0},
        {"192.168.1.10", "192.168.1.10", 0, 0},
        {"192.168.1.10:", "192.168.1.10", 0, 0},
        {"10.0.0.5: 80x", "10.0.0.5", 80, 0},
        {"some.name:80", "0.0.0.0", 80, 1},
        {"", "0.0.0.0", 0, 1},
    };
    for (const Case& c : cases)
    {
        clearLog();
        const ZyHost host{std::string(c.text)};
        EXPECT_EQ(host.getIPString(), c.address) << c.text;
        EXPECT_EQ(host.getPort(), c.port) << c.text;
        EXPECT_EQ(mLog->count("ip_string_to_u32() failed, Error: Invalid IP string"), c.warnings) << c.text;
    }
}

TEST_F(ZyHostTest, DottedConversions)
{
    EXPECT_EQ(ip_string_to_u32("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_FALSE(logged("failed"));
    EXPECT_EQ(ip_string_to_u32("not.an.address"), 0u);
    EXPECT_TRUE(logged("ip_string_to_u32() failed, Error: Invalid IP string 'not.an.address'"));
    EXPECT_EQ(ip_string_to_u32("10.1.2.3"), htonl(0x0A010203));
    EXPECT_STREQ(u32_to_ip_string(htonl(0x0A010203)), "10.1.2.3");
    EXPECT_STREQ(u32_to_ip_string(0xFFFFFFFFu), "255.255.255.255");
}

TEST_F(ZyHostTest, DefaultHostTextForms)
{
    const ZyHost host;
    std::ostringstream stream;
    stream << host;
    EXPECT_EQ(stream.str(), "0.0.0.0:0");
    EXPECT_EQ(host.getIPandPort(), "0.0.0.0:0");
    EXPECT_EQ(host.getIPString(), "0.0.0.0");
    EXPECT_FALSE(host.isOk());
    std::ostringstream real;
    real << ZyHost(std::string("10.0.0.5:13000"));
    EXPECT_EQ(real.str(), "10.0.0.5:13000");
}

TEST_F(ZyHostTest, AssignmentKeepsCapabilityCopyTakesIt)
{
    ZyHost source(std::string("10.0.0.1:9000"));
    source.setUntrustedSimulatorCap("https://sim.example/cap/source");
    ZyHost target(std::string("10.0.0.2:9001"));
    target.setUntrustedSimulatorCap("https://sim.example/cap/target");

    target = source;
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.getUntrustedSimulatorCap(), "https://sim.example/cap/target");

    const ZyHost copy(source);
    EXPECT_EQ(copy.getUntrustedSimulatorCap(), "https://sim.example/cap/source");

    ZyHost& self = target;
    target = self;
    EXPECT_EQ(target.getIPandPort(), "10.0.0.1:9000");
}

TEST_F(ZyHostTest, EqualityAndOrderIgnoreCapability)
{
    ZyHost a(std::string("10.0.0.1:9000"));
    ZyHost b(std::string("10.0.0.1:9000"));
    a.setUntrustedSimulatorCap("x");
    b.setUntrustedSimulatorCap("y");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b || b < a);

    // Order by stored (network-order) address, then port.
    const ZyHost low(5u, 9u);
    const ZyHost lowPort(6u, 1u);
    const ZyHost highPort(6u, 2u);
    EXPECT_TRUE(low < lowPort);
    EXPECT_TRUE(lowPort < highPort);
    EXPECT_FALSE(highPort < lowPort);
    EXPECT_NE(lowPort, highPort);

    std::map<ZyHost, int> byHost;
    byHost[a] = 1;
    byHost[b] = 2;
    EXPECT_EQ(byHost.size(), 1u);

    a.invalidate();
    EXPECT_FALSE(a.isOk());
    EXPECT_EQ(a.getAddress(), 0u);
    EXPECT_EQ(a.getPort(), 0u);
}

TEST_F(ZyHostTest, NameLookups)
{
    ZyHost host(0u, 1234u);
    EXPECT_EQ(host.getHostName(), "");
    EXPECT_TRUE(logged("ZyHost::getHostName() : Invalid IP address"));

    ASSERT_TRUE(host.setHostByName("127.0.0.1"));
    EXPECT_EQ(host.getIPString(), "127.0.0.1");
    EXPECT_EQ(host.getPort(), 1234u);

    ASSERT_TRUE(host.setHostByName("localhost"));
    EXPECT_EQ(host.getIPString(), "127.0.0.1");

    clearLog();
    EXPECT_FALSE(host.setHostByName("no-such-host.invalid"));
    EXPECT_EQ(host.getAddress(), 0u);
    EXPECT_TRUE(logged("ZyHost::setAddress(): "));
}
} // namespace

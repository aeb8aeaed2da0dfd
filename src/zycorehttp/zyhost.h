// A network peer as the proxy and message code see it: an IPv4 address and a port.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class ZyHost
{
public:
    ZyHost() = default;
    /// address in network byte order, port in host order.
    ZyHost(std::uint32_t address, std::uint32_t port) : mPort(port), mIP(address) {}
    /// Dotted IPv4 text; an unparsable text gives the invalid address 0.
    ZyHost(const std::string& dotted, std::uint32_t port);

    std::uint32_t getAddress() const { return mIP; }
    std::uint32_t getPort() const { return mPort; }
    void setAddress(std::uint32_t address) { mIP = address; }
    void setPort(std::uint32_t port) { mPort = port; }
    /// Usable when both address and port are non-zero.
    bool isOk() const { return mIP != 0 && mPort != 0; }
    std::string getIPString() const;
    /// "address:port"
    std::string getIPandPort() const;

    bool operator==(const ZyHost& other) const { return mIP == other.mIP && mPort == other.mPort; }

private:
    std::uint32_t mPort = 0;
    std::uint32_t mIP = 0;
};

std::ostream& operator<<(std::ostream& os, const ZyHost& host);

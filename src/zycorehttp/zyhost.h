// A network peer as the proxy and message code see it: an IPv4 address and a port, with the
// text forms that logs and settings use, name lookups both ways, and for a region's host the
// capability through which messages reach it over HTTP.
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
    /// "address:port"; without a colon the port is 0. The address must be dotted text (no name
    /// lookup); anything else gives address 0 and a warning.
    explicit ZyHost(const std::string& ip_and_port);

    ZyHost(const ZyHost& other) = default;
    /// Takes address and port only: the target keeps its own capability text.
    ZyHost& operator=(const ZyHost& other);

    std::uint32_t getAddress() const { return mIP; }
    std::uint32_t getPort() const { return mPort; }
    void setAddress(std::uint32_t address) { mIP = address; }
    void setPort(std::uint32_t port) { mPort = port; }
    /// Usable when both address and port are non-zero.
    bool isOk() const { return mIP != 0 && mPort != 0; }
    void invalidate()
    {
        mIP = 0;
        mPort = 0;
    }

    std::string getIPString() const;
    /// "address:port"
    std::string getIPandPort() const;
    /// DNS name of the address by reverse lookup; empty (with a warning) when there is none.
    std::string getHostName() const;
    /// Address from a DNS name or dotted text; the port is untouched. False when both lookups
    /// failed (the address is then the dotted value of the name, or 0).
    [[nodiscard]] bool setHostByName(const std::string& name);

    /// URL of the region's "UntrustedSimulatorMessage" capability; empty when not known.
    const std::string& getUntrustedSimulatorCap() const { return mUntrustedSimCap; }
    void setUntrustedSimulatorCap(const std::string& url) { mUntrustedSimCap = url; }

    /// Address and port; the capability text takes no part.
    bool operator==(const ZyHost& other) const { return mIP == other.mIP && mPort == other.mPort; }
    bool operator!=(const ZyHost& other) const { return !(*this == other); }
    /// By stored (network-order) address, then port: the order of maps keyed by host.
    bool operator<(const ZyHost& other) const
    {
        return mIP < other.mIP || (mIP == other.mIP && mPort < other.mPort);
    }

private:
    std::uint32_t mPort = 0;
    std::uint32_t mIP = 0;
    std::string mUntrustedSimCap;
};

std::ostream& operator<<(std::ostream& os, const ZyHost& host);

/// The text that converts to the all-ones address without being an error.
extern const char* BROADCAST_ADDRESS_STRING;

/// Dotted text of an address (network byte order), in a shared buffer valid until the next call.
const char* u32_to_ip_string(std::uint32_t address);
/// Address (network byte order) of dotted text; 0 with a warning when the text is not one.
std::uint32_t ip_string_to_u32(const char* text);

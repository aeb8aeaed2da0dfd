// Text forms of network peers.
#include "zyhost.h"

#include <arpa/inet.h>
#include <netinet/in.h>

ZyHost::ZyHost(const std::string& dotted, std::uint32_t port) : mPort(port)
{
    in_addr addr{};
    if (inet_pton(AF_INET, dotted.c_str(), &addr) == 1)
    {
        mIP = addr.s_addr;
    }
}

std::string ZyHost::getIPString() const
{
    in_addr addr{};
    addr.s_addr = mIP;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof(text)))
    {
        return "0.0.0.0";
    }
    return text;
}

std::string ZyHost::getIPandPort() const
{
    return getIPString() + ":" + std::to_string(mPort);
}

std::ostream& operator<<(std::ostream& os, const ZyHost& host)
{
    return os << host.getIPandPort();
}

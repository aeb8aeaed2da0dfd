// Text forms and name lookups of network peers.
#include "zyhost.h"

#include "zyerror.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

const char* BROADCAST_ADDRESS_STRING = "255.255.255.255";

namespace
{
constexpr std::size_t MAXADDRSTR = 17;
char sAddrText[MAXADDRSTR];
} // namespace

const char* u32_to_ip_string(std::uint32_t address)
{
    in_addr addr{};
    addr.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof(text)))
    {
        return "(bad IP addr)";
    }
    strncpy(sAddrText, text, MAXADDRSTR - 1);
    sAddrText[MAXADDRSTR - 1] = 0;
    return sAddrText;
}

std::uint32_t ip_string_to_u32(const char* text)
{
    const in_addr_t address = inet_addr(text);
    if (address != INADDR_NONE)
    {
        return address;
    }
    if (!strncmp(text, BROADCAST_ADDRESS_STRING, MAXADDRSTR))
    {
        return INADDR_NONE;
    }
    ZY_WARNS() << "ip_string_to_u32() failed, Error: Invalid IP string '" << text << "'" << ZY_ENDL;
    return 0;
}

ZyHost::ZyHost(const std::string& dotted, std::uint32_t port) : mPort(port)
{
    in_addr addr{};
    if (inet_pton(AF_INET, dotted.c_str(), &addr) == 1)
    {
        mIP = addr.s_addr;
    }
}

ZyHost::ZyHost(const std::string& ip_and_port)
{
    const std::string::size_type colon = ip_and_port.find(':');
    if (colon == std::string::npos)
    {
        mIP = ip_string_to_u32(ip_and_port.c_str());
        return;
    }
    mIP = ip_string_to_u32(ip_and_port.substr(0, colon).c_str());
    mPort = static_cast<std::uint32_t>(atol(ip_and_port.c_str() + colon + 1));
}

ZyHost& ZyHost::operator=(const ZyHost& other)
{
    if (this != &other)
    {
        mIP = other.mIP;
        mPort = other.mPort;
    }
    return *this;
}

std::string ZyHost::getIPString() const
{
    return u32_to_ip_string(mIP);
}

std::string ZyHost::getIPandPort() const
{
    return getIPString() + ":" + std::to_string(mPort);
}

std::string ZyHost::getHostName() const
{
    if (!mIP)
    {
        ZY_WARNS() << "ZyHost::getHostName() : Invalid IP address" << ZY_ENDL;
        return std::string();
    }
    const std::uint32_t address = mIP;
    hostent* he = gethostbyaddr(&address, sizeof(address), AF_INET);
    if (!he)
    {
        ZY_WARNS() << "ZyHost::getHostName() : Couldn't find host name for address " << mIP
                   << ", Error: " << h_errno << ZY_ENDL;
        return std::string();
    }
    return he->h_name ? std::string(he->h_name) : std::string();
}

bool ZyHost::setHostByName(const std::string& name)
{
    hostent* he = gethostbyname(name.c_str());
    if (!he)
    {
        const std::uint32_t address = ip_string_to_u32(name.c_str());
        he = gethostbyaddr(&address, sizeof(address), AF_INET);
    }
    if (he && he->h_addrtype == AF_INET && he->h_length == 4 && he->h_addr_list && he->h_addr_list[0])
    {
        memcpy(&mIP, he->h_addr_list[0], sizeof(mIP));
        return true;
    }
    const int error = h_errno;
    mIP = ip_string_to_u32(name.c_str());
    switch (error)
    {
    case TRY_AGAIN:
        ZY_WARNS() << "ZyHost::setAddress(): try again" << ZY_ENDL;
        break;
    case NO_RECOVERY:
        ZY_WARNS() << "ZyHost::setAddress(): unrecoverable error" << ZY_ENDL;
        break;
    case HOST_NOT_FOUND:
    case NO_DATA:
        ZY_WARNS() << "ZyHost::setAddress(): host not found" << ZY_ENDL;
        break;
    default:
        ZY_WARNS() << "ZyHost::setAddress(): unknown error - " << error << ZY_ENDL;
        break;
    }
    return false;
}

std::ostream& operator<<(std::ostream& os, const ZyHost& host)
{
    return os << host.getIPandPort();
}

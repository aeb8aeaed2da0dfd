// Making new identifiers: time-based UUIDs hashed with XXH3, name-based UUIDs, asset ids from
// transaction ids, and the seed of the shared random generator.
//
// All generation state is process-wide and guarded by one recursive mutex, taken for the whole
// of each operation, so that threads generating at once never share a timestamp or see the
// node id and clock sequence half set up.
#include "zyuuid.h"

#include "qxxxh.h"
#include "zymd5.h"
#include "zymutex.h"
#include "zyrand.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

ZyMutex* ZyUUID::mMutex = nullptr;

namespace
{
/// 100-nanosecond intervals from 1582-10-15 to 1970-01-01.
constexpr std::uint64_t GREGORIAN_OFFSET = 0x01B21DD213814000ull;
/// Timestamps one clock value may hand out before the reader waits for the next.
constexpr std::uint32_t UUIDS_PER_TICK = 1024;

std::uint64_t systemMicroseconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return std::uint64_t(tv.tv_sec) * 1000000u + std::uint64_t(tv.tv_usec);
}

ZyUUID::ClockFunction sClock = &systemMicroseconds;

std::uint64_t readClock()
{
    return sClock() * 10u + GREGORIAN_OFFSET;
}

ZyMutex& generationMutex()
{
    // Made once, thread-safely, on first use; deliberately never destroyed so that generation
    // during static destruction still finds it.
    static ZyMutex* mutex = [] {
        ZyUUID::mMutex = new ZyMutex();
        return ZyUUID::mMutex;
    }();
    return *mutex;
}

struct ClockState
{
    std::uint64_t timeLast = 0;
    std::uint32_t uuidsThisTick = 0;
    bool init = false;
};
ClockState sClockState;

struct GeneratorState
{
    std::uint8_t nodeID[6] = {};
    bool hasInit = false;
    std::uint64_t timeLast = 0;
    std::uint16_t clockSeq = 0;
};
GeneratorState sGenerator;

/// The record getRandomSeed hashes; its address bytes keep the last address found.
std::uint8_t sSeed[16] = {};

/// 1 and the first Ethernet address with some non-zero byte, 0 when none qualifies, -1 when
/// the interface list cannot be read or is empty.
int findEthernetAddress(std::uint8_t out[6])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return -1;
    int found = 0;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next)
    {
        const sockaddr* address = entry->ifa_addr;
        if (!address || address->sa_family != AF_PACKET)
            continue;
        sockaddr_ll link;
        std::memcpy(&link, address, sizeof(link));
        if (link.sll_hatype != ARPHRD_ETHER || link.sll_halen != 6)
            continue;
        static const std::uint8_t zeros[6] = {};
        if (std::memcmp(link.sll_addr, zeros, 6) == 0)
            continue;
        std::memcpy(out, link.sll_addr, 6);
        found = 1;
    }
    freeifaddrs(list);
    return found;
}

void writeBE32(std::uint8_t* out, std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                               std::uint8_t(value)};
    std::memcpy(out, b, 4);
}

void writeBE16(std::uint8_t* out, std::uint16_t value)
{
    const std::uint8_t b[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
    std::memcpy(out, b, 2);
}

void writeLE32(std::uint8_t* out, std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                               std::uint8_t(value >> 24)};
    std::memcpy(out, b, 4);
}

std::uint64_t combine(const uuid_time_t& t)
{
    return std::uint64_t(t.high) << 32 | t.low;
}
} // namespace

void ZyUUID::setClockFunction(ClockFunction clock)
{
    ZyMutexLock lock(&generationMutex());
    sClock = clock ? clock : &systemMicroseconds;
}

void ZyUUID::getCurrentTime(uuid_time_t* timestamp)
{
    ZyMutexLock lock(&generationMutex());
    if (!sClockState.init)
    {
        // Starting the count full makes the first call wait for a fresh microsecond.
        sClockState.timeLast = readClock();
        sClockState.uuidsThisTick = UUIDS_PER_TICK;
        sClockState.init = true;
    }
    std::uint64_t now = 0;
    for (;;)
    {
        now = readClock();
        if (now != sClockState.timeLast)
        {
            sClockState.uuidsThisTick = 0;
            sClockState.timeLast = now;
            break;
        }
        if (sClockState.uuidsThisTick < UUIDS_PER_TICK)
        {
            ++sClockState.uuidsThisTick;
            now += sClockState.uuidsThisTick;
            break;
        }
    }
    if (timestamp)
    {
        timestamp->high = std::uint32_t(now >> 32);
        timestamp->low = std::uint32_t(now);
    }
}

std::int32_t ZyUUID::getNodeID(unsigned char* out)
{
    std::uint8_t address[6];
    const int found = findEthernetAddress(address);
    if (found < 0)
        return -1;
    if (!found || !out)
        return 0;
    std::memcpy(out, address, 6);
    return 1;
}

void ZyUUID::generate()
{
    ZyMutexLock lock(&generationMutex());
    if (!sGenerator.hasInit)
    {
        if (findEthernetAddress(sGenerator.nodeID) != 1)
        {
            for (std::uint8_t& byte : sGenerator.nodeID)
                byte = std::uint8_t(zy_rand() & 0xFF);
            sGenerator.nodeID[0] |= 0x80;
        }
        uuid_time_t first;
        getCurrentTime(&first);
        sGenerator.timeLast = combine(first);
        sGenerator.clockSeq = std::uint16_t(zy_rand(65536));
        sGenerator.hasInit = true;
    }

    uuid_time_t stamp;
    getCurrentTime(&stamp);
    const std::uint64_t now = combine(stamp);
    if (now <= sGenerator.timeLast)
    {
        // The clock stood still or went back: a new sequence keeps the identifiers apart.
        sGenerator.clockSeq = std::uint16_t((sGenerator.clockSeq + 1) & 0x3FFF);
        if (sGenerator.clockSeq == 0)
            sGenerator.clockSeq = 1;
    }
    sGenerator.timeLast = now;

    std::uint8_t raw[UUID_BYTES];
    writeBE32(raw, stamp.low);
    writeBE16(raw + 4, std::uint16_t(stamp.high));
    writeBE16(raw + 6, std::uint16_t(stamp.high >> 16));
    raw[6] |= 0x10;
    writeBE16(raw + 8, sGenerator.clockSeq);
    std::memcpy(raw + 10, sGenerator.nodeID, 6);
    *this = QxXXH128::digest(raw, sizeof(raw));
}

void ZyUUID::generate(const std::string& text)
{
    QxXXH128::digest(*this, text);
}

ZyUUID ZyUUID::generateNewID(std::string text)
{
    ZyUUID id;
    if (text.empty())
        id.generate();
    else
        id.generate(text);
    return id;
}

std::uint32_t ZyUUID::getRandomSeed()
{
    ZyMutexLock lock(&generationMutex());
    std::uint8_t address[6];
    if (findEthernetAddress(address) == 1)
        std::memcpy(sSeed, address, 6);
    writeBE16(sSeed + 6, std::uint16_t(getpid()));
    const std::uint64_t now = readClock();
    writeLE32(sSeed + 8, std::uint32_t(now >> 32));
    writeLE32(sSeed + 12, std::uint32_t(now));
    const std::uint64_t hash = QxXXH64::digest(sSeed, sizeof(sSeed));
    return std::uint32_t(hash) ^ std::uint32_t(hash >> 32);
}

ZyUUID ZyTransactionID::makeAssetID(const ZyUUID& session) const
{
    ZyUUID result;
    if (isNull())
        return result;
    ZyMD5 md5;
    md5.update(mData, UUID_BYTES);
    md5.update(session.mData, UUID_BYTES);
    md5.finalize();
    md5.raw_digest(result.mData);
    return result;
}

// The streaming form of a generic message: a numeric method and one block of binary data.
#pragma once

#include <cstdint>
#include <vector>

class ZyMessageSystem;

class ZyGenericStreamingMessage
{
public:
    /// The method number a holder sets before unpacking.
    static constexpr std::uint16_t METHOD_UNKNOWN = 0xFFFF;
    /// Data beyond this many bytes is cut.
    static constexpr std::int32_t MAX_DATA_BYTES = 7168;

    /// Fills method and data from the "GenericStreamingMessage" being handled.
    void unpack(ZyMessageSystem* msg);

    std::uint16_t mMethod = METHOD_UNKNOWN;
    std::vector<std::uint8_t> mData;
};

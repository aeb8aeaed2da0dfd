// The 128-bit identifier shared by the client and the grid: 16 bytes with a fixed 36-character
// lower-case text form, byte-wise equality and ordering, and two cheap hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class ZyMutex;

/// A 60-bit timestamp in units of 100 nanoseconds since 1582-10-15 00:00:00 UTC.
struct uuid_time_t
{
    std::uint32_t high;
    std::uint32_t low;
};

class ZyUUID
{
public:
    static constexpr std::size_t UUID_BYTES = 16;
    /// Characters of the text form plus its terminating zero.
    static constexpr std::size_t UUID_STR_LENGTH = 37;
    static constexpr std::size_t UUID_STR_SIZE = 36;

    ZyUUID() = default;
    /// Empty text gives the null UUID; other text is parsed with warnings enabled.
    explicit ZyUUID(const std::string& text);
    explicit ZyUUID(const char* text);

    /// Parses the 36-character form or the 35-character form lacking the last dash. On failure
    /// the UUID becomes null; `emit` lets the failure be logged as a warning.
    [[nodiscard]] bool set(const std::string& text, bool emit = true);
    [[nodiscard]] bool set(const char* text, bool emit = true);
    void setNull();

    void toString(std::string& out) const;
    std::string getString() const;
    std::string asString() const;

    /// Whether the text has the shape of a UUID (length 36 or 35, hex digits where they belong).
    [[nodiscard]] static bool validate(const std::string& text);
    /// Trims blanks around the text and sets `out` when what remains is valid; else leaves it.
    [[nodiscard]] static bool parseUUID(const std::string& text, ZyUUID* out);

    bool operator==(const ZyUUID& rhs) const;
    bool operator!=(const ZyUUID& rhs) const { return !(*this == rhs); }
    /// Lexicographic over the bytes, each compared unsigned.
    bool operator<(const ZyUUID& rhs) const;
    ZyUUID operator^(const ZyUUID& rhs) const;

    bool isNull() const;
    bool notNull() const { return !isNull(); }

    /// Sum of the four little-endian 32-bit words (not a cyclic redundancy check).
    std::uint32_t getCRC32() const;
    /// Exclusive-or of the two little-endian 64-bit halves; the hash of unordered containers.
    std::size_t hash() const;

    /// Makes this a new identifier unique to this machine and moment, hashed so that neither
    /// the hardware address nor the time can be read back.
    void generate();
    /// Makes this the 128-bit XXH3 digest of the text: equal texts give equal identifiers.
    void generate(const std::string& text);
    /// generate(text) for a non-empty text, else generate().
    static ZyUUID generateNewID(std::string text = std::string());

    /// The generator's clock: distinct timestamps even while the microsecond clock stands still.
    static void getCurrentTime(uuid_time_t* timestamp);
    /// Copies the first Ethernet hardware address into `out` (6 bytes): 1 when found, 0 when no
    /// interface qualifies or `out` is null, -1 when the interface list cannot be read or is empty.
    static std::int32_t getNodeID(unsigned char* out);
    /// A seed for the shared random generator from the hardware address, process id and time.
    static std::uint32_t getRandomSeed();

    /// Replaces the wall clock (microseconds since the Unix epoch) that generation reads; null
    /// restores it. For tests that need a clock standing still or going back.
    typedef std::uint64_t (*ClockFunction)();
    static void setClockFunction(ClockFunction clock);

    static const ZyUUID null;
    /// Guards all generation state; made on the first clock read and never freed.
    static ZyMutex* mMutex;

    std::uint8_t mData[UUID_BYTES] = {};
};

std::ostream& operator<<(std::ostream& s, const ZyUUID& uuid);
/// Takes 36 characters by formatted extraction (skipping white space where the stream does).
std::istream& operator>>(std::istream& s, ZyUUID& uuid);

inline std::size_t hash_value(const ZyUUID& uuid)
{
    return uuid.hash();
}

template <> struct std::hash<ZyUUID>
{
    std::size_t operator()(const ZyUUID& uuid) const noexcept { return uuid.hash(); }
};

/// A UUID that names one upload transaction.
class ZyTransactionID : public ZyUUID
{
public:
    ZyTransactionID() = default;
    using ZyUUID::ZyUUID;

    /// The asset id this upload transaction implies with the agent's secure session id: the raw
    /// MD5 of both ids; null for a null transaction id.
    ZyUUID makeAssetID(const ZyUUID& session) const;

    static const ZyTransactionID tnull;
};

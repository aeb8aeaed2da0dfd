// Numbers tagged with a unit (seconds, bytes, percent, ...): a value passed in another unit of
// the same family is converted on the way, so statistics always hold their own unit.
//   ZyUnits::F64Megabytes mb = ZyUnits::F64Kilobytes(2048.0);   // 2 MB
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

namespace ZyUnits
{
// Families; a unit's scale is the size of one unit in its family's base unit.
struct TimeFamily
{
};
struct DataFamily
{
};
struct RatioFamily
{
};
struct TrianglesFamily
{
};
struct LengthFamily
{
};
struct FrequencyFamily
{
};

struct Seconds
{
    typedef TimeFamily family;
    static constexpr double scale = 1.0;
    static constexpr const char* label = "s";
};
struct Milliseconds
{
    typedef TimeFamily family;
    static constexpr double scale = 0.001;
    static constexpr const char* label = "ms";
};
struct Bytes
{
    typedef DataFamily family;
    static constexpr double scale = 1.0;
    static constexpr const char* label = "B";
};
struct Kilobytes
{
    typedef DataFamily family;
    static constexpr double scale = 1024.0;
    static constexpr const char* label = "KB";
};
struct Megabytes
{
    typedef DataFamily family;
    static constexpr double scale = 1048576.0;
    static constexpr const char* label = "MB";
};
struct Ratio
{
    typedef RatioFamily family;
    static constexpr double scale = 1.0;
    static constexpr const char* label = "";
};
struct Percent
{
    typedef RatioFamily family;
    static constexpr double scale = 0.01;
    static constexpr const char* label = "%";
};
struct Kilotriangles
{
    typedef TrianglesFamily family;
    static constexpr double scale = 1000.0;
    static constexpr const char* label = "ktris";
};
struct Meters
{
    typedef LengthFamily family;
    static constexpr double scale = 1.0;
    static constexpr const char* label = "m";
};
struct Megahertz
{
    typedef FrequencyFamily family;
    static constexpr double scale = 1000000.0;
    static constexpr const char* label = "MHz";
};
} // namespace ZyUnits

/// A STORAGE number in UNIT; built explicitly from a plain number.
template <typename STORAGE, typename UNIT> class ZyUnit
{
public:
    typedef STORAGE storage_t;
    typedef UNIT unit_t;

    constexpr ZyUnit() : mValue() {}
    constexpr explicit ZyUnit(STORAGE value) : mValue(value) {}
    /// Converts from another unit of the same family.
    template <typename S2, typename U2>
        requires std::is_same_v<typename U2::family, typename UNIT::family>
    constexpr ZyUnit(const ZyUnit<S2, U2>& other)
        : mValue(STORAGE(double(other.value()) * (U2::scale / UNIT::scale)))
    {
    }

    constexpr STORAGE value() const { return mValue; }
    static constexpr const char* getUnitLabel() { return UNIT::label; }

private:
    STORAGE mValue;
};

/// A ZyUnit that a plain number converts to implicitly.
template <typename STORAGE, typename UNIT> class ZyUnitImplicit : public ZyUnit<STORAGE, UNIT>
{
public:
    using ZyUnit<STORAGE, UNIT>::ZyUnit;
    constexpr ZyUnitImplicit(STORAGE value) : ZyUnit<STORAGE, UNIT>(value) {}
    template <typename S2, typename U2>
        requires std::is_same_v<typename U2::family, typename UNIT::family>
    constexpr ZyUnitImplicit(const ZyUnit<S2, U2>& other) : ZyUnit<STORAGE, UNIT>(other)
    {
    }
};

/// The number followed directly by its unit's label ("2400MHz").
template <typename STORAGE, typename UNIT>
std::ostream& operator<<(std::ostream& out, const ZyUnit<STORAGE, UNIT>& value)
{
    return out << value.value() << UNIT::label;
}

namespace ZyUnits
{
typedef ZyUnit<double, Seconds> F64Seconds;
typedef ZyUnit<double, Milliseconds> F64Milliseconds;
typedef ZyUnit<double, Bytes> F64Bytes;
typedef ZyUnit<double, Kilobytes> F64Kilobytes;
typedef ZyUnit<double, Megabytes> F64Megabytes;
typedef ZyUnit<double, Percent> F64Percent;
typedef ZyUnit<double, Ratio> F64Ratio;
typedef ZyUnit<double, Kilotriangles> F64Kilotriangles;
typedef ZyUnit<double, Meters> F64Meters;
typedef ZyUnit<double, Megahertz> F64Megahertz;
typedef ZyUnit<float, Seconds> F32Seconds;
typedef ZyUnit<float, Milliseconds> F32Milliseconds;
typedef ZyUnit<std::uint64_t, Bytes> U64Bytes;
typedef ZyUnit<std::uint32_t, Kilobytes> U32Kilobytes;
typedef ZyUnit<std::int64_t, Kilobytes> S64Kilobytes;
} // namespace ZyUnits

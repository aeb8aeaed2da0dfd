// Free helpers around ZySD: packed integers and addresses, printing for log lines, shape checks
// against a prototype, deep comparison, path walks, filtered copies and one-call builders.
#pragma once

#include "zysd.h"

#include <cstdint>
#include <string>
#include <utility>

/// 4 bytes, most significant first.
ZySD zy_sd_from_U32(std::uint32_t value);
/// The first 4 bytes of the binary, most significant first; 0 when there are fewer.
std::uint32_t zy_U32_from_sd(const ZySD& sd);
/// 8 bytes, most significant first.
ZySD zy_sd_from_U64(std::uint64_t value);
std::uint64_t zy_U64_from_sd(const ZySD& sd);
/// The 4 bytes of the number in memory order, so an address in network order keeps its order.
ZySD zy_sd_from_ipaddr(std::uint32_t value);
std::uint32_t zy_ipaddr_from_sd(const ZySD& sd);

/// Compact XML text in a shared buffer of 10240 bytes, valid until the next call.
char* zy_print_sd(const ZySD& sd);
/// Indented XML text in a shared buffer of 102400 bytes, valid until the next call.
char* zy_pretty_print_sd(const ZySD& sd);
/// Compact notation, binary values in hexadecimal.
std::string zy_stream_notation_sd(const ZySD& sd);

/// The empty string when `data` has the shape of `prototype`, else a message naming the first
/// difference, led by `pfx` when it is not empty.
std::string zysd_matches(const ZySD& prototype, const ZySD& data, const std::string& pfx = "");

/// Equal types and contents; with `bits` of 0 or more, reals may differ by less than
/// 2^(1 - bits).
bool zysd_equals(const ZySD& lhs, const ZySD& rhs, int bits = -1);

/// A deep copy that keeps only the map members the filter allows (at every depth): a filter
/// that is no map allows everything; else a member passes when the filter's member of its key,
/// or failing that its member "*", is true.
ZySD zysd_clone(ZySD value, ZySD filter = ZySD());
/// A new top-level map or array whose members share those of `value`, filtered as above.
ZySD zysd_shallow(ZySD value, ZySD filter = ZySD());

namespace zysd
{
/// The place that `path` (a key, an index, or an array of them) names inside `blob`, created
/// as needed. A path element of another type is refused with a warning: `blob` is left
/// unchanged and the result is a scratch value that nothing else reads.
ZySD& drill_ref(ZySD& blob, const ZySD& path);
/// A copy of what the path names, or undefined (also for a path element of another type).
ZySD drill(const ZySD& blob, const ZySD& path);

namespace detail
{
inline void mapInto(ZySD&) {}
template <typename K, typename V, typename... Rest> void mapInto(ZySD& out, K&& key, V&& value, Rest&&... rest)
{
    out[key] = ZySD(std::forward<V>(value));
    mapInto(out, std::forward<Rest>(rest)...);
}
} // namespace detail

/// A map of the key, value pairs given; a later pair replaces an earlier one of the same key.
template <typename K, typename V, typename... Rest> ZySD map(K&& key, V&& value, Rest&&... rest)
{
    static_assert(sizeof...(Rest) % 2 == 0, "zysd::map takes key, value pairs");
    ZySD out;
    detail::mapInto(out, std::forward<K>(key), std::forward<V>(value), std::forward<Rest>(rest)...);
    return out;
}

/// An array of the values given, in order.
template <typename... Values> ZySD array(Values&&... values)
{
    static_assert(sizeof...(Values) > 0, "zysd::array takes at least one value");
    ZySD out;
    (out.append(ZySD(std::forward<Values>(values))), ...);
    return out;
}
} // namespace zysd

/// Builds a map one member at a time: ZySDMap("a", 1)("b", 2).
class ZySDMap
{
public:
    template <typename K, typename V> ZySDMap(K&& key, V&& value) : mMap(ZySD::emptyMap())
    {
        (*this)(std::forward<K>(key), std::forward<V>(value));
    }
    template <typename K, typename V> ZySDMap& operator()(K&& key, V&& value)
    {
        mMap[key] = ZySD(std::forward<V>(value));
        return *this;
    }
    operator ZySD() const { return mMap; }
    const ZySD& get() const { return mMap; }

private:
    ZySD mMap;
};

/// Converts a value to the type of a parameter.
class ZySDParamBase
{
public:
    virtual ~ZySDParamBase();
};

template <typename T> class ZySDParam;

template <> class ZySDParam<std::string> : public ZySDParamBase
{
public:
    explicit ZySDParam(const ZySD& value) : mValue(value.asString()) {}
    operator std::string() const { return mValue; }

private:
    std::string mValue;
};

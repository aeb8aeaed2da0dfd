// Free helpers around ZySD: packing, printing, shape checks, comparison, paths and copies.
#include "zysdutil.h"

#include "zyerror.h"
#include "zysdserialize.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// Big-endian byte helpers for the packed numbers.
void putU32BE(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i)
    {
        out[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint32_t getU32BE(const std::uint8_t* in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | in[i];
    return value;
}

/// The names of the type codes, for the messages of the shape check.
class TypeLookup
{
public:
    TypeLookup()
    {
        for (int type = ZySD::TypeUndefined; type <= ZySD::TypeArray; ++type)
            mNames[static_cast<ZySD::Type>(type)] = ZySD::typeString(static_cast<ZySD::Type>(type));
    }
    std::string lookup(ZySD::Type type) const
    {
        auto it = mNames.find(type);
        if (it != mNames.end())
            return it->second;
        return "<unknown ZySD type " + std::to_string(static_cast<int>(type)) + ">";
    }

private:
    std::map<ZySD::Type, std::string> mNames;
};

const TypeLookup sTypes;

// The types a scalar prototype accepts besides its own, in the order messages list them.
const std::vector<ZySD::Type>& acceptedTypes(ZySD::Type prototype)
{
    static const std::vector<ZySD::Type> none;
    static const std::vector<ZySD::Type> forBoolean = {ZySD::TypeInteger, ZySD::TypeReal, ZySD::TypeString};
    static const std::vector<ZySD::Type> forInteger = {ZySD::TypeBoolean, ZySD::TypeReal, ZySD::TypeString};
    static const std::vector<ZySD::Type> forReal = {ZySD::TypeBoolean, ZySD::TypeInteger, ZySD::TypeString};
    static const std::vector<ZySD::Type> forString = {ZySD::TypeBoolean, ZySD::TypeInteger, ZySD::TypeReal,
                                                      ZySD::TypeUUID,    ZySD::TypeDate,    ZySD::TypeURI};
    static const std::vector<ZySD::Type> forText = {ZySD::TypeString};
    switch (prototype)
    {
    case ZySD::TypeBoolean: return forBoolean;
    case ZySD::TypeInteger: return forInteger;
    case ZySD::TypeReal: return forReal;
    case ZySD::TypeString: return forString;
    case ZySD::TypeUUID:
    case ZySD::TypeDate:
    case ZySD::TypeURI: return forText;
    default: return none;
    }
}

std::string leadIn(const std::string& pfx)
{
    return pfx.empty() ? std::string() : pfx + ": ";
}

std::string match_types(ZySD::Type prototype, const std::vector<ZySD::Type>& accepted, ZySD::Type data,
                        const std::string& pfx)
{
    if (prototype == data)
        return "";
    std::ostringstream out;
    out << leadIn(pfx) << sTypes.lookup(prototype);
    if (!accepted.empty())
    {
        out << " (";
        const char* separator = "or ";
        for (ZySD::Type type : accepted)
        {
            if (type == data)
                return "";
            out << separator << sTypes.lookup(type);
            separator = ", ";
        }
        out << ")";
    }
    out << " required instead of " << sTypes.lookup(data);
    return out.str();
}

bool filterAllows(const ZySD& filter, const std::string& key)
{
    if (!filter.isMap())
        return true;
    if (filter.has(key))
        return filter[key].asBoolean();
    if (filter.has("*"))
        return filter["*"].asBoolean();
    return false;
}

ZySD normalisedPath(const ZySD& path)
{
    if (path.isArray())
        return path;
    if (path.isUndefined())
        return ZySD::emptyArray();
    return zysd::array(path);
}

/// The index of the first path element that is neither a key nor an index, or -1. A bad
/// element is reported and nothing is walked.
int badPathElement(const ZySD& blob, const ZySD& path, const ZySD& elements)
{
    for (int i = 0; i < elements.size(); ++i)
    {
        const ZySD::Type type = elements[i].type();
        if (type == ZySD::TypeString || type == ZySD::TypeInteger)
            continue;
        ZY_WARNS("zysdutil") << "drill(" << blob << ", " << path << "): path[" << i << "] bad type "
                             << sTypes.lookup(type) << ZY_ENDL;
        return i;
    }
    return -1;
}

template <std::size_t Size> char* printInto(char (&buffer)[Size], const ZySD& sd, ZySDFormatter::e_formatter_options_type options)
{
    std::ostringstream out;
    out << ZySDOStreamer<ZySDXMLFormatter>(sd, options);
    const std::string text = out.str();
    // The text ends at its first NUL or at the buffer's end.
    const std::size_t length = std::min(std::strlen(text.c_str()), Size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}
} // namespace

ZySDParamBase::~ZySDParamBase() = default;

ZySD zy_sd_from_U32(std::uint32_t value)
{
    ZySD::Binary bytes(4);
    putU32BE(bytes.data(), value);
    return ZySD(std::move(bytes));
}

std::uint32_t zy_U32_from_sd(const ZySD& sd)
{
    const ZySD::Binary& bytes = sd.asBinary();
    if (bytes.size() < 4)
        return 0;
    return getU32BE(bytes.data());
}

ZySD zy_sd_from_U64(std::uint64_t value)
{
    ZySD::Binary bytes(8);
    putU32BE(bytes.data(), static_cast<std::uint32_t>(value >> 32));
    putU32BE(bytes.data() + 4, static_cast<std::uint32_t>(value));
    return ZySD(std::move(bytes));
}

std::uint64_t zy_U64_from_sd(const ZySD& sd)
{
    const ZySD::Binary& bytes = sd.asBinary();
    if (bytes.size() < 8)
        return 0;
    return (static_cast<std::uint64_t>(getU32BE(bytes.data())) << 32) | getU32BE(bytes.data() + 4);
}

ZySD zy_sd_from_ipaddr(std::uint32_t value)
{
    ZySD::Binary bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return ZySD(std::move(bytes));
}

std::uint32_t zy_ipaddr_from_sd(const ZySD& sd)
{
    const ZySD::Binary& bytes = sd.asBinary();
    if (bytes.size() < 4)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

char* zy_print_sd(const ZySD& sd)
{
    static char sBuffer[10240];
    return printInto(sBuffer, sd, ZySDFormatter::FMT_HEX_BINARY);
}

char* zy_pretty_print_sd(const ZySD& sd)
{
    static char sBuffer[102400];
    return printInto(sBuffer, sd, ZySDFormatter::FMT_PRETTY);
}

std::string zy_stream_notation_sd(const ZySD& sd)
{
    std::ostringstream out;
    out << ZySDOStreamer<ZySDNotationFormatter>(sd, ZySDFormatter::FMT_HEX_BINARY);
    return out.str();
}

std::string zysd_matches(const ZySD& prototype, const ZySD& data, const std::string& pfx)
{
    switch (prototype.type())
    {
    case ZySD::TypeUndefined:
        return "";
    case ZySD::TypeArray:
    {
        if (!data.isArray())
            return leadIn(pfx) + sTypes.lookup(ZySD::TypeArray) + " required instead of " +
                   sTypes.lookup(data.type());
        if (data.size() < prototype.size())
            return leadIn(pfx) + "Array size " + std::to_string(prototype.size()) + " required instead of " +
                   "Array size " + std::to_string(data.size());
        for (int i = 0; i < prototype.size(); ++i)
        {
            std::string message = zysd_matches(prototype[i], data[i], "[" + std::to_string(i) + "]");
            if (!message.empty())
                return message;
        }
        return "";
    }
    case ZySD::TypeMap:
    {
        if (!data.isMap())
            return leadIn(pfx) + sTypes.lookup(ZySD::TypeMap) + " required instead of " +
                   sTypes.lookup(data.type());
        std::string missing;
        for (auto it = prototype.beginMap(); it != prototype.endMap(); ++it)
        {
            if (!data.has(it->first))
                missing += (missing.empty() ? "" : ", ") + it->first;
        }
        if (!missing.empty())
            return leadIn(pfx) + "Map missing keys: " + missing;
        for (auto it = prototype.beginMap(); it != prototype.endMap(); ++it)
        {
            std::string message = zysd_matches(it->second, data[it->first], "['" + it->first + "']");
            if (!message.empty())
                return message;
        }
        return "";
    }
    default:
        return match_types(prototype.type(), acceptedTypes(prototype.type()), data.type(), pfx);
    }
}

bool zysd_equals(const ZySD& lhs, const ZySD& rhs, int bits)
{
    if (lhs.type() != rhs.type())
        return false;
    switch (lhs.type())
    {
    case ZySD::TypeUndefined:
        return true;
    case ZySD::TypeBoolean:
        return lhs.asBoolean() == rhs.asBoolean();
    case ZySD::TypeInteger:
        return lhs.asInteger() == rhs.asInteger();
    case ZySD::TypeReal:
    {
        const double left = lhs.asReal();
        const double right = rhs.asReal();
        if (bits < 0)
            return left == right;
        // The difference must be below 1 and its fraction, scaled by 2^bits, truncate to at
        // most 1; compared as doubles so that no huge value meets an integer cast.
        const double difference = std::fabs(left - right);
        if (!(difference < 1.0))
            return false;
        return std::ldexp(difference, bits) < 2.0;
    }
    case ZySD::TypeString:
        return lhs.asStringRef() == rhs.asStringRef();
    case ZySD::TypeUUID:
        return lhs.asUUID() == rhs.asUUID();
    case ZySD::TypeDate:
    {
        const ZyDate left = lhs.asDate();
        const ZyDate right = rhs.asDate();
        return !(left < right) && !(right < left);
    }
    case ZySD::TypeURI:
        return !(lhs.asURI() != rhs.asURI());
    case ZySD::TypeBinary:
        return lhs.asBinary() == rhs.asBinary();
    case ZySD::TypeMap:
    {
        if (lhs.size() != rhs.size())
            return false;
        for (auto left = lhs.beginMap(), right = rhs.beginMap(); left != lhs.endMap(); ++left, ++right)
        {
            if (left->first != right->first || !zysd_equals(left->second, right->second, bits))
                return false;
        }
        return true;
    }
    case ZySD::TypeArray:
    {
        if (lhs.size() != rhs.size())
            return false;
        for (int i = 0; i < lhs.size(); ++i)
        {
            if (!zysd_equals(lhs[i], rhs[i], bits))
                return false;
        }
        return true;
    }
    }
    return false;
}

ZySD zysd_clone(ZySD value, ZySD filter)
{
    switch (value.type())
    {
    case ZySD::TypeBinary:
        return ZySD(ZySD::Binary(value.asBinary()));
    case ZySD::TypeMap:
    {
        ZySD copy = ZySD::emptyMap();
        for (auto it = std::as_const(value).beginMap(); it != std::as_const(value).endMap(); ++it)
        {
            if (filterAllows(filter, it->first))
                copy[it->first] = zysd_clone(it->second, filter);
        }
        return copy;
    }
    case ZySD::TypeArray:
    {
        ZySD copy = ZySD::emptyArray();
        for (auto it = std::as_const(value).beginArray(); it != std::as_const(value).endArray(); ++it)
            copy.append(zysd_clone(*it, filter));
        return copy;
    }
    default:
        return value;
    }
}

ZySD zysd_shallow(ZySD value, ZySD filter)
{
    switch (value.type())
    {
    case ZySD::TypeMap:
    {
        ZySD copy = ZySD::emptyMap();
        for (auto it = std::as_const(value).beginMap(); it != std::as_const(value).endMap(); ++it)
        {
            if (filterAllows(filter, it->first))
                copy[it->first] = it->second;
        }
        return copy;
    }
    case ZySD::TypeArray:
    {
        ZySD copy = ZySD::emptyArray();
        for (auto it = std::as_const(value).beginArray(); it != std::as_const(value).endArray(); ++it)
            copy.append(*it);
        return copy;
    }
    default:
        return value;
    }
}

namespace zysd
{
ZySD& drill_ref(ZySD& blob, const ZySD& path)
{
    const ZySD elements = normalisedPath(path);
    if (badPathElement(blob, path, elements) >= 0)
    {
        // Writes through the result must not reach any real value.
        thread_local ZySD sScratch;
        sScratch.clear();
        return sScratch;
    }
    ZySD* place = &blob;
    for (int i = 0; i < elements.size(); ++i)
    {
        const ZySD& element = elements[i];
        if (element.isString())
            place = &(*place)[element.asStringRef()];
        else
            place = &(*place)[element.asInteger()];
    }
    return *place;
}

ZySD drill(const ZySD& blob, const ZySD& path)
{
    const ZySD elements = normalisedPath(path);
    if (badPathElement(blob, path, elements) >= 0)
        return ZySD();
    const ZySD* place = &blob;
    for (int i = 0; i < elements.size(); ++i)
    {
        const ZySD& element = elements[i];
        if (element.isString())
        {
            if (!place->has(element.asStringRef()))
                return ZySD();
            place = &(*place)[element.asStringRef()];
        }
        else
        {
            const ZySD::Integer index = element.asInteger();
            if (!place->isArray() || index < 0 || index >= place->size())
                return ZySD();
            place = &(*place)[index];
        }
    }
    return *place;
}
} // namespace zysd

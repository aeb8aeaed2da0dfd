// ZySD <-> Boost.JSON conversion by type.
#include "zysdjson.h"

#include "zyerror.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <string_view>
#include <tuple>

namespace
{
// Returns false when a part of the value had no JSON form.
bool toJson(const ZySD& value, boost::json::value& out)
{
    switch (value.type())
    {
    case ZySD::TypeUndefined:
        out.emplace_null();
        return true;
    case ZySD::TypeBoolean:
        out = value.asBoolean();
        return true;
    case ZySD::TypeInteger:
        out = static_cast<std::int64_t>(value.asInteger());
        return true;
    case ZySD::TypeReal:
        out = value.asReal();
        return true;
    case ZySD::TypeString:
        out = value.asStringRef();
        return true;
    case ZySD::TypeUUID:
    case ZySD::TypeDate:
    case ZySD::TypeURI:
        out = value.asString();
        return true;
    case ZySD::TypeMap:
    {
        boost::json::object& object = out.emplace_object();
        object.reserve(static_cast<std::size_t>(value.size()));
        bool ok = true;
        for (auto it = value.beginMap(); it != value.endMap(); ++it)
            ok = toJson(it->second, object[it->first]) && ok;
        return ok;
    }
    case ZySD::TypeArray:
    {
        boost::json::array& array = out.emplace_array();
        array.reserve(static_cast<std::size_t>(value.size()));
        bool ok = true;
        for (auto it = value.beginArray(); it != value.endArray(); ++it)
            ok = toJson(*it, array.emplace_back(nullptr)) && ok;
        return ok;
    }
    default:
        // Binary data has no JSON form; a peer's or a cache's data must not end the program.
        ZY_WARNS("ZysdToJson") << "Unsupported conversion to JSON from ZySD type (" << value.type() << ")."
                               << ZY_ENDL;
        out.emplace_null();
        return false;
    }
}
} // namespace

boost::json::value ZysdToJson(const ZySD& value)
{
    boost::json::value out;
    (void)toJson(value, out);
    return out;
}

bool ZysdToJson(const ZySD& value, boost::json::value& out)
{
    return toJson(value, out);
}

namespace
{
// Fills `value` in place, so that members and elements are built where they stay rather than
// built apart and moved in.
void fromJson(const boost::json::value& json, ZySD& value)
{
    switch (json.kind())
    {
    case boost::json::kind::null:
        value.clear();
        break;
    case boost::json::kind::bool_:
        value = json.get_bool();
        break;
    case boost::json::kind::int64:
        // The low 32 bits, two's complement: 4294967297 becomes 1.
        value = static_cast<ZySD::Integer>(static_cast<std::uint32_t>(json.get_int64()));
        break;
    case boost::json::kind::uint64:
        value = static_cast<ZySD::Integer>(static_cast<std::uint32_t>(json.to_number<std::int64_t>()));
        break;
    case boost::json::kind::double_:
        value = json.get_double();
        break;
    case boost::json::kind::string:
    {
        const boost::json::string& text = json.get_string();
        value = std::string(text.data(), text.size());
        break;
    }
    case boost::json::kind::array:
    {
        // Sized once, then each element filled where it stays.
        const boost::json::array& array = json.get_array();
        value.clear();
        ZySD::array_t& elements = zysd::arrayElements(value);
        elements.resize(array.size());
        auto slot = elements.begin();
        for (const boost::json::value& element : array)
            fromJson(element, *slot++);
        break;
    }
    case boost::json::kind::object:
    {
        // Members in key order (as our own writer gives them) go in after a single compare; a
        // repeated key gives its entry again, and the later value replaces the earlier one.
        value.clear();
        ZySD::map_t& members = zysd::mapMembers(value);
        for (const auto& member : json.get_object())
        {
            auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                           std::forward_as_tuple(std::string_view(member.key())), std::tuple<>());
            fromJson(member.value(), it->second);
        }
        break;
    }
    }
}
} // namespace

ZySD ZysdFromJson(const boost::json::value& json)
{
    ZySD value;
    fromJson(json, value);
    return value;
}

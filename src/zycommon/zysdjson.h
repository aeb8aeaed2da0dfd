// Conversion between ZySD values and Boost.JSON values, both ways. UUIDs, dates and URIs become
// JSON strings; binary data has no JSON form.
#pragma once

#include "zysd.h"

#include <boost/json/fwd.hpp>

/// The JSON form of a value. Binary data cannot be converted: it is logged and becomes null.
boost::json::value ZysdToJson(const ZySD& value);
/// As above; false when some part (binary data) could not be converted and became null.
[[nodiscard]] bool ZysdToJson(const ZySD& value, boost::json::value& out);
/// The ZySD form of a JSON value. Integers keep their low 32 bits; an unsigned number beyond the
/// signed 64-bit range throws the JSON library's conversion error.
ZySD ZysdFromJson(const boost::json::value& json);

// Helpers shared by the tests of the serial forms: deep equality of values and a readable dump.
#pragma once

#include "zysd.h"

#include <sstream>
#include <string>

namespace zysd_forms_test
{
inline bool same(const ZySD& a, const ZySD& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type())
    {
    case ZySD::TypeUndefined:
        return true;
    case ZySD::TypeBoolean:
        return a.asBoolean() == b.asBoolean();
    case ZySD::TypeInteger:
        return a.asInteger() == b.asInteger();
    case ZySD::TypeReal:
        return a.asReal() == b.asReal();
    case ZySD::TypeDate:
        return a.asDate().secondsSinceEpoch() == b.asDate().secondsSinceEpoch();
    case ZySD::TypeBinary:
        return a.asBinary() == b.asBinary();
    case ZySD::TypeMap:
    {
        if (a.size() != b.size())
            return false;
        for (auto ia = a.beginMap(), ib = b.beginMap(); ia != a.endMap(); ++ia, ++ib)
            if (ia->first != ib->first || !same(ia->second, ib->second))
                return false;
        return true;
    }
    case ZySD::TypeArray:
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    default:
        return a.asString() == b.asString();
    }
}

/// A compact description for failure messages: type numbers and text forms.
inline std::string describe(const ZySD& value)
{
    std::ostringstream out;
    switch (value.type())
    {
    case ZySD::TypeMap:
        out << "{";
        for (auto it = value.beginMap(); it != value.endMap(); ++it)
            out << "'" << it->first << "':" << describe(it->second) << ",";
        out << "}";
        break;
    case ZySD::TypeArray:
        out << "[";
        for (int i = 0; i < value.size(); ++i)
            out << describe(value[i]) << ",";
        out << "]";
        break;
    case ZySD::TypeBinary:
        out << "b(" << value.asBinary().size() << ")";
        break;
    default:
        out << value.type() << ":" << value.asString();
    }
    return out.str();
}
} // namespace zysd_forms_test

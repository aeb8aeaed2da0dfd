// Typed values of XML nodes: arrays of booleans, integers, reals and strings read from and
// written to a node's text, in decimal or fixed-width hexadecimal.
#include "zyxmlnode.h"

#include "zyerror.h"
#include "zyformat.h"

#include <cmath>
#include <limits>
#include <cstring>

namespace {

// 5^1 ... 5^25, and 5^25 halved j times for j = 1 ... 36: a decimal fraction of up to 25 digits
// becomes an exact 61-bit binary fraction by long division with these.
const std::uint64_t float_coeff_table[] = {
    5ULL,
    25ULL,
    125ULL,
    625ULL,
    3125ULL,
    15625ULL,
    78125ULL,
    390625ULL,
    1953125ULL,
    9765625ULL,
    48828125ULL,
    244140625ULL,
    1220703125ULL,
    6103515625ULL,
    30517578125ULL,
    152587890625ULL,
    762939453125ULL,
    3814697265625ULL,
    19073486328125ULL,
    95367431640625ULL,
    476837158203125ULL,
    2384185791015625ULL,
    11920928955078125ULL,
    59604644775390625ULL,
    298023223876953125ULL,
};

struct HalvedTable
{
    std::uint64_t values[36];
    constexpr HalvedTable() : values()
    {
        for (int j = 0; j < 36; ++j)
            values[j] = 298023223876953125ULL >> (j + 1);
    }
};
constexpr HalvedTable float_coeff_table_2;

bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

const char* skipWhitespace(const char* s)
{
    while (*s && isWhitespace(*s))
        ++s;
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The hexadecimal writing shared by the integer and real writers: 8 digits per 32-bit value,
/// a blank before every 16th; 16 digits per 64-bit value, a blank before every 8th.
std::string hex32(std::uint32_t n, const std::uint32_t* values)
{
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (i > 0 && i % 16 == 0)
            text += ' ';
        text += zyformat("%08X", values[i]);
    }
    return text;
}

std::string hex64(std::uint32_t n, const std::uint64_t* values)
{
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (i > 0 && i % 8 == 0)
            text += ' ';
        text += zyformat("%08X%08X", static_cast<std::uint32_t>(values[i] >> 32),
                         static_cast<std::uint32_t>(values[i] & 0xFFFFFFFFu));
    }
    return text;
}

std::string realFormat(std::uint32_t precision)
{
    if (precision == 0)
        return "%g";
    return zyformat("%%.%dg", static_cast<int>(precision > 25 ? 25 : precision));
}

} // namespace

std::uint32_t ZyXMLNode::checkLength(std::uint32_t n, const char* reader) const
{
    if (mLength > 0 && mLength != n)
    {
        ZY_WARNS() << "XMLNode::" << reader << " asked for " << n << " elements, while node has " << mLength
                   << ZY_ENDL;
        return 0;
    }
    return 1;
}

const char* ZyXMLNode::parseInteger(const char* str, std::uint64_t* dest, bool* is_negative,
                                    std::uint32_t precision, Encoding encoding)
{
    *dest = 0;
    *is_negative = false;
    const char* s = skipWhitespace(str);
    if (!*s)
        return nullptr;

    if (encoding == ENCODING_DEFAULT || encoding == ENCODING_DECIMAL)
    {
        if (*s == '+')
            ++s;
        if (*s == '-')
        {
            *is_negative = true;
            ++s;
        }
        s = skipWhitespace(s);
        std::uint64_t value = 0;
        while (*s >= '0' && *s <= '9')
        {
            // A number beyond 64 bits is refused rather than wrapped into a small one.
            const std::uint64_t digit = static_cast<std::uint64_t>(*s - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            {
                ZY_WARNS() << "parseInteger: number beyond 64 bits refused" << ZY_ENDL;
                return nullptr;
            }
            value = value * 10 + digit;
            ++s;
        }
        if (*s == '.')
        {
            ++s;
            while (*s && !isWhitespace(*s))
                ++s;
        }
        *dest = value;
        return s;
    }
    if (encoding == ENCODING_HEX)
    {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < precision / 4; ++i)
        {
            s = skipWhitespace(s);
            const int digit = hexDigit(*s);
            if (digit < 0)
                return nullptr;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            ++s;
        }
        *dest = value;
        return s;
    }
    return nullptr;
}

const char* ZyXMLNode::parseFloat(const char* str, double* dest, std::uint32_t precision, Encoding encoding)
{
    const char* s = skipWhitespace(str);
    if (!*s)
        return nullptr;

    if (encoding == ENCODING_HEX)
    {
        std::uint64_t bits = 0;
        bool negative = false;
        const char* end = parseInteger(s, &bits, &negative, precision, ENCODING_HEX);
        if (!end)
            return nullptr;
        if (precision == 64)
        {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            *dest = value;
        }
        else if (precision == 32)
        {
            const std::uint32_t low = static_cast<std::uint32_t>(bits);
            float value;
            std::memcpy(&value, &low, sizeof value);
            *dest = value;
        }
        else
        {
            return nullptr;
        }
        return end;
    }
    if (encoding > ENCODING_HEX)
        return nullptr;

    static const struct
    {
        const char* text;
        double value;
    } infinities[] = {{"inf", INFINITY}, {"-inf", -INFINITY}, {"1.#INF", INFINITY}, {"-1.#INF", -INFINITY}};
    for (const auto& inf : infinities)
    {
        const std::size_t len = std::strlen(inf.text);
        if (std::strncmp(s, inf.text, len) == 0)
        {
            *dest = inf.value;
            return s + len;
        }
    }

    if (*s == '+')
        ++s;
    bool negative = false;
    if (*s == '-')
    {
        negative = true;
        ++s;
    }
    const char* base = s;
    s = skipWhitespace(s);

    std::uint64_t integer = 0;
    while (*s >= '0' && *s <= '9')
    {
        integer = integer * 10 + static_cast<std::uint64_t>(*s - '0');
        ++s;
    }

    double fraction = 0.0;
    if (*s == '.')
    {
        ++s;
        std::uint64_t remainder = 0;
        std::uint64_t bits = 0;
        for (int k = 0; k < 25; ++k)
        {
            int digit = 0;
            if (*s >= '0' && *s <= '9')
                digit = *s++ - '0';
            remainder = remainder * 10 + static_cast<std::uint64_t>(digit);
            std::uint64_t bit = 0;
            if (remainder >= float_coeff_table[k])
            {
                remainder -= float_coeff_table[k];
                bit = 1;
            }
            bits = bits * 2 + bit;
        }
        while (*s >= '0' && *s <= '9')
            ++s;
        for (int j = 0; j < 36; ++j)
        {
            std::uint64_t bit = 0;
            if (remainder >= float_coeff_table_2.values[j])
            {
                remainder -= float_coeff_table_2.values[j];
                bit = 1;
            }
            bits = bits * 2 + bit;
        }
        fraction = std::ldexp(static_cast<double>(bits), -61);
    }

    double scale = 1.0;
    if (*s == 'e')
    {
        std::uint64_t exponent = 0;
        bool exponent_negative = false;
        s = parseInteger(s + 1, &exponent, &exponent_negative, 64, ENCODING_DEFAULT);
        if (!s)
            return nullptr;
        const double power = static_cast<double>(exponent);
        scale = std::pow(10.0, exponent_negative ? -power : power);
    }

    if (s == base)
        return nullptr;
    const double value = (static_cast<double>(integer) + fraction) * scale;
    *dest = negative ? -value : value;
    return s;
}

namespace {

/// The integer readers differ in width and range only.
template <typename T>
std::uint32_t readIntegers(ZyXMLNode& node, std::uint32_t n, T* array, ZyXMLNode::Encoding encoding,
                           std::uint32_t width, std::uint64_t max_magnitude, bool allow_negative, const char* name)
{
    if (encoding == ZyXMLNode::ENCODING_DEFAULT)
        encoding = node.mEncoding;
    const char* s = node.mValue.c_str();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        s = skipWhitespace(s);
        if (!*s)
            return i;
        std::uint64_t value = 0;
        bool negative = false;
        s = ZyXMLNode::parseInteger(s, &value, &negative, width, encoding);
        if (!s)
            return i;
        if (value > max_magnitude || (negative && !allow_negative))
        {
            ZY_WARNS() << name << ": Value outside of valid range." << ZY_ENDL;
            return i;
        }
        array[i] = negative ? static_cast<T>(-static_cast<std::int64_t>(value)) : static_cast<T>(value);
    }
    return n;
}

/// The real readers differ in width only.
template <typename T>
std::uint32_t readReals(ZyXMLNode& node, std::uint32_t n, T* array, ZyXMLNode::Encoding encoding, std::uint32_t width)
{
    if (encoding == ZyXMLNode::ENCODING_DEFAULT)
        encoding = node.mEncoding;
    const char* s = node.mValue.c_str();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        double value = 0.0;
        s = ZyXMLNode::parseFloat(s, &value, width, encoding);
        if (!s)
            return i;
        array[i] = static_cast<T>(value);
    }
    return n;
}

/// The numeric writers' decimal text: each value through format, blank-separated.
template <typename T, typename FORMAT>
std::string decimalText(std::uint32_t n, const T* array, FORMAT format)
{
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
        text += (i ? " " : "") + format(array[i]);
    return text;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
std::string realText(std::uint32_t n, const T* array, std::uint32_t precision)
{
    const std::string format = realFormat(precision);
    return decimalText(n, array, [&format](T value) { return zyformat(format.c_str(), static_cast<double>(value)); });
}
#pragma GCC diagnostic pop

/// A real array's hexadecimal text: the bits of each value, 32 or 64 at a time.
template <typename BITS, typename T>
std::string realHexText(std::uint32_t n, const T* array)
{
    static_assert(sizeof(BITS) == sizeof(T));
    std::vector<BITS> bits(n);
    std::memcpy(bits.data(), array, n * sizeof(T));
    if constexpr (sizeof(BITS) == 4)
        return hex32(n, bits.data());
    else
        return hex64(n, bits.data());
}

/// What every numeric writer leaves on the node.
void storeNumbers(ZyXMLNode& node, std::string text, ZyXMLNode::ValueType type, std::uint32_t precision,
                  ZyXMLNode::Encoding encoding, std::uint32_t n)
{
    node.mValue = std::move(text);
    node.mType = type;
    node.mPrecision = precision;
    node.mEncoding = encoding;
    node.mLength = n;
}

bool isDecimal(ZyXMLNode::Encoding encoding)
{
    return encoding == ZyXMLNode::ENCODING_DEFAULT || encoding == ZyXMLNode::ENCODING_DECIMAL;
}

} // namespace

std::uint32_t ZyXMLNode::getByteValue(std::uint32_t n, std::uint8_t* array, Encoding encoding)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_INTEGER)
        return 0;
    if (!checkLength(n, "getByteValue"))
        return 0;
    return readIntegers(*this, n, array, encoding, 8, 255, false, "getByteValue");
}

std::uint32_t ZyXMLNode::getIntValue(std::uint32_t n, std::int32_t* array, Encoding encoding)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_INTEGER)
        return 0;
    if (!checkLength(n, "getIntValue"))
        return 0;
    return readIntegers(*this, n, array, encoding, 32, 2147483647ULL, true, "getIntValue");
}

std::uint32_t ZyXMLNode::getUnsignedValue(std::uint32_t n, std::uint32_t* array, Encoding encoding)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_INTEGER)
        return 0;
    if (!checkLength(n, "getUnsignedValue"))
        return 0;
    return readIntegers(*this, n, array, encoding, 32, 4294967295ULL, false, "getUnsignedValue");
}

std::uint32_t ZyXMLNode::getFloatValue(std::uint32_t n, float* array, Encoding encoding)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_FLOAT)
        return 0;
    if (!checkLength(n, "getFloatValue"))
        return 0;
    return readReals(*this, n, array, encoding, 32);
}

std::uint32_t ZyXMLNode::getDoubleValue(std::uint32_t n, double* array, Encoding encoding)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_FLOAT)
        return 0;
    if (!checkLength(n, "getDoubleValue"))
        return 0;
    return readReals(*this, n, array, encoding, 64);
}

std::uint32_t ZyXMLNode::getStringValue(std::uint32_t n, std::string* array)
{
    if (!checkLength(n, "getStringValue"))
        return 0;
    std::uint32_t count = 0;
    std::size_t pos = mValue.find_first_not_of(" \n\t");
    while (count < n && pos != std::string::npos)
    {
        if (count == n - 1)
        {
            array[count++] = mValue.substr(pos);
            break;
        }
        const std::size_t end = mValue.find_first_of(" \n\t", pos);
        array[count++] = mValue.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? end : mValue.find_first_not_of(" \n\t", end);
    }
    return count;
}

std::uint32_t ZyXMLNode::getBoolValue(std::uint32_t n, bool* array)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_BOOLEAN && mType != TYPE_STRING)
        return 0;
    std::vector<std::string> tokens(n);
    const std::uint32_t read = getStringValue(n, tokens.data());
    std::uint32_t stored = 0;
    for (std::uint32_t i = 0; i < read; ++i)
    {
        std::string token = tokens[i];
        for (char& c : token)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (token == "true")
            array[stored++] = true;
        else if (token == "false")
            array[stored++] = false;
    }
    return stored;
}

void ZyXMLNode::setBoolValue(std::uint32_t n, const bool* array)
{
    if (n == 0)
        return;
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
        text += std::string(i ? " " : "") + (array[i] ? "true" : "false");
    mValue = text;
    mType = TYPE_BOOLEAN;
    mEncoding = ENCODING_DEFAULT;
    mLength = n;
}

void ZyXMLNode::setIntValue(std::uint32_t n, const std::int32_t* array, Encoding encoding)
{
    if (n == 0)
        return;
    std::string text;
    if (isDecimal(encoding))
    {
        text = decimalText(n, array, [](auto v) { return zyformat("%d", v); });
    }
    else if (encoding == ENCODING_HEX)
    {
        std::vector<std::uint32_t> bits(array, array + n);
        text = hex32(n, bits.data());
    }
    storeNumbers(*this, std::move(text), TYPE_INTEGER, 32, encoding, n);
}

void ZyXMLNode::setUnsignedValue(std::uint32_t n, const std::uint32_t* array, Encoding encoding)
{
    if (n == 0)
        return;
    std::string text;
    if (isDecimal(encoding))
    {
        text = decimalText(n, array, [](auto v) { return zyformat("%u", v); });
    }
    else if (encoding == ENCODING_HEX)
    {
        text = hex32(n, array);
    }
    storeNumbers(*this, std::move(text), TYPE_INTEGER, 32, encoding, n);
}

void ZyXMLNode::setLongValue(std::uint32_t n, const std::uint64_t* array, Encoding encoding)
{
    if (n == 0)
        return;
    std::string text;
    if (isDecimal(encoding))
    {
        text = decimalText(n, array, [](auto v) { return zyformat("%llu", static_cast<unsigned long long>(v)); });
    }
    else if (encoding == ENCODING_HEX)
    {
        text = hex64(n, array);
    }
    storeNumbers(*this, std::move(text), TYPE_INTEGER, 64, encoding, n);
}

namespace
{
/// The real writers differ in width only; `Bits` is the unsigned type of the real's bit pattern.
template <typename Bits, typename T>
void setReals(ZyXMLNode& node, std::uint32_t n, const T* array, ZyXMLNode::Encoding encoding,
              std::uint32_t precision)
{
    if (n == 0)
        return;
    std::string text;
    if (isDecimal(encoding))
        text = realText(n, array, precision);
    else if (encoding == ZyXMLNode::ENCODING_HEX)
        text = realHexText<Bits>(n, array);
    storeNumbers(node, std::move(text), ZyXMLNode::TYPE_FLOAT, static_cast<std::uint32_t>(sizeof(T) * 8), encoding, n);
}
} // namespace

void ZyXMLNode::setFloatValue(std::uint32_t n, const float* array, Encoding encoding, std::uint32_t precision)
{
    setReals<std::uint32_t>(*this, n, array, encoding, precision);
}

void ZyXMLNode::setDoubleValue(std::uint32_t n, const double* array, Encoding encoding, std::uint32_t precision)
{
    setReals<std::uint64_t>(*this, n, array, encoding, precision);
}

void ZyXMLNode::setStringValue(std::uint32_t n, const std::string* strings)
{
    if (n == 0)
        return;
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
        text += (i ? " " : "") + strings[i];
    mValue = text;
    mType = TYPE_STRING;
    mEncoding = ENCODING_DEFAULT;
    mLength = n;
}

bool ZyXMLNode::getAttributeBOOL(const char* name, bool& value)
{
    ZyXMLNodePtr node;
    return getAttribute(name, node, true) && node->getBoolValue(1, &value) == 1;
}

bool ZyXMLNode::getAttributeS32(const char* name, std::int32_t& value)
{
    ZyXMLNodePtr node;
    return getAttribute(name, node, true) && node->getIntValue(1, &value) == 1;
}

bool ZyXMLNode::getAttributeF32(const char* name, float& value)
{
    ZyXMLNodePtr node;
    return getAttribute(name, node, true) && node->getFloatValue(1, &value) == 1;
}

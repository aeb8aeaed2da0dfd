// printf-style formatting into a string, and the text forms of unsigned 64-bit numbers.
#include "zyformat.h"

#include "zyerror.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::string formatList(const char* format, va_list args)
{
    char buffer[1024];
    buffer[0] = '\0';
    if (std::vsnprintf(buffer, sizeof(buffer), format, args) < 0)
        buffer[0] = '\0'; // an encoding error leaves the buffer undefined
    return std::string(buffer);
}
} // namespace

std::string zyformat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = formatList(format, args);
    va_end(args);
    return out;
}

std::string zyformat_to_utf8(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = formatList(format, args);
    va_end(args);
    return out;
}

std::uint64_t str_to_U64(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size())
    {
        ZY_WARNS() << "str_to_U64: Bad string to U64 conversion attempt: format\n" << ZY_ENDL;
        return 0;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return value;
}

std::string U64_to_str(std::uint64_t value)
{
    const std::uint64_t high = value / 100000000000000ULL;
    const std::uint64_t middle = (value / 10000000ULL) % 10000000ULL;
    const std::uint64_t low = value % 10000000ULL;
    char buffer[32];
    if (high != 0)
        std::snprintf(buffer, sizeof(buffer), "%u%07u%07u", static_cast<unsigned>(high),
                      static_cast<unsigned>(middle), static_cast<unsigned>(low));
    else if (middle != 0)
        std::snprintf(buffer, sizeof(buffer), "%u%07u", static_cast<unsigned>(middle), static_cast<unsigned>(low));
    else
        std::snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned>(low));
    return buffer;
}

char* U64_to_str(std::uint64_t value, char* buffer, std::size_t size)
{
    if (size == 0)
        return buffer;
    const std::string text = U64_to_str(value);
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

double U64_to_F64(std::uint64_t value)
{
    return 2.0 * static_cast<double>(value >> 1) + static_cast<double>(value & 1);
}

std::uint64_t zystrtou64(const char* text, char** end, int base)
{
    return std::strtoull(text, end, base);
}

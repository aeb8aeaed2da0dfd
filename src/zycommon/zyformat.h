// printf-style formatting into a string, and the text forms of unsigned 64-bit numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Formats with vsnprintf into 1024 bytes: at most 1023 bytes, cut silently, ending at the
/// first NUL of the formatted text.
std::string zyformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The same; text is UTF-8 throughout on this platform.
std::string zyformat_to_utf8(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The first run of decimal digits anywhere in the text (wrapping modulo 2^64); 0 and a
/// warning when there is none.
std::uint64_t str_to_U64(const std::string& text);
std::string U64_to_str(std::uint64_t value);
/// Writes the decimal text cut to size - 1 bytes and terminated (nothing when size is 0).
char* U64_to_str(std::uint64_t value, char* buffer, std::size_t size);
/// The value as a double; values of 2^63 and above stay positive.
double U64_to_F64(std::uint64_t value);
std::uint64_t zystrtou64(const char* text, char** end, int base);

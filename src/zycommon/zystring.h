// The string toolbox: trimming, case, dictionary order, number and boolean conversion,
// replacement, tokenizing, quoting, XML entities, environment lookups and [NAME] substitution.
// Narrow strings are UTF-8 handled byte by byte; wide strings hold one code point per wchar_t.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ZySD;

/// A string made only on purpose, from a C string (copied; null gives empty) or a string.
class ZyStringExplicit : public std::string
{
public:
    explicit ZyStringExplicit(const char* text) : std::string(text ? text : "") {}
    explicit ZyStringExplicit(const std::string& text) : std::string(text) {}
};

/// Key and value of a format map: a thin string wrapper ordered byte by byte.
class ZyFormatMapString
{
public:
    ZyFormatMapString() = default;
    ZyFormatMapString(const char* text) : mString(text ? text : "") {}
    ZyFormatMapString(const std::string& text) : mString(text) {}

    operator std::string() const { return mString; }
    const std::string& getString() const { return mString; }
    std::size_t length() const { return mString.length(); }
    bool operator<(const ZyFormatMapString& other) const { return mString < other.mString; }
    bool operator==(const ZyFormatMapString& other) const { return mString == other.mString; }

private:
    std::string mString;
};

template <class T> class ZyStringUtilBase
{
public:
    typedef std::basic_string<T> string_type;
    typedef typename string_type::size_type size_type;
    typedef std::map<ZyFormatMapString, ZyFormatMapString> format_map_t;

    static inline const string_type null{};

    // ---- Both instances ----

    /// Narrow: the C library's space class of the byte. Wide: the C locale's class for ASCII,
    /// and beyond it a fixed set of Unicode spaces (the no-break spaces excluded), so trimming
    /// does not depend on which locale the process runs in.
    static bool isSpace(T c)
    {
        if constexpr (sizeof(T) == 1)
        {
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        }
        else
        {
            const auto u = static_cast<std::uint32_t>(c);
            if (u < 128)
                return std::isspace(static_cast<int>(u)) != 0;
            return u == 0x1680 || (u >= 0x2000 && u <= 0x2006) || (u >= 0x2008 && u <= 0x200A) ||
                   u == 0x2028 || u == 0x2029 || u == 0x205F || u == 0x3000;
        }
    }

    static void trimHead(string_type& text)
    {
        size_type i = 0;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        text.erase(0, i);
    }

    static void trimTail(string_type& text)
    {
        size_type n = text.size();
        while (n > 0 && isSpace(text[n - 1]))
            --n;
        text.erase(n);
    }

    /// Every tab becomes exactly `spaces` blanks, whatever the column.
    static void replaceTabsWithSpaces(string_type& text, size_type spaces)
    {
        string_type out;
        out.reserve(text.size());
        for (T c : text)
        {
            if (c == T('\t'))
                out.append(spaces, T(' '));
            else
                out.push_back(c);
        }
        text.swap(out);
    }

    // ---- Narrow instance (defined for char only) ----

    /// True when both are non-empty and text ends with suffix.
    static bool endsWith(const string_type& text, const string_type& suffix);
    static void toLower(string_type& text);
    /// Upper-cases the first byte and every byte after a space, '-' or '_'.
    static void capitalize(string_type& text);

    /// Dictionary order: case-blind letters, digit runs compared as numbers, upper case first
    /// among otherwise equal strings. Negative, 0 or positive.
    static int compareDict(const string_type& a, const string_type& b);
    static bool precedesDict(const string_type& a, const string_type& b);
    static int compareInsensitive(const string_type& a, const string_type& b);
    /// Null or empty strings sort after non-empty ones.
    static int compareInsensitive(const T* a, const T* b);

    /// True if any byte, taken as signed, is below 32 (controls and every non-ASCII byte).
    static bool containsNonprintable(const string_type& text);
    static void stripNonprintable(string_type& text);
    static void replaceNonstandardASCII(string_type& text, T replacement);
    static void replaceChar(string_type& text, T from, T to);
    /// Replaces every occurrence left to right; inserted text is never re-examined.
    static void replaceString(string_type& text, const string_type& target,
                              const string_type& replacement);
    static void removeCRLF(string_type& text);

    /// Wraps text in double quotes, escaping inner quotes, unless it is already quoted or holds
    /// none of the trigger characters (an empty trigger set always quotes).
    static string_type quote(const string_type& text, const string_type& triggers,
                             const string_type& escape);

    /// Conversions trim a copy first; on failure they return false and leave `out` unchanged.
    [[nodiscard]] static bool convertToBOOL(const string_type& text, bool& out);
    [[nodiscard]] static bool convertToS32(const string_type& text, std::int32_t& out);
    [[nodiscard]] static bool convertToU32(const string_type& text, std::uint32_t& out);
    [[nodiscard]] static bool convertToF64(const string_type& text, double& out);

    /// Splits at any delimiter, skipping runs of them; each token is trimmed. Appends.
    static void getTokens(const string_type& text, std::vector<string_type>& tokens,
                          const string_type& delimiters);
    /// Splits with dropped and kept delimiters, quoted stretches and escapes. Clears tokens.
    static void getTokens(const string_type& text, std::vector<string_type>& tokens,
                          const string_type& dropDelimiters, const string_type& keepDelimiters,
                          const string_type& quotes, const string_type& escapes);

    /// The formatting locale's name; names starting with "MissingString" are refused.
    static void setLocale(const std::string& name);
    static std::string getLocale();

    /// The variable's value, or nothing when it is not set (an empty value counts as set).
    static std::optional<string_type> getoptenv(const string_type& name);
    static string_type getenv(const string_type& name, const string_type& defaultValue);

    // ---- [NAME] substitution (narrow instance) ----

    /// Finds the next [..] token at or after `start` (the innermost pair); appends its
    /// comma-separated, trimmed pieces to tokens, moves start past ']' and returns the position
    /// of '['. npos, with start unchanged, when there is none.
    static size_type getSubstitution(const string_type& text, size_type& start,
                                     std::vector<string_type>& tokens);
    /// Looks the token up bare, then wrapped in brackets; false leaves replacement unchanged.
    static bool simpleReplacement(string_type& replacement, const string_type& token,
                                  const format_map_t& substitutions);
    static bool simpleReplacement(string_type& replacement, const string_type& token,
                                  const ZySD& substitutions);
    /// Replaces [NAME], [NAME,number,D] and [FIELD,datetime,ZONE] tokens in place and returns
    /// how many were replaced; tokens that cannot be resolved stay as written. A ZySD that is
    /// not a map changes nothing.
    static std::int32_t format(string_type& text, const format_map_t& substitutions);
    static std::int32_t format(string_type& text, const ZySD& substitutions);
    /// Writes the number with `decimals` digits after the point (an integer for 0) under the
    /// formatting locale, in place; text that does not parse stays as it is.
    static void formatNumber(string_type& numberText, const string_type& decimals);
    /// Formats the date/time field `token` of `seconds` (since the epoch) in UTC ("utc"), local
    /// time ("local") or the service's time (anything else). False for a token naming no field.
    static bool formatDatetime(string_type& replacement, const string_type& token,
                               const string_type& parameter, std::int32_t seconds);

private:
    static inline std::string sLocale;
};

typedef ZyStringUtilBase<char> ZyStringUtil;
typedef ZyStringUtilBase<wchar_t> ZyWStringUtil;

/// XML entity encoding and control-character replacement.
namespace ZyStringFn
{
/// Element characters (& < >) and attribute characters (" ') with their entities.
extern const std::map<char, std::string> xml_elem_literals;
extern const std::map<char, std::string> xml_attr_literals;

std::string xml_encode(const std::string& text, bool forAttribute = false);
std::string xml_decode(const std::string& text, bool forAttribute = false);
/// Replaces every byte that is signed-below 32 (0x00-0x1F and 0x80-0xFF).
void replace_nonprintable_in_ascii(std::string& text, char replacement);
/// Replaces every byte 0x00-0x1F; bytes of 0x80 and above stay.
void replace_ascii_controlchars(std::string& text, char replacement);
} // namespace ZyStringFn

/// Splits at every ':' keeping empty pieces; an empty text gives one empty item.
void tokenizeStringToArray(const std::string& text, std::vector<std::string>& list);

std::optional<std::string> zystring_getoptenv(const std::string& name);

/// Reads a whole file in binary mode; false (and `out` unchanged) when it cannot be read.
[[nodiscard]] bool _read_file_into_string(std::string& out, const std::string& fileName);

/// A string copy of a C string, empty for null.
std::string zy_safe_string(const char* text);
/// The first `length` bytes (NULs included), empty for null or a length of 0 or less.
std::string zy_safe_string(const char* text, std::int32_t length);

bool is_char_hex(char c);
/// The value 0-15 of a hexadecimal digit of either case; 0 for any other byte.
std::uint8_t hex_as_nybble(char c);

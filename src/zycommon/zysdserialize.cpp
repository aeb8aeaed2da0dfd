// The parser and formatter bases, the notation reader and writer, and the notation entry
// points of ZySDSerialize.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zyformat.h"
#include "zymemorystream.h"
#include "zystreamtools.h"
#include "zystreambufaccess.h"
#include "zystring.h"

#include <apr_base64.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <locale>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <istream>
#include <ostream>
#include <strings.h>

namespace
{
constexpr std::streamsize STREAM_GET_COUNT = 255;
constexpr std::streamsize SIZED_GET_COUNT = 19;
// Sized reads grow their buffer by this much at a time, so a declared length costs memory
// only as the bytes actually arrive.
constexpr std::int64_t SIZED_READ_CHUNK = 64 * 1024;

// Character access straight on the stream buffer: the sentry that istream::get, peek and
// putback build for every call costs more than the read itself. The stream state is set as
// those calls would set it.
constexpr int END = std::char_traits<char>::eof();

inline int peekChar(std::istream& istr)
{
    if (!istr.good())
    {
        istr.setstate(std::ios::failbit);
        return END;
    }
    const int c = istr.rdbuf()->sgetc();
    if (c == END)
        istr.setstate(std::ios::eofbit);
    return c;
}

inline int getChar(std::istream& istr)
{
    if (!istr.good())
    {
        istr.setstate(std::ios::failbit);
        return END;
    }
    const int c = istr.rdbuf()->sbumpc();
    if (c == END)
        istr.setstate(std::ios::eofbit | std::ios::failbit);
    return c;
}

inline void putbackChar(std::istream& istr, char c)
{
    istr.clear(istr.rdstate() & ~std::ios::eofbit);
    if (!istr.good())
        istr.setstate(std::ios::failbit);
    else if (istr.rdbuf()->sputbackc(c) == END)
        istr.setstate(std::ios::badbit);
}

bool isSpace(int c)
{
    return c != std::char_traits<char>::eof() && std::isspace(static_cast<unsigned char>(c));
}

bool isQuote(int c)
{
    return c == '\'' || c == '"';
}

/// Appends exactly `length` bytes from the stream to `out`; false when the input ends first.
bool readExactly(std::istream& istr, std::int64_t length, std::string& out)
{
    while (length > 0)
    {
        const std::int64_t chunk = std::min(length, SIZED_READ_CHUNK);
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(chunk));
        istr.read(out.data() + start, static_cast<std::streamsize>(chunk));
        if (istr.gcount() != chunk)
        {
            out.resize(start + static_cast<std::size_t>(istr.gcount()));
            return false;
        }
        length -= chunk;
    }
    return true;
}

/// A C integer with automatic base (decimal, 0x hexadecimal, leading-0 octal).
std::int64_t readCInteger(const char* text)
{
    return std::strtoll(text, nullptr, 0);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ZySDParser

ZySDParser::ZySDParser() = default;
ZySDParser::~ZySDParser() = default;

int ZySDParser::parse(std::istream& istr, ZySD& data, std::int64_t max_bytes, int max_depth)
{
    mBudgetOn = max_bytes != ZySDSerialize::NO_BYTE_LIMIT;
    mBytesLeft = max_bytes;
    return doParse(istr, data, depthLimit(max_depth));
}

int ZySDParser::parseLines(std::istream& istr, ZySD& data)
{
    mBudgetOn = false;
    mLineByLine = true;
    return doParse(istr, data, depthLimit(-1));
}

int ZySDParser::get(std::istream& istr)
{
    return takeChar(istr);
}

std::istream& ZySDParser::get(std::istream& istr, char* s, std::streamsize n, char delim)
{
    istr.get(s, n, delim);
    account(istr.gcount());
    return istr;
}

std::istream& ZySDParser::ignore(std::istream& istr)
{
    istr.ignore();
    account(istr.gcount());
    return istr;
}

std::istream& ZySDParser::putback(std::istream& istr, char c)
{
    // The usual case, a good stream giving back the byte it just gave, needs no state change.
    if (istr.rdstate() != std::ios::goodbit || istr.rdbuf()->sputbackc(c) == END)
        putbackChar(istr, c);
    account(-1);
    return istr;
}

std::istream& ZySDParser::read(std::istream& istr, char* s, std::streamsize n)
{
    istr.read(s, n);
    account(istr.gcount());
    return istr;
}

void ZySDParser::account(std::int64_t bytes)
{
    if (mBudgetOn)
        mBytesLeft -= bytes;
}

// ---------------------------------------------------------------------------------------------
// ZySDFormatter

ZySDFormatter::ZySDFormatter(bool boolAlpha, const std::string& realFormat,
                             e_formatter_options_type options)
    : mBoolWords(boolAlpha), mRealFormatText(realFormat), mDefaultOptions(options)
{
}

ZySDFormatter::~ZySDFormatter() = default;

int ZySDFormatter::format(const ZySD& data, std::ostream& ostr, e_formatter_options_type options) const
{
    return format_impl(data, ostr, options, 0);
}

void ZySDFormatter::formatReal(ZySD::Real real, std::ostream& ostr) const
{
    ostr << zyformat(mRealFormatText.c_str(), real);
}

// ---------------------------------------------------------------------------------------------
// Notation tables

const char* const NOTATION_TRUE_SERIAL = "true";
const char* const NOTATION_FALSE_SERIAL = "false";

const char* const NOTATION_STRING_CHARACTERS[256] = {
    "\\x00", "\\x01", "\\x02", "\\x03", "\\x04", "\\x05", "\\x06", "\\a",   "\\b",   "\\t",   "\\n",
    "\\v",   "\\f",   "\\r",   "\\x0e", "\\x0f", "\\x10", "\\x11", "\\x12", "\\x13", "\\x14", "\\x15",
    "\\x16", "\\x17", "\\x18", "\\x19", "\\x1a", "\\x1b", "\\x1c", "\\x1d", "\\x1e", "\\x1f", " ",
    "!",     "\"",    "#",     "$",     "%",     "&",     "\\'",   "(",     ")",     "*",     "+",
    ",",     "-",     ".",     "/",     "0",     "1",     "2",     "3",     "4",     "5",     "6",
    "7",     "8",     "9",     ":",     ";",     "<",     "=",     ">",     "?",     "@",     "A",
    "B",     "C",     "D",     "E",     "F",     "G",     "H",     "I",     "J",     "K",     "L",
    "M",     "N",     "O",     "P",     "Q",     "R",     "S",     "T",     "U",     "V",     "W",
    "X",     "Y",     "Z",     "[",     "\\\\",  "]",     "^",     "_",     "`",     "a",     "b",
    "c",     "d",     "e",     "f",     "g",     "h",     "i",     "j",     "k",     "l",     "m",
    "n",     "o",     "p",     "q",     "r",     "s",     "t",     "u",     "v",     "w",     "x",
    "y",     "z",     "{",     "|",     "}",     "~",     "\\x7f", "\\x80", "\\x81", "\\x82", "\\x83",
    "\\x84", "\\x85", "\\x86", "\\x87", "\\x88", "\\x89", "\\x8a", "\\x8b", "\\x8c", "\\x8d", "\\x8e",
    "\\x8f", "\\x90", "\\x91", "\\x92", "\\x93", "\\x94", "\\x95", "\\x96", "\\x97", "\\x98", "\\x99",
    "\\x9a", "\\x9b", "\\x9c", "\\x9d", "\\x9e", "\\x9f", "\\xa0", "\\xa1", "\\xa2", "\\xa3", "\\xa4",
    "\\xa5", "\\xa6", "\\xa7", "\\xa8", "\\xa9", "\\xaa", "\\xab", "\\xac", "\\xad", "\\xae", "\\xaf",
    "\\xb0", "\\xb1", "\\xb2", "\\xb3", "\\xb4", "\\xb5", "\\xb6", "\\xb7", "\\xb8", "\\xb9", "\\xba",
    "\\xbb", "\\xbc", "\\xbd", "\\xbe", "\\xbf", "\\xc0", "\\xc1", "\\xc2", "\\xc3", "\\xc4", "\\xc5",
    "\\xc6", "\\xc7", "\\xc8", "\\xc9", "\\xca", "\\xcb", "\\xcc", "\\xcd", "\\xce", "\\xcf", "\\xd0",
    "\\xd1", "\\xd2", "\\xd3", "\\xd4", "\\xd5", "\\xd6", "\\xd7", "\\xd8", "\\xd9", "\\xda", "\\xdb",
    "\\xdc", "\\xdd", "\\xde", "\\xdf", "\\xe0", "\\xe1", "\\xe2", "\\xe3", "\\xe4", "\\xe5", "\\xe6",
    "\\xe7", "\\xe8", "\\xe9", "\\xea", "\\xeb", "\\xec", "\\xed", "\\xee", "\\xef", "\\xf0", "\\xf1",
    "\\xf2", "\\xf3", "\\xf4", "\\xf5", "\\xf6", "\\xf7", "\\xf8", "\\xf9", "\\xfa", "\\xfb", "\\xfc",
    "\\xfd", "\\xfe", "\\xff"};

namespace
{
// Escapes into a local buffer and writes it in one call: a stream insertion per character
// costs a sentry and a length count each.
void writeEscaped(std::ostream& ostr, const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (unsigned char c : text)
    {
        const char* code = NOTATION_STRING_CHARACTERS[c];
        if (code[1] == '\0')
            escaped += code[0];
        else
            escaped += code;
    }
    ostr.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// String readers

int deserialize_string_delim(std::istream& istr, std::string& value, char delim)
{
    std::string out;
    int count = 0;
    bool escaped = false;
    std::streambuf* sb = istr.rdbuf();
    if (istr.good())
    {
        // The usual case: the whole string, without escapes, is buffered up to its delimiter.
        const char* first = ZyStreamBufAccess::first(sb);
        const char* last = ZyStreamBufAccess::last(sb);
        const char* p = first;
        while (p != last && *p != delim && *p != '\\')
            ++p;
        if (p != last && *p == delim)
        {
            value.assign(first, static_cast<std::size_t>(p - first));
            ZyStreamBufAccess::consume(sb, static_cast<std::size_t>(p - first) + 1);
            return static_cast<int>(p - first) + 1;
        }
    }
    while (true)
    {
        if (!escaped && istr.good())
        {
            // The buffered run up to the next escape or delimiter goes in one piece.
            const char* first = ZyStreamBufAccess::first(sb);
            const char* last = ZyStreamBufAccess::last(sb);
            const char* p = first;
            while (p != last && *p != delim && *p != '\\')
                ++p;
            if (p != first)
            {
                out.append(first, static_cast<std::size_t>(p - first));
                count += static_cast<int>(p - first);
                ZyStreamBufAccess::consume(sb, static_cast<std::size_t>(p - first));
            }
        }
        const int c = getChar(istr);
        if (istr.fail())
        {
            value = std::move(out);
            return -1;
        }
        ++count;
        if (escaped)
        {
            escaped = false;
            switch (c)
            {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x':
            {
                const int high = getChar(istr);
                const int low = getChar(istr);
                if (istr.fail())
                {
                    value = std::move(out);
                    return -1;
                }
                count += 2;
                out += static_cast<char>((hex_as_nybble(static_cast<char>(high)) << 4) |
                                         hex_as_nybble(static_cast<char>(low)));
                break;
            }
            default: out += static_cast<char>(c); break;
            }
        }
        else if (c == '\\')
        {
            escaped = true;
        }
        else if (c == static_cast<unsigned char>(delim))
        {
            break;
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    value = std::move(out);
    return count;
}

int deserialize_string_raw(std::istream& istr, std::string& value, std::int64_t max_bytes)
{
    char buffer[SIZED_GET_COUNT + 1] = {};
    istr.get(buffer, SIZED_GET_COUNT, ')');
    int count = static_cast<int>(istr.gcount());
    istr.get(); // the ')'
    const int quote = istr.get();
    if (istr.fail() || buffer[0] != '(' || !isQuote(quote))
        return -1;
    count += 2;

    const std::int64_t length = readCInteger(buffer + 1);
    if (length < 0)
        return -1;
    // The declared length and the closing quote must fit what the budget leaves after the
    // header just read.
    if (max_bytes >= 0 && length + 1 > max_bytes - count)
        return -1;
    std::string bytes;
    if (!readExactly(istr, length, bytes))
        return -1;
    count += static_cast<int>(length);

    const int closing = istr.get();
    if (istr.fail() || !isQuote(closing))
        return -1;
    ++count;
    value = std::move(bytes);
    return count;
}

// ---------------------------------------------------------------------------------------------
// ZySDNotationParser

int ZySDNotationParser::doParse(std::istream& istr, ZySD& data, int max_depth)
{
    int c = peekChar(istr);
    if (max_depth == 0)
        return PARSE_ERROR;
    if (max_depth < 0)
        max_depth = MAX_NESTING;
    while (isSpace(c))
    {
        (void)takeChar(istr);
        c = peekChar(istr);
    }
    if (!istr.good())
        return 0;

    int count = 1;
    bool ok = true;
    const char* failure = "";
    switch (c)
    {
    case '!':
        (void)takeChar(istr);
        data.clear();
        break;
    case '0':
        (void)takeChar(istr);
        data = false;
        break;
    case '1':
        (void)takeChar(istr);
        data = true;
        break;
    case 'f':
    case 'F':
    case 't':
    case 'T':
    {
        failure = "STREAM FAILURE reading boolean.";
        (void)takeChar(istr);
        const bool value = c == 't' || c == 'T';
        const int next = peekChar(istr);
        if (next != std::char_traits<char>::eof() && std::isalpha(next))
        {
            for (const char* rest = value ? "rue" : "alse"; *rest && ok; ++rest)
            {
                if (!istr.good())
                    break;
                const int letter = takeChar(istr);
                ok = !istr.fail() && std::tolower(letter) == *rest;
            }
        }
        data = value;
        break;
    }
    case 'i':
    {
        failure = "STREAM FAILURE reading integer.";
        (void)takeChar(istr);
        ZySD::Integer value = 0;
        ok = readInteger(istr, value);
        data = value;
        break;
    }
    case 'r':
    {
        failure = "STREAM FAILURE reading real.";
        (void)takeChar(istr);
        ZySD::Real value = 0.0;
        ok = readReal(istr, value);
        data = value;
        break;
    }
    case 'u':
    {
        failure = "STREAM FAILURE reading uuid.";
        (void)takeChar(istr);
        ZyUUID id;
        ok = readUUID(istr, id);
        data = id;
        break;
    }
    case '\'':
    case '"':
    case 's':
    {
        failure = "STREAM FAILURE reading string.";
        (void)takeChar(istr);
        std::string text;
        ok = readString(istr, static_cast<char>(c), text);
        data = std::move(text);
        break;
    }
    case 'd':
    case 'l':
    {
        failure = c == 'd' ? "STREAM FAILURE reading date." : "STREAM FAILURE reading link.";
        (void)takeChar(istr);
        const int delim = takeChar(istr);
        std::string text;
        const int read = istr.fail() ? -1 : deserialize_string_delim(istr, text, static_cast<char>(delim));
        ok = read >= 0;
        if (ok)
        {
            account(read);
            if (c == 'd')
                data = ZyDate(text);
            else
                data = ZyURI(text);
        }
        break;
    }
    case 'b':
        failure = "STREAM FAILURE reading data.";
        ok = parseBinary(istr, data);
        break;
    case '[':
    {
        failure = "STREAM FAILURE reading array.";
        const int children = parseArray(istr, data, max_depth - 1);
        ok = children != PARSE_ERROR && !data.isUndefined();
        count += ok ? children : 0;
        break;
    }
    case '{':
    {
        failure = "STREAM FAILURE reading map.";
        const int children = parseMap(istr, data, max_depth - 1);
        ok = children != PARSE_ERROR && !data.isUndefined();
        count += ok ? children : 0;
        break;
    }
    default:
        ZY_INFOS() << "Unrecognized character while parsing: int(" << static_cast<int>(static_cast<signed char>(c))
                   << ")" << ZY_ENDL;
        data.clear();
        return PARSE_ERROR;
    }

    if (!ok)
    {
        if (istr.fail())
            ZY_INFOS() << failure << ZY_ENDL;
        data.clear();
        return PARSE_ERROR;
    }
    if (istr.fail())
    {
        ZY_INFOS() << failure << ZY_ENDL;
        data.clear();
        return PARSE_ERROR;
    }
    return count;
}

bool ZySDNotationParser::readString(std::istream& istr, char marker, std::string& out)
{
    int read;
    if (marker == 's')
        read = deserialize_string_raw(istr, out, mBudgetOn ? std::max<std::int64_t>(mBytesLeft, 0) : -1);
    else
        read = deserialize_string_delim(istr, out, marker);
    if (read < 0)
        return false;
    account(read);
    return true;
}

namespace
{
/// The extent of a number at the start of [first, last) by the reader's grammar: a sign, digits,
/// and for reals a point with digits and an exponent. Null when the number may go on past
/// `last` or does not start with a sign, digit or point (the byte-wise reader then decides).
const char* bufferedNumberEnd(const char* first, const char* last, bool real, bool& digits)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = first;
    digits = false;
    if (p != last && (*p == '+' || *p == '-'))
        ++p;
    if (p != last && !isDigit(*p) && !(real && *p == '.'))
        return nullptr;
    while (p != last && isDigit(*p))
    {
        ++p;
        digits = true;
    }
    if (real)
    {
        if (p != last && *p == '.')
        {
            ++p;
            while (p != last && isDigit(*p))
            {
                ++p;
                digits = true;
            }
        }
        if (digits && p != last && (*p == 'e' || *p == 'E'))
        {
            ++p;
            if (p != last && (*p == '+' || *p == '-'))
                ++p;
            while (p != last && isDigit(*p))
                ++p;
        }
    }
    return p == last ? nullptr : p;
}

/// A number read straight from the buffered bytes: the count of bytes taken (the caller keeps
/// the budget), with `ok` telling whether they made a number; -1 when the byte-wise reader must
/// decide instead.
int readBufferedNumber(std::istream& istr, bool real, ZySD::Integer& integer, ZySD::Real& number, bool& ok)
{
    std::streambuf* sb = istr.rdbuf();
    if (!istr.good())
        return -1;
    const char* first = ZyStreamBufAccess::first(sb);
    bool digits = false;
    const char* end = bufferedNumberEnd(first, ZyStreamBufAccess::last(sb), real, digits);
    if (!end)
        return -1;
    const std::size_t length = static_cast<std::size_t>(end - first);
    ZyStreamBufAccess::consume(sb, length);
    ok = false;
    if (!digits)
    {
        istr.setstate(std::ios::failbit);
        return static_cast<int>(length);
    }
    const bool negative = *first == '-';
    const char* start = first + (*first == '+' || *first == '-');
    if (real)
    {
        double parsed = 0.0;
        const auto result = std::from_chars(start, end, parsed);
        ok = result.ptr == end && (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
        if (result.ec == std::errc::result_out_of_range)
        {
            // Out of range: what the C library's conversion gives, as the byte-wise reader does.
            parsed = std::strtod(std::string(start, end).c_str(), nullptr);
        }
        number = negative ? -parsed : parsed;
    }
    else
    {
        long long parsed = 0;
        const auto result = std::from_chars(start, end, parsed);
        if (negative)
            parsed = -parsed;
        ok = result.ec == std::errc() && result.ptr == end && parsed >= INT32_MIN && parsed <= INT32_MAX;
        if (ok)
            integer = static_cast<ZySD::Integer>(parsed);
    }
    if (!ok)
        istr.setstate(std::ios::failbit);
    return static_cast<int>(length);
}
} // namespace

bool ZySDNotationParser::readInteger(std::istream& istr, ZySD::Integer& value)
{
    bool ok = false;
    ZySD::Real unused = 0.0;
    const int taken = readBufferedNumber(istr, false, value, unused, ok);
    if (taken >= 0)
    {
        account(taken);
        return ok;
    }
    std::string text;
    if (!readNumberText(istr, text, false))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
    {
        istr.setstate(std::ios::failbit);
        return false;
    }
    value = static_cast<ZySD::Integer>(parsed);
    return true;
}

bool ZySDNotationParser::readReal(std::istream& istr, ZySD::Real& value)
{
    bool ok = false;
    ZySD::Integer unused = 0;
    const int taken = readBufferedNumber(istr, true, unused, value, ok);
    if (taken >= 0)
    {
        account(taken);
        return ok;
    }
    std::string text;
    if (!readNumberText(istr, text, true))
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0')
    {
        istr.setstate(std::ios::failbit);
        return false;
    }
    value = parsed;
    return true;
}

bool ZySDNotationParser::readNumberText(std::istream& istr, std::string& text, bool real)
{
    // Leading white space is skipped, as formatted extraction does.
    while (isSpace(peekChar(istr)))
        (void)takeChar(istr);
    auto take = [&]() { text += static_cast<char>(takeChar(istr)); };
    int c = peekChar(istr);
    if (c == '+' || c == '-')
    {
        take();
        c = peekChar(istr);
    }
    bool digits = false;
    while (c != std::char_traits<char>::eof() && std::isdigit(c))
    {
        take();
        digits = true;
        c = peekChar(istr);
    }
    if (real)
    {
        if (!digits && (c == 'i' || c == 'I' || c == 'n' || c == 'N'))
        {
            // Infinities and NaN, as the writer's own stream output spells them.
            while (c != std::char_traits<char>::eof() && std::isalpha(c))
            {
                take();
                c = peekChar(istr);
            }
            std::string word = text.substr(text.find_first_not_of("+-"));
            ZyStringUtil::toLower(word);
            if (word != "inf" && word != "infinity" && word != "nan")
            {
                istr.setstate(std::ios::failbit);
                return false;
            }
            return true;
        }
        if (c == '.')
        {
            take();
            c = peekChar(istr);
            while (c != std::char_traits<char>::eof() && std::isdigit(c))
            {
                take();
                digits = true;
                c = peekChar(istr);
            }
        }
        if (digits && (c == 'e' || c == 'E'))
        {
            take();
            c = peekChar(istr);
            if (c == '+' || c == '-')
            {
                take();
                c = peekChar(istr);
            }
            while (c != std::char_traits<char>::eof() && std::isdigit(c))
            {
                take();
                c = peekChar(istr);
            }
        }
    }
    if (!digits)
    {
        istr.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool ZySDNotationParser::readUUID(std::istream& istr, ZyUUID& id)
{
    std::string text;
    std::streambuf* sb = istr.rdbuf();
    if (istr.good() && ZyStreamBufAccess::buffered(sb) >= ZyUUID::UUID_STR_SIZE)
    {
        // The usual case: 36 buffered characters without white space among them.
        const char* first = ZyStreamBufAccess::first(sb);
        if (std::none_of(first, first + ZyUUID::UUID_STR_SIZE, [](char c) { return isSpace(static_cast<unsigned char>(c)); }))
        {
            text.assign(first, ZyUUID::UUID_STR_SIZE);
            ZyStreamBufAccess::consume(sb, ZyUUID::UUID_STR_SIZE);
            account(ZyUUID::UUID_STR_SIZE);
            (void)id.set(text, true);
            return true;
        }
    }
    while (text.size() < ZyUUID::UUID_STR_SIZE)
    {
        while (isSpace(peekChar(istr)))
            (void)takeChar(istr);
        const int c = takeChar(istr);
        if (istr.fail())
            return false;
        text += static_cast<char>(c);
    }
    (void)id.set(text, true); // bad text leaves the null UUID, with a warning
    return true;
}

bool ZySDNotationParser::readSized(std::istream& istr, std::int64_t length, std::string& out)
{
    const bool complete = readExactly(istr, length, out);
    account(static_cast<std::int64_t>(out.size()));
    return complete;
}

bool ZySDNotationParser::parseBinary(std::istream& istr, ZySD& data)
{
    char buffer[STREAM_GET_COUNT] = {};
    get(istr, buffer, STREAM_GET_COUNT, '"');
    if (istr.fail() || takeChar(istr) != '"')
        return false;

    if (std::strncmp("b(", buffer, 2) == 0)
    {
        const std::int64_t length = readCInteger(buffer + 2);
        if (length < 0 || !fitsBudget(length + 1))
            return false;
        std::streambuf* sb = istr.rdbuf();
        if (istr.good() && ZyStreamBufAccess::buffered(sb) >= static_cast<std::uint64_t>(length))
        {
            // Already buffered: copied once, straight into the value's bytes.
            const auto* first = reinterpret_cast<const std::uint8_t*>(ZyStreamBufAccess::first(sb));
            ZySD::Binary direct(first, first + length);
            ZyStreamBufAccess::consume(sb, static_cast<std::size_t>(length));
            account(length);
            (void)takeChar(istr); // the closing quote
            data = std::move(direct);
            return true;
        }
        std::string bytes;
        if (!readSized(istr, length, bytes))
            return false;
        (void)takeChar(istr); // the closing quote
        data = ZySD::Binary(bytes.begin(), bytes.end());
        return true;
    }
    if (std::strncmp("b64", buffer, 3) == 0)
    {
        std::string text;
        for (int c = takeChar(istr); c != '"'; c = takeChar(istr))
        {
            if (istr.fail())
                return false;
            text += static_cast<char>(c);
        }
        ZySD::Binary bytes(apr_base64_decode_len(text.c_str()));
        const int decoded = apr_base64_decode_binary(bytes.data(), text.c_str());
        bytes.resize(decoded > 0 ? static_cast<std::size_t>(decoded) : 0);
        data = std::move(bytes);
        return true;
    }
    if (std::strncmp("b16", buffer, 3) == 0)
    {
        ZySD::Binary bytes;
        bool high = true;
        while (true)
        {
            const int c = takeChar(istr);
            if (istr.fail())
                return false;
            if (c == '"')
                break;
            const std::uint8_t nybble = hex_as_nybble(static_cast<char>(c));
            if (high)
                bytes.push_back(static_cast<std::uint8_t>(nybble << 4));
            else
                bytes.back() |= nybble;
            high = !high;
        }
        data = std::move(bytes);
        return true;
    }
    return false;
}

int ZySDNotationParser::parseMap(std::istream& istr, ZySD& map, int max_depth)
{
    map = ZySD::emptyMap();
    int c = takeChar(istr);
    if (c != '{')
        return 0;
    int count = 0;
    c = takeChar(istr);
    while (true)
    {
        if (c == '}')
            return count;
        if (!istr.good())
        {
            map.clear();
            return PARSE_ERROR;
        }
        if (c == '\'' || c == '"' || c == 's')
        {
            std::string key;
            if (!readString(istr, static_cast<char>(c), key))
                return PARSE_ERROR;
            c = takeChar(istr);
            while (c == ':' || isSpace(c))
                c = takeChar(istr);
            if (c == '}')
                return count; // a key without a value is dropped
            if (!istr.good())
            {
                map.clear();
                return PARSE_ERROR;
            }
            putback(istr, static_cast<char>(c));
            ZySD child;
            const int children = doParse(istr, child, max_depth);
            if (children <= 0)
                return PARSE_ERROR;
            count += children;
            map.insert(key, child);
        }
        c = takeChar(istr);
    }
}

int ZySDNotationParser::parseArray(std::istream& istr, ZySD& array, int max_depth)
{
    array = ZySD::emptyArray();
    int c = takeChar(istr);
    if (c != '[')
        return 0;
    c = takeChar(istr);
    if (c == ']')
        return 0;
    int count = 0;
    while (true)
    {
        if (!istr.good())
            return PARSE_ERROR;
        if (c != ',' && !isSpace(c))
        {
            putback(istr, static_cast<char>(c));
            ZySD child;
            const int children = doParse(istr, child, max_depth);
            if (children == PARSE_ERROR)
                return PARSE_ERROR;
            array.append(child);
            count += children;
        }
        c = takeChar(istr);
        if (c == ']')
            return count;
    }
}

// ---------------------------------------------------------------------------------------------
// ZySDNotationFormatter

ZySDNotationFormatter::ZySDNotationFormatter(bool boolAlpha, const std::string& realFormat,
                                             e_formatter_options_type options)
    : ZySDFormatter(boolAlpha, realFormat, options)
{
}

namespace
{
// Which bytes the notation writes as themselves inside quotes.
struct PlainNotationBytes
{
    bool plain[256];
    PlainNotationBytes()
    {
        for (int c = 0; c < 256; ++c)
            plain[c] = NOTATION_STRING_CHARACTERS[c][1] == '\0';
    }
};
const PlainNotationBytes sPlainNotation;

/// Whether the stream would write numbers exactly as the plain writer does: decimal, no sign,
/// base or point decorations, no field width, the classic locale.
bool plainNumberStream(const std::ostream& ostr)
{
    const std::ios::fmtflags decoration = ostr.flags() & ~(std::ios::skipws | std::ios::boolalpha | std::ios::unitbuf);
    return decoration == std::ios::dec && ostr.width() == 0 && ostr.getloc() == std::locale::classic();
}
} // namespace

/// Notation text collected in a string and handed to the stream in large writes: a stream
/// insertion per token costs a sentry each, which dominated writing.
class ZySDNotationFormatter::NotationText
{
public:
    explicit NotationText(std::ostream& ostr) : mOstr(ostr) { mOut.reserve(kFlushAt + 1024); }
    ~NotationText() { flush(); }
    NotationText(const NotationText&) = delete;
    NotationText& operator=(const NotationText&) = delete;

    void put(char c) { mOut += c; }
    void put(std::string_view text) { mOut.append(text.data(), text.size()); }
    void escaped(std::string_view text)
    {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p != end)
        {
            // Runs of bytes that stand for themselves go in one append.
            const char* run = p;
            while (p != end && sPlainNotation.plain[static_cast<unsigned char>(*p)])
                ++p;
            mOut.append(run, static_cast<std::size_t>(p - run));
            if (p != end)
                mOut += NOTATION_STRING_CHARACTERS[static_cast<unsigned char>(*p++)];
        }
    }
    template <typename Number> void number(Number value)
    {
        char buf[32];
        const auto result = std::to_chars(buf, buf + sizeof(buf), value);
        mOut.append(buf, result.ptr);
    }
    void flushIfLarge()
    {
        if (mOut.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (!mOut.empty())
            mOstr.write(mOut.data(), static_cast<std::streamsize>(mOut.size()));
        mOut.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    std::ostream& mOstr;
    std::string mOut;
};

int ZySDNotationFormatter::format_impl(const ZySD& data, std::ostream& ostr,
                                       e_formatter_options_type options, unsigned level) const
{
    if (plainNumberStream(ostr))
    {
        NotationText out(ostr);
        return formatPlain(out, data, options, level, mBoolWords || (ostr.flags() & std::ios::boolalpha),
                           static_cast<int>(ostr.precision()));
    }
    return formatStream(data, ostr, options, level);
}

int ZySDNotationFormatter::formatPlain(NotationText& out, const ZySD& data, e_formatter_options_type options,
                                       unsigned level, bool boolWords, int precision) const
{
    out.flushIfLarge();
    const bool pretty = options & FMT_PRETTY;
    auto newLineAndIndent = [&](unsigned depth) {
        if (pretty)
        {
            out.put('\n');
            out.put(std::string(4 * depth, ' '));
        }
    };

    int count = 1;
    switch (data.type())
    {
    case ZySD::TypeMap:
    {
        if (level != 0)
            newLineAndIndent(level);
        out.put('{');
        bool first = true;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            if (!first)
                out.put(',');
            first = false;
            newLineAndIndent(level);
            if (pretty)
                out.put("    ");
            out.put('\'');
            out.escaped(it->first);
            out.put("':");
            count += formatPlain(out, it->second, options, level + 2, boolWords, precision);
        }
        newLineAndIndent(level);
        out.put('}');
        break;
    }
    case ZySD::TypeArray:
    {
        newLineAndIndent(level);
        out.put('[');
        bool first = true;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
        {
            if (!first)
                out.put(',');
            first = false;
            count += formatPlain(out, *it, options, level + 1, boolWords, precision);
        }
        out.put(']');
        break;
    }
    case ZySD::TypeUndefined:
        out.put('!');
        break;
    case ZySD::TypeBoolean:
        if (boolWords)
            out.put(data.asBoolean() ? NOTATION_TRUE_SERIAL : NOTATION_FALSE_SERIAL);
        else
            out.put(data.asBoolean() ? '1' : '0');
        break;
    case ZySD::TypeInteger:
        out.put('i');
        out.number(data.asInteger());
        break;
    case ZySD::TypeReal:
        out.put('r');
        if (mRealFormatText.empty())
        {
            // The stream's own form of a double: the C library's %g at the stream's precision.
            char buf[64];
            const auto result = std::to_chars(buf, buf + sizeof(buf), data.asReal(), std::chars_format::general,
                                              precision);
            out.put(std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)));
        }
        else
        {
            out.put(zyformat(mRealFormatText.c_str(), data.asReal()));
        }
        break;
    case ZySD::TypeString:
        out.put('\'');
        out.escaped(data.asStringRef());
        out.put('\'');
        break;
    case ZySD::TypeUUID:
        out.put('u');
        out.put(data.asUUID().asString());
        break;
    case ZySD::TypeDate:
        out.put("d\"");
        out.put(data.asDate().asString());
        out.put('"');
        break;
    case ZySD::TypeURI:
        out.put("l\"");
        out.escaped(data.asURI().asString());
        out.put('"');
        break;
    case ZySD::TypeBinary:
    {
        const ZySD::Binary& bytes = data.asBinary();
        if (options & FMT_HEX_BINARY)
        {
            static const char kHex[] = "0123456789ABCDEF";
            out.put("b16\"");
            for (std::uint8_t byte : bytes)
            {
                out.put(kHex[byte >> 4]);
                out.put(kHex[byte & 15]);
            }
            out.put('"');
        }
        else
        {
            out.put("b(");
            out.number(bytes.size());
            out.put(")\"");
            out.put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            out.put('"');
        }
        break;
    }
    }
    return count;
}

// Streams with number formatting of their own (a base, a sign, a width, a locale) get every
// token through the stream's own insertion.
int ZySDNotationFormatter::formatStream(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                                        unsigned level) const
{
    const bool pretty = options & FMT_PRETTY;
    const std::string indent = pretty ? std::string(4 * level, ' ') : std::string();
    const char* lineBreak = pretty ? "\n" : "";

    int count = 1;
    switch (data.type())
    {
    case ZySD::TypeMap:
    {
        if (level != 0)
            ostr << lineBreak << indent;
        ostr << "{";
        bool first = true;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            if (!first)
                ostr << ",";
            first = false;
            ostr << lineBreak << indent << (pretty ? "    " : "") << "'";
            writeEscaped(ostr, it->first);
            ostr << "':";
            count += formatStream(it->second, ostr, options, level + 2);
        }
        ostr << lineBreak << indent << "}";
        break;
    }
    case ZySD::TypeArray:
    {
        ostr << lineBreak << indent << "[";
        bool first = true;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
        {
            if (!first)
                ostr << ",";
            first = false;
            count += formatStream(*it, ostr, options, level + 1);
        }
        ostr << "]";
        break;
    }
    case ZySD::TypeUndefined:
        ostr << "!";
        break;
    case ZySD::TypeBoolean:
        if (mBoolWords || (ostr.flags() & std::ios::boolalpha))
            ostr << (data.asBoolean() ? NOTATION_TRUE_SERIAL : NOTATION_FALSE_SERIAL);
        else
            ostr << (data.asBoolean() ? 1 : 0);
        break;
    case ZySD::TypeInteger:
        // Decimal whatever base the caller left the stream in.
        ostr << "i" << std::to_string(data.asInteger());
        break;
    case ZySD::TypeReal:
        ostr << "r";
        if (mRealFormatText.empty())
            ostr << data.asReal();
        else
            formatReal(data.asReal(), ostr);
        break;
    case ZySD::TypeString:
        ostr << "'";
        writeEscaped(ostr, data.asStringRef());
        ostr << "'";
        break;
    case ZySD::TypeUUID:
        ostr << "u" << data.asUUID().asString();
        break;
    case ZySD::TypeDate:
        ostr << "d\"" << data.asDate().asString() << "\"";
        break;
    case ZySD::TypeURI:
        ostr << "l\"";
        writeEscaped(ostr, data.asURI().asString());
        ostr << "\"";
        break;
    case ZySD::TypeBinary:
    {
        const ZySD::Binary& bytes = data.asBinary();
        if (options & FMT_HEX_BINARY)
        {
            const std::ios::fmtflags flags = ostr.flags();
            const char fill = ostr.fill();
            const std::streamsize width = ostr.width();
            ostr << "b16\"" << std::hex << std::uppercase << std::setfill('0');
            for (std::uint8_t byte : bytes)
                ostr << std::setw(2) << static_cast<int>(byte);
            ostr << "\"";
            ostr.flags(flags);
            ostr.fill(fill);
            ostr.width(width);
        }
        else
        {
            ostr << "b(" << std::to_string(bytes.size()) << ")\"";
            if (!bytes.empty())
                ostr.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            ostr << "\"";
        }
        break;
    }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// ZySDSerialize: notation

int ZySDSerialize::fromNotation(ZySD& sd, std::istream& str, std::int64_t max_bytes)
{
    ZyPointer<ZySDNotationParser> parser = new ZySDNotationParser;
    return parser->parse(str, sd, max_bytes, -1);
}

ZySD ZySDSerialize::fromNotation(std::istream& str, std::int64_t max_bytes)
{
    ZySD sd;
    (void)fromNotation(sd, str, max_bytes);
    return sd;
}

int ZySDSerialize::toPrettyNotation(const ZySD& sd, std::ostream& str)
{
    ZyPointer<ZySDNotationFormatter> formatter = new ZySDNotationFormatter(false, "", ZySDFormatter::FMT_PRETTY);
    return formatter->format(sd, str, ZySDFormatter::FMT_PRETTY);
}

std::ostream& operator<<(std::ostream& s, const ZySD& sd)
{
    s << ZySDOStreamer<ZySDNotationFormatter>(sd, ZySDFormatter::FMT_HEX_BINARY);
    return s;
}

// ---------------------------------------------------------------------------------------------
// ZySDSerialize: the header frame

void ZySDSerialize::serialize(const ZySD& sd, std::ostream& str, EZySD_Serialize form,
                              ZySDFormatter::e_formatter_options_type options)
{
    ZySDFormatter::ptr_t formatter;
    const char* header = nullptr;
    switch (form)
    {
    case FORM_BINARY:
        header = ZySD_BINARY_HEADER;
        formatter = new ZySDBinaryFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
        break;
    case FORM_XML:
        header = ZySD_XML_HEADER;
        formatter = new ZySDXMLFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
        break;
    case FORM_NOTATION:
        header = ZySD_NOTATION_HEADER;
        formatter = new ZySDNotationFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
        break;
    default:
        ZY_WARNS() << "serialize request for unknown EZySD_Serialize" << ZY_ENDL;
        return;
    }
    str << "<? " << header << " ?>\n";
    formatter->format(sd, str, options);
}

namespace
{
constexpr std::streamsize MAX_HEADER_CHARACTERS = 19;

bool startsWithLegacyTag(const char* buffer)
{
    return strncasecmp(buffer, LEGACY_NON_HEADER, sizeof(LEGACY_NON_HEADER) - 1) == 0;
}

/// The name in a header line "<? name ?>", or empty when the text holds none.
std::string headerName(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    const std::size_t start = line.find_first_not_of(" <?");
    if (start == std::string::npos)
        return std::string();
    const std::size_t end = line.find_first_of(" ?", start);
    if (end == std::string::npos)
        return std::string();
    return line.substr(start, end - start);
}
} // namespace

// The parser's budget is set here rather than through parse(), because some readers are first
// fed the bytes already taken.
struct ZySDParserBudget
{
    static int parseRest(ZySDParser& parser, bool budgetOn, std::int64_t bytesLeft, std::istream& str, ZySD& sd)
    {
        parser.mBudgetOn = budgetOn;
        parser.mBytesLeft = bytesLeft;
        return parser.doParse(str, sd, ZySDParser::depthLimit(-1));
    }
};

bool ZySDSerialize::deserialize(ZySD& sd, std::istream& str, std::int64_t max_bytes)
{
    const bool budgetOn = max_bytes != NO_BYTE_LIMIT;
    const std::int64_t budget = budgetOn ? std::max<std::int64_t>(max_bytes, 0) : 0;

    // The first line, or as much of it as a header can take.
    char buffer[MAX_HEADER_CHARACTERS + 2] = {};
    const std::streamsize wanted = (!budgetOn || budget >= MAX_HEADER_CHARACTERS) ? MAX_HEADER_CHARACTERS : budget;
    str.get(buffer, wanted + 1, '\n');
    std::streamsize taken = str.gcount();
    if (budgetOn && taken > 0 && taken < budget)
    {
        // Normally the line feed. A document that is one line without a line feed simply ends
        // here, which is no failure.
        const int c = str.get();
        if (str.good())
            buffer[taken++] = static_cast<char>(c);
        else if (str.eof())
            str.clear(std::ios::eofbit);
    }

    if (str.fail())
    {
        str.clear();
        if (!startsWithLegacyTag(buffer))
        {
            ZY_WARNS() << "deserialize ZySD parse failure" << ZY_ENDL;
            return false;
        }
    }

    const std::int64_t bytesLeft = budget - taken;
    if (startsWithLegacyTag(buffer))
    {
        // The XML form without a header: its opening tag was taken with the first line.
        ZyPointer<ZySDXMLParser> parser = new ZySDXMLParser(true);
        parser->parsePart(buffer, static_cast<int>(taken));
        return ZySDParserBudget::parseRest(*parser, budgetOn, bytesLeft, str, sd) > 0;
    }

    const std::string name = headerName(std::string(buffer, static_cast<std::size_t>(taken)));
    if (!name.empty())
    {
        ZySDParser::ptr_t parser;
        if (strcasecmp(name.c_str(), ZySD_BINARY_HEADER) == 0)
            parser = new ZySDBinaryParser;
        else if (strcasecmp(name.c_str(), ZySD_XML_HEADER) == 0)
            parser = new ZySDXMLParser(true);
        else if (strcasecmp(name.c_str(), ZySD_NOTATION_HEADER) == 0)
            parser = new ZySDNotationParser;
        if (parser)
        {
            // White space after a header line is skipped; after any other first line (an XML
            // declaration, say) it is part of the document and is read again below.
            str >> std::ws;
            return ZySDParserBudget::parseRest(*parser, budgetOn, bytesLeft, str, sd) > 0;
        }
    }

    // No header: read the buffered bytes again, then the rest of the stream.
    ZySDParser::ptr_t parser;
    if (taken > 0 && buffer[0] == '<')
    {
        ZY_DEBUGS() << "deserialize request with no header, assuming XML" << ZY_ENDL;
        parser = new ZySDXMLParser(true);
    }
    else
    {
        ZY_DEBUGS() << "deserialize request with no header, assuming notation" << ZY_ENDL;
        parser = new ZySDNotationParser;
    }
    ZyMemoryStreamBuf taken_bytes(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::int32_t>(taken));
    cat_streambuf joined(&taken_bytes, str.rdbuf());
    std::istream input(&joined);
    return ZySDParserBudget::parseRest(*parser, budgetOn, budget, input, sd) > 0;
}

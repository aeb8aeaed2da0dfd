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
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <iomanip>
#include <iterator>
#include <istream>
#include <locale>
#include <ostream>
#include <string_view>
#include <strings.h>
#include <tuple>
#include <vector>

namespace
{
constexpr std::streamsize STREAM_GET_COUNT = 255;
constexpr std::streamsize SIZED_GET_COUNT = 19;

constexpr int END = std::char_traits<char>::eof();

// A byte given back to the stream buffer, with the state that istream::putback would leave.
inline void putbackChar(std::istream& istr, char c)
{
    istr.clear(istr.rdstate() & ~std::ios::eofbit);
    if (!istr.good())
        istr.setstate(std::ios::failbit);
    else if (istr.rdbuf()->sputbackc(c) == END)
        istr.setstate(std::ios::badbit);
}

/// White space of the classic locale: what separates notation does not change with the
/// program's locale.
constexpr bool isSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isQuote(int c)
{
    return c == '\'' || c == '"';
}

/// A C integer with automatic base (decimal, 0x hexadecimal, leading-0 octal). Plain decimal
/// text, what every writer produces, is read without the C library.
std::int64_t readCInteger(const char* text)
{
    if (*text >= '1' && *text <= '9')
    {
        std::int64_t value = 0;
        const char* p = text;
        for (int n = 0; n < 18 && isDigit(*p); ++n, ++p)
            value = value * 10 + (*p - '0');
        if (!isDigit(*p))
            return value;
    }
    return std::strtoll(text, nullptr, 0);
}

/// The first delimiter or backslash in [p, last), or last.
inline const char* findDelimiterOrEscape(const char* p, const char* last, char delim)
{
#ifdef __SSE2__
    // Sixteen bytes to a step while that many are left.
    const __m128i delims = _mm_set1_epi8(delim);
    const __m128i escapes = _mm_set1_epi8('\\');
    while (last - p >= 16)
    {
        __m128i bytes;
        std::memcpy(&bytes, p, sizeof(bytes));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, delims), _mm_cmpeq_epi8(bytes, escapes)));
        if (found != 0)
            return p + __builtin_ctz(static_cast<unsigned>(found));
        p += 16;
    }
#endif
    while (p != last && *p != delim && *p != '\\')
        ++p;
    return p;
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
// Reading notation

namespace
{
/// The bytes of an input stream as the notation reader takes them. What the stream buffer
/// already holds is read straight from its get area with plain pointer steps; only at the end
/// of that area does the buffer's own interface run again (a refill, or one byte at a time
/// from a buffer that keeps none). The bytes taken are handed back to the buffer's position by
/// commit() and by the destructor, so the stream ends up just after them. The stream's state is
/// set as single-character reads would set it: a look at the end of the input sets eofbit, a
/// read past it eofbit and failbit. Bytes are only ever buffered while the stream is good.
class NotationInput
{
public:
    explicit NotationInput(std::istream& istr) : mStream(istr), mBuf(istr.rdbuf()), mState(istr.rdstate())
    {
        load();
    }
    ~NotationInput() { commit(); }
    NotationInput(const NotationInput&) = delete;
    NotationInput& operator=(const NotationInput&) = delete;

    /// The next byte, not taken; END at the end of the input or on a failed stream.
    int peek() { return mPos != mEnd ? static_cast<unsigned char>(*mPos) : peekSlow(); }
    /// Takes the next byte; END at the end of the input or on a failed stream.
    int get() { return mPos != mEnd ? static_cast<unsigned char>(*mPos++) : getSlow(); }
    /// Takes the byte that peek() has just shown.
    void skip()
    {
        if (mPos != mEnd)
            ++mPos;
        else
            (void)getSlow();
    }
    /// The next byte, not taken; at the end of the input the stream fails as a read would.
    int peekNeeded()
    {
        const int c = peek();
        if (c == END)
            setFailed();
        return c;
    }

    /// The buffered bytes not yet taken, [first(), last()); empty when the buffer keeps none.
    const char* first() const { return mPos; }
    const char* last() const { return mEnd; }
    std::size_t buffered() const { return static_cast<std::size_t>(mEnd - mPos); }
    /// Takes `n` buffered bytes (n <= buffered()).
    void advance(std::size_t n) { mPos += n; }

    bool good() const { return mState == std::ios::goodbit; }
    bool failed() const { return (mState & (std::ios::failbit | std::ios::badbit)) != 0; }
    /// Fails the stream; nothing more is read.
    void setFailed()
    {
        setState(std::ios::failbit);
        mEnd = mPos;
    }

    /// Bytes taken since construction.
    std::int64_t taken() const { return mTaken + (mPos - mStart); }

    /// Moves the stream buffer's position past the bytes taken.
    void commit()
    {
        const std::ptrdiff_t n = mPos - mStart;
        mTaken += n;
        if (n > 0)
            ZyStreamBufAccess::consume(mBuf, static_cast<std::size_t>(n));
        mStart = mPos;
    }

private:
    // The stream's state is kept here too: only this class changes it while a value is read,
    // and reaching it through the stream's virtual base on every test costs a chain of loads.
    void setState(std::ios::iostate bits)
    {
        mStream.setstate(bits);
        mState = mStream.rdstate();
    }

    void load()
    {
        if (good())
        {
            mStart = mPos = ZyStreamBufAccess::first(mBuf);
            mEnd = ZyStreamBufAccess::last(mBuf);
        }
        else
        {
            mStart = mPos = mEnd = nullptr;
        }
    }

    int peekSlow()
    {
        commit();
        if (!good())
        {
            setState(std::ios::failbit);
            return END;
        }
        const int c = mBuf->sgetc();
        if (c == END)
        {
            setState(std::ios::eofbit);
            return END;
        }
        load();
        return c;
    }

    int getSlow()
    {
        commit();
        if (!good())
        {
            setState(std::ios::failbit);
            return END;
        }
        const int c = mBuf->sbumpc();
        if (c == END)
        {
            setState(std::ios::eofbit | std::ios::failbit);
            return END;
        }
        ++mTaken;
        load();
        return c;
    }

    std::istream& mStream;
    std::streambuf* mBuf;
    const char* mStart = nullptr; ///< the stream buffer's own position
    const char* mPos = nullptr;
    const char* mEnd = nullptr;
    std::int64_t mTaken = 0;
    std::ios::iostate mState;
};

/// Appends exactly `length` bytes to `out`, growing it only as the bytes arrive, so that a
/// declared length beyond the input allocates no more than the input holds; false (the
/// stream failed) when the input ends first.
template <typename Bytes> bool readBytes(NotationInput& in, std::int64_t length, Bytes& out)
{
    typedef typename Bytes::value_type Byte;
    while (length > 0)
    {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(in.buffered())));
        if (chunk == 0)
        {
            const int c = in.get();
            if (c == END)
                return false;
            out.push_back(static_cast<Byte>(c));
            --length;
            continue;
        }
        const auto* first = reinterpret_cast<const Byte*>(in.first());
        out.insert(out.end(), first, first + chunk);
        in.advance(chunk);
        length -= static_cast<std::int64_t>(chunk);
    }
    return true;
}

/// Takes the bytes that stand for themselves in a quoted text, up to the delimiter or a
/// backslash, from the buffered bytes into `out`.
void appendPlainRun(NotationInput& in, char delim, std::string& out)
{
    const char* first = in.first();
    const char* p = findDelimiterOrEscape(first, in.last(), delim);
    if (p != first)
    {
        out.append(first, static_cast<std::size_t>(p - first));
        in.advance(static_cast<std::size_t>(p - first));
    }
}

/// Reads an escaped text whose opening delimiter was taken. `text` is set to the buffered bytes
/// themselves when the text holds no escape and is buffered whole (valid until the next read
/// beyond the buffered bytes), else to `scratch`, which then holds the text (or, on failure,
/// what was collected). Returns the bytes taken, closing delimiter included, or -1.
int readDelimitedSlow(NotationInput& in, char delim, std::string& scratch, std::string_view& text);

inline int readDelimited(NotationInput& in, char delim, std::string& scratch, std::string_view& text)
{
    const char* first = in.first();
    const char* last = in.last();
    const char* p = findDelimiterOrEscape(first, last, delim);
    if (p != last && *p == delim)
    {
        const std::size_t length = static_cast<std::size_t>(p - first);
        text = std::string_view(first, length);
        in.advance(length + 1);
        return static_cast<int>(length + 1);
    }
    return readDelimitedSlow(in, delim, scratch, text);
}

/// readDelimited for a text with escapes or beyond the buffered bytes.
[[gnu::noinline]] int readDelimitedSlow(NotationInput& in, char delim, std::string& scratch, std::string_view& text)
{
    const std::int64_t start = in.taken();
    scratch.clear();
    text = std::string_view();
    while (true)
    {
        appendPlainRun(in, delim, scratch);
        int c = in.get();
        if (c == END)
            break;
        if (c == '\\')
        {
            c = in.get();
            if (c == END)
                break;
            switch (c)
            {
            case 'a': scratch += '\a'; break;
            case 'b': scratch += '\b'; break;
            case 'f': scratch += '\f'; break;
            case 'n': scratch += '\n'; break;
            case 'r': scratch += '\r'; break;
            case 't': scratch += '\t'; break;
            case 'v': scratch += '\v'; break;
            case 'x':
            {
                const int high = in.get();
                const int low = in.get();
                if (in.failed())
                {
                    text = scratch;
                    return -1;
                }
                scratch += static_cast<char>((hex_as_nybble(static_cast<char>(high)) << 4) |
                                             hex_as_nybble(static_cast<char>(low)));
                break;
            }
            default: scratch += static_cast<char>(c); break;
            }
        }
        else if (c == static_cast<unsigned char>(delim))
        {
            text = scratch;
            return static_cast<int>(in.taken() - start);
        }
        else
        {
            scratch += static_cast<char>(c);
        }
    }
    text = scratch;
    return -1;
}

/// The text read by readDelimited as a string of its own; the scratch text is moved, not copied.
std::string ownText(std::string_view text, std::string& scratch)
{
    if (text.data() == scratch.data())
        return std::move(scratch);
    return std::string(text);
}

/// Reads a sized string after its "s": "(", a length, ")", a quote, the bytes, a quote. The
/// length must leave room for the bytes and the closing quote within `max_bytes` when that is
/// not negative. Returns the bytes taken or -1.
[[gnu::noinline]] int readSizedString(NotationInput& in, std::string& out, std::int64_t max_bytes)
{
    const std::int64_t start = in.taken();
    // The length's text: at most SIZED_GET_COUNT - 1 bytes, stopping before ")".
    char buffer[SIZED_GET_COUNT + 1] = {};
    std::streamsize n = 0;
    int c = in.peek();
    while (n + 1 < SIZED_GET_COUNT && c != END && c != ')')
    {
        buffer[n++] = static_cast<char>(c);
        in.skip();
        c = in.peek();
    }
    if (n == 0)
        in.setFailed();
    (void)in.get(); // the ')'
    const int quote = in.get();
    if (in.failed() || buffer[0] != '(' || !isQuote(quote))
        return -1;

    const std::int64_t length = readCInteger(buffer + 1);
    if (length < 0)
        return -1;
    // The bytes and the closing quote must fit what the budget leaves after the length's text.
    if (max_bytes >= 0 && length >= max_bytes - (in.taken() - start))
        return -1;
    std::string bytes;
    if (!readBytes(in, length, bytes))
        return -1;
    const int closing = in.get();
    if (in.failed() || !isQuote(closing))
        return -1;
    out = std::move(bytes);
    return static_cast<int>(in.taken() - start);
}

/// The extent of a number at the start of [first, last) by the reader's grammar: a sign, digits,
/// and for reals a point with digits and an exponent. Null when the number may go on past
/// `last` or does not start with a sign, digit or point (the byte-wise reader then decides).
const char* bufferedNumberEnd(const char* first, const char* last, bool real, bool& digits)
{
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

/// A real of at most 19 digits whose value they hold exactly within a double's 53 bits, scaled
/// by a power of ten that a double also holds exactly (up to 1e22): one correctly rounded
/// multiplication or division then gives the nearest double, as a full conversion does. False
/// for any other text, which the full conversion then takes.
bool readShortReal(const char* p, const char* end, double& out)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    for (; p != end && isDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p != end && *p == '.')
    {
        for (++p; p != end && isDigit(*p); ++p, ++digits, --exponent)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    if (digits > 19)
        return false; // the mantissa may have wrapped
    if (p != end)
    {
        if (*p != 'e' && *p != 'E')
            return false;
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end)
            return false;
        int scale = 0;
        for (; p != end && isDigit(*p); ++p)
            if (scale < 1000)
                scale = scale * 10 + (*p - '0');
        if (p != end)
            return false;
        exponent += negative ? -scale : scale;
    }
    if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    const double value = static_cast<double>(mantissa);
    out = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
    return true;
}

/// A number read straight from the buffered bytes: true when they hold all of it, with `ok`
/// telling whether it made a number (the stream is failed when not).
bool readBufferedNumber(NotationInput& in, bool real, ZySD::Integer& integer, ZySD::Real& number, bool& ok)
{
    const char* first = in.first();
    bool digits = false;
    const char* end = bufferedNumberEnd(first, in.last(), real, digits);
    if (!end)
        return false;
    in.advance(static_cast<std::size_t>(end - first));
    ok = false;
    if (digits)
    {
        const bool negative = *first == '-';
        const char* start = first + (*first == '+' || *first == '-');
        if (real)
        {
            double parsed = 0.0;
            std::from_chars_result result{end, std::errc()};
            if (!readShortReal(start, end, parsed))
                result = std::from_chars(start, end, parsed);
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
    }
    if (!ok)
        in.setFailed();
    return true;
}

/// Collects the bytes of a number as formatted extraction would take them.
[[gnu::noinline]] bool readNumberText(NotationInput& in, std::string& text, bool real)
{
    // Leading white space is skipped, as formatted extraction does.
    while (isSpace(in.peek()))
        in.skip();
    text.clear();
    auto take = [&]() { text += static_cast<char>(in.get()); };
    int c = in.peek();
    if (c == '+' || c == '-')
    {
        take();
        c = in.peek();
    }
    bool digits = false;
    while (isDigit(c))
    {
        take();
        digits = true;
        c = in.peek();
    }
    if (real)
    {
        if (!digits && (c == 'i' || c == 'I' || c == 'n' || c == 'N'))
        {
            // Infinities and NaN, as the writer's own stream output spells them.
            while (isLetter(c))
            {
                take();
                c = in.peek();
            }
            std::string word = text.substr(text.find_first_not_of("+-"));
            ZyStringUtil::toLower(word);
            if (word != "inf" && word != "infinity" && word != "nan")
            {
                in.setFailed();
                return false;
            }
            return true;
        }
        if (c == '.')
        {
            take();
            c = in.peek();
            while (isDigit(c))
            {
                take();
                digits = true;
                c = in.peek();
            }
        }
        if (digits && (c == 'e' || c == 'E'))
        {
            take();
            c = in.peek();
            if (c == '+' || c == '-')
            {
                take();
                c = in.peek();
            }
            while (isDigit(c))
            {
                take();
                c = in.peek();
            }
        }
    }
    if (!digits)
    {
        in.setFailed();
        return false;
    }
    return true;
}

/// Hexadecimal digit values of either case; -1 for any other byte.
struct HexDigits
{
    std::int8_t value[256];
    constexpr HexDigits() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9' ? static_cast<std::int8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                              : static_cast<std::int8_t>(-1);
    }
};
constexpr HexDigits kHexDigits;

/// The 36-character text form of a UUID decoded in place; false when a digit is not
/// hexadecimal (the caller then lets ZyUUID itself refuse it, with its warning). The positions
/// of the dashes are not looked at, as ZyUUID's own reading does not.
bool decodeUUID(const char* text, ZyUUID& id)
{
    static constexpr std::uint8_t kDigitAt[ZyUUID::UUID_BYTES] = {0,  2,  4,  6,  9,  11, 14, 16,
                                                                  19, 21, 24, 26, 28, 30, 32, 34};
    std::uint8_t bytes[ZyUUID::UUID_BYTES];
    int bad = 0;
    for (std::size_t i = 0; i < ZyUUID::UUID_BYTES; ++i)
    {
        const int high = kHexDigits.value[static_cast<unsigned char>(text[kDigitAt[i]])];
        const int low = kHexDigits.value[static_cast<unsigned char>(text[kDigitAt[i] + 1])];
        bad |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (bad < 0)
        return false;
    std::memcpy(id.mData, bytes, sizeof(bytes));
    return true;
}

/// One notation document's reading: the input, the budget and a reused text buffer.
class NotationReader
{
public:
    NotationReader(std::istream& istr, bool budgetOn, std::int64_t bytesLeft)
        : mIn(istr), mBudgetOn(budgetOn), mBytesLeft(bytesLeft)
    {
    }

    int value(ZySD& data, int max_depth);
    /// Ends the reading: the stream is left after the bytes taken, whose count is returned.
    std::int64_t finish()
    {
        mIn.commit();
        return mIn.taken();
    }

private:
    int map(ZySD& map, int max_depth);
    int array(ZySD& array, int max_depth);
    [[gnu::noinline]] bool binary(ZySD& data);
    bool integer(ZySD::Integer& value);
    bool real(ZySD::Real& value);
    bool uuid(ZyUUID& id);
    /// A map key after its opening quote or "s"; `key` is valid until the next read.
    bool key(char marker, std::string_view& key);
    /// Takes the ":" and white space after a key and returns the byte after them, not taken.
    /// A key still in the buffered bytes is first copied when they run out here.
    int afterKey(std::string_view& key);

    /// The budget left for a sized read; -1 when there is none.
    std::int64_t budgetLeft() const
    {
        return mBudgetOn ? std::max<std::int64_t>(mBytesLeft - mIn.taken(), 0) : -1;
    }
    /// Whether `length` bytes and one more fit the budget.
    bool fitsBudgetWithQuote(std::int64_t length) const
    {
        return !mBudgetOn || length < mBytesLeft - mIn.taken();
    }

    NotationInput mIn;
    bool mBudgetOn;
    std::int64_t mBytesLeft;
    std::string mScratch;
    /// The elements of the arrays being read, innermost last: each array's elements are moved
    /// into it at its end, so that it is allocated once, at its final size.
    std::vector<ZySD> mElements;
};

int NotationReader::value(ZySD& data, int max_depth)
{
    int c = mIn.peek();
    if (max_depth == 0)
        return ZySDParser::PARSE_ERROR;
    if (max_depth < 0)
        max_depth = ZySDParser::MAX_NESTING;
    while (isSpace(c))
    {
        mIn.skip();
        c = mIn.peek();
    }
    if (!mIn.good())
        return 0;

    int count = 1;
    bool ok = true;
    const char* failure = "";
    switch (c)
    {
    case '!':
        mIn.skip();
        data.clear();
        break;
    case '0':
        mIn.skip();
        data = false;
        break;
    case '1':
        mIn.skip();
        data = true;
        break;
    case 'f':
    case 'F':
    case 't':
    case 'T':
    {
        failure = "STREAM FAILURE reading boolean.";
        mIn.skip();
        const bool value = c == 't' || c == 'T';
        if (isLetter(mIn.peek()))
        {
            for (const char* rest = value ? "rue" : "alse"; *rest && ok; ++rest)
            {
                if (!mIn.good())
                    break;
                const int letter = mIn.get();
                ok = letter != END && (isLetter(letter) ? (letter | 0x20) : letter) == *rest;
            }
        }
        data = value;
        break;
    }
    case 'i':
    {
        failure = "STREAM FAILURE reading integer.";
        mIn.skip();
        ZySD::Integer value = 0;
        ok = integer(value);
        data = value;
        break;
    }
    case 'r':
    {
        failure = "STREAM FAILURE reading real.";
        mIn.skip();
        ZySD::Real value = 0.0;
        ok = real(value);
        data = value;
        break;
    }
    case 'u':
    {
        failure = "STREAM FAILURE reading uuid.";
        mIn.skip();
        ZyUUID id;
        ok = uuid(id);
        data = id;
        break;
    }
    case '\'':
    case '"':
    case 's':
    {
        failure = "STREAM FAILURE reading string.";
        mIn.skip();
        std::string_view text;
        if (c == 's')
        {
            ok = readSizedString(mIn, mScratch, budgetLeft()) >= 0;
            text = mScratch;
        }
        else
        {
            ok = readDelimited(mIn, static_cast<char>(c), mScratch, text) >= 0;
        }
        if (ok)
            data = ownText(text, mScratch);
        break;
    }
    case 'd':
    case 'l':
    {
        failure = c == 'd' ? "STREAM FAILURE reading date." : "STREAM FAILURE reading link.";
        mIn.skip();
        const int delim = mIn.get();
        std::string_view text;
        ok = !mIn.failed() && readDelimited(mIn, static_cast<char>(delim), mScratch, text) >= 0;
        if (ok)
        {
            if (text.data() != mScratch.data())
                mScratch.assign(text);
            if (c == 'd')
                data = ZyDate(mScratch);
            else
                data = ZyURI(mScratch);
        }
        break;
    }
    case 'b':
        failure = "STREAM FAILURE reading data.";
        ok = binary(data);
        break;
    case '[':
    {
        failure = "STREAM FAILURE reading array.";
        const int children = array(data, max_depth - 1);
        ok = children != ZySDParser::PARSE_ERROR && !data.isUndefined();
        count += ok ? children : 0;
        break;
    }
    case '{':
    {
        failure = "STREAM FAILURE reading map.";
        const int children = map(data, max_depth - 1);
        ok = children != ZySDParser::PARSE_ERROR && !data.isUndefined();
        count += ok ? children : 0;
        break;
    }
    default:
        ZY_INFOS() << "Unrecognized character while parsing: int(" << static_cast<int>(static_cast<signed char>(c))
                   << ")" << ZY_ENDL;
        data.clear();
        return ZySDParser::PARSE_ERROR;
    }

    if (!ok || mIn.failed())
    {
        if (mIn.failed())
            ZY_INFOS() << failure << ZY_ENDL;
        data.clear();
        return ZySDParser::PARSE_ERROR;
    }
    return count;
}

bool NotationReader::integer(ZySD::Integer& value)
{
    bool ok = false;
    ZySD::Real unused = 0.0;
    if (readBufferedNumber(mIn, false, value, unused, ok))
        return ok;
    if (!readNumberText(mIn, mScratch, false))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(mScratch.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
    {
        mIn.setFailed();
        return false;
    }
    value = static_cast<ZySD::Integer>(parsed);
    return true;
}

bool NotationReader::real(ZySD::Real& value)
{
    bool ok = false;
    ZySD::Integer unused = 0;
    if (readBufferedNumber(mIn, true, unused, value, ok))
        return ok;
    if (!readNumberText(mIn, mScratch, true))
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(mScratch.c_str(), &end);
    if (*end != '\0')
    {
        mIn.setFailed();
        return false;
    }
    value = parsed;
    return true;
}

bool NotationReader::uuid(ZyUUID& id)
{
    const char* first = mIn.first();
    if (mIn.buffered() >= ZyUUID::UUID_STR_SIZE)
    {
        // The usual case: 36 buffered characters without white space among them. Where the
        // digits decode, only the four dash positions can still hold white space.
        const bool decoded = decodeUUID(first, id);
        if (decoded ? !isSpace(first[8]) && !isSpace(first[13]) && !isSpace(first[18]) && !isSpace(first[23])
                    : std::none_of(first, first + ZyUUID::UUID_STR_SIZE,
                                   [](char c) { return isSpace(static_cast<unsigned char>(c)); }))
        {
            if (!decoded)
                (void)id.set(std::string(first, ZyUUID::UUID_STR_SIZE), true); // refused with a warning: null
            mIn.advance(ZyUUID::UUID_STR_SIZE);
            return true;
        }
    }
    // White space is skipped between the characters, as formatted extraction of each does.
    mScratch.clear();
    while (mScratch.size() < ZyUUID::UUID_STR_SIZE)
    {
        while (isSpace(mIn.peek()))
            mIn.skip();
        const int c = mIn.get();
        if (c == END)
            return false;
        mScratch += static_cast<char>(c);
    }
    (void)id.set(mScratch, true); // bad text leaves the null UUID, with a warning
    return true;
}

bool NotationReader::binary(ZySD& data)
{
    // The prefix up to the opening double quote: at most STREAM_GET_COUNT - 1 bytes.
    char buffer[STREAM_GET_COUNT + 1];
    std::size_t n = 0;
    const std::size_t window = std::min<std::size_t>(mIn.buffered(), STREAM_GET_COUNT - 1);
    const char* quote = window != 0 ? static_cast<const char*>(std::memchr(mIn.first(), '"', window)) : nullptr;
    if (quote && quote != mIn.first())
    {
        // The usual case: the prefix and its quote are buffered.
        n = static_cast<std::size_t>(quote - mIn.first());
        std::memcpy(buffer, mIn.first(), n);
        mIn.advance(n + 1);
    }
    else
    {
        int c = mIn.peek();
        while (n + 1 < STREAM_GET_COUNT && c != END && c != '"')
        {
            buffer[n++] = static_cast<char>(c);
            mIn.skip();
            c = mIn.peek();
        }
        if (n == 0)
            mIn.setFailed();
        if (mIn.failed() || mIn.get() != '"')
            return false;
    }
    buffer[n] = '\0';

    if (std::strncmp("b(", buffer, 2) == 0)
    {
        const std::int64_t length = readCInteger(buffer + 2);
        if (length < 0 || !fitsBudgetWithQuote(length))
            return false;
        ZySD::Binary bytes;
        if (!readBytes(mIn, length, bytes))
            return false;
        (void)mIn.get(); // the closing quote
        data = std::move(bytes);
        return true;
    }
    if (std::strncmp("b64", buffer, 3) == 0)
    {
        std::string& text = mScratch;
        text.clear();
        while (true)
        {
            appendPlainRun(mIn, '"', text);
            const int next = mIn.get();
            if (next == END)
                return false;
            if (next == '"')
                break;
            text += static_cast<char>(next);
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
            const int next = mIn.get();
            if (next == END)
                return false;
            if (next == '"')
                break;
            const std::uint8_t nybble = hex_as_nybble(static_cast<char>(next));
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

bool NotationReader::key(char marker, std::string_view& key)
{
    if (marker == 's')
    {
        if (readSizedString(mIn, mScratch, budgetLeft()) < 0)
            return false;
        key = mScratch;
        return true;
    }
    return readDelimited(mIn, marker, mScratch, key) >= 0;
}

int NotationReader::afterKey(std::string_view& key)
{
    const char* first = mIn.first();
    const char* p = first;
    while (p != mIn.last() && (*p == ':' || isSpace(static_cast<unsigned char>(*p))))
        ++p;
    if (p == mIn.last() && key.data() != mScratch.data())
    {
        // Reading on refills the stream buffer, which would overwrite the key.
        mScratch.assign(key);
        key = mScratch;
    }
    mIn.advance(static_cast<std::size_t>(p - first));
    int c = mIn.peekNeeded();
    while (c == ':' || isSpace(c))
    {
        mIn.skip();
        c = mIn.peekNeeded();
    }
    return c;
}

int NotationReader::map(ZySD& map, int max_depth)
{
    map.clear();
    ZySD::map_t& members = zysd::mapMembers(map);
    if (mIn.get() != '{')
        return 0;
    int count = 0;
    int c = mIn.get();
    while (true)
    {
        if (c == '}')
            return count;
        if (!mIn.good())
        {
            map.clear();
            return ZySDParser::PARSE_ERROR;
        }
        if (c == '\'' || c == '"' || c == 's')
        {
            std::string_view name;
            if (!key(static_cast<char>(c), name))
                return ZySDParser::PARSE_ERROR;
            c = afterKey(name);
            if (c == '}')
            {
                mIn.skip();
                return count; // a key without a value is dropped
            }
            if (!mIn.good())
            {
                map.clear();
                return ZySDParser::PARSE_ERROR;
            }
            // Our writers give keys in order, so the end is the place to try first: a key past
            // the last one is appended after a single compare, any other is placed by a search.
            // The value is read straight into its entry; a repeated key keeps its first value,
            // so the later one is read and dropped.
            const std::size_t before = members.size();
            const auto entry =
                members.emplace_hint(members.end(), std::piecewise_construct, std::forward_as_tuple(name), std::tuple<>());
            int children;
            if (members.size() != before)
            {
                children = value(entry->second, max_depth);
            }
            else
            {
                ZySD repeated;
                children = value(repeated, max_depth);
            }
            if (children <= 0)
                return ZySDParser::PARSE_ERROR;
            count += children;
        }
        c = mIn.get();
    }
}

int NotationReader::array(ZySD& array, int max_depth)
{
    array.clear();
    (void)zysd::arrayElements(array);
    if (mIn.get() != '[')
        return 0;
    int c = mIn.peekNeeded();
    if (c == ']')
    {
        mIn.skip();
        return 0;
    }
    const std::size_t base = mElements.size();
    struct Unwind
    {
        std::vector<ZySD>& elements;
        std::size_t base;
        ~Unwind() { elements.resize(base); }
    } unwind{mElements, base};
    int count = 0;
    while (true)
    {
        if (!mIn.good())
            return ZySDParser::PARSE_ERROR;
        if (c == ',' || isSpace(c))
        {
            mIn.skip();
        }
        else
        {
            ZySD element;
            const int children = value(element, max_depth);
            if (children == ZySDParser::PARSE_ERROR)
                return ZySDParser::PARSE_ERROR;
            mElements.push_back(std::move(element));
            count += children;
        }
        c = mIn.peekNeeded();
        if (c == ']')
        {
            mIn.skip();
            zysd::arrayElements(array).assign(std::make_move_iterator(mElements.begin() + static_cast<std::ptrdiff_t>(base)),
                                              std::make_move_iterator(mElements.end()));
            return count;
        }
    }
}
} // namespace

int deserialize_string_delim(std::istream& istr, std::string& value, char delim)
{
    NotationInput in(istr);
    std::string scratch;
    std::string_view text;
    const int count = readDelimited(in, delim, scratch, text);
    value = ownText(text, scratch);
    return count;
}

int deserialize_string_raw(std::istream& istr, std::string& value, std::int64_t max_bytes)
{
    NotationInput in(istr);
    return readSizedString(in, value, max_bytes);
}

// ---------------------------------------------------------------------------------------------
// ZySDNotationParser

int ZySDNotationParser::doParse(std::istream& istr, ZySD& data, int max_depth)
{
    NotationReader reader(istr, mBudgetOn, mBytesLeft);
    const int count = reader.value(data, max_depth);
    account(reader.finish());
    return count;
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

// The binary form of ZySD: a marker byte per value, big-endian numbers and lengths (dates are
// little-endian doubles), length-prefixed strings and blobs, counted maps and arrays.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zystreambufaccess.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <tuple>

namespace
{
// Bodies longer than this are read in steps of this size, so a declared length that the input
// does not hold fails after reading what there is instead of allocating it all up front.
constexpr std::int64_t kBodyStep = 1 << 20;
// Elements reserved up front for an array at most: beyond it the array grows as they arrive.
constexpr std::size_t kReserveCap = 1 << 16;

std::uint32_t loadBE32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::uint64_t loadBE64(const unsigned char* p)
{
    return (std::uint64_t(loadBE32(p)) << 32) | loadBE32(p + 4);
}

std::uint64_t loadLE64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void storeBE32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void storeBE64(unsigned char* p, std::uint64_t v)
{
    storeBE32(p, static_cast<std::uint32_t>(v >> 32));
    storeBE32(p + 4, static_cast<std::uint32_t>(v));
}

void storeLE64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

double bitsToDouble(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

std::uint64_t doubleToBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}

/// Collects output in a block and hands it to the stream buffer in large writes.
class BlockWriter
{
public:
    explicit BlockWriter(std::ostream& ostr) : mOstr(ostr) {}
    ~BlockWriter() { flush(); }

    void put(char c)
    {
        if (mUsed == sizeof(mBlock))
            flush();
        mBlock[mUsed++] = c;
    }
    void write(const void* data, std::size_t n)
    {
        if (n == 0)
        {
            return; // an empty binary value may have no storage at all
        }
        if (n > sizeof(mBlock) - mUsed)
        {
            flush();
            if (n >= sizeof(mBlock))
            {
                mOstr.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
                return;
            }
        }
        std::memcpy(mBlock + mUsed, data, n);
        mUsed += n;
    }
    void be32(std::uint32_t v)
    {
        unsigned char b[4];
        storeBE32(b, v);
        write(b, 4);
    }
    void sized(char marker, const void* data, std::size_t n)
    {
        put(marker);
        be32(static_cast<std::uint32_t>(n));
        write(data, n);
    }
    void flush()
    {
        if (mUsed)
            mOstr.write(mBlock, static_cast<std::streamsize>(mUsed));
        mUsed = 0;
    }

private:
    std::ostream& mOstr;
    char mBlock[16384];
    std::size_t mUsed = 0;
};

int writeValue(BlockWriter& out, const ZySD& data)
{
    switch (data.type())
    {
    case ZySD::TypeMap:
    {
        out.put('{');
        out.be32(static_cast<std::uint32_t>(data.size()));
        int count = 1;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            out.sized('k', it->first.data(), it->first.size());
            count += writeValue(out, it->second);
        }
        out.put('}');
        return count;
    }
    case ZySD::TypeArray:
    {
        out.put('[');
        out.be32(static_cast<std::uint32_t>(data.size()));
        int count = 1;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
            count += writeValue(out, *it);
        out.put(']');
        return count;
    }
    case ZySD::TypeUndefined:
        out.put('!');
        break;
    case ZySD::TypeBoolean:
        out.put(data.asBoolean() ? '1' : '0');
        break;
    case ZySD::TypeInteger:
        out.put('i');
        out.be32(static_cast<std::uint32_t>(data.asInteger()));
        break;
    case ZySD::TypeReal:
    {
        unsigned char b[9] = {'r'};
        storeBE64(b + 1, doubleToBits(data.asReal()));
        out.write(b, sizeof(b));
        break;
    }
    case ZySD::TypeUUID:
    {
        const ZyUUID id = data.asUUID();
        out.put('u');
        out.write(id.mData, sizeof(id.mData));
        break;
    }
    case ZySD::TypeString:
    {
        const std::string& text = data.asStringRef();
        out.sized('s', text.data(), text.size());
        break;
    }
    case ZySD::TypeURI:
    {
        const std::string text = data.asString();
        out.sized('l', text.data(), text.size());
        break;
    }
    case ZySD::TypeDate:
    {
        // Unlike the real, the date's double goes out in little-endian order.
        unsigned char b[9] = {'d'};
        storeLE64(b + 1, doubleToBits(data.asDate().secondsSinceEpoch()));
        out.write(b, sizeof(b));
        break;
    }
    case ZySD::TypeBinary:
    {
        const ZySD::Binary& bytes = data.asBinary();
        out.sized('b', bytes.data(), bytes.size());
        break;
    }
    }
    return 1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
ZySDBinaryFormatter::ZySDBinaryFormatter(bool boolAlpha, const std::string& realFormat,
                                         e_formatter_options_type options)
    : ZySDFormatter(boolAlpha, realFormat, options)
{
}

int ZySDBinaryFormatter::format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                                     unsigned level) const
{
    BlockWriter out(ostr);
    return writeValue(out, data);
}

// ---------------------------------------------------------------------------------------------
// The reader takes its bytes straight from the stream buffer's get area through a cursor whose
// end is the nearer of the buffered bytes' end and the budget's end, so that a byte, a fixed
// field or a buffered body costs a compare and a copy. The cursor hands its consumption back to
// the stream buffer (and the budget) whenever it leaves that window: at the end of the parse, and
// on every slow path, which refills through the buffer's ordinary interface.
class ZySDBinaryParser::Input
{
public:
    Input(ZySDBinaryParser& parser, std::istream& istr) : mParser(parser), mStream(istr), mBuf(istr.rdbuf())
    {
        acquire();
    }
    ~Input() { sync(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// One byte within the budget, or EOF.
    int byte() { return mPos < mEnd ? static_cast<unsigned char>(*mPos++) : slowByte(); }
    /// The next byte without taking it, or EOF.
    int peek() { return mPos < mEnd ? static_cast<unsigned char>(*mPos) : slowPeek(); }
    /// Exactly N bytes within the budget; false (budget exceeded, or the stream failed at the
    /// end of input) otherwise.
    template <std::size_t N> bool fixed(void* out)
    {
        if (static_cast<std::size_t>(mEnd - mPos) < N)
            return slowFixed(out, N);
        std::memcpy(out, mPos, N);
        mPos += N;
        return true;
    }
    /// The next `length` bytes as a view into the buffer when they are all buffered within the
    /// budget (the view lasts until the next read); false, reading nothing, otherwise.
    bool view(std::size_t length, std::string_view& out)
    {
        if (static_cast<std::size_t>(mEnd - mPos) < length)
            return false;
        out = std::string_view(mPos, length);
        mPos += length;
        return true;
    }
    /// Exactly `length` bytes (none for 0 or less) within the budget. A body that is not all
    /// buffered grows as it arrives, so a lying length allocates no more than the input holds.
    template <typename Bytes> bool body(std::int64_t length, Bytes& out);
    /// A notation-style string after its opening quote, budgeted; the count read or -1.
    int quoted(std::string& out, char delim);
    /// Bytes buffered within the budget (every value takes at least one).
    std::size_t buffered() const { return static_cast<std::size_t>(mEnd - mPos); }
    /// The stream's state only changes on the slow paths, which bring it up to date.
    bool good() const { return mStream.good(); }
    bool failed() const { return mStream.fail(); }

private:
    std::int64_t& bytesLeft() { return mParser.mBytesLeft; }
    bool budgetOn() const { return mParser.mBudgetOn; }

    // Hands the bytes consumed through the cursor back to the stream buffer and the budget.
    void sync()
    {
        const std::ptrdiff_t used = mPos - mStart;
        if (budgetOn())
            bytesLeft() -= used;
        if (used > 0)
            ZyStreamBufAccess::consume(mBuf, static_cast<std::size_t>(used));
        mStart = mPos;
    }
    // Opens the window onto what the stream buffer holds now, cut at the budget's end.
    void acquire()
    {
        if (!mBuf)
        {
            mStart = mPos = mEnd = nullptr;
            return;
        }
        mStart = mPos = ZyStreamBufAccess::first(mBuf);
        mEnd = ZyStreamBufAccess::last(mBuf);
        if (budgetOn() && mEnd - mPos > bytesLeft())
            mEnd = mPos + std::max<std::int64_t>(bytesLeft(), 0);
    }
    bool fitsBudget(std::int64_t length)
    {
        if (mParser.fitsBudget(length))
            return true;
        mParser.noteBudgetExceeded();
        return false;
    }
    int slowByte()
    {
        sync();
        if (!fitsBudget(1))
            return EOF;
        const int c = mBuf ? mBuf->sbumpc() : EOF;
        if (c == EOF)
            mStream.setstate(std::ios::eofbit | std::ios::failbit);
        else if (budgetOn())
            --bytesLeft();
        acquire();
        return c;
    }
    int slowPeek()
    {
        sync();
        const int c = mBuf ? mBuf->sgetc() : EOF;
        acquire();
        return c;
    }
    bool slowFixed(void* out, std::size_t n)
    {
        sync();
        if (!fitsBudget(static_cast<std::int64_t>(n)))
            return false;
        const std::streamsize got = mBuf ? mBuf->sgetn(static_cast<char*>(out), static_cast<std::streamsize>(n)) : 0;
        if (budgetOn())
            bytesLeft() -= got;
        acquire();
        if (got != static_cast<std::streamsize>(n))
        {
            mStream.setstate(std::ios::eofbit | std::ios::failbit);
            return false;
        }
        return true;
    }
    bool anyFixed(void* out, std::size_t n)
    {
        if (static_cast<std::size_t>(mEnd - mPos) < n)
            return slowFixed(out, n);
        std::memcpy(out, mPos, n);
        mPos += n;
        return true;
    }

    ZySDBinaryParser& mParser;
    std::istream& mStream;
    std::streambuf* const mBuf;
    const char* mStart = nullptr; ///< where the stream buffer's read position stands
    const char* mPos = nullptr;
    const char* mEnd = nullptr;
};

template <typename Bytes> bool ZySDBinaryParser::Input::body(std::int64_t length, Bytes& out)
{
    if (length <= 0)
    {
        out.clear();
        return true;
    }
    if (static_cast<std::uint64_t>(length) <= buffered())
    {
        // Already buffered, as a whole document in memory always is: copied once, without first
        // filling the result with zeros.
        const auto* first = reinterpret_cast<const typename Bytes::value_type*>(mPos);
        out.assign(first, first + length);
        mPos += length;
        return true;
    }
    out.clear();
    sync();
    if (!fitsBudget(length))
        return false;
    std::int64_t done = 0;
    while (done < length)
    {
        const std::int64_t step = std::min(kBodyStep, length - done);
        out.resize(static_cast<std::size_t>(done + step));
        if (!anyFixed(reinterpret_cast<char*>(out.data()) + done, static_cast<std::size_t>(step)))
        {
            out.clear();
            return false;
        }
        done += step;
    }
    return true;
}

int ZySDBinaryParser::Input::quoted(std::string& out, char delim)
{
    sync();
    const int n = deserialize_string_delim(mStream, out, delim);
    if (n >= 0 && budgetOn() && (bytesLeft() -= n) < 0)
        mParser.noteBudgetExceeded();
    acquire();
    return n;
}

void ZySDBinaryParser::noteBudgetExceeded()
{
    if (!mBudgetExceeded)
        ZY_INFOS() << "Binary structured data goes beyond its byte budget." << ZY_ENDL;
    mBudgetExceeded = true;
}

bool ZySDBinaryParser::parseString(Input& in, std::string& value)
{
    unsigned char b[4];
    if (!in.fixed<4>(b))
        return false;
    const std::int32_t length = static_cast<std::int32_t>(loadBE32(b));
    if (length < 0)
        return false;
    return in.body(length, value);
}

int ZySDBinaryParser::doParse(std::istream& istr, ZySD& data, int max_depth)
{
    // The budget flag belongs to one whole parse.
    mBudgetExceeded = false;
    Input in(*this, istr);
    return parseValue(in, data, depthLimit(max_depth));
}

int ZySDBinaryParser::parseValue(Input& in, ZySD& data, int max_depth)
{
    const int marker = in.byte();
    if (marker == EOF)
    {
        if (mBudgetExceeded)
        {
            data.clear();
            return PARSE_ERROR;
        }
        return 0;
    }
    if (max_depth == 0)
    {
        ZY_INFOS() << "Binary structured data nests deeper than its limit." << ZY_ENDL;
        data.clear();
        return PARSE_ERROR;
    }

    const char* failure = nullptr;
    int count = 1;
    bool ok = true;
    switch (marker)
    {
    case '!':
        data.clear();
        break;
    case '1':
        data = true;
        break;
    case '0':
        data = false;
        break;
    case 'i':
    {
        unsigned char b[4];
        failure = "STREAM FAILURE reading binary integer.";
        if ((ok = in.fixed<4>(b)))
            data = static_cast<ZySD::Integer>(loadBE32(b));
        break;
    }
    case 'r':
    {
        unsigned char b[8];
        failure = "STREAM FAILURE reading binary real.";
        if ((ok = in.fixed<8>(b)))
            data = bitsToDouble(loadBE64(b));
        break;
    }
    case 'u':
    {
        ZyUUID id;
        failure = "STREAM FAILURE reading binary uuid.";
        if ((ok = in.fixed<sizeof(id.mData)>(id.mData)))
            data = std::move(id);
        break;
    }
    case 'd':
    {
        unsigned char b[8];
        failure = "STREAM FAILURE reading binary date.";
        if ((ok = in.fixed<8>(b)))
            data = ZyDate(bitsToDouble(loadLE64(b)));
        break;
    }
    case 's':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary string.";
        if ((ok = parseString(in, text)))
            data = std::move(text);
        break;
    }
    case 'l':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary link.";
        if ((ok = parseString(in, text)))
            data = ZyURI(text);
        break;
    }
    case 'b':
    {
        unsigned char b[4];
        ZySD::Binary bytes;
        failure = "STREAM FAILURE reading binary.";
        // A length of 0 or less is an empty blob.
        if ((ok = in.fixed<4>(b) && in.body(static_cast<std::int32_t>(loadBE32(b)), bytes)))
            data = std::move(bytes);
        break;
    }
    case '\'':
    case '"':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary (notation-style) string.";
        const int n = in.quoted(text, static_cast<char>(marker));
        if ((ok = n >= 0 && !mBudgetExceeded))
            data = std::move(text);
        break;
    }
    case '[':
        failure = "STREAM FAILURE reading binary array.";
        count = parseArray(in, data, max_depth - 1);
        ok = count != PARSE_ERROR && !data.isUndefined();
        ++count;
        break;
    case '{':
        failure = "STREAM FAILURE reading binary map.";
        count = parseMap(in, data, max_depth - 1);
        ok = count != PARSE_ERROR && !data.isUndefined();
        ++count;
        break;
    default:
        ZY_INFOS() << "Unrecognized character while parsing: int(" << static_cast<int>(static_cast<signed char>(marker))
                   << ")" << ZY_ENDL;
        ok = false;
        break;
    }

    if (failure && in.failed())
    {
        ZY_INFOS() << failure << ZY_ENDL;
        ok = false;
    }
    if (!ok)
    {
        data.clear();
        return PARSE_ERROR;
    }
    return count;
}

int ZySDBinaryParser::parseMap(Input& in, ZySD& map, int max_depth)
{
    map.clear();
    ZySD::map_t& members = zysd::mapMembers(map);
    unsigned char b[4];
    if (!in.fixed<4>(b))
        return PARSE_ERROR;
    const std::int32_t size = static_cast<std::int32_t>(loadBE32(b));
    int count = 0;
    int entries = 0;
    int c = in.byte();
    std::string keyText; // a key that is not buffered whole, or a quoted one
    while (c != '}' && entries < size)
    {
        if (!in.good() || mBudgetExceeded)
            return PARSE_ERROR;
        std::string_view key;
        if (c == 'k')
        {
            if (!in.fixed<4>(b))
                return PARSE_ERROR;
            const std::int32_t length = static_cast<std::int32_t>(loadBE32(b));
            if (length < 0)
                return PARSE_ERROR;
            if (!in.view(static_cast<std::size_t>(length), key))
            {
                if (!in.body(length, keyText))
                    return PARSE_ERROR;
                key = keyText;
            }
        }
        else if (c == '\'' || c == '"')
        {
            keyText.clear();
            if (in.quoted(keyText, static_cast<char>(c)) < 0 || mBudgetExceeded)
                return PARSE_ERROR;
            key = keyText;
        }
        // Any other byte starts an entry with an empty key.

        // Our writers give keys in order, so the end is the place to try first: a key past the
        // last one is appended after a single compare, any other is placed by a search. A
        // repeated key keeps its first value; the later one is parsed and dropped.
        const std::size_t before = members.size();
        const auto it =
            members.emplace_hint(members.end(), std::piecewise_construct, std::forward_as_tuple(key), std::tuple<>());
        int child;
        if (members.size() != before)
            child = parseValue(in, it->second, max_depth);
        else
        {
            ZySD dropped;
            child = parseValue(in, dropped, max_depth);
        }
        if (child <= 0)
            return PARSE_ERROR;
        ++entries;
        count += child;
        c = in.byte();
    }
    if (c != '}' || entries != size)
        return PARSE_ERROR;
    return count;
}

int ZySDBinaryParser::parseArray(Input& in, ZySD& array, int max_depth)
{
    array.clear();
    ZySD::array_t& elements = zysd::arrayElements(array);
    unsigned char b[4];
    if (!in.fixed<4>(b))
        return PARSE_ERROR;
    const std::int32_t size = static_cast<std::int32_t>(loadBE32(b));
    int count = 0;
    int steps = 0;
    if (size > 0 && in.peek() != ']')
    {
        // Every element takes at least a byte, so room for as many as the buffered input can
        // hold is made up front (within a cap); a larger claim grows the array only as
        // elements arrive. Any element short of the declared size fails the whole array.
        elements.reserve(std::min({static_cast<std::size_t>(size), in.buffered(), kReserveCap}));
        while (steps < size)
        {
            if (!in.good() || mBudgetExceeded)
                break;
            ZySD& slot = elements.emplace_back();
            const int child = parseValue(in, slot, max_depth);
            if (child == PARSE_ERROR)
                return PARSE_ERROR;
            if (child == 0)
                elements.pop_back();
            count += child;
            ++steps;
            if (in.peek() == ']')
                break;
        }
    }
    if (in.byte() != ']' || (size > 0 && steps != size))
        return PARSE_ERROR;
    return count;
}

// ---------------------------------------------------------------------------------------------
int ZySDSerialize::toBinary(const ZySD& sd, std::ostream& str)
{
    ZySDFormatter::ptr_t formatter = new ZySDBinaryFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
    return formatter->format(sd, str, ZySDFormatter::FMT_PLAIN);
}

int ZySDSerialize::fromBinary(ZySD& sd, std::istream& str, std::int64_t max_bytes, int max_depth)
{
    ZySDParser::ptr_t parser = new ZySDBinaryParser;
    return parser->parse(str, sd, max_bytes, max_depth);
}

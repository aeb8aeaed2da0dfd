// The binary form of ZySD: a marker byte per value, big-endian numbers and lengths (dates are
// little-endian doubles), length-prefixed strings and blobs, counted maps and arrays.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zystreambufaccess.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>

namespace
{
// Bodies longer than this are read in steps of this size, so a declared length that the input
// does not hold fails after reading what there is instead of allocating it all up front.
constexpr std::int64_t kBodyStep = 1 << 20;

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
void ZySDBinaryParser::noteBudgetExceeded()
{
    if (!mBudgetExceeded)
        ZY_INFOS() << "Binary structured data goes beyond its byte budget." << ZY_ENDL;
    mBudgetExceeded = true;
}

int ZySDBinaryParser::readByte(std::istream& istr)
{
    if (mBudgetOn && mBytesLeft < 1)
    {
        noteBudgetExceeded();
        return EOF;
    }
    const int c = istr.rdbuf()->sbumpc();
    if (c == EOF)
    {
        istr.setstate(std::ios::eofbit | std::ios::failbit);
        return EOF;
    }
    if (mBudgetOn)
        --mBytesLeft;
    return c;
}

bool ZySDBinaryParser::readFixed(std::istream& istr, void* out, std::size_t n)
{
    if (!fitsBudget(static_cast<std::int64_t>(n)))
    {
        noteBudgetExceeded();
        return false;
    }
    std::streambuf* sb = istr.rdbuf();
    if (ZyStreamBufAccess::buffered(sb) >= n)
    {
        // Already buffered, as a whole document in memory always is: a plain copy.
        std::memcpy(out, ZyStreamBufAccess::first(sb), n);
        ZyStreamBufAccess::consume(sb, n);
        if (mBudgetOn)
            mBytesLeft -= static_cast<std::int64_t>(n);
        return true;
    }
    const std::streamsize got = sb->sgetn(static_cast<char*>(out), static_cast<std::streamsize>(n));
    if (mBudgetOn)
        mBytesLeft -= got;
    if (got != static_cast<std::streamsize>(n))
    {
        istr.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    return true;
}

template <typename Bytes> bool ZySDBinaryParser::readBody(std::istream& istr, std::int64_t length, Bytes& out)
{
    out.clear();
    if (length <= 0)
        return true;
    if (!fitsBudget(length))
    {
        noteBudgetExceeded();
        return false;
    }
    std::int64_t done = 0;
    while (done < length)
    {
        const std::int64_t step = std::min(kBodyStep, length - done);
        out.resize(static_cast<std::size_t>(done + step));
        if (!readFixed(istr, reinterpret_cast<char*>(out.data()) + done, static_cast<std::size_t>(step)))
        {
            out.clear();
            return false;
        }
        done += step;
    }
    return true;
}

bool ZySDBinaryParser::parseString(std::istream& istr, std::string& value)
{
    unsigned char b[4];
    if (!readFixed(istr, b, 4))
        return false;
    const std::int32_t length = static_cast<std::int32_t>(loadBE32(b));
    if (length < 0)
        return false;
    std::streambuf* sb = istr.rdbuf();
    if (length > 0 && fitsBudget(length) && ZyStreamBufAccess::buffered(sb) >= static_cast<std::size_t>(length))
    {
        // Already buffered: copied once, without first filling the string with zeros.
        value.assign(ZyStreamBufAccess::first(sb), static_cast<std::size_t>(length));
        ZyStreamBufAccess::consume(sb, static_cast<std::size_t>(length));
        if (mBudgetOn)
            mBytesLeft -= length;
        return true;
    }
    return readBody(istr, length, value);
}

int ZySDBinaryParser::doParse(std::istream& istr, ZySD& data, int max_depth)
{
    // The budget flag belongs to one whole parse: cleared on entering the outermost value.
    if (mNesting == 0)
        mBudgetExceeded = false;
    struct NestingGuard
    {
        int& nesting;
        ~NestingGuard() { --nesting; }
    } guard{++mNesting};

    if (max_depth < 0)
        max_depth = depthLimit(max_depth);

    const int marker = readByte(istr);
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
        if ((ok = readFixed(istr, b, 4)))
            data = static_cast<ZySD::Integer>(loadBE32(b));
        break;
    }
    case 'r':
    {
        unsigned char b[8];
        failure = "STREAM FAILURE reading binary real.";
        if ((ok = readFixed(istr, b, 8)))
            data = bitsToDouble(loadBE64(b));
        break;
    }
    case 'u':
    {
        ZyUUID id;
        failure = "STREAM FAILURE reading binary uuid.";
        if ((ok = readFixed(istr, id.mData, sizeof(id.mData))))
            data = std::move(id);
        break;
    }
    case 'd':
    {
        unsigned char b[8];
        failure = "STREAM FAILURE reading binary date.";
        if ((ok = readFixed(istr, b, 8)))
            data = ZyDate(bitsToDouble(loadLE64(b)));
        break;
    }
    case 's':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary string.";
        if ((ok = parseString(istr, text)))
            data = std::move(text);
        break;
    }
    case 'l':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary link.";
        if ((ok = parseString(istr, text)))
            data = ZyURI(text);
        break;
    }
    case 'b':
    {
        unsigned char b[4];
        ZySD::Binary bytes;
        failure = "STREAM FAILURE reading binary.";
        // A length of 0 or less is an empty blob.
        if ((ok = readFixed(istr, b, 4) && readBody(istr, static_cast<std::int32_t>(loadBE32(b)), bytes)))
            data = std::move(bytes);
        break;
    }
    case '\'':
    case '"':
    {
        std::string text;
        failure = "STREAM FAILURE reading binary (notation-style) string.";
        const int n = deserialize_string_delim(istr, text, static_cast<char>(marker));
        if (n >= 0 && mBudgetOn && (mBytesLeft -= n) < 0)
            noteBudgetExceeded();
        if ((ok = n >= 0 && !mBudgetExceeded))
            data = std::move(text);
        break;
    }
    case '[':
        failure = "STREAM FAILURE reading binary array.";
        count = parseArray(istr, data, max_depth - 1);
        ok = count != PARSE_ERROR && !data.isUndefined();
        ++count;
        break;
    case '{':
        failure = "STREAM FAILURE reading binary map.";
        count = parseMap(istr, data, max_depth - 1);
        ok = count != PARSE_ERROR && !data.isUndefined();
        ++count;
        break;
    default:
        ZY_INFOS() << "Unrecognized character while parsing: int(" << static_cast<int>(static_cast<signed char>(marker))
                   << ")" << ZY_ENDL;
        ok = false;
        break;
    }

    if (failure && istr.fail())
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

int ZySDBinaryParser::parseMap(std::istream& istr, ZySD& map, int max_depth)
{
    map = ZySD::emptyMap();
    unsigned char b[4];
    if (!readFixed(istr, b, 4))
        return PARSE_ERROR;
    const std::int32_t size = static_cast<std::int32_t>(loadBE32(b));
    int count = 0;
    int entries = 0;
    int c = readByte(istr);
    std::string key;
    while (c != '}' && entries < size)
    {
        if (!istr.good() || mBudgetExceeded)
            return PARSE_ERROR;
        key.clear();
        if (c == 'k')
        {
            if (!parseString(istr, key))
                return PARSE_ERROR;
        }
        else if (c == '\'' || c == '"')
        {
            const int n = deserialize_string_delim(istr, key, static_cast<char>(c));
            if (n < 0)
                return PARSE_ERROR;
            if (mBudgetOn && (mBytesLeft -= n) < 0)
            {
                noteBudgetExceeded();
                return PARSE_ERROR;
            }
        }
        // Any other byte starts an entry with an empty key.

        // A repeated key keeps its first value; the later one is parsed and dropped.
        const int before = map.size();
        ZySD& slot = map[std::string_view(key)];
        ZySD dropped;
        const int child = doParse(istr, map.size() != before ? slot : dropped, max_depth);
        if (child <= 0)
            return PARSE_ERROR;
        ++entries;
        count += child;
        c = readByte(istr);
    }
    if (c != '}' || entries != size)
        return PARSE_ERROR;
    return count;
}

int ZySDBinaryParser::parseArray(std::istream& istr, ZySD& array, int max_depth)
{
    array = ZySD::emptyArray();
    unsigned char b[4];
    if (!readFixed(istr, b, 4))
        return PARSE_ERROR;
    const std::int32_t size = static_cast<std::int32_t>(loadBE32(b));
    std::streambuf* sb = istr.rdbuf();
    int count = 0;
    int steps = 0;
    if (size > 0 && sb->sgetc() != ']')
    {
        // Every element takes at least a byte, so a declared size that the buffered input can
        // hold is sized up front; a larger claim grows the array only as elements arrive. Any
        // element short of the declared size fails the whole array.
        const bool presized = static_cast<std::size_t>(size) <= ZyStreamBufAccess::buffered(sb);
        ZySD::array_iterator next;
        if (presized)
        {
            (void)array[static_cast<std::size_t>(size) - 1];
            next = array.beginArray();
        }
        while (steps < size)
        {
            if (!istr.good() || mBudgetExceeded)
                break;
            ZySD& slot = presized ? *next++ : array.append(ZySD());
            const int child = doParse(istr, slot, max_depth);
            if (child == PARSE_ERROR)
                return PARSE_ERROR;
            if (child == 0 && !presized)
                array.erase(array.size() - 1);
            count += child;
            ++steps;
            if (sb->sgetc() == ']')
                break;
        }
    }
    if (readByte(istr) != ']' || (size > 0 && steps != size))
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

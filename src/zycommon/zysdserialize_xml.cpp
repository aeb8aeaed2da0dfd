// The XML form of ZySD: a small vocabulary inside a <zysd> root, written directly and read with
// the Expat push parser, within a byte budget and a nesting limit.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zystreambufaccess.h"
#include "zystring.h"

#include <apr_base64.h>
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{
enum Element
{
    ELEMENT_ZYSD,
    ELEMENT_KEY,
    ELEMENT_UNDEF,
    ELEMENT_BOOL,
    ELEMENT_INTEGER,
    ELEMENT_REAL,
    ELEMENT_STRING,
    ELEMENT_UUID,
    ELEMENT_DATE,
    ELEMENT_URI,
    ELEMENT_BINARY,
    ELEMENT_MAP,
    ELEMENT_ARRAY,
    ELEMENT_UNKNOWN,
};

// Called twice per element: dispatch on the first letter, then compare the rest of the name and
// its terminating zero as one fixed-size block, which the compiler turns into a few loads.
template <std::size_t N> bool nameIs(const char* name, const char (&word)[N])
{
    return std::memcmp(name + 1, word + 1, N - 1) == 0;
}

Element classify(const char* name)
{
    switch (name[0])
    {
    case 'a':
        return nameIs(name, "array") ? ELEMENT_ARRAY : ELEMENT_UNKNOWN;
    case 'b':
        if (name[1] == 'o')
            return nameIs(name, "boolean") ? ELEMENT_BOOL : ELEMENT_UNKNOWN;
        return nameIs(name, "binary") ? ELEMENT_BINARY : ELEMENT_UNKNOWN;
    case 'd':
        return nameIs(name, "date") ? ELEMENT_DATE : ELEMENT_UNKNOWN;
    case 'i':
        return nameIs(name, "integer") ? ELEMENT_INTEGER : ELEMENT_UNKNOWN;
    case 'k':
        return nameIs(name, "key") ? ELEMENT_KEY : ELEMENT_UNKNOWN;
    case 'm':
        return nameIs(name, "map") ? ELEMENT_MAP : ELEMENT_UNKNOWN;
    case 'r':
        return nameIs(name, "real") ? ELEMENT_REAL : ELEMENT_UNKNOWN;
    case 's':
        return nameIs(name, "string") ? ELEMENT_STRING : ELEMENT_UNKNOWN;
    case 'u':
        switch (name[1])
        {
        case 'u':
            return nameIs(name, "uuid") ? ELEMENT_UUID : ELEMENT_UNKNOWN;
        case 'r':
            return nameIs(name, "uri") ? ELEMENT_URI : ELEMENT_UNKNOWN;
        case 'n':
            return nameIs(name, "undef") ? ELEMENT_UNDEF : ELEMENT_UNKNOWN;
        default:
            return ELEMENT_UNKNOWN;
        }
    case 'z':
        return nameIs(name, "zysd") ? ELEMENT_ZYSD : ELEMENT_UNKNOWN;
    default:
        return ELEMENT_UNKNOWN;
    }
}

// The secret for Expat's name hashes, drawn once per process (see installHandlers); 0 when the
// system offers no random source, and Expat then draws its own for each parser.
unsigned long processHashSalt()
{
    static const unsigned long salt = []() -> unsigned long {
        try
        {
            std::random_device device;
            unsigned long value = 0;
            while (value == 0)
                value = static_cast<unsigned long>(device()) << 32 ^ device();
            return value;
        }
        catch (const std::exception&)
        {
            return 0;
        }
    }();
    return salt;
}

// White space as the C library's "C" locale and the regular-expression class \s know it.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The integer element's text as "%d" reads it: leading white space, a sign and digits, the rest
// ignored. The number is taken as a long (saturating beyond its range) and wraps to 32 bits, as
// the C library's conversion stores it.
bool scanInteger(const std::string& text, ZySD::Integer& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && isSpace(*p))
        ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && *p == '+')
        ++p; // from_chars takes a minus sign but not a plus sign
    const char* digits = p + negative;
    if (digits == end || *digits < '0' || *digits > '9')
        return false;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::result_out_of_range)
        value = negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    out = static_cast<ZySD::Integer>(static_cast<std::uint32_t>(value));
    return true;
}

// A real's text converts as a ZySD string does; plain decimal text, by far the most common,
// takes a direct path that gives the same result without a string stream: a number that starts
// with a digit or a point (after at most one sign) and that from_chars takes whole can only be
// made of digits, signs, points and exponent letters.
ZySD::Real textToReal(const std::string& text)
{
    if (!text.empty())
    {
        const char* begin = text.data();
        const char* end = begin + text.size();
        // A leading plus sign is taken by the stream but not by from_chars: step over one.
        if (*begin == '+' && text.size() > 1 && begin[1] != '+' && begin[1] != '-')
            ++begin;
        const char lead = *begin == '-' && begin + 1 != end ? begin[1] : *begin;
        if ((lead >= '0' && lead <= '9') || lead == '.')
        {
            double value = 0.0;
            const auto [ptr, ec] = std::from_chars(begin, end, value);
            if (ec == std::errc() && ptr == end)
                return value;
        }
    }
    return ZySD(text).asReal();
}

// Base64 text with any white space in it left out (documents break long data over lines).
ZySD::Binary decodeBase64(const std::string& text)
{
    const char* encoded = text.c_str();
    std::string compact;
    if (std::any_of(text.begin(), text.end(), isSpace))
    {
        compact.reserve(text.size());
        for (char c : text)
            if (!isSpace(c))
                compact += c;
        encoded = compact.c_str();
    }
    ZySD::Binary bytes(static_cast<std::size_t>(apr_base64_decode_len(encoded)));
    const int len = apr_base64_decode_binary(bytes.data(), encoded);
    bytes.resize(len > 0 ? static_cast<std::size_t>(len) : 0);
    return bytes;
}
} // namespace

// ---------------------------------------------------------------------------------------------
class ZySDXMLParser::Impl
{
public:
    // Created for UTF-8 at once: the state a reset to "utf-8" gives, without initialising the
    // new parser a second time.
    explicit Impl(bool report_errors) : mReportErrors(report_errors), mParser(XML_ParserCreate("utf-8"))
    {
        installHandlers();
    }
    ~Impl() { XML_ParserFree(mParser); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void reset();
    /// Chunks ending at line ends, so an embedded document is read up to its last line only.
    int parse(std::istream& input, ZySD& data, bool budgetOn, std::int64_t& bytesLeft, int max_depth);
    int parseLines(std::istream& input, ZySD& data, int max_depth);
    void parsePart(const char* buf, int len);

private:
    static void XMLCALL sStartElementHandler(void* data, const XML_Char* name, const XML_Char** atts)
    {
        static_cast<Impl*>(data)->startElement(name, atts);
    }
    static void XMLCALL sEndElementHandler(void* data, const XML_Char* name)
    {
        static_cast<Impl*>(data)->endElement(name);
    }
    static void XMLCALL sCharacterDataHandler(void* data, const XML_Char* s, int len)
    {
        static_cast<Impl*>(data)->mText.append(s, static_cast<std::size_t>(len));
    }

    void startElement(const XML_Char* name, const XML_Char** atts);
    void endElement(const XML_Char* name);
    void startIgnoring()
    {
        mIgnoring = true;
        mIgnoreUntilDepth = mElementDepth;
    }
    void installHandlers();
    void skipLineEnds(std::istream& input);
    /// Ends the parse early: the value would nest deeper than allowed.
    void refuseDepth();

    bool mReportErrors;
    XML_Parser mParser;
    ZySD mOutput;
    int mValueCount = 0;
    bool mInsideRoot = false;
    bool mRootClosed = false;
    bool mDepthExceeded = false;
    int mMaxDepth = ZySDParser::MAX_NESTING;
    /// An open value and its element, which tells whether it is a map or an array without asking
    /// the value.
    struct OpenValue
    {
        ZySD* value;
        Element element;
        /// The storage of a map's members or an array's elements, filled directly.
        void* storage;
    };
    std::vector<OpenValue> mOpenValues;
    int mElementDepth = 0;
    bool mIgnoring = false;
    int mIgnoreUntilDepth = 0;
    std::string mPendingKey;
    std::string mText;
};

void ZySDXMLParser::Impl::reset()
{
    mOutput.clear();
    mValueCount = 0;
    mInsideRoot = false;
    mRootClosed = false;
    mDepthExceeded = false;
    mElementDepth = 0;
    mIgnoring = false;
    mIgnoreUntilDepth = 0;
    mOpenValues.clear();
    mPendingKey.clear();
    mText.clear();

    XML_ParserReset(mParser, "utf-8");
    installHandlers();
}

void ZySDXMLParser::Impl::installHandlers()
{
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, sStartElementHandler, sEndElementHandler);
    XML_SetCharacterDataHandler(mParser, sCharacterDataHandler);
    // Expat salts its name hashes against flooding with a secret it draws from the system for
    // every parser, which costs small documents a good part of their reading time; one secret
    // drawn per process keeps the hashes unpredictable from outside.
    if (const unsigned long salt = processHashSalt())
        (void)XML_SetHashSalt(mParser, salt);
}

void ZySDXMLParser::Impl::refuseDepth()
{
    mDepthExceeded = true;
    startIgnoring();
    XML_StopParser(mParser, XML_FALSE);
}

void ZySDXMLParser::Impl::startElement(const XML_Char* name, const XML_Char** atts)
{
    ++mElementDepth;
    if (mIgnoring)
        return;

    const Element element = classify(name);
    mText.clear();

    switch (element)
    {
    case ELEMENT_KEY:
        if (mOpenValues.empty() || mOpenValues.back().element != ELEMENT_MAP)
            startIgnoring();
        return;
    case ELEMENT_ZYSD:
        if (mInsideRoot)
            startIgnoring();
        else
            mInsideRoot = true;
        return;
    case ELEMENT_BINARY:
        for (const XML_Char** att = atts; att && att[0]; att += 2)
        {
            if (std::strcmp(att[0], "encoding") == 0 && std::strcmp(att[1], "base64") != 0)
            {
                startIgnoring();
                return;
            }
        }
        break;
    default:
        break;
    }

    if (!mInsideRoot)
    {
        startIgnoring();
        return;
    }

    ZySD* slot = nullptr;
    if (mOpenValues.empty())
    {
        slot = &mOutput;
    }
    else
    {
        OpenValue& parent = mOpenValues.back();
        if (parent.element == ELEMENT_MAP)
        {
            if (mPendingKey.empty())
            {
                startIgnoring();
                return;
            }
            if (static_cast<int>(mOpenValues.size()) >= mMaxDepth)
                return refuseDepth();
            // Keys usually come in order: the end is tried first, with a single compare. A key
            // already present gives its entry, whose value the new one replaces.
            ZySD::map_t& members = *static_cast<ZySD::map_t*>(parent.storage);
            slot = &members
                        .emplace_hint(members.end(), std::piecewise_construct,
                                      std::forward_as_tuple(std::string_view(mPendingKey)), std::tuple<>())
                        ->second;
            mPendingKey.clear();
        }
        else if (parent.element == ELEMENT_ARRAY)
        {
            if (static_cast<int>(mOpenValues.size()) >= mMaxDepth)
                return refuseDepth();
            slot = &static_cast<ZySD::array_t*>(parent.storage)->emplace_back();
        }
        else
        {
            startIgnoring();
            return;
        }
    }
    if (mMaxDepth < 1)
        return refuseDepth();

    void* storage = nullptr;
    if (element == ELEMENT_MAP || element == ELEMENT_ARRAY)
    {
        // A new, empty container, even where a repeated key held one before.
        slot->clear();
        if (element == ELEMENT_MAP)
            storage = &zysd::mapMembers(*slot);
        else
            storage = &zysd::arrayElements(*slot);
    }
    mOpenValues.push_back({slot, element, storage});
    ++mValueCount;
}

void ZySDXMLParser::Impl::endElement(const XML_Char* name)
{
    const int depth = mElementDepth--;
    if (mIgnoring)
    {
        if (depth <= mIgnoreUntilDepth)
            mIgnoring = false;
        return;
    }

    const Element element = classify(name);
    if (element == ELEMENT_KEY)
    {
        mPendingKey = mText;
        return;
    }
    if (element == ELEMENT_ZYSD)
    {
        if (mInsideRoot)
        {
            mInsideRoot = false;
            mRootClosed = true;
            // Nothing after the root's end tag belongs to this document.
            XML_StopParser(mParser, XML_FALSE);
        }
        return;
    }
    if (!mInsideRoot || mOpenValues.empty())
        return;

    ZySD& value = *mOpenValues.back().value;
    mOpenValues.pop_back();
    switch (element)
    {
    case ELEMENT_BOOL:
        value = mText == "true" || mText == "1";
        break;
    case ELEMENT_INTEGER:
    {
        ZySD::Integer number = 0;
        value = scanInteger(mText, number) ? number : ZySD(mText).asInteger();
        break;
    }
    case ELEMENT_REAL:
        value = textToReal(mText);
        break;
    case ELEMENT_STRING:
        value = mText;
        break;
    case ELEMENT_UUID:
    {
        // As a string value converts: bad text gives the null UUID.
        ZyUUID id;
        (void)id.set(mText, false);
        value = id;
        break;
    }
    case ELEMENT_DATE:
    {
        // As a string value converts: bad text gives the epoch.
        ZyDate date;
        (void)date.fromString(mText);
        value = date;
        break;
    }
    case ELEMENT_URI:
        value = ZyURI(mText);
        break;
    case ELEMENT_BINARY:
        value = decodeBase64(mText);
        break;
    case ELEMENT_MAP:
    case ELEMENT_ARRAY:
        break;
    default:
        value.clear();
        break;
    }
    mText.clear();
}

void ZySDXMLParser::Impl::skipLineEnds(std::istream& input)
{
    std::streambuf* sb = input.rdbuf();
    for (int c = sb->sgetc(); c == '\r' || c == '\n'; c = sb->snextc())
    {
    }
}

int ZySDXMLParser::Impl::parse(std::istream& input, ZySD& data, bool budgetOn, std::int64_t& bytesLeft,
                               int max_depth)
{
    mMaxDepth = max_depth;
    std::streambuf* sb = input.rdbuf();
    XML_Status status = XML_STATUS_OK;
    bool overBudget = false;
    // The last chunk handed over, for the error message: it stays in Expat's buffer until the
    // next chunk is asked for, and one is asked for only when there are bytes to put in it.
    const char* lastChunk = nullptr;
    int lastChunkSize = 0;

    while (input.good())
    {
        // The budget caps the chunk up front, so the byte loop itself stays minimal.
        int limit = 1024;
        if (budgetOn && bytesLeft < limit)
            limit = bytesLeft > 0 ? static_cast<int>(bytesLeft) : 0;
        if (limit == 0)
        {
            overBudget = true;
            break;
        }
        if (sb->sgetc() == EOF)
        {
            input.setstate(std::ios::eofbit);
            break;
        }
        char* buffer = static_cast<char*>(XML_GetBuffer(mParser, 1024));
        if (!buffer)
            break;
        int count = 0;
        while (count < limit)
        {
            const std::size_t buffered = ZyStreamBufAccess::buffered(sb);
            if (buffered == 0)
            {
                // Nothing buffered: one byte through the buffer's own reading, which refills it.
                const int c = sb->sbumpc();
                if (c == EOF)
                {
                    input.setstate(std::ios::eofbit);
                    break;
                }
                buffer[count++] = static_cast<char>(c);
                if (c == '\n' || c == '\r')
                    break;
                continue;
            }
            // The buffered bytes up to and including the first line end, within the chunk.
            const char* first = ZyStreamBufAccess::first(sb);
            const char* stop = first + std::min(buffered, static_cast<std::size_t>(limit - count));
            const std::size_t span = static_cast<std::size_t>(stop - first);
            const char* feed = static_cast<const char*>(std::memchr(first, '\n', span));
            const char* ret = static_cast<const char*>(std::memchr(first, '\r', feed ? static_cast<std::size_t>(feed - first) : span));
            const char* p = ret ? ret : feed ? feed : stop;
            const bool lineEnd = p != stop;
            const std::size_t n = static_cast<std::size_t>(p - first) + (lineEnd ? 1 : 0);
            std::memcpy(buffer + count, first, n);
            ZyStreamBufAccess::consume(sb, n);
            count += static_cast<int>(n);
            if (lineEnd)
                break;
        }
        if (budgetOn)
        {
            bytesLeft -= count;
            // The chunk stopped at the budget rather than at a line end or the input's end.
            overBudget = count == limit && bytesLeft <= 0;
        }
        lastChunk = buffer;
        lastChunkSize = count;
        status = XML_ParseBuffer(mParser, count, XML_FALSE);
        if (status == XML_STATUS_ERROR || overBudget)
            break;
    }

    // A document that ends within the budget is whole even when the budget is spent.
    if (overBudget && !mRootClosed && sb->sgetc() == EOF)
        overBudget = false;

    if (status != XML_STATUS_ERROR && !overBudget && !mDepthExceeded)
        status = XML_Parse(mParser, "", 0, XML_TRUE);

    if (!mDepthExceeded && !(overBudget && !mRootClosed) && (status != XML_STATUS_ERROR || mRootClosed))
    {
        skipLineEnds(input);
        data = mOutput;
        return mValueCount;
    }

    if (mReportErrors)
    {
        if (mDepthExceeded)
            ZY_INFOS() << "ZySDXMLParser::Impl::parse: nesting deeper than " << mMaxDepth << ZY_ENDL;
        else if (overBudget)
            ZY_INFOS() << "ZySDXMLParser::Impl::parse: document goes beyond its byte budget" << ZY_ENDL;
        else if (lastChunkSize > 0)
            ZY_INFOS() << "ZySDXMLParser::Impl::parse: XML_STATUS_ERROR parsing:"
                       << std::string_view(lastChunk, static_cast<std::size_t>(lastChunkSize - 1)) << ZY_ENDL;
        else
            ZY_INFOS() << "ZySDXMLParser::Impl::parse: XML_STATUS_ERROR, null buffer" << ZY_ENDL;
    }
    data.clear();
    return PARSE_ERROR;
}

int ZySDXMLParser::Impl::parseLines(std::istream& input, ZySD& data, int max_depth)
{
    mMaxDepth = max_depth;
    data.clear();
    skipLineEnds(input);

    XML_Status status = XML_STATUS_OK;
    while (!mRootClosed && !mDepthExceeded)
    {
        if (!input.good())
        {
            status = XML_Parse(mParser, "", 0, XML_TRUE);
            break;
        }
        char* buffer = static_cast<char*>(XML_GetBuffer(mParser, 1024));
        if (!buffer)
        {
            status = XML_STATUS_ERROR;
            break;
        }
        input.getline(buffer, 1024);
        const std::streamsize count = input.gcount();
        if (count > 0)
        {
            // The line read took the line feed and left a terminator in its place: give the
            // line feed back to the parser. An overlong line goes on at the next round.
            const bool tookLineFeed = !(input.rdstate() & (std::ios::eofbit | std::ios::failbit));
            input.clear();
            if (tookLineFeed)
                buffer[count - 1] = '\n';
        }
        status = XML_ParseBuffer(mParser, static_cast<int>(count), XML_FALSE);
        if (status == XML_STATUS_ERROR)
            break;
    }

    if (mDepthExceeded || (status == XML_STATUS_ERROR && !mRootClosed))
    {
        if (mReportErrors)
        {
            if (mDepthExceeded)
                ZY_INFOS() << "ZySDXMLParser::Impl::parseLines: nesting deeper than " << mMaxDepth << ZY_ENDL;
            else
                ZY_INFOS() << "ZySDXMLParser::Impl::parseLines: XML_STATUS_ERROR" << ZY_ENDL;
        }
        data.clear();
        return PARSE_ERROR;
    }
    skipLineEnds(input);
    data = mOutput;
    return mValueCount;
}

void ZySDXMLParser::Impl::parsePart(const char* buf, int len)
{
    if (buf && len > 0 && XML_Parse(mParser, buf, len, XML_FALSE) == XML_STATUS_ERROR)
        ZY_INFOS() << "Unexpected XML parsing error at start" << ZY_ENDL;
}

// ---------------------------------------------------------------------------------------------
ZySDXMLParser::ZySDXMLParser(bool report_errors) : mImpl(std::make_unique<Impl>(report_errors))
{
}

ZySDXMLParser::~ZySDXMLParser() = default;

void ZySDXMLParser::parsePart(const char* buf, int len)
{
    mImpl->parsePart(buf, len);
}

int ZySDXMLParser::doParse(std::istream& istr, ZySD& data, int max_depth)
{
    const int depth = depthLimit(max_depth);
    if (mLineByLine)
        return mImpl->parseLines(istr, data, depth);
    return mImpl->parse(istr, data, mBudgetOn, mBytesLeft, depth);
}

void ZySDXMLParser::doReset()
{
    mImpl->reset();
}

// ---------------------------------------------------------------------------------------------
ZySDXMLFormatter::ZySDXMLFormatter(bool boolAlpha, const std::string& realFormat, e_formatter_options_type options)
    : ZySDFormatter(boolAlpha, realFormat, options)
{
}

int ZySDXMLFormatter::format(const ZySD& data, std::ostream& ostr, e_formatter_options_type options) const
{
    const std::streamsize oldPrecision = ostr.precision(25);
    ostr << "<zysd>";
    if (options & FMT_PRETTY)
        ostr << "\n";
    const int count = format_impl(data, ostr, options, 1);
    ostr << "</zysd>\n";
    ostr.precision(oldPrecision);
    return count;
}

/// Output of one value and its children, gathered in a block and handed to the stream in
/// large writes rather than through a formatted stream operation per piece.
struct ZySDXMLFormatter::Writer
{
    std::ostream& ostr;
    const bool pretty;
    const bool boolWords;
    const int precision;
    std::string out;

    void flushIfLarge()
    {
        if (out.size() >= 65536)
        {
            ostr.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    }
    void indent(unsigned level)
    {
        if (pretty)
            out.append(4 * static_cast<std::size_t>(level), ' ');
    }
    void eol()
    {
        if (pretty)
            out += '\n';
    }
    void escaped(const std::string& text)
    {
        for (char c : text)
        {
            switch (c)
            {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
            }
        }
    }
    /// A whole element: indent, open tag, text, close tag, line end.
    void element(unsigned level, const char* open, const std::string& text, const char* close)
    {
        indent(level);
        out += open;
        out += text;
        out += close;
        eol();
    }
    void line(unsigned level, const char* text)
    {
        indent(level);
        out += text;
        eol();
    }
};

int ZySDXMLFormatter::format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                                  unsigned level) const
{
    Writer writer{ostr, (options & FMT_PRETTY) != 0, mBoolWords || (ostr.flags() & std::ios::boolalpha),
                     static_cast<int>(ostr.precision()), std::string()};
    const int count = formatValue(writer, data, level);
    ostr.write(writer.out.data(), static_cast<std::streamsize>(writer.out.size()));
    return count;
}

int ZySDXMLFormatter::formatValue(Writer& w, const ZySD& data, unsigned level) const
{
    w.flushIfLarge();
    int count = 1;
    switch (data.type())
    {
    case ZySD::TypeMap:
        if (data.size() == 0)
        {
            w.line(level, "<map />");
            break;
        }
        w.line(level, "<map>");
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            w.indent(level);
            w.out += "<key>";
            w.escaped(it->first);
            w.out += "</key>";
            w.eol();
            count += formatValue(w, it->second, level + 1);
        }
        w.line(level, "</map>");
        break;
    case ZySD::TypeArray:
        if (data.size() == 0)
        {
            w.line(level, "<array />");
            break;
        }
        w.line(level, "<array>");
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
            count += formatValue(w, *it, level + 1);
        w.line(level, "</array>");
        break;
    case ZySD::TypeUndefined:
        w.line(level, "<undef />");
        break;
    case ZySD::TypeBoolean:
    {
        const bool value = data.asBoolean();
        w.line(level, w.boolWords ? (value ? "<boolean>true</boolean>" : "<boolean>false</boolean>")
                                  : (value ? "<boolean>1</boolean>" : "<boolean>0</boolean>"));
        break;
    }
    case ZySD::TypeInteger:
        w.element(level, "<integer>", std::to_string(data.asInteger()), "</integer>");
        break;
    case ZySD::TypeReal:
    {
        std::string text;
        if (mRealFormatText.empty())
        {
            // What the stream writes for a double at its precision.
            char buf[64];
            const int n = std::snprintf(buf, sizeof(buf), "%.*g", w.precision, data.asReal());
            text.assign(buf, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(buf) - 1) : 0);
        }
        else
        {
            std::ostringstream real;
            formatReal(data.asReal(), real);
            text = real.str();
        }
        w.element(level, "<real>", text, "</real>");
        break;
    }
    case ZySD::TypeString:
        if (data.asStringRef().empty())
        {
            w.line(level, "<string />");
            break;
        }
        w.indent(level);
        w.out += "<string>";
        w.escaped(data.asStringRef());
        w.out += "</string>";
        w.eol();
        break;
    case ZySD::TypeUUID:
    {
        const ZyUUID id = data.asUUID();
        if (id.isNull())
            w.line(level, "<uuid />");
        else
            w.element(level, "<uuid>", id.asString(), "</uuid>");
        break;
    }
    case ZySD::TypeDate:
        w.element(level, "<date>", data.asDate().asString(), "</date>");
        break;
    case ZySD::TypeURI:
        w.indent(level);
        w.out += "<uri>";
        w.escaped(data.asString());
        w.out += "</uri>";
        w.eol();
        break;
    case ZySD::TypeBinary:
    {
        const ZySD::Binary& bytes = data.asBinary();
        if (bytes.empty())
        {
            w.line(level, "<binary />");
            break;
        }
        const int inLen = static_cast<int>(bytes.size());
        std::string encoded(static_cast<std::size_t>(apr_base64_encode_len(inLen)), '\0');
        const int outLen = apr_base64_encode_binary(encoded.data(), bytes.data(), inLen);
        encoded.resize(outLen > 0 ? static_cast<std::size_t>(outLen - 1) : 0); // without the terminating zero
        w.element(level, "<binary encoding=\"base64\">", encoded, "</binary>");
        break;
    }
    }
    return count;
}

std::string ZySDXMLFormatter::escapeString(const std::string& in)
{
    return ZyStringFn::xml_encode(in, true);
}

// ---------------------------------------------------------------------------------------------
int ZySDSerialize::toXML(const ZySD& sd, std::ostream& str)
{
    ZySDFormatter::ptr_t formatter = new ZySDXMLFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
    return formatter->format(sd, str, ZySDFormatter::FMT_PLAIN);
}

int ZySDSerialize::toPrettyXML(const ZySD& sd, std::ostream& str)
{
    ZySDFormatter::ptr_t formatter = new ZySDXMLFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
    return formatter->format(sd, str, ZySDFormatter::FMT_PRETTY);
}

int ZySDSerialize::fromXMLEmbedded(ZySD& sd, std::istream& str, bool emit_errors)
{
    ZySDParser::ptr_t parser = new ZySDXMLParser(emit_errors);
    return parser->parse(str, sd, NO_BYTE_LIMIT, -1);
}

int ZySDSerialize::fromXMLDocument(ZySD& sd, std::istream& str, bool emit_errors)
{
    ZySDParser::ptr_t parser = new ZySDXMLParser(emit_errors);
    return parser->parseLines(str, sd);
}

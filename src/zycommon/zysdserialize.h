// Turning ZySD values into bytes and back: the parser and formatter bases shared by every
// serial form (each parser keeps a byte budget and honours a depth limit), the notation form,
// and ZySDSerialize, which writes a form behind a one-line header and reads any form back.
#pragma once

#include "zypointer.h"
#include "zyrefcount.h"
#include "zysd.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

class ZySDParser : public ZyRefCount
{
public:
    typedef ZyPointer<ZySDParser> ptr_t;

    /// The count every parse step returns on failure.
    static constexpr int PARSE_ERROR = -1;
    /// The nesting that a parse with no depth limit (-1) still stops at, so that hostile input
    /// cannot exhaust the stack.
    static constexpr int MAX_NESTING = 256;

    ZySDParser();

    /// Reads one value within `max_bytes` (-1: no budget) and `max_depth` (-1: no limit but
    /// MAX_NESTING); returns the count of values read, 0 for no input, or PARSE_ERROR.
    [[nodiscard]] int parse(std::istream& istr, ZySD& data, std::int64_t max_bytes, int max_depth = -1);
    /// Reads one value without a budget, line by line where the form cares.
    [[nodiscard]] int parseLines(std::istream& istr, ZySD& data);
    void reset() { doReset(); }

    /// The depth passed to doParse for a requested limit: -1 becomes MAX_NESTING.
    static int depthLimit(int max_depth) { return max_depth < 0 ? MAX_NESTING : max_depth; }

protected:
    ~ZySDParser() override;

    virtual int doParse(std::istream& istr, ZySD& data, int max_depth) = 0;
    virtual void doReset() {}

    // Stream access that keeps the byte budget: every byte taken is deducted, a byte put back
    // is added again.
    int get(std::istream& istr);
    /// get(), inline for the readers' inner loops.
    int takeChar(std::istream& istr)
    {
        if (istr.good())
        {
            const int c = istr.rdbuf()->sbumpc();
            if (c != std::char_traits<char>::eof())
            {
                if (mBudgetOn)
                    --mBytesLeft;
                return c;
            }
            istr.setstate(std::ios::eofbit | std::ios::failbit);
            return c;
        }
        istr.setstate(std::ios::failbit);
        return std::char_traits<char>::eof();
    }
    std::istream& get(std::istream& istr, char* s, std::streamsize n, char delim);
    std::istream& ignore(std::istream& istr);
    std::istream& putback(std::istream& istr, char c);
    std::istream& read(std::istream& istr, char* s, std::streamsize n);
    void account(std::int64_t bytes);
    /// Whether a sized read of `length` bytes fits the remaining budget.
    bool fitsBudget(std::int64_t length) const { return !mBudgetOn || length <= mBytesLeft; }

    bool mBudgetOn = true;
    std::int64_t mBytesLeft = 0;
    bool mLineByLine = false;

    friend struct ZySDParserBudget;
};

class ZySDFormatter : public ZyRefCount
{
public:
    typedef ZyPointer<ZySDFormatter> ptr_t;

    /// A bit set of output options.
    enum e_formatter_options_type
    {
        OPTIONS_NONE = 0,
        FMT_PLAIN = 0,      ///< compact output
        FMT_PRETTY = 1,     ///< line feeds and indentation
        FMT_HEX_BINARY = 2, ///< notation writes binary values as hexadecimal text
    };

    ZySDFormatter(bool boolAlpha = false, const std::string& realFormat = "",
                  e_formatter_options_type options = FMT_HEX_BINARY);

    void boolalpha(bool alpha) { mBoolWords = alpha; }
    void realFormat(const std::string& format) { mRealFormatText = format; }

    /// Writes the value; returns the count of values written.
    virtual int format(const ZySD& data, std::ostream& ostr, e_formatter_options_type options) const;
    int format(const ZySD& data, std::ostream& ostr) const { return format(data, ostr, mDefaultOptions); }

    virtual int format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                            unsigned level) const = 0;

protected:
    ~ZySDFormatter() override;

    void formatReal(ZySD::Real real, std::ostream& ostr) const;

    bool mBoolWords;
    std::string mRealFormatText;
    e_formatter_options_type mDefaultOptions;
};

inline ZySDFormatter::e_formatter_options_type operator|(ZySDFormatter::e_formatter_options_type a,
                                                         ZySDFormatter::e_formatter_options_type b)
{
    return static_cast<ZySDFormatter::e_formatter_options_type>(static_cast<int>(a) | static_cast<int>(b));
}

/// A value and options that write themselves with a new formatter of the given class.
template <class Formatter> class ZySDOStreamer
{
public:
    explicit ZySDOStreamer(const ZySD& data,
                           ZySDFormatter::e_formatter_options_type options = ZySDFormatter::FMT_PLAIN)
        : mSD(data), mOptions(options)
    {
    }

    friend std::ostream& operator<<(std::ostream& ostr, const ZySDOStreamer<Formatter>& streamer)
    {
        ZyPointer<Formatter> formatter = new Formatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
        formatter->format(streamer.mSD, ostr, streamer.mOptions);
        return ostr;
    }

private:
    ZySD mSD;
    ZySDFormatter::e_formatter_options_type mOptions;
};

/// Reads the notation form, the compact text form that log lines and several files carry.
class ZySDNotationParser : public ZySDParser
{
public:
    ZySDNotationParser() = default;

protected:
    ~ZySDNotationParser() override = default;
    /// Reads the bytes the stream buffer already holds in place, without a call per byte.
    int doParse(std::istream& istr, ZySD& data, int max_depth) override;
};

/// Reads the binary form: one marker byte per value, big-endian fixed-width fields,
/// length-prefixed strings and blobs, counted maps and arrays.
class ZySDBinaryParser : public ZySDParser
{
public:
    ZySDBinaryParser() = default;

protected:
    ~ZySDBinaryParser() override = default;
    int doParse(std::istream& istr, ZySD& data, int max_depth) override;

private:
    /// The byte cursor of one parse over the stream buffer's bytes (defined with the reader).
    class Input;

    int parseValue(Input& in, ZySD& data, int max_depth);
    int parseMap(Input& in, ZySD& map, int max_depth);
    int parseArray(Input& in, ZySD& array, int max_depth);
    /// A 4-byte length and that many bytes; false on a bad length or short input.
    bool parseString(Input& in, std::string& value);
    /// Logs the first overrun of the budget in a parse.
    void noteBudgetExceeded();

    bool mBudgetExceeded = false;
};

/// Writes the binary form.
class ZySDBinaryFormatter : public ZySDFormatter
{
public:
    ZySDBinaryFormatter(bool boolAlpha = false, const std::string& realFormat = "",
                        e_formatter_options_type options = FMT_HEX_BINARY);

    int format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                    unsigned level) const override;

protected:
    ~ZySDBinaryFormatter() override = default;
};

/// Reads the XML form with the Expat push parser. It can be fed a first part of the document
/// from memory (parsePart) before reading the rest from a stream.
class ZySDXMLParser : public ZySDParser
{
public:
    /// `report_errors`: log malformed input.
    explicit ZySDXMLParser(bool report_errors = true);

    /// Feeds bytes ahead of the stream that doParse reads.
    void parsePart(const char* buf, int len);

    class Impl;

protected:
    ~ZySDXMLParser() override;
    int doParse(std::istream& istr, ZySD& data, int max_depth) override;
    void doReset() override;

private:
    std::unique_ptr<Impl> mImpl;
};

/// Writes the XML form: one <zysd> document.
class ZySDXMLFormatter : public ZySDFormatter
{
public:
    ZySDXMLFormatter(bool boolAlpha = false, const std::string& realFormat = "",
                     e_formatter_options_type options = FMT_HEX_BINARY);

    /// The document frame around format_impl.
    int format(const ZySD& data, std::ostream& ostr, e_formatter_options_type options) const override;
    using ZySDFormatter::format;
    int format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                    unsigned level) const override;

    /// Text with the five XML special characters escaped; other bytes unchanged.
    static std::string escapeString(const std::string& in);

protected:
    ~ZySDXMLFormatter() override = default;

private:
    struct Writer;
    int formatValue(Writer& writer, const ZySD& data, unsigned level) const;
};

/// Writes the notation form.
class ZySDNotationFormatter : public ZySDFormatter
{
public:
    ZySDNotationFormatter(bool boolAlpha = false, const std::string& realFormat = "",
                          e_formatter_options_type options = FMT_HEX_BINARY);

    int format_impl(const ZySD& data, std::ostream& ostr, e_formatter_options_type options,
                    unsigned level) const override;

protected:
    ~ZySDNotationFormatter() override = default;

private:
    class NotationText;
    int formatPlain(NotationText& out, const ZySD& data, e_formatter_options_type options, unsigned level,
                    bool boolWords, int precision) const;
    int formatStream(const ZySD& data, std::ostream& ostr, e_formatter_options_type options, unsigned level) const;
};

/// The names in the header line "<? name ?>" of each form, and the opening tag of the XML
/// form, accepted in place of a header.
inline constexpr char ZySD_BINARY_HEADER[] = "ZySD/Binary";
inline constexpr char ZySD_XML_HEADER[] = "ZySD/XML";
inline constexpr char ZySD_NOTATION_HEADER[] = "zysd/notation";
inline constexpr char LEGACY_NON_HEADER[] = "<zysd>";

/// The front door: write a value behind a header naming its form, read a value in any form.
class ZySDSerialize
{
public:
    enum EZySD_Serialize
    {
        FORM_BINARY = 0,
        FORM_XML = 1,
        FORM_NOTATION = 2,
    };

    /// The byte budget that means no limit.
    static constexpr std::int64_t NO_BYTE_LIMIT = -1;

    /// Writes the header line of `form`, then the value in that form with `options`. An
    /// unknown form writes nothing and logs a warning.
    static void serialize(const ZySD& sd, std::ostream& str, EZySD_Serialize form,
                          ZySDFormatter::e_formatter_options_type options = ZySDFormatter::FMT_PLAIN);
    /// Reads one value in any form: a header line picks the reader; without one, text that
    /// starts with "<" is XML and anything else notation. True when a value was read.
    [[nodiscard]] static bool deserialize(ZySD& sd, std::istream& str, std::int64_t max_bytes);

    static int fromNotation(ZySD& sd, std::istream& str, std::int64_t max_bytes);
    static ZySD fromNotation(std::istream& str, std::int64_t max_bytes);
    /// Indented notation with binary values as raw bytes; returns the count written.
    static int toPrettyNotation(const ZySD& sd, std::ostream& str);
    /// The binary form without header; returns the count written.
    static int toBinary(const ZySD& sd, std::ostream& str);
    /// Reads the binary form without header; the count or PARSE_ERROR.
    static int fromBinary(ZySD& sd, std::istream& str, std::int64_t max_bytes, int max_depth = -1);
    /// One XML document, compact or indented; returns the count written.
    static int toXML(const ZySD& sd, std::ostream& str);
    static int toPrettyXML(const ZySD& sd, std::ostream& str);
    /// Reads one XML document and leaves the stream after the line that ends it.
    static int fromXMLEmbedded(ZySD& sd, std::istream& str, bool emit_errors = true);
    /// Reads an XML document line by line.
    static int fromXMLDocument(ZySD& sd, std::istream& str, bool emit_errors = true);
};

/// The text written for each byte value of a string, a key or a URI in notation.
extern const char* const NOTATION_STRING_CHARACTERS[256];
extern const char* const NOTATION_TRUE_SERIAL;
extern const char* const NOTATION_FALSE_SERIAL;

/// Reads an escaped string whose opening delimiter was consumed; returns the characters read
/// (the closing delimiter included) or -1.
int deserialize_string_delim(std::istream& istr, std::string& value, char delim);
/// Reads a sized string after its "s": (length) and the bytes between quotes. The length must
/// fit `max_bytes` when that is positive, and the input must hold all the bytes. Returns the
/// characters read or -1.
int deserialize_string_raw(std::istream& istr, std::string& value, std::int64_t max_bytes);

/// Compact notation with binary values in hexadecimal.
std::ostream& operator<<(std::ostream& s, const ZySD& sd);

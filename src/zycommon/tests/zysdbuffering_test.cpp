// The readers take buffered bytes in bulk; they must read the same values, refuse the same
// input and stop at the same place whether the stream buffer holds the whole document or hands
// it over a byte at a time. The notation writer takes a direct path for streams with plain
// number formatting; other stream settings keep their effect.
#include "zysd.h"
#include "zysd_forms_test_util.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <istream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

namespace
{
/// A stream buffer that never holds more than one byte, as a pipe or socket may.
class TrickleBuf : public std::streambuf
{
public:
    explicit TrickleBuf(std::string data) : mData(std::move(data)) {}

protected:
    int_type underflow() override
    {
        if (mPos >= mData.size())
            return traits_type::eof();
        mByte = mData[mPos++];
        setg(&mByte, &mByte, &mByte + 1);
        return traits_type::to_int_type(mByte);
    }

private:
    std::string mData;
    std::size_t mPos = 0;
    char mByte = 0;
};

/// A stream buffer that hands its input over in chunks of a fixed size, each copied into the
/// same storage as a file or socket buffer does: the bytes of a chunk are gone once the next
/// one is read.
class ChunkBuf : public std::streambuf
{
public:
    ChunkBuf(std::string data, std::size_t chunk) : mData(std::move(data)), mChunk(chunk), mStorage(chunk, '\0') {}

protected:
    int_type underflow() override
    {
        if (mPos >= mData.size())
            return traits_type::eof();
        const std::size_t n = std::min(mChunk, mData.size() - mPos);
        std::fill(mStorage.begin(), mStorage.end(), '#');
        std::copy_n(mData.data() + mPos, n, mStorage.data());
        mPos += n;
        setg(mStorage.data(), mStorage.data(), mStorage.data() + n);
        return traits_type::to_int_type(mStorage[0]);
    }

private:
    std::string mData;
    std::size_t mChunk;
    std::string mStorage;
    std::size_t mPos = 0;
};

ZySD sampleDocument()
{
    ZySD doc;
    for (int i = 0; i < 40; ++i)
    {
        ZySD item;
        item["name"] = "item " + std::to_string(i) + std::string(i % 30, 'x') + (i % 7 == 0 ? "\n\t'\"\\" : "");
        item["count"] = i * 104729 - 2000000;
        item["weight"] = i * 0.25; // notation keeps six significant digits
        item["when"] = ZyDate(1.6e9 + i * 1000.25);
        ZyUUID id;
        id.mData[i % 16] = static_cast<std::uint8_t>(i);
        item["id"] = id;
        item["blob"] = ZySD::Binary(static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
        item["flag"] = i % 2 == 0;
        item["link"] = ZyURI("http://example.com/" + std::to_string(i));
        item["tags"].append("a");
        item["tags"].append(ZySD());
        item["empty"] = ZySD::emptyArray();
        doc["items"].append(item);
    }
    return doc;
}

typedef std::function<int(ZySD&, std::istream&)> Reader;

struct Form
{
    const char* name;
    std::function<std::string(const ZySD&)> write;
    Reader read;
};

const Form kForms[] = {
    {"binary",
     [](const ZySD& v) {
         std::ostringstream out;
         (void)ZySDSerialize::toBinary(v, out);
         return out.str();
     },
     [](ZySD& v, std::istream& in) { return ZySDSerialize::fromBinary(v, in, ZySDSerialize::NO_BYTE_LIMIT); }},
    {"notation",
     [](const ZySD& v) {
         std::ostringstream out;
         out << ZySDOStreamer<ZySDNotationFormatter>(v, ZySDFormatter::FMT_PLAIN);
         return out.str();
     },
     [](ZySD& v, std::istream& in) { return ZySDSerialize::fromNotation(v, in, ZySDSerialize::NO_BYTE_LIMIT); }},
    {"xml",
     [](const ZySD& v) {
         std::ostringstream out;
         (void)ZySDSerialize::toPrettyXML(v, out);
         return out.str();
     },
     [](ZySD& v, std::istream& in) { return ZySDSerialize::fromXMLEmbedded(v, in, false); }},
};

std::string rest(std::istream& in)
{
    in.clear();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ZySDBufferingTest, WholeAndTrickledInputReadAlike)
{
    const ZySD doc = sampleDocument();
    for (const Form& form : kForms)
    {
        SCOPED_TRACE(form.name);
        // Something follows the document in the stream; it must be left unread.
        const std::string text = form.write(doc) + "\nnext";

        std::istringstream whole(text);
        ZySD fromWhole;
        const int wholeCount = form.read(fromWhole, whole);

        TrickleBuf trickle(text);
        std::istream trickled(&trickle);
        ZySD fromTrickle;
        const int trickleCount = form.read(fromTrickle, trickled);

        EXPECT_GT(wholeCount, 0);
        EXPECT_EQ(wholeCount, trickleCount);
        EXPECT_TRUE(zysd_forms_test::same(doc, fromWhole)) << zysd_forms_test::describe(fromWhole);
        EXPECT_TRUE(zysd_forms_test::same(doc, fromTrickle)) << zysd_forms_test::describe(fromTrickle);
        EXPECT_EQ(rest(whole), rest(trickled));
    }
}

TEST(ZySDBufferingTest, NotationReadsAlikeWhateverTheChunksOfItsInput)
{
    // Keys and values end at every position of a chunk somewhere in this document, keys with
    // escapes and sized keys among them.
    ZySD doc = sampleDocument();
    doc["it's \\ a key"] = "text with 'quotes' and \\";
    doc["a key long enough to span more than one of the smaller chunks"] = ZySD::emptyMap();
    const std::string text = kForms[1].write(doc) + "{s(4)'size':i5,'size':i6}\nnext";
    for (std::size_t chunk = 1; chunk <= 48; ++chunk)
    {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        ChunkBuf buf(text, chunk);
        std::istream in(&buf);
        ZySD first;
        ZySD second;
        EXPECT_GT(kForms[1].read(first, in), 0);
        EXPECT_EQ(kForms[1].read(second, in), 3); // the dropped repeat is counted too
        EXPECT_TRUE(zysd_forms_test::same(doc, first)) << zysd_forms_test::describe(first);
        EXPECT_EQ(second.size(), 1);
        EXPECT_EQ(second["size"].asInteger(), 5);
        EXPECT_EQ(rest(in), "\nnext");
    }
}

TEST(ZySDBufferingTest, DamagedInputIsRefusedAlike)
{
    struct Case
    {
        const char* what;
        std::string text;
        Reader read;
        bool parses;
        ZySD expected;
    };
    const Reader binary = kForms[0].read;
    const Reader notation = kForms[1].read;
    const ZySD ordered = ZySD().with("a", 2).with("b", 1).with("c", 4);
    ZySD oneAndUndefined = ZySD::emptyArray();
    oneAndUndefined.append(1);
    oneAndUndefined.append(ZySD());
    // Numbers inside an array end within the buffered bytes, where the reader takes them whole.
    auto arrayOf = [](const ZySD& element) {
        ZySD array = ZySD::emptyArray();
        array.append(element);
        return array;
    };
    ZySD pointReals = arrayOf(0.5);
    pointReals.append(2.0);
    const Case cases[] = {
        {"notation integer with a plus sign", "[i+5]", notation, true, arrayOf(5)},
        {"notation lowest integer", "[i-2147483648]", notation, true, arrayOf(std::numeric_limits<std::int32_t>::min())},
        {"notation integer beyond 32 bits", "[i2147483648]", notation, false, ZySD()},
        {"notation integer without digits", "[i-]", notation, false, ZySD()},
        {"notation real with an exponent", "[r-1.5e3]", notation, true, arrayOf(-1500.0)},
        {"notation reals starting or ending with a point", "[r.5,r2.]", notation, true, pointReals},
        {"notation real beyond a double", "[r1e999]", notation, true, arrayOf(std::numeric_limits<double>::infinity())},
        {"notation real spelled infinity", "[r-inf]", notation, true, arrayOf(-std::numeric_limits<double>::infinity())},
        {"binary array shorter than declared", std::string("[\0\0\0\3i\0\0\0\1i\0\0\0\2]", 15), binary, false, ZySD()},
        {"binary array longer than the input", std::string("[\x7f\xff\xff\xffi\0\0\0\1", 10), binary, false, ZySD()},
        {"binary string longer than the input", std::string("s\0\0\0\x20short", 10), binary, false, ZySD()},
        {"binary array as declared", std::string("[\0\0\0\2i\0\0\0\1!]", 12), binary, true, oneAndUndefined},
        {"notation keys out of order, first of a repeated key kept", "{'b':i1,'a':i2,'b':i3,'c':i4}", notation, true,
         ordered},
        {"notation string without its closing quote", "'abc", notation, false, ZySD()},
        {"notation uuid cut short", "u00000000-0000-0000-0000-0000000", notation, false, ZySD()},
        {"notation uuid with white space inside", "u00000000-0000-0000-0000-00000000000 1", notation, true,
         ZySD(ZyUUID("00000000-0000-0000-0000-000000000001"))},
        // White space where a dash goes is skipped too, so the text read runs one byte further
        // and, with a digit where the last dash goes, is refused: the null UUID.
        {"notation uuid with white space where a dash goes", "[u00000000 0000-0000-0000-0000000000012]", notation,
         true, arrayOf(ZySD(ZyUUID()))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream whole(c.text);
        ZySD fromWhole = "stale";
        const int wholeCount = c.read(fromWhole, whole);
        TrickleBuf trickle(c.text);
        std::istream trickled(&trickle);
        ZySD fromTrickle = "stale";
        const int trickleCount = c.read(fromTrickle, trickled);

        EXPECT_EQ(wholeCount, trickleCount);
        EXPECT_EQ(c.parses, wholeCount > 0) << wholeCount;
        if (c.parses)
        {
            EXPECT_TRUE(zysd_forms_test::same(c.expected, fromWhole)) << zysd_forms_test::describe(fromWhole);
            EXPECT_TRUE(zysd_forms_test::same(c.expected, fromTrickle)) << zysd_forms_test::describe(fromTrickle);
        }
        else
        {
            EXPECT_TRUE(fromWhole.isUndefined());
            EXPECT_TRUE(fromTrickle.isUndefined());
        }
    }
}

TEST(ZySDBufferingTest, NotationWriterHonoursTheStreamsNumberSettings)
{
    struct Case
    {
        const char* what;
        std::function<void(std::ostream&)> setup;
        ZySD value;
        const char* expected;
    };
    const Case cases[] = {
        {"plain real", [](std::ostream&) {}, ZySD(0.1), "r0.1"},
        {"plain large real", [](std::ostream&) {}, ZySD(1234567.0), "r1.23457e+06"},
        {"plain negative integer", [](std::ostream&) {}, ZySD(-42), "i-42"},
        {"plain booleans", [](std::ostream&) {}, ZySD().with("f", false).with("t", true), "{'f':0,'t':1}"},
        {"precision", [](std::ostream& o) { o << std::setprecision(3); }, ZySD(1.0 / 3), "r0.333"},
        {"precision 17", [](std::ostream& o) { o << std::setprecision(17); }, ZySD(0.1), "r0.10000000000000001"},
        {"fixed", [](std::ostream& o) { o << std::fixed; }, ZySD(0.1), "r0.100000"},
        {"scientific upper case", [](std::ostream& o) { o << std::scientific << std::uppercase; }, ZySD(1e20),
         "r1.000000E+20"},
        {"sign shown", [](std::ostream& o) { o << std::showpos; }, ZySD().with("b", true).with("r", 1.5),
         "{'b':+1,'r':r+1.5}"},
        {"boolean words", [](std::ostream& o) { o << std::boolalpha; }, ZySD(true), "true"},
        {"hexadecimal base leaves integers decimal", [](std::ostream& o) { o << std::hex; }, ZySD(255), "i255"},
        {"infinity", [](std::ostream&) {}, ZySD(std::numeric_limits<double>::infinity()), "rinf"},
        {"escaped string", [](std::ostream&) {}, ZySD(std::string("a'b\\c\n\x01", 7)), "'a\\'b\\\\c\\n\\x01'"},
        {"uuid and date", [](std::ostream&) {},
         ZySD().with("d", ZyDate(1.6e9)).with("u", ZyUUID("01234567-89ab-cdef-0123-456789abcdef")),
         "{'d':d\"2020-09-13T12:26:40Z\",'u':u01234567-89ab-cdef-0123-456789abcdef}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        c.setup(out);
        out << ZySDOStreamer<ZySDNotationFormatter>(c.value, ZySDFormatter::FMT_PLAIN);
        EXPECT_EQ(c.expected, out.str());
    }
}

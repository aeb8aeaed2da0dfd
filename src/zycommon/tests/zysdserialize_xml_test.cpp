// Tests of the XML form: exact text written, documents read back, what the reader passes over,
// and its byte budget and nesting limit.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zysd_forms_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sstream>
#include <string>
#include <vector>

using zysd_forms_test::describe;
using zysd_forms_test::same;

namespace
{
class XMLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    bool logged(const std::string& text) const
    {
        for (const auto& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> mLines;
};

ZySD arrayOf(std::initializer_list<ZySD> items)
{
    ZySD out = ZySD::emptyArray();
    for (const ZySD& item : items)
        out.append(item);
    return out;
}

int parseWith(const std::string& text, ZySD& value, std::int64_t budget, int depth)
{
    std::istringstream in(text);
    ZySDParser::ptr_t parser = new ZySDXMLParser(true);
    return parser->parse(in, value, budget, depth);
}
} // namespace

TEST_F(XMLTest, WritesEachTypeExactly)
{
    ZyUUID id("01234567-89ab-cdef-0123-456789abcdef");
    struct Case
    {
        ZySD value;
        const char* xml;
    };
    const Case cases[] = {
        {ZySD(), "<zysd><undef /></zysd>\n"},
        {ZySD(true), "<zysd><boolean>1</boolean></zysd>\n"},
        {ZySD(-3), "<zysd><integer>-3</integer></zysd>\n"},
        {ZySD(0.1), "<zysd><real>0.1000000000000000055511151</real></zysd>\n"},
        {ZySD(""), "<zysd><string /></zysd>\n"},
        {ZySD("<&>\"'"), "<zysd><string>&lt;&amp;&gt;&quot;&apos;</string></zysd>\n"},
        {ZySD("\xc3\xa9"), "<zysd><string>\xc3\xa9</string></zysd>\n"},
        {ZySD(ZyUUID()), "<zysd><uuid /></zysd>\n"},
        {ZySD(id), "<zysd><uuid>01234567-89ab-cdef-0123-456789abcdef</uuid></zysd>\n"},
        {ZySD(ZyDate(0.0)), "<zysd><date>1970-01-01T00:00:00Z</date></zysd>\n"},
        {ZySD(ZyURI("http://h/?a=1&b=2")), "<zysd><uri>http://h/?a=1&amp;b=2</uri></zysd>\n"},
        {ZySD(ZySD::Binary{}), "<zysd><binary /></zysd>\n"},
        {ZySD(ZySD::Binary{0, 1, 2, 0xFF}), "<zysd><binary encoding=\"base64\">AAEC/w==</binary></zysd>\n"},
        {ZySD::emptyMap(), "<zysd><map /></zysd>\n"},
        {ZySD::emptyArray(), "<zysd><array /></zysd>\n"},
        {arrayOf({1, ZySD::emptyMap().with("k", "v")}),
         "<zysd><array><integer>1</integer><map><key>k</key><string>v</string></map></array></zysd>\n"},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        (void)ZySDSerialize::toXML(c.value, out);
        EXPECT_EQ(out.str(), c.xml);
    }
}

TEST_F(XMLTest, EscapeStringChangesOnlyTheFiveSpecialCharacters)
{
    EXPECT_EQ(ZySDXMLFormatter::escapeString("a<b>&\"c'\xc3\xa9\n"), "a&lt;b&gt;&amp;&quot;c&apos;\xc3\xa9\n");
    EXPECT_EQ(ZySDXMLFormatter::escapeString(""), "");
}

TEST_F(XMLTest, PrettyFormIndentsByLevelAndRestoresPrecision)
{
    std::ostringstream out;
    out.precision(3);
    EXPECT_EQ(ZySDSerialize::toPrettyXML(ZySD::emptyMap().with("a", 1), out), 2);
    EXPECT_EQ(out.str(), "<zysd>\n    <map>\n    <key>a</key>\n        <integer>1</integer>\n    </map>\n</zysd>\n");
    EXPECT_EQ(out.precision(), 3);

    // A formatter's own real format and boolean words win over the stream's defaults.
    ZyPointer<ZySDXMLFormatter> custom = new ZySDXMLFormatter(true, "%.2f");
    std::ostringstream formatted;
    EXPECT_EQ(custom->format(arrayOf({1.0 / 3, true}), formatted), 3);
    EXPECT_EQ(formatted.str(), "<zysd><array><real>0.33</real><boolean>true</boolean></array></zysd>\n");

    std::ostringstream words;
    words << std::boolalpha;
    (void)ZySDSerialize::toXML(false, words);
    EXPECT_EQ(words.str(), "<zysd><boolean>false</boolean></zysd>\n");
}

TEST_F(XMLTest, ReadsDocumentsAsDocumented)
{
    struct Case
    {
        const char* xml;
        int count;
        ZySD expected;
    };
    const Case cases[] = {
        {"<zysd><integer>42</integer></zysd>", 1, ZySD(42)},
        {"<zysd></zysd>", 0, ZySD()},
        {"<zysd><map><key>a</key><integer>1</integer><key>a</key><integer>2</integer></map></zysd>", 3,
         ZySD::emptyMap().with("a", 2)},
        // A repeated key's later container starts empty rather than adding to the earlier one.
        {"<zysd><map><key>a</key><map><key>x</key><integer>1</integer></map><key>a</key><map /></map></zysd>", 4,
         ZySD::emptyMap().with("a", ZySD::emptyMap())},
        {"<zysd><map><key>a</key><array><integer>1</integer></array><key>a</key><array><integer>2</integer></array>"
         "</map></zysd>",
         5, ZySD::emptyMap().with("a", arrayOf({2}))},
        {"<zysd><foo>1</foo></zysd>", 1, ZySD()},
        {"<map><key>a</key><integer>1</integer></map>", 0, ZySD()},
        {"<zysd><binary encoding=\"base16\">00</binary></zysd>", 0, ZySD()},
        {"<zysd><binary>AAEC</binary></zysd>", 1, ZySD(ZySD::Binary{0, 1, 2})},
        {"<zysd><binary encoding=\"base64\">\n  AA\n  EC \n</binary></zysd>", 1, ZySD(ZySD::Binary{0, 1, 2})},
        {"<zysd><binary>\tA A\r\nE&#9;C&#13;</binary></zysd>", 1, ZySD(ZySD::Binary{0, 1, 2})},
        {"<zysd><boolean>TRUE</boolean></zysd>", 1, ZySD(false)},
        {"<zysd><boolean>1</boolean></zysd>", 1, ZySD(true)},
        {"<zysd><string /></zysd>", 1, ZySD("")},
        {"<zysd><map /></zysd>", 1, ZySD::emptyMap()},
        {"<zysd><uuid /></zysd>", 1, ZySD(ZyUUID())},
        {"<zysd><string> a&lt;&amp;&gt; </string></zysd>", 1, ZySD(" a<&> ")},
        {"<zysd><integer> 12abc</integer></zysd>", 1, ZySD(12)},
        {"<zysd><integer>abc</integer></zysd>", 1, ZySD(0)},
        {"<zysd><real>2.5</real></zysd>", 1, ZySD(2.5)},
        {"<zysd><real>+1.5e1</real></zysd>", 1, ZySD(15.0)},
        {"<zysd><real> .5</real></zysd>", 1, ZySD(0.5)},
        {"<zysd><real>+-1</real></zysd>", 1, ZySD(0.0)},
        {"<zysd><real>1e999</real></zysd>", 1, ZySD(0.0)},
        {"<zysd><real>2.5x</real></zysd>", 1, ZySD(0.0)},
        {"<zysd><date>2009-02-13T23:31:30Z</date></zysd>", 1, ZySD(ZyDate(1234567890.0))},
        // Values where none may stand are passed over with everything inside them.
        {"<zysd><array><key>x</key><integer>1</integer></array></zysd>", 2, arrayOf({1})},
        {"<zysd><map><integer>1</integer><key>b</key><undef /></map></zysd>", 2, ZySD::emptyMap().with("b", ZySD())},
        {"<zysd><integer>1<string>x</string></integer></zysd>", 1, ZySD(0)},
        {"<zysd><array><zysd><integer>1</integer></zysd><integer>2</integer></array></zysd>", 2, arrayOf({2})},
        // A second value directly in the root replaces the first; both are counted.
        {"<zysd><integer>1</integer><integer>2</integer></zysd>", 2, ZySD(2)},
    };
    for (const Case& c : cases)
    {
        for (bool lines : {false, true})
        {
            std::istringstream in(c.xml);
            ZySD value = "stale";
            const int count = lines ? ZySDSerialize::fromXMLDocument(value, in) : ZySDSerialize::fromXMLEmbedded(value, in);
            EXPECT_EQ(count, c.count) << c.xml << (lines ? " by lines" : "");
            EXPECT_TRUE(same(value, c.expected)) << c.xml << " gave " << describe(value);
        }
    }
}

TEST_F(XMLTest, NumbersReadAsTheCLibraryAndTheStringConversionReadThem)
{
    // Integers: leading white space, one sign and digits as "%d" takes them, trailing text ignored;
    // a number beyond a long saturates there and keeps its low 32 bits.
    struct IntegerCase
    {
        const char* text;
        ZySD::Integer expected;
    };
    const IntegerCase integers[] = {
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {" \t\r\n-12x", -12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"99999999999999999999", -1},
        {"-99999999999999999999", 0},
        {"007", 7},
    };
    for (const IntegerCase& c : integers)
    {
        std::istringstream in(std::string("<zysd><integer>") + c.text + "</integer></zysd>");
        ZySD value;
        EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(value, in), 1) << c.text;
        EXPECT_TRUE(value.isInteger()) << c.text;
        EXPECT_EQ(value.asInteger(), c.expected) << c.text;
    }

    // Text that "%d" refuses, and every real, converts exactly as the same text held in a string
    // value does, whichever way the reader takes to get there.
    for (const char* text : {"+-5", "-+5", "- 5", "+", "-", "", "x1", "0x10"})
    {
        std::istringstream in(std::string("<zysd><integer>") + text + "</integer></zysd>");
        ZySD value;
        EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(value, in), 1) << text;
        EXPECT_TRUE(value.isInteger()) << text;
        EXPECT_EQ(value.asInteger(), ZySD(text).asInteger()) << text;
    }
    for (const char* text : {"2.5", "-2.5", "+2.5", "-.5", ".5", "1.", "1e3", "1E-3", "+1e+3", "-0", "0x1A", "1e", "e1",
                             ".", "-", "+", "++1", "+-1", "-+1", "--1", "1.5 ", " 1.5", "inf", "-inf", "nan", "1e999",
                             "-1e999", "4.9e-324", "123456789012345678901234567890", "1,5"})
    {
        std::istringstream in(std::string("<zysd><real>") + text + "</real></zysd>");
        ZySD value;
        EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(value, in), 1) << text;
        EXPECT_TRUE(value.isReal()) << text;
        const double expected = ZySD(text).asReal();
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(value.asReal())) << text;
        else
            EXPECT_EQ(value.asReal(), expected) << text;
    }
}

TEST_F(XMLTest, ErrorMessageQuotesTheLastChunk)
{
    struct Case
    {
        std::string xml;
        std::string quoted; // the text after "parsing:" in the log line
    };
    const Case cases[] = {
        // Expat stops inside the chunk that holds the mismatched end tag.
        {"<zysd>\n<array>\n<integer>1</string>\n</array></zysd>\n", "<integer>1</string>"},
        // The input ends before the root does: the final hand-over fails after the last chunk.
        {"<zysd>\n<array>\n<integer>1</integer>\n", "<integer>1</integer>"},
        // A line longer than a chunk: the chunk that ends the input is quoted, less its last byte.
        {"<zysd><string>" + std::string(1100, 'q') + "</str", std::string(1100 + 14 - 1024, 'q') + "</st"},
    };
    for (const Case& c : cases)
    {
        mLines.clear();
        std::istringstream in(c.xml);
        ZySD value;
        EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(value, in, true), ZySDParser::PARSE_ERROR);
        ASSERT_EQ(mLines.size(), 1u) << c.xml;
        const std::string& line = mLines.front();
        const std::size_t at = line.find("XML_STATUS_ERROR parsing:");
        ASSERT_NE(at, std::string::npos) << line;
        std::string quoted = line.substr(at + std::string("XML_STATUS_ERROR parsing:").size());
        while (!quoted.empty() && (quoted.back() == '\n' || quoted.back() == '\r'))
            quoted.pop_back();
        EXPECT_EQ(quoted, c.quoted);
    }
}

TEST_F(XMLTest, MalformedOrEmptyInputFails)
{
    for (const char* xml : {"", "<zysd><integer>1</zysd>", "<zysd><integer>1</integer>", "not xml"})
    {
        for (bool lines : {false, true})
        {
            mLines.clear();
            std::istringstream in(xml);
            ZySD value = "stale";
            const int count = lines ? ZySDSerialize::fromXMLDocument(value, in, true)
                                    : ZySDSerialize::fromXMLEmbedded(value, in, true);
            EXPECT_EQ(count, ZySDParser::PARSE_ERROR) << '"' << xml << '"';
            EXPECT_TRUE(value.isUndefined());
            EXPECT_TRUE(logged("XML_STATUS_ERROR")) << '"' << xml << '"';
        }
    }
    // Errors stay quiet when not asked for.
    mLines.clear();
    std::istringstream in("<zysd><integer>");
    ZySD value;
    EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(value, in, false), ZySDParser::PARSE_ERROR);
    EXPECT_TRUE(mLines.empty());
}

TEST_F(XMLTest, EmbeddedDocumentLeavesTheStreamAtTheNextLine)
{
    std::istringstream in("<zysd><integer>1</integer></zysd>\r\n\n<zysd><string>two</string>\n</zysd>\nrest");
    ZySD first;
    ZySD second;
    EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(first, in), 1);
    EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(second, in), 1);
    EXPECT_EQ(first.asInteger(), 1);
    EXPECT_EQ(second.asString(), "two");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "rest");
}

TEST_F(XMLTest, LineReadingHandlesOverlongLines)
{
    const std::string text(5000, 'q');
    const std::string doc = "\n\n<zysd><array><string>" + text + "</string>\n<integer>5</integer></array></zysd>\n";
    std::istringstream in(doc);
    ZySD value;
    EXPECT_EQ(ZySDSerialize::fromXMLDocument(value, in), 3);
    EXPECT_EQ(value[0].asString(), text);
    EXPECT_EQ(value[1].asInteger(), 5);
}

TEST_F(XMLTest, RoundTripOfEveryType)
{
    ZySD doc = ZySD::emptyMap();
    doc["bool"] = false;
    doc["int"] = 2147483647;
    doc["real"] = 1.0 / 3;
    doc["text"] = " spaced <text> & \"quotes\" \xe2\x82\xac ";
    doc["id"] = ZyUUID("01234567-89ab-cdef-0123-456789abcdef");
    doc["date"] = ZyDate(1234567890.0);
    doc["uri"] = ZyURI("http://h/p?q=1&r=2");
    doc["bin"] = ZySD::Binary{9, 8, 7, 6, 5};
    doc["list"] = arrayOf({ZySD(), ZySD::emptyArray(), ZySD::emptyMap(), "x"});
    for (bool pretty : {false, true})
    {
        std::stringstream io;
        const int written = pretty ? ZySDSerialize::toPrettyXML(doc, io) : ZySDSerialize::toXML(doc, io);
        ZySD back;
        EXPECT_EQ(ZySDSerialize::fromXMLEmbedded(back, io), written);
        EXPECT_TRUE(same(back, doc)) << describe(back);
    }
}

TEST_F(XMLTest, ByteBudgetIsEnforced)
{
    const std::string doc = "<zysd><string>0123456789</string></zysd>";
    struct Case
    {
        std::string text;
        std::int64_t budget;
        int count;
    };
    const Case cases[] = {
        {doc, -1, 1},
        {doc, static_cast<std::int64_t>(doc.size()), 1},
        {doc + "\n", static_cast<std::int64_t>(doc.size()) + 1, 1},
        {doc, static_cast<std::int64_t>(doc.size()) - 1, -1},
        {doc, 10, -1},
        {"<zysd><string>" + std::string(100000, 'x') + "</string></zysd>", 4096, -1},
    };
    for (const Case& c : cases)
    {
        mLines.clear();
        ZySD value;
        EXPECT_EQ(parseWith(c.text, value, c.budget, -1), c.count) << c.text.size() << " in " << c.budget;
        if (c.count < 0)
        {
            EXPECT_TRUE(logged("byte budget")) << c.budget;
        }
    }
}

TEST_F(XMLTest, NestingLimitIsEnforced)
{
    struct Case
    {
        int arrays;
        int limit;
        bool ok;
    };
    const Case cases[] = {
        {0, 1, true}, {1, 1, false}, {0, 0, false}, {95, 96, true}, {96, 96, false}, {255, -1, true}, {5000, -1, false},
    };
    for (const Case& c : cases)
    {
        std::string xml = "<zysd>";
        for (int i = 0; i < c.arrays; ++i)
            xml += "<array>";
        xml += "<integer>1</integer>";
        for (int i = 0; i < c.arrays; ++i)
            xml += "</array>";
        xml += "</zysd>";
        ZySD value;
        EXPECT_EQ(parseWith(xml, value, -1, c.limit), c.ok ? c.arrays + 1 : ZySDParser::PARSE_ERROR)
            << c.arrays << " in " << c.limit;
        EXPECT_EQ(value.isUndefined(), !c.ok);
    }
    // Maps count as levels as well.
    ZySD value;
    EXPECT_EQ(parseWith("<zysd><map><key>a</key><map><key>b</key><integer>1</integer></map></map></zysd>", value, -1, 2),
              ZySDParser::PARSE_ERROR);
    EXPECT_TRUE(logged("nesting deeper"));
}

TEST_F(XMLTest, ParserIsReusableAfterReset)
{
    ZyPointer<ZySDXMLParser> parser = new ZySDXMLParser(true);
    parser->parsePart("<zysd><inte", 11);
    std::istringstream rest("ger>7</integer></zysd>\n");
    ZySD value;
    EXPECT_EQ(parser->parse(rest, value, -1), 1);
    EXPECT_EQ(value.asInteger(), 7);

    parser->reset();
    std::istringstream second("<zysd><string>s</string></zysd>");
    EXPECT_EQ(parser->parse(second, value, -1), 1);
    EXPECT_EQ(value.asString(), "s");

    mLines.clear();
    parser->reset();
    parser->parsePart("<<<", 3);
    EXPECT_TRUE(logged("Unexpected XML parsing error at start"));
}

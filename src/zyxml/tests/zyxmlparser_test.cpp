// Tests of the event-driven XML parser: the events a document produces and the errors reported.
#include "zyxmlparser.h"

#include "zyfolderlogtest.h"

namespace {

/// Writes every event as one line so a test compares the whole sequence.
class RecordingParser : public ZyXmlParser
{
public:
    std::vector<std::string> mEvents;

protected:
    void startElement(const char* name, const char** atts) override
    {
        std::string line = std::string("start ") + name;
        for (int i = 0; atts[i]; i += 2)
            line += std::string(" ") + atts[i] + "=" + atts[i + 1];
        mEvents.push_back(line);
    }
    void endElement(const char* name) override { mEvents.push_back(std::string("end ") + name); }
    void characterData(const char* s, int len) override
    {
        if (!mEvents.empty() && mEvents.back().rfind("text ", 0) == 0)
            mEvents.back().append(s, static_cast<std::size_t>(len));
        else
            mEvents.push_back("text " + std::string(s, static_cast<std::size_t>(len)));
    }
    void processingInstruction(const char* target, const char* data) override
    {
        mEvents.push_back(std::string("pi ") + target + " " + data);
    }
    void comment(const char* data) override { mEvents.push_back(std::string("comment") + data); }
    void startCdataSection() override { mEvents.push_back("cdata{"); }
    void endCdataSection() override { mEvents.push_back("}cdata"); }
};

using XmlParserTest = ZyFolderLogTest;

TEST_F(XmlParserTest, DeliversEventsInDocumentOrder)
{
    write("doc.xml", "<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"&lt;\"><!-- c --><?go now?>"
                     "<b>hi &amp; bye</b><![CDATA[<raw>]]></a>");
    RecordingParser parser;
    ASSERT_TRUE(parser.parseFile(path("doc.xml")));
    EXPECT_STREQ(parser.getErrorString(), "no error");
    EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start a x=1 y=<", "comment c ", "pi go now", "start b",
                                                         "text hi & bye", "end b", "cdata{", "text <raw>",
                                                         "}cdata", "end a"}));
}

TEST_F(XmlParserTest, FailuresAreReportedWithTheirText)
{
    write("bad.xml", "<a>\n<b>\n</a>");
    write("empty.xml", "");
    const struct
    {
        std::string file;
        std::string warning;
        std::string error;
        int line;
    } cases[] = {
        {path("missing.xml"), "Couldn't open file " + path("missing.xml"), "Couldn't open file " + path("missing.xml"), 1},
        {path("bad.xml"), "Error while parsing file  " + path("bad.xml"), "mismatched tag", 3},
        {path("empty.xml"), path("empty.xml"), "", 1},
    };
    for (const auto& c : cases)
    {
        clearLog();
        RecordingParser parser;
        EXPECT_FALSE(parser.parseFile(c.file)) << c.file;
        EXPECT_TRUE(logged(c.warning)) << c.file;
        EXPECT_NE(std::string(parser.getErrorString()).find(c.error), std::string::npos)
            << parser.getErrorString();
        EXPECT_NE(std::string(parser.getErrorString()), "no error");
        EXPECT_EQ(parser.getCurrentLineNumber(), c.line) << c.file;
    }
}

TEST_F(XmlParserTest, PlainParserIsSilent)
{
    write("doc.xml", "<a><b c=\"d\">text</b></a>");
    ZyXmlParser parser;
    EXPECT_TRUE(parser.parseFile(path("doc.xml")));
    EXPECT_TRUE(lines().empty());
}

} // namespace

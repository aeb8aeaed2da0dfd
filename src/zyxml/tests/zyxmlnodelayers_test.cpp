// Tests of layered XML files and of XML-RPC values turned into structured data.
#include "zyxmlnode.h"

#include "zysd.h"

#include "zyfolderlogtest.h"

namespace {

using XmlLayersTest = ZyFolderLogTest;

std::string attr(ZyXMLNodePtr node, const char* name)
{
    std::string value = "<absent>";
    node->getAttributeString(name, value);
    return value;
}

/// "name=text" of every child, in order.
std::string children(ZyXMLNodePtr node)
{
    std::string out;
    for (ZyXMLNodePtr c = node->getFirstChild(); c; c = c->getNextSibling())
        out += attr(c, "name") + "/" + attr(c, "value") + "=" + c->getTextContents() + "|" + attr(c, "label") + " ";
    return out;
}

TEST_F(XmlLayersTest, OverridesMergeByName)
{
    write("base.xml", "<panel name=\"floater_x\" label=\"Base\">"
                      "<item name=\"a\" label=\"A\">one</item>"
                      "<item name=\"b\" label=\"B\">two</item>"
                      "<item name=\"c\" label=\"C\">three</item></panel>");
    write("fr.xml", "<panel name=\"floater_x\" label=\"Fr\" extra=\"no\">"
                    "<item name=\"c\" label=\"Cfr\">trois</item>"
                    "<item name=\"a\" extra=\"no\">un</item>"
                    "<item name=\"new\">neu</item></panel>");
    write("nameless.xml", "<panel label=\"Nameless\"/>");
    ZyXMLNodePtr root;
    ASSERT_TRUE(ZyXMLNode::getLayeredXMLNode(root, {path("base.xml"), "", path("base.xml"), path("fr.xml"),
                                                    path("nameless.xml")}));
    EXPECT_EQ(attr(root, "label"), "Fr");
    EXPECT_EQ(attr(root, "extra"), "<absent>");
    EXPECT_EQ(children(root), "a/<absent>=un|A b/<absent>=two|B c/<absent>=trois|Cfr ");
    ZyXMLNodePtr a = root->getFirstChild();
    EXPECT_EQ(attr(a, "extra"), "<absent>");
}

TEST_F(XmlLayersTest, NamelessRootsMergeAndItemsPairByValue)
{
    write("base.xml", "<combo><item value=\"1\">One</item><item value=\"2\">Two</item>"
                      "<item name=\"x\">X</item></combo>");
    write("over.xml", "<combo><item value=\"2\">Zwei</item><item value=\"1\">Eins</item>"
                      "<item value=\"x\">by name</item></combo>");
    ZyXMLNodePtr root;
    ASSERT_TRUE(ZyXMLNode::getLayeredXMLNode(root, {path("base.xml"), path("over.xml")}));
    EXPECT_EQ(children(root), "<absent>/1=Eins|<absent> <absent>/2=Zwei|<absent> x/<absent>=by name|<absent> ");
}

TEST_F(XmlLayersTest, Failures)
{
    write("base.xml", "<a/>");
    ZyXMLNodePtr root;
    EXPECT_FALSE(ZyXMLNode::getLayeredXMLNode(root, {}));
    EXPECT_FALSE(ZyXMLNode::getLayeredXMLNode(root, {""}));
    EXPECT_FALSE(ZyXMLNode::getLayeredXMLNode(root, {path("missing.xml")}));
    EXPECT_TRUE(logged("Problem reading UI description file: " + path("missing.xml") + " "));
    EXPECT_FALSE(ZyXMLNode::getLayeredXMLNode(root, {path("base.xml"), path("missing.xml")}));
    EXPECT_TRUE(logged("Problem reading localized UI description file: " + path("missing.xml")));
    EXPECT_TRUE(root) << "the base stays";
    ZyXMLNodePtr none;
    EXPECT_FALSE(ZyXMLNode::updateNode(root, none));
    EXPECT_TRUE(logged("Node invalid"));
}

ZySD fromValue(const std::string& xml, bool expected = true)
{
    const bool strip = ZyXMLNode::sStripEscapedStrings;
    ZyXMLNode::sStripEscapedStrings = false;
    ZyXMLNodePtr node;
    EXPECT_TRUE(ZyXMLNode::parseBuffer(xml.data(), xml.size(), node, nullptr)) << xml;
    ZyXMLNode::sStripEscapedStrings = strip;
    ZySD target = "stale";
    if (node)
        EXPECT_EQ(node->fromXMLRPCValue(target), expected) << xml;
    return target;
}

TEST_F(XmlLayersTest, XmlRpcScalars)
{
    const struct
    {
        const char* xml;
        ZySD expected;
        const char* warning;
    } cases[] = {
        {"<value>abc</value>", ZySD("abc"), "No inner XML element (value type expected)"},
        {"<value><i4> 42 </i4></value>", ZySD(42), nullptr},
        {"<value><int>-7x</int></value>", ZySD(-7), nullptr},
        {"<value><int>none</int></value>", ZySD(0), nullptr},
        {"<value><int>99999999999</int></value>", ZySD(0), nullptr},
        {"<value><double>2.5</double></value>", ZySD(2.5), nullptr},
        {"<value><boolean>1</boolean></value>", ZySD(true), nullptr},
        {"<value><boolean>0</boolean></value>", ZySD(false), nullptr},
        {"<value><string> a &amp;lt; b </string></value>", ZySD("a < b"), nullptr},
        {"<value><string>\"q\"</string></value>", ZySD("\"q\""), nullptr},
        {"<value><mystery>m</mystery></value>", ZySD("m"), "Unknown inner XML element (known value type expected)"},
    };
    for (const auto& c : cases)
    {
        clearLog();
        const ZySD result = fromValue(c.xml);
        EXPECT_EQ(result.type(), c.expected.type()) << c.xml;
        EXPECT_EQ(result.asString(), c.expected.asString()) << c.xml;
        if (c.warning)
            EXPECT_TRUE(logged(c.warning)) << c.xml;
    }

    const ZySD binary = fromValue("<value><base64>YWIAY2Q=</base64></value>");
    ASSERT_EQ(binary.type(), ZySD::TypeBinary);
    EXPECT_EQ(binary.asBinary(), (ZySD::Binary{'a', 'b'}));
    const ZySD date = fromValue("<value><dateTime.iso8601>2024-01-02T03:04:05Z</dateTime.iso8601></value>");
    EXPECT_EQ(date.type(), ZySD::TypeDate);
}

TEST_F(XmlLayersTest, XmlRpcArraysAndStructs)
{
    const ZySD array = fromValue("<value><array><data><value><i4>1</i4></value><value>two</value>"
                                 "</data></array></value>");
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].asInteger(), 1);
    EXPECT_EQ(array[1].asString(), "two");

    const ZySD map = fromValue("<value><struct><member><name>k</name><value><i4>1</i4></value></member>"
                               "<member><name>k</name><value><i4>2</i4></value></member>"
                               "<member><name>n</name><value><struct><member><name>x</name>"
                               "<value>y</value></member></struct></value></member></struct></value>");
    EXPECT_EQ(map["k"].asInteger(), 1) << "the first member of a name wins";
    EXPECT_EQ(map["n"]["x"].asString(), "y");

    EXPECT_EQ(fromValue("<value><array><data/></array></value>").type(), ZySD::TypeUndefined);
    EXPECT_EQ(fromValue("<value><struct/></value>").type(), ZySD::TypeUndefined);

    const struct
    {
        const char* xml;
        const char* warning;
    } failures[] = {
        {"<other/>", "Invalid XML element (<value> expected), got: <other>"},
        {"<value><i4>1</i4><i4>2</i4></value>", "Multiple inner XML elements (single expected)"},
        {"<value><array/></value>", "No inner XML element."},
        {"<value><array><list/></array></value>", "No inner XML element (<data> expected, got: list)"},
        {"<value><array><data/><data/></array></value>", "Multiple inner XML elements (single <data> expected)"},
        {"<value><array><data><value>1</value><bad/></data></array></value>",
         "Invalid XML element (<value> expected), got: <bad>"},
        {"<value><struct><item/></struct></value>", "Invalid inner XML element (<member> expected, got: <item>"},
        {"<value><struct><member><value>1</value></member></struct></value>", "Empty struct member name"},
    };
    for (const auto& c : failures)
    {
        clearLog();
        const ZySD result = fromValue(c.xml, false);
        EXPECT_TRUE(logged(c.warning)) << c.xml;
        EXPECT_EQ(result.type(), ZySD::TypeUndefined) << c.xml;
    }
}

} // namespace

// Tests of the XML node tree: parsing, structure, defaults mirrors, text contents and writing.
#include "zyxmlnode.h"

#include "zyfolderlogtest.h"

#include <sstream>

namespace {

using XmlNodeTest = ZyFolderLogTest;

ZyXMLNodePtr parse(const std::string& text, ZyXMLNode* defaults = nullptr)
{
    ZyXMLNodePtr node;
    EXPECT_TRUE(ZyXMLNode::parseBuffer(text.data(), text.size(), node, defaults)) << text;
    return node;
}

ZyXMLNodePtr child(ZyXMLNodePtr node, const char* name)
{
    ZyXMLNodePtr out;
    EXPECT_TRUE(node->getChild(name, out)) << name;
    return out;
}

std::string written(ZyXMLNodePtr node, bool decorations = true)
{
    std::ostringstream out;
    node->writeToOstream(out, "", decorations);
    return out.str();
}

TEST_F(XmlNodeTest, SpecialAttributesSetFieldsAndStayAttributes)
{
    const struct
    {
        const char* xml;
        std::uint32_t length;
        ZyXMLNode::ValueType type;
        ZyXMLNode::Encoding encoding;
        std::uint32_t major, minor, precision;
    } cases[] = {
        {"<a size=\"4\"/>", 4, ZyXMLNode::TYPE_CONTAINER, ZyXMLNode::ENCODING_DEFAULT, 0, 0, 64},
        {"<a length=\"4\"/>", 4, ZyXMLNode::TYPE_CONTAINER, ZyXMLNode::ENCODING_DEFAULT, 0, 0, 64},
        {"<a length=\"x\" type=\"Float\"/>", 0, ZyXMLNode::TYPE_CONTAINER, ZyXMLNode::ENCODING_DEFAULT, 0, 0, 64},
        {"<a type=\"float\" encoding=\"hex\" precision=\"32\"/>", 0, ZyXMLNode::TYPE_FLOAT, ZyXMLNode::ENCODING_HEX, 0,
         0, 32},
        {"<a type=\"noderef\" encoding=\"decimal\"/>", 0, ZyXMLNode::TYPE_NODEREF, ZyXMLNode::ENCODING_DECIMAL, 0, 0, 64},
        {"<a version=\"2\"/>", 0, ZyXMLNode::TYPE_CONTAINER, ZyXMLNode::ENCODING_DEFAULT, 2, 0, 64},
        {"<a version=\"1.3\" encoding=\"HEX\"/>", 0, ZyXMLNode::TYPE_CONTAINER, ZyXMLNode::ENCODING_DEFAULT, 1, 3, 64},
    };
    for (const auto& c : cases)
    {
        ZyXMLNodePtr node = parse(c.xml);
        ASSERT_TRUE(node) << c.xml;
        EXPECT_EQ(node->mLength, c.length) << c.xml;
        EXPECT_EQ(node->mType, c.type) << c.xml;
        EXPECT_EQ(node->mEncoding, c.encoding) << c.xml;
        EXPECT_EQ(node->mVersionMajor, c.major) << c.xml;
        EXPECT_EQ(node->mVersionMinor, c.minor) << c.xml;
        EXPECT_EQ(node->mPrecision, c.precision) << c.xml;
        EXPECT_EQ(node->getParent(), nullptr);
    }
    ZyXMLNodePtr node = parse("<a id=\"x1\" type=\"Float\"/>");
    std::string text;
    EXPECT_TRUE(node->getAttributeString("type", text));
    EXPECT_EQ(text, "Float");
    EXPECT_EQ(node->mID, "x1");
    EXPECT_TRUE(node->hasAttribute("id"));
    EXPECT_FALSE(node->hasAttribute("never-interned-attribute-name"));
}

TEST_F(XmlNodeTest, ParseFailures)
{
    write("empty.xml", "");
    write("junk.xml", "text<a/>");
    write("two.xml", "<a/><b/>");
    const struct
    {
        std::string file;
        const char* warning;
    } cases[] = {
        {path("empty.xml"), "no XML file: "},
        {path("missing.xml"), "no XML file: "},
        {path("junk.xml"), "Error parsing xml error code: not well-formed (invalid token) on line 1, column "},
        {path("two.xml"), "Error parsing xml error code: junk after document element on line 1, column 4"},
    };
    for (const auto& c : cases)
    {
        clearLog();
        ZyXMLNodePtr node = new ZyXMLNode("kept", false);
        EXPECT_FALSE(ZyXMLNode::parseFile(c.file, node, nullptr)) << c.file;
        EXPECT_TRUE(logged(c.warning)) << c.file << (lines().empty() ? "" : lines().back());
    }
    // A parse error leaves the output as it was.
    ZyXMLNodePtr node = new ZyXMLNode("kept", false);
    EXPECT_FALSE(ZyXMLNode::parseFile(path("two.xml"), node, nullptr));
    EXPECT_STREQ(node->mName->mString, "kept");
    EXPECT_FALSE(ZyXMLNode::parseFile(path("empty.xml"), node, nullptr));
    EXPECT_FALSE(node);
}

TEST_F(XmlNodeTest, HostileNestingIsRefused)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    for (int i = 0; i < 5000; ++i)
        deep += "</a>";
    ZyXMLNodePtr node;
    EXPECT_FALSE(ZyXMLNode::parseBuffer(deep.data(), deep.size(), node, nullptr));
    EXPECT_TRUE(logged("XML nested deeper than"));
}

TEST_F(XmlNodeTest, QuotedStringsAndTextContents)
{
    const struct
    {
        const char* xml;
        const char* value;
        const char* text;
    } cases[] = {
        {"<a>\"a\\\"b\"</a>", "a\"b", "a\"b"},
        {"<a> \"a\\\"b\"</a>", " \"a\\\"b\"", "a\"b"},
        {"<a>\"one\"\n\"two\"</a>", "one\ntwo", "one\ntwo"},
        {"<a>\"unterminated</a>", "\"unterminated", ""},
        {"<a>say &quot;hi&quot;</a>", "say \"hi\"", nullptr},
        {"<a>\"\"</a>", "", ""},
    };
    for (const auto& c : cases)
    {
        ZyXMLNodePtr node = parse(c.xml);
        ASSERT_TRUE(node);
        if (c.value)
            EXPECT_EQ(node->mValue, c.value) << c.xml;
        if (c.text)
            EXPECT_EQ(node->getTextContents(), c.text) << c.xml;
    }

    // Text as it stands in a node's value, whatever the parser made of it.
    const struct
    {
        const char* value;
        const char* text;
    } texts[] = {
        {"\"one\"\n\"two\"", "one\ntwo\n"},
        {"  \"one\"  ", "one"},
        {"\"a\\\"b\" junk \"c\"", "a\"b\nc\n"},
        {"\"one\" \"unterminated", "one\n"},
        {"\"unterminated", ""},
        {"  plain \r\n text \n", "plain \n text"},
        {" \t\n", ""},
    };
    for (const auto& c : texts)
    {
        ZyXMLNodePtr node = new ZyXMLNode("t", false);
        node->setValue(c.value);
        EXPECT_EQ(node->getTextContents(), c.text) << c.value;
        EXPECT_EQ(node->getSanitizedValue(), c.text) << c.value;
    }
    ZyXMLNodePtr attr = new ZyXMLNode("t", true);
    attr->setValue(" \"raw\" ");
    EXPECT_EQ(attr->getSanitizedValue(), " \"raw\" ");

    ZyXMLNode::sStripEscapedStrings = false;
    ZyXMLNodePtr raw = parse("<a>\"x\"</a>");
    ZyXMLNode::sStripEscapedStrings = true;
    EXPECT_EQ(raw->mValue, "\"x\"");

    ZyXMLNodePtr parent = parse("<p>\n    <c/>\n</p>");
    EXPECT_EQ(parent->mValue, "\n    \n");
    EXPECT_EQ(parent->getTextContents(), "");
    EXPECT_EQ(parent->mType, ZyXMLNode::TYPE_UNKNOWN);
}

TEST_F(XmlNodeTest, ChildrenMoveAndRename)
{
    ZyXMLNodePtr root = parse("<r><x n=\"1\"/><y/><x n=\"2\"/></r>");
    ZyXMLNodeList xs;
    root->getChildren("x", xs);
    ASSERT_EQ(xs.size(), 2u);
    std::string n;
    EXPECT_TRUE(xs.begin()->second->getAttributeString("n", n));
    EXPECT_EQ(n, "1");

    ZyXMLNodePtr out = root;
    EXPECT_FALSE(root->getChild("never-interned-element", out));
    EXPECT_FALSE(out);

    // Renaming moves the child to the end.
    ZyXMLNodePtr first = root->getFirstChild();
    first->setName("z");
    std::string order;
    for (ZyXMLNodePtr c = root->getFirstChild(); c; c = c->getNextSibling())
        order += c->mName->mString;
    EXPECT_EQ(order, "yxz");

    // Adding to a second parent moves; adding again to the own parent changes nothing.
    ZyXMLNodePtr other = new ZyXMLNode("other", false);
    other->addChild(first);
    EXPECT_EQ(first->getParent(), other.get());
    other->addChild(first);
    EXPECT_EQ(other->getFirstChild(), first);
    EXPECT_FALSE(first->getNextSibling());
    order.clear();
    for (ZyXMLNodePtr c = root->getFirstChild(); c; c = c->getNextSibling())
        order += c->mName->mString;
    EXPECT_EQ(order, "yx");

    // An attribute of an existing name replaces the old one, whose parent becomes null.
    ZyXMLNodePtr old_attr;
    ASSERT_TRUE(root->getChild("x", out));
    ASSERT_TRUE(out->getAttribute("n", old_attr));
    ZyXMLNodePtr new_attr = new ZyXMLNode("n", true);
    new_attr->setValue("9");
    out->addChild(new_attr);
    EXPECT_EQ(old_attr->getParent(), nullptr);
    EXPECT_TRUE(out->getAttributeString("n", n));
    EXPECT_EQ(n, "9");

    // Removing the last child drops the child list.
    EXPECT_TRUE(other->removeChild(first.get()));
    EXPECT_FALSE(other->removeChild(first.get()));
    EXPECT_FALSE(other->getFirstChild());
    EXPECT_FALSE(other->mChildren);
    EXPECT_FALSE(other->removeChild(nullptr));
}

TEST_F(XmlNodeTest, DefaultsMirrorByNameAndVersion)
{
    ZyXMLNodePtr defaults = parse("<r><e version=\"1.0\" k=\"d1\">one</e><e version=\"2.0\" k=\"d2\"><s>v</s></e>"
                                  "<only k=\"x\"/></r>");
    ZyXMLNodePtr doc = parse("<r><e version=\"2.0\"><s>v</s></e><only/></r>", defaults.get());
    ZyXMLNodePtr e = child(doc, "e");
    ASSERT_TRUE(e->mDefault);
    EXPECT_EQ(e->mDefault->mVersionMajor, 2u);
    // Attributes of a parsed document have no mirror; lookups fall back to the element's.
    std::string k;
    EXPECT_TRUE(e->getAttributeString("k", k));
    EXPECT_EQ(k, "d2");
    ZyXMLNodePtr version_attr;
    ASSERT_TRUE(e->getAttribute("version", version_attr, false));
    EXPECT_FALSE(version_attr->mDefault);

    ZyXMLNodePtr missing;
    EXPECT_TRUE(child(doc, "only")->getAttribute("k", missing, true));
    EXPECT_FALSE(child(doc, "only")->getAttribute("k", missing, false));

    // Equal in value, flags and children: fully default, written as nothing, whatever its
    // attributes.
    EXPECT_TRUE(e->isFullyDefault());
    EXPECT_EQ(written(e), "");
    e->setValue("changed");
    EXPECT_FALSE(e->isFullyDefault());
    EXPECT_FALSE(doc->isFullyDefault()) << "no mirror for the root";
}

TEST_F(XmlNodeTest, WritesIndentedXml)
{
    ZyXMLNodePtr root = parse("<root a=\"x&amp;y\" id=\"7\" type=\"integer\">\n<leaf b=\"1\"/>\n"
                              "<t>a &lt; b</t></root>");
    EXPECT_EQ(written(root), "<root\n"
                             " id=\"7\"\n"
                             " type=\"integer\"\n"
                             " precision=\"64\"\n"
                             " a=\"x&amp;y\">\n"
                             "    <leaf\n"
                             "     b=\"1\" />\n"
                             "    <t>\n"
                             "        a &lt; b\n"
                             "    </t>\n"
                             "    \n"
                             "</root>\n");
    EXPECT_EQ(written(root->getFirstChild(), false), "<leaf\n b=\"1\" />\n");
    EXPECT_EQ(ZyXMLNode::escapeXML("\"&'<>x"), "&quot;&amp;&apos;&lt;&gt;x");

    std::FILE* file = std::fopen(path("out.xml").c_str(), "w");
    ASSERT_TRUE(file);
    ZyXMLNode::writeHeaderToFile(file);
    root->getFirstChild()->writeToFile(file);
    std::fclose(file);
    const std::string header = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
    EXPECT_EQ(header.size(), 57u);
    ZyXMLNodePtr reread;
    ASSERT_TRUE(ZyXMLNode::parseFile(path("out.xml"), reread, nullptr));
    std::string b;
    EXPECT_TRUE(reread->getAttributeString("b", b));
    EXPECT_EQ(b, "1");

    std::FILE* read_only = std::fopen(path("out.xml").c_str(), "r");
    ASSERT_TRUE(read_only);
    root->writeToFile(read_only);
    std::fclose(read_only);
    EXPECT_TRUE(logged("Short write"));
}

} // namespace

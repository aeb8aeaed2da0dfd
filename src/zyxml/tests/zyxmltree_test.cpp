// Tests of the light XML tree: interned names, child walks, typed attribute getters.
#include "zyxmltree.h"

#include "zycolor4.h"
#include "zycolor4u.h"
#include "zyquaternion.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"

#include "zyfolderlogtest.h"

namespace {

using XmlTreeTest = ZyFolderLogTest;

TEST_F(XmlTreeTest, WalksChildrenInOrderAndByName)
{
    write("t.xml", "<root><b n=\"1\"/><a/><b n=\"2\"/><c/><b n=\"3\"/></root>");
    ZyXmlTree tree;
    ASSERT_TRUE(tree.parseFile(path("t.xml")));
    ZyXmlTreeNode* root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "root");

    std::string order;
    for (ZyXmlTreeNode* child = root->getFirstChild(); child; child = root->getNextChild())
        order += child->getName();
    EXPECT_EQ(order, "babcb");

    std::string numbers;
    for (ZyXmlTreeNode* b = root->getChildByName("b"); b; b = root->getNextNamedChild())
    {
        EXPECT_EQ(b->getParent(), root);
        std::string n;
        ASSERT_TRUE(b->getAttributeString("n", n));
        numbers += n;
    }
    EXPECT_EQ(numbers, "123");
    EXPECT_EQ(root->getChildByName("never-an-element"), nullptr);
    EXPECT_EQ(root->getNextNamedChild(), nullptr);
    EXPECT_EQ(root->getChildByName("root"), nullptr) << "the root's name, but no child bears it";
}

TEST_F(XmlTreeTest, AttributeNamesAreSharedElementNamesAreNot)
{
    write("one.xml", "<r><e k=\"1\"/></r>");
    write("two.xml", "<r><e k=\"2\"/></r>");
    ZyXmlTree first;
    ZyXmlTree second;
    ASSERT_TRUE(first.parseFile(path("one.xml")));
    ASSERT_TRUE(second.parseFile(path("two.xml")));
    const ZyStdStringHandle key = ZyXmlTree::sAttributeKeys.insert("k");
    std::int32_t one = 0;
    std::int32_t two = 0;
    EXPECT_TRUE(first.getRoot()->getChildByName("e")->getFastAttributeS32(key, one));
    EXPECT_TRUE(second.getRoot()->getChildByName("e")->getFastAttributeS32(key, two));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    EXPECT_TRUE(first.getRoot()->getChildByName("e")->hasAttribute("k"));
    EXPECT_FALSE(first.getRoot()->getChildByName("e")->hasAttribute("other"));
}

TEST_F(XmlTreeTest, TypedGettersCheckTheirRange)
{
    write("a.xml", "<r u8=\"255\" u8big=\"256\" neg=\"-1\" s8=\"-128\" s8big=\"128\" u16=\"65535\" "
                   "s16=\"-32769\" f32=\"1.5\" f32big=\"1e39\" f64=\"1e39\" b=\" True \" bad=\"maybe\" "
                   "u32=\"4000000000\" v=\"1 2 3\" c=\"0.5 0.25 1\" c4u=\"10 20 30 40\" "
                   "q=\"0 0 0 2\" id=\"01234567-89ab-cdef-0123-456789abcdef\" s=\"text\"/>");
    ZyXmlTree tree;
    ASSERT_TRUE(tree.parseFile(path("a.xml")));
    ZyXmlTreeNode* r = tree.getRoot();

    const struct
    {
        const char* name;
        bool u8, s8, u16, s16;
    } ints[] = {
        {"u8", true, false, true, true},      {"u8big", false, false, true, true}, {"neg", false, true, false, true},
        {"s8", false, true, false, true},     {"s8big", true, false, true, true}, {"u16", false, false, true, false},
        {"s16", false, false, false, false}, {"bad", false, false, false, false}, {"absent", false, false, false, false},
    };
    for (const auto& c : ints)
    {
        std::uint8_t u8 = 7;
        std::int8_t s8 = 7;
        std::uint16_t u16 = 7;
        std::int16_t s16 = 7;
        EXPECT_EQ(r->getAttributeU8(c.name, u8), c.u8) << c.name;
        EXPECT_EQ(r->getAttributeS8(c.name, s8), c.s8) << c.name;
        EXPECT_EQ(r->getAttributeU16(c.name, u16), c.u16) << c.name;
        EXPECT_EQ(r->getAttributeS16(c.name, s16), c.s16) << c.name;
        if (!c.u8)
            EXPECT_EQ(u8, 7) << c.name;
        if (!c.s8)
            EXPECT_EQ(s8, 7) << c.name;
    }
    std::int8_t s8 = 0;
    EXPECT_TRUE(r->getAttributeS8("s8", s8));
    EXPECT_EQ(s8, -128);

    float f = 7;
    EXPECT_TRUE(r->getAttributeF32("f32", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(r->getAttributeF32("f32big", f));
    EXPECT_EQ(f, 1.5f);
    double d = 0;
    EXPECT_TRUE(r->getAttributeF64("f64", d));
    EXPECT_EQ(d, 1e39);

    bool b = false;
    EXPECT_TRUE(r->getAttributeBOOL("b", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(r->getAttributeBOOL("bad", b));
    std::uint32_t u32 = 0;
    EXPECT_TRUE(r->getAttributeU32("u32", u32));
    EXPECT_EQ(u32, 4000000000u);

    ZyVector3 v;
    EXPECT_TRUE(r->getAttributeVector3("v", v));
    EXPECT_EQ(v, ZyVector3(1, 2, 3));
    ZyVector3d vd;
    EXPECT_TRUE(r->getAttributeVector3d("v", vd));
    EXPECT_EQ(vd, ZyVector3d(1, 2, 3));
    ZyColor4 c;
    EXPECT_TRUE(r->getAttributeColor("c", c));
    EXPECT_EQ(c.mV[1], 0.25f);
    ZyColor4U c4u;
    EXPECT_TRUE(r->getAttributeColor4U("c4u", c4u));
    EXPECT_EQ(c4u.mV[3], 40);
    ZyQuaternion q;
    EXPECT_TRUE(r->getAttributeQuat("q", q));
    EXPECT_EQ(q.mQ[3], 1.0f) << "normalised";
    ZyUUID id;
    EXPECT_TRUE(r->getAttributeUUID("id", id));
    EXPECT_EQ(id.asString(), "01234567-89ab-cdef-0123-456789abcdef");
    std::string s;
    EXPECT_TRUE(r->getAttributeString("s", s));
    EXPECT_EQ(s, "text");
    EXPECT_FALSE(r->getAttributeString("absent", s));
    EXPECT_EQ(s, "text");
}

TEST_F(XmlTreeTest, ContentsAreKeptOnRequestAndTrimmed)
{
    write("c.xml", "<r>  hello world\r\n<k>  x </k></r>");
    for (const bool keep : {false, true})
    {
        ZyXmlTree tree;
        ASSERT_TRUE(tree.parseFile(path("c.xml"), keep));
        EXPECT_EQ(tree.getRoot()->getContents(), keep ? "hello world" : "");
        EXPECT_EQ(tree.getRoot()->getChildByName("k")->getContents(), keep ? "x" : "");
    }
}

TEST_F(XmlTreeTest, BrokenFileKeepsWhatWasRead)
{
    write("broken.xml", "<r>\n<a/>\n<b>");
    ZyXmlTree tree;
    EXPECT_FALSE(tree.parseFile(path("broken.xml")));
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_NE(tree.getRoot()->getChildByName("a"), nullptr);
    EXPECT_NE(tree.getRoot()->getChildByName("b"), nullptr);
    EXPECT_TRUE(logged("ZyXmlTree parse failed.  Line 3: "));

    // Parsing again replaces the document; a missing file leaves none.
    EXPECT_FALSE(tree.parseFile(path("missing.xml")));
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_TRUE(logged("Couldn't open file "));
}

TEST_F(XmlTreeTest, HostileNestingIsRefused)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    for (int i = 0; i < 5000; ++i)
        deep += "</a>";
    write("deep.xml", deep);
    ZyXmlTree tree;
    EXPECT_FALSE(tree.parseFile(path("deep.xml")));
    EXPECT_TRUE(logged("ZyXmlTree parse failed.  Line 1: "));
    EXPECT_NE(tree.getRoot(), nullptr);
}

} // namespace

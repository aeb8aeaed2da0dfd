// Tests of settings files: saving, loading defaults and user files, and the older XML form.
#include "zycontrol.h"

#include "zyfolderlogtest.h"
#include "zyrect.h"
#include "zycolor4.h"
#include "zyvector3.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
typedef ZyControlVariable CV;

class ControlFileTest : public ZyFolderLogTest
{
protected:
    ZySD readBack(const std::string& file)
    {
        std::ifstream in(file);
        ZySD out;
        ZyPointer<ZySDXMLParser> parser = new ZySDXMLParser();
        EXPECT_NE(parser->parse(in, out, -1), ZySDParser::PARSE_ERROR);
        return out;
    }
    void writeSD(const std::string& name, const ZySD& sd)
    {
        std::ostringstream out;
        ASSERT_GE(ZySDSerialize::toPrettyXML(sd, out), 0);
        write(name, out.str());
    }
    static ZySD record(const char* type, const ZySD& value, const char* comment = "c")
    {
        ZySD r;
        r["Type"] = type;
        r["Comment"] = comment;
        r["Value"] = value;
        return r;
    }
};
} // namespace

TEST_F(ControlFileTest, SaveNonDefaultsWritesOnlyWhatDiffersAndSavedValues)
{
    ZyControlGroup group("SaveGroup");
    group.declareS32("Always", 1, "always", CV::PERSIST_ALWAYS);
    group.declareS32("Plain", 1, "plain");
    group.declareS32("Never", 1, "never", CV::PERSIST_NEVER);
    group.declareS32("Override", 1, "override");
    group.getControl("Never")->setValue(ZySD(9), true);
    group.getControl("Override")->setValue(ZySD(5), false);

    EXPECT_EQ(group.saveToFile(path("s.xml"), true), 1u);
    ZySD saved = readBack(path("s.xml"));
    ASSERT_TRUE(saved.isMap());
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(saved["Always"]["Type"].asString(), "S32");
    EXPECT_EQ(saved["Always"]["Comment"].asString(), "always");

    EXPECT_EQ(group.saveToFile(path("all.xml"), false), 3u);
    saved = readBack(path("all.xml"));
    EXPECT_EQ(saved["Override"]["Value"].asInteger(), 1); // the override is never written
    EXPECT_FALSE(saved.has("Never"));

    ZyControlGroup again("SaveGroupAgain");
    again.declareS32("Override", 1, "override");
    EXPECT_EQ(again.loadFromFile(path("all.xml")), 3u);
    EXPECT_EQ(again.getS32("Override"), 1);
}

TEST_F(ControlFileTest, FailedSaveKeepsThePreviousFile)
{
    ZyControlGroup group("FailedSave");
    group.declareS32("A", 1, "a", CV::PERSIST_ALWAYS);
    ASSERT_EQ(group.saveToFile(path("keep.xml"), false), 1u);
    std::string before;
    {
        std::ifstream in(path("keep.xml"));
        before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file in place of the folder: nothing can be written there.
    EXPECT_EQ(group.saveToFile(path("keep.xml") + "/x.xml", false), 0u);
    EXPECT_TRUE(logged("Unable to open settings file: "));
    std::ifstream in(path("keep.xml"));
    std::string after(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(before, after);
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        EXPECT_EQ(entry.path().filename(), "keep.xml") << "a temporary file was left behind";
}

TEST_F(ControlFileTest, LoadingDefaultsThenUserFile)
{
    ZySD defaults;
    defaults["Speed"] = record("F32", ZySD(2.0), "new comment");
    defaults["Speed"]["Persist"] = 0;
    defaults["Speed"]["HideFromEditor"] = 1;
    defaults["Hidden"] = record("S32", ZySD(4));
    writeSD("defaults.xml", defaults);

    ZyControlGroup group("Loading");
    group.declareF32("Speed", 1.f, "old comment");
    group.getControl("Speed")->setValue(ZySD(7.0), true);
    EXPECT_EQ(group.loadFromFile(path("defaults.xml"), true), 2u);
    ZyControlVariablePtr speed = group.getControl("Speed");
    EXPECT_TRUE(speed->isDefault());
    EXPECT_EQ(speed->getValue().asReal(), 2.0);
    EXPECT_EQ(speed->getComment(), "new comment");
    EXPECT_FALSE(speed->isPersisted());
    EXPECT_TRUE(speed->isHiddenFromEditor());
    EXPECT_EQ(group.getControl("Hidden")->getPersist(), CV::PERSIST_NON_DEFAULT);

    ZySD user;
    user["Speed"] = record("F32", ZySD(9.0)); // a never-persisted setting ignores the record
    user["Hidden"] = record("S32", ZySD(6));
    user["Unknown"] = record("String", ZySD("kept"), "from a newer build");
    user["NoComment"] = record("S32", ZySD(1), "");
    user["BadType"] = record("Float", ZySD(1.0));
    writeSD("user.xml", user);
    EXPECT_EQ(group.loadFromFile(path("user.xml")), 5u);
    EXPECT_EQ(group.getF32("Speed"), 2.f);
    EXPECT_EQ(group.getS32("Hidden"), 6);
    ASSERT_TRUE(group.controlExists("Unknown"));
    EXPECT_EQ(group.getControl("Unknown")->getPersist(), CV::PERSIST_ALWAYS);
    EXPECT_FALSE(group.controlExists("NoComment"));
    EXPECT_TRUE(logged("Skipping setting NoComment"));
    EXPECT_FALSE(group.controlExists("BadType"));

    ASSERT_EQ(group.saveToFile(path("out.xml"), true), 2u);
    ZySD saved = readBack(path("out.xml"));
    EXPECT_EQ(saved["Unknown"]["Value"].asString(), "kept");
    EXPECT_EQ(saved["Unknown"]["Type"].asString(), "String");
    EXPECT_EQ(saved["Unknown"]["Comment"].asString(), "from a newer build");
}

TEST_F(ControlFileTest, RecordsApplyInNameOrder)
{
    // "A" vetoes values while "B" is 0: applied in file order B would go first.
    std::string xml = "<?xml version=\"1.0\" ?><zysd><map>"
                      "<key>B</key><map><key>Type</key><string>S32</string><key>Comment</key><string>b</string>"
                      "<key>Value</key><integer>1</integer></map>"
                      "<key>A</key><map><key>Type</key><string>S32</string><key>Comment</key><string>a</string>"
                      "<key>Value</key><integer>5</integer></map></map></zysd>";
    write("order.xml", xml);
    ZyControlGroup group("Order");
    group.declareS32("A", 0, "a");
    group.declareS32("B", 0, "b");
    group.getControl("A")->getValidateSignal()->connect(
        [&](CV*, const ZySD&) { return group.getControl("B")->getValue().asInteger() == 0; });
    EXPECT_EQ(group.loadFromFile(path("order.xml")), 2u);
    EXPECT_EQ(group.getS32("A"), 5);
    EXPECT_EQ(group.getS32("B"), 1);
}

TEST_F(ControlFileTest, UnknownSettingInGlobalGroupIsPreserved)
{
    ZySD user;
    user["PreservedElsewhere"] = record("U32", ZySD(3));
    writeSD("global.xml", user);
    EXPECT_EQ(gSavedSettings.loadFromFile(path("global.xml")), 1u);
    EXPECT_TRUE(logged("preserving unrecognized Global settings variable PreservedElsewhere"));
    EXPECT_EQ(gSavedSettings.getU32("PreservedElsewhere"), 3u);
    gSavedSettings.cleanup();
}

TEST_F(ControlFileTest, LegacyForm)
{
    ZyControlGroup group("Legacy");
    group.declareRect("Box", ZyRectBase<int>(), "box");
    group.declareS32("Count", 0, "count");
    group.declareZySD("Blob", ZySD(), "blob");
    group.declareControl("Where", TYPE_VECTOR3, ZyVector3::zero.getValue(), "where", CV::PERSIST_NON_DEFAULT);
    write("legacy.xml", "<settings version=\"101\">"
                        "<Box value=\"10 20 30 40\"/><Count value=\"7\"/><Blob value=\"x\"/>"
                        "<Nobody value=\"1\"/><Where value=\"1 2 3\"/></settings>");
    EXPECT_EQ(group.loadFromFile(path("legacy.xml")), 3u);
    EXPECT_TRUE(logged("Trying Legacy Method."));
    EXPECT_TRUE(logged("Trying to set \"Nobody\", setting doesn't exist."));
    ZyRectBase<int> box = group.getRect("Box");
    EXPECT_EQ(box.mLeft, 10);
    EXPECT_EQ(box.mTop, 60);
    EXPECT_EQ(box.mRight, 40);
    EXPECT_EQ(box.mBottom, 20);
    EXPECT_EQ(group.getS32("Count"), 7);
    EXPECT_FLOAT_EQ(group.getVector3("Where").mV[2], 3.f);

    struct Case
    {
        const char* text;
        const char* message;
    } refused[] = {
        {"<settings version=\"100\"><Count value=\"1\"/></settings>", "does not appear to be a version 101 controls file"},
        {"<settings><Count value=\"1\"/></settings>", "No valid settings header found in control file"},
        {"not xml at all <", "Unable to open control file"},
    };
    for (const auto& c : refused)
    {
        clearLog();
        write("refused.xml", c.text);
        EXPECT_EQ(group.loadFromFile(path("refused.xml")), 0u) << c.text;
        EXPECT_TRUE(logged("Unable to parse ZySD control file")) << c.text;
        EXPECT_TRUE(logged(c.message)) << c.text;
    }
    EXPECT_EQ(group.getS32("Count"), 7);

    // Declaring while reading: colours get white, everything else an empty string.
    ZyControlGroup colours("LegacyColours");
    write("colours.xml", "<colors version=\"101\"><Sky value=\"0.5 0.5 1 1\"/></colors>");
    EXPECT_EQ(colours.loadFromFileLegacy(path("colours.xml"), false, TYPE_COLOR4), 1u);
    EXPECT_FLOAT_EQ(colours.getColor4("Sky").mV[0], 0.5f);
    EXPECT_FALSE(colours.getControl("Sky")->isPersisted());

    EXPECT_EQ(group.loadFromFile(path("missing.xml")), 0u);
    EXPECT_TRUE(logged("Cannot find file "));
}
